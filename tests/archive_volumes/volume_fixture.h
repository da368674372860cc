// Helpers of the volume tests: a scratch folder, the shared whole-file reads and writes, hand-built
// archives of stored items (so a test can put an item header exactly where a volume ends), and
// both libraries' hooks pointing at one recorder.
#pragma once

#include "byte_order.h"
#include "crc32.h"
#include "hooks_recorder.h"
#include "item_header.h"
#include "vornel.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvan::testing {

namespace fs = std::filesystem;
// One stored, unencrypted item: header, name, directory "\" and the data.
inline Bytes stored_item(const std::string& name, const Bytes& data, const std::string& directory = "\\") {
    vnl::ItemHeader h;
    h.method = VNL_METHOD_STORE;
    h.dos_time = (10 << 11) | (20 << 5) | 15;
    h.dos_date = ((2008 - 1980) << 9) | (3 << 5) | 15;
    h.crc = vnl::crc32_update(0, data.data(), data.size());
    h.compressed_size = h.uncompressed_size = static_cast<uint32_t>(data.size());
    h.name_length = static_cast<uint16_t>(name.size());
    h.directory_length = static_cast<uint16_t>(directory.size());
    Bytes item(vnl::kItemHeaderSize);
    vnl::encode_item_header(h, item.data());
    item.insert(item.end(), name.begin(), name.end());
    item.insert(item.end(), directory.begin(), directory.end());
    item.insert(item.end(), data.begin(), data.end());
    return item;
}

// Data that never holds an item signature.
inline Bytes filler(size_t size, uint8_t seed = 1) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>('a' + (i * 7 + seed) % 26);
    return data;
}

inline void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Every item header (with its name, directory and encryption header) lies inside one volume, and every
// item but the first begins after the start of its volume, so the previous item runs into that volume
// and a reader reading across volumes is carried on to it.
inline void expect_headers_whole(const Bytes& archive, const std::vector<fs::path>& volumes) {
    std::vector<uint64_t> starts{0};
    for (const fs::path& v : volumes) starts.push_back(starts.back() + fs::file_size(v));
    ASSERT_EQ(starts.back(), archive.size());
    for (uint64_t at = 0; at + 4 <= archive.size();) {
        vnl::ItemHeader h = vnl::decode_item_header(&archive[at]);
        uint64_t header_end = at + vnl::kItemHeaderSize + h.name_length + h.directory_length +
                              (h.encrypted() ? vnl::kEncryptionHeaderSize : 0);
        size_t v = 0;
        while (starts[v + 1] <= at) ++v;
        EXPECT_LE(header_end, starts[v + 1]) << "header at " << at << " runs past volume " << v + 1;
        if (at > 0) {
            EXPECT_GT(at, starts[v]) << "header at " << at << " begins volume " << v + 1;
        }
        at += h.item_size();
    }
}

// A fresh scratch folder per test, with both libraries' hooks pointing at one recorder; the current folder
// is the scratch folder while the test runs.
class VolumeTest : public ::testing::Test {
  protected:
    WorkFolder scratch;
    fs::path dir = scratch.path();
    HooksRecorder ui;
    int window = 0; // stands in for a progress window

    void SetUp() override {
        VNL_PSETHOOKS(&ui.table());
        VNL_USETHOOKS(&ui.table());
        VNL_PINIT_MP(&window);
        VNL_UINIT_MP(&window);
    }
    void TearDown() override {
        VNL_PSETHOOKS(nullptr);
        VNL_USETHOOKS(nullptr);
        VNL_PINIT_MP(nullptr);
        VNL_UINIT_MP(nullptr);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The volumes of a set in order, as found on disk (".-NN" then "._NN").
    std::vector<fs::path> volumes_of(const fs::path& base) const {
        std::vector<fs::path> found;
        for (int n = 1; n <= 99; ++n) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, ".-%02d", n);
            fs::path middle = base.string() + suffix;
            std::snprintf(suffix, sizeof suffix, "._%02d", n);
            fs::path last = base.string() + suffix;
            if (fs::exists(middle)) {
                found.push_back(middle);
            } else {
                if (fs::exists(last)) found.push_back(last);
                break;
            }
        }
        return found;
    }
};

} // namespace orvan::testing
