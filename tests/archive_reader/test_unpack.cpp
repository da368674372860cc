// VNL_UNPACK: extraction, test mode, options, destinations, folders, keys and the decoder's results.
#include "reader_fixture.h"

#include <cstring>

namespace orvan::testing {
namespace {

// Each test gets the fixture's scratch folder, its dest folder and the scripted user from
// ReaderTest.
class Unpack : public ReaderTest {};

// A plain item with a name and data, method 2 unless given, every other field left at Item's
// defaults.
Item text_item(const std::string& name, const std::string& data, int method = 2) {
    Item item;
    item.name = name;
    item.data = data;
    item.method = method;
    return item;
}

// Every method and level pair below is packed once, plus an empty item per method, and each item
// is extracted for real and then checked in test mode.
TEST_F(Unpack, ExtractsEachMethodAndLevelWithTimeAndAttributes) {
    std::vector<Item> items;
    // Pairs of method and level; only the deflated items vary the level.
    const int methods[][2] = {{2, 3}, {2, 5}, {2, 8}, {9, 5}};
    for (auto [method, level] : methods) {
        // Sizes of 300000 plus the level and seeds of method plus level make every item's data
        // distinct.
        Item item = text_item("M" + std::to_string(method) + "L" + std::to_string(level) + ".dat",
                              mixed_string(300000 + level, method + level), method);
        item.level = level;
        items.push_back(item);
    }
    items[1].attributes = 0x01; // read-only
    items.push_back(text_item("EMPTY.TXT", "", 2));
    items.push_back(text_item("EMPTY.BIN", "", 9));
    std::string path = write_archive("all.vnl", archive(items));

    for (const Item& item : items) {
        ASSERT_EQ(unpack(item.name, "", path, dest.string(), 0), 0) << item.name;
        fs::path out = dest / item.name;
        EXPECT_EQ(ReadBytes(out), item.data) << item.name;
        EXPECT_EQ(modification_time(out), example_item_time()) << item.name;
        EXPECT_EQ(is_read_only(out), item.attributes == 0x01) << item.name;
        // Test mode confirms the item and writes nothing.
        fs::path tested = root / "tested";
        // The tested folder does not exist before and must not exist after, so test mode neither
        // writes output nor creates the destination.
        EXPECT_EQ(unpack(item.name, "", path, tested.string(), VNLF_TEST), 0);
        EXPECT_FALSE(fs::exists(tested));
    }
    EXPECT_TRUE(user.boxes.empty());
}

// The stored name is mixed case and the search name upper case, yet the item is found.
TEST_F(Unpack, SearchIgnoresCaseAndFillsTheDirectoryBuffer) {
    Item item = text_item("Report.Txt", "hello");
    std::string path = write_archive("a.vnl", archive({item}));
    char name[256] = "REPORT.TXT";
    char directory[256] = "";
    ASSERT_EQ(VNL_UNPACK(name, directory, path.c_str(), dest.string().c_str(), 0), 0);
    // The empty directory buffer comes back holding the item's stored directory.
    EXPECT_STREQ(directory, "\\");
    // Long names: the output carries the name as stored.
    EXPECT_EQ(ReadBytes(dest / "Report.Txt"), "hello");

    // The name matches but the directory does not: 6, and the box shows the name upper-cased.
    EXPECT_EQ(unpack("report.txt", "\\OTHER\\", path, dest.string(), VNLF_OVERWRITE), 6);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "File not found: REPORT.TXT");
}

// Each case fixes the options, the scripted answers, the result, the content left in A.TXT and how
// many questions were asked; for example VNLF_NOOVERWRITE alone gives -1 without a box, while
// VNLF_QUIET still asks and No gives -22.
TEST_F(Unpack, ExistingOutputFollowsTheOptions) {
    std::string path = write_archive("a.vnl", archive({text_item("A.TXT", "new")}));
    struct Case {
        const char* label;
        int options;
        std::deque<int> answers;
        int expected;
        const char* content_after;
        size_t questions;
    } cases[] = {
        {"no overwrite", VNLF_NOOVERWRITE, {}, -1, "old", 0},
        {"overwrite wins over no overwrite", VNLF_OVERWRITE | VNLF_NOOVERWRITE, {}, 0, "new", 0},
        {"quiet still asks: No", VNLF_QUIET, {VNL_IDNO}, -22, "old", 1},
        {"quiet still asks: Cancel", VNLF_QUIET, {VNL_IDCANCEL}, -30, "old", 1},
        {"asked: Yes", 0, {VNL_IDYES}, 0, "new", 1},
    };
    for (const Case& c : cases) {
        // The old content is written again before each case, since the cases that succeed replace
        // it.
        std::ofstream(dest / "A.TXT", std::ios::trunc) << "old";
        user.boxes.clear();
        // The recorder gives these answers to the boxes in the order they appear.
        user.answers = c.answers;
        EXPECT_EQ(unpack("A.TXT", "", path, dest.string(), c.options), c.expected) << c.label;
        EXPECT_EQ(ReadBytes(dest / "A.TXT"), c.content_after) << c.label;
        ASSERT_EQ(user.boxes.size(), c.questions) << c.label;
        if (c.questions > 0) {
            EXPECT_EQ(user.boxes[0].caption, "WARNING");
            EXPECT_EQ(user.boxes[0].text,
                      "Are you sure you wish to replace " + (dest / "A.TXT").string() + " ?");
            // The question is task-modal with Yes, No and Cancel and a question icon, matching the
            // three answers the cases script.
            EXPECT_EQ(user.boxes[0].style,
                      unsigned(VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL));
        }
    }

    // An output that cannot be deleted (here a folder of that name) gives 15 and stays.
    fs::remove(dest / "A.TXT");
    // A folder with the output's name cannot be deleted as a file, so even VNLF_OVERWRITE gives 15
    // and the folder remains.
    fs::create_directory(dest / "A.TXT");
    EXPECT_EQ(unpack("A.TXT", "", path, dest.string(), VNLF_OVERWRITE), 15);
    EXPECT_TRUE(fs::is_directory(dest / "A.TXT"));
}

// An empty destination means the current folder, and ".." and "." are taken relative to it.
TEST_F(Unpack, DestinationShortForms) {
    std::string path = write_archive("a.vnl", archive({text_item("A.TXT", "abc")}));
    fs::create_directories(root / "work" / "here");
    fs::current_path(root / "work" / "here");
    EXPECT_EQ(unpack("A.TXT", "", path, "", 0), 0);
    EXPECT_EQ(ReadBytes(root / "work" / "here" / "A.TXT"), "abc");
    EXPECT_EQ(unpack("A.TXT", "", path, "..", 0), 0);
    EXPECT_EQ(ReadBytes(root / "work" / "A.TXT"), "abc");
    EXPECT_EQ(unpack("A.TXT", "", path, ".", VNLF_OVERWRITE), 0);

    EXPECT_EQ(unpack("A.TXT", "", path, "C:", 0), 40);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Bad command structure: C:");
    EXPECT_EQ(unpack("A.TXT", "", path, "x", VNLF_QUIET), 40);
    EXPECT_EQ(user.boxes.size(), 1u);
}

// Answering No gives -22 and Cancel gives -30, and neither creates any part of the missing path.
TEST_F(Unpack, CreatesAMissingFolderAfterAsking) {
    std::string path = write_archive("a.vnl", archive({text_item("A.TXT", "abc")}));
    fs::path target = root / "new" / "deeper";
    user.answers = {VNL_IDNO};
    EXPECT_EQ(unpack("A.TXT", "", path, target.string(), 0), -22);
    user.answers = {VNL_IDCANCEL};
    EXPECT_EQ(unpack("A.TXT", "", path, target.string(), 0), -30);
    EXPECT_FALSE(fs::exists(root / "new"));
    ASSERT_EQ(user.boxes.size(), 2u);
    // The question names the full target and has an empty caption.
    EXPECT_EQ(user.boxes[0].text, "Create Path: " + target.string());
    EXPECT_EQ(user.boxes[0].caption, "");

    user.answers = {VNL_IDYES};
    // A trailing separator on the destination is accepted, and Yes creates both missing levels.
    EXPECT_EQ(unpack("A.TXT", "", path, target.string() + "/", 0), 0);
    EXPECT_EQ(ReadBytes(target / "A.TXT"), "abc");
    // Quiet or VNLF_MAKEPATH create it without asking.
    EXPECT_EQ(unpack("A.TXT", "", path, (root / "q" / "r").string(), VNLF_QUIET), 0);
    EXPECT_EQ(unpack("A.TXT", "", path, (root / "m").string(), VNLF_MAKEPATH), 0);
    // The boxes are the two refusals and the Yes question; VNLF_QUIET and VNLF_MAKEPATH asked
    // nothing.
    EXPECT_EQ(user.boxes.size(), 3u);
    EXPECT_TRUE(fs::exists(root / "q" / "r" / "A.TXT"));
    EXPECT_TRUE(fs::exists(root / "m" / "A.TXT"));

    // A file where a folder should be: the folder cannot be made.
    std::ofstream(root / "blocker") << "x";
    // A file named blocker stands where a folder is needed, so the folder cannot be made: 7, and
    // an error box naming the full path.
    EXPECT_EQ(unpack("A.TXT", "", path, (root / "blocker" / "sub").string(), VNLF_MAKEPATH), 7);
    EXPECT_EQ(user.boxes.back().text, "Error creating directory: " + (root / "blocker" / "sub").string());
}

// A directory stored with a leading backslash and one without both end up below the destination
// rather than at a root.
TEST_F(Unpack, UsePathPutsTheStoredDirectoryBelowTheDestination) {
    Item absolute = text_item("X.DAT", "x");
    absolute.directory = "\\APP\\TMP\\";
    Item relative = text_item("clientes.tps", "c");
    relative.directory = "dados\\";
    std::string path = write_archive("a.vnl", archive({absolute, relative}));
    EXPECT_EQ(unpack("X.DAT", "\\APP\\TMP\\", path, dest.string(), VNLF_USEPATH | VNLF_MAKEPATH), 0);
    EXPECT_EQ(ReadBytes(dest / "APP" / "TMP" / "X.DAT"), "x");
    EXPECT_EQ(unpack("clientes.tps", "dados\\", path, dest.string(), VNLF_USEPATH | VNLF_MAKEPATH), 0);
    EXPECT_EQ(ReadBytes(dest / "dados" / "clientes.tps"), "c");
    // Without the option the directory is only part of the item's identity.
    EXPECT_EQ(unpack("X.DAT", "\\APP\\TMP\\", path, dest.string(), 0), 0);
    EXPECT_EQ(ReadBytes(dest / "X.DAT"), "x");
}

// Each case stores a name or directory that climbs with ".." or carries a separator inside the
// name; extraction must be refused and leave no file behind.
TEST_F(Unpack, NeverWritesOutsideTheDestination) {
    struct Case {
        const char* name;
        const char* directory;
    } cases[] = {
        {"..", "\\"},
        {"a\\b", "\\"},
        {"..\\escaped", "\\"},
        {"../escaped", "\\"},
        {"escaped", "\\..\\..\\"},
        {"escaped", "..\\"},
        {"escaped", "sub\\..\\..\\"},
        {"escaped", "sub/../../"},
    };
    for (const Case& c : cases) {
        Item item = text_item(c.name, "payload");
        item.directory = c.directory;
        std::string path = write_archive("evil.vnl", archive({item}));
        // inner lies two levels below dest, so a path climbing one or two levels would still land
        // below root, where files_below_root would see it.
        fs::path inner = dest / "a" / "b";
        fs::create_directories(inner);
        char archive[256] = {};
        path.copy(archive, 255);
        VNL_ITEM_RECORD record;
        // VNL_NEXTLOOP selects the item first, so the unpack below extracts it although its name
        // and directory arguments are empty.
        ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0) << c.name << " in " << c.directory;
        EXPECT_EQ(
            unpack("", "", path, inner.string(), VNLF_USEPATH | VNLF_MAKEPATH | VNLF_OVERWRITE | VNLF_QUIET),
            VNL_UNSAFE_PATH)
            << c.name << " in " << c.directory;
        // The reset ends the walk, so the next case starts from the first item of the rewritten
        // archive.
        VNL_RESETDLL();
        // Only the archive may remain; dest and inner are folders, and files_below_root lists
        // files only.
        EXPECT_EQ(files_below_root(), std::vector<std::string>{"evil.vnl"})
            << c.name << " in " << c.directory;
    }
}

