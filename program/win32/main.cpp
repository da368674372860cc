// orvancom on Windows: the exchange program. It takes no arguments and works in the folder it was started
// in; only "--version" prints the version line and ends before any window or folder is made.
#include "main_window.h"
#include "orvancom_version.h"
#include "services/archive_hooks.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"
#include "win32_user_interface.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// While the program runs, windows are dragged as outlines when the desktop would show their contents; the
// user's setting comes back when the main window has ended.
class DragOutlines {
  public:
    DragOutlines() {
        BOOL full = FALSE;
        if (SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0) && full)
            switched_ = SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr,
                                              SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != 0;
    }
    ~DragOutlines() {
        if (switched_)
            SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr,
                                  SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }
    DragOutlines(const DragOutlines&) = delete;
    DragOutlines& operator=(const DragOutlines&) = delete;

  private:
    bool switched_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", OrvancomVersionLine("orvancom").c_str());
        return 0;
    }
    orvan::win32::Win32UserInterface ui;
    orvan::InstallArchiveHooks(ui);
    if (!orvan::StartProgram(ui)) return 0;
    DragOutlines drag;

    orvan::RunOptions options;
    orvan::MainWindowSetup setup;
    if (!orvan::PrepareMainWindow(ui, options, setup)) return 0;
    if (!ui.ended()) {
        orvan::win32::MainWindow window(ui, options, setup);
        window.openWindow();
        if (!ui.ended()) window.exec();
    }
    orvan::CloseMainWindow(setup);
    return 0;
}
