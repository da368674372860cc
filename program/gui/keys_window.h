// The window "Chaves": this installation's public key, to copy to the head office, and the head office's
// key, pasted to enrol the installation in a secure network. Opened from "Configurações" once unlocked.
#pragma once

#include "common/user_interface.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace orvan::gui {

class KeysWindow : public QDialog {
    Q_OBJECT
  public:
    // Shows this installation's public key, making its key pair the first time. Boxes go to `ui`.
    explicit KeysWindow(UserInterface& ui, QWidget* parent = nullptr);

    // The controls, named for the tests.
    QLineEdit* ownKeyEdit;        // read only, selected for copying
    QLineEdit* headOfficeKeyEdit; // the trusted head office key, or empty
    QPushButton* trustButton;
    QPushButton* closeButton;

  private:
    void trustHeadOffice();

    UserInterface& ui_;
};

} // namespace orvan::gui
