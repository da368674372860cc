// The writer's file utilities.
#include "writer_test.h"

#include <climits>
#include <cstring>
#include <filesystem>

namespace orvan::testing {
namespace {

class FileUtilitiesTest : public WriterTest {};

// The cases show VNL_CREATEPATH making every missing folder, writing the path back into the
// caller's buffer without its trailing slash, leaving "/" and "" as they are, and failing with
// VNL_MKDIR_FAILED and an error box when a regular file stands where a folder must go.
TEST_F(FileUtilitiesTest, CreatePathMakesEveryMissingFolderAndShortensTheCallersPath) {
    write_text("afile", "x");
    std::filesystem::create_directory("a");
    // clang-format off
    const struct {
        std::string path;
        int result;
        std::string path_after;
        std::vector<RecordedBox> boxes;
    } cases[] = {
        {root_ + "/new/sub/", 0, root_ + "/new/sub", {}},
        {"a/b/c", 0, "a/b/c", {}},
        {"/", 0, "/", {}},
        {"", 0, "", {}},
        {"afile/x/", VNL_MKDIR_FAILED, "afile/x", {{"Error creating directory: afile/x", "ERROR", kErrorBox}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        hooks.reset();
        // The call writes the shortened path back into its argument, so each case gets a writable
        // copy instead of c_str().
        char buffer[300];
        std::strcpy(buffer, c.path.c_str());
        EXPECT_EQ(VNL_CREATEPATH(buffer), c.result);
        EXPECT_EQ(std::string(buffer), c.path_after);
        EXPECT_EQ(boxes(), c.boxes);
        // Making the folders must not leave the process inside one of them; the current folder
        // stays root_.
        EXPECT_EQ(std::filesystem::current_path().string(), root_);
        // An empty path makes nothing, so only successful, non-empty cases are looked for on disk.
        if (c.result == 0 && !c.path.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.path_after));
        }
    }
}

TEST_F(FileUtilitiesTest, CreateTempMakesANewEmptyVnlFile) {
    char name[260];
    char empty[1] = "";
    // An empty folder puts the file in temp_, and its name begins with temp_, the separator and
    // "VNL".
    ASSERT_EQ(VNL_CREATETMP(empty, name), 0);
    EXPECT_EQ(std::string(name).rfind(temp_ + kPathSeparator + "VNL", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(name), 0u);

    // The trailing slash is taken off this buffer and both missing folders are made.
    char folder[300] = "made/here/";
    ASSERT_EQ(VNL_CREATETMP(folder, name), 0);
    EXPECT_STREQ(folder, "made/here");
    EXPECT_EQ(std::string(name).rfind(std::string("made/here") + kPathSeparator + "VNL", 0), 0u) << name;
    std::string second = name;
    ASSERT_EQ(VNL_CREATETMP(folder, name), 0);
    // A second call in the same folder, with the first file still there, yields a different name.
    EXPECT_NE(second, name);

    char blocked[300] = "afile/x";
    write_text("afile", "x");
    // "afile" is a regular file, so the folder "afile/x" cannot be made.
    EXPECT_EQ(VNL_CREATETMP(blocked, name), VNL_TEMPFILE_FAILED);
}

TEST_F(FileUtilitiesTest, FileCopyCopiesBytesAndLeavesNoPartialTarget) {
    const Bytes content = mixed_content(100000, 8);
    write_bytes("source", content);
    write_bytes("empty", {});
    EXPECT_EQ(VNL_FILECOPY("source", "target"), 0);
    EXPECT_EQ(read_bytes("target"), content);
    // Copying an empty source cuts an existing target down to zero bytes.
    EXPECT_EQ(VNL_FILECOPY("empty", "target"), 0);
    EXPECT_EQ(read_bytes("target"), Bytes{});

    write_text("kept", "untouched");
    std::filesystem::create_directory("folder");
    for (const char* source : {"missing", "folder"}) { // neither can be opened as a file: target untouched
        EXPECT_EQ(VNL_FILECOPY(source, "kept"), -1) << source;
        EXPECT_EQ(read_bytes("kept"), (Bytes{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'})) << source;
    }
    EXPECT_EQ(VNL_FILECOPY("source", "nofolder/target"), -1);
    // A copy onto the same file leaves it whole.
    EXPECT_EQ(VNL_FILECOPY("source", "./source"), 0);
    EXPECT_EQ(read_bytes("source"), content);
}

TEST_F(FileUtilitiesTest, ExistsRemoveAndDiskFree) {
    write_text("file", "x");
    std::filesystem::create_directory("folder");
    EXPECT_EQ(VNL_ARCHIVEEXISTS("file"), 1);
    // A folder counts as existing, yet VNL_REMOVEARCHIVE refuses it, as it refuses a file already
    // removed.
    EXPECT_EQ(VNL_ARCHIVEEXISTS("folder"), 1);
    EXPECT_EQ(VNL_ARCHIVEEXISTS("missing"), 0);
    EXPECT_EQ(VNL_REMOVEARCHIVE("file"), 0);
    EXPECT_EQ(VNL_ARCHIVEEXISTS("file"), 0);
    EXPECT_EQ(VNL_REMOVEARCHIVE("file"), -1);
    EXPECT_EQ(VNL_REMOVEARCHIVE("folder"), -1);

    std::filesystem::space_info space = std::filesystem::space(".");
    // The free space comes back as an int, so the expectation is clamped at INT_MAX; the 64 MB
    // margin allows for other writes between the two readings.
    long long expected = std::min<long long>(static_cast<long long>(space.available), INT_MAX);
    int current = VNL_GETDISKFREE(0);
    EXPECT_GT(current, 0);
    EXPECT_NEAR(static_cast<double>(current), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_GT(VNL_GETDISKFREE(3), 0);
    EXPECT_GT(VNL_GETDISKFREE(0x100 | 3), 0); // only the low 8 bits count
    EXPECT_EQ(VNL_GETDISKFREE(1), 0);         // no drive A:
}

} // namespace

} // namespace orvan::testing
