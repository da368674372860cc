// Pack sessions: a set of files packed through one working copy gives the archive, the results and the boxes
// that one VNL_PACK per file gives, and the archive changes only when the session is committed.
#include "writer_test.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace orvan::testing {
namespace {

// One file to pack, with the method and flags passed for it both as a separate pack and inside a
// session.
struct Step {
    std::string file;
    int method;
    int flags;
};

// The result of each step in order, plus every box recorded over the whole run, so the two ways
// can be compared as a whole.
struct Outcome {
    std::vector<int> results;
    std::vector<RecordedBox> boxes;
};

class PackSessionTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        std::filesystem::create_directories("in/a");
        std::filesystem::create_directories("in/b");
        // Two inputs share the name clientes.sap in different folders, vazio.dat is empty and
        // PRODUTO.SAP is upper case; the cases rely on these for replacement, empty items and name
        // matching.
        files_ = {{"in/a/clientes.sap", mixed_content(30000, 1)},
                  {"in/b/clientes.sap", mixed_content(5000, 2)},
                  {"in/a/vazio.dat", {}},
                  {"in/a/exato.bin", mixed_content(1024, 3)},
                  {"in/b/grande.dat", mixed_content(200000, 4)},
                  {"in/a/PRODUTO.SAP", mixed_content(900, 5)}};
        for (const auto& [name, content] : files_) {
            write_bytes(name, content);
            // All files get the same fixed local time, so both runs store identical timestamps;
            // setup fails if the time cannot be set.
            ASSERT_TRUE(set_local_mtime(name, 2008, 10, 15, 14, 30, 4));
        }
    }

    // The zeroed 300-byte buffer with at most 255 characters copied stays null-terminated for
    // VNL_PACKADD.
    int pack_in_session(const std::string& file, int method, int flags) {
        char buffer[300] = {};
        std::strncpy(buffer, file.c_str(), 255);
        return VNL_PACKADD(buffer, method, flags);
    }
    // The archive name is read back from the buffer after VNL_PACKBEGIN because the call can
    // rewrite it, for example by adding ".vnl". The folder is passed empty.
    int begin(const std::string& archive, int flags = 0) {
        char archive_buffer[300] = {}, folder[300] = {};
        std::strncpy(archive_buffer, archive.c_str(), 255);
        int result = VNL_PACKBEGIN(archive_buffer, folder, flags);
        archive_back = archive_buffer;
        return result;
    }

    // The steps as separate packs into `archive`.
    Outcome one_pack_each(const std::string& archive, const std::vector<Step>& steps) {
        // Boxes are reset so the outcome holds only the boxes from these steps.
        hooks.reset();
        Outcome outcome;
        for (const Step& step : steps)
            outcome.results.push_back(pack(step.file, archive, step.method, step.flags));
        outcome.boxes = boxes();
        return outcome;
    }
    // The same steps in one session, committed.
    Outcome one_session(const std::string& archive, const std::vector<Step>& steps) {
        hooks.reset();
        Outcome outcome;
        // EXPECT is used rather than ASSERT because ASSERT cannot return from a function that
        // returns a value.
        EXPECT_EQ(begin(archive), 0);
        for (const Step& step : steps)
            outcome.results.push_back(pack_in_session(step.file, step.method, step.flags));
        // Passing 1 commits the session; the test below drops a session with 0.
        EXPECT_EQ(VNL_PACKEND(1), 0);
        outcome.boxes = boxes();
        return outcome;
    }

    std::vector<std::pair<std::string, Bytes>> files_;
};

// The stat result is not checked; if it fails, info stays zeroed and the mode is 0.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode;
}

constexpr int kDeflate = VNL_METHOD_DEFLATE;
constexpr int kStore = VNL_METHOD_STORE;
constexpr int kVnlAdd = VNLF_PROGRESS | VNLF_REPLACE; // what `vnl add` passes

