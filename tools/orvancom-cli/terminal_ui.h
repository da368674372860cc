// The core's user interface on a terminal: history lines on standard output, every message box on
// standard error as its caption and text, answered with its first button; ending the program exits.
//
// When standard output is a terminal, long work (packing, transfers, table loads) also shows a status line
// under the history: what is being done, how far it has come and for how long. It is redrawn in place at
// most ten times a second and cleared before anything else is written. Output to a file or a pipe gets
// the history lines only.
//
// Under systemd, where a stream is the journal's (JOURNAL_STREAM names its device and inode), every line
// written to it starts with its priority as "<N>" (sd-daemon's prefixes, which the journal takes off): the
// history at info (6); a box by its icon, stop at error (3), exclamation or none at warning (4), question at
// notice (5), information at info (6), and its explanation at the box's priority. So `journalctl -p err`
// shows the failures of a run and nothing of its progress.
#pragma once

#include "common/user_interface.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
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
    void box_detail(std::string_view text) override;
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;

    // A line of the program's own on standard error at error priority ("orvancom-cli: ...").
    void error_line(std::string_view text);

  private:
    // Writes `text` to `stream`, each of its lines behind the priority prefix when the stream is the journal.
    void write_lines(FILE* stream, bool journal, int priority, std::string_view text);

    void draw_status(bool force);
    void clear_status();

    bool live_ = false;             // standard output is a terminal: show the status line
    bool journal_out_ = false;      // standard output is the journal: lines carry a priority prefix
    bool journal_err_ = false;      // standard error is the journal
    int box_priority_ = 3;          // the priority of the last box, for the line that explains it
    bool status_shown_ = false;     // a status line stands on the screen now
    std::string step_;              // the last history line: what is being done
    uint64_t done_ = 0, total_ = 0; // progress of the step, when it reports any
    ProgressUnit unit_ = ProgressUnit::Bytes;
    unsigned spin_ = 0;
    std::chrono::steady_clock::time_point step_start_{}, last_draw_{};
};

} // namespace orvan::cli
