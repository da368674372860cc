// Scratch folders and file helpers for the archive tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// A test that runs inside a fresh folder of its own (the current folder during the test), with $TMPDIR
// pointing at its subfolder "tmp" so that the libraries' temporary files can be watched. The folder is
// removed afterwards and the former current folder and $TMPDIR come back.
class ScratchTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string root_; // absolute path of the scratch folder
    std::string temp_; // its "tmp" subfolder, the $TMPDIR of the test
    std::string saved_cwd_;
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
void write_text(const std::string& path, const std::string& text);
// Names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::string& path);
// Sets a file's modification time to a local date and time.
void set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute, int second);
// Deterministic bytes mixing text lines, fixed-width records and random bytes, in roughly equal parts.
Bytes mixed_content(size_t size, uint32_t seed);

} // namespace archive_test
