// VNL_SPLIT: refusals with their results and messages, the layout of a set (order, marks, names, the
// header rule), self-extracting archives, disk prompts, abort and write failures.
#include "volume_fixture.h"

#include "dos_time.h"

namespace orvan::testing {
namespace {

// Items with long names and data of varying sizes: headers land everywhere, also in the last KB of
// volumes, where the header rule has to cut.
Bytes archive_of_long_names(int count, size_t data_base = 300) {
    Bytes archive;
    for (int i = 0; i < count; ++i) {
        std::string name = std::string(150 + (i * 37) % 100, static_cast<char>('A' + i % 26)) + ".DAT";
        append(archive, stored_item(name, filler(data_base + (i * 211) % 900, static_cast<uint8_t>(i))));
    }
    return archive;
}

// The set read back in order gives the archive, but for the mark of the first volume.
void expect_set_holds(const Bytes& archive, const std::vector<fs::path>& volumes, const Bytes& first40) {
    Bytes joined;
    for (const fs::path& v : volumes) append(joined, read_bytes(v));
    ASSERT_EQ(joined.size(), archive.size());
    EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + 40, first40.begin()));
    EXPECT_TRUE(std::equal(joined.begin() + 40, joined.end(), archive.begin() + 40));
}

void set_mtime(const std::string& file, time_t when) { ASSERT_TRUE(set_file_time(file, when)); }

using SplitTest = VolumeTest;

TEST_F(SplitTest, RefusesWhatItCannotSplit) {
    write_bytes(path("PKG.VNL"), archive_of_long_names(6));
    write_bytes(path("SMALL.VNL"), stored_item("A", filler(1024 - 42)));
    ASSERT_EQ(fs::file_size(path("SMALL.VNL")), 1024u);
    write_bytes(path("BIG.VNL"), stored_item("B", filler(2 * 1024 * 1024)));
    write_bytes(path("TEXT.VNL"), filler(5000));
    fs::create_directory(path("FOLDER.VNL"));
    struct Case {
        const char* archive;
        int size_kb;
        int result;
    } cases[] = {
        {"PKG.VNL", 0, VNL_VOLUME_TOO_SMALL},    {"PKG.VNL", -4, VNL_VOLUME_TOO_SMALL},
        {"SMALL.VNL", 1, VNL_ARCHIVE_TOO_SMALL}, {"MISSING.VNL", 1, VNL_OPEN_FILE_FAILED},
        {"FOLDER.VNL", 1, VNL_OPEN_FILE_FAILED}, {"BIG.VNL", 20, VNL_TOO_MANY_VOLUMES},
        {"TEXT.VNL", 2, VNL_NOT_VNL_FILE},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        EXPECT_EQ(VNL_SPLIT(path(c.archive).c_str(), path("out").c_str(), c.size_kb, 0), c.result)
            << c.archive;
        if (c.result == VNL_NOT_VNL_FILE) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].caption, "ERROR");
            EXPECT_EQ(ui.boxes[0].text, path("TEXT.VNL") + " is not a valid VNL file.");
            EXPECT_EQ(ui.boxes[0].style & VNL_MB_ICON_MASK, unsigned{VNL_MB_ICONERROR});
        } else {
            EXPECT_TRUE(ui.boxes.empty()) << c.archive;
        }
    }
    EXPECT_FALSE(fs::exists(path("out"))) << "no refusal creates anything";
}

TEST_F(SplitTest, SetIsTheArchiveInOrderWithTheFirstVolumeMarked) {
    Bytes archive = archive_of_long_names(40);
    write_bytes(path("PKG.ADM"), archive);
    time_t when = 1205576430; // 15 March 2008, around 10:20 in most zones
    set_mtime(path("PKG.ADM"), when);
    fs::create_directory(path("out"));

    ASSERT_EQ(VNL_SPLIT(path("PKG.ADM").c_str(), path("out").c_str(), 1, 0), VNL_OK);

    std::vector<fs::path> volumes = volumes_of(dir / "out" / "PKG");
    ASSERT_GE(volumes.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), {}), std::ptrdiff_t(volumes.size()))
        << "nothing but the set is written";
    EXPECT_EQ(volumes.back().extension().string().substr(0, 2), "._");
    for (const fs::path& v : volumes) EXPECT_LE(fs::file_size(v), 1024u) << v;
    // Volumes cut short by the header rule hold less than 1 KB: the set needs more volumes than size alone
    // says, and still holds every byte.
    EXPECT_GT(volumes.size(), archive.size() / 1024 + 1);

    Bytes first40(archive.begin(), archive.begin() + 40);
    first40[3] = 5;
    vnl::DosDateTime stamp = vnl::to_dos_date_time(when);
    vnl::store_u16(&first40[28], stamp.time);
    vnl::store_u16(&first40[30], stamp.date);
    vnl::store_u32(&first40[32], static_cast<uint32_t>(archive.size()));
    expect_set_holds(archive, volumes, first40);
    expect_headers_whole(archive, volumes);
    EXPECT_EQ(read_bytes(path("PKG.ADM")), archive) << "the archive itself is never changed";
}

