// Shared set-up of the reader's fuzz targets: a sandbox folder holding the input as a two-volume archive
// (the first two input bytes choose where it is cut), a scratch output folder, and a check that nothing
// was ever written outside the scratch folder.
#pragma once

#include "vornel.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

inline void clear_folder(const std::string& folder, bool remove_self);

inline std::string& sandbox() {
    // Never destroyed, so the clean-up at exit can still use it.
    static std::string& path = *new std::string([] {
        char pattern[] = "/tmp/vnlfuzzXXXXXX";
        std::string made = mkdtemp(pattern);
        mkdir((made + "/in").c_str(), 0700);
        mkdir((made + "/out").c_str(), 0700);
        std::atexit([] { clear_folder(sandbox(), true); });
        return made;
    }());
    return path;
}

// Answers every box with its first button, except that the disk prompt is cancelled every other time.
inline int answer_box(void*, VNL_HWND, const char*, const char* caption, unsigned int style) {
    static int disk_prompts = 0;
    if (std::strcmp(caption, "Change Disk") == 0) return (disk_prompts++ % 2) ? VNL_IDCANCEL : VNL_IDOK;
    unsigned int buttons = style & VNL_MB_BUTTONS_MASK;
    return buttons == VNL_MB_YESNO || buttons == VNL_MB_YESNOCANCEL ? VNL_IDYES : VNL_IDOK;
}

inline void install_hooks() {
    static bool done = false;
    if (done) return;
    VNL_HOOKS hooks{};
    hooks.message_box = answer_box;
    VNL_USETHOOKS(&hooks);
    VNL_DECRYPTKEY("fuzz");
    done = true;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Writes the input as PKG.-01 and PKG._02; returns the first volume's path.
inline std::string write_volumes(const uint8_t* data, size_t size) {
    size_t cut = size;
    if (size >= 2) {
        cut = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
        data += 2;
        size -= 2;
        cut = cut <= size ? cut : size;
    }
    std::string in = sandbox() + "/in/";
    write_file(in + "PKG.-01", data, cut);
    write_file(in + "PKG._02", data + cut, size - cut);
    return in + "PKG.-01";
}

// Removes everything below a folder (making entries writable first).
inline void clear_folder(const std::string& folder, bool remove_self) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string path = folder + "/" + name;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                chmod(path.c_str(), 0700);
                clear_folder(path, true);
            } else {
                unlink(path.c_str());
            }
        }
        closedir(dir);
    }
    if (remove_self) rmdir(folder.c_str());
}

// Aborts when the sandbox holds anything but in/PKG.-01, in/PKG._02 and out/ with its content.
inline void check_sandbox() {
    auto expect_only = [](const std::string& folder, std::initializer_list<const char*> names) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) std::abort();
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool known = false;
            for (const char* allowed : names) known = known || name == allowed;
            if (!known) {
                std::fprintf(stderr, "written outside the destination: %s/%s\n", folder.c_str(),
                             name.c_str());
                std::abort();
            }
        }
        closedir(dir);
    };
    expect_only(sandbox(), {"in", "out"});
    expect_only(sandbox() + "/in", {"PKG.-01", "PKG._02"});
}

} // namespace fuzz
