// PackFiles, UnpackArchive and TestArchive over vornelc32 and vornelx32.
#include "services/archive_calls.h"
#include "common/log.h"
#include "cp1252.h"
#include "vornel.h"

#include <cstring>
#include <memory>

namespace orvan {

namespace {

// A zero-terminated copy of a text in a buffer of `size` bytes that the library may write into; the
// text is cut to fit.
template <std::size_t size> struct Buffer {
    char bytes[size] = {};
    explicit Buffer(const std::string& text = {}) {
        // The copy is at most size - 1 bytes, so the last byte keeps the zero it was given; a
        // 200-character text in a Buffer<127> keeps its first 126 bytes.
        std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(bytes, text.data(), n);
    }
};

// The reason shown inside "Erro (...)" for a library's result.
std::string Reason(int result, bool testing) {
    // Outside a test only VNL_ITEM_EXISTS gets words; in a test only the open and header failures
    // do; every other result is shown as its number in digits.
    if (result == VNL_ITEM_EXISTS && !testing) return "Arquivo já existe";
    if (testing && result == VNL_OPEN_ARCHIVE_FAILED) return "Erro ao abrir o arquivo";
    if (testing && result == VNL_HEADER_ERROR) return "Cabeçalho do arquivo inválido";
    return std::to_string(result);
}

} // namespace

bool PackFiles(UserInterface& ui, const std::string& file, const std::string& archive) {
    // folder is passed as an empty, zero-filled buffer the library may write into.
    Buffer<127> file_buffer(utf8_to_cp1252(file)), archive_buffer(utf8_to_cp1252(archive)), folder;
    int result = VNL_PACK(file_buffer.bytes, archive_buffer.bytes, folder.bytes, VNL_METHOD_DEFLATE,
                          VNLF_QUIET | VNLF_MAX);
    if (result == VNL_OK) return true;
    ShowError(ui, "Erro (" + Reason(result, false) + ") na compactação do arquivo: " + file);
    return false;
}

bool UnpackArchive(UserInterface& ui, const std::string& item, const std::string& archive,
                   bool missing_allowed) {
    Buffer<255> name(utf8_to_cp1252(item)), directory;
    // The destination folder is relative, so the item lands in tmp/ under the current directory.
    Buffer<127> archive_buffer(utf8_to_cp1252(archive)), destination("tmp/");
    int result = VNL_UNPACK(name.bytes, directory.bytes, archive_buffer.bytes, destination.bytes, VNLF_QUIET);
    // A missing item counts as success only when the caller allows it; the item's absence is then
    // silent.
    if (result == VNL_OK || (result == VNL_ITEM_NOT_FOUND && missing_allowed)) return true;
    ShowError(ui, "Erro (" + Reason(result, false) + ") na descompactação do arquivo: " + item);
    return false;
}

bool TestArchive(UserInterface& ui, const std::string& archive) {
    std::vector<ArchiveItem> items;
    // The headers are still read in full; only the list is thrown away.
    return TestArchive(ui, archive, items);
}

bool TestArchive(UserInterface& ui, const std::string& archive, std::vector<ArchiveItem>& items) {
    // The list is emptied first, so it holds only this walk's items, even when the walk fails
    // partway.
    items.clear();
    auto record = std::make_unique<VNL_ITEM_RECORD>(); // cleared, freed on every path
    Buffer<127> archive_buffer(utf8_to_cp1252(archive));
    for (;;) {
        Buffer<100> name, directory; // empty: the next item
        int result = VNL_GETNEXTITEM(name.bytes, directory.bytes, archive_buffer.bytes, record.get());
        if (result == VNL_OK) {
            // strnlen bounds each copy to 256 bytes, so a name with no zero byte in that range is
            // cut there.
            items.push_back({std::string(record->ITEM_FILE_NAME, strnlen(record->ITEM_FILE_NAME, 256)),
                             std::string(record->ITEM_PATH_NAME, strnlen(record->ITEM_PATH_NAME, 256)),
                             record->UNCOMPRESSED_SIZE});
            continue;
        }
        // Both the end of the archive and any negative result end the walk with true, after
        // VNL_RESETDLL, keeping the items read so far.
        if (result == VNL_END_OF_ARCHIVE || result < 0) {
            VNL_RESETDLL();
            return true;
        }
        // Any other result beeps, shows the message and returns false; the items read before it
        // stay in the list.
        ui.beep();
        ShowError(ui, "Erro (" + Reason(result, true) + ") ao testar o arquivo: " + archive);
        return false;
    }
}

} // namespace orvan
