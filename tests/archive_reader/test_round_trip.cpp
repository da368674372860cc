// Everything the writer library packs, the reader walks in order and extracts byte-identical with its
// time and attributes, and test mode confirms it.
#include "reader_fixture.h"

namespace orvan::testing {
namespace {

// One packing case: the method code given to VNL_PACK, the flags added to VNLF_QUIET, and the size
// of the generated source file.
struct PackCase {
    const char* label;
    int method;
    int flags;
    size_t size;
};

class RoundTrip : public ReaderTest {};

TEST_F(RoundTrip, WriterArchivesExtractIdentically) {
    const PackCase cases[] = {
        {"deflate default", 2, 0, 300000},
        {"deflate fast", 2, VNLF_FAST, 300000},
        {"deflate max", 2, VNLF_MAX, 300000},
        {"stored", 9, 0, 70000},
        {"deflate encrypted", 2, VNLF_ENCRYPT, 200000},
        {"stored encrypted max", 9, VNLF_ENCRYPT | VNLF_MAX, 5000},
        {"stored path", 2, VNLF_STOREPATH, 1000},
        {"stored path, stored", 9, VNLF_STOREPATH | VNLF_READONLY, 1000},
        {"read-only", 2, VNLF_READONLY, 1000},
        {"empty deflated", 2, 0, 0},
        {"empty stored encrypted", 9, VNLF_ENCRYPT, 0},
    };
    // Both keys are set once before the loop, so the encrypted cases are read back with the key
    // they were packed with.
    VNL_CRYPTKEY("s3nh@");
    VNL_DECRYPTKEY("s3nh@");
    fs::path source = root / "src" / "sub";
    fs::create_directories(source);
    std::string archive = (root / "round.vnl").string();

    const std::time_t moment = 1560000000; // an even number of seconds
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PackCase& c = cases[i];
        std::string name = "F" + std::to_string(i) + ".dat";
        fs::path file = source / name;
        std::ofstream(file, std::ios::binary) << mixed_string(c.size, static_cast<uint32_t>(i + 1));
        ASSERT_TRUE(set_file_time(file.string(), moment));
        char file_buffer[256] = {}, archive_buffer[256] = {}, folder_buffer[256] = {};
        file.string().copy(file_buffer, 255);
        archive.copy(archive_buffer, 255);
        // Every call adds to the same archive, which is why the walk below finds one item per
        // case.
        ASSERT_EQ(VNL_PACK(file_buffer, archive_buffer, folder_buffer, c.method, c.flags | VNLF_QUIET), 0)
            << c.label;
        names.push_back(name);
    }

    // The walk returns the items in the order they were packed, then the end.
    std::vector<VNL_ITEM_RECORD> records;
    VNL_ITEM_RECORD record;
    int result;
    while ((result = next_item(archive, record)) == 0) records.push_back(record);
    // 1 marks the end of the walk, reached only after all the packed items.
    EXPECT_EQ(result, 1);
    ASSERT_EQ(records.size(), std::size(cases));

    for (size_t i = 0; i < records.size(); ++i) {
        const PackCase& c = cases[i];
        const VNL_ITEM_RECORD& r = records[i];
        EXPECT_EQ(std::string(r.ITEM_FILE_NAME), names[i]) << c.label;
        EXPECT_EQ(+r.COMPRESSION_METHOD, c.method) << c.label;
        bool with_path = (c.flags & VNLF_STOREPATH) != 0;
        // An item packed without VNLF_STOREPATH reports "\\" as its path.
        EXPECT_EQ(std::string(r.ITEM_PATH_NAME) == "\\", !with_path) << c.label;

        // VNLF_USEPATH recreates the stored source path below dest, and VNLF_MAKEPATH builds its
        // folders without asking.
        int options = with_path ? VNLF_USEPATH | VNLF_MAKEPATH : 0;
        ASSERT_EQ(unpack(r.ITEM_FILE_NAME, r.ITEM_PATH_NAME, archive, dest.string(), options), 0) << c.label;
        // relative_path drops the root, so the stored absolute source path lands below dest.
        fs::path out = with_path ? dest / fs::path(source).relative_path() / names[i] : dest / names[i];
        EXPECT_EQ(ReadBytes(out), ReadBytes(source / names[i])) << c.label;
        EXPECT_EQ(modification_time(out), 1560000000) << c.label;
        EXPECT_EQ(is_read_only(out), (c.flags & VNLF_READONLY) != 0) << c.label;
        // A second pass in test mode, with no destination, must confirm the same item.
        EXPECT_EQ(unpack(r.ITEM_FILE_NAME, r.ITEM_PATH_NAME, archive, "", VNLF_TEST), 0) << c.label;
    }
    EXPECT_TRUE(user.boxes.empty());
}

} // namespace

} // namespace orvan::testing
