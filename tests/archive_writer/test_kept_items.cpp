// Kept deflate streams: a file packed a second time leaves its stream, a file packed again with the same
// bytes takes it, and the
// archives are byte for byte those that deflating every file gives; a file with other bytes, an encrypted
// item or a stream beyond the bounds never takes or leaves a kept stream.
#include "writer_test.h"

#include "content.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvan::testing {
namespace {

constexpr int kDefaultBound = 64 << 20;
constexpr size_t kChunk = 1 << 16; // the piece the library reads a file in

int held() { return VNL_PACKCACHE(-1); }

class KeptItemsTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        VNL_PACKCACHE(0); // every test starts without kept streams
        VNL_PACKCACHE(kDefaultBound);
        VNL_PINIT_MP(&window_tag_); // progress messages are sent, and recorded
    }
    void TearDown() override {
        VNL_PACKCACHE(kDefaultBound);
        WriterTest::TearDown();
    }

    void write_file(const std::string& name, const Bytes& content) {
        write_bytes(name, content);
        ASSERT_TRUE(set_local_mtime(name, 2026, 12, 13, 10, 20, 30));
    }
    // The compressed size of the archive's only item.
    uint32_t stream_size(const std::string& archive) {
        DecodedArchive decoded = decode_archive(read_bytes(archive));
        EXPECT_EQ(decoded.items.size(), 1u);
        return decoded.items.empty() ? 0 : decoded.items[0].compressed_size;
    }

  private:
    int window_tag_ = 0;
};

// A head office's packages: shared files and a representative's own ones interleaved, at two levels, packed
// with the streams kept from package to package and again with none; and once through a pack session.
TEST_F(KeptItemsTest, PackagesHoldTheSameBytesAsWithoutKeptStreams) {
    write_file("produto.sap", mixed_content(300000, 1));
    write_file("acessori.sap", mixed_content(kChunk, 2)); // exactly one chunk
    write_file("logo2.wmf", mixed_content(7000, 3));
    write_file("vazio.sap", {});
    const std::vector<std::string> order = {"produto.sap", "acessori.sap", "clientes.sap",
                                            "vazio.sap",   "ctr.sap",      "logo2.wmf"};
    const auto make_packages = [&](const std::string& prefix) {
        for (int rep = 1; rep <= 3; ++rep) {
            write_file("clientes.sap", mixed_content(90000 + rep, 10 + rep));
            write_file("ctr.sap", mixed_content(kChunk, 20 + rep)); // the size of acessori.sap
            for (int level : {VNLF_MAX, VNLF_FAST}) {
                const std::string package =
                    prefix + std::to_string(rep) + "_" + std::to_string(level) + ".adm";
                for (const std::string& file : order)
                    ASSERT_EQ(pack(file, package, VNL_METHOD_DEFLATE, VNLF_QUIET | level), VNL_OK) << file;
            }
        }
    };
    make_packages("kept");
    EXPECT_GT(held(), 0);
    // A pack session takes kept streams too.
    char archive[300] = "session.adm", folder[300] = "";
    ASSERT_EQ(VNL_PACKBEGIN(archive, folder, VNLF_QUIET), VNL_OK);
    for (const std::string& file : order) {
        char buffer[300] = {};
        std::strncpy(buffer, file.c_str(), 255);
        ASSERT_EQ(VNL_PACKADD(buffer, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_FAST), VNL_OK) << file;
    }
    ASSERT_EQ(VNL_PACKEND(1), VNL_OK);

    VNL_PACKCACHE(0);
    make_packages("fresh");
    for (int rep = 1; rep <= 3; ++rep)
        for (int level : {VNLF_MAX, VNLF_FAST}) {
            const std::string name = std::to_string(rep) + "_" + std::to_string(level) + ".adm";
            EXPECT_EQ(read_bytes("kept" + name), read_bytes("fresh" + name)) << name;
        }
    EXPECT_EQ(read_bytes("session.adm"), read_bytes("fresh3_" + std::to_string(VNLF_FAST) + ".adm"));
}

