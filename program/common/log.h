// The log file orvancom.log and the message boxes with which the core reports errors and notices. The run's
// action line and history list are run_status.h's.
#pragma once

#include "common/user_interface.h"

#include <string_view>

namespace orvan {

// The log file, in the folder the program works in.
inline constexpr const char* kLogFileName = "orvancom.log";

// Appends one line to orvancom.log: "dd/mm/yyyy hh:mm:ss - " and the text (UTF-8, written in Windows-1252),
// the whole line cut at 255 characters, ended by CR LF. The file is opened and closed for each line and is
// locked against other writers meanwhile (a line waits a moment for another writer's lock); when it cannot
// be opened or locked the user is told "Erro (n) ao abrir arquivo de log." and the line is lost.
void WriteLog(UserInterface& ui, std::string_view text);

// The same line without a box when the file cannot be opened: false then, and the line is lost.
bool AppendLogLine(std::string_view text);

// A modal box with an OK button: "Erro" with the stop icon, or "Aviso" with the exclamation icon.
void ShowError(UserInterface& ui, std::string_view text);
void ShowNotice(UserInterface& ui, std::string_view text);

} // namespace orvan