// Two items share one key, one per method; the third uses Item's default key and opens with the
// decrypt key SetUp leaves in place.
TEST_F(Unpack, EncryptedItemsNeedTheKey) {
    Item deflated = text_item("SECRET.TXT", mixed_string(70000, 3));
    deflated.encrypt = true;
    deflated.key = "chave-123";
    Item stored = deflated;
    stored.name = "SECRET.BIN";
    stored.method = 9;
    Item empty_key = text_item("OPEN.TXT", "no key at all");
    empty_key.encrypt = true;
    std::string path = write_archive("enc.vnl", archive({deflated, stored, empty_key}));

    EXPECT_EQ(unpack("OPEN.TXT", "", path, dest.string(), 0), 0);
    EXPECT_EQ(ReadBytes(dest / "OPEN.TXT"), "no key at all");

    // A wrong key: 50 before the output is touched (a key whose check byte happens to match is skipped).
    std::ofstream(dest / "SECRET.TXT") << "keep me";
    // A wrong key normally gives 50 with the existing file untouched; a key whose check byte
    // matches by chance goes on and fails later with another nonzero result, so only three of the
    // four must be refused.
    int refused = 0;
    for (const char* wrong : {"chave-124", "CHAVE-123", "x", "another"}) {
        VNL_DECRYPTKEY(wrong);
        int result = unpack("SECRET.TXT", "", path, dest.string(), VNLF_OVERWRITE);
        if (result == 50) {
            ++refused;
            EXPECT_EQ(ReadBytes(dest / "SECRET.TXT"), "keep me") << wrong;
        } else {
            EXPECT_NE(result, 0) << wrong;
        }
    }
    EXPECT_GE(refused, 3);
    // Wrong keys produce results but no boxes.
    EXPECT_TRUE(user.boxes.empty());

    VNL_DECRYPTKEY("chave-123");
    // With the right key both methods extract and pass test mode.
    for (const Item& item : {deflated, stored}) {
        EXPECT_EQ(unpack(item.name, "", path, dest.string(), VNLF_OVERWRITE), 0) << item.name;
        EXPECT_EQ(ReadBytes(dest / item.name), item.data) << item.name;
        EXPECT_EQ(unpack(item.name, "", path, "", VNLF_TEST), 0) << item.name;
    }
}

