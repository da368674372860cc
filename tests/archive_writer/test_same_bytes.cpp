// The archive is the same on every system: the same files packed with the same arguments give the same
// bytes on Linux and on Windows. Both builds run this test against one archive kept beside it
// (fixtures/same_on_both.vnl), so a byte that one system writes differently fails there: the stored
// directories with either separator, the DOS date and time of the files, sizes, CRCs, levels and
// attribute flags. (Encrypted items differ between any two packs, by the random bytes of their encryption
// headers, and are left out.)
#include "writer_test.h"

#include "content.h"
#include "test_platform.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvan::testing {
namespace {

using SameBytesTest = WriterTest;

TEST_F(SameBytesTest, PackingTheSameFilesGivesTheArchiveOfTheOtherSystem) {
    std::filesystem::create_directory("dados");
    const std::string native = std::string("dados") + kPathSeparator; // "dados\" on Windows
    // clang-format off
    const struct {
        std::string file;
        std::string content;
        int method;
        int flags;
    } cases[] = {
        {native + "clientes.sap", mixed_string(150000, 3), VNL_METHOD_DEFLATE, VNLF_STOREPATH | VNLF_MAX},
        {"dados/produtos.sap",    mixed_string(40000, 4),  VNL_METHOD_DEFLATE, VNLF_STOREPATH | VNLF_FAST},
        {"pedidos.txt",           std::string(5000, 'p'),  VNL_METHOD_DEFLATE, 0},
        {"logo2.wmf",             mixed_string(3000, 5),   VNL_METHOD_STORE,   VNLF_READONLY | VNLF_HIDDEN},
        {native + "vazio.sap",    "",                      VNL_METHOD_STORE,   VNLF_STOREPATH},
    };
    // clang-format on
    for (const auto& c : cases) {
        write_text(c.file, c.content);
        // A local time, which the item holds as DOS date and time whatever the machine's time zone.
        ASSERT_TRUE(set_local_mtime(c.file, 2024, 5, 17, 14, 30, 12)) << c.file;
        ASSERT_EQ(pack(c.file, "same.vnl", c.method, c.flags), VNL_OK) << c.file;
    }
    const std::string fixture = ORVANCOM_ARCHIVE_FIXTURES "/same_on_both.vnl";
    Bytes packed = read_bytes("same.vnl");
    Bytes expected = read_bytes(fixture);
    if (packed != expected) {
        write_bytes(fixture + ".actual", packed);
        FAIL() << "the archive differs from " << fixture << "; what was packed is in " << fixture
               << ".actual";
    }
}

} // namespace
} // namespace orvan::testing
