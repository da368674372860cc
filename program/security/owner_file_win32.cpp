// Owner-only files on Windows: created with the access control list of OwnerOnlySecurity (the current user
// alone) from the first byte, never made readable and then narrowed.
#include "security/owner_file.h"

#include "common/owner_only.h"
#include "common/owner_only_win32.h"

#include <system_error>

namespace orvan {

namespace {

// The same 64 KiB cap as on POSIX.
constexpr LONGLONG kMaxSmallFile = 64 * 1024;

// The default argument calls GetLastError at each call. Callers that make other calls in between
// capture the code first and pass it in, as ReadSmallFile and WriteOwnerFile do.
std::string SystemError(const std::string& what, const std::string& path, DWORD error = GetLastError()) {
    return what + " " + path + ": " + std::system_category().message(static_cast<int>(error));
}

// WriteFile reports the count in n. A call that succeeds with zero bytes counts as failure, so the
// loop cannot spin. FlushFileBuffers puts the bytes on disk before the move.
bool WriteAll(HANDLE file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
            n == 0)
            return false;
        done += n;
    }
    return FlushFileBuffers(file) != 0;
}

} // namespace

bool CreateOwnerFolder(const std::string& path, std::string& error) {
    // The access list is applied at creation, so the new folder is never open to others. An
    // existing folder is passed to RestrictToOwner as well.
    OwnerOnlySecurity security(true);
    if (!CreateDirectoryA(path.c_str(), security.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = SystemError("não foi possível criar a pasta", path);
        return false;
    }
    if (!RestrictToOwner(path)) {
        error = SystemError("não foi possível proteger a pasta", path);
        return false;
    }
    return true;
}

bool WriteOwnerFile(const std::string& path, const std::string& text, bool replace, std::string& error) {
    const std::string target = replace ? path + ".novo" : path;
    // Any existing "<path>.novo" is deleted first, because CREATE_NEW would refuse it.
    if (replace) DeleteFileA(target.c_str());
    OwnerOnlySecurity security(false);
    // Fails before creating anything when the owner-only security could not be built.
    if (!security.ok()) {
        error = SystemError("não foi possível proteger", path);
        return false;
    }
    // Share mode 0 keeps other handles out while writing. CREATE_NEW fails on an existing file, so
    // without `replace` an existing file is never opened.
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The code is saved before the message is built, so no other call can reset it. Either of
        // the two codes means the file exists.
        DWORD err = GetLastError();
        error = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS
                    ? "o arquivo " + path + " já existe"
                    : SystemError("não foi possível criar", path, err);
        return false;
    }
    bool written = WriteAll(file, text);
    written = CloseHandle(file) && written;
    // MOVEFILE_REPLACE_EXISTING lets the move land on the old file, and MOVEFILE_WRITE_THROUGH
    // returns only once the move is flushed to disk.
    if (written && replace &&
        !MoveFileExA(target.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        written = false;
    // GetLastError here reads the code of whichever call failed last (write, close or move), and
    // the created file is deleted.
    if (!written) {
        error = SystemError("não foi possível gravar", path);
        DeleteFileA(target.c_str());
    }
    return written;
}

bool ReadSmallFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    // The share flags let other processes read, write, rename or delete the file while it is open
    // here.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // A missing folder counts as a missing file: the result is true with empty text.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return true;
        error = SystemError("não foi possível ler", path, err);
        return false;
    }
    LARGE_INTEGER size{};
    bool read_ok = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSmallFile;
    if (read_ok) {
        text.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t done = 0;
        while (read_ok && done < text.size()) {
            DWORD n = 0;
            // Zero bytes read before the stated size means the file shrank, and that fails the
            // read.
            if (!ReadFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr) ||
                n == 0)
                read_ok = false;
            else done += n;
        }
    }
    CloseHandle(file);
    if (!read_ok) {
        error = "não foi possível ler " + path;
        text.clear();
    }
    return read_ok;
}

} // namespace orvan
