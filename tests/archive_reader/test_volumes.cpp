// Items that continue across the volumes of a split archive (X.-01, X.-02, X._03), cut by hand.
#include "reader_fixture.h"

namespace orvan::testing {
namespace {

// The fixture cuts one three-item archive into three volume files, so that the stored item runs
// from volume 1 into volume 2 and the encrypted deflated item runs from volume 2 into volume 3.
class Volumes : public ReaderTest {
  protected:
    std::vector<Item> items;
    std::string bytes;
    size_t cut1 = 0, cut2 = 0;

    void SetUp() override {
        ReaderTest::SetUp();
        Item stored;
        stored.name = "S.DAT";
        stored.method = 9;
        stored.data = mixed_string(3000, 21);
        Item deflated;
        deflated.name = "D.DAT";
        deflated.data = mixed_string(80000, 22);
        deflated.encrypt = true;
        deflated.key = "vol";
        Item last;
        last.name = "T.TXT";
        last.data = "the end";
        items = {stored, deflated, last};
        bytes = archive(items);
        bytes[3] = 5; // the first item of the first volume of a split set
        // The offsets where the second and third items begin. For example, if encode(stored) were
        // 3040 bytes, the second item would start at 3040, and cut1 would be 2040.
        size_t second = encode(stored).size();
        size_t third = second + encode(deflated).size();
        // Subtracting 1000 keeps the cut inside S.DAT only while its encoded form is longer than
        // 1000 bytes; its 3000 bytes of data ensure that.
        cut1 = second - 1000;                 // inside the stored data
        cut2 = second + (third - second) / 2; // inside the encrypted deflate stream
        // The key must match deflated.key, or D.DAT cannot be unpacked after the walk reaches it.
        VNL_DECRYPTKEY("vol");
    }

    // Leaving out volume 2 or 3 lets a test reach the missing-volume prompt.
    void write_volumes(bool with_second = true, bool with_third = true) {
        write_archive("PKG.-01", bytes.substr(0, cut1));
        if (with_second) write_archive("PKG.-02", bytes.substr(cut1, cut2 - cut1));
        if (with_third) write_archive("PKG._03", bytes.substr(cut2));
    }
};

TEST_F(Volumes, WalkExtractsItemsContinuingInLaterVolumes) {
    write_volumes();
    // The buffer starts zeroed, and at most 255 characters are copied, so the path stays
    // terminated. VNL_NEXTLOOP rewrites it with the volume holding the current item.
    char archive[256] = {};
    (root / "PKG.-01").string().copy(archive, 255);
    VNL_ITEM_RECORD record;
    const char* volume_of_item[] = {"PKG.-01", "PKG.-02", "PKG._03"};
    for (size_t i = 0; i < items.size(); ++i) {
        // Each item gives 0 here. The call after the last item gives 1.
        ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0) << i;
        EXPECT_EQ(std::string(record.ITEM_FILE_NAME), items[i].name);
        EXPECT_EQ(std::string(archive), (root / volume_of_item[i]).string());
        // With an empty name and directory, unpack takes the item the walk just reported.
        ASSERT_EQ(unpack("", "", archive, dest.string(), 0), 0) << items[i].name;
        EXPECT_EQ(ReadBytes(dest / items[i].name), items[i].data) << items[i].name;
    }
    EXPECT_EQ(VNL_NEXTLOOP(archive, 0, &record), 1);
    EXPECT_TRUE(user.boxes.empty());

    // Test mode follows the volumes the same way.
    VNL_RESETDLL();
    (root / "PKG.-01").string().copy(archive, 255);
    int tested = 0;
    while (VNL_NEXTLOOP(archive, 0, &record) == 0) {
        ASSERT_EQ(unpack("", "", archive, "", VNLF_TEST), 0) << record.ITEM_FILE_NAME;
        ++tested;
    }
    EXPECT_EQ(tested, 3);
}

TEST_F(Volumes, SingleStepWalkReportsTheFirstVolume) {
    write_volumes();
    VNL_ITEM_RECORD record;
    EXPECT_EQ(next_item((root / "PKG.-01").string(), record), 23);
}

TEST_F(Volumes, MissingVolumeAfterTheDiskPrompt) {
    struct Case {
        const char* label;
        bool second, third;
        int item;   // 0 the stored item (needs PKG.-02), 1 the deflated one (needs PKG._03)
        int answer; // to "Change Disk"
        int expected;
        std::vector<std::string> boxes;
    } cases[] = {
        {"stored, OK",
         false,
         true,
         0,
         VNL_IDOK,
         71,
         {"Change Disk: Please insert disk # 02 and click OK to continue",
          "ERROR: VNL component file not found: " + (root / "PKG._02").string()}},
        {"stored, Cancel",
         false,
         true,
         0,
         VNL_IDCANCEL,
         71,
         {"Change Disk: Please insert disk # 02 and click OK to continue"}},
        {"deflated, OK",
         true,
         false,
         1,
         VNL_IDOK,
         28,
         {"Change Disk: Please insert disk # 03 and click OK to continue",
          "ERROR: VNL component file not found: " + (root / "PKG._03").string(),
          "ERROR: Output write failure: " + (dest / "D.DAT").string()}},
    };
    // Both later volumes are removed first, so no file from the previous case stays behind.
    for (const Case& c : cases) {
        fs::remove(root / "PKG.-02");
        fs::remove(root / "PKG._03");
        write_volumes(c.second, c.third);
        // The reset makes each case's walk start again from PKG.-01.
        VNL_RESETDLL();
        user.boxes.clear();
        user.beeps.clear();
        char archive[256] = {};
        (root / "PKG.-01").string().copy(archive, 255);
        VNL_ITEM_RECORD record;
        // Every item up to the one under test is unpacked, with the script refilled each time, but
        // only the last result is checked. In "deflated, OK", S.DAT is unpacked first from volumes
        // that are all there.
        for (int i = 0; i <= c.item; ++i) {
            ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0) << c.label;
            user.answers = {c.answer};
            int result = unpack("", "", archive, dest.string(), VNLF_OVERWRITE);
            if (i == c.item) {
                EXPECT_EQ(result, c.expected) << c.label;
            }
        }
        EXPECT_EQ(user.captions(), c.boxes) << c.label;
        // Each case expects exactly one beep.
        EXPECT_EQ(user.beeps.size(), 1u) << c.label;
    }

    // The missing-volume box shows even when the caller asked for quiet.
    fs::remove(root / "PKG.-02");
    VNL_RESETDLL();
    user.boxes.clear();
    char archive[256] = {};
    (root / "PKG.-01").string().copy(archive, 255);
    VNL_ITEM_RECORD record;
    ASSERT_EQ(VNL_NEXTLOOP(archive, 0, &record), 0);
    // Two boxes are expected here, as in the "stored, OK" case.
    EXPECT_EQ(unpack("", "", archive, dest.string(), VNLF_OVERWRITE | VNLF_QUIET), 71);
    EXPECT_EQ(user.boxes.size(), 2u);
}

} // namespace

} // namespace orvan::testing
