// Every record of a table file, read-only, as the end-to-end tests compare them.
#pragma once

#include "table.h"

#include <filesystem>
#include <vector>

namespace orvan::testing {

// The records of the file in physical order; none when it cannot be opened.
template <typename R> std::vector<R> ReadAll(const std::filesystem::path& file, const store::TableDef& def) {
    std::vector<R> all;
    store::Table table(def);
    table.set_name(file.string());
    if (table.open(store::AccessMode::ReadOnly) != 0) return all;
    table.set_physical();
    while (table.next() == 0) all.push_back(table.rec<R>());
    table.close();
    return all;
}

} // namespace orvan::testing