// The starting archives the table below packs into.
Bytes start_archive(const std::string& start, const Bytes& two_items) {
    Bytes bytes = two_items;
    if (start == "none") return {};
    if (start == "empty") bytes.clear();
    // Four zero bytes and then two more follow the last item.
    if (start == "zeros then more") bytes.insert(bytes.end(), {0, 0, 0, 0, 'x', 'y'});
    if (start == "damaged") bytes.insert(bytes.end(), {'Z', 'R'});
    return bytes;
}

TEST_F(PackSessionTest, SessionGivesTheArchiveOfOnePackPerFile) {
    make_archive("two.vnl", {{"clientes.sap", "an older client table"}, {"outro.txt", "another file"}});
    const Bytes two_items = read_bytes("two.vnl");

    const struct {
        const char* name;
        const char* start; // "none", "empty", "two items", "zeros then more", "damaged"
        std::vector<Step> steps;
    } cases[] = {
        {"vnl add into a new archive: a later file of the same name replaces the earlier one",
         "none",
         {{"in/a/clientes.sap", kDeflate, kVnlAdd},
          {"in/a/vazio.dat", kDeflate, kVnlAdd},
          {"in/b/clientes.sap", kDeflate, kVnlAdd},
          {"in/a/exato.bin", kDeflate, kVnlAdd | VNLF_FAST},
          {"in/b/grande.dat", kDeflate, kVnlAdd | VNLF_MAX}}},
        {"replacing items of an existing archive, stored and with paths",
         "two items",
         {{"in/a/clientes.sap", kStore, kVnlAdd},
          {"in/a/produto.sap", kDeflate, kVnlAdd | VNLF_STOREPATH},
          {"in/a/PRODUTO.SAP", kDeflate, kVnlAdd | VNLF_STOREPATH},
          {"in/b/grande.dat", kStore, kVnlAdd | VNLF_STOREPATH | VNLF_HIDDEN}}},
        {"keeping existing items (-k)",
         "two items",
         {{"in/a/clientes.sap", kDeflate, VNLF_SKIPEXISTING},
          {"in/a/exato.bin", kDeflate, VNLF_SKIPEXISTING},
          {"in/a/exato.bin", kDeflate, VNLF_SKIPEXISTING}}},
        {"an existing item without replace: the File exists box, or quiet",
         "two items",
         {{"in/a/clientes.sap", kDeflate, 0}, {"in/b/clientes.sap", kDeflate, VNLF_QUIET}}},
        {"appending without a look, twice the same",
         "empty",
         {{"in/a/exato.bin", kDeflate, VNLF_APPEND}, {"in/a/exato.bin", kDeflate, VNLF_APPEND}}},
        {"after four zero bytes nothing appended is found again",
         "zeros then more",
         {{"in/a/exato.bin", kDeflate, kVnlAdd}, {"in/a/exato.bin", kDeflate, kVnlAdd}}},
        {"a damaged archive: found before the damage, a header error after it",
         "damaged",
         {{"in/a/exato.bin", kDeflate, VNLF_APPEND},
          {"in/b/clientes.sap", kDeflate, VNLF_SKIPEXISTING},
          {"in/a/exato.bin", kDeflate, VNLF_SKIPEXISTING}}},
    };
    // Both ways start from the same archive under the same name, so that the boxes name the same path.
    auto start = [&](const std::string& how) {
        // Removing first means "none" truly starts with no file, and every other start overwrites
        // a clean slate.
        std::filesystem::remove("pkg.vnl");
        if (how != "none") write_bytes("pkg.vnl", start_archive(how, two_items));
    };
    start("none");
    // The listing is taken while pkg.vnl is absent, so after each case it shows whether any
    // working copy remains.
    const std::vector<std::string> entries = folder_entries(".");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.start);
        Outcome old_way = one_pack_each("pkg.vnl", c.steps);
        const Bytes old_bytes = read_bytes("pkg.vnl");
        // The mode is also compared, so committing a session must leave the same permissions as
        // separate packs.
        const mode_t old_mode = mode_of("pkg.vnl");
        start(c.start);
        Outcome new_way = one_session("pkg.vnl", c.steps);
        EXPECT_EQ(new_way.results, old_way.results);
        EXPECT_EQ(new_way.boxes, old_way.boxes);
        EXPECT_EQ(read_bytes("pkg.vnl"), old_bytes);
        EXPECT_EQ(mode_of("pkg.vnl"), old_mode);
        // The archive is removed so the listing can equal the baseline taken without it.
        std::filesystem::remove("pkg.vnl");
        EXPECT_EQ(folder_entries("."), entries); // no working copy left
    }
}

