// The main window's opening, shared by the Qt program and orvancom-cli: the tables it keeps open, the
// settings it shows, the line it logs when it opens, and the option lines logged before a run.
#pragma once

#include "common/user_interface.h"
#include "run/run_options.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace orvan {

// The settings and representatives tables, which the main window keeps open while it lives.
struct MainWindowTables;
class Database;

// What the main window shows from the settings record, the tables it keeps open and the database it opens.
struct MainWindowSetup {
    MainWindowSetup();
    MainWindowSetup(bool administrator_, std::string caption_);

    bool administrator = false; // the eight options and the representative entry are shown
    std::string caption;        // "Orvan 2008." + VERSAO + "C - Comunicação"
    // Opened by PrepareMainWindow; they close when the setup and every copy of it (the window's) are gone,
    // or at CloseMainWindow(setup).
    std::shared_ptr<MainWindowTables> tables;
    // The head office's database, opened by MainWindowShown and handed to every run; made with the setup
    // and shared by its copies, it lives until the last of them is gone.
    std::shared_ptr<Database> database;
};

// The main window's opening, before the window is on the screen: opens the settings and representatives
// tables, reads the settings record (opening the configuration window first when there is none) and
// builds the user line and the caption. False when there is still no settings record: the program ends
// without the main window.
bool PrepareMainWindow(UserInterface& ui, RunOptions& options, MainWindowSetup& setup);

// The main window's opening, once the window is on the screen: connects to the database at the head
// office, reads the company number and logs "Iniciado - " with the caption.
void MainWindowShown(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup);

// Both parts of the opening, for a front end without a window to show in between.
bool OpenMainWindow(UserInterface& ui, RunOptions& options, MainWindowSetup& setup);

// Reads the settings record again (after the configuration window or a run) for the role and user line.
// False when there is none.
bool ReadMainWindowSetup(RunOptions& options, MainWindowSetup& setup);

// Releases the setup's hold on the tables the main window opened (a window holding a copy of the setup
// keeps them until it goes).
void CloseMainWindow(MainWindowSetup& setup);

// The eight options of the main window, in the order of their boxes: each box's text, and the option it sets.
extern const char* const kRunOptionTexts[8];
std::array<uint8_t*, 8> RunOptionFields(RunOptions& options);

// The nine lines "&OK" logs before a run: each option's text, "=", and its value.
void LogRunOptions(UserInterface& ui, const RunOptions& options);

} // namespace orvan
