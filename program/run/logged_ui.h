// The user interface of a run: the front end's, with every message box the run shows and the line that
// explains it also written to orvancom.log, so that the log tells what the person saw.
#pragma once

#include "common/user_interface.h"

namespace orvan {

// Passes every call to the front end. A box goes to orvancom.log as "Caption: text" (with its "|" line
// breaks; the answer after it when the box asked a question), the detail under it as it is. The log line is
// written without a box of its own: when the file cannot be opened the person has seen the box anyway.
class LoggedUserInterface : public UserInterface {
  public:
    explicit LoggedUserInterface(UserInterface& front) : front_(front) {}

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void box_detail(std::string_view text) override;

    void set_action(std::string_view text) override { front_.set_action(text); }
    void add_history(std::string_view line) override { front_.add_history(line); }
    void set_busy(bool busy) override { front_.set_busy(busy); }
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override {
        front_.show_wait_window(title, line1, line2);
    }
    void hide_wait_window() override { front_.hide_wait_window(); }
    void process_events() override { front_.process_events(); }
    void show_progress(uint64_t done, uint64_t total, ProgressUnit unit) override {
        front_.show_progress(done, total, unit);
    }
    void beep() override { front_.beep(); }
    void set_progress_caption(std::string_view caption) override { front_.set_progress_caption(caption); }
    void config_window() override { front_.config_window(); }
    void end_program() override { front_.end_program(); }
    void end_program_with_text(std::string_view final_text) override {
        front_.end_program_with_text(final_text);
    }

  private:
    UserInterface& front_;
};

} // namespace orvan
