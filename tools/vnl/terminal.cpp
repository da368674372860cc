// Message boxes, progress and the abort request of the libraries, on a terminal.
#include "terminal.h"

#include "console.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace vnl_tool {
namespace {

// Set by on_interrupt, which may run in a signal handler or the console's control thread, and
// cleared by pump on the main thread; a volatile sig_atomic_t keeps that plain set and clear valid
// inside a signal handler.
volatile std::sig_atomic_t interrupt_pending = 0;

constexpr int kStandardInput = 0;
constexpr int kStandardError = 2;

// The first Ctrl-C asks the running operation to stop at its next progress step; a second one, before
// the first was taken up, ends the program.
void on_interrupt() {
    // A second press before pump took the first: the default meaning is restored first, so the
    // raised SIGINT ends the program.
    if (interrupt_pending) {
        restore_interrupt();
        std::raise(SIGINT);
    }
    interrupt_pending = 1;
}

// Gives an empty string on end of input or error; callers check std::cin to tell that from an
// empty line.
std::string read_answer() {
    std::string line;
    if (!std::getline(std::cin, line)) return "";
    return line;
}

} // namespace

// context carries the Terminal so the captureless lambdas, plain function pointers, can reach it;
// the window handles and message number are ignored, and send_message passes only wparam and
// lparam on to progress.
VNL_HOOKS Terminal::hooks_for(Terminal* self) {
    VNL_HOOKS h{};
    h.context = self;
    h.message_box = [](void* c, VNL_HWND, const char* text, const char* caption, unsigned int style) {
        return static_cast<Terminal*>(c)->message_box(text, caption, style);
    };
    // The bell is written only when standard error is a terminal, so redirected error output gets
    // no stray byte.
    h.beep = [](void*, unsigned int) {
        if (is_terminal(kStandardError)) std::fputc('\a', stderr);
    };
    h.send_message = [](void* c, VNL_HWND, unsigned int, uintptr_t wparam, intptr_t lparam) {
        static_cast<Terminal*>(c)->progress(wparam, lparam);
    };
    // Reports a pending Ctrl-C once: pump clears the request as it returns 1.
    h.pump_messages = [](void* c, unsigned int) { return static_cast<Terminal*>(c)->pump() ? 1 : 0; };
    return h;
}

Terminal::Terminal() {
    // Asking needs both: the answer is typed on standard input and the question shows on standard
    // error.
    interactive_ = is_terminal(kStandardInput) && is_terminal(kStandardError);
    progress_tty_ = is_terminal(kStandardError);
    catch_interrupt(on_interrupt);
    VNL_HOOKS hooks = hooks_for(this);
    // Both hook calls and both init calls get the same table and window_; the destructor undoes
    // each with nullptr.
    VNL_PSETHOOKS(&hooks);
    VNL_USETHOOKS(&hooks);
    VNL_PINIT_MP(&window_);
    VNL_UINIT_MP(&window_);
}

Terminal::~Terminal() {
    end_progress();
    VNL_PSETHOOKS(nullptr);
    VNL_USETHOOKS(nullptr);
    VNL_PINIT_MP(nullptr);
    VNL_UINIT_MP(nullptr);
    restore_interrupt();
}

// Returns how many OK-only boxes were shown since the last call and resets the count to zero.
int Terminal::take_box_count() {
    int count = box_count_;
    box_count_ = 0;
    return count;
}

void Terminal::end_progress() {
    if (!progress_showing_) return;
    // The carriage return and the erase-to-end-of-line escape wipe the percentage so later output
    // starts at column 0.
    std::fputs("\r\033[K", stderr);
    progress_showing_ = false;
}

void Terminal::progress(uintptr_t wparam, intptr_t lparam) {
    if (!progress_tty_) return;
    // A step with lparam 42 prints "\r 42%", overwriting the previous figure in place; any other
    // wparam ends the line.
    if (wparam == VNL_PROGRESS_STEP) {
        std::fprintf(stderr, "\r%3ld%%", static_cast<long>(lparam));
        progress_showing_ = true;
    } else {
        end_progress();
    }
}

bool Terminal::pump() {
    if (!interrupt_pending) return false;
    interrupt_pending = 0;
    return true;
}

