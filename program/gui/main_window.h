// The main window: the run options, the representative entry, the user line and the buttons
// "Co&nfigurações", "&OK" and "&Cancelar", and at the head office "&Situação da rede".
#pragma once

#include "common/user_interface.h"
#include "run/run_options.h"
#include "startup/main_window_setup.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvan::gui {

class MainWindow : public QDialog {
    Q_OBJECT
  public:
    // A window over a prepared setup (PrepareMainWindow); boxes and the configuration window go through `ui`.
    MainWindow(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup,
               QWidget* parent = nullptr);

    // Puts the window on the screen, then finishes the opening behind it (the database at the head office,
    // the company number, the "Iniciado" line) and refreshes the controls.
    void openWindow();

    // The eight option boxes in the order of the options, then the other controls.
    std::array<QCheckBox*, 8> optionCheckBoxes;
    QLabel* representativeLabel;
    QLineEdit* representativeEdit;
    QGroupBox* userGroup;
    QLabel* userLabel;
    QPushButton* configButton;
    QPushButton* statusButton; // the head office's "&Situação da rede"
    QPushButton* okButton;
    QPushButton* cancelButton;

    // Shows or hides, enables or disables the controls by role and by "Só Receber / Não Transmitir".
    void refreshControls();

    // How a run is carried out; by default the progress window. Tests may run it otherwise.
    std::function<bool()> runExchange;

  private:
    void readControls();
    void pressConfig();
    void pressStatus();
    void pressOk();

    UserInterface& ui_;
    RunOptions& options_;
    MainWindowSetup setup_;
};

} // namespace orvan::gui
