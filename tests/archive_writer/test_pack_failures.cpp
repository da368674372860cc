// Pack failures: each leaves the archive byte for byte as it was (or absent, when it was), shows its box,
// returns its code and leaves no working file behind.
#include "writer_test.h"

#include <filesystem>
#include <functional>

namespace orvan::testing {
namespace {

// The fixture gives each test pkg.vnl with two items and keeps its bytes in valid_, so every
// failure can be checked byte for byte against it. It also provides C.TXT to pack and "afile", a
// plain file that stands where a folder is needed, so any directory under "afile/" cannot be
// created.
class PackFailureTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        make_archive("pkg.vnl", {{"A.TXT", "first"}, {"B.TXT", "second"}});
        // The bytes are read right after make_archive, before any pack runs, so valid_ is the
        // untouched archive that each test compares against.
        valid_ = read_bytes("pkg.vnl");
        write_text("C.TXT", "to pack");
        write_text("afile", "a file where a folder should be");
    }
    Bytes valid_;
};

// Archives that are not archives, or damaged ones, as the item walk meets them.
Bytes damaged(const Bytes& valid, const std::string& how) {
    // The copy keeps valid intact across loop passes; a `how` that matches no branch returns the
    // archive unchanged.
    Bytes bytes = valid;
    // This case returns before the others run, so its bytes do not depend on the valid archive at
    // all.
    if (how == "not an archive") return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    if (how == "first volume signature") bytes[3] = 5;
    if (how == "zip file") bytes = {'P', 'K', 3, 4, 0, 0, 0, 0};
    if (how == "truncated data") bytes.resize(bytes.size() - 3);
    // This relies on the two-item archive being longer than 60 bytes; a shorter one would be
    // padded with zeros rather than cut.
    if (how == "truncated header") bytes.resize(60);      // inside the second item's header
    // Setting one byte to 0x40 makes the recorded size much larger than the whole file, so reading
    // the item's data would run past the end.
    if (how == "size past the end") bytes[18 + 3] = 0x40; // compressed size of the first item
    // Two trailing bytes are too few to form another item's header, so the walk meets them after
    // the last valid item.
    if (how == "stray bytes") bytes.insert(bytes.end(), {'Z', 'R'});
    return bytes;
}

// Every damaged form must give VNL_HEADER_ERROR and one error box naming bad.vnl, must leave
// bad.vnl exactly as written, and must leave nothing in temp_.
TEST_F(PackFailureTest, DamagedArchiveIsAHeaderErrorAndStaysUnchanged) {
    for (const char* how : {"not an archive", "first volume signature", "zip file", "truncated data",
                            "truncated header", "size past the end", "stray bytes"}) {
        SCOPED_TRACE(how);
        const Bytes bytes = damaged(valid_, how);
        write_bytes("bad.vnl", bytes);
        // Boxes build up across calls, so they are cleared on each pass; this way each case is
        // compared only with its own box.
        hooks.reset();
        EXPECT_EQ(pack("C.TXT", "bad.vnl", VNL_METHOD_DEFLATE, 0), VNL_HEADER_ERROR);
        EXPECT_EQ(boxes(),
                  (std::vector<RecordedBox>{{"Header error in archive: bad.vnl", "ERROR", kErrorBox}}));
        EXPECT_EQ(read_bytes("bad.vnl"), bytes);
        EXPECT_TRUE(folder_entries(temp_).empty());
    }
}

