// Shared fixture of the reader's tests: a scratch folder per test, the user played through the reader's
// hooks (every box recorded, answered from a script), and small file helpers.
#pragma once

#include "test_archive.h"
#include "vornel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Box {
    std::string caption;
    std::string text;
    unsigned int style;
    VNL_HWND owner;
};

struct Message {
    VNL_HWND window;
    unsigned int message;
    uintptr_t wparam;
    intptr_t lparam;
};

// The user as the tests play it: answers boxes from `answers` (the box's first button when the queue is
// empty), and asks for an abort at the progress steps listed in `abort_at_pump`.
struct User {
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::vector<Message> messages;
    int beeps = 0;
    int pumps = 0;
    int abort_at_pump = -1;

    static int on_box(void* context, VNL_HWND owner, const char* text, const char* caption,
                      unsigned int style) {
        User& user = *static_cast<User*>(context);
        user.boxes.push_back({caption, text, style, owner});
        if (!user.answers.empty()) {
            int answer = user.answers.front();
            user.answers.pop_front();
            return answer;
        }
        switch (style & VNL_MB_BUTTONS_MASK) {
        case VNL_MB_YESNO:
        case VNL_MB_YESNOCANCEL:
            return VNL_IDYES;
        default:
            return VNL_IDOK;
        }
    }
    static void on_beep(void* context, unsigned int) { ++static_cast<User*>(context)->beeps; }
    static unsigned int on_register(void*, const char* name) {
        return std::string(name) == "CVNL1" ? 0xC101 : 0xC102;
    }
    static void on_send(void* context, VNL_HWND window, unsigned int message, uintptr_t wparam,
                        intptr_t lparam) {
        static_cast<User*>(context)->messages.push_back({window, message, wparam, lparam});
    }
    static int on_pump(void* context, unsigned int) {
        User& user = *static_cast<User*>(context);
        return user.pumps++ == user.abort_at_pump ? 1 : 0;
    }

    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const Box& box : boxes)
            out.push_back(box.caption + ": " + box.text);
        return out;
    }
};

class ReaderTest : public ::testing::Test {
  protected:
    fs::path root; // everything a test writes lies below this folder
    fs::path dest; // the usual destination folder, below root
    User user;
    fs::path start_folder;

    void SetUp() override {
        start_folder = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "vnlreaderXXXXXX").string();
        root = mkdtemp(pattern.data());
        dest = root / "out";
        fs::create_directory(dest);
        VNL_HOOKS hooks{&user,          &User::on_box, &User::on_beep, &User::on_register,
                        &User::on_send, &User::on_pump};
        VNL_USETHOOKS(&hooks);
        VNL_RESETDLL();
        VNL_DECRYPTKEY("");
        VNL_UINIT_MP(nullptr);
    }

    void TearDown() override {
        VNL_RESETDLL();
        VNL_USETHOOKS(nullptr);
        fs::current_path(start_folder);
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(root, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    std::string write_archive(const std::string& file, const std::string& bytes) {
        fs::path path = root / file;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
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
inline time_t example_item_time() {
    std::tm local{};
    local.tm_year = 2008 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

inline time_t modification_time(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtime;
}

inline bool is_read_only(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return (info.st_mode & S_IWUSR) == 0;
}
