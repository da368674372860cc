// orvancom: the exchange program. It takes no arguments and works in the folder it was started in.
#include "main_window.h"
#include "qt_user_interface.h"
#include "services/archive_hooks.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvan::gui::QtUserInterface ui;
    orvan::InstallArchiveHooks(ui);
    if (!orvan::StartProgram(ui)) return 0;

    orvan::RunOptions options;
    orvan::MainWindowSetup setup;
    if (!orvan::PrepareMainWindow(ui, options, setup)) return 0;
    if (!ui.ended()) {
        orvan::gui::MainWindow window(ui, options, setup);
        window.openWindow();
        window.exec();
    }
    orvan::CloseMainWindow(setup);
    return 0;
}
