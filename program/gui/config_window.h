// The configuration window "Configurações": edits the settings record vestocfg.
#pragma once

#include "common/user_interface.h"
#include "settings/config.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvan::store {
class Table;
}

namespace orvan::gui {

class ConfigWindow : public QDialog {
    Q_OBJECT
  public:
    // Loads the settings record (the table is created when missing). Boxes go to `ui`.
    explicit ConfigWindow(UserInterface& ui, QWidget* parent = nullptr);
    ~ConfigWindow() override; // releases the settings table

    // The controls, named for the tests and the screenshots.
    QLineEdit* representativeEdit;
    QCheckBox* administratorCheckBox;
    QLineEdit* pointEdit;
    QLineEdit* serverEdit;
    QLineEdit* userEdit;
    QLineEdit* ftpPasswordEdit;
    QLineEdit* userPasswordEdit;
    QComboBox* tlsComboBox; // off, try, require, in this order
    QLineEdit* caFileEdit;  // the CA file; empty: the system's authorities
    QPushButton* caFileButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

  private:
    void showForm(const ConfigForm& form);
    ConfigForm typedForm() const;
    void unlock();
    void administratorToggled(bool marked);
    bool checkPoint();
    void pressOk();
    void chooseCaFile();

    UserInterface& ui_;
    std::unique_ptr<store::Table> settings_table_; // vestocfg, open while the window lives
    bool point_check_pending_ = false;             // the point was left after a change and is not checked yet
};

} // namespace orvan::gui
