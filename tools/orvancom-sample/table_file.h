// Writing the sample's tables: a table file made afresh at a path and filled in buffered stretches, opening
// an existing one, and the helpers that put UTF-8 texts, dates and money into record fields.
#pragma once

#include "cp1252.h"
#include "table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::sample {

// "cannot write /x/dados/produto.tps: Creates duplicate key (error 40)".
std::string TableError(std::string_view doing, const store::Table& table);

// A table file made afresh and filled record by record. Writes go in buffered stretches (one transaction
// each), so large tables are written quickly without one huge transaction.
class TableWriter {
  public:
    TableWriter(const store::TableDef& def, const std::filesystem::path& file);
    ~TableWriter() { table_.close(); }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Makes the file afresh (replacing one of that name) and opens it for buffered writing.
    bool create(std::string& error);
    // The record buffer, emptied, for the next record.
    template <typename R> R& fresh() {
        table_.clear();
        return table_.rec<R>();
    }
    std::string& memo(std::size_t index) { return table_.memo(index); }
    bool add(std::string& error);
    // Writes what is buffered and closes the file.
    bool finish(std::string& error);

    int64_t added() const { return added_; }
    store::Table& table() { return table_; }

  private:
    store::Table table_;
    int64_t added_ = 0;
};

// Opens an existing table file for reading and writing; makes it empty first when it is missing and
// `create_missing` is set. False, with the reason, otherwise.
bool OpenTable(store::Table& table, const std::filesystem::path& file, bool create_missing,
               std::string& error);

// A UTF-8 text into a text field (Windows-1252, cut at the field's width).
template <typename Field> void Put(Field& field, std::string_view utf8) { field.set(utf8_to_cp1252(utf8)); }

// A money value given in cents into a REAL field.
inline void PutCents(store::Real& field, int64_t cents) { field = static_cast<double>(cents) / 100.0; }
// A value given in units of the field's last place into a DECIMAL field.
template <int B, int P> void PutUnits(store::Decimal<B, P>& field, int64_t units) { field.set_units(units); }
// A day number into a DATE field.
inline void PutDay(store::Date& field, int32_t day) { field.set(store::civil_date(day)); }

} // namespace orvan::sample
