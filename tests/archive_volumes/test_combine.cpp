// VNL_COMBINE: joining a set gives the split archive back byte for byte; missing volumes, foreign first
// volumes, an existing output, write failures, abort and incomplete sets with their results and messages.
#include "volume_fixture.h"

#include "dos_time.h"

#include <csignal>
#include <cstring>
#include <memory>

namespace orvan::testing {
namespace {

// Holds twelve stored items whose data grows from 700 to 1250 bytes in steps of 50, each filled
// from its own index, so a 2 KB split gives several volumes.
Bytes sample_archive() {
    Bytes archive;
    for (int i = 0; i < 12; ++i)
        append(archive, stored_item("ITEM" + std::to_string(i) + ".DAT", filler(700 + i * 50, uint8_t(i))));
    return archive;
}

// VNL_COMBINE gets writable buffers and writes paths back into them, which the tests read. strncpy
// copies at most size minus one bytes into zeroed arrays, so a long path is cut short but stays
// terminated.
struct CombineCall {
    char archive[256] = {};
    char folder[260] = {};
    int result = 0;
    CombineCall(const std::string& a, const std::string& f, int options = 0) {
        std::strncpy(archive, a.c_str(), sizeof archive - 1);
        std::strncpy(folder, f.c_str(), sizeof folder - 1);
        result = VNL_COMBINE(archive, folder, options);
    }
};

class CombineTest : public VolumeTest {
  protected:
    Bytes archive = sample_archive();
    time_t stamp = 0;

    // Splits `archive` as PKG.ADM into the folder "vol" in volumes of `kb` KB.
    void split(int kb = 2) {
        write_bytes(path("PKG.ADM"), archive);
        ASSERT_TRUE(set_file_time(path("PKG.ADM"), 1205576431));
        // The expected time goes through a DOS date-time and back, so 1205576431, an odd second,
        // is rounded to the two-second step the set can carry.
        stamp = vnl::from_dos_date_time(vnl::to_dos_date_time(1205576431)); // two-second steps
        // Both folders must exist before splitting; test_split shows VNL_SPLIT refusing a missing
        // destination with VNL_VOLUME_CREATE_FAILED.
        fs::create_directories(dir / "vol");
        fs::create_directories(dir / "out");
        ASSERT_EQ(VNL_SPLIT(path("PKG.ADM").c_str(), path("vol").c_str(), kb, 0), VNL_OK);
    }
};

TEST_F(CombineTest, JoinGivesTheArchiveBackWhicheverSetNameIsPassed) {
    split();
    ASSERT_GE(volumes_of(dir / "vol" / "PKG").size(), 3u);
    for (const char* name : {"PKG.-01", "PKG.ADM", "PKG", "PKG._09"}) {
        // Removing the previous output keeps the replace prompt away, which the final ui.boxes
        // check needs. A middle volume, the archive's own name, the bare set name and an absent
        // volume must each reach the same set, and the output is PKG.VNL every time.
        fs::remove(dir / "out" / "PKG.VNL");
        CombineCall call(path("vol/") + name, path("out"));
        ASSERT_EQ(call.result, VNL_OK) << name;
        EXPECT_EQ(call.archive, (dir / "out" / "PKG.VNL").string());
        EXPECT_EQ(read_bytes(dir / "out" / "PKG.VNL"), archive) << name;
        struct stat st {};
        ASSERT_EQ(::stat(path("out/PKG.VNL").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, stamp) << "the output takes the split archive's date and time";
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CombineTest, ShortFolderStandsForTheCurrentFolderAndSingleVolumeSetsJoin) {
    split(16); // one volume: PKG._01
    ASSERT_EQ(volumes_of(dir / "vol" / "PKG").size(), 1u);
    CombineCall call(path("vol/PKG._01"), ".");
    ASSERT_EQ(call.result, VNL_OK);
    EXPECT_STREQ(call.folder, dir.string().c_str()) << "the current folder is written back";
    EXPECT_EQ(read_bytes(path("PKG.VNL")), archive);
}

TEST_F(CombineTest, MissingVolumeAsksForADisk) {
    split();
    fs::path second = dir / "vol" / "PKG.-02";
    // The second volume is moved outside the set; each of the three calls below looks for it.
    fs::rename(second, dir / "aside");

    // Cancel at the prompt: -30, no output.
    ui.answers = {VNL_IDCANCEL};
    CombineCall cancelled(path("vol/PKG"), path("out"));
    EXPECT_EQ(cancelled.result, VNL_CANCELLED);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Change Disk");
    EXPECT_EQ(ui.boxes[0].text, "Please insert disk # 02 and click OK to continue");
    EXPECT_EQ(ui.beeps.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "out" / "PKG.VNL"));

    // OK with the disk still missing: 71, the not-found message, the part joined so far is kept.
    ui.boxes.clear();
    CombineCall missing(path("vol/PKG"), path("out"));
    EXPECT_EQ(missing.result, VNL_COMPONENT_MISSING);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].caption, "ERROR");
    // The message names the last-volume form PKG._02, although the volume moved aside was PKG.-02.
    EXPECT_EQ(ui.boxes[1].text, "VNL component file not found: " + path("vol/PKG._02"));
    EXPECT_EQ(fs::file_size(dir / "out" / "PKG.VNL"), fs::file_size(dir / "vol" / "PKG.-01"));