// The writer here continues the header's key stream into the data; the reader starts the data from
// a fresh state, so the data decrypts wrongly and fails as a CRC, invalid block or missing final
// block error, depending on the method and the bytes.
TEST_F(Unpack, DataDecryptsFromAFreshKeyStateNotTheHeadersState) {
    // Encrypted the ZIP way (the data's key stream continuing from the header's), the item must not pass.
    for (int method : {2, 9}) {
        Item item = text_item("Z.TXT", mixed_string(4000, 7), method);
        item.encrypt = true;
        item.key = "k";
        item.continued_key_stream = true;
        std::string path = write_archive("zipway.vnl", archive({item}));
        VNL_DECRYPTKEY("k");
        int result = unpack("Z.TXT", "", path, "", VNLF_TEST | VNLF_QUIET);
        EXPECT_TRUE(result == 31 || result == 36 || result == 37) << method << ": " << result;
    }
}

// Each case damages one thing in an otherwise good item and names the decoder result it leads to;
// real extraction and test mode must agree.
TEST_F(Unpack, DamagedItemsGiveTheDecodersResults) {
    std::string data = mixed_string(20000, 5);
    // The deflate stream of the data at level 5 is the source for the payload cut short.
    std::string stream = raw_deflate(data, 5);
    // with copies the base item and applies one change to it.
    auto with = [&](auto change) {
        Item item = text_item("D.DAT", data);
        change(item);
        return item;
    };
    // For example, half the deflate stream leaves no final block (37), a declared size of 19999
    // against 20000 bytes of output gives 38, and version 17 is refused with 32 while 16 still
    // extracts.
    struct Case {
        const char* label;
        Item item;
        int expected;
    } cases[] = {
        {"final block missing", with([&](Item& i) { i.payload = stream.substr(0, stream.size() / 2); }), 37},
        {"size differs", with([&](Item& i) { i.uncompressed_size = 19999; }), 38},
        {"invalid block type", with([&](Item& i) { i.payload = std::string("\x07\x00\x00\x00", 4); }), 36},
        {"crc differs", with([&](Item& i) { i.crc = 0x12345678; }), 31},
        {"unknown method", with([&](Item& i) {
             // Method 5 is not one the reader decodes; the raw data is put in as the payload, and
             // the result is 9.
             i.method = 5;
             i.payload = data;
         }),
         9},
        {"version 17", with([&](Item& i) { i.version = 17; }), 32},
        {"version 16 accepted", with([&](Item& i) { i.version = 16; }), 0},
    };
    for (Case& c : cases) {
        std::string path = write_archive("damaged.vnl", archive({c.item}));
        EXPECT_EQ(unpack("D.DAT", "", path, dest.string(), VNLF_OVERWRITE | VNLF_QUIET), c.expected)
            << c.label;
        EXPECT_EQ(unpack("D.DAT", "", path, "", VNLF_TEST | VNLF_QUIET), c.expected)
            << c.label << " (test mode)";
        if (c.expected == 32 || c.expected == 9) {
            EXPECT_FALSE(fs::exists(dest / "D.DAT")) << c.label;
        }
        fs::remove(dest / "D.DAT");
    }
}

