// Helpers of the volume tests: a scratch folder, the shared whole-file reads and writes, hand-built
// archives of stored items (so a test can put an item header exactly where a volume ends), and
// user-interface hooks that record every box and progress message and answer boxes from a queue.
#pragma once

#include "byte_order.h"
#include "crc32.h"
#include "item_header.h"
#include "scratch.h"
#include "vornel.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace volumes_test {

namespace fs = std::filesystem;
using archive_test::Bytes;

using archive_test::read_bytes;
using archive_test::write_bytes;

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

struct Box {
    std::string caption;
    std::string text;
    unsigned int style;
};

// Records what a library shows and sends; answers boxes from `answers` (then with OK/Yes).
struct RecordingHooks {
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::vector<std::pair<uintptr_t, intptr_t>> progress;
    int abort_requests = 0; // the next pumps report this many abort requests
    int beeps = 0;
    std::function<void(const Box&)> on_box; // runs while a box is up, before it is answered

    VNL_HOOKS table() {
        VNL_HOOKS h{};
        h.context = this;
        h.message_box = [](void* c, VNL_HWND, const char* text, const char* caption, unsigned int style) {
            auto* self = static_cast<RecordingHooks*>(c);
            self->boxes.push_back({caption, text, style});
            if (self->on_box) self->on_box(self->boxes.back());
            if (self->answers.empty()) {
                unsigned int buttons = style & VNL_MB_BUTTONS_MASK;
                return buttons == VNL_MB_YESNO || buttons == VNL_MB_YESNOCANCEL ? VNL_IDYES : VNL_IDOK;
            }
            int answer = self->answers.front();
            self->answers.pop_front();
            return answer;
        };
        h.beep = [](void* c, unsigned int) { ++static_cast<RecordingHooks*>(c)->beeps; };
        h.send_message = [](void* c, VNL_HWND, unsigned int, uintptr_t w, intptr_t l) {
            static_cast<RecordingHooks*>(c)->progress.emplace_back(w, l);
        };
        h.pump_messages = [](void* c, unsigned int) {
            auto* self = static_cast<RecordingHooks*>(c);
            if (self->abort_requests == 0) return 0;
            --self->abort_requests;
            return 1;
        };
        return h;
    }
};

// A fresh scratch folder per test, with both libraries' hooks pointing at one recorder; the current folder
// is the scratch folder while the test runs.
class VolumeTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path old_cwd;
    RecordingHooks ui;
    int window = 0; // stands in for a progress window

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vnl-volumes-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        old_cwd = fs::current_path();
        fs::current_path(dir);
        VNL_HOOKS table = ui.table();
        VNL_PSETHOOKS(&table);
        VNL_USETHOOKS(&table);
        VNL_PINIT_MP(&window);
        VNL_UINIT_MP(&window);
    }
    void TearDown() override {
        VNL_PSETHOOKS(nullptr);
        VNL_USETHOOKS(nullptr);
        VNL_PINIT_MP(nullptr);
        VNL_UINIT_MP(nullptr);
        fs::current_path(old_cwd);
        fs::remove_all(dir);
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

} // namespace volumes_test