TEST_F(PackFailureTest, FailuresBeforeWritingShowTheirBoxAndKeepTheArchive) {
    // A directory named like an archive makes opening the archive fail rather than reading it.
    std::filesystem::create_directory("folder.vnl");
    // clang-format off
    const struct {
        const char* label;
        std::string file, archive, folder;
        int method, flags, result;
        // Boxes are compared in order; the working-folder case expects the directory error first
        // and then the temp-file error.
        std::vector<RecordedBox> boxes;
    } cases[] = {
        {"missing file", "nothere.txt", "pkg.vnl", "", 2, 0, VNL_OPEN_FILE_FAILED,
         {{"Error opening file: nothere.txt", "ERROR", kErrorBox}}},
        {"a folder is not packed", "afolder/", "pkg.vnl", "", 2, 0, VNL_OPEN_FILE_FAILED,
         {{"Error opening file: afolder/", "ERROR", kErrorBox}}},
        {"quiet", "nothere.txt", "pkg.vnl", "", 2, VNLF_QUIET, VNL_OPEN_FILE_FAILED, {}},
        {"unknown method", "C.TXT", "pkg.vnl", "", 5, 0, VNL_BAD_METHOD,
         {{"Unknown compression method: C.TXT", "ERROR", kErrorBox}}},
        {"archive is a folder", "C.TXT", "folder.vnl", "", 2, 0, VNL_OPEN_ARCHIVE_FAILED,
         {{"Error opening archive: folder.vnl", "ERROR", kErrorBox}}},
        {"working folder cannot be made", "C.TXT", "pkg.vnl", "afile/sub", 2, VNLF_TEMPDIR, VNL_TEMPFILE_FAILED,
         {{"Error creating directory: afile/sub", "ERROR", kErrorBox},
          {"Error creating Temp-File: pkg.vnl", "ERROR", kErrorBox}}},
    };
    // clang-format on
    std::filesystem::create_directory("afolder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hooks.reset();
        // c.folder is only non-empty together with VNLF_TEMPDIR, where it names the working folder
        // that cannot be made.
        EXPECT_EQ(pack(c.file, c.archive, c.method, c.flags, c.folder), c.result);
        EXPECT_EQ(boxes(), c.boxes);
        // pkg.vnl is checked even for cases aimed at folder.vnl, so no failure may touch the
        // fixture's archive.
        EXPECT_EQ(read_bytes("pkg.vnl"), valid_);
        EXPECT_TRUE(folder_entries(temp_).empty());
    }

    // A recorded directory of 255 characters stores as 256 bytes with its separator: more than an item holds.
    VNL_RELATIVEPATH(std::string(255, 'r').c_str(), 1);
    hooks.reset();
    // The over-long stored path is reported as VNL_OPEN_FILE_FAILED and its box names the file
    // being packed.
    EXPECT_EQ(pack("C.TXT", "pkg.vnl", VNL_METHOD_DEFLATE, VNLF_STOREPATH), VNL_OPEN_FILE_FAILED);
    EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"Error opening file: C.TXT", "ERROR", kErrorBox}}));
    EXPECT_EQ(read_bytes("pkg.vnl"), valid_);
}

// Three new-archive failures: a missing file leaves a zero-byte archive, an unknown method deletes
// it, and a parent folder that cannot be made gives VNL_MKDIR_FAILED.
TEST_F(PackFailureTest, NewArchiveIsLeftEmptyAfterAMissingFileAndRemovedAfterABadMethod) {
    EXPECT_EQ(pack("nothere.txt", "new1.vnl", VNL_METHOD_DEFLATE, VNLF_QUIET), VNL_OPEN_FILE_FAILED);
    EXPECT_TRUE(std::filesystem::exists("new1.vnl"));
    EXPECT_EQ(read_bytes("new1.vnl"), Bytes{});
    EXPECT_EQ(pack("C.TXT", "new2.vnl", 3, VNLF_QUIET), VNL_BAD_METHOD);
    EXPECT_FALSE(std::filesystem::exists("new2.vnl"));
    // The first two packs are quiet, so without a reset the only recorded box is this one's
    // directory error.
    EXPECT_EQ(pack("C.TXT", "afile/sub/new3.vnl", VNL_METHOD_DEFLATE, 0), VNL_MKDIR_FAILED);
    EXPECT_EQ(boxes(),
              (std::vector<RecordedBox>{{"Error creating directory: afile/sub", "ERROR", kErrorBox}}));
}

