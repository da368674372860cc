// Status and log: the action line, the history list, the log file orvancom.log and the core's error and
// notice boxes.
#include "log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace orvan {

namespace {

// The log line's fixed prefix ("06/12/2008 14:03:59 - ") and its whole width before the line end.
constexpr size_t kLogPrefixChars = 22;
constexpr size_t kLogLineChars = 255;

// Windows-1252 for the code points U+0080..U+009F's printable stand-ins (0x80..0x9F); 0 where the code
// page has no character, so those bytes map to the C1 control of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToCp1252Char(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        char32_t mapped = kCp1252High[i] ? kCp1252High[i] : char32_t(0x80 + i);
        if (mapped == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// UTF-8 to Windows-1252, one byte per character; a byte that is not valid UTF-8 is taken as it stands.
std::string Utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool valid = len > 0 && i + len <= s.size();
        char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; valid && k < len; ++k) {
            unsigned char cont = static_cast<unsigned char>(s[i + k]);
            valid = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (!valid) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        out.push_back(ToCp1252Char(c));
        i += len;
    }
    return out;
}

// The store's error number for a failed open: 32 when another program holds the file, else the number
// of the system error.
int OpenErrorNumber(int err) {
    switch (err) {
    case EACCES:
    case EAGAIN:
        return 32;
    case ENOENT:
        return 2;
    case EPERM:
        return 5;
    default:
        return err;
    }
}

// Opens orvancom.log for appending with other writers locked out; -1 with `error` set when it cannot.
int OpenLogFile(int& error) {
    int fd = ::open(kLogFileName, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        int created = ::open(kLogFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (created >= 0) ::close(created);
        fd = ::open(kLogFileName, O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        error = OpenErrorNumber(errno);
        return -1;
    }
    // Others may read the file while a line is written, but not write to it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0) {
        error = OpenErrorNumber(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string_view CutText(std::string_view utf8, size_t chars) {
    size_t i = 0;
    for (size_t n = 0; i < utf8.size() && n < chars; ++n) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return utf8.substr(0, i);
}

void WriteLog(UserInterface& ui, std::string_view text) {
    int error = 0;
    int fd = OpenLogFile(error);
    if (fd < 0) {
        ui.message_box("", "Erro (" + std::to_string(error) + ") ao abrir arquivo de log.", BoxIcon::None,
                       BoxButtons::Ok);
        return;
    }

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[kLogPrefixChars + 1];
    std::strftime(prefix, sizeof prefix, "%d/%m/%Y %H:%M:%S - ", &local);
    std::string line = prefix + Utf8ToCp1252(text);
    if (line.size() > kLogLineChars) line.resize(kLogLineChars);
    line += "\r\n";

    // Append and close errors are not reported: the line is simply lost.
    if (::lseek(fd, 0, SEEK_END) >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
    }
    ::close(fd);
}

void ShowStatus(RunContext& ctx) {
    ctx.ui.add_history(CutText(ctx.history, 80));
    ctx.ui.process_events();
}

void SetAction(RunContext& ctx, std::string_view text) {
    ctx.ACAO = CutText(text, 40);
    ctx.ui.set_action(ctx.ACAO);
}

void AddHistory(RunContext& ctx, std::string_view text) {
    ctx.history = text;
    ShowStatus(ctx);
}

void ShowError(UserInterface& ui, std::string_view text) {
    ui.message_box("Erro", text, BoxIcon::Stop, BoxButtons::Ok);
}

void ShowNotice(UserInterface& ui, std::string_view text) {
    ui.message_box("Aviso", text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace orvan