    // The volume arrives while the prompt is up: the join goes on.
    ui.boxes.clear();
    // The output left by the previous call brings up the replace warning first, so Yes precedes
    // OK. on_box moves the volume back while Change Disk is shown.
    ui.answers = {VNL_IDYES, VNL_IDOK}; // replace the partial output; the disk is in
    ui.on_box = [&](const RecordedBox& box) {
        if (box.caption == "Change Disk") fs::rename(dir / "aside", second);
    };
    CombineCall inserted(path("vol/PKG"), path("out"));
    EXPECT_EQ(inserted.result, VNL_OK);
    EXPECT_EQ(read_bytes(dir / "out" / "PKG.VNL"), archive);
}

TEST_F(CombineTest, FirstVolumeMustStartASet) {
    split();
    // A plain archive where the first volume should be.
    write_bytes(dir / "vol" / "PKG.-01", archive);
    CombineCall plain(path("vol/PKG"), path("out"));
    EXPECT_EQ(plain.result, VNL_NOT_VNL_FILE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "ERROR");
    EXPECT_EQ(ui.boxes[0].text, path("vol/PKG.-01") + " is not a valid VNL component file.");
    EXPECT_FALSE(fs::exists(dir / "out" / "PKG.VNL"));

    // The self-extracting first volume is not part of the set under its ".EXE" name.
    fs::remove(dir / "vol" / "PKG.-01");
    ui.boxes.clear();
    ui.answers = {VNL_IDCANCEL};
    CombineCall none(path("vol/PKG"), path("out"));
    EXPECT_EQ(none.result, VNL_CANCELLED);
    EXPECT_EQ(ui.boxes.at(0).text, "Please insert disk # 01 and click OK to continue");
}

TEST_F(CombineTest, ExistingOutputIsReplacedOnlyAfterYes) {
    split();
    write_bytes(dir / "out" / "PKG.VNL", {'o', 'l', 'd'});
    ui.answers = {VNL_IDNO};
    CombineCall kept(path("vol/PKG"), path("out"));
    EXPECT_EQ(kept.result, VNL_ANSWERED_NO);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "WARNING");
    EXPECT_EQ(ui.boxes[0].text,
              "Are you sure you wish to replace " + (dir / "out" / "PKG.VNL").string() + " ?");
    EXPECT_EQ(ui.boxes[0].style & VNL_MB_BUTTONS_MASK, unsigned{VNL_MB_YESNO});
    EXPECT_EQ(read_bytes(dir / "out" / "PKG.VNL"), (Bytes{'o', 'l', 'd'}));

    ui.answers = {VNL_IDYES};
    CombineCall replaced(path("vol/PKG"), path("out"));
    EXPECT_EQ(replaced.result, VNL_OK);
    EXPECT_EQ(read_bytes(dir / "out" / "PKG.VNL"), archive);

    CombineCall no_folder(path("vol/PKG"), path("nowhere"));
    EXPECT_EQ(no_folder.result, VNL_VOLUME_CREATE_FAILED);
}

TEST_F(CombineTest, WriteFailureRemovesTheOutput) {
    if (kWindows) GTEST_SKIP() << "Windows has no per-process file size limit to make the writes fail";
    split();
    // Files may grow to 2 KB only: the join's writes fail beyond that.
    std::unique_ptr<CombineCall> call;
    {
        FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.active());
        call = std::make_unique<CombineCall>(path("vol/PKG"), path("out"));
    }
    EXPECT_EQ(call->result, VNL_REPLACE_FAILED);
    EXPECT_FALSE(fs::exists(dir / "out" / "PKG.VNL"));
}

TEST_F(CombineTest, AbortAtAProgressStepRemovesTheOutput) {
    // The set is one 150 KB item, 153,600 bytes plus a header, and 153,600 >> 16 is 2, so each
    // progress step is 100 / 2 = 50.
    archive = stored_item("BIG.DAT", filler(150 * 1024));
    split(64);
    // The next message pump reports an abort, and the Abort operation? prompt that follows is
    // answered Yes.
    ui.abort_next_pumps(1);
    ui.answers = {VNL_IDYES};
    CombineCall call(path("vol/PKG"), path("out"), VNLF_PROGRESS);
    EXPECT_EQ(call.result, VNL_ABORTED);
    EXPECT_EQ(ui.boxes.at(0).text, "Abort operation?");
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress_pairs()[0], std::make_pair(uintptr_t{1}, intptr_t{50}))
        << "two units: set size >> 16";
    EXPECT_FALSE(fs::exists(dir / "out" / "PKG.VNL"));
}

TEST_F(CombineTest, SetWithoutItsLastVolumeIsNotJoined) {
    Bytes first = stored_item("A.DAT", filler(100));
    // Byte 3 set to 5 is the mark VNL_SPLIT gives a first volume, so this single item passes as
    // the first volume of a set that has no last volume.
    first[3] = 5;
    fs::create_directories(dir / "vol");
    write_bytes(dir / "vol" / "PKG.-01", first);
    // PKG.-02 to PKG.-99 exist but none is in last-volume form, so the test expects PKG._99 to be
    // reported missing.
    for (int n = 2; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "PKG.-%02d", n);
        write_bytes(dir / "vol" / name, filler(10));
    }
    CombineCall call(path("vol/PKG"), dir.string());
    EXPECT_EQ(call.result, VNL_COMPONENT_MISSING);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "VNL component file not found: " + path("vol/PKG._99"));
}

TEST_F(CombineTest, ArchiveStartingWithZerosComesBackUnchanged) {
    // Zeros hold no signature, so the split has nothing to mark, and the join must pass byte 3
    // through unchanged.
    archive = Bytes(3000, 0);
    split(1);
    EXPECT_EQ(read_bytes(dir / "vol" / "PKG.-01")[3], 0) << "nothing to mark";
    CombineCall call(path("vol/PKG"), path("out"));
    ASSERT_EQ(call.result, VNL_OK);
    EXPECT_EQ(read_bytes(dir / "out" / "PKG.VNL"), archive);
}

} // namespace
} // namespace orvan::testing
