// Making, filling and opening the sample's table files.
#include "table_file.h"

namespace orvan::sample {

namespace {

// Every 5000th record closes a stretch: flush writes what is buffered, and begin_buffered opens
// the next stretch. With 12000 records, the flushes come at 5000 and 10000, and the last 2000
// records wait for finish.
constexpr int64_t kRecordsPerStretch = 5000; // records written in one transaction

} // namespace

// The table is named by the full path that set_name was given. Code and text are read from the
// table just after the failing call, so they describe that call.
std::string TableError(std::string_view doing, const store::Table& table) {
    return std::string(doing) + " " + table.name() + ": " + table.error_text() + " (error " +
           std::to_string(table.error_code()) + ")";
}

TableWriter::TableWriter(const store::TableDef& def, const std::filesystem::path& file) : table_(def) {
    table_.set_name(file.string());
}

// The three steps run in order, and the first non-zero result stops the chain. The message then
// carries the error of the step that failed.
bool TableWriter::create(std::string& error) {
    if (table_.create() != 0 || table_.open(store::AccessMode::ReadWriteShared) != 0 ||
        table_.begin_buffered() != 0) {
        error = TableError("cannot create", table_);
        return false;
    }
    return true;
}

bool TableWriter::add(std::string& error) {
    if (table_.add() != 0) {
        error = TableError("cannot write", table_);
        return false;
    }
    // added_ grows only after a successful add. So added() counts the records passed to the table,
    // buffered ones included.
    if (++added_ % kRecordsPerStretch == 0 && (table_.flush() != 0 || table_.begin_buffered() != 0)) {
        error = TableError("cannot write", table_);
        return false;
    }
    return true;
}

bool TableWriter::finish(std::string& error) {
    // Writes the last, partial stretch. The destructor calls close again whatever finish did.
    if (table_.flush() != 0 || table_.close() != 0) {
        error = TableError("cannot write", table_);
        return false;
    }
    return true;
}

bool OpenTable(store::Table& table, const std::filesystem::path& file, bool create_missing,
               std::string& error) {
    table.set_name(file.string());
    int code = table.open(store::AccessMode::ReadWriteShared);
    // Only a missing file is made afresh. Any other open error is reported as it stands. When
    // create fails, its own error code takes the place of kFileNotFound.
    if (code == store::kFileNotFound && create_missing) {
        if (table.create() == 0) code = table.open(store::AccessMode::ReadWriteShared);
        else code = table.error_code();
    }
    if (code != 0) {
        error = TableError("cannot open", table);
        return false;
    }
    return true;
}

} // namespace orvan::sample
