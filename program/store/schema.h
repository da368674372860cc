// How a record layout is laid out in an SQLite file: one table named by the table's prefix, one column per
// field (array elements as NAME_1, NAME_2, ...; memos after the fields), one index per key.
//
// Column types: BYTE, LONG and DATE are INTEGER (a DATE as yyyymmdd, 0 for no date); REAL and DECIMAL are
// REAL; STRING and CSTRING are TEXT in UTF-8 without trailing blanks, so that other programs read them. A
// unique key whose components are all texts keeps blank values out of its uniqueness: it is an ordering
// index plus a partial unique index over the non-blank values ("KEYCGC" and "KEYCGC$unique"), so that any
// number of clients may have a blank CGCPF while two clients never share a filled one.
#pragma once

#include "layout.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvan::store::schema {

struct Column {
    std::string name;
    const char* type; // "INTEGER", "REAL" or "TEXT"
    int field;        // index into Layout::fields, or -1 for a memo
    int element;      // array element (0 for plain fields), or the memo's index
};

std::vector<Column> columns(const Layout& layout);
std::string quote(std::string_view identifier);
std::string create_table_sql(const Layout& layout, std::string_view table);

struct Index {
    std::string name;
    std::string sql;
};
std::vector<Index> indexes(const Layout& layout, std::string_view table);

// The SQL condition that the column holds what its field cannot: a BYTE, LONG or DATE no integer within
// the field's range; a REAL or DECIMAL no finite number, or one that the packed decimal's digits do not
// hold; a text no text, or longer than the field (a memo: kMemoMax characters).
std::string misfit_condition(const Layout& layout, const Column& column);

// True when a unique key keeps blank values out of its uniqueness (all its components are texts).
bool unique_except_blank(const Layout& layout, const KeyDesc& key);

} // namespace orvan::store::schema
