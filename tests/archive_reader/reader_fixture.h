// Shared fixture of the reader's tests: a scratch folder per test, the user played through the reader's
// hooks (every box recorded, answered from a script), and small file helpers.
#pragma once

#include "content.h"
#include "hooks_recorder.h"
#include "independent_writer.h"
#include "vornel.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvan::testing {

namespace fs = std::filesystem;

class ReaderTest : public ::testing::Test {
  protected:
    WorkFolder scratch{false};
    fs::path root = scratch.path(); // everything a test writes lies below this folder
    fs::path dest;                  // the usual destination folder, below root
    HooksRecorder user;             // the user as the tests play it

    void SetUp() override {
        dest = root / "out";
        fs::create_directory(dest);
        VNL_USETHOOKS(&user.table());
        VNL_RESETDLL();
        VNL_DECRYPTKEY("");
        VNL_UINIT_MP(nullptr);
    }

    void TearDown() override {
        VNL_RESETDLL();
        VNL_USETHOOKS(nullptr);
    }

    std::string write_archive(const std::string& file, const std::string& bytes) {
        fs::path path = root / file;
        WriteBytes(path, bytes);
        return path.string();
    }

    // Every file below root, relative to it, in sorted order.
    std::vector<std::string> files_below_root() const {
        std::vector<std::string> out;
        for (auto& entry : fs::recursive_directory_iterator(root))
            if (!entry.is_directory()) out.push_back(fs::relative(entry.path(), root).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // VNL_UNPACK with writable copies of the name and directory.
    int unpack(const std::string& name, const std::string& directory, const std::string& archive,
               const std::string& destination, int options) {
        char name_buffer[256] = {};
        char directory_buffer[256] = {};
        name.copy(name_buffer, 255);
        directory.copy(directory_buffer, 255);
        return VNL_UNPACK(name_buffer, directory_buffer, archive.c_str(), destination.c_str(), options);
    }

    int next_item(const std::string& archive, VNL_ITEM_RECORD& record, const std::string& name = "",
                  const std::string& directory = "") {
        char name_buffer[256] = {};
        char directory_buffer[256] = {};
        name.copy(name_buffer, 255);
        directory.copy(directory_buffer, 255);
        return VNL_GETNEXTITEM(name_buffer, directory_buffer, archive.c_str(), &record);
    }
};

// The moment 15 March 2008 10:20:30 local time, which the test items carry as their DOS time.
inline time_t example_item_time() { return LocalMoment(2008, 3, 15, 10, 20, 30); }

inline time_t modification_time(const fs::path& path) { return file_time(path.string()); }

inline bool is_read_only(const fs::path& path) { return is_read_only_file(path.string()); }

} // namespace orvan::testing
