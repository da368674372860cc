// Fuzz target: arbitrary bytes unpacked item by item (VNL_NEXTLOOP, then VNL_UNPACK of the item reached),
// once in test mode and once into a scratch folder, and unpacked by the name of the first item. Nothing
// may be written outside the scratch folder.
#include "fuzz_common.h"

namespace {

void unpack_all(const std::string& first, const std::string& destination, int options) {
    VNL_RESETDLL();
    char archive[256] = {};
    first.copy(archive, 255);
    VNL_ITEM_RECORD record;
    for (int i = 0; i < 200 && VNL_NEXTLOOP(archive, 0, &record) == 0; ++i) {
        char name[256] = {};
        char directory[256] = {};
        VNL_UNPACK(name, directory, archive, destination.c_str(), options);
    }
    VNL_RESETDLL();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::install_hooks();
    std::string first = fuzz::write_volumes(data, size);
    std::string out = fuzz::sandbox() + "/out";

    unpack_all(first, "", VNLF_TEST | VNLF_QUIET);
    unpack_all(first, out, VNLF_USEPATH | VNLF_MAKEPATH | VNLF_OVERWRITE | VNLF_QUIET);

    VNL_ITEM_RECORD record;
    char empty[256] = {};
    char empty_directory[256] = {};
    if (VNL_GETNEXTITEM(empty, empty_directory, first.c_str(), &record) == 0) {
        char name[256] = {};
        char directory[256] = {};
        std::strncpy(name, record.ITEM_FILE_NAME, 255);
        std::strncpy(directory, record.ITEM_PATH_NAME, 255);
        VNL_RESETDLL();
        VNL_UNPACK(name, directory, first.c_str(), out.c_str(), VNLF_USEPATH | VNLF_MAKEPATH | VNLF_QUIET);
    }
    VNL_RESETDLL();

    fuzz::check_sandbox();
    fuzz::clear_folder(out, false);
    return 0;
}
