// The platform layer of both archive libraries: every service of the operating system that the format code
// needs, behind one set of functions. platform_posix.cpp implements it on Linux, platform_win32.cpp on 32-bit
// Windows; the build picks one, so no other file of the libraries carries a platform test of its own.
//
// Files are plain int handles: a file descriptor on Linux, a C run-time descriptor over a Win32 file handle
// on Windows (opened in binary mode, shared for reading, writing and deletion, so an open file can be
// renamed or deleted as on Linux). Every read and write either uses the handle's position (the sequential
// calls) or carries its own offset and leaves the position alone (the positioned calls).
//
// Paths are the caller's native paths in the caller's 8-bit code page. On Windows both "\" and "/" separate
// folders and a path may begin with a drive ("C:") or a share ("\\host\share"); on Linux "/" is the only
// separator and a path that begins with it plays the part of a drive's root.
#pragma once

#include "vornel.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

namespace vnl::os {

// ---- Paths ----

// The separator the platform writes between folders ('/' on Linux, '\' on Windows).
extern const char kSeparator;

// Whether `c` separates folders in a native path.
bool is_separator(char c);

// Length of the drive or share part that begins a native path ("C:" 2, "\\host\share" 12); always 0 on
// Linux, whose paths have none.
size_t drive_length(std::string_view path);

// The current folder, without a trailing separator unless it is a root ("" when it cannot be told).
std::string current_folder();

// The folder for temporary files, as the system names it ($TMPDIR else /tmp; GetTempPathA).
std::string temp_folder();

// Whether file names of 255 characters can be created in the current folder's volume.
bool long_names_in_current_folder();

// ---- Files ----

struct FileId {
    uint64_t volume = 0; // device, or volume serial number
    uint64_t index = 0;  // inode, or file index
    bool operator==(const FileId&) const = default;
};

struct FileInfo {
    bool is_folder = false;
    bool is_regular = false;  // a plain file (not a folder, link, FIFO or device)
    bool is_link = false;     // a symbolic link or another reparse point (only when links are not followed)
    bool read_only = false;   // the owner may not write it (the read-only attribute on Windows)
    uint64_t size = 0;        // bytes
    std::time_t modified = 0; // last modification
    FileId id;                // identity: equal ids are the same file under two names
    unsigned permissions = 0; // permission bits (0 on Windows, which has none)
};

enum class Access { Read, ReadWrite };
enum class Creation {
    Existing, // the file must exist
    New,      // the file must not exist; it is created empty
    Truncate, // created when missing, emptied when present
};

// Opens a file; -1 when it cannot be opened. New files get read and write permission (less the umask).
int open_file(const std::string& path, Access access, Creation creation);

// Opens a plain file for reading, refusing folders, FIFOs and devices at once (without blocking). -1 else.
int open_regular_for_reading(const std::string& path);

// Closes a handle; false when the close reported an error (a late write failure).
bool close_file(int fd);

// Sequential transfers at the handle's position: the count moved (0 at the end of the file), or -1.
long read_some(int fd, void* data, size_t size);
long write_some(int fd, const void* data, size_t size);

// Positioned transfers at `offset`, leaving the handle's position alone: the count moved, or -1.
long read_some_at(int fd, void* data, size_t size, uint64_t offset);
long write_some_at(int fd, const void* data, size_t size, uint64_t offset);

// Sets the handle's position to `offset` (from the start), or to the end with `to_end`; the new position,
// or -1.
int64_t seek(int fd, uint64_t offset, bool to_end = false);

// Makes the file's bytes durable (fsync; FlushFileBuffers).
bool flush_to_disk(int fd);

// Sets the file's length.
bool set_length(int fd, uint64_t length);

// What the platform reports about an open file, or about a path (following links, or not).
bool info_of(int fd, FileInfo& info);
bool info_of(const std::string& path, FileInfo& info, bool follow_links = true);

// Whether the path names an existing entry of any kind (a dangling link too).
bool exists(const std::string& path);

// Sets the last-modification time of an open file.
bool set_modified(int fd, std::time_t moment);

// Marks an open file read-only (clears its write permission; sets the read-only attribute).
bool set_read_only(int fd);

// Gives `path` the permission bits of a file (`permissions` from FileInfo). Nothing on Windows.
void set_permissions(const std::string& path, unsigned permissions);

// Deletes a file (an open one too).
bool remove_file(const std::string& path);

// Renames `from` to `to`, replacing a file that has that name in one step.
bool replace_file(const std::string& from, const std::string& to);

// Gives the file `from` the name `to` unless `to` exists (never replacing a file); `from` then goes.
bool rename_new(const std::string& from, const std::string& to);

// Creates one folder; true also when a folder of that name exists.
bool make_folder(const std::string& path);

// Creates a new empty file "VNL" + a unique ending in `folder` (mkstemp; GetTempFileNameA); its path goes to
// `name`.
bool make_temp_file(const std::string& folder, std::string& name);

// Free bytes for the caller on a drive: 0 the current one, 1 A:, 2 B:, 3 C: ... On Linux drive 0 is the
// current folder's file system, drive 3 the root "/", and no other drive exists. False when not known.
bool free_space(int drive, uint64_t& bytes);

// The local time of a moment; false when it cannot be told.
bool local_time(std::time_t moment, std::tm& out);

// A number that differs between processes, to seed the random names of working files.
uint32_t process_seed();

// Keeps the system from showing dialogs of its own for critical errors (a drive without a disk).
void quiet_critical_errors();

// ---- Folders opened for extraction ----
//
// An extraction opens its output folder one component at a time below the destination and keeps it open,
// refusing symbolic links and other reparse points on the way, so a link placed beforehand or while the
// extraction runs never leads it outside the destination. The output file is then created, replaced and
// stamped relative to that open folder.

class Folder {
  public:
    Folder() = default;
    Folder(Folder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
        other.handle_ = -1;
    }
    Folder& operator=(Folder&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            path_ = std::move(other.path_);
            other.handle_ = -1;
        }
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { close(); }
    bool is_open() const { return handle_ != -1; }
    void close();

