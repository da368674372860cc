// A VNL_HOOKS table for tests: records every box, beep and progress message a library produces, answers
// boxes from a script, and can ask for an abort from the message pump at a chosen call.
#pragma once

#include "vornel.h"

#include <deque>
#include <string>
#include <vector>

namespace archive_test {

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned int style = 0;
    VNL_HWND owner = nullptr;
    size_t progress_before = 0; // how many progress messages had been sent when the box appeared
};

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
        answers_.insert(answers_.end(), buttons.begin(), buttons.end());
    }
    // The pump reports an abort request from its n-th call on (1 = the first); 0 never.
    void abort_from_pump_call(int n) { abort_from_ = n; }

    std::vector<RecordedBox> boxes;
    std::vector<RecordedProgress> progress;
    std::vector<unsigned int> beeps;
    int pump_calls = 0;
    unsigned int pumped_cancel_message = 0;

    // The wParam/lParam pairs of the progress messages, for compact comparisons.
    std::vector<std::pair<uintptr_t, intptr_t>> progress_pairs() const;

  private:
    static int message_box(void* context, VNL_HWND owner, const char* text, const char* caption,
                           unsigned int style);
    static void beep(void* context, unsigned int style);
    static unsigned int register_message(void* context, const char* name);
    static void send_message(void* context, VNL_HWND window, unsigned int message, uintptr_t wparam,
                             intptr_t lparam);
    static int pump_messages(void* context, unsigned int cancel_message);

    VNL_HOOKS table_{};
    std::deque<int> answers_;
    int abort_from_ = 0;
};

} // namespace archive_test
