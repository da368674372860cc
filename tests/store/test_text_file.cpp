// Buffered appends to a text file: they reach the file when flushed, closed or read back on the same handle,
// only under the exclusive lock, and a write that fails after the last append still shows in close().
#include "text_file.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvan::store;
using orvan::testing::ReadBytes;
using orvan::testing::WorkFolder;

namespace orvan::testing {
namespace {

TEST(TextFileBuffered, AppendsReachTheFileWhenFlushedReadOrClosed) {
    WorkFolder folder;
    TextFile file("t.sap");
    ASSERT_EQ(file.create(), kOk);
    ASSERT_EQ(file.open(), kOk);
    ASSERT_EQ(file.begin_buffered(), kOk);
    ASSERT_EQ(file.append("one\r\n"), kOk);
    ASSERT_EQ(file.append("two\r\n"), kOk);
    EXPECT_EQ(ReadBytes("t.sap"), ""); // still in the buffer
    ASSERT_EQ(file.flush(), kOk);
    EXPECT_EQ(ReadBytes("t.sap"), "one\r\ntwo\r\n");
    // A read on the same handle writes the appends first; the next append goes to the end again.
    ASSERT_EQ(file.append("three\r\n"), kOk);
    std::string line;
    EXPECT_EQ(file.next_line(line), kRecordNotAvailable);
    EXPECT_EQ(ReadBytes("t.sap"), "one\r\ntwo\r\nthree\r\n");
    ASSERT_EQ(file.append("four\r\n"), kOk);
    ASSERT_EQ(file.close(), kOk);
    EXPECT_EQ(ReadBytes("t.sap"), "one\r\ntwo\r\nthree\r\nfour\r\n");
    // Unbuffered again once reopened: each append is in the file at once.
    ASSERT_EQ(file.open(), kOk);
    ASSERT_EQ(file.append("five\r\n"), kOk);
    EXPECT_EQ(ReadBytes("t.sap"), "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
}

TEST(TextFileBuffered, OnlyUnderTheExclusiveLock) {
    WorkFolder folder;
    TextFile file("t.sap");
    EXPECT_EQ(file.begin_buffered(), kFileNotOpen);
    ASSERT_EQ(file.create(), kOk);
    for (AccessMode mode : {AccessMode::ReadOnly, AccessMode::ReadWriteShared}) {
        ASSERT_EQ(file.open(mode), kOk);
        EXPECT_EQ(file.begin_buffered(), kAccessDenied);
        file.close();
    }
}

// A device that takes no bytes: the failure of the last buffered write shows in close().
TEST(TextFileBuffered, AFailedWriteShowsInClose) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TextFile file("/dev/full");
    ASSERT_EQ(file.open(), kOk);
    ASSERT_EQ(file.begin_buffered(), kOk);
    ASSERT_EQ(file.append("line\r\n"), kOk);
    EXPECT_NE(file.close(), kOk);
    ASSERT_EQ(file.open(), kOk); // unbuffered, the append itself fails
    EXPECT_NE(file.append("line\r\n"), kOk);
}

} // namespace
} // namespace orvan::testing
