// The user-facing side of a library: message boxes, the progress window protocol and the message pump,
// all reached through the caller's hooks (VNL_HOOKS).
//
// Each library links its own copy of this module, so each keeps its own state: the hooks it was given,
// the progress window and message owner, the two registered message numbers, the quiet switch and the
// progress units. The state lives from load to unload and is touched from one thread only.
#pragma once

#include "vornel.h"

#include <cstdint>
#include <string>

namespace vnl {

struct LibraryUi {
    VNL_HOOKS hooks{};                  // the caller's services; null members use the fallbacks
    VNL_HWND progress_window = nullptr; // receives the progress messages
    VNL_HWND message_owner = nullptr;   // owns the message boxes
    unsigned int progress_message = 0;  // number registered for "CVNL1"
    unsigned int cancel_message = 0;    // number registered for "CVNL2"
    bool quiet = false;                 // error boxes suppressed (stays as the last operation set it)
    bool progress_on = false;           // the running operation reports progress
    int units_done = 0;                 // progress in 64 KB units
    int total_units = 1;                // size of the work >> 16, at least 1
};

// The library's one instance.
LibraryUi& library_ui();

// Installs the caller's hooks (null: the fallbacks) and registers the two window messages again.
void install_hooks(const VNL_HOOKS* hooks);

// Registers "CVNL1" and "CVNL2", keeping the numbers. Also done when the library is loaded.
void register_window_messages();

// The shared body of VNL_PINIT_MP and VNL_UINIT_MP: stores the window as progress window and message owner,
// registers the messages again; 0 when the handle and both numbers are nonzero, else 1.
int init_progress_window(VNL_HWND window);

// Shows a box owned by the message owner and returns the pressed button (VNL_IDOK ...).
int show_box(const std::string& text, const char* caption, unsigned int style);

// An error box: caption "ERROR", OK button, error icon, text = prefix + subject; nothing when quiet.
void error_box(const char* prefix, const std::string& subject);

void beep(unsigned int style);

// Starts an operation's progress: with progress on, units done 0 and total units = work_bytes >> 16 (at
// least 1); with progress off, the message owner is cleared.
void progress_begin(bool on, uint64_t work_bytes);

// One progress step (after each further 64 KB): adds a unit, sends the percent and runs the message pump.
// When the pump reports an abort request the user is asked "Abort operation?"; Yes sends the abort message
// and returns true (the operation stops and returns -2), No returns false and the work goes on.
bool progress_step();

// Sends the end message (wParam 2, lParam 100) when progress is on.
void progress_end();

// Sends one progress message to the progress window.
void send_progress(uintptr_t wparam, intptr_t lparam);

} // namespace vnl