TEST_F(Unpack, TestModeOnADamagedStoredItemWritesNothing) {
    Item item = text_item("S.DAT", mixed_string(3000, 9), 9);
    std::string bytes = archive({item});
    // One byte of the stored data is flipped, so the CRC check, not the header, catches it with
    // 31.
    bytes[bytes.size() - 100] ^= 0x5A;
    std::string path = write_archive("s.vnl", bytes);
    // The files are listed before, to show that test mode adds none.
    auto before = files_below_root();
    EXPECT_EQ(unpack("S.DAT", "", path, dest.string(), VNLF_TEST), 31);
    EXPECT_EQ(files_below_root(), before);
    ASSERT_EQ(user.boxes.size(), 1u);
    // In test mode the box names no output file, only the separator.
    EXPECT_EQ(user.boxes[0].text, std::string("CRC-failure: ") + kPathSeparator);
    // Extracted for real, the damaged file stays as written and the CRC failure names it.
    EXPECT_EQ(unpack("S.DAT", "", path, dest.string(), 0), 31);
    // Real extraction leaves the damaged file in place, and the box names its full path.
    EXPECT_EQ(user.boxes.back().text, "CRC-failure: " + (dest / "S.DAT").string());
}

TEST_F(Unpack, WhatIsNotAnArchive) {
    // The search upper-cases the caller's name and directory when it compares its first item (four zero
    // bytes included); a file that does not begin with an item leaves them as they were.
    struct Case {
        const char* label;
        std::string bytes;
        int expected;
        const char* message;
        // name_after and directory_after are the buffers' contents after the call, showing whether
        // the search reached an item comparison.
        const char* name_after;
        const char* directory_after;
    } cases[] = {
        {"zeros", std::string(64, '\0'), 6, "File not found: A.TXT", "A.TXT", "\\SUB\\"},
        {"zip", std::string("PK\x03\x04", 4) + std::string(60, '\0'), 8, "Header error in archive: ", "a.txt",
         "\\sub\\"},
        {"text", "just some text, long enough to hold a header......", 8,
         "Header error in archive: ", "a.txt", "\\sub\\"},
        {"oversized name length",
         [] {
             Item item = text_item("A.TXT", "abc");
             // The signature is an item's, yet the declared name length gives 8; the buffers still
             // come back upper-cased, as with the zeros.
             item.name_length = 300;
             return archive({item});
         }(),
         8, "Header error in archive: ", "A.TXT", "\\SUB\\"},
    };
    for (const Case& c : cases) {
        std::string path = write_archive("x.bin", c.bytes);
        char name[256] = "a.txt";
        char directory[256] = "\\sub\\";
        user.boxes.clear();
        EXPECT_EQ(VNL_UNPACK(name, directory, path.c_str(), dest.string().c_str(), 0), c.expected) << c.label;
        EXPECT_STREQ(name, c.name_after) << c.label;
        EXPECT_STREQ(directory, c.directory_after) << c.label;
        ASSERT_EQ(user.boxes.size(), 1u) << c.label;
        // rfind at position 0 tests for a prefix, since the zip and text messages go on with the
        // archive path.
        EXPECT_EQ(user.boxes[0].text.rfind(c.message, 0), 0u) << c.label << ": " << user.boxes[0].text;

        // The item walk's search by name does the same.
        std::strcpy(name, "a.txt");
        // Both buffers are restored because the unpack above may have upper-cased them.
        std::strcpy(directory, "\\sub\\");
        user.boxes.clear();
        VNL_ITEM_RECORD record;
        EXPECT_EQ(VNL_GETNEXTITEM(name, directory, path.c_str(), &record), c.expected) << c.label;
        EXPECT_STREQ(name, c.name_after) << c.label;
        EXPECT_STREQ(directory, c.directory_after) << c.label;
        ASSERT_EQ(user.boxes.size(), 1u) << c.label;
        EXPECT_EQ(user.boxes[0].text.rfind(c.message, 0), 0u) << c.label << ": " << user.boxes[0].text;
    }
    // A missing archive gives 21 and a box naming it; no case extracted anything, so only x.bin
    // lies below root.
    EXPECT_EQ(unpack("A.TXT", "", (root / "none.vnl").string(), dest.string(), 0), 21);
    EXPECT_EQ(user.boxes.back().text, "Error opening archive: " + (root / "none.vnl").string());
    EXPECT_EQ(files_below_root(), std::vector<std::string>{"x.bin"});
}

