// The core's user interface on a terminal: history lines on standard output, every message box on
// standard error as its caption and text, answered with its first button; ending the program exits.
//
// When standard output is a terminal, long work (packing, transfers, table loads) also shows a status line
// under the history: what is being done, how far it has come and for how long. It is redrawn in place at
// most ten times a second and cleared before anything else is written. Output to a file or a pipe gets
// the history lines only.
#pragma once

#include "common/user_interface.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace orvan::cli {

class TerminalUi : public UserInterface {
  public:
    TerminalUi();
    ~TerminalUi() override;

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void set_action(std::string_view) override {}
    void add_history(std::string_view line) override;
    void set_busy(bool) override {}
    void process_events() override;
    void show_progress(uint64_t done, uint64_t total, ProgressUnit unit) override;
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;

  private:
    void draw_status(bool force);
    void clear_status();

    bool live_ = false;             // standard output is a terminal: show the status line
    bool status_shown_ = false;     // a status line stands on the screen now
    std::string step_;              // the last history line: what is being done
    uint64_t done_ = 0, total_ = 0; // progress of the step, when it reports any
    ProgressUnit unit_ = ProgressUnit::Bytes;
    unsigned spin_ = 0;
    std::chrono::steady_clock::time_point step_start_{}, last_draw_{};
};

} // namespace orvan::cli
