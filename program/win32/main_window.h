// The main window: the run options, the representative entry, the user line and the buttons
// "Co&nfigurações", "&OK" and "&Cancelar", and at the head office "&Situação da rede".
#pragma once

#include "common/user_interface.h"
#include "form.h"
#include "run/run_options.h"
#include "startup/main_window_setup.h"

#include <array>
#include <functional>

namespace orvan::win32 {

class MainWindow : public Form {
  public:
    // A window over a prepared setup (PrepareMainWindow); boxes and the configuration window go through `ui`.
    MainWindow(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup);

    // Puts the window on the screen, then finishes the opening behind it (the database at the head office,
    // the company number, the "Iniciado" line) and refreshes the controls.
    void openWindow();

    // The eight option boxes in the order of the options, then the other controls.
    std::array<HWND, 8> optionCheckBoxes;
    HWND representativeLabel;
    HWND representativeEdit;
    HWND userGroup;
    HWND userLabel;
    HWND configButton;
    HWND statusButton; // the head office's "&Situação da rede"
    HWND okButton;
    HWND cancelButton;

    // Shows or hides, enables or disables the controls by role and by "Só Receber / Não Transmitir", and
    // fits the window to what is shown.
    void refreshControls();

    // How a run is carried out; by default the progress window. Tests may run it otherwise.
    std::function<bool()> runExchange;

  protected:
    void onCommand(HWND control, int code) override;

  private:
    void readControls();
    void pressConfig();
    void pressStatus();
    void pressOk();

    UserInterface& ui_;
    RunOptions& options_;
    MainWindowSetup setup_;
};

} // namespace orvan::win32
