// The item walks: VNL_GETNEXTITEM, VNL_NEXTLOOP and VNL_RESETDLL, and the small exports.
#include "reader_fixture.h"

#include <cstring>

namespace orvan::testing {
namespace {

Item item_one() {
    Item a;
    a.name = "ONE.TXT";
    a.data = "first";
    return a;
}

Item item_two() {
    Item b;
    b.name = "TWO.DAT";
    b.directory = "\\APP\\TMP\\";
    b.data = mixed_string(5000);
    b.method = 9;
    b.attributes = 0x01;
    return b;
}

Item item_three() {
    Item c;
    c.name = "three.bin";
    c.directory = "";
    c.data = "";
    return c;
}

std::string three_items() { return archive({item_one(), item_two(), item_three()}); }

class Enumerate : public ReaderTest {};

TEST_F(Enumerate, WalksItemsInFileOrderThenEnds) {
    std::string path = write_archive("three.vnl", three_items());
    VNL_ITEM_RECORD record;
    std::memset(&record, 0x55, sizeof record);
    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "ONE.TXT");
    EXPECT_STREQ(record.ITEM_PATH_NAME, "\\");
    EXPECT_EQ(record.ITEM_PATH_NAME[2], 0x55); // bytes after the terminator stay as they were
    EXPECT_EQ(+record.COMPRESSION_METHOD, 2);
    EXPECT_EQ(+record.UNCOMPRESSED_SIZE, 5u);
    EXPECT_EQ(+record.CRC32, crc32_of("first"));
    EXPECT_EQ(+record.LAST_MOD_FILE_TIME, 0x528F);

    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "TWO.DAT");
    EXPECT_STREQ(record.ITEM_PATH_NAME, "\\APP\\TMP\\");
    EXPECT_EQ(+record.GENERAL_PURPOSE_BIT_FLAG, 0x0001);
    EXPECT_EQ(+record.COMPRESSED_SIZE, 5000u);
    EXPECT_EQ(+record.EXTRA_FIELD_LENGTH, 9);

    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "three.bin");
    EXPECT_STREQ(record.ITEM_PATH_NAME, "");

    EXPECT_EQ(next_item(path, record), 1);
    // The end reset the walk: the next call starts again at the first item.
    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "ONE.TXT");
    EXPECT_TRUE(user.boxes.empty());
}

TEST_F(Enumerate, ReportsWhatAFileIsInsteadOfAnArchive) {
    Item first_volume;
    first_volume.signature = std::string("ZR\x03\x05", 4);
    Item zr36;
    zr36.signature = std::string("ZR\x03\x06", 4);
    struct Case {
        const char* label;
        std::string bytes;
        int expected;
    } cases[] = {
        {"empty file", "", 1},
        {"four zero bytes", std::string(4, '\0') + "trailing", 1},
        {"text file", "Hello, this is text.\r\n", 2},
        {"zip file", std::string("PK\x03\x04", 4) + std::string(40, '\0'), 25},
        {"signature ZR36", encode(zr36), 24},
        {"first volume of a split set", encode(first_volume), 23},
    };
    for (const Case& c : cases) {
        std::string path = write_archive("case.bin", c.bytes);
        VNL_ITEM_RECORD record;
        EXPECT_EQ(next_item(path, record), c.expected) << c.label;
        VNL_RESETDLL();
    }
    EXPECT_TRUE(user.boxes.empty());
    VNL_ITEM_RECORD record;
    EXPECT_EQ(next_item((root / "missing.vnl").string(), record), 21);
}

TEST_F(Enumerate, HeaderErrorsNameTheArchive) {
    // A foreign signature after the first item, and a last item cut short inside its data.
    std::string foreign = encode(item_one()) + "XXXX" + std::string(40, '\0');
    std::string truncated = archive({item_one(), item_two()});
    truncated.pop_back();
    struct Case {
        std::string bytes;
        const char* record_after; // the damaged item reaches the record; a foreign signature does not
    } cases[] = {{foreign, "ONE.TXT"}, {truncated, "TWO.DAT"}};
    for (const Case& c : cases) {
        user.boxes.clear();
        std::string path = write_archive("bad.vnl", c.bytes);
        VNL_ITEM_RECORD record;
        int result;
        while ((result = next_item(path, record)) == 0) {}
        EXPECT_EQ(result, 8);
        EXPECT_STREQ(record.ITEM_FILE_NAME, c.record_after);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].caption, "ERROR");
        EXPECT_EQ(user.boxes[0].text, "Header error in archive: " + path);
    }
}

TEST_F(Enumerate, FindsItemsByNameAndDirectory) {
    std::string path = write_archive("three.vnl", three_items());
    VNL_ITEM_RECORD record;
    char name[256] = "two.dat";
    char directory[256] = "\\app\\tmp\\";
    ASSERT_EQ(VNL_GETNEXTITEM(name, directory, path.c_str(), &record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "TWO.DAT");
    EXPECT_STREQ(name, "TWO.DAT"); // the buffers are upper-cased in place
    EXPECT_STREQ(directory, "\\APP\\TMP\\");
    // The walk goes on after the item found.
    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "three.bin");

    // An empty directory matches only an item stored without directory.
    EXPECT_EQ(next_item(path, record, "three.bin", ""), 0);
    EXPECT_EQ(next_item(path, record, "ONE.TXT", ""), 6);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "File not found: ONE.TXT");
    // Not found ended the walk: the next call starts at the first item.
    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "ONE.TXT");
    // An unpack in between closes the archive, so the walk starts over as well.
    EXPECT_EQ(unpack("three.bin", "", path, "", VNLF_TEST), 6);
    ASSERT_EQ(next_item(path, record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "ONE.TXT");
}

