// A packed archive through a split set and back: the reader walks and extracts every item across the
// volumes, and the joined set is the archive byte for byte.
#include "volume_fixture.h"

#include <algorithm>
#include <cstring>

namespace orvan::testing {
namespace {

constexpr const char* kKey = "chave secreta";

Bytes text_lines(int count, const char* word) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(word) + " " + std::to_string(i * 7919 % 100003) + "\n";
    return Bytes(text.begin(), text.end());
}

// Each byte is bits 16 to 23 of the next 32-bit state. Seed 7 gives state 3429651764 and first
// byte 108; equal seeds give equal bytes.
Bytes noise(size_t size, uint32_t seed) {
    Bytes data(size);
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

struct Source {
    std::string file; // path relative to the scratch folder, as packed
    Bytes content;
    int method;
    int flags;
    // Where VNL_UNPACK with VNLF_USEPATH puts it below the destination.
    std::string extracted() const {
        // Without VNLF_STOREPATH only the part after the last slash is kept, so src/RANDOM.BIN
        // becomes RANDOM.BIN. With no slash, npos + 1 wraps to 0 and the whole name stays.
        return (flags & VNLF_STOREPATH) ? file : file.substr(file.find_last_of('/') + 1);
    }
};

using RoundTripTest = VolumeTest;

TEST_F(RoundTripTest, SplitSetIsWalkedExtractedAndJoinedBackWhole) {
    std::vector<Source> sources = {
        {"src/TEXT.TXT", text_lines(9000, "cliente"), VNL_METHOD_DEFLATE, 0},
        {"src/RANDOM.BIN", noise(12000, 7), VNL_METHOD_STORE, 0},
        {"src/EMPTY.DAT", {}, VNL_METHOD_STORE, 0},
        {"src/EXACT.DAT", noise(1024, 3), VNL_METHOD_DEFLATE, VNLF_FAST},
        {"src/sub/SECRET.TXT", text_lines(3000, "pedido"), VNL_METHOD_DEFLATE,
         VNLF_STOREPATH | VNLF_ENCRYPT | VNLF_MAX},
        {"src/sub/deeper/CODE.BIN", noise(6000, 11), VNL_METHOD_STORE, VNLF_STOREPATH | VNLF_ENCRYPT},
        {"src/sub/NOTE.TXT", text_lines(3, "nota"), VNL_METHOD_DEFLATE, VNLF_STOREPATH},
        {"src/sub/EMPTY.ENC", {}, VNL_METHOD_DEFLATE, VNLF_STOREPATH | VNLF_ENCRYPT},
    };
    // Many small items with long stored paths: item headers lie close together, so some meet volume ends.
    std::string deep = "src/sub/deeper/" + std::string(90, 'd');
    // Odd i go under the deep path, i divisible by 3 are stored and i divisible by 4 are encrypted
    // with their path kept. So SMALL0 comes out as src/SMALL0.TXT, and the deep items come out by
    // name alone.
    for (int i = 0; i < 48; ++i)
        sources.push_back({(i % 2 ? deep : std::string("src")) + "/SMALL" + std::to_string(i) + ".TXT",
                           text_lines(2 + i % 9, "item"), i % 3 == 0 ? VNL_METHOD_STORE : VNL_METHOD_DEFLATE,
                           i % 4 == 0 ? VNLF_ENCRYPT | VNLF_STOREPATH : 0});

    fs::create_directories(dir / deep);
    // The same key serves packing and extracting.
    VNL_CRYPTKEY(kKey);
    VNL_DECRYPTKEY(kKey);
    // Items are packed into PKG.VNL in the order of sources, which is the order the walk below
    // checks them in.
    for (const Source& s : sources) {
        write_bytes(dir / s.file, s.content);
        char file[256], archive[256] = "PKG.VNL", folder[256] = "";
        std::strcpy(file, s.file.c_str());
        ASSERT_EQ(VNL_PACK(file, archive, folder, s.method, VNLF_QUIET | s.flags), VNL_OK) << s.file;
    }
    Bytes archive = read_bytes(path("PKG.VNL"));

    // Volumes of 2 KB: every bigger item runs across volumes, and the header rule cuts volumes short.
    fs::create_directory(dir / "vol");
    ASSERT_EQ(VNL_SPLIT(path("PKG.VNL").c_str(), path("vol").c_str(), 2, 0), VNL_OK);
    std::vector<fs::path> volumes = volumes_of(dir / "vol" / "PKG");
    ASSERT_GT(volumes.size(), 10u);
    // The last volume is left out, as it may be short only because the archive ends there.
    size_t cut_short = std::count_if(volumes.begin(), volumes.end() - 1,
                                     [](const fs::path& v) { return fs::file_size(v) < 2048; });
    EXPECT_GT(cut_short, 2u) << "the fixture exercises the header rule";
    expect_headers_whole(archive, volumes);

    char volume[256] = {};
    std::strcpy(volume, volumes[0].string().c_str());
    VNL_RESETDLL();
    size_t walked = 0;
    for (;;) {
        VNL_ITEM_RECORD record{};
        // Each call fills record with the next item until VNL_END_OF_ARCHIVE; ASSERT_LT stops the
        // test before sources is indexed past its end.
        int result = VNL_NEXTLOOP(volume, 0, &record);
        if (result == VNL_END_OF_ARCHIVE) break;
        ASSERT_EQ(result, VNL_OK) << "after " << walked << " items";
        ASSERT_LT(walked, sources.size());
        const Source& s = sources[walked++];
        uint32_t size = record.UNCOMPRESSED_SIZE; // copies: the record's fields are packed
        uint16_t flags = record.GENERAL_PURPOSE_BIT_FLAG;
        int method = record.COMPRESSION_METHOD;
        EXPECT_EQ(size, s.content.size()) << s.file;
        // Bit 0x4000 of the flag field must be set exactly for the encrypted items.
        EXPECT_EQ((flags & 0x4000) != 0, (s.flags & VNLF_ENCRYPT) != 0) << s.file;
        EXPECT_EQ(method, s.method) << s.file;
        ASSERT_EQ(VNL_UNPACK(record.ITEM_FILE_NAME, record.ITEM_PATH_NAME, volume, path("out").c_str(),
                             VNLF_USEPATH | VNLF_MAKEPATH | VNLF_QUIET),
                  VNL_OK)
            << s.file << " in " << volume;
    }
    VNL_RESETDLL();
    EXPECT_EQ(walked, sources.size()) << "every item is reached across the volumes";
    for (const Source& s : sources) EXPECT_EQ(read_bytes(dir / "out" / s.extracted()), s.content) << s.file;

    char joined[256] = {};
    char folder[260] = {};
    // The join starts from the second volume's name; VNL_COMBINE writes the output path back into
    // joined, which read_bytes then reads.
    std::strcpy(joined, volumes[1].string().c_str());
    std::strcpy(folder, path("joined").c_str());
    fs::create_directory(dir / "joined");
    ASSERT_EQ(VNL_COMBINE(joined, folder, 0), VNL_OK);
    EXPECT_EQ(read_bytes(joined), archive) << "signature 3,4 and zero set fields restored";
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace orvan::testing
