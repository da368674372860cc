// VNL_UNPACK keeps to the destination and keeps the user's files: no write or new folder through a
// symbolic link below the destination, an existing file replaced only by a complete item whose size and
// CRC-32 are right, and no more output than the item's header announces.
#include "reader_fixture.h"

namespace orvan::testing {
namespace {

class UnpackSafety : public ReaderTest {
  protected:
    fs::path outside; // a folder beside the destination that no extraction may touch

    void SetUp() override {
        ReaderTest::SetUp();
        outside = root / "outside";
        fs::create_directory(outside);
    }

    // Whether a file holds exactly `expected`, told in sizes when it does not (the contents are large).
    static ::testing::AssertionResult holds(const fs::path& file, const std::string& expected) {
        std::string actual = ReadBytes(file);
        if (actual == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file << " holds " << actual.size() << " other bytes, not the "
                                             << expected.size() << " expected";
    }

    std::vector<std::string> files_in(const fs::path& folder) const {
        std::vector<std::string> out;
        for (auto& entry : fs::recursive_directory_iterator(folder))
            out.push_back(fs::relative(entry.path(), folder).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

Item item_in(const std::string& directory, const std::string& data = "payload") {
    Item item;
    item.name = "A.TXT";
    item.directory = directory;
    item.data = data;
    return item;
}

TEST_F(UnpackSafety, NeverGoesThroughALinkBelowTheDestination) {
    if (kWindows) GTEST_SKIP() << "making symbolic links takes a privilege on Windows that tests do not have";
    struct Case {
        const char* label;
        const char* directory; // stored directory of the item
        const char* link;      // a link below dest, to `outside` (or to a missing path when dangling)
        bool dangling;
    } cases[] = {
        {"a folder of the destination is a link", "linkdir\\", "linkdir", false},
        {"new folders would be made through the link", "linkdir\\new\\deeper\\", "linkdir", false},
        {"an absolute stored directory through the link", "\\linkdir\\", "linkdir", false},
        {"a link deeper down", "real\\link\\", "real/link", false},
        {"a dangling link", "dangling\\x\\", "dangling", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dest);
        fs::create_directories(dest / "real");
        fs::path target = c.dangling ? root / "nowhere" : outside;
        fs::create_directory_symlink(target, dest / c.link);
        std::string path = write_archive("links.vnl", archive({item_in(c.directory)}));
        user.boxes.clear();
        EXPECT_EQ(
            unpack("A.TXT", c.directory, path, dest.string(), VNLF_USEPATH | VNLF_MAKEPATH | VNLF_OVERWRITE),
            VNL_UNSAFE_PATH)
            << c.label;
        EXPECT_TRUE(files_in(outside).empty()) << c.label;
        EXPECT_FALSE(fs::exists(root / "nowhere")) << c.label;
        ASSERT_EQ(user.boxes.size(), 1u) << c.label;
        EXPECT_EQ(user.boxes[0].caption, "ERROR");
        EXPECT_EQ(user.boxes[0].text, "Symbolic link in output path: " + (dest / c.link).string()) << c.label;
        // Quiet, the refusal shows no box.
        EXPECT_EQ(unpack("A.TXT", c.directory, path, dest.string(),
                         VNLF_USEPATH | VNLF_MAKEPATH | VNLF_OVERWRITE | VNLF_QUIET),
                  VNL_UNSAFE_PATH)
            << c.label;
        EXPECT_EQ(user.boxes.size(), 1u) << c.label;
    }
}

TEST_F(UnpackSafety, TheUsersOwnLinksAreHonoured) {
    if (kWindows) GTEST_SKIP() << "making symbolic links takes a privilege on Windows that tests do not have";
    // The destination itself may be a link the user chose; the stored directory goes below its target.
    fs::create_directory(root / "real_dest");
    fs::create_directory_symlink(root / "real_dest", root / "chosen");
    std::string path = write_archive("a.vnl", archive({item_in("sub\\", "abc")}));
    EXPECT_EQ(unpack("A.TXT", "sub\\", path, (root / "chosen").string(), VNLF_USEPATH | VNLF_MAKEPATH), 0);
    EXPECT_EQ(ReadBytes(root / "real_dest" / "sub" / "A.TXT"), "abc");

    // An output name that is a link is replaced by the file; what it pointed to is left alone.
    std::ofstream(outside / "target") << "target";
    fs::create_symlink(outside / "target", dest / "A.TXT");
    fs::create_symlink(outside / "new", dest / "B.TXT");
    Item second = item_in("\\", "def");
    second.name = "B.TXT";
    path = write_archive("b.vnl", archive({item_in("\\", "abc"), second}));
    EXPECT_EQ(unpack("A.TXT", "", path, dest.string(), VNLF_OVERWRITE), 0);
    EXPECT_EQ(unpack("B.TXT", "", path, dest.string(), VNLF_OVERWRITE), 0);
    EXPECT_FALSE(fs::is_symlink(dest / "A.TXT"));
    EXPECT_EQ(ReadBytes(dest / "A.TXT"), "abc");
    EXPECT_EQ(ReadBytes(dest / "B.TXT"), "def");
    EXPECT_EQ(files_in(outside), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadBytes(outside / "target"), "target");
}

TEST_F(UnpackSafety, AFailedItemLeavesTheExistingFileAsItWas) {
    std::string data = mixed_string(200000, 31);
    std::string stream = raw_deflate(data, 5);
    // The first 100,000 bytes as good blocks, then a block of the reserved type 3.
    std::vector<uint8_t> good_blocks = raw_deflate_unfinished(Bytes(data.begin(), data.begin() + 100000), 5);
    std::string invalid_halfway = std::string(good_blocks.begin(), good_blocks.end()) + '\x06';
    auto with = [&](auto change) {
        Item item = item_in("\\", data);
        item.name = "D.DAT";
        change(item);
        return item;
    };
    struct Case {
        const char* label;
        Item item;
        int expected;
    } cases[] = {
        {"crc differs", with([](Item& i) { i.crc = 0x12345678; }), 31},
        {"stored, crc differs", with([](Item& i) { i.method = 9, i.crc = 0x12345678; }), 31},
        {"invalid data halfway", with([&](Item& i) { i.payload = invalid_halfway; }), 36},
        {"final block missing", with([&](Item& i) { i.payload = stream.substr(0, stream.size() / 2); }), 37},
        {"longer than recorded", with([](Item& i) { i.uncompressed_size = 150000; }), 38},
    };
    for (const Case& c : cases) {
        std::string path = write_archive("damaged.vnl", archive({c.item}));
        for (int options : {VNLF_OVERWRITE | VNLF_QUIET, VNLF_QUIET}) {
            std::ofstream(dest / "D.DAT", std::ios::trunc) << "precious";
            user.answers = {VNL_IDYES}; // asked to replace without VNLF_OVERWRITE
            EXPECT_EQ(unpack("D.DAT", "", path, dest.string(), options), c.expected) << c.label;
            EXPECT_TRUE(holds(dest / "D.DAT", "precious")) << c.label;
            EXPECT_EQ(files_in(dest), std::vector<std::string>{"D.DAT"})
                << c.label << ": a working file stays";
        }
    }

    // Without an existing file the partial output stays, as the failure left it.
    fs::remove(dest / "D.DAT");
    std::string path = write_archive("damaged.vnl", archive({cases[0].item}));
    EXPECT_EQ(unpack("D.DAT", "", path, dest.string(), VNLF_QUIET), 31);
    EXPECT_TRUE(holds(dest / "D.DAT", data));

    // A sound item replaces the existing file, a read-only one too, with its own time and attributes.
    std::ofstream(dest / "D.DAT", std::ios::trunc) << "precious";
    fs::permissions(dest / "D.DAT", fs::perms::owner_write, fs::perm_options::remove);
    Item good = with([](Item& i) { i.attributes = 0x01; });
    path = write_archive("good.vnl", archive({good}));
    EXPECT_EQ(unpack("D.DAT", "", path, dest.string(), VNLF_OVERWRITE), 0);
    EXPECT_TRUE(holds(dest / "D.DAT", data));
    EXPECT_EQ(modification_time(dest / "D.DAT"), example_item_time());
    EXPECT_TRUE(is_read_only(dest / "D.DAT"));
    EXPECT_EQ(files_in(dest), std::vector<std::string>{"D.DAT"});
}

TEST_F(UnpackSafety, OutputStopsAtTheRecordedSize) {
    // Forged items: the header says 1000 bytes, the data holds far more.
    Item deflated = item_in("\\", std::string(4 << 20, '\0'));
    deflated.name = "BOMB.DAT";
    deflated.uncompressed_size = 1000;
    Item stored = item_in("\\", mixed_string(300000, 5));
    stored.name = "LONG.DAT";
    stored.method = 9;
    stored.uncompressed_size = 1000;
    std::string path = write_archive("forged.vnl", archive({deflated, stored}));
    for (const Item& item : {deflated, stored}) {
        EXPECT_EQ(unpack(item.name, "", path, dest.string(), VNLF_QUIET), VNL_INFLATE_SIZE_MISMATCH)
            << item.name;
        EXPECT_LE(fs::file_size(dest / item.name), 1000u) << item.name;
        EXPECT_EQ(unpack(item.name, "", path, "", VNLF_TEST | VNLF_QUIET), VNL_INFLATE_SIZE_MISMATCH)
            << item.name;
    }
}

} // namespace

} // namespace orvan::testing
