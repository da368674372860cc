// Texts at the edge of the Win32 windows. The core speaks UTF-8 (its stored texts, in Windows-1252, are
// converted where they are read); the windows are made with the wide-character API, so every text is
// converted here, once, on its way in and out: accents show the same whatever code page the system runs.
#pragma once

#include <string>
#include <string_view>

namespace orvan::win32 {

// UTF-8 to UTF-16 for the windows; bytes that are no UTF-8 become U+FFFD.
std::wstring Wide(std::string_view utf8);

// UTF-16 from a window to UTF-8 for the core.
std::string Narrow(std::wstring_view wide);

// A message box text: "|" stands for a line break in the core's messages.
std::wstring BoxText(std::string_view utf8);

} // namespace orvan::win32
