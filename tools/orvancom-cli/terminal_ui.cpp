// The terminal user interface of orvancom-cli.
#include "terminal_ui.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvan::cli {

BoxAnswer TerminalUi::message_box(std::string_view caption, std::string_view text, BoxIcon,
                                  BoxButtons buttons) {
    std::string shown(text);
    for (char& c : shown)
        if (c == '|') c = '\n';
    std::fflush(stdout);
    if (caption.empty())
        std::fprintf(stderr, "%s\n", shown.c_str());
    else
        std::fprintf(stderr, "%.*s: %s\n", int(caption.size()), caption.data(), shown.c_str());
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
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TerminalUi::end_program_with_text(std::string_view final_text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(final_text.size()), final_text.data());
    end_program();
}

void TerminalUi::end_program() {
    std::fflush(stdout);
    std::exit(1);
}

} // namespace orvan::cli