int Terminal::message_box(const char* raw_text, const char* caption, unsigned int style) {
    end_progress();
    std::string shown = printable(raw_text); // the texts quote item names and paths
    const char* text = shown.c_str();
    unsigned int buttons = style & VNL_MB_BUTTONS_MASK;
    // OK-only boxes are printed and counted, never asked.
    if (buttons == VNL_MB_OK) {
        ++box_count_;
        std::fprintf(stderr, "vnl: %s: %s\n", caption, text);
        return VNL_IDOK;
    }

    // The question asked after Ctrl-C is known by its caption; -y and replace_policy never answer
    // it, and only a terminal lets it be refused.
    bool abort_question = std::strcmp(caption, "Cancel Pressed") == 0;
    bool yes_no = buttons == VNL_MB_YESNO || buttons == VNL_MB_YESNOCANCEL;
    // OK/Cancel boxes map yes to IDOK and no to IDCANCEL; e.g. with no terminal a Yes/No/Cancel
    // box returns IDNO.
    int yes = yes_no ? VNL_IDYES : VNL_IDOK;
    int no = buttons == VNL_MB_OKCANCEL ? VNL_IDCANCEL : VNL_IDNO;
    auto answered = [&](int answer, const char* how) {
        if (how) std::fprintf(stderr, "vnl: %s: %s -- %s\n", caption, text, how);
        return answer;
    };

    // The user pressed Ctrl-C: a terminal asks again, anything else stops.
    if (abort_question && !interactive_) return answered(VNL_IDYES, nullptr);
    if (!abort_question && (yes_to_all || (yes_no && replace_policy == Policy::Yes)))
        return answered(yes, nullptr);
    if (!abort_question && yes_no && replace_policy == Policy::No) return answered(no, "answered No");
    // Without a terminal a yes/no box gets No and an OK/Cancel box gets Cancel, and the printed
    // reason names the options that would change it.
    if (!interactive_)
        return answered(no, yes_no ? "answered No (no terminal to ask; see -o, -n and -y)"
                                   : "cancelled (no terminal to ask; see -y)");

    // Asks again until an answer fits: for a plain yes/no box "c" or any other letter repeats the
    // question, while for OK/Cancel every line but one starting with c continues.
    for (;;) {
        if (buttons == VNL_MB_OKCANCEL)
            std::fprintf(stderr, "%s: %s\n[Enter] continue, [c] cancel: ", caption, text);
        else if (buttons == VNL_MB_YESNOCANCEL)
            std::fprintf(stderr, "%s: %s\n[y]es, [n]o, [c]ancel: ", caption, text);
        else std::fprintf(stderr, "%s: %s [y/n] ", caption, text);
        std::string answer = read_answer();
        // End of input gives No for a yes/no box and Cancel otherwise, so the loop cannot spin on
        // a closed stdin.
        if (!std::cin) return answered(buttons == VNL_MB_YESNO ? VNL_IDNO : VNL_IDCANCEL, nullptr);
        char first = answer.empty() ? '\0' : static_cast<char>(std::tolower(answer[0]));
        if (buttons == VNL_MB_OKCANCEL) return answered(first == 'c' ? VNL_IDCANCEL : VNL_IDOK, nullptr);
        if (first == 'y') return answered(VNL_IDYES, nullptr);
        if (first == 'n') return answered(VNL_IDNO, nullptr);
        if (first == 'c' && buttons == VNL_MB_YESNOCANCEL) return answered(VNL_IDCANCEL, nullptr);
    }
}

// With twice an empty key is refused and the key is asked a second time; a missing second answer
// compares unequal and counts as a mismatch. Without twice an empty key is returned as typed.
std::optional<std::string> Terminal::read_key_from_terminal(bool twice) {
    std::optional<std::string> key = ask_without_echo("Key: ");
    if (!key) {
        std::fprintf(stderr, "vnl: no terminal to ask for the key; give it with --key-file\n");
        return std::nullopt;
    }
    if (twice && key->empty()) {
        std::fprintf(stderr, "vnl: an empty key would not protect anything\n");
        return std::nullopt;
    }
    if (twice && ask_without_echo("Verify key: ") != key) {
        std::fprintf(stderr, "vnl: the keys do not match\n");
        return std::nullopt;
    }
    return key;
}

// Only the first line is used, and "-" reads it from standard input; stripping '\r' makes a CR LF
// file give the same key, and an empty first line is refused.
std::optional<std::string> read_key_file(const std::string& path) {
    std::string key;
    if (path == "-") {
        std::getline(std::cin, key);
    } else {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "vnl: cannot read the key file %s\n", path.c_str());
            return std::nullopt;
        }
        std::getline(in, key);
    }
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (key.empty()) {
        std::fprintf(stderr, "vnl: the key file %s holds no key (its first line is empty)\n", path.c_str());
        return std::nullopt;
    }
    return key;
}

namespace {

// Length of the well-formed UTF-8 sequence that begins at `i`, or 0.
size_t utf8_length(const std::string& text, size_t i) {
    // byte gives 0 past the end, never a valid continuation, so a sequence cut off by the end of
    // the text yields 0 without reading out of range.
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    auto continues = [&](size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(k) >= low && byte(k) <= high;
    };
    unsigned lead = byte(i);
    if (lead >= 0xC2 && lead <= 0xDF) return continues(i + 1) ? 2 : 0;
    // After E0 the second byte must be at least A0, refusing overlong forms; after ED at most 9F,
    // refusing surrogates, so ED A0 80 gives 0.
    if (lead >= 0xE0 && lead <= 0xEF) { // no overlong forms, no surrogates
        unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continues(i + 1, low, high) && continues(i + 2) ? 3 : 0;
    }
    // After F0 the second byte must be at least 90, refusing overlong forms; after F4 at most 8F,
    // so nothing passes U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(i + 1, low, high) && continues(i + 2) && continues(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

// Copies printable ASCII and well-formed UTF-8 as they are and writes every other byte (controls,
// DEL, C1 controls, stray or malformed UTF-8) as \xNN, so control bytes in names reach the
// terminal only as text.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c >= 0x80 ? utf8_length(text, i) : 0;
        // C1 controls U+0080 to U+009F are valid UTF-8 as C2 80 to C2 9F but are escaped; length 2
        // guarantees text[i + 1] exists.
        bool c1_control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((c >= 0x20 && c < 0x7F) || (length > 0 && !c1_control)) {
            size_t take = length > 0 ? length : 1;
            out.append(text, i, take);
            i += take;
            continue;
        }
        char escaped[8];
        // "\xNN" and its terminator take 5 bytes of the 8; e.g. ESC (0x1B) becomes \x1b, and a bad
        // lead such as 0xC0 is escaped alone, the next byte read on its own.
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
        ++i;
    }
    return out;
}

} // namespace vnl_tool
