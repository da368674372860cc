// Small text helpers of the core. The program's texts are UTF-8; stored texts are Windows-1252 and are
// converted with the store's cp1252.h.
#pragma once

#include <string>
#include <string_view>

namespace orvan {

// Decodes the UTF-8 character at byte `i`: its length in bytes, with its code point in `c`; 0 when the bytes
// there are no well-formed character (cut short, a stray continuation byte, an overlong form, beyond
// U+10FFFF). Surrogate code points pass: a caller that needs Unicode scalar values checks for them.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& c);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// The first `chars` characters of a UTF-8 text (a character is never split).
std::string_view CutText(std::string_view utf8, size_t chars);

// The number of characters of a UTF-8 text.
size_t CharCount(std::string_view utf8);

// The text without trailing blanks.
std::string_view TrimRight(std::string_view text);

// True when Windows-1252, the code page of every stored text, holds each character of the UTF-8 text, so
// that storing it keeps it as it was written.
bool FitsWindows1252(std::string_view utf8);

// The number with two digits and a leading zero, as representative numbers are written ("05").
std::string TwoDigits(int number);

// Reads a count written by the program or typed by a person: one to nine decimal digits and nothing else
// (no sign, no blank). False, with `value` as it was, for anything else.
bool ParseCount(std::string_view text, int& value);

// A text from outside the program (a database's message, a statement, a library's box text, none of which
// uses "|" as a line break) made to show as it is in a box, whose "|" stands for a line break: each "|"
// becomes "¦" (U+00A6, also in Windows-1252), so that such a text can never add a line of its own.
std::string LiteralBoxText(std::string_view text);

} // namespace orvan
