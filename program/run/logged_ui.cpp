// A run's user interface that also writes its boxes to orvancom.log.
#include "run/logged_ui.h"

#include "common/log.h"

#include <string>

namespace orvan {

namespace {

const char* AnswerName(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::Ok: return "OK";
    case BoxAnswer::Cancel: return "Cancelar";
    case BoxAnswer::Yes: return "Sim";
    case BoxAnswer::No: return "Não";
    }
    return "";
}

} // namespace

BoxAnswer LoggedUserInterface::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                           BoxButtons buttons) {
    // The text as the box has it, its "|" line breaks included, as the steps have always logged theirs.
    std::string line = caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text);
    // A box with only OK is written before it is shown, so that its line is there even if the program is
    // ended while the box waits; a question is written once answered, with the answer.
    if (buttons == BoxButtons::Ok) {
        AppendLogLine(line);
        return front_.message_box(caption, text, icon, buttons);
    }
    BoxAnswer answer = front_.message_box(caption, text, icon, buttons);
    AppendLogLine(line + " [" + AnswerName(answer) + "]");
    return answer;
}

void LoggedUserInterface::box_detail(std::string_view text) {
    AppendLogLine(text);
    front_.box_detail(text);
}

} // namespace orvan