TEST_F(PackSessionTest, StoredPathsFromARecordedFolderAndEncryptedItems) {
    const std::vector<Step> steps = {{"in/a/clientes.sap", kDeflate, kVnlAdd | VNLF_STOREPATH | VNLF_ENCRYPT},
                                     {"in/b/grande.dat", kStore, kVnlAdd | VNLF_STOREPATH | VNLF_ENCRYPT},
                                     {"in/a/vazio.dat", kDeflate, kVnlAdd | VNLF_STOREPATH}};
    // The key and recorded folder are set once and apply to both runs.
    VNL_CRYPTKEY("Orvan-2008!");
    VNL_RELATIVEPATH("dados", 1);
    one_pack_each("old.vnl", steps);
    Outcome new_way = one_session("new.vnl", steps);
    // Only the session's results are checked here; the separate packs serve as the byte reference.
    EXPECT_EQ(new_way.results, (std::vector<int>{0, 0, 0}));

    // The encryption headers begin with random bytes; everything else is the same.
    Bytes old_bytes = read_bytes("old.vnl"), new_bytes = read_bytes("new.vnl");
    ASSERT_EQ(new_bytes.size(), old_bytes.size());
    DecodedArchive decoded = decode_archive(new_bytes, "Orvan-2008!");
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.items.size(), 3u);
    for (const DecodedItem& item : decoded.items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.error, "");
        EXPECT_EQ(item.directory, "dados\\");
        if (!item.encrypted()) continue;
        EXPECT_TRUE(item.check_byte_ok);
        // The 12 random bytes start right after the fixed 40 bytes, the name and the directory.
        // For clientes.sap (12 characters) in "dados\" (6), that is item.offset + 58.
        size_t header = item.offset + 40 + item.name.size() + item.directory.size();
        // Both archives have the same size and layout, so the same offsets are cleared in each.
        std::fill_n(old_bytes.begin() + static_cast<long>(header), 12, 0);
        std::fill_n(new_bytes.begin() + static_cast<long>(header), 12, 0);
    }
    EXPECT_EQ(new_bytes, old_bytes);
    // Item 1 is grande.dat, stored and encrypted; decoding it with the key must give the original
    // 200000 bytes.
    EXPECT_EQ(decoded.items[1].content, files_[4].second);
}

