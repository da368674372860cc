// The settings record vestocfg (dados/vestocfg.tps, its first record) and the representative's published
// configuration (tmp/config.sap), as the start-up, the configuration window and the run read them.
#pragma once

#include "common/user_interface.h"
#include "layouts.h"
#include "table.h"

#include <cstdint>
#include <string>

namespace orvan {

// Where a representative's run puts the settings file it downloads.
inline constexpr const char* kRepresentativeConfigFile = "tmp/config.sap";
// The largest settings file a representative downloads: it is a table of one record, a few kilobytes.
inline constexpr uint64_t kMaxSettingsFileBytes = uint64_t(16) << 20;

// Reads an open table's first record in physical order into its buffer: 0, or the store's error code.
int ReadFirstRecord(store::Table& table);

// Reads the first record of vestocfg: 0, or the store's error code (33 when the table holds none).
int ReadSettings(tables::Settings& record);

// Opens the downloaded settings file of the representative (tmp/config.sap) as the representative
// configuration exchange table, reads its first record (a blank record when there is none), closes it and
// deletes the file. The file came from the server: it is opened as data from outside (read only, defensive,
// exactly its table and indexes, sound, every value within its field; store::AccessMode::ReadOnlyUntrusted
// and Table::verify), never converted or repaired. False after the box "Erro (code) ao abrir o arquivo:
// PATH" when it is no such table; the caller ends the run.
bool ReadRepresentativeConfig(UserInterface& ui, const std::string& path, tables::Representative& record);

} // namespace orvan
