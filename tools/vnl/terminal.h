// The terminal side of vnl: the user-interface hooks the two libraries talk through (message boxes,
// progress, the abort request), questions answered on the terminal or by the command's flags, and keys
// read from the terminal or from a file.
#pragma once

#include "vornel.h"

#include <optional>
#include <string>

namespace vnl_tool {

// How the replace questions of the libraries are answered.
enum class Policy {
    Ask, // on the terminal when interactive; else No
    Yes, // Yes, without asking
    No,  // No, without asking
};

class Terminal {
  public:
    // Installs the hooks in both libraries and gives them a progress window, so long operations report
    // progress and Ctrl-C reaches them as an abort request.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    Policy replace_policy = Policy::Ask; // questions with Yes and No buttons (replace a file?)
    bool yes_to_all = false;             // -y: Yes or OK to every question, disk prompts too

    // Standard input and standard error are terminals: questions can be asked.
    bool interactive() const { return interactive_; }
    // Messages (boxes with only an OK button) the libraries showed since the counter was last read.
    int take_box_count();
    // Ends a progress line, if one is showing.
    void end_progress();

    // A key without echo from the terminal; asked twice when `twice`. Empty optional when no terminal.
    std::optional<std::string> read_key_from_terminal(bool twice);

  private:
    int message_box(const char* text, const char* caption, unsigned int style);
    void progress(uintptr_t wparam, intptr_t lparam);
    bool pump();
    static VNL_HOOKS hooks_for(Terminal* self);

    bool interactive_ = false;
    bool progress_tty_ = false;
    bool progress_showing_ = false;
    int box_count_ = 0;
    int window_ = 0; // stands in for the progress window the libraries send to
};

// The key on the first line of a file ("-" for standard input), without its line end. Empty optional
// (after a message) when the file cannot be read or its first line is empty: an empty file is a mistake,
// never a key.
std::optional<std::string> read_key_file(const std::string& path);

// Text from an archive (item names, directories, the libraries' messages that quote them) made safe to
// show on a terminal: control characters, DEL, C1 controls and bytes that are not UTF-8 are written as
// \xNN, so no name can move the cursor, change colours or send the terminal a command.
std::string printable(const std::string& text);

} // namespace vnl_tool
