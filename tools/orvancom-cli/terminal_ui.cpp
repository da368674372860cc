// The terminal user interface of orvancom-cli.
#include "terminal_ui.h"

#include "common/text.h"
#include "console.h"

#include <cstdio>
#include <string>

namespace orvan::cli {

namespace {

// "12.3 MB", "850 KB", "312 B"; records as "1234 registros".
std::string Amount(uint64_t bytes, ProgressUnit unit) {
    // 32 bytes hold the longest output, a full uint64 in MB.
    char text[32];
    if (unit == ProgressUnit::Records) return std::to_string(bytes) + " registros";
    // The units are decimal: 12345678 gives "12.3 MB" and 850000 gives "850 KB"; KB truncates, so
    // 1999 gives "1 KB".
    if (bytes >= 1000 * 1000) std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1000));
    else std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
}

// The journal's priority of a box (syslog's numbers).
int BoxPriority(BoxIcon icon) {
    // The values are syslog levels: 3 error, 4 warning, 5 notice, 6 info.
    switch (icon) {
    case BoxIcon::Stop: return 3;
    case BoxIcon::Exclamation:
    case BoxIcon::None: return 4;
    case BoxIcon::Question: return 5;
    case BoxIcon::Information: return 6;
    }
    // This is reached only for a value outside the enumerators.
    return 4;
}

constexpr int kInfo = 6;
constexpr int kError = 3;

} // namespace

// The status line is drawn only when standard output is a terminal, so it never lands in a pipe or
// file; each stream is checked for the journal separately.
TerminalUi::TerminalUi()
    : live_(IsTerminal(1)), journal_out_(IsJournalStream(1)), journal_err_(IsJournalStream(2)) {}

void TerminalUi::write_lines(FILE* stream, bool journal, int priority, std::string_view text) {
    if (!journal) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fputc('\n', stream);
        return;
    }
    // The journal reads the prefix at the start of each line.
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        // For the last line, npos as the length takes the rest of the text; "a\nb" at priority 3
        // is written as "<3>a" and "<3>b".
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::fprintf(stream, "<%d>%.*s\n", priority, int(line.size()), line.data());
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// A status line still on screen when the object goes away is erased.
TerminalUi::~TerminalUi() { clear_status(); }

BoxAnswer TerminalUi::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                  BoxButtons buttons) {
    clear_status();
    // '|' separates lines in box texts; it becomes a newline.
    std::string shown = caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text);
    for (char& c : shown)
        if (c == '|') c = '\n';
    // Flushing stdout first keeps stdout and stderr output in order on a shared terminal.
    std::fflush(stdout);
    // The priority is remembered so the box_detail lines that follow the box use it.
    box_priority_ = BoxPriority(icon);
    write_lines(stderr, journal_err_, box_priority_, shown);
    // Nobody is there to answer: the first button is taken, as a person pressing Enter would.
    switch (buttons) {
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: return BoxAnswer::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel:
        // The answer taken is printed so the output shows what was chosen.
        write_lines(stderr, journal_err_, box_priority_, "(Sim)");
        return BoxAnswer::Yes;
    }
    return BoxAnswer::Ok;
}

void TerminalUi::add_history(std::string_view line) {
    clear_status();
    write_lines(stdout, journal_out_, kInfo, line);
    std::fflush(stdout);
    // A new step resets the progress and the timer, so its status line waits another 500 ms.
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
    // Redraws are limited to one per 100 ms; force skips both the rate limit and the half-second
    // wait.
    if (!force && (now - last_draw_ < std::chrono::milliseconds(100) ||
                   now - step_start_ < std::chrono::milliseconds(500)))
        return;
    last_draw_ = now;
    static const char kSpinner[] = "|/-\\";
    std::string status = "  ";
    status += kSpinner[spin_++ % 4];
    status += ' ';
    status += CutText(step_, 50);
    // For example, 250 of 1000 shows " 25%" with both amounts; when done exceeds total, only the
    // done amount is shown.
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
    // The carriage return and the ANSI erase-line code redraw over the same line; no newline is
    // written, so the next draw replaces it.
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

void TerminalUi::box_detail(std::string_view text) {
    clear_status();
    std::fflush(stdout);
    write_lines(stderr, journal_err_, box_priority_, text);
}

void TerminalUi::error_line(std::string_view text) {
    clear_status();
    std::fflush(stdout);
    write_lines(stderr, journal_err_, kError, text);
}

void TerminalUi::end_program_with_text(std::string_view final_text) {
    clear_status();
    std::fflush(stdout);
    write_lines(stderr, journal_err_, kError, final_text);
    end_program();
}

void TerminalUi::end_program() {
    clear_status();
    std::fflush(stdout);
    // exit does not run the destructors of local objects such as a TerminalUi, so the status line
    // is cleared first.
    std::exit(1);
}

} // namespace orvan::cli
