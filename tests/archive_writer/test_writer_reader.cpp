// What the writer packs, the reader lists and extracts: every method, level and encryption choice.
#include "writer_test.h"

#include <cstring>
#include <filesystem>

namespace orvan::testing {
namespace {

class WriterReaderTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        VNL_USETHOOKS(&reader_hooks.table());
    }
    void TearDown() override {
        VNL_RESETDLL();
        VNL_USETHOOKS(nullptr);
        WriterTest::TearDown();
    }
    HooksRecorder reader_hooks;
};

TEST_F(WriterReaderTest, ReaderExtractsWhatTheWriterPacked) {
    const Bytes content = mixed_content(200000, 9);
    const std::string key = "chave";
    VNL_CRYPTKEY(key.c_str());
    VNL_DECRYPTKEY(key.c_str());
    std::vector<std::string> names;
    for (int method : {VNL_METHOD_DEFLATE, VNL_METHOD_STORE})
        for (int level : {0, VNLF_FAST, VNLF_MAX})
            for (int encrypt : {0, VNLF_ENCRYPT}) {
                std::string name = "F" + std::to_string(names.size()) + ".DAT";
                write_bytes(name, content);
                ASSERT_EQ(pack(name, "both.vnl", method, level | encrypt | VNLF_QUIET), 0) << name;
                names.push_back(name);
            }
    std::filesystem::create_directory("out");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        char name_buffer[260], directory[260] = "\\";
        std::strcpy(name_buffer, name.c_str());
        EXPECT_EQ(VNL_UNPACK(name_buffer, directory, "both.vnl", "out/", VNLF_QUIET | VNLF_OVERWRITE), 0);
        EXPECT_EQ(read_bytes("out/" + name), content);
    }
    VNL_ITEM_RECORD record;
    char none[260] = "", no_directory[260] = "";
    size_t listed = 0;
    while (VNL_GETNEXTITEM(none, no_directory, "both.vnl", &record) == 0) ++listed;
    EXPECT_EQ(listed, names.size());
    EXPECT_TRUE(reader_hooks.boxes.empty());
}

} // namespace

} // namespace orvan::testing
