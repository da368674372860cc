// Message boxes, progress messages and the message pump, through the caller's hooks or, without them,
// the system's own (platform.h).
#include "library_ui.h"

#include "platform.h"

namespace vnl {
namespace {

// A namespace-scope object whose constructor runs at load, so both message numbers exist before
// any hooks are installed. It reaches the state through library_ui(), whose function-local static
// is built on first use whatever the initialization order.
struct LoadTimeRegistration {
    LoadTimeRegistration() { register_window_messages(); }
} load_time_registration;

} // namespace

LibraryUi& library_ui() {
    static LibraryUi ui;
    return ui;
}

void register_window_messages() {
    LibraryUi& ui = library_ui();
    if (ui.hooks.register_message) {
        // When the caller's register hook is present, its numbers are used and the system fallback
        // is not asked.
        ui.progress_message = ui.hooks.register_message(ui.hooks.context, "CVNL1");
        ui.cancel_message = ui.hooks.register_message(ui.hooks.context, "CVNL2");
    } else {
        ui.progress_message = os::system_register_message("CVNL1");
        ui.cancel_message = os::system_register_message("CVNL2");
    }
}

void install_hooks(const VNL_HOOKS* hooks) {
    // A null pointer resets every hook to null, which routes all later calls to the os::
    // fallbacks.
    library_ui().hooks = hooks ? *hooks : VNL_HOOKS{};
    register_window_messages();
}

int init_progress_window(VNL_HWND window) {
    LibraryUi& ui = library_ui();
    ui.progress_window = window;
    ui.message_owner = window;
    register_window_messages();
    // The window is stored even when the result is 1 (failure).
    return window != nullptr && ui.progress_message != 0 && ui.cancel_message != 0 ? 0 : 1;
}

int show_box(const std::string& text, const char* caption, unsigned int style) {
    LibraryUi& ui = library_ui();
    if (ui.hooks.message_box)
        return ui.hooks.message_box(ui.hooks.context, ui.message_owner, text.c_str(), caption, style);
    return os::system_message_box(ui.message_owner, text.c_str(), caption, style);
}

void error_box(const char* prefix, const std::string& subject) {
    // The quiet switch silences only error boxes; show_box itself still shows questions.
    if (library_ui().quiet) return;
    show_box(prefix + subject, "ERROR", VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
}

void beep(unsigned int style) {
    LibraryUi& ui = library_ui();
    if (ui.hooks.beep) ui.hooks.beep(ui.hooks.context, style);
    else os::system_beep(style);
}

void send_progress(uintptr_t wparam, intptr_t lparam) {
    LibraryUi& ui = library_ui();
    if (ui.progress_window == nullptr) return;
    if (ui.hooks.send_message)
        ui.hooks.send_message(ui.hooks.context, ui.progress_window, ui.progress_message, wparam, lparam);
    else os::system_send_message(ui.progress_window, ui.progress_message, wparam, lparam);
}

void progress_begin(bool on, uint64_t work_bytes) {
    LibraryUi& ui = library_ui();
    ui.progress_on = on;
    if (on) {
        ui.units_done = 0;
        // Work is counted in 64 KB units: 200000 bytes >> 16 gives 3 units. Anything under 65536
        // bytes gives 0, which is raised to 1 so the percent division never divides by zero; huge
        // counts clamp to 0x7FFFFFFF.
        uint64_t units = work_bytes >> 16;
        ui.total_units = units == 0 ? 1 : (units > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(units));
    } else {
        ui.message_owner = nullptr;
    }
}

bool progress_step() {
    LibraryUi& ui = library_ui();
    if (!ui.progress_on) return false;
    ++ui.units_done;
    // The percent is computed in 64 bits, so units_done * 100 cannot overflow int; for example, 2
    // of 3 units sends 66.
    send_progress(VNL_PROGRESS_STEP, static_cast<intptr_t>(int64_t{ui.units_done} * 100 / ui.total_units));
    bool abort_requested = ui.hooks.pump_messages != nullptr
                               ? ui.hooks.pump_messages(ui.hooks.context, ui.cancel_message) != 0
                               : os::system_pump_messages(ui.cancel_message);
    if (!abort_requested) return false;
    // No is the default button (DEFBUTTON2), so a box answered with its default button keeps the
    // work going.
    int answer = show_box("Abort operation?", "Cancel Pressed",
                          VNL_MB_YESNO | VNL_MB_ICONQUESTION | VNL_MB_DEFBUTTON2 | VNL_MB_TASKMODAL);
    if (answer != VNL_IDYES) return false;
    // The end message with lParam 0 tells the progress window that the operation was aborted,
    // unlike progress_end's 100.
    send_progress(VNL_PROGRESS_END, 0);
    return true;
}

void progress_end() {
    if (library_ui().progress_on) send_progress(VNL_PROGRESS_END, 100);
}

} // namespace vnl
