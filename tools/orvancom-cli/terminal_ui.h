// The core's user interface on a terminal: history lines on standard output, every message box on
// standard error as its caption and text, answered with its first button; ending the program exits.
#pragma once

#include "user_interface.h"

namespace orvan::cli {

class TerminalUi : public UserInterface {
public:
    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void set_action(std::string_view) override {}
    void add_history(std::string_view line) override;
    void set_busy(bool) override {}
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;
};

} // namespace orvan::cli
