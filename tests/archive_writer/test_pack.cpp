// Packing: the item bytes, round trips through the independent decoder, stored directories, the rules for
// an existing item, the caller's buffers and the progress protocol.
#include "writer_test.h"

#include <filesystem>

namespace orvan::testing {
namespace {

class PackTest : public WriterTest {};

TEST_F(PackTest, WritesTheThreeByteExampleItemByteForByte) {
    write_text("A.TXT", "abc");
    // The modification time becomes the header's DOS time and date, so it is fixed to keep the
    // bytes repeatable.
    ASSERT_TRUE(set_local_mtime("A.TXT", 2008, 3, 15, 10, 20, 30));
    ASSERT_EQ(pack("A.TXT", "out.vnl", VNL_METHOD_STORE, 0), 0);
    // The whole archive for "abc" stored at this time; any change to the header layout, field
    // order or time encoding changes this list.
    const Bytes expected = {0x5A, 0x52, 0x03, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x09, 0x00, 0x8F, 0x52, 0x6F,
                            0x38, 0xC2, 0x41, 0x24, 0x35, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01,
                            0x00, 0x41, 0x2E, 0x54, 0x58, 0x54, 0x5C, 0x61, 0x62, 0x63};
    EXPECT_EQ(read_bytes("out.vnl"), expected);
    EXPECT_TRUE(hooks.boxes.empty());
}

// Every method, level and encryption choice, on an empty file, a file of exactly 1024 bytes (read as a
// full piece and an empty one) and a file of several 64 KB chunks, all in one archive.
TEST_F(PackTest, EveryMethodLevelAndEncryptionDecodesBackToTheFile) {
    // The pack flag, the zlib level the writer must use for it, and the bits it must set in the
    // item's flags word.
    struct Level {
        int flags;
        int zlib_level;
        uint16_t header_bits;
    };
    // No level flag gives zlib level 5, FAST gives 3 with 0x0100, MAX gives 8 with 0x0200, and
    // FAST wins when both are given.
    const Level levels[] = {
        {0, 5, 0}, {VNLF_FAST, 3, 0x0100}, {VNLF_MAX, 8, 0x0200}, {VNLF_FAST | VNLF_MAX, 3, 0x0100}};
    // 200000 bytes are three full 64 KB chunks (196608 bytes) and a rest of 3392.
    const std::vector<Bytes> contents = {Bytes{}, mixed_content(1024, 1), mixed_content(200000, 2)};
    const std::string key = "Orvan-2008!";
    VNL_CRYPTKEY(key.c_str());

    struct Expected {
        std::string name;
        int method, zlib_level;
        uint16_t flags;
        const Bytes* content;
    };
    std::vector<Expected> expected;
    // Each name differs, so every pack adds a new item to all.vnl and the 2 × 4 × 2 × 3 = 48 items
    // come back in the order they are pushed to expected.
    for (int method : {VNL_METHOD_DEFLATE, VNL_METHOD_STORE})
        for (const Level& level : levels)
            for (bool encrypt : {false, true})
                for (const Bytes& content : contents) {
                    std::string name = "F" + std::to_string(expected.size()) + ".DAT";
                    write_bytes(name, content);
                    ASSERT_TRUE(set_local_mtime(name, 2008, 3, 15, 10, 20, 30));
                    int flags = level.flags | (encrypt ? VNLF_ENCRYPT : 0);
                    ASSERT_EQ(pack(name, "all.vnl", method, flags), 0) << name;
                    // Encryption adds 0x4000 to the expected flags word on top of the level bits.
                    expected.push_back({name, method, level.zlib_level,
                                        static_cast<uint16_t>(level.header_bits | (encrypt ? 0x4000 : 0)),
                                        &content});
                }

    // One key decodes the whole archive; plain items decode the same with or without it.
    DecodedArchive archive = decode_archive(read_bytes("all.vnl"), key);
    ASSERT_EQ(archive.error, "");
    ASSERT_EQ(archive.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const DecodedItem& item = archive.items[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(item.name, want.name);
        EXPECT_EQ(item.directory, "\\");
        EXPECT_EQ(item.method, want.method);
        EXPECT_EQ(item.flags, want.flags);
        EXPECT_EQ(item.version, item.encrypted() ? 16 : 10);
        // DOS time of 10:20:30 is (10 << 11) | (20 << 5) | 15 = 0x528F, seconds counted in twos;
        // the date of 2008-03-15 is (28 << 9) | (3 << 5) | 15 = 0x386F.
        EXPECT_EQ(item.dos_time, 0x528F);
        EXPECT_EQ(item.dos_date, 0x386F);
        EXPECT_EQ(item.reserved + item.set_time + item.set_date + item.set_size, 0u);
        EXPECT_EQ(item.error, "");
        EXPECT_EQ(item.content, *want.content);
        EXPECT_EQ(item.crc, crc_of(*want.content));
        EXPECT_EQ(item.uncompressed_size, want.content->size());
        // An encrypted item's compressed size counts 12 more bytes than its payload.
        EXPECT_EQ(item.compressed_size, item.payload.size() + (item.encrypted() ? 12 : 0));
        if (item.encrypted()) {
            EXPECT_TRUE(item.check_byte_ok);
        }
        // The deflate stream is the one zlib makes at the level the flags ask for.
        if (want.method == VNL_METHOD_DEFLATE) {
            // Comparing with raw_deflate at the table's level ties each flag combination to
            // exactly one zlib level.
            EXPECT_EQ(item.payload, raw_deflate(*want.content, want.zlib_level));
        }
    }
    EXPECT_EQ(archive.items[0].payload, (Bytes{0x03, 0x00})); // an empty file: one empty final block
    // No working file is left in the temporary folder after 48 packs into one archive.
    EXPECT_TRUE(folder_entries(temp_).empty());
}

// With the file made read-only, VNLF_FILEATTR takes its read-only state (0x01), the explicit flags
// set their own bits, and no flag gives 0.
TEST_F(PackTest, AttributeFlagsGoIntoTheLowByte) {
    write_text("R.TXT", "read only");
    std::filesystem::permissions("R.TXT", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // clang-format off
    const struct {
        int flags;
        uint16_t low_byte;
    } cases[] = {{VNLF_READONLY, 0x01}, {VNLF_HIDDEN | VNLF_SYSTEM, 0x06}, {VNLF_FILEATTR, 0x01}, {0, 0x00}};
    // clang-format on
    for (const auto& c : cases) {
        // Removing the archive first makes each case a fresh one-item archive instead of meeting
        // the previous item.
        std::filesystem::remove("attr.vnl");
        ASSERT_EQ(pack("R.TXT", "attr.vnl", VNL_METHOD_STORE, c.flags), 0);
        DecodedArchive archive = decode_archive(read_bytes("attr.vnl"));
        ASSERT_EQ(archive.items.size(), 1u);
        EXPECT_EQ(archive.items[0].flags, c.low_byte) << "flags " << c.flags;
    }
}

// The key is 100 letters cycling a to z; only the first 83 are used, so the cut key decodes the
// data with a good check byte while the whole key gives other bytes.
TEST_F(PackTest, KeyLongerThanTheKeyStoreIsCutTo83Characters) {
    write_text("S.TXT", "secret data");
    std::string key(100, 'k');
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>('a' + i % 26);
    VNL_CRYPTKEY(key.c_str());
    ASSERT_EQ(pack("S.TXT", "key.vnl", VNL_METHOD_STORE, VNLF_ENCRYPT), 0);
    DecodedArchive cut = decode_archive(read_bytes("key.vnl"), key.substr(0, 83));
    ASSERT_EQ(cut.items.size(), 1u);
    EXPECT_TRUE(cut.items[0].check_byte_ok);
    EXPECT_EQ(std::string(cut.items[0].content.begin(), cut.items[0].content.end()), "secret data");
    DecodedArchive whole = decode_archive(read_bytes("key.vnl"), key);
    EXPECT_NE(std::string(whole.items[0].content.begin(), whole.items[0].content.end()), "secret data");
}

TEST_F(PackTest, StoredDirectoryFollowsFlagAndRecordedPath) {
    std::filesystem::create_directory("sub");
    write_text("sub/B.DAT", "b");
    write_text("B.DAT", "b");
    // The stored directory has no drive: "C:\\work\\sub\\" is stored as "\\work\\sub\\".
    std::string absolute_dir = root_.substr(kWindows ? 2 : 0) + "/sub/";
    std::replace(absolute_dir.begin(), absolute_dir.end(), '/', '\\');
    // clang-format off
    const struct {
        std::string file;
        int flags;
        const char* recorded; // null: nothing recorded
        std::string directory;
    } cases[] = {
        {"sub/B.DAT", VNLF_STOREPATH, nullptr, "sub\\"},
        {"sub/B.DAT", 0, nullptr, "\\"},
        {"B.DAT", VNLF_STOREPATH, nullptr, ""},
        {root_ + "/sub/B.DAT", VNLF_STOREPATH, nullptr, absolute_dir},
        {"sub/B.DAT", VNLF_STOREPATH, "dados   ", "dados\\"},
        {"sub/B.DAT", VNLF_STOREPATH, "/A/B/", "\\A\\B\\"},
        {"sub/B.DAT", 0, "dados", "\\"},
    };
    // clang-format on
    int n = 0;
    for (const auto& c : cases) {
        // The recorded path replaces the file's own folder when VNLF_STOREPATH is set: trailing
        // blanks go, slashes turn to backslashes and a backslash ends it; without the flag the
        // item gets "\\" regardless.
        if (c.recorded) VNL_RELATIVEPATH(c.recorded, 1);
        std::string archive = "dir" + std::to_string(n++) + ".vnl";
        ASSERT_EQ(pack(c.file, archive, VNL_METHOD_STORE, c.flags), 0) << c.file;
        // Clearing the recorded path after every pack keeps it from reaching the next case.
        VNL_RELATIVEPATH("", 0);
        DecodedArchive decoded = decode_archive(read_bytes(archive));
        ASSERT_EQ(decoded.items.size(), 1u);
        EXPECT_EQ(decoded.items[0].name, "B.DAT");
        EXPECT_EQ(decoded.items[0].directory, c.directory)
            << c.file << " recorded " << (c.recorded ? c.recorded : "-");
    }
}

// What a pack does when the archive holds an item of the same name and directory (in any letter case).
TEST_F(PackTest, ExistingItemIsSkippedAskedAboutReplacedOrAppended) {
    // clang-format off
    const struct {
        const char* label;
        int flags;
        std::vector<int> answers;
        int result;
        std::vector<RecordedBox> boxes;
        std::vector<std::string> names_after; // empty: archive unchanged
    } cases[] = {
        {"quiet", VNLF_QUIET, {}, VNL_ITEM_EXISTS, {}, {}},
        {"exists, OK", 0, {VNL_IDOK}, VNL_ITEM_EXISTS, {{"File exists: \\a.txt", "WARNING", kExistsBox}}, {}},
        {"exists, Cancel", 0, {VNL_IDCANCEL}, VNL_CANCELLED, {{"File exists: \\a.txt", "WARNING", kExistsBox}}, {}},
        {"skip", VNLF_SKIPEXISTING, {}, VNL_ITEM_EXISTS, {}, {}},
        {"skip wins over replace", VNLF_SKIPEXISTING | VNLF_REPLACE, {}, VNL_ITEM_EXISTS, {}, {}},
        {"ask, Yes (asked even when quiet)", VNLF_ASKREPLACE | VNLF_QUIET, {VNL_IDYES}, 0,
         {{"Overwrite: \\a.txt", "WARNING", kOverwriteBox}}, {"B.TXT", "a.txt"}},
        {"ask, No", VNLF_ASKREPLACE, {VNL_IDNO}, VNL_ANSWERED_NO, {{"Overwrite: \\a.txt", "WARNING", kOverwriteBox}}, {}},
        {"ask, Cancel", VNLF_ASKREPLACE, {VNL_IDCANCEL}, VNL_CANCELLED,
         {{"Overwrite: \\a.txt", "WARNING", kOverwriteBox}}, {}},
        {"ask wins over replace", VNLF_ASKREPLACE | VNLF_REPLACE, {VNL_IDNO}, VNL_ANSWERED_NO,
         {{"Overwrite: \\a.txt", "WARNING", kOverwriteBox}}, {}},
        {"replace", VNLF_REPLACE, {}, 0, {}, {"B.TXT", "a.txt"}},
        {"replace in place still copies", VNLF_REPLACE | VNLF_INPLACE, {}, 0, {}, {"B.TXT", "a.txt"}},
        {"append", VNLF_APPEND, {}, 0, {}, {"A.TXT", "B.TXT", "A.TXT", "a.txt"}},
        {"append in place", VNLF_APPEND | VNLF_INPLACE, {}, 0, {}, {"A.TXT", "B.TXT", "A.TXT", "a.txt"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove("pkg.vnl");
        // Two A.TXT items check that a replace takes out every match, not only the first.
        make_archive("pkg.vnl", {{"A.TXT", "old"}, {"B.TXT", "other"}, {"A.TXT", "old again"}});
        const Bytes before = read_bytes("pkg.vnl");
        write_text("a.txt", "new content");
        // The queued answers are given to the boxes in order; a case with none takes the
        // recorder's default.
        hooks.answer(c.answers);

        EXPECT_EQ(pack("a.txt", "pkg.vnl", VNL_METHOD_DEFLATE, c.flags), c.result);
        EXPECT_EQ(boxes(), c.boxes);
        hooks.boxes.clear();
        EXPECT_TRUE(folder_entries(temp_).empty());
        if (c.names_after.empty()) {
            EXPECT_EQ(read_bytes("pkg.vnl"), before);
            continue;
        }
        DecodedArchive after = decode_archive(read_bytes("pkg.vnl"));
        std::vector<std::string> names;
        for (const DecodedItem& item : after.items) names.push_back(item.name);
        // A replace drops both A.TXT items and keeps B.TXT; an append keeps all three; either way
        // the new a.txt is the last item.
        EXPECT_EQ(names, c.names_after);
        EXPECT_EQ(std::string(after.items.back().content.begin(), after.items.back().content.end()),
                  "new content");
    }
}

// Replacing moves the other items to the front unchanged and appends the new item, keeps the
// archive's permission bits and leaves the "work" folder empty.
TEST_F(PackTest, ReplacingKeepsTheOtherItemsByteForByteAndTheArchiveMode) {
    make_archive("pkg.vnl", {{"A.TXT", "old"}, {"B.TXT", "bbbb"}, {"C.TXT", "cc"}});
    std::filesystem::permissions("pkg.vnl", std::filesystem::perms(0640));
    const Bytes before = read_bytes("pkg.vnl");
    DecodedArchive old = decode_archive(before);
    write_text("A.TXT", "new");
    ASSERT_EQ(pack("A.TXT", "pkg.vnl", VNL_METHOD_DEFLATE, VNLF_REPLACE | VNLF_TEMPDIR, "work"), 0);
    const Bytes after = read_bytes("pkg.vnl");
    // B and C, moved to the front, then the new A.
    Bytes kept(before.begin() + static_cast<long>(old.items[1].offset), before.end());
    ASSERT_GT(after.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), after.begin()));
    EXPECT_EQ(decode_archive(after).items.back().name, "A.TXT");
    if (!kWindows) { // Windows files have no permission bits
        EXPECT_EQ(std::filesystem::status("pkg.vnl").permissions(), std::filesystem::perms(0640));
    }
    EXPECT_TRUE(std::filesystem::is_directory("work"));
    EXPECT_TRUE(folder_entries("work").empty());
}

// Trailing blanks are trimmed from the file, archive and folder buffers, and ".vnl" is added to an
// archive name without a dot.
TEST_F(PackTest, WritesTrimmedPathsAndTheDefaultExtensionBackIntoTheCallersBuffers) {
    write_text("A.TXT", "abc");
    ASSERT_EQ(pack("A.TXT   ", "pkg  ", VNL_METHOD_STORE, VNLF_TEMPDIR, "work  "), 0);
    EXPECT_EQ(file_back, "A.TXT");
    EXPECT_EQ(archive_back, "pkg.vnl");
    EXPECT_EQ(folder_back, "work");
    EXPECT_FALSE(std::filesystem::exists("work")); // a new archive needs no working copy
    // Appending to the existing archive needs the working folder; "work/  " loses its blanks and
    // its slash.
    ASSERT_EQ(pack("A.TXT", "pkg", VNL_METHOD_STORE, VNLF_TEMPDIR | VNLF_APPEND, "work/  "), 0);
    EXPECT_EQ(folder_back, "work");
    EXPECT_TRUE(std::filesystem::is_directory("work"));
    EXPECT_EQ(decode_archive(read_bytes("pkg.vnl")).items.size(), 2u);

    // A dot anywhere in the path, even in a folder name, keeps the path as it is.
    ASSERT_EQ(pack("A.TXT", "data.dir/pkg", VNL_METHOD_STORE, 0), 0);
    EXPECT_EQ(archive_back, "data.dir/pkg");
    EXPECT_EQ(decode_archive(read_bytes("data.dir/pkg")).items.size(), 1u);
}

// The file and archive names are compared without regard to case and with "./" resolved, and the
// pack is refused before either is opened, so no y.vnl is created.
TEST_F(PackTest, PackingTheArchiveIntoItselfIsRefused) {
    write_text("X.vnl", "");
    // clang-format off
    const struct {
        const char* file;
        const char* archive;
    } cases[] = {{"x.VNL", "X.vnl"}, {"./X.vnl", "X.vnl"}, {"Y.VNL", "y.vnl"}};
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(pack(c.file, c.archive, VNL_METHOD_DEFLATE, 0), VNL_SAME_ARCHIVE) << c.file;
        EXPECT_EQ(boxes(),
                  (std::vector<RecordedBox>{
                      {std::string("Nothing to do (same archive): ") + c.archive, "ERROR", kErrorBox}}));
        hooks.boxes.clear();
    }
    EXPECT_EQ(read_bytes("X.vnl"), Bytes{});
    EXPECT_FALSE(std::filesystem::exists("y.vnl"));
}

TEST_F(PackTest, NameOf255CharactersIsStored) {
    std::string name(251, 'n');
    // 251 letters and ".TXT" give a 255-character name.
    name += ".TXT";
    write_text(name, "long");
    ASSERT_EQ(pack(name, "long.vnl", VNL_METHOD_DEFLATE, 0), 0);
    DecodedArchive archive = decode_archive(read_bytes("long.vnl"));
    ASSERT_EQ(archive.items.size(), 1u);
    EXPECT_EQ(archive.items[0].name, name);
}

// Progress: a step per 64 KB with the percent done, the pump after each, the end message at the end.
TEST_F(PackTest, SendsProgressStepsAndTheEndMessageToTheWindow) {
    int window_tag = 0;
    VNL_HWND window = &window_tag;
    ASSERT_EQ(VNL_PINIT_MP(window), 0);
    // big.dat is exactly three 64 KB chunks; small.dat is one byte short of one chunk.
    write_bytes("big.dat", mixed_content(3 * 65536, 3));
    write_bytes("small.dat", mixed_content(65535, 4));
    for (int method : {VNL_METHOD_DEFLATE, VNL_METHOD_STORE}) {
        hooks.progress.clear();
        ASSERT_EQ(pack("big.dat", "p.vnl", method, VNLF_PROGRESS | VNLF_APPEND), 0);
        using Pairs = std::vector<std::pair<uintptr_t, intptr_t>>;
        // Steps carry 1 with the percent done, in whole numbers, and the end message carries 2
        // with 100.
        EXPECT_EQ(hooks.progress_pairs(), (Pairs{{1, 33}, {1, 66}, {1, 100}, {2, 100}}));
        for (const RecordedProgress& p : hooks.progress) {
            EXPECT_EQ(p.window, window);
            EXPECT_EQ(p.message, HooksRecorder::kProgressMessage);
        }
        EXPECT_EQ(hooks.pumped_cancel_message, HooksRecorder::kCancelMessage);

        hooks.progress.clear();
        ASSERT_EQ(pack("small.dat", "p.vnl", method, VNLF_PROGRESS | VNLF_APPEND), 0);
        // A file shorter than one chunk sends no step, only the end message.
        EXPECT_EQ(hooks.progress_pairs(), (Pairs{{2, 100}}));
        hooks.progress.clear();
        ASSERT_EQ(pack("big.dat", "p.vnl", method, VNLF_APPEND), 0);
        // Without VNLF_PROGRESS no message is sent, even with a window set.
        EXPECT_TRUE(hooks.progress.empty());
    }
    // Only the three steps of each VNLF_PROGRESS pack of big.dat pump, once per method: 3 × 2 = 6.
    EXPECT_EQ(hooks.pump_calls, 6);
}

TEST_F(PackTest, PackWithoutProgressLeavesLaterBoxesWithoutOwner) {
    int window_tag = 0;
    EXPECT_EQ(VNL_PINIT_MP(&window_tag), 0);
    EXPECT_EQ(pack("missing.txt", "a.vnl", VNL_METHOD_STORE, VNLF_PROGRESS), VNL_OPEN_FILE_FAILED);
    EXPECT_EQ(pack("missing.txt", "a.vnl", VNL_METHOD_STORE, 0), VNL_OPEN_FILE_FAILED);
    ASSERT_EQ(hooks.boxes.size(), 2u);
    // A box is owned by the progress window only when the pack asked for progress; otherwise its
    // owner is null.
    EXPECT_EQ(hooks.boxes[0].owner, &window_tag);
    EXPECT_EQ(hooks.boxes[1].owner, nullptr);
    // Setting a window gave 0 earlier; clearing it here gives 1.
    EXPECT_EQ(VNL_PINIT_MP(nullptr), 1);
    EXPECT_EQ(VNL_P_VERSION(), 1610);
}

// An abort confirmed through the progress window stops the pack and takes the partial item away.
TEST_F(PackTest, ConfirmedAbortLeavesTheArchiveAsItWas) {
    int window_tag = 0;
    VNL_PINIT_MP(&window_tag);
    write_bytes("big.dat", mixed_content(300000, 5));
    // clang-format off
    const struct {
        const char* label;
        bool archive_exists;
        int flags;
        bool archive_after; // whether the archive exists afterwards
    } cases[] = {
        {"working copy", true, 0, true},
        {"in place", true, VNLF_INPLACE | VNLF_APPEND, true},
        {"new archive", false, 0, false},
        {"new archive in place", false, VNLF_INPLACE, true}, // stays as an empty, valid archive
    };
    // clang-format on
    for (int method : {VNL_METHOD_DEFLATE, VNL_METHOD_STORE})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (method == VNL_METHOD_STORE ? " stored" : " deflated"));
            std::filesystem::remove("pkg.vnl");
            if (c.archive_exists) make_archive("pkg.vnl", {{"A.TXT", "first item"}});
            const Bytes before = c.archive_exists ? read_bytes("pkg.vnl") : Bytes{};
            hooks.reset();
            // The abort box appears at the second pump and is answered Yes, so the pack stops
            // after the second step and still sends the two end messages shown.
            hooks.abort_at_pump_calls(2);
            hooks.answer({VNL_IDYES});

            EXPECT_EQ(pack("big.dat", "pkg.vnl", method, c.flags | VNLF_PROGRESS), VNL_ABORTED);
            using Pairs = std::vector<std::pair<uintptr_t, intptr_t>>;
            EXPECT_EQ(hooks.progress_pairs(), (Pairs{{1, 25}, {1, 50}, {2, 0}, {2, 100}}));
            EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"Abort operation?", "Cancel Pressed", kAbortBox}}));
            // A new archive is removed unless it was built in place, where it stays as an empty
            // valid archive.
            EXPECT_EQ(std::filesystem::exists("pkg.vnl"), c.archive_after);
            if (c.archive_after) {
                EXPECT_EQ(read_bytes("pkg.vnl"), before);
            }
            EXPECT_TRUE(folder_entries(temp_).empty());
        }
}