// With a progress window, the clean-up's end message reaches it before the error box comes up.
TEST_F(PackFailureTest, ErrorBoxFollowsTheEndMessage) {
    // Only the address of window_tag is handed over; its value is never read here.
    int window_tag = 0;
    // With a progress window registered, calls that carry VNLF_PROGRESS report to hooks.progress.
    ASSERT_EQ(VNL_PINIT_MP(&window_tag), 0);
    std::filesystem::create_directory("folder.vnl");
    // clang-format off
    const struct {
        const char* label;
        // A std::function lets the pack cases and the delete case share one loop.
        std::function<int()> call;
        int result;
        std::string box;
    } cases[] = {
        {"file missing", [&] { return pack("nothere.txt", "pkg.vnl", VNL_METHOD_DEFLATE, VNLF_PROGRESS); },
         VNL_OPEN_FILE_FAILED, "Error opening file: nothere.txt"},
        {"archive is a folder", [&] { return pack("C.TXT", "folder.vnl", VNL_METHOD_DEFLATE, VNLF_PROGRESS); },
         VNL_OPEN_ARCHIVE_FAILED, "Error opening archive: folder.vnl"},
        // The delete keeps the progress switch as the pack before it left it: on.
        {"delete, archive missing", [&] { return remove_item("A.TXT", "\\", "nope.vnl"); },
         VNL_OPEN_ARCHIVE_FAILED, "Error opening archive: nope.vnl"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hooks.reset();
        EXPECT_EQ(c.call(), c.result);
        using Pairs = std::vector<std::pair<uintptr_t, intptr_t>>;
        // Each failing call sends exactly one progress message, the pair (2, 100).
        EXPECT_EQ(hooks.progress_pairs(), (Pairs{{2, 100}}));
        ASSERT_EQ(hooks.boxes.size(), 1u);
        EXPECT_EQ(hooks.boxes[0].text, c.box);
        // progress_before of 1 means the single progress message was recorded before the box
        // appeared.
        EXPECT_EQ(hooks.boxes[0].progress_before, 1u);
    }
    // The missing-file case targeted pkg.vnl, so this confirms it was left unchanged.
    EXPECT_EQ(read_bytes("pkg.vnl"), valid_);
}

// A write that the file system refuses (here: past the process's file size limit) ends the pack with 28,
// its box coming after the end message.
TEST_F(PackFailureTest, WriteFailureTakesThePartialItemAway) {
    if (kWindows) GTEST_SKIP() << "Windows has no per-process file size limit to make the writes fail";
    int window_tag = 0;
    ASSERT_EQ(VNL_PINIT_MP(&window_tag), 0);
    // The 400000 bytes are stored uncompressed, so the item alone exceeds the 100000 bytes of
    // headroom given below.
    write_bytes("big.dat", mixed_content(400000, 7));
    // clang-format off
    const struct {
        const char* label;
        int flags;
        bool archive_exists;
    } cases[] = {{"working copy", 0, true}, {"in place", VNLF_INPLACE | VNLF_APPEND, true}, {"new archive", 0, false}};
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing out.vnl first makes the "new archive" case start without it, and keeps an
        // earlier pass's file from counting.
        std::filesystem::remove("out.vnl");
        if (c.archive_exists) std::filesystem::copy_file("pkg.vnl", "out.vnl");
        hooks.reset();
        int result;
        {
            // The limit fits the copied archive plus 100000 bytes, so the pack fails partway
            // through the item. The limit lasts only for this block, so the file checks below run
            // without it.
            FileSizeLimit limit(valid_.size() + 100000);
            ASSERT_TRUE(limit.active());
            result = pack("big.dat", "out.vnl", VNL_METHOD_STORE, c.flags | VNLF_PROGRESS);
        }

        EXPECT_EQ(result, VNL_WRITE_FAILED);
        EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"Output write failure: out.vnl", "ERROR", kErrorBox}}));
        ASSERT_FALSE(hooks.boxes.empty());
        ASSERT_FALSE(hooks.progress.empty());
        // The box count equals the total number of progress messages, so the box came after all of
        // them, including the end message.
        EXPECT_EQ(hooks.boxes[0].progress_before, hooks.progress.size());
        EXPECT_EQ(hooks.progress_pairs().back(), (std::pair<uintptr_t, intptr_t>{2, 100}));
        // For a new archive the failed pack deletes out.vnl; an existing one must come back
        // exactly as valid_.
        EXPECT_EQ(std::filesystem::exists("out.vnl"), c.archive_exists);
        if (c.archive_exists) {
            EXPECT_EQ(read_bytes("out.vnl"), valid_);
        }
        EXPECT_TRUE(folder_entries(temp_).empty());
    }
}

TEST_F(PackFailureTest, ArchiveThatCannotBeReplacedStaysAndTheNewOneIsLeftAsTheWorkingFile) {
    std::filesystem::create_directory("locked");
    std::filesystem::copy_file("pkg.vnl", "locked/pkg.vnl");
    // Inside an immutable folder the archive cannot be replaced, so the pack builds its new
    // archive and then cannot swap it in.
    if (!set_immutable_folder("locked", true))
        GTEST_SKIP() << "the file system here has no immutable folders";
    // The warning below is still recorded despite VNLF_QUIET.
    int result = pack("C.TXT", "locked/pkg.vnl", VNL_METHOD_DEFLATE, VNLF_QUIET);
    Bytes archive_after = read_bytes("locked/pkg.vnl");
    // The folder is made writable again before any ASSERT can return, so cleanup can still remove
    // it.
    set_immutable_folder("locked", false);

    EXPECT_EQ(result, VNL_REPLACE_FAILED);
    EXPECT_EQ(archive_after, valid_);
    std::vector<std::string> left = folder_entries(temp_);
    // Exactly one file is left in temp_, and it is the new archive that the warning box names.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"New VNL file left as: " + temp_ + kPathSeparator + left[0],
                                                  "WARNING", kErrorBox}}));
    // The kept file is complete: the two original items followed by C.TXT as the third.
    DecodedArchive complete = decode_archive(read_bytes(temp_ + kPathSeparator + left[0]));
    ASSERT_EQ(complete.items.size(), 3u);
    EXPECT_EQ(complete.items[2].name, "C.TXT");
}

} // namespace

} // namespace orvan::testing
