// The fixture of the writer tests: a scratch folder, the recording hooks installed in the library, and
// helpers that call the exports with writable buffers as a caller would.
#pragma once

#include "hooks_recorder.h"
#include "independent_decoder.h"
#include "scratch.h"

#include "vornel.h"

#include <string>
#include <vector>

namespace orvan::testing {

constexpr unsigned kErrorBox = VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL;
constexpr unsigned kExistsBox = VNL_MB_OKCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL;
constexpr unsigned kOverwriteBox = VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL;
constexpr unsigned kAbortBox = VNL_MB_YESNO | VNL_MB_ICONQUESTION | VNL_MB_DEFBUTTON2 | VNL_MB_TASKMODAL;

class WriterTest : public ScratchTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // VNL_PACK with buffers of 300 bytes; the strings the library writes back are left in the members.
    int pack(const std::string& file, const std::string& archive, int method, int flags,
             const std::string& folder = "");
    int remove_item(const std::string& name, const std::string& directory, const std::string& archive,
                    int flags = 0, const std::string& folder = "");
    // The boxes shown so far, without owners.
    std::vector<RecordedBox> boxes() const { return hooks.shown(); }
    // Packs `files` (each with its content) into a new archive, with VNLF_APPEND.
    void make_archive(const std::string& archive,
                      const std::vector<std::pair<std::string, std::string>>& files);

    HooksRecorder hooks;
    std::string file_back, archive_back, folder_back; // the caller's buffers after the last pack
};

} // namespace orvan::testing