TEST_F(PackTest, AbortAnsweredNoGoesOnAndAsksAgainAtEveryStep) {
    write_bytes("big.dat", mixed_content(300000, 6));
    // The abort is asked from the first pump on; with No, the default answer, the pack goes on and
    // asks at each of the four steps.
    hooks.abort_at_pump_calls(1);
    ASSERT_EQ(pack("big.dat", "pkg.vnl", VNL_METHOD_DEFLATE, VNLF_PROGRESS), 0); // No is the default answer
    EXPECT_EQ(hooks.boxes.size(), 4u);
    DecodedArchive archive = decode_archive(read_bytes("pkg.vnl"));
    ASSERT_EQ(archive.items.size(), 1u);
    EXPECT_EQ(archive.items[0].content, mixed_content(300000, 6));
}

} // namespace

namespace {

// With the temporary folder on another file system the working copy cannot be renamed over the archive;
// it is brought next to the archive first, and nothing is left behind.
TEST_F(PackTest, WorkingCopyOnAnotherFileSystemStillReplacesTheArchive) {
    // /dev/shm serves as the second file system, and only when its capacity differs from the
    // current folder's; otherwise the test is skipped.
    std::string other = kWindows ? "" : make_unique_folder("/dev/shm/vnltest-");
    if (other.empty() || std::filesystem::space(other).capacity == std::filesystem::space(".").capacity)
        GTEST_SKIP() << "no second file system for the temporary folder";
    // The temporary folder variable points at the other file system for the replace and the delete
    // that follow.
    set_environment(kTempFolderVariable, other);
    make_archive("pkg.vnl", {{"A.TXT", "one"}, {"B.TXT", "two"}});
    write_text("A.TXT", "three");
    // Results and leftovers are gathered before the other folder is removed, so it is cleaned up
    // even when a check fails.
    int replaced = pack("A.TXT", "pkg.vnl", VNL_METHOD_DEFLATE, VNLF_REPLACE);
    int deleted = remove_item("B.TXT", "\\", "pkg.vnl");
    std::vector<std::string> left = folder_entries(other);
    std::filesystem::remove_all(other);

    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(left.empty());
    // Nothing besides the test's own files is left next to the archive after the working copy is
    // brought over.
    EXPECT_EQ(folder_entries("."), (std::vector<std::string>{"A.TXT", "B.TXT", "pkg.vnl", "tmp"}));
    DecodedArchive archive = decode_archive(read_bytes("pkg.vnl"));
    ASSERT_EQ(archive.items.size(), 1u);
    EXPECT_EQ(archive.items[0].content, (Bytes{'t', 'h', 'r', 'e', 'e'}));
}

} // namespace

} // namespace orvan::testing
