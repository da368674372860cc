// SQL names, column types and index definitions of record layouts.
#include "schema.h"

namespace orvan::store::schema {
namespace {

// Text kinds and any kind value outside the listed enumerators both fall back to TEXT.
const char* column_type(FieldKind kind) {
    switch (kind) {
    case FieldKind::Byte:
    case FieldKind::Long:
    case FieldKind::Date: return "INTEGER";
    case FieldKind::Real:
    case FieldKind::Decimal: return "REAL";
    case FieldKind::String:
    case FieldKind::CString: return "TEXT";
    }
    return "TEXT";
}

bool is_text(FieldKind kind) { return kind == FieldKind::String || kind == FieldKind::CString; }

} // namespace

// Each double quote inside the name is doubled and the result is wrapped in double quotes, so a"b
// becomes "a""b" and an empty name becomes "".
std::string quote(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The order built here is the table's column order, which create_table_sql writes out. A field
// with count 1 keeps its own name. An array with count 3 becomes NAME_1, NAME_2 and NAME_3, with
// elements 0, 1 and 2. A count below 1 gives no column. Memos come last, with field -1 and element
// set to the memo's index.
std::vector<Column> columns(const Layout& layout) {
    std::vector<Column> out;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const FieldDesc& f = layout.fields[i];
        const char* type = column_type(f.kind);
        if (f.count == 1) {
            out.push_back({std::string(f.name), type, static_cast<int>(i), 0});
            continue;
        }
        for (int e = 0; e < f.count; ++e)
            out.push_back({std::string(f.name) + "_" + std::to_string(e + 1), type, static_cast<int>(i), e});
    }
    for (std::size_t m = 0; m < layout.memos.size(); ++m)
        out.push_back({std::string(layout.memos[m]), "TEXT", -1, static_cast<int>(m)});
    return out;
}

std::string create_table_sql(const Layout& layout, std::string_view table) {
    std::string sql = "CREATE TABLE " + quote(table) + " (";
    bool first = true;
    for (const Column& c : columns(layout)) {
        if (!first) sql += ", ";
        first = false;
        // Among "INTEGER", "REAL" and "TEXT", only TEXT starts with 'T', so texts default to ''
        // and numbers default to 0.
        sql += quote(c.name) + " " + c.type + " NOT NULL DEFAULT " + (c.type[0] == 'T' ? "''" : "0");
    }
    return sql + ")";
}

std::string misfit_condition(const Layout& layout, const Column& column) {
    const std::string name = quote(column.name);
    // A field of -1 marks a memo column, which has no FieldDesc to look up.
    if (column.field < 0)
        return "typeof(" + name + ") <> 'text' OR length(" + name + ") > " + std::to_string(kMemoMax);
    const FieldDesc& field = layout.fields[static_cast<std::size_t>(column.field)];
    switch (field.kind) {
    case FieldKind::Byte: return "typeof(" + name + ") <> 'integer' OR " + name + " NOT BETWEEN 0 AND 255";
    case FieldKind::Long:
    case FieldKind::Date:
        return "typeof(" + name + ") <> 'integer' OR " + name + " NOT BETWEEN -2147483648 AND 2147483647";
    case FieldKind::Real:
        // Infinity is stored as a REAL beyond the largest finite double.
        return "typeof(" + name + ") NOT IN ('real', 'integer') OR abs(" + name +
               ") > 1.7976931348623157e308";
    case FieldKind::Decimal: {
        // 2 * size - 1 digits, `places` of them after the point.
        int whole = 2 * field.size - 1 - field.places;
        return "typeof(" + name + ") NOT IN ('real', 'integer') OR NOT abs(" + name + ") < 1e" +
               std::to_string(whole);
    }
    case FieldKind::String:
    case FieldKind::CString:
        return "typeof(" + name + ") <> 'text' OR length(" + name + ") > " + std::to_string(field.size);
    }
    // Reached only for a kind outside the switch; "0" is a condition that never holds.
    return "0";
}

bool unique_except_blank(const Layout& layout, const KeyDesc& key) {
    // Only a unique key can be split; a non-unique key already admits duplicates, blank or not.
    if (!key.unique()) return false;
    for (const KeyPart& part : key.parts)
        if (!is_text(layout.fields[part.field].kind)) return false;
    return true;
}

std::vector<Index> indexes(const Layout& layout, std::string_view table) {
    std::vector<Index> out;
    for (const KeyDesc& key : layout.keys) {
        std::string parts;
        std::string blank;
        for (const KeyPart& part : key.parts) {
            std::string column = quote(layout.fields[part.field].name);
            if (!parts.empty()) parts += ", ";
            parts += column + (part.descending ? " DESC" : "");
            // The components are joined with OR, so a row enters the partial unique index when any
            // of them is filled. Only rows whose components are all blank stay out.
            blank += (blank.empty() ? "" : " OR ") + column + " <> ''";
        }
        std::string name(key.name);
        // When split, the key gets a plain ordering index plus a partial unique index over the
        // same columns, named with the suffix "$unique".
        bool split = unique_except_blank(layout, key);
        out.push_back({name, std::string("CREATE ") + (key.unique() && !split ? "UNIQUE " : "") + "INDEX " +
                                 quote(name) + " ON " + quote(table) + " (" + parts + ")"});
        if (split)
            out.push_back({name + "$unique", "CREATE UNIQUE INDEX " + quote(name + "$unique") + " ON " +
                                                 quote(table) + " (" + parts + ") WHERE " + blank});
    }
    return out;
}

} // namespace orvan::store::schema
