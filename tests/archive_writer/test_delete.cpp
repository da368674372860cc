// Deleting items: every item of the name and directory goes, the others stay byte for byte and in order;
// failures leave the archive as it was.
#include "writer_test.h"

#include <filesystem>

namespace orvan::testing {
namespace {

class DeleteTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        std::filesystem::create_directory("sub");
        make_archive("pkg.vnl", {{"A.TXT", "one"}, {"B.TXT", "two"}, {"a.txt", "three"}});
        write_text("sub/A.TXT", "in sub");
        EXPECT_EQ(pack("sub/A.TXT", "pkg.vnl", VNL_METHOD_STORE, VNLF_STOREPATH | VNLF_APPEND), 0);
        before_ = read_bytes("pkg.vnl");
        items_ = decode_archive(before_).items;
    }
    // The bytes of the original items with these indexes, in that order.
    Bytes items_bytes(std::initializer_list<size_t> indexes) const {
        Bytes bytes;
        for (size_t i : indexes) {
            auto begin = before_.begin() + static_cast<long>(items_[i].offset);
            auto end = i + 1 < items_.size() ? before_.begin() + static_cast<long>(items_[i + 1].offset)
                                             : before_.end();
            bytes.insert(bytes.end(), begin, end);
        }
        return bytes;
    }
    Bytes before_;
    std::vector<DecodedItem> items_;
};

TEST_F(DeleteTest, RemovesEveryMatchingItemIgnoringCaseAndKeepsTheOthersInOrder) {
    // clang-format off
    const struct {
        const char* name;
        const char* directory;
        int flags;
        std::string folder;
        std::initializer_list<size_t> kept;
    } cases[] = {
        {"a.TXT", "\\", 0, "", {1, 3}},           // both A.TXT and a.txt, not sub\A.TXT
        {"A.TXT", "SUB\\", 0, "", {0, 1, 2}},     // only the item stored with its directory
        {"B.TXT", "\\", VNLF_TEMPDIR, "work/", {0, 2, 3}},
        {"B.TXT", "\\", VNLF_TEMPDIR, "", {0, 2, 3}}, // an empty folder means the current one
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + c.name);
        write_bytes("pkg.vnl", before_);
        EXPECT_EQ(remove_item(c.name, c.directory, "pkg.vnl", c.flags, c.folder), 0);
        EXPECT_EQ(read_bytes("pkg.vnl"), items_bytes(c.kept));
        EXPECT_TRUE(hooks.boxes.empty());
        EXPECT_TRUE(folder_entries(temp_).empty());
    }
    EXPECT_TRUE(folder_entries("work").empty());
    // Windows names files without regard to case: a.txt is A.TXT there.
    std::vector<std::string> files = {"A.TXT", "B.TXT", "a.txt", "pkg.vnl", "sub", "tmp", "work"};
    if (kWindows) files.erase(files.begin() + 2);
    EXPECT_EQ(folder_entries("."), files);
}

TEST_F(DeleteTest, DeletingTheOnlyItemLeavesAnEmptyArchive) {
    make_archive("one.vnl", {{"A.TXT", "one"}});
    EXPECT_EQ(remove_item("A.TXT", "\\", "one.vnl"), 0);
    EXPECT_TRUE(std::filesystem::exists("one.vnl"));
    EXPECT_EQ(std::filesystem::file_size("one.vnl"), 0u);
}

TEST_F(DeleteTest, FailuresShowTheirBoxAndKeepTheArchive) {
    write_text("junk.vnl", "this is no archive");
    const Bytes junk = read_bytes("junk.vnl");
    write_bytes("empty.vnl", {});
    const Bytes cut(before_.begin(), before_.end() - 3); // the last item's data runs past the end
    write_bytes("cut.vnl", cut);
    // clang-format off
    const struct {
        const char* label;
        const char* name;
        const char* archive;
        int flags;
        int result;
        std::vector<RecordedBox> boxes;
    } cases[] = {
        {"no such item", "Z.TXT", "pkg.vnl", 0, VNL_ITEM_NOT_FOUND, {{"File not found: \\Z.TXT", "WARNING", kErrorBox}}},
        {"quiet", "Z.TXT", "pkg.vnl", VNLF_QUIET, VNL_ITEM_NOT_FOUND, {}},
        {"empty archive", "A.TXT", "empty.vnl", 0, VNL_ITEM_NOT_FOUND,
         {{"File not found: \\A.TXT", "WARNING", kErrorBox}}},
        {"not an archive", "A.TXT", "junk.vnl", 0, VNL_HEADER_ERROR, {{"Header error in: junk.vnl", "ERROR", kErrorBox}}},
        {"truncated archive", "Z.TXT", "cut.vnl", 0, VNL_HEADER_ERROR, {{"Header error in: cut.vnl", "ERROR", kErrorBox}}},
        {"missing archive", "A.TXT", "nope.vnl", 0, VNL_OPEN_ARCHIVE_FAILED,
         {{"Error opening archive: nope.vnl", "ERROR", kErrorBox}}},
        {"no default extension", "A.TXT", "pkg", 0, VNL_OPEN_ARCHIVE_FAILED,
         {{"Error opening archive: pkg", "ERROR", kErrorBox}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        hooks.reset();
        EXPECT_EQ(remove_item(c.name, "\\", c.archive, c.flags), c.result);
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_EQ(read_bytes("pkg.vnl"), before_);
        EXPECT_EQ(read_bytes("junk.vnl"), junk);
        EXPECT_EQ(read_bytes("cut.vnl"), cut);
        EXPECT_EQ(std::filesystem::file_size("empty.vnl"), 0u);
        EXPECT_TRUE(folder_entries(temp_).empty());
    }
}

// Damage after the item: the items copied so far stay in the working file, which the user is told about.
TEST_F(DeleteTest, DamageAfterTheItemLeavesTheCopySoFarAndTheArchiveUnchanged) {
    Bytes damaged = before_;
    damaged.insert(damaged.end(), {'J', 'U', 'N', 'K'});
    write_bytes("pkg.vnl", damaged);
    EXPECT_EQ(remove_item("B.TXT", "\\", "pkg.vnl", VNLF_QUIET), VNL_HEADER_ERROR);
    EXPECT_EQ(read_bytes("pkg.vnl"), damaged);
    std::vector<std::string> left = folder_entries(temp_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"New VNL file left as: " + temp_ + kPathSeparator + left[0],
                                                  "WARNING", kErrorBox}}));
    EXPECT_EQ(read_bytes(temp_ + kPathSeparator + left[0]), items_bytes({0, 2, 3}));
}

TEST_F(DeleteTest, ReplacedArchiveKeepsItsPermissions) {
    if (kWindows) GTEST_SKIP() << "Windows files have no permission bits";
    std::filesystem::permissions("pkg.vnl", std::filesystem::perms(0604));
    EXPECT_EQ(remove_item("B.TXT", "\\", "pkg.vnl"), 0);
    EXPECT_EQ(std::filesystem::status("pkg.vnl").permissions(), std::filesystem::perms(0604));
}

} // namespace

} // namespace orvan::testing
