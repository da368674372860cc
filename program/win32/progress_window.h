// The progress window "Comunicando": the group "Ação" with the action line and the history list. It runs
// one exchange as soon as it is shown and closes itself when the run ends; no control stops a run.
#pragma once

#include "common/user_interface.h"
#include "form.h"
#include "run/run_options.h"

namespace orvan {
class Database;
}

namespace orvan::win32 {

// While it runs, the window is the run's user interface: the action line and the history go to its
// controls, boxes and everything else to the program's interface.
class ProgressWindow : public Form, public UserInterface {
  public:
    // The run reaches the head office's database through `database` (null: none).
    ProgressWindow(UserInterface& ui, const RunOptions& options, Database* database, HWND owner);

    // Shows the window (its owner disabled), runs the exchange, hides it; true when the run completed.
    bool run();

    HWND actionLabel;
    HWND historyList;

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void set_action(std::string_view text) override;
    void add_history(std::string_view line) override;
    void set_busy(bool busy) override;
    void process_events() override;
    void beep() override;
    void set_progress_caption(std::string_view caption) override;
    void config_window() override;
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override;
    void hide_wait_window() override;
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;

  protected:
    // Escape and the close box do nothing: the window closes itself when the run ends.
    void onClose() override {}

  private:
    UserInterface& ui_;
    const RunOptions& options_;
    Database* database_;
    int widest_line_ = 0; // the width of the longest history line, which the list scrolls to
};

} // namespace orvan::win32
