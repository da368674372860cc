// Text helpers for the strings the writer's callers pass: blank trimming, splitting a native path into
// folder and file name, the item directory as the archive stores it, and ASCII case-insensitive equality.
#pragma once

#include <string>
#include <string_view>

namespace vnl::writer {

// Cuts the run of blanks that ends the text, unless the text is made only of blanks.
std::string_view trim_trailing_blanks(std::string_view text);

// Cuts the trailing blanks of a caller's zero-terminated buffer in place (null is left alone).
void trim_buffer(char* text);

// The folder part of a native path, with its trailing separator and its drive ("" when the path has
// neither).
std::string folder_part(std::string_view path);

// The file name part of a native path (everything after the last separator and the drive).
std::string name_part(std::string_view path);

// A native folder in the archive's directory form: without its drive, every separator a "\". On Linux a
// leading "/" takes the place of a drive's root, so "/app/tmp/" gives "\app\tmp\", as "C:\app\tmp\"
// and "C:/app/tmp/" do on Windows; "tmp/" gives "tmp\" on both.
std::string archive_directory(std::string_view native_folder);

// Whether two byte strings are equal when ASCII letters are compared without case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

} // namespace vnl::writer