TEST_F(PackSessionTest, ArchiveChangesOnlyWhenTheSessionIsCommitted) {
    make_archive("pkg.vnl", {{"A.TXT", "first"}});
    const Bytes before = read_bytes("pkg.vnl");

    // A file that cannot be opened fails alone; dropping the session leaves the archive as it was.
    ASSERT_EQ(begin("pkg.vnl"), 0);
    EXPECT_EQ(pack_in_session("in/a/clientes.sap", kDeflate, kVnlAdd), 0);
    EXPECT_EQ(pack_in_session("in/a/missing.sap", kDeflate, kVnlAdd), VNL_OPEN_FILE_FAILED);
    EXPECT_EQ(boxes(),
              (std::vector<RecordedBox>{{"Error opening file: in/a/missing.sap", "ERROR", kErrorBox}}));
    // Until VNL_PACKEND, the session works only on its copy, so the archive keeps its old bytes
    // even after a successful add.
    EXPECT_EQ(read_bytes("pkg.vnl"), before);
    EXPECT_EQ(VNL_PACKEND(0), 0);
    EXPECT_EQ(read_bytes("pkg.vnl"), before);
    // The listing proves the dropped session's working copy is gone as well.
    EXPECT_EQ(folder_entries("."), (std::vector<std::string>{"A.TXT", "in", "pkg.vnl", "tmp"}));

    // A new archive dropped is no file at all; ".vnl" is appended as VNL_PACK appends it.
    ASSERT_EQ(begin("novo"), 0);
    // "novo" has no extension, so ".vnl" is added and written back through the buffer.
    EXPECT_EQ(archive_back, "novo.vnl");
    EXPECT_EQ(pack_in_session("in/a/exato.bin", kDeflate, kVnlAdd), 0);
    EXPECT_EQ(VNL_PACKEND(0), 0);
    // A dropped session for an archive that did not exist leaves no file at all.
    EXPECT_FALSE(std::filesystem::exists("novo.vnl"));

    // An aborted pack takes its partial item out of the copy; the session goes on and is committed.
    hooks.reset();
    // The abort comes at the first pump call, and the box it raises is answered with VNL_IDYES.
    hooks.abort_at_pump_calls(1);
    hooks.answer({VNL_IDYES});
    ASSERT_EQ(begin("pkg.vnl"), 0);
    EXPECT_EQ(pack_in_session("in/b/grande.dat", kStore, kVnlAdd), VNL_ABORTED);
    // Zero turns the abort off, so the next add completes normally.
    hooks.abort_at_pump_calls(0);
    EXPECT_EQ(pack_in_session("in/a/exato.bin", kDeflate, kVnlAdd), 0);
    EXPECT_EQ(VNL_PACKEND(1), 0);
    // The committed archive is compared with a single pack of exato.bin into the original, which
    // shows the aborted grande.dat left nothing behind.
    std::filesystem::copy_file("pkg.vnl", "committed.vnl");
    write_bytes("pkg.vnl", before);
    ASSERT_EQ(pack("in/a/exato.bin", "pkg.vnl", kDeflate, kVnlAdd), 0);
    EXPECT_EQ(read_bytes("committed.vnl"), read_bytes("pkg.vnl"));
}

TEST_F(PackSessionTest, RefusalsOfSessionsAndOfTheirOwnFiles) {
    // With no session begun, both adding and ending fail with VNL_OPEN_WORKCOPY_FAILED.
    EXPECT_EQ(pack_in_session("in/a/exato.bin", kDeflate, 0), VNL_OPEN_WORKCOPY_FAILED);
    EXPECT_EQ(VNL_PACKEND(1), VNL_OPEN_WORKCOPY_FAILED);

    std::filesystem::create_directory("folder.vnl");
    EXPECT_EQ(begin("folder.vnl"), VNL_OPEN_ARCHIVE_FAILED);
    EXPECT_EQ(boxes(), (std::vector<RecordedBox>{{"Error opening archive: folder.vnl", "ERROR", kErrorBox}}));
    write_text("afile", "a file where a folder should be");
    // "afile" is a plain file, so afile/sub cannot be made; VNLF_QUIET keeps this failure from
    // adding a box.
    EXPECT_EQ(begin("afile/sub/pkg.vnl", VNLF_QUIET), VNL_MKDIR_FAILED);

    // Neither the archive nor the session's working copy can go into the archive.
    make_archive("pkg.vnl", {{"A.TXT", "first"}});
    ASSERT_EQ(begin("pkg.vnl", VNLF_QUIET), 0);
    // A different spelling of the archive's own path is still recognised as the archive.
    EXPECT_EQ(pack_in_session("./pkg.vnl", kDeflate, VNLF_QUIET), VNL_SAME_ARCHIVE);
    int working_copies = 0;
    for (const std::string& entry : folder_entries(".")) {
        // Only entries whose names start with "VNL" are taken as the session's working copy; no
        // folder was given, so it sits in the current directory.
        if (entry.rfind("VNL", 0) != 0) continue;
        ++working_copies;
        EXPECT_EQ(pack_in_session(entry, kDeflate, VNLF_QUIET), VNL_SAME_ARCHIVE) << entry;
    }
    // While the session is open, exactly one working copy exists, and it too is refused as input.
    EXPECT_EQ(working_copies, 1);
    EXPECT_EQ(VNL_PACKEND(0), 0);
}

} // namespace

} // namespace orvan::testing
