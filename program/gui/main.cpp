// orvancom: the exchange program. It takes no arguments and works in the folder it was started in; only
// "--version" prints the version line and ends before any window or folder is made.
#include "main_window.h"
#include "orvancom_version.h"
#include "qt_user_interface.h"
#include "services/archive_hooks.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", OrvancomVersionLine("orvancom").c_str());
        return 0;
    }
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
