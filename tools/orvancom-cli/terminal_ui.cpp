// The terminal user interface of orvancom-cli.
#include "terminal_ui.h"

#include "common/text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orvan::cli {

namespace {

// "12.3 MB", "850 KB", "312 B"; records as "1234 registros".
std::string Amount(uint64_t bytes, ProgressUnit unit) {
    char text[32];
    if (unit == ProgressUnit::Records) return std::to_string(bytes) + " registros";
    if (bytes >= 1000 * 1000) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1000));
    else std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
}

} // namespace

TerminalUi::TerminalUi() : live_(isatty(STDOUT_FILENO) == 1) {}

TerminalUi::~TerminalUi() { clear_status(); }

BoxAnswer TerminalUi::message_box(std::string_view caption, std::string_view text, BoxIcon,
                                  BoxButtons buttons) {
    clear_status();
    std::string shown(text);
    for (char& c : shown)
        if (c == '|') c = '\n';
    std::fflush(stdout);
    if (caption.empty()) std::fprintf(stderr, "%s\n", shown.c_str());
    else std::fprintf(stderr, "%.*s: %s\n", int(caption.size()), caption.data(), shown.c_str());
    // Nobody is there to answer: the first button is taken, as a person pressing Enter would.
    switch (buttons) {
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: return BoxAnswer::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: std::fprintf(stderr, "(Sim)\n"); return BoxAnswer::Yes;
    }
    return BoxAnswer::Ok;
}

void TerminalUi::add_history(std::string_view line) {
    clear_status();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    step_ = line;
    done_ = total_ = 0;
    step_start_ = std::chrono::steady_clock::now();
}

void TerminalUi::process_events() { draw_status(false); }

void TerminalUi::show_progress(uint64_t done, uint64_t total, ProgressUnit unit) {
    done_ = done;
    total_ = total;
    unit_ = unit;
    draw_status(false);
}

// The status line: a spinner, the step, its progress and its time so far. Short steps never show one: it
// appears once a step has run for half a second.
void TerminalUi::draw_status(bool force) {
    if (!live_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && (now - last_draw_ < std::chrono::milliseconds(100) ||
                   now - step_start_ < std::chrono::milliseconds(500)))
        return;
    last_draw_ = now;
    static const char kSpinner[] = "|/-\\";
    std::string status = "  ";
    status += kSpinner[spin_++ % 4];
    status += ' ';
    status += CutText(step_, 50);
    if (total_ > 0 && done_ <= total_) {
        char percent[16];
        std::snprintf(percent, sizeof percent, " %3d%%", int(done_ * 100 / total_));
        status += percent;
        status += " (" + Amount(done_, unit_) + " / " + Amount(total_, unit_) + ")";
    } else if (done_ > 0) {
        status += " (" + Amount(done_, unit_) + ")";
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - step_start_).count();
    status += "  " + std::to_string(seconds) + " s";
    std::fprintf(stdout, "\r\033[K%s", status.c_str());
    std::fflush(stdout);
    status_shown_ = true;
}

void TerminalUi::clear_status() {
    if (!status_shown_) return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    status_shown_ = false;
}

void TerminalUi::end_program_with_text(std::string_view final_text) {
    clear_status();
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(final_text.size()), final_text.data());
    end_program();
}

void TerminalUi::end_program() {
    clear_status();
    std::fflush(stdout);
    std::exit(1);
}

} // namespace orvan::cli