// With a window registered and VNLF_PROGRESS set, a stored and a deflated item of five 64 KB
// blocks plus 100 bytes each report five steps, 20 to 100, every one with the window, the same
// message number and wparam 1.
TEST_F(Unpack, ProgressStepsAndCancel) {
    int window = 0;
    VNL_UINIT_MP(&window);
    Item big = text_item("BIG.DAT", mixed_string(5 * 65536 + 100, 11), 9);
    Item deflated = big;
    deflated.name = "BIG.Z";
    deflated.method = 2;
    std::string path = write_archive("big.vnl", archive({big, deflated}));

    for (const char* name : {"BIG.DAT", "BIG.Z"}) {
        user.progress.clear();
        ASSERT_EQ(unpack(name, "", path, dest.string(), VNLF_PROGRESS), 0);
        std::vector<intptr_t> percents;
        for (const RecordedProgress& m : user.progress) {
            EXPECT_EQ(m.window, &window);
            EXPECT_EQ(m.message, 0xC101u);
            EXPECT_EQ(m.wparam, 1u); // no end message from the reader
            percents.push_back(m.lparam);
        }
        EXPECT_EQ(percents, (std::vector<intptr_t>{20, 40, 60, 80, 100})) << name;
    }

    // The user asks to stop at the second step and confirms: -2, the abort message, no new output left;
    // a file the item was to replace stays as it was.
    const std::pair<const char*, bool> aborts[] = {
        {"BIG.DAT", false}, {"BIG.Z", false}, {"BIG.DAT", true}, {"BIG.Z", true}};
    // Each abort case starts from an empty dest, with or without an old file of the item's name.
    for (auto [name, existing] : aborts) {
        fs::remove_all(dest);
        fs::create_directory(dest);
        if (existing) std::ofstream(dest / name) << "old";
        user.progress.clear();
        user.boxes.clear();
        user.pump_calls = 0;
        // The recorder aborts at the second message pump, and the scripted Yes confirms the abort
        // question.
        user.abort_at_pump_calls(2, 1);
        user.answers = {VNL_IDYES};
        EXPECT_EQ(unpack(name, "", path, dest.string(), VNLF_PROGRESS | VNLF_OVERWRITE), -2) << name;
        // After -2 the item's name exists only if it existed before, and then with its old
        // content.
        EXPECT_EQ(fs::exists(dest / name), existing) << name;
        if (existing) {
            EXPECT_EQ(ReadBytes(dest / name), "old") << name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), existing ? 1 : 0)
            << name << ": a working file stays";
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text, "Abort operation?");
        EXPECT_EQ(user.boxes[0].owner, &window);
        ASSERT_FALSE(user.progress.empty());
        // The last progress message has wparam 2 and lparam 0, unlike the steps' wparam 1.
        EXPECT_EQ(user.progress.back().wparam, 2u);
        EXPECT_EQ(user.progress.back().lparam, 0);
    }
    // Turns the scripted abort off for the rest of the test.
    user.abort_at_pump_calls(0);

    // Registered without a window, the messages go nowhere.
    VNL_UINIT_MP(nullptr);
    user.progress.clear();
    EXPECT_EQ(unpack("BIG.DAT", "", path, dest.string(), VNLF_PROGRESS | VNLF_OVERWRITE), 0);
    EXPECT_TRUE(user.progress.empty());
    VNL_UINIT_MP(&window);

    // Without VNLF_PROGRESS no messages go out and the boxes lose their owner.
    user.progress.clear();
    user.boxes.clear();
    // NONE is not in the archive, so its not-found box is the one whose owner is checked.
    EXPECT_EQ(unpack("NONE", "", path, dest.string(), 0), 6);
    EXPECT_TRUE(user.progress.empty());
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].owner, nullptr);
}

