// The log and the boxes of common/log.h for the WinINet session's tests while the core does not build for
// Windows yet: a line appended to orvancom.log as it comes, a box handed to the user interface. The
// core's own log.cpp takes its place once it builds for Windows.
#include "common/log.h"

#include <cstdio>
#include <string>

namespace orvan {

bool AppendLogLine(std::string_view text) {
    FILE* log = std::fopen(kLogFileName, "ab");
    if (!log) return false;
    std::string line = std::string(text) + "\r\n";
    bool written = std::fwrite(line.data(), 1, line.size(), log) == line.size();
    return std::fclose(log) == 0 && written;
}

void WriteLog(UserInterface& ui, std::string_view text) {
    if (!AppendLogLine(text))
        ui.message_box("", "Erro ao abrir arquivo de log.", BoxIcon::None, BoxButtons::Ok);
}

void ShowError(UserInterface& ui, std::string_view text) {
    ui.message_box("Erro", text, BoxIcon::Stop, BoxButtons::Ok);
}

void ShowNotice(UserInterface& ui, std::string_view text) {
    ui.message_box("Aviso", text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace orvan
