// Scratch folders and file helpers for the archive tests.
#include "scratch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/time.h>
#include <unistd.h>

namespace archive_test {

// Saves the current folder and whether $TMPDIR was set before changing either, so TearDown can
// unset a $TMPDIR that was unset rather than set it to an empty string.
void ScratchTest::SetUp() {
    saved_cwd_ = std::filesystem::current_path().string();
    const char* tmpdir = std::getenv("TMPDIR");
    had_tmpdir_ = tmpdir != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = tmpdir;
    // The temp folder is resolved while $TMPDIR still has its old value. mkdtemp replaces the X's
    // in place, so pattern then holds the created path; on failure ASSERT_NE returns from SetUp
    // early.
    std::string pattern = (std::filesystem::temp_directory_path() / "vnltest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    temp_ = root_ + "/tmp";
    std::filesystem::create_directory(temp_);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    // Entering the scratch folder comes last, so relative paths used by the test resolve inside
    // root_.
    std::filesystem::current_path(root_);
}

void ScratchTest::TearDown() {
    // The former folder is restored first, so the process is no longer inside root_ when it is
    // removed.
    std::filesystem::current_path(saved_cwd_);
    if (had_tmpdir_)
        ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

Bytes read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty result, since the end-of-stream iterator is
    // reached at once.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> folder_entries(const std::string& path) {
    std::vector<std::string> names;
    // directory_iterator leaves out . and .. and throws if the folder is missing; sorting removes
    // the file system's listing order.
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
                     int second) {
    std::tm local{};
    // For example, 2008-03-15 gives tm_year 108 and tm_mon 2; tm_isdst -1 lets mktime apply
    // daylight saving from the local zone rules.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    struct timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

Bytes mixed_content(size_t size, uint32_t seed) {
    // mt19937 is fully specified by the standard, so a seed gives the same bytes on every
    // platform; whole blocks are appended, and resize trims the overshoot.
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    static const char* const words[] = {"pedido ",  "cliente ", "produto ",       "valor ", "Sao Paulo ",
                                        "entrega ", "0001 ",    "representante ", "total ", "\r\n"};
    int record = 0;
    while (out.size() < size) {
        switch (random() % 3) {
        case 0: // a few lines of text
            for (int i = 0; i < 200; ++i) {
                const char* word = words[random() % 10];
                out.insert(out.end(), word, word + std::char_traits<char>::length(word));
            }
            break;
        case 1: // fixed-width records with counters, names and packed numbers
            for (int i = 0; i < 20; ++i, ++record) {
                char line[64];
                // Each record is 44 formatted characters plus 8 raw bytes. Record 5 gives
                // 00000005, "entrega " padded to 24, 000000016.25, then bytes 5, 2, 1 and five
                // zeros.
                int n = std::snprintf(line, sizeof line, "%08d%-24s%012.2f", record, words[record % 9],
                                      record * 3.25);
                out.insert(out.end(), line, line + n);
                for (int b = 0; b < 8; ++b)
                    out.push_back(static_cast<uint8_t>((record >> b) & 0x7F));
            }
            break;
        default: // random bytes
            for (int i = 0; i < 1000; ++i)
                out.push_back(static_cast<uint8_t>(random()));
        }
    }
    out.resize(size);
    return out;
}

} // namespace archive_test
