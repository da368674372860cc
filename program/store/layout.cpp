// Building and checking record layouts.
#include "layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace orvan::store {
namespace {

// Reports a malformed layout on stderr and aborts, so make_layout never returns a layout that
// fails its checks.
[[noreturn]] void layout_fault(std::string_view layout, std::string_view what, std::string_view name) {
    std::fprintf(stderr, "record layout %.*s: %.*s %.*s\n", static_cast<int>(layout.size()), layout.data(),
                 static_cast<int>(what.size()), what.data(), static_cast<int>(name.size()), name.data());
    std::abort();
}

} // namespace

bool same_name(std::string_view a, std::string_view b) {
    // Comparing sizes first keeps a prefix from matching; strncasecmp then folds case byte by
    // byte.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int Layout::find_field(std::string_view field_name) const {
    // The first field with a matching name wins.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (same_name(fields[i].name, field_name)) return static_cast<int>(i);
    return -1;
}

void clear_record(const Layout& layout, uint8_t* record) {
    std::fill_n(record, layout.record_size, uint8_t{0});
    // Everything is zeroed first, then every element of each String field is blanked; a zeroed
    // Decimal reads as +0 and a zeroed Date as no date.
    for (const FieldDesc& f : layout.fields)
        if (f.kind == FieldKind::String)
            std::fill_n(record + f.offset, static_cast<std::size_t>(f.size) * f.count, uint8_t{' '});
}

void store_text(const FieldDesc& field, uint8_t* element, std::string_view text) {
    const bool blank_padded = field.kind == FieldKind::String;
    // A String uses every byte and pads with blanks; any other kind keeps one byte for a
    // terminating zero.
    std::size_t room = blank_padded ? field.size : field.size - 1u;
    std::size_t n = std::min(text.size(), room);
    std::copy_n(text.data(), n, element);
    std::fill(element + n, element + field.size, blank_padded ? uint8_t{' '} : uint8_t{0});
}

Layout make_layout(std::string_view name, std::size_t record_size, std::vector<FieldDesc> fields,
                   std::initializer_list<KeySpec> keys, std::initializer_list<std::string_view> memos) {
    Layout layout{name, record_size, std::move(fields), {}, {memos.begin(), memos.end()}};
    std::size_t at = 0;
    for (const FieldDesc& f : layout.fields) {
        // Fields must be listed in record order, each starting where the one before ends, from
        // offset 0.
        if (f.offset != at) layout_fault(name, "gap or overlap before field", f.name);
        at += static_cast<std::size_t>(f.size) * f.count;
    }
    // A Long followed by a String<18>, for example, fills exactly 22 bytes.
    if (at != record_size) layout_fault(name, "fields do not fill the record", "");
    for (const KeySpec& key_def : keys) {
        KeyDesc key{key_def.name, key_def.flags, {}};
        for (std::string_view part : key_def.parts) {
            // A leading '-' marks a descending component and is dropped before the name lookup.
            bool descending = !part.empty() && part.front() == '-';
            if (descending) part.remove_prefix(1);
            int field = layout.find_field(part);
            // Array fields cannot be key components.
            if (field < 0 || layout.fields[static_cast<std::size_t>(field)].count != 1)
                layout_fault(name, "key component is not a plain field:", part);
            key.parts.push_back({static_cast<std::size_t>(field), descending});
        }
        if (key.parts.empty()) layout_fault(name, "key without components:", key_def.name);
        layout.keys.push_back(std::move(key));
    }
    return layout;
}

} // namespace orvan::store
