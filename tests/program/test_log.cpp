// The log file orvancom.log (fixed columns, the cut at 255, CR LF, Windows-1252 on disk, a locked file)
// and the history and action lines of a run.
#include "common/log.h"
#include "recording_ui.h"
#include "run/run_status.h"
#include "work_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

// Splits the log file into its lines, checking that each ends in CR LF.
std::vector<std::string> LogLines() {
    std::string bytes = ReadBytes(kLogFileName);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file ends in a line without CR LF";
    return lines;
}

TEST(WriteLog, CreatesTheFileAndWritesDatedLinesInCallOrder) {
    WorkFolder folder;
    RecordingUi ui;
    std::time_t before = std::time(nullptr);
    WriteLog(ui, "Iniciado - Orvan 2008.1.0 C - Comunicação");
    WriteLog(ui, "segunda linha");
    std::time_t after = std::time(nullptr);

    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    std::regex layout(R"((\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) - (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, layout)) << lines[0];
    // On disk in Windows-1252: "ç" is the byte e7 and "ã" the byte e3.
    EXPECT_EQ(m[7].str(), "Iniciado - Orvan 2008.1.0 C - Comunica\xe7\xe3o");
    std::tm when{};
    when.tm_mday = std::stoi(m[1]);
    when.tm_mon = std::stoi(m[2]) - 1;
    when.tm_year = std::stoi(m[3]) - 1900;
    when.tm_hour = std::stoi(m[4]);
    when.tm_min = std::stoi(m[5]);
    when.tm_sec = std::stoi(m[6]);
    when.tm_isdst = -1;
    std::time_t logged = std::mktime(&when);
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
    EXPECT_EQ(lines[1].substr(19), " - segunda linha");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(WriteLog, CutsTheWholeLineAt255CharactersCountingAccentsAsOne) {
    WorkFolder folder;
    RecordingUi ui;
    struct Case {
        std::string text;
        size_t expected_text_bytes;
    } cases[] = {
        {std::string(233, 'a'), 233},                           // exactly fits: nothing cut, no padding
        {std::string(240, 'b'), 233},                           // cut so the line holds 255
        {std::string(240, 'x').replace(0, 2, "\xc3\xa9"), 233}, // "é" is one byte on disk
        {"curto", 5},                                           // short lines are not padded
    };
    for (const Case& c : cases) WriteLog(ui, c.text);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 22 + cases[i].expected_text_bytes) << "case " << i;
        EXPECT_EQ(lines[i].substr(19, 3), " - ");
    }
    EXPECT_EQ(lines[2].substr(22, 2), "\xe9x");
}

TEST(WriteLog, AppendsToAnExistingLog) {
    WorkFolder folder;
    RecordingUi ui;
    WriteBytes(kLogFileName, "06/12/2008 14:03:59 - antiga\r\n");
    WriteLog(ui, "nova");
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "06/12/2008 14:03:59 - antiga");
    EXPECT_EQ(lines[1].substr(19), " - nova");
}

TEST(WriteLog, ALogHeldByAnotherWriterGivesTheMessageAndLosesOnlyThatLine) {
    WorkFolder folder;
    RecordingUi ui;
    WriteLog(ui, "antes");

    // Another process holds the log open for writing (with its write lock) until told to let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open(kLogFileName, O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char c = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    WriteLog(ui, "perdida");
    (void)!write(release[1], "x", 1);
    waitpid(child, nullptr, 0);
    WriteLog(ui, "depois");

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "");
    EXPECT_EQ(ui.boxes[0].text, "Erro (32) ao abrir arquivo de log.");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::None);
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(22), "antes");
    EXPECT_EQ(lines[1].substr(22), "depois");
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Several runs write to one log at the same moment, as runs in several windows or timers do: a line waits
// for the others' lock instead of being lost, and every line arrives whole.
TEST(WriteLog, ConcurrentWritersLoseNoLine) {
    WorkFolder folder;
    constexpr int kWriters = 6, kLines = 150;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RecordingUi ui;
            for (int i = 0; i < kLines; ++i)
                WriteLog(ui, "escritor " + std::to_string(w) + " linha " + std::to_string(i));
            _exit(static_cast<int>(std::min<size_t>(ui.boxes.size(), 100)));
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "boxes shown: " << WEXITSTATUS(status);
    }
    std::vector<std::string> lines = LogLines();
    EXPECT_EQ(lines.size(), size_t(kWriters * kLines));
    std::vector<int> next(kWriters, 0); // each writer's lines arrive in its order
    const std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - escritor (\d) linha (\d+))");
    for (const std::string& text : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        int w = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[w]++) << text;
    }
}

// A log that cannot be opened for writing for another reason than a writer holding it: the message names
// the refusal, and the program goes on.
TEST(WriteLog, AFolderInPlaceOfTheLogIsRefusedAccess) {
    WorkFolder folder;
    RecordingUi ui;
    std::filesystem::create_directory(kLogFileName);
    WriteLog(ui, "perdida");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Erro (5) ao abrir arquivo de log.");
    EXPECT_TRUE(std::filesystem::is_directory(kLogFileName));
}

TEST(RunStatus, HistoryAndActionLinesAreCutToTheirWidths) {
    RecordingUi ui;
    RunOptions options;
    RunContext ctx(ui, options);
    std::string long_server(90, 's');
    AddHistory(ctx, "Conectando a " + long_server + "...");
    SetAction(ctx, "Preparando comunicação... e ainda mais texto aqui");
    AddHistory(ctx, std::string(79, 'a') + "ção");

    ASSERT_EQ(ui.history.size(), 2u);
    EXPECT_EQ(ui.history[0], "Conectando a " + std::string(67, 's'));
    EXPECT_EQ(ui.history[1], std::string(79, 'a') + "ç"); // 80 characters, the accent kept whole
    ASSERT_EQ(ui.actions.size(), 1u);
    EXPECT_EQ(ui.actions[0], "Preparando comunicação... e ainda mais t");
    EXPECT_EQ(ctx.ACAO, ui.actions[0]);
}

} // namespace
} // namespace orvan::testing
