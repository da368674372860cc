// The fixture of the writer tests.
#include "writer_test.h"

#include <cstring>

namespace orvan::testing {

void WriterTest::SetUp() {
    VNL_PSETHOOKS(&hooks.table());
    VNL_PINIT_MP(nullptr);
    VNL_CRYPTKEY("");
    VNL_RELATIVEPATH("", 0);
}

void WriterTest::TearDown() {
    VNL_PSETHOOKS(nullptr);
    VNL_RELATIVEPATH("", 0);
}

int WriterTest::pack(const std::string& file, const std::string& archive, int method, int flags,
                     const std::string& folder) {
    char file_buffer[300] = {}, archive_buffer[300] = {}, folder_buffer[300] = {};
    std::strncpy(file_buffer, file.c_str(), 255);
    std::strncpy(archive_buffer, archive.c_str(), 255);
    std::strncpy(folder_buffer, folder.c_str(), 255);
    int result = VNL_PACK(file_buffer, archive_buffer, folder_buffer, method, flags);
    file_back = file_buffer;
    archive_back = archive_buffer;
    folder_back = folder_buffer;
    return result;
}

int WriterTest::remove_item(const std::string& name, const std::string& directory, const std::string& archive,
                            int flags, const std::string& folder) {
    return VNL_DELETEITEM(name.c_str(), directory.c_str(), archive.c_str(), folder.c_str(), flags);
}

void WriterTest::make_archive(const std::string& archive,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, content] : files) {
        write_text(name, content);
        ASSERT_EQ(pack(name, archive, VNL_METHOD_DEFLATE, VNLF_APPEND | VNLF_QUIET), 0) << name;
    }
    hooks.boxes.clear();
    hooks.progress.clear();
}

} // namespace orvan::testing
