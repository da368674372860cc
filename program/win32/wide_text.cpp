// UTF-8 and UTF-16 at the windows' edge.
#include "wide_text.h"

#include <windows.h>

namespace orvan::win32 {

std::wstring Wide(std::string_view utf8) {
    // An empty text returns early, since the conversion call fails on a length of zero.
    if (utf8.empty()) return {};
    // The first call, without a buffer, only counts the UTF-16 units; the second fills a string of
    // exactly that size.
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), chars);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    // Converts in two passes, as Wide does: count the bytes first, then fill.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    return utf8;
}

std::wstring BoxText(std::string_view utf8) {
    std::wstring text;
    for (wchar_t c : Wide(utf8)) {
        // Each "|" becomes CR LF, so "a|b" shows as two lines.
        if (c == L'|') text += L"\r\n";
        else text += c;
    }
    return text;
}

} // namespace orvan::win32