    // How opening a folder ended.
    enum class Open {
        Done,      // the folder is open
        Missing,   // it does not exist (or cannot be reached)
        Link,      // it is a symbolic link or another reparse point
        NotFolder, // the name is taken by something that is no folder
    };
    // Opens `path`, following links (the caller's own part of a path).
    static Open open(const std::string& path, Folder& out);
    // Opens the entry `name` of this folder without following a link; `create` makes it first when missing.
    Open open_child(const std::string& name, bool create, Folder& out) const;

    // Whether `name` exists in this folder (a link is not followed); `info` receives what it is.
    bool child_info(const std::string& name, FileInfo& info) const;
    // Creates the new file `name` in this folder for writing (never through a link); -1 when it exists or
    // cannot be made.
    int create_child(const std::string& name) const;
    bool remove_child(const std::string& name) const;
    // Renames `from` to `to` inside this folder, replacing a file named `to`.
    bool replace_child(const std::string& from, const std::string& to) const;

  private:
    intptr_t handle_ = -1; // folder descriptor; directory handle
    std::string path_;     // the folder's path (Windows names its entries through it)
};

// ---- The user interface without the caller's hooks ----
//
// On Windows the libraries use the system's own: message boxes, beeps, registered window messages,
// SendMessageA and the calling thread's message queue. On Linux there is no window system to talk to: a box
// is written to standard error as "CAPTION: text" and answered with its default button, and the message
// numbers are derived from the names.

int system_message_box(VNL_HWND owner, const char* text, const char* caption, unsigned int style);
void system_beep(unsigned int style);
unsigned int system_register_message(const char* name);
void system_send_message(VNL_HWND window, unsigned int message, uintptr_t wparam, intptr_t lparam);
// Dispatches the messages waiting for the calling thread; true when one asks for an abort (the cancel
// message, or a quit message, which is posted again for the caller's own loop).
bool system_pump_messages(unsigned int cancel_message);

} // namespace vnl::os
