// The description of a record layout: its fields with their types and places in the record, its keys and
// its memos. The table store reads and writes records through it; the layouts themselves are declared with
// the macros at the end of this file, one declaration giving both the struct and its description.
#pragma once

#include "fields.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvan::store {

enum class FieldKind : uint8_t { Byte, Long, Real, Date, Decimal, String, CString };

// One field of a layout. An array field is `count` elements of `size` bytes in a row.
struct FieldDesc {
    std::string_view name; // as declared, upper case: "CGCPF"
    FieldKind kind;
    uint32_t offset; // of the first element within the record
    uint16_t size;   // of one element, in bytes
    uint8_t places;  // decimal places of a Decimal
    uint16_t count;  // 1, or the number of array elements
};

enum KeyFlags : unsigned { kDuplicates = 0, kUnique = 1, kPrimary = 2, kUniquePrimary = kUnique | kPrimary };

// One component of a key: a field, ascending unless marked descending.
struct KeyPart {
    std::size_t field; // index into Layout::fields
    bool descending;
};

struct KeyDesc {
    std::string_view name; // "KEYCGC"
    unsigned flags;
    std::vector<KeyPart> parts;
    bool unique() const { return (flags & kUnique) != 0; }
    bool primary() const { return (flags & kPrimary) != 0; }
};

// Names of tables, fields and columns compare without regard to case.
bool same_name(std::string_view a, std::string_view b);

// The largest memo text, in bytes.
inline constexpr std::size_t kMemoMax = 64000;

struct Layout {
    std::string_view name; // the record type: "Client"
    std::size_t record_size;
    std::vector<FieldDesc> fields;
    std::vector<KeyDesc> keys;
    std::vector<std::string_view> memos;

    // Index of a field by name (case-insensitive), or -1.
    int find_field(std::string_view field_name) const;
};

// Empties a record of the layout: blanks in the text fields, zeros elsewhere.
void clear_record(const Layout& layout, uint8_t* record);

// Stores Windows-1252 text in one element of a text field: a String is cut at its size and padded with
// blanks, a CString cut one shorter and filled up with zeros.
void store_text(const FieldDesc& field, uint8_t* element, std::string_view text);

// Field descriptions from the C++ field types.
template <typename T> struct FieldTraits;
template <> struct FieldTraits<Byte> {
    static constexpr FieldKind kind = FieldKind::Byte;
    static constexpr int places = 0;
};
template <> struct FieldTraits<Long> {
    static constexpr FieldKind kind = FieldKind::Long;
    static constexpr int places = 0;
};
template <> struct FieldTraits<Real> {
    static constexpr FieldKind kind = FieldKind::Real;
    static constexpr int places = 0;
};
template <> struct FieldTraits<Date> {
    static constexpr FieldKind kind = FieldKind::Date;
    static constexpr int places = 0;
};
template <int B, int P> struct FieldTraits<Decimal<B, P>> {
    static constexpr FieldKind kind = FieldKind::Decimal;
    static constexpr int places = P;
};
template <std::size_t N> struct FieldTraits<String<N>> {
    static constexpr FieldKind kind = FieldKind::String;
    static constexpr int places = 0;
};
template <std::size_t N> struct FieldTraits<CString<N>> {
    static constexpr FieldKind kind = FieldKind::CString;
    static constexpr int places = 0;
};

template <typename T> FieldDesc describe_field(std::string_view name, std::size_t offset) {
    static_assert(alignof(T) == 1, "record fields must be byte-aligned");
    return {name,
            FieldTraits<T>::kind,
            static_cast<uint32_t>(offset),
            static_cast<uint16_t>(sizeof(T)),
            static_cast<uint8_t>(FieldTraits<T>::places),
            1};
}

// A key as declared: its name, flags and components ("-NAME" marks a descending component).
struct KeySpec {
    std::string_view name;
    unsigned flags;
    std::initializer_list<std::string_view> parts;
};

// Builds a layout and checks it: every key component names a field, the fields tile the record without gap
// or overlap. A layout that fails the check is a programming error and stops the program at its first use.
Layout make_layout(std::string_view name, std::size_t record_size, std::vector<FieldDesc> fields,
                   std::initializer_list<KeySpec> keys, std::initializer_list<std::string_view> memos);

template <typename T> struct FieldOf {
    static FieldDesc describe(std::string_view name, std::size_t offset) {
        return describe_field<T>(name, offset);
    }
};
template <typename T, std::size_t K> struct FieldOf<std::array<T, K>> {
    static FieldDesc describe(std::string_view name, std::size_t offset) {
        FieldDesc d = describe_field<T>(name, offset);
        d.count = static_cast<uint16_t>(K);
        return d;
    }
};

} // namespace orvan::store

// Declaring a layout. FIELDS and KEYS are X-macro lists:
//   #define CLIENT_FIELDS(F) F(ID, Long) F(CGCPF, String<18>) F(PRINC_PRODU, std::array<String<35>, 3>)
//   #define CLIENT_KEYS(K) K(KEYID, kUniquePrimary, "ID") K(KEYCGC, kUnique, "CGCPF")
// ORVAN_RECORD(Client, 1520, CLIENT_FIELDS, CLIENT_KEYS) declares the struct with one member per field, an
// enumeration Key with one constant per key (Client::KEYCGC) and layout(), and checks the record size.
// ORVAN_LAYOUT(Client, CLIENT_FIELDS, CLIENT_KEYS, memo names...) defines layout() in one source file.
#define ORVAN_FIELD_MEMBER(name, ...) __VA_ARGS__ name;
#define ORVAN_KEY_ENUMERATOR(name, ...) name,
#define ORVAN_FIELD_DESC(name, ...)                                                                          \
    ::orvan::store::FieldOf<__VA_ARGS__>::describe(#name, offsetof(Record, name)),
#define ORVAN_KEY_SPEC(name, flags, ...) ::orvan::store::KeySpec{#name, ::orvan::store::flags, {__VA_ARGS__}},

#define ORVAN_RECORD(Type, size, FIELDS, KEYS)                                                               \
    struct Type {                                                                                            \
        FIELDS(ORVAN_FIELD_MEMBER)                                                                           \
        enum Key : int { KEYS(ORVAN_KEY_ENUMERATOR) };                                                       \
        static const ::orvan::store::Layout& layout();                                                       \
    };                                                                                                       \
    static_assert(sizeof(Type) == (size), "record size of " #Type);                                          \
    static_assert(std::is_standard_layout_v<Type> && std::is_trivially_copyable_v<Type>)

#define ORVAN_LAYOUT(Type, FIELDS, KEYS, ...)                                                                \
    const ::orvan::store::Layout& Type::layout() {                                                           \
        using Record = Type;                                                                                 \
        static const ::orvan::store::Layout layout = ::orvan::store::make_layout(                            \
            #Type, sizeof(Type), {FIELDS(ORVAN_FIELD_DESC)}, {KEYS(ORVAN_KEY_SPEC)}, {__VA_ARGS__});         \
        return layout;                                                                                       \
    }