TEST_F(Enumerate, QuietUnpackSilencesWalkErrors) {
    std::string path = write_archive("three.vnl", three_items());
    EXPECT_EQ(unpack("NOPE", "", path, dest.string(), VNLF_QUIET), 6);
    VNL_ITEM_RECORD record;
    EXPECT_EQ(next_item(path, record, "NOPE", "\\"), 6);
    EXPECT_TRUE(user.boxes.empty());
}

TEST_F(Enumerate, NextLoopPreparesUnpackOfTheItemReturned) {
    std::string path = write_archive("three.vnl", three_items());
    char archive[256] = {};
    path.copy(archive, 255);
    VNL_ITEM_RECORD record;
    ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0);
    ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "TWO.DAT");
    // Whatever the name says, the item just returned is extracted.
    EXPECT_EQ(unpack("ONE.TXT", "", archive, dest.string(), 0), 0);
    EXPECT_EQ(ReadBytes(dest / "TWO.DAT"), mixed_string(5000));
    EXPECT_FALSE(fs::exists(dest / "ONE.TXT"));
    ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0);
    EXPECT_STREQ(record.ITEM_FILE_NAME, "three.bin");
    EXPECT_EQ(VNL_NEXTLOOP(archive, 0, &record), 1);

    // After a reset the unpack searches by name again.
    ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0);
    VNL_RESETDLL();
    EXPECT_EQ(unpack("two.dat", "\\app\\tmp\\", archive, (root / "again").string(), VNLF_MAKEPATH), 0);
    EXPECT_TRUE(fs::exists(root / "again" / "TWO.DAT"));
    EXPECT_FALSE(fs::exists(root / "again" / "ONE.TXT"));
}

TEST_F(Enumerate, NextLoopRefusesAnItemEndingBeyondASingleArchive) {
    std::string good = three_items();
    std::string path = write_archive("cut.vnl", good.substr(0, 50));
    char archive[256] = {};
    path.copy(archive, 255);
    VNL_ITEM_RECORD record;
    EXPECT_EQ(VNL_NEXTLOOP(archive, 0, &record), 8);
    EXPECT_EQ(user.boxes.at(0).text, "Header error in archive: " + path);
    // Declared split, the same item may go on in the next volume.
    EXPECT_EQ(VNL_NEXTLOOP(archive, 1, &record), 0);
}

// The program's two uses, with its own buffer sizes: unpack one item quietly into tmp/ (a missing item is
// 6 without a box), and test packages one after another by walking each to its end.
TEST_F(Enumerate, TheProgramsUnpackAndTestCalls) {
    fs::current_path(root);
    fs::create_directory(root / "tmp");
    Item produto;
    produto.name = "PRODUTO.SAP";
    produto.data = mixed_string(9000, 4);
    Item cliente = produto;
    cliente.name = "CLIENTE.SAP";
    cliente.method = 9;
    std::ofstream("tmp/01_20080315_102030.adm", std::ios::binary) << archive({produto, cliente});
    std::ofstream("tmp/02_20080315_102030.adm", std::ios::binary) << archive({item_one()});
    std::ofstream("tmp/bad.adm", std::ios::binary) << encode(item_one()) + "XXXX";

    for (const char* wanted : {"produto.sap", "cliente.sap", "acessori.sap"}) {
        char name[255] = {};
        char directory[255] = {};
        char archive[127] = "tmp/01_20080315_102030.adm";
        char destination[127] = "tmp/";
        std::strcpy(name, wanted);
        int expected = std::string(wanted) == "acessori.sap" ? 6 : 0;
        EXPECT_EQ(VNL_UNPACK(name, directory, archive, destination, VNLF_QUIET), expected) << wanted;
        EXPECT_STREQ(directory, "\\");
    }
    EXPECT_EQ(ReadBytes("tmp/PRODUTO.SAP"), produto.data);
    EXPECT_EQ(ReadBytes("tmp/CLIENTE.SAP"), cliente.data);
    EXPECT_TRUE(user.boxes.empty());

    // Walks as the package test makes them: to the end and a reset, or to an error and no reset.
    struct Walk {
        const char* archive;
        int items;
        int result;
    } walks[] = {
        {"tmp/01_20080315_102030.adm", 2, 1}, {"tmp/bad.adm", 1, 8}, {"tmp/02_20080315_102030.adm", 1, 1}};
    for (const Walk& w : walks) {
        VNL_ITEM_RECORD record;
        char name[100] = {};
        char directory[100] = {};
        char archive[127] = {};
        std::strcpy(archive, w.archive);
        int items = 0;
        int result;
        while ((result = VNL_GETNEXTITEM(name, directory, archive, &record)) == 0) ++items;
        EXPECT_EQ(items, w.items) << w.archive;
        EXPECT_EQ(result, w.result) << w.archive;
        if (result == 1) VNL_RESETDLL();
    }
}

TEST(ReaderUtilities, VersionProgressWindowAndExistence) {
    EXPECT_EQ(VNL_U_VERSION(), 1610);
    int window = 0;
    EXPECT_EQ(VNL_UINIT_MP(nullptr), 1);
    EXPECT_EQ(VNL_UINIT_MP(&window), 0);
    VNL_UINIT_MP(nullptr);

    WorkFolder scratch(false);
    const fs::path& folder = scratch.path();
    std::ofstream(folder / "file") << "x";
    EXPECT_EQ(VNL_FILEEXISTS(folder.string().c_str()), 1);
    EXPECT_EQ(VNL_FILEEXISTS((folder / "file").string().c_str()), 1);
    EXPECT_EQ(VNL_FILEEXISTS((folder / "none").string().c_str()), 0);
    EXPECT_EQ(VNL_FILEEXISTS(""), 0);
    fs::remove_all(folder);
}

} // namespace

} // namespace orvan::testing
