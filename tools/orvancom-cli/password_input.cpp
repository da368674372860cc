// Reading a password line from a file or standard input; the terminal's echo is turned off while one is
// typed.
#include "password_input.h"
#include "console.h"

#include <cstdio>

namespace orvan::cli {

namespace {

constexpr size_t kMaxLineBytes = 1024;

// One line of `in`, without its line end (empty for an empty input); nothing on a read error.
std::optional<std::string> ReadLine(FILE* in) {
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        if (line.size() < kMaxLineBytes) line.push_back(static_cast<char>(c));
    if (std::ferror(in)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::optional<std::string> ReadPasswordLine(const std::string& file, const std::string& prompt) {
    if (file == "-") {
        if (!IsTerminal(0)) return ReadLine(stdin);
        std::fprintf(stderr, "%s", prompt.c_str());
        std::optional<std::string> line;
        {
            HiddenInput hidden;
            line = ReadLine(stdin);
        }
        std::fprintf(stderr, "\n");
        return line;
    }
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    std::optional<std::string> line = ReadLine(in);
    std::fclose(in);
    return line;
}

} // namespace orvan::cli
