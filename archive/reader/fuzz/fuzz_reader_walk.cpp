// Fuzz target: arbitrary bytes walked item by item with VNL_GETNEXTITEM (next and by name) and with
// VNL_NEXTLOOP across the two volumes the input is cut into.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::install_hooks();
    std::string first = fuzz::write_volumes(data, size);
    VNL_ITEM_RECORD record;

    VNL_RESETDLL();
    std::string last_name, last_directory;
    for (int i = 0; i < 1000; ++i) {
        char name[256] = {};
        char directory[256] = {};
        if (VNL_GETNEXTITEM(name, directory, first.c_str(), &record) != 0) break;
        if (strnlen(record.ITEM_FILE_NAME, 256) == 256 || strnlen(record.ITEM_PATH_NAME, 256) == 256)
            std::abort();
        last_name = record.ITEM_FILE_NAME;
        last_directory = record.ITEM_PATH_NAME;
    }
    VNL_RESETDLL();
    if (!last_name.empty()) {
        char name[256] = {};
        char directory[256] = {};
        last_name.copy(name, 255);
        last_directory.copy(directory, 255);
        VNL_GETNEXTITEM(name, directory, first.c_str(), &record);
    }
    VNL_RESETDLL();

    char archive[256] = {};
    first.copy(archive, 255);
    for (int i = 0; i < 1000 && VNL_NEXTLOOP(archive, 0, &record) == 0; ++i) {}
    VNL_RESETDLL();
    fuzz::check_sandbox();
    return 0;
}
