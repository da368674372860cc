// A VNL_HOOKS table for tests: records every box, beep and progress message a library produces, answers
// boxes from a script, and can ask for an abort from the message pump at chosen calls.
#pragma once

#include "vornel.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvan::testing {

// A box as a library showed it.
struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned int style = 0;
    VNL_HWND owner = nullptr;
    size_t progress_before = 0; // how many progress messages had been sent when the box appeared
    bool operator==(const RecordedBox&) const = default;
};
void PrintTo(const RecordedBox& box, std::ostream* os);

struct RecordedProgress {
    VNL_HWND window = nullptr;
    unsigned int message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    bool operator==(const RecordedProgress&) const = default;
};

class HooksRecorder {
  public:
    // Message numbers the recorder hands out for the two names the libraries register.
    static constexpr unsigned int kProgressMessage = 0xC101;
    static constexpr unsigned int kCancelMessage = 0xC102;

    HooksRecorder();
    HooksRecorder(const HooksRecorder&) = delete; // the table points back at this recorder
    HooksRecorder& operator=(const HooksRecorder&) = delete;
    const VNL_HOOKS& table() const { return table_; }
    // Forgets everything recorded and scripted.
    void reset();

    // The next boxes are answered with these buttons, in order; once the script is used up a box gets
    // its default button (the first one unless VNL_MB_DEFBUTTON2).
    void answer(const std::vector<int>& buttons) {
        answers.insert(answers.end(), buttons.begin(), buttons.end());
    }
    // The pump reports an abort request at its calls `first` to `first + count - 1` (1 = the first call
    // since the last reset); `first` 0 never.
    void abort_at_pump_calls(int first, int count = INT_MAX) {
        abort_first_ = first;
        abort_count_ = count;
    }
    // The next `count` calls of the pump report an abort request.
    void abort_next_pumps(int count) { abort_at_pump_calls(pump_calls + 1, count); }

    std::deque<int> answers; // the scripted answers still to give
    // Runs while a box is up, before it is answered.
    std::function<void(const RecordedBox&)> on_box;

    std::vector<RecordedBox> boxes;
    std::vector<RecordedProgress> progress;
    std::vector<unsigned int> beeps;
    int pump_calls = 0;
    unsigned int pumped_cancel_message = 0;

    // The wParam/lParam pairs of the progress messages, for compact comparisons.
    std::vector<std::pair<uintptr_t, intptr_t>> progress_pairs() const;
    // The boxes as "Caption: text".
    std::vector<std::string> captions() const;
    // The boxes without their owners and progress counts, for comparing with {text, caption, style}.
    std::vector<RecordedBox> shown() const;

  private:
    static int message_box(void* context, VNL_HWND owner, const char* text, const char* caption,
                           unsigned int style);
    static void beep(void* context, unsigned int style);
    static unsigned int register_message(void* context, const char* name);
    static void send_message(void* context, VNL_HWND window, unsigned int message, uintptr_t wparam,
                             intptr_t lparam);
    static int pump_messages(void* context, unsigned int cancel_message);

    VNL_HOOKS table_{};
    int abort_first_ = 0;
    int abort_count_ = 0;
};

} // namespace orvan::testing
