// One run at a time per installation folder: a second run is refused at once and changes nothing, and the
// lock goes with the run that held it.
#include "recording_ui.h"
#include "run/communication.h"
#include "run/run_lock.h"
#include "startup/startup.h"
#include "work_folder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

TEST(RunLock, ASecondRunInTheSameFolderIsRefusedAndChangesNothing) {
    WorkFolder folder;
    RecordingUi ui;
    ASSERT_TRUE(CreateWorkingFolders(ui));
    RunLock first;
    ASSERT_TRUE(first.acquire(ui));

    EXPECT_FALSE(RunProgress(ui, RunOptions()));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    EXPECT_EQ(ui.boxes[0].text, kRunLockedMessage);
    EXPECT_TRUE(ui.history.empty());
    EXPECT_TRUE(std::filesystem::is_empty("dados")) << "no table was opened or created";

    // Another process is refused too.
    pid_t child = fork();
    if (child == 0) {
        RecordingUi other;
        RunLock second;
        _exit(second.acquire(other) ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(RunLock, TheLockGoesWithTheRunThatHeldItEvenWhenItIsKilled) {
    WorkFolder folder;
    RecordingUi ui;
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    pid_t child = fork();
    if (child == 0) {
        RecordingUi other;
        RunLock run;
        char yes = run.acquire(other) ? 'y' : 'n';
        if (write(held[1], &yes, 1) != 1) _exit(1);
        pause(); // holds the lock until killed
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(held[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    {
        RunLock refused;
        EXPECT_FALSE(refused.acquire(ui));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    RunLock after;
    EXPECT_TRUE(after.acquire(ui));
    EXPECT_EQ(ui.boxes.size(), 1u) << "only the refusal while the killed run held the folder";
    close(held[0]);
    close(held[1]);
}

} // namespace
} // namespace orvan::testing
