// The configuration window "Configurações": edits the settings record vestocfg.
#pragma once

#include "config.h"
#include "user_interface.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace orvan::gui {

class ConfigWindow : public QDialog {
    Q_OBJECT
public:
    // Loads the settings record (the table is created when missing). Boxes go to `ui`.
    explicit ConfigWindow(UserInterface& ui, QWidget* parent = nullptr);

    // The controls, named for the tests and the screenshots.
    QLineEdit* representativeEdit;
    QCheckBox* administratorCheckBox;
    QLineEdit* pointEdit;
    QLineEdit* serverEdit;
    QLineEdit* userEdit;
    QLineEdit* ftpPasswordEdit;
    QLineEdit* userPasswordEdit;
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
    void checkPoint();
    void pressOk();

    UserInterface& ui_;
};

} // namespace orvan::gui
