// The window "Chaves": this installation's public key with its fingerprint, to copy to the head office, and
// the head office's key, pasted to enrol the installation in a secure network. An installation without a
// key pair gets one only from the button "Criar par de chaves". A head office revokes an installation's key
// from it (a stolen laptop). Opened from "Configurações" once unlocked.
#pragma once

#include "common/user_interface.h"
#include "security/keys.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvan::gui {

class KeysWindow : public QDialog {
    Q_OBJECT
  public:
    // Shows this installation's public key, if it has a pair. Boxes go to `ui`.
    explicit KeysWindow(UserInterface& ui, QWidget* parent = nullptr);

    // The controls, named for the tests.
    QLineEdit* ownKeyEdit;        // read only, selected for copying; empty without a pair
    QLabel* fingerprintLabel;     // "Impressão digital: ..." of this installation's key
    QPushButton* createButton;    // makes the pair; enabled only while there is none
    QLineEdit* headOfficeKeyEdit; // the trusted head office key, or empty
    QPushButton* trustButton;
    QLineEdit* revokeEdit;     // at a head office: the installation whose key is revoked ("05", "01A")
    QPushButton* revokeButton; // revokes it, after a question
    QPushButton* closeButton;

  private:
    void trustHeadOffice();
    void createKeyPair();
    void revoke();
    void showOwnKey(const PublicKey* key);

    UserInterface& ui_;
};

} // namespace orvan::gui