TEST_F(SplitTest, StraySignaturesInItemDataNeverLoseBytes) {
    // Item data may hold the signature bytes by chance, followed by any lengths at all; the cuts they
    // cause only shorten volumes.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Bytes data = filler(30000, static_cast<uint8_t>(seed));
        uint32_t state = seed;
        for (size_t at = 0; at + 40 < data.size(); at += 200 + state % 700) {
            state = state * 1103515245u + 12345u;
            data[at] = 'Z', data[at + 1] = 'R', data[at + 2] = 3, data[at + 3] = 4;
            vnl::store_u16(&data[at + 36], static_cast<uint16_t>(state >> 8));
            vnl::store_u16(&data[at + 38], static_cast<uint16_t>(state >> 20));
        }
        Bytes archive = stored_item("NOISE.DAT", data);
        write_bytes(path("PKG.VNL"), archive);
        for (int kb : {1, 3}) {
            fs::remove_all(dir / "out");
            fs::create_directory(dir / "out");
            int result = VNL_SPLIT(path("PKG.VNL").c_str(), path("out").c_str(), kb, 0);
            if (result == VNL_TOO_MANY_VOLUMES) continue; // 1 KB volumes may run out of numbers
            ASSERT_EQ(result, VNL_OK) << "seed " << seed << ", " << kb << " KB";
            std::vector<fs::path> volumes = volumes_of(dir / "out" / "PKG");
            for (const fs::path& v : volumes) EXPECT_LE(fs::file_size(v), kb * 1024u) << v;
            Bytes joined;
            for (const fs::path& v : volumes) append(joined, read_bytes(v));
            ASSERT_EQ(joined.size(), archive.size()) << "seed " << seed << ", " << kb << " KB";
            EXPECT_TRUE(std::equal(joined.begin() + 40, joined.end(), archive.begin() + 40));
        }
    }
}

TEST_F(SplitTest, ItemWithoutDataBeforeACutStaysWholeInItsVolume) {
    // Volume size 2 KB; an item without data (header, name, directory only) ends where an item with a long
    // name begins, close to the end of the first volume. Cutting one byte before that signature alone would
    // leave the empty item's header running into the next volume.
    Bytes archive = stored_item("A.DAT", filler(1900 - 46));
    append(archive, stored_item("EMPTY.DAT", {}));
    append(archive, stored_item(std::string(200, 'L'), filler(3000)));
    write_bytes(path("PKG.VNL"), archive);

    ASSERT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), path("out").c_str(), 2, 0), VNL_VOLUME_CREATE_FAILED)
        << "the destination folder does not exist";
    fs::create_directory(path("out"));
    ASSERT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), path("out").c_str(), 2, 0), VNL_OK);
    std::vector<fs::path> volumes = volumes_of(dir / "out" / "PKG");
    expect_headers_whole(archive, volumes);
    EXPECT_EQ(fs::file_size(volumes[0]), 1899u) << "the cut moves to one byte before the empty item";
}

TEST_F(SplitTest, ArchiveFillingItsVolumesExactlyEndsWithAnEmptyLastVolume) {
    Bytes archive = stored_item("ONE.DAT", filler(3 * 2048 - 48));
    ASSERT_EQ(archive.size(), 3u * 2048);
    write_bytes(path("PKG.VNL"), archive);
    ASSERT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), "", 2, 0), VNL_OK) << "an empty folder is the current one";
    std::vector<fs::path> volumes = volumes_of(dir / "PKG");
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[2].filename(), "PKG.-03");
    EXPECT_EQ(volumes[3].filename(), "PKG._04");
    EXPECT_EQ(fs::file_size(volumes[3]), 0u);
}

TEST_F(SplitTest, SelfExtractingArchiveKeepsItsProgramAsFirstVolume) {
    Bytes program = {'M', 'Z'};
    append(program, filler(3000));
    append(program, stored_item("A.DAT", filler(3000)));
    write_bytes(path("SETUP.exe"), program);
    fs::create_directory(path("out"));

    ASSERT_EQ(VNL_SPLIT(path("SETUP.exe").c_str(), path("out").c_str(), 2, 0), VNL_OK);
    Bytes first = read_bytes(dir / "out" / "SETUP.EXE");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), program.begin())) << "first bytes unchanged";
    EXPECT_FALSE(fs::exists(dir / "out" / "SETUP.-01"));
    EXPECT_TRUE(fs::exists(dir / "out" / "SETUP.-02"));

    // Split into its own folder, the archive is not replaced by its first volume.
    write_bytes(path("SETUP.EXE"), program);
    ASSERT_EQ(VNL_SPLIT(path("SETUP.EXE").c_str(), dir.string().c_str(), 2, 0), VNL_OK);
    EXPECT_EQ(read_bytes(path("SETUP.EXE")), program);
    EXPECT_TRUE(fs::exists(path("SETUP.-01")));
}