// Rewritten within the same second with the same size and the same first chunk, a file is told apart by
// its bytes: the package carries the new bytes, and the progress messages are those of one pass.
TEST_F(KeptItemsTest, AFileRewrittenWithOtherBytesOfTheSameSizeIsDeflatedAnew) {
    const Bytes original = mixed_content(4 * kChunk + 1000, 7);
    struct Case {
        const char* what;
        size_t at; // the byte that changes
    } cases[] = {{"in the last chunk", original.size() - 1},
                 {"in the second chunk", kChunk + 5},
                 {"in the last full chunk", 4 * kChunk - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VNL_PACKCACHE(0);
        VNL_PACKCACHE(kDefaultBound);
        write_file("produto.sap", original);
        ASSERT_EQ(pack("produto.sap", "zero.adm", VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX), VNL_OK);
        ASSERT_EQ(pack("produto.sap", "first.adm", VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX), VNL_OK);
        ASSERT_GT(held(), 0);
        Bytes changed = original;
        changed[c.at] ^= 0x5A;
        write_file("produto.sap", changed);

        hooks.reset();
        ASSERT_EQ(
            pack("produto.sap", "second.adm", VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX | VNLF_PROGRESS),
            VNL_OK);
        const auto progress = hooks.progress_pairs();
        EXPECT_EQ(progress.size(), 5u); // four steps and the end message
        DecodedArchive decoded = decode_archive(read_bytes("second.adm"));
        ASSERT_EQ(decoded.items.size(), 1u);
        EXPECT_EQ(decoded.items[0].content, changed);

        VNL_PACKCACHE(0);
        hooks.reset();
        ASSERT_EQ(pack("produto.sap", "fresh.adm", VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX | VNLF_PROGRESS),
                  VNL_OK);
        EXPECT_EQ(read_bytes("second.adm"), read_bytes("fresh.adm"));
        EXPECT_EQ(progress, hooks.progress_pairs());
        std::filesystem::remove("zero.adm");
        std::filesystem::remove("first.adm");
        std::filesystem::remove("second.adm");
        std::filesystem::remove("fresh.adm");
    }
}

// A reused stream sends the progress of one pass too, and an abort during the check leaves no item.
TEST_F(KeptItemsTest, ATakenStreamSendsTheProgressOfOnePassAndCanBeAborted) {
    write_file("produto.sap", mixed_content(3 * kChunk + 10, 8));
    hooks.reset();
    ASSERT_EQ(pack("produto.sap", "fresh.adm", VNL_METHOD_DEFLATE, VNLF_PROGRESS), VNL_OK);
    const auto one_pass = hooks.progress_pairs();
    ASSERT_EQ(one_pass.size(), 4u); // three steps and the end message
    ASSERT_EQ(pack("produto.sap", "second.adm", VNL_METHOD_DEFLATE, 0), VNL_OK); // leaves its stream
    ASSERT_GT(held(), 0);

    hooks.reset();
    ASSERT_EQ(pack("produto.sap", "kept.adm", VNL_METHOD_DEFLATE, VNLF_PROGRESS), VNL_OK);
    EXPECT_EQ(hooks.progress_pairs(), one_pass);
    EXPECT_EQ(read_bytes("kept.adm"), read_bytes("fresh.adm"));

    hooks.reset();
    hooks.abort_at_pump_calls(2, 1);
    hooks.answer({VNL_IDYES});
    EXPECT_EQ(pack("produto.sap", "aborted.adm", VNL_METHOD_DEFLATE, VNLF_PROGRESS), VNL_ABORTED);
    EXPECT_FALSE(std::filesystem::exists("aborted.adm"));
}

// An encrypted item's plain stream is not kept, and an encrypted pack takes no kept stream: its data is
// encrypted and the plain packs around it stay plain.
TEST_F(KeptItemsTest, EncryptedItemsNeitherLeaveNorTakeAKeptStream) {
    const Bytes content = mixed_content(150000, 9);
    write_file("clientes.sap", content);
    VNL_CRYPTKEY("segredo");
    ASSERT_EQ(pack("clientes.sap", "sealed1.adm", VNL_METHOD_DEFLATE, VNLF_ENCRYPT), VNL_OK);
    EXPECT_EQ(held(), 0);

    // The encrypted pack did not count as the file's first: its first plain pack keeps nothing yet.
    ASSERT_EQ(pack("clientes.sap", "plain1.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    EXPECT_EQ(held(), 0);
    ASSERT_EQ(pack("clientes.sap", "plain.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    EXPECT_GT(held(), 0);
    ASSERT_EQ(pack("clientes.sap", "sealed2.adm", VNL_METHOD_DEFLATE, VNLF_ENCRYPT), VNL_OK);

    DecodedArchive plain = decode_archive(read_bytes("plain.adm"));
    ASSERT_EQ(plain.items.size(), 1u);
    EXPECT_FALSE(plain.items[0].encrypted());
    EXPECT_EQ(plain.items[0].content, content);
    for (const char* sealed : {"sealed1.adm", "sealed2.adm"}) {
        Bytes bytes = read_bytes(sealed);
        DecodedArchive decoded = decode_archive(bytes, "segredo");
        ASSERT_EQ(decoded.items.size(), 1u) << sealed;
        EXPECT_TRUE(decoded.items[0].encrypted());
        EXPECT_EQ(decoded.items[0].content, content) << sealed;
        // The plain stream appears nowhere in the encrypted archive.
        const std::vector<uint8_t>& stream = plain.items[0].payload;
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), stream.begin(), stream.begin() + 64), bytes.end());
    }
}

// A file packed once keeps nothing, packed twice keeps its stream; beyond the byte bound or the count of
// streams, the least recently used goes; a stream longer than the bound is not kept; 0 lets everything go
// and keeps nothing.
TEST_F(KeptItemsTest, TheBoundsLetTheLeastRecentlyUsedStreamsGo) {
    for (int i = 1; i <= 4; ++i) write_file("f" + std::to_string(i), mixed_content(40000 + 1000 * i, 30 + i));
    uint32_t size[5] = {};
    for (int i = 1; i <= 4; ++i) {
        const std::string file = "f" + std::to_string(i);
        ASSERT_EQ(pack(file, file + "_once.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    }
    EXPECT_EQ(held(), 0);
    for (int i = 1; i <= 4; ++i) {
        const std::string file = "f" + std::to_string(i);
        ASSERT_EQ(pack(file, file + ".adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
        size[i] = stream_size(file + ".adm");
    }
    const int sum = static_cast<int>(size[1] + size[2] + size[3] + size[4]);
    ASSERT_EQ(held(), sum);

    // Room for two streams: f3 and f4, the most recent, stay.
    const int bound = static_cast<int>(size[3] + size[4] + size[1] / 2);
    EXPECT_EQ(VNL_PACKCACHE(bound), static_cast<int>(size[3] + size[4]));
    // f3 used again comes to the front; f1 packed anew pushes out f4, now the least recently used.
    ASSERT_EQ(pack("f3", "again3.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    ASSERT_EQ(pack("f1", "again1.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    EXPECT_EQ(held(), static_cast<int>(size[3] + size[1]));

    // Longer than the bound: packed, not kept.
    write_file("big", mixed_content(static_cast<size_t>(bound) * 4, 40));
    ASSERT_EQ(pack("big", "big_once.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    ASSERT_EQ(pack("big", "big.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    EXPECT_EQ(held(), static_cast<int>(size[3] + size[1]));
    EXPECT_EQ(decode_archive(read_bytes("big.adm")).items.at(0).content.size(),
              static_cast<size_t>(bound) * 4);

    EXPECT_EQ(VNL_PACKCACHE(0), 0);
    ASSERT_EQ(pack("f2", "off.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
    EXPECT_EQ(held(), 0);

    // At most 32 streams, the last ones packed.
    VNL_PACKCACHE(kDefaultBound);
    int last_32 = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string file = "small" + std::to_string(i);
        write_file(file, mixed_content(500 + static_cast<size_t>(i), 100 + i));
        ASSERT_EQ(pack(file, file + "_once.adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
        ASSERT_EQ(pack(file, file + ".adm", VNL_METHOD_DEFLATE, 0), VNL_OK);
        if (i >= 8) last_32 += static_cast<int>(stream_size(file + ".adm"));
    }
    EXPECT_EQ(held(), last_32);
}

} // namespace
} // namespace orvan::testing
