// Reading the settings record vestocfg and the representative's published configuration.
#include "settings/settings_record.h"
#include "common/log.h"
#include "table.h"
#include "tables.h"

#include <string>

namespace orvan {

int ReadFirstRecord(store::Table& table) {
    // An error from set_physical is returned without reading.
    if (int error = table.set_physical(); error != 0) return error;
    return table.next();
}

int ReadSettings(tables::Settings& record) {
    store::Table table(tables::kVestocfg);
    // A table already open counts as opened; it is closed after the read either way.
    if (int error = table.open(store::AccessMode::ReadWriteShared);
        error != 0 && error != store::kAlreadyOpen)
        return error;
    int error = ReadFirstRecord(table);
    // On an error `record` is left untouched.
    if (error == 0) record = table.rec<tables::Settings>();
    table.close();
    return error;
}

bool ReadRepresentativeConfig(UserInterface& ui, const std::string& path, tables::Representative& record) {
    store::Table table(tables::kCfgcom);
    table.set_name(path);
    int code = table.open(store::AccessMode::ReadOnlyUntrusted);
    // verify() runs only after a successful open; the code of whichever step failed goes into the
    // box.
    if (code == store::kOk) code = table.verify();
    const bool opened = code == store::kOk;
    if (!opened) ShowError(ui, "Erro (" + std::to_string(code) + ") ao abrir o arquivo: " + path);
    // On a failed open or read the buffer is cleared, so `record` gets a blank record.
    if (!opened || ReadFirstRecord(table) != 0) table.clear();
    record = table.rec<tables::Representative>();
    table.close();
    // The downloaded file is deleted in every case, readable or not.
    store::Table::remove_file(path);
    return opened;
}

} // namespace orvan
