// The recording hooks table of the archive tests.
#include "hooks_recorder.h"

#include <cstring>

namespace orvan::testing {

void PrintTo(const RecordedBox& box, std::ostream* os) {
    *os << "{\"" << box.text << "\", \"" << box.caption << "\", 0x" << std::hex << box.style << std::dec
        << "}";
}

// Points the table at this recorder and its static functions. Each function gets the context back
// and casts it to HooksRecorder, which is why copying is deleted.
HooksRecorder::HooksRecorder() {
    table_.context = this;
    table_.message_box = &HooksRecorder::message_box;
    table_.beep = &HooksRecorder::beep;
    table_.register_message = &HooksRecorder::register_message;
    table_.send_message = &HooksRecorder::send_message;
    table_.pump_messages = &HooksRecorder::pump_messages;
}

// Also clears the abort window, so an abort scheduled before the reset never fires after it.
void HooksRecorder::reset() {
    boxes.clear();
    progress.clear();
    beeps.clear();
    pump_calls = 0;
    pumped_cancel_message = 0;
    answers.clear();
    on_box = nullptr;
    abort_first_ = abort_count_ = 0;
}

std::vector<std::pair<uintptr_t, intptr_t>> HooksRecorder::progress_pairs() const {
    std::vector<std::pair<uintptr_t, intptr_t>> pairs;
    for (const RecordedProgress& p : progress) pairs.emplace_back(p.wparam, p.lparam);
    return pairs;
}

std::vector<std::string> HooksRecorder::captions() const {
    std::vector<std::string> out;
    for (const RecordedBox& box : boxes) out.push_back(box.caption + ": " + box.text);
    return out;
}

std::vector<RecordedBox> HooksRecorder::shown() const {
    std::vector<RecordedBox> out;
    // Copies only text, caption and style, leaving owner and progress_before at their defaults so
    // equality ignores them.
    for (const RecordedBox& box : boxes) out.push_back({box.text, box.caption, box.style});
    return out;
}

int HooksRecorder::message_box(void* context, VNL_HWND owner, const char* text, const char* caption,
                               unsigned int style) {
    auto* self = static_cast<HooksRecorder*>(context);
    // progress_before stores how many progress messages came before this box, so tests can check
    // where the box falls among them.
    self->boxes.push_back({text, caption, style, owner, self->progress.size()});
    if (self->on_box) self->on_box(self->boxes.back());
    // A scripted answer is used ahead of the default. on_box has already run either way.
    if (!self->answers.empty()) {
        int button = self->answers.front();
        self->answers.pop_front();
        return button;
    }
    // Without a script the default button is used: VNL_MB_YESNO with VNL_MB_DEFBUTTON2 gives
    // VNL_IDNO, and styles outside the listed button sets get VNL_IDOK.
    bool second = (style & VNL_MB_DEFBUTTON2) != 0;
    switch (style & VNL_MB_BUTTONS_MASK) {
    case VNL_MB_OKCANCEL: return second ? VNL_IDCANCEL : VNL_IDOK;
    case VNL_MB_YESNO:
    case VNL_MB_YESNOCANCEL: return second ? VNL_IDNO : VNL_IDYES;
    default: return VNL_IDOK;
    }
}

void HooksRecorder::beep(void* context, unsigned int style) {
    static_cast<HooksRecorder*>(context)->beeps.push_back(style);
}

unsigned int HooksRecorder::register_message(void*, const char* name) {
    // Any name other than these two gets 0.
    if (std::strcmp(name, "CVNL1") == 0) return kProgressMessage;
    if (std::strcmp(name, "CVNL2") == 0) return kCancelMessage;
    return 0;
}

void HooksRecorder::send_message(void* context, VNL_HWND window, unsigned int message, uintptr_t wparam,
                                 intptr_t lparam) {
    static_cast<HooksRecorder*>(context)->progress.push_back({window, message, wparam, lparam});
}

int HooksRecorder::pump_messages(void* context, unsigned int cancel_message) {
    auto* self = static_cast<HooksRecorder*>(context);
    // Calls are counted from 1. With abort_first_ 3 and abort_count_ 2, calls 3 and 4 return 1 and
    // all others return 0. abort_first_ 0 never aborts.
    int call = ++self->pump_calls;
    self->pumped_cancel_message = cancel_message;
    return self->abort_first_ > 0 && call >= self->abort_first_ &&
                   call - self->abort_first_ < self->abort_count_
               ? 1
               : 0;
}

} // namespace orvan::testing
