// A closed table is one self-contained file: packed with the writer library, extracted elsewhere with the
// reader library and opened there, it gives the same records and memos.
#include "tables.h"
#include "vornel.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace orvan::tables;
using orvan::store::Table;
using orvan::testing::WorkFolder;

namespace orvan::testing {
namespace {

// Copies record_size bytes starting at buffer(), so the snapshot stays as it is when the buffer is
// cleared and refilled for the next record.
std::vector<uint8_t> record_of(const Table& t) { return {t.buffer(), t.buffer() + t.layout().record_size}; }

} // namespace

TEST(PackedTable, ExtractedElsewhereGivesTheSameRecords) {
    WorkFolder folder;
    std::filesystem::create_directory("tmp");
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> memos;
    {
        // The table lives only inside this block, so it is destroyed before the folder is listed
        // and packed.
        Table t(kClicom);
        ASSERT_EQ(t.create(), 0);
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.begin_buffered(), 0);
        // Writes 300 records with IDs 900001 to 900300. The OBS memo is id*10 characters long, 10
        // to 3000, and repeats one letter picked by id % 26. For example, id 27 gives 270 'b's.
        for (int32_t id = 1; id <= 300; ++id) {
            t.clear();
            Client& c = t.rec<Client>();
            c.ID = 900000 + id;
            c.CGCPF = "CNPJ " + std::to_string(id);
            c.NOME = "Cliente n\xBA " + std::to_string(id);
            c.RAZAO = "Com\xE9rcio de Confec\xE7\xF5"
                      "es Ltda";
            c.LIMCRED = id * 1.25;
            c.PRINC_PRODU[2] = "cal\xE7"
                               "as";
            t.memo(CLIENT_MEMO_OBS) = std::string(id * 10, static_cast<char>('a' + id % 26));
            t.memo(CLIENT_MEMO_I_BAN) = "Banco " + std::to_string(id);
            ASSERT_EQ(t.add(), 0);
            // The expected record and memos are taken after add(), so they hold whatever add left
            // in the buffer.
            records.push_back(record_of(t));
            memos.push_back(t.memo(CLIENT_MEMO_OBS) + "|" + t.memo(CLIENT_MEMO_I_BAN));
        }
        ASSERT_EQ(t.close(), 0); // ends the buffered stretch
    }
    // Only the table file itself is there to pack.
    for (const auto& entry : std::filesystem::directory_iterator("tmp"))
        EXPECT_EQ(entry.path().filename(), "clientes.sap");

    // The VNL calls take writable 260-byte char arrays rather than string literals; tmp_folder is
    // left empty.
    char file[260] = "tmp/clientes.sap", archive[260] = "pkg.vnl", tmp_folder[260] = "";
    ASSERT_EQ(VNL_PACK(file, archive, tmp_folder, VNL_METHOD_DEFLATE, VNLF_QUIET), VNL_OK);
    // Deleting tmp before unpacking means the table opened below can only have come from the
    // archive.
    std::filesystem::remove_all("tmp");

    std::filesystem::create_directory("elsewhere");
    char name[260] = "clientes.sap", directory[260] = "";
    ASSERT_EQ(VNL_UNPACK(name, directory, "pkg.vnl", "elsewhere", VNLF_QUIET | VNLF_OVERWRITE), VNL_OK);
    VNL_RESETDLL();
    std::vector<std::filesystem::path> extracted;
    for (const auto& entry : std::filesystem::directory_iterator("elsewhere"))
        extracted.push_back(entry.path());
    ASSERT_EQ(extracted.size(), 1u);

    Table t(kClicom);
    // set_name points the table at the extracted file instead of the path kClicom gives it.
    t.set_name(extracted[0].string());
    ASSERT_EQ(t.open(), 0) << t.error_text();
    EXPECT_EQ(t.count(), 300);
    // The KEYID walk returns rows in ascending ID order, which is also the order they were added,
    // so the i-th row lines up with records[i] and memos[i].
    ASSERT_EQ(t.set_key_first(Client::KEYID), 0);
    std::size_t i = 0;
    while (t.next() == 0) {
        ASSERT_LT(i, records.size());
        EXPECT_EQ(record_of(t), records[i]) << i;
        EXPECT_EQ(t.memo(CLIENT_MEMO_OBS) + "|" + t.memo(CLIENT_MEMO_I_BAN), memos[i]) << i;
        ++i;
    }
    // This catches rows missing from the extracted file, which the loop alone would not notice.
    EXPECT_EQ(i, records.size());
}

} // namespace orvan::testing