TEST_F(SplitTest, AsksForADiskBeforeEveryVolumeAndStopsOnCancel) {
    write_bytes(path("PKG.VNL"), stored_item("A.DAT", filler(5000)));
    ui.answers = {VNL_IDOK, VNL_IDCANCEL};
    EXPECT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), dir.string().c_str(), 2, VNLF_ASKDISK), VNL_CANCELLED);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].caption, "Change Disk");
    EXPECT_EQ(ui.boxes[0].text, "Please insert disk # 01 and click OK to continue.");
    EXPECT_EQ(ui.boxes[0].style & (VNL_MB_BUTTONS_MASK | VNL_MB_ICON_MASK),
              unsigned{VNL_MB_OKCANCEL | VNL_MB_ICONERROR});
    EXPECT_EQ(ui.boxes[1].text, "Please insert disk # 02 and click OK to continue.");
    EXPECT_EQ(ui.beeps.size(), 2u);
    EXPECT_TRUE(fs::exists(path("PKG.-01")));
    EXPECT_FALSE(fs::exists(path("PKG.-02")));
}

TEST_F(SplitTest, AbortAtAProgressStepRemovesOnlyTheVolumeBeingWritten) {
    Bytes archive = stored_item("A.DAT", filler(200 * 1024));
    write_bytes(path("PKG.VNL"), archive);

    // 32 KB volumes: the first progress step (after 64 pieces of 1 KB) comes at the end of volume 2.
    ui.abort_next_pumps(1);
    ui.answers = {VNL_IDYES};
    EXPECT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), dir.string().c_str(), 32, VNLF_PROGRESS), VNL_ABORTED);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Cancel Pressed");
    EXPECT_EQ(ui.boxes[0].text, "Abort operation?");
    int total_units = static_cast<int>(archive.size() >> 16);
    ASSERT_EQ(ui.progress.size(), 2u);
    EXPECT_EQ(ui.progress_pairs()[0], std::make_pair(uintptr_t{1}, intptr_t{100 / total_units}));
    EXPECT_EQ(ui.progress_pairs()[1], std::make_pair(uintptr_t{2}, intptr_t{0}));
    EXPECT_TRUE(fs::exists(path("PKG.-01")));
    EXPECT_FALSE(fs::exists(path("PKG.-02")));

    // Answering No goes on; the split sends no end message.
    ui.reset();
    ui.abort_next_pumps(1);
    ui.answers = {VNL_IDNO};
    EXPECT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), dir.string().c_str(), 32, VNLF_PROGRESS), VNL_OK);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.progress.size(), 3u) << "one step per 64 KB, no end message";
    for (auto& [w, l] : ui.progress_pairs()) EXPECT_EQ(w, uintptr_t{1});
    EXPECT_EQ(volumes_of(dir / "PKG").size(), 7u);
}

TEST_F(SplitTest, FailingVolumesAreReportedAndTheArchiveIsNeverOverwritten) {
    Bytes archive = stored_item("A.DAT", filler(5000));
    write_bytes(path("PKG.VNL"), archive);
    if (!kWindows) { // Windows has no full device to link a volume to
        fs::create_directory(path("out"));
        fs::create_symlink("/dev/full", dir / "out" / "PKG.-02");
        EXPECT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), path("out").c_str(), 2, 0), VNL_REPLACE_FAILED);
        EXPECT_TRUE(ui.boxes.empty());
    }

    // An archive named like its own first volume, split into its own folder.
    write_bytes(path("SET.-01"), archive);
    EXPECT_EQ(VNL_SPLIT(path("SET.-01").c_str(), dir.string().c_str(), 2, 0), VNL_VOLUME_CREATE_FAILED);
    EXPECT_EQ(read_bytes(path("SET.-01")), archive);
}

TEST_F(SplitTest, StaleVolumeOfAnEarlierSetCannotShadowTheLastVolume) {
    // An earlier split left PKG.-02 and PKG._03; the new set ends with PKG._02, which a reader looks for
    // only after PKG.-02.
    write_bytes(path("PKG.-02"), filler(10));
    write_bytes(path("PKG._03"), filler(10));
    Bytes archive = stored_item("A.DAT", filler(3000));
    write_bytes(path("PKG.VNL"), archive);
    ASSERT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), dir.string().c_str(), 2, 0), VNL_OK);
    std::vector<fs::path> volumes = volumes_of(dir / "PKG");
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[1].filename(), "PKG._02");
}

} // namespace
} // namespace orvan::testing
