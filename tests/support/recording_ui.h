// A user interface for tests: records every box, action and history line, and answers boxes from a
// script (answers queued in order; when the queue is empty, the box's first button).
#pragma once

#include "common/user_interface.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orvan::testing {

struct RecordedBox {
    std::string caption;
    std::string text;
    BoxIcon icon;
    BoxButtons buttons;
};

class RecordingUi : public UserInterface {
  public:
    std::vector<RecordedBox> boxes;
    std::vector<std::string> actions;
    std::vector<std::string> history;
    // Boxes and history lines together, in the order they came: "box Caption: text" or the line itself.
    std::vector<std::string> timeline;
    std::vector<std::string> details; // the lines that explained a box (box_detail), in order
    std::deque<BoxAnswer> answers;
    std::vector<std::string> captions;      // progress window captions, in order
    std::function<void()> on_config_window; // what "the user" does in the configuration window
    // Called with each history line as it is shown, so a test can act at a given step of a flow.
    std::function<void(const std::string&)> on_history;
    int config_windows = 0; // how often the configuration window was opened
    int beeps = 0;
    std::vector<std::string> wait_windows;      // titles of the wait windows shown
    std::vector<std::string> wait_window_lines; // their two lines of text each, in order
    bool wait_window_open = false;
    bool ended = false;
    std::string final_text; // the last word of end_program_with_text
    int busy_depth = 0;

    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override {
        boxes.push_back({std::string(caption), std::string(text), icon, buttons});
        timeline.push_back("box " + std::string(caption) + ": " + std::string(text));
        if (!answers.empty()) {
            BoxAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes
                                                                                  : BoxAnswer::Ok;
    }
    void box_detail(std::string_view text) override { details.emplace_back(text); }
    void set_action(std::string_view text) override { actions.emplace_back(text); }
    void add_history(std::string_view line) override {
        history.emplace_back(line);
        timeline.emplace_back(line);
        if (on_history) on_history(history.back());
    }
    void set_busy(bool busy) override { busy_depth += busy ? 1 : -1; }
    void beep() override { ++beeps; }
    void set_progress_caption(std::string_view caption) override { captions.emplace_back(caption); }
    void config_window() override {
        ++config_windows;
        if (on_config_window) on_config_window();
    }
    void end_program() override { ended = true; }
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override {
        wait_windows.emplace_back(title);
        wait_window_lines.emplace_back(line1);
        wait_window_lines.emplace_back(line2);
        wait_window_open = true;
    }
    void hide_wait_window() override { wait_window_open = false; }
    void end_program_with_text(std::string_view text) override {
        final_text = text;
        ended = true;
    }
};

} // namespace orvan::testing