// The progress rhythm at the edges of a step: a deflated item steps after every 64 KB of output and once
// more when its last, short kilobyte completes a 64th; a stored one after every 64 KB of input.
TEST_F(Unpack, ProgressStepsKeepTheirRhythmAtEverySize) {
    int window = 0;
    VNL_UINIT_MP(&window);
    // Each size lists the percents expected for a deflated and a stored item; 65036 is 500 bytes
    // short of 64 KB, so its last short kilobyte completes the 64th and a deflated item steps once
    // at 100, while 64511 is 1025 short and never steps, and a stored item needs a full 65536
    // bytes of input for its first step.
    struct Case {
        size_t size;
        std::vector<intptr_t> deflated, stored;
    } cases[] = {
        {64511, {}, {}},
        {65036, {100}, {}},
        {65536, {100}, {100}},
        {131071, {100, 200}, {100}},
        {200000, {33, 66, 100}, {33, 66, 100}},
    };
    for (const Case& c : cases) {
        for (int method : {2, 9}) {
            Item item = text_item("P.DAT", mixed_string(c.size, 13), method);
            std::string path = write_archive("p.vnl", archive({item}));
            // Test mode must keep the same rhythm as real extraction.
            for (int mode : {VNLF_OVERWRITE, VNLF_TEST}) {
                user.progress.clear();
                ASSERT_EQ(unpack("P.DAT", "", path, dest.string(), VNLF_PROGRESS | mode), 0);
                std::vector<intptr_t> percents;
                for (const RecordedProgress& m : user.progress) percents.push_back(m.lparam);
                EXPECT_EQ(percents, method == 2 ? c.deflated : c.stored)
                    << c.size << " bytes, method " << method;
            }
        }
    }
}

} // namespace

} // namespace orvan::testing
