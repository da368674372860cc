// The core's one way to reach the person using the program. orvancom implements it with Qt windows,
// orvancom-cli on a terminal, and the tests with a recorder that answers from a script.
//
// Every text crossing this interface is UTF-8; texts that come from records or files (Windows-1252) are
// converted before they reach it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

enum class BoxIcon { None, Stop, Exclamation, Question, Information };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };
enum class ProgressUnit { Bytes, Records };

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // A modal message box; returns the button pressed. "|" in text stands for a line break.
    virtual BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                  BoxButtons buttons) = 0;

    // A line that explains the box just shown: the cause of a failure in words ("Motivo: ..."). A window
    // leaves it to orvancom.log; a terminal prints it under the box.
    virtual void box_detail(std::string_view /*text*/) {}

    // The progress window's action line (what is being done now).
    virtual void set_action(std::string_view text) = 0;

    // Appends one line to the progress window's history list.
    virtual void add_history(std::string_view line) = 0;

    // Shows or clears the busy cursor.
    virtual void set_busy(bool busy) = 0;

    // A small window without buttons that asks the user to wait while the thread is blocked (connecting
    // to the database): a title and two lines of text. Shown until hide_wait_window.
    virtual void show_wait_window(std::string_view /*title*/, std::string_view /*line1*/,
                                  std::string_view /*line2*/) {}
    virtual void hide_wait_window() {}

    // Lets the windows repaint and react while long work runs in the one thread.
    virtual void process_events() {}

    // How far the long work of the current step has come: `done` of `total` bytes of a transfer or records
    // of a table; `total` 0 when it is not known. Called often; an implementation shows it at its own pace,
    // or not at all.
    virtual void show_progress(uint64_t done, uint64_t total, ProgressUnit unit) {
        (void)done;
        (void)total;
        (void)unit;
    }

    // A short warning beep.
    virtual void beep() {}

    // The progress window's caption (as in "Conectado a ftp.example.com").
    virtual void set_progress_caption(std::string_view /*caption*/) {}

    // Shows the configuration window, which edits the settings record, and returns when it is closed.
    // A front end without one (the terminal) leaves the record as it is.
    virtual void config_window() {}

    // Ends the program after a fatal error. The caller still returns normally (nothing unwinds); a window
    // implementation quits its event loop, a terminal one exits, a test recorder notes it.
    virtual void end_program() = 0;

    // Ends the program after a fatal error with a last word to the user ("Invalid File!"), which a window or
    // terminal implementation shows as the program goes; by default only the program ends.
    virtual void end_program_with_text(std::string_view final_text) {
        (void)final_text;
        end_program();
    }
};

} // namespace orvan
