// The core's user interface on Win32: message boxes with caption, icon and buttons, the busy cursor, the
// configuration window, the database wait window, and the message loop while a run works in the one
// thread. The action line and the history list belong to the progress window, which takes them over for
// the length of a run.
#pragma once

#include "common/user_interface.h"

#include <memory>

namespace orvan::win32 {

class Form;

class Win32UserInterface : public UserInterface {
  public:
    Win32UserInterface();
    ~Win32UserInterface() override;

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void set_action(std::string_view) override {}
    void add_history(std::string_view) override {}
    void set_busy(bool busy) override;
    void process_events() override;
    void beep() override;
    void config_window() override;
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override;
    void hide_wait_window() override;
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;

    bool ended() const { return ended_; }

  private:
    bool ended_ = false;
    std::unique_ptr<Form> wait_window_; // the database wait window while it is shown
};

// A modal message box over the active window; returns the button pressed.
BoxAnswer ShowMessageBox(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons);

} // namespace orvan::win32
