// Record fields set from the text of database values and shown as text again.
#include "field_text.h"

#include <gtest/gtest.h>

using namespace orvan::store;

namespace field_text_test {

// ORVAN_RECORD and ORVAN_LAYOUT both expand this one list, so the record's members and the
// layout's field table see the same names, types and order.
#define ROW_FIELDS(F)                                                                                        \
    F(ID, Long)                                                                                              \
    F(FLAG, Byte) F(RATE, Real) F(VALOR, Decimal<8, 2>) F(TAXA, Decimal<4, 2>) F(BOM, Date)                  \
        F(OBS, String<6>) F(NOTE, CString<4>) F(PARTS, std::array<Long, 2>)
// Row has no keys, so this list expands to nothing.
#define ROW_KEYS(K)
ORVAN_RECORD(Row, 47, ROW_FIELDS, ROW_KEYS);
ORVAN_LAYOUT(Row, ROW_FIELDS, ROW_KEYS)

TEST(FieldText, ValuesAsDatabasesGiveThem) {
    // Each case tries one text on one field of a zeroed Row and then reads the field back as text.
    struct Case {
        const char* field;
        const char* text;
        bool accepted;
        // After a refused text this is the zeroed field's own text: "0" for numbers, "0.00" for a
        // Decimal with two places, "" for a Date or a string.
        const char* shown; // FieldToText afterwards
    } cases[] = {
        {"ID", "-2147483648", true, "-2147483648"},
        {"ID", "2147483648", false, "0"},
        {"ID", "12a", false, "0"},
        {"FLAG", "255", true, "255"},
        {"FLAG", "-1", false, "0"},
        {"RATE", "1.5e3", true, "1500"},
        {"VALOR", "-9999999999999.99", true, "-9999999999999.99"}, // fifteen digits, exact
        {"VALOR", "12.345", true, "12.35"},                        // rounded half away from zero
        {"VALOR", "-12.345", true, "-12.35"},
        {"VALOR", "7", true, "7.00"},
        {"VALOR", ".5", true, "0.50"},
        {"VALOR", "99999999999999.99", false, "0.00"}, // sixteen digits do not fit
        {"VALOR", "1,5", false, "0.00"},
        {"TAXA", "99999.99", true, "99999.99"},
        {"TAXA", "100000.00", false, "0.00"}, // seven digits at most
        {"BOM", "2008-10-15", true, "2008-10-15"},
        {"BOM", "2008-10-15 00:00:00", true, "2008-10-15"}, // a timestamp's date
        {"BOM", "", true, ""},                              // NULL: no date
        {"BOM", "15/10/2008", false, ""},
        {"OBS", "abcdefgh", true, "abcdef"},
        {"NOTE", "abcdef", true, "abc"},
    };
    // A fresh value-initialised Row per case keeps a refused text from showing an earlier case's
    // value.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        Row row{};
        const Layout& layout = Row::layout();
        // The field is looked up by name at run time, and its offset and type come from the layout
        // rather than from Row's members.
        std::size_t field = static_cast<std::size_t>(layout.find_field(c.field));
        // Both calls take the record as raw bytes. This works only because Row's memory matches
        // its layout.
        EXPECT_EQ(SetFieldFromText(layout, reinterpret_cast<uint8_t*>(&row), field, c.text), c.accepted);
        EXPECT_EQ(FieldToText(layout, reinterpret_cast<const uint8_t*>(&row), field), c.shown);
    }
}

// The last argument picks an element of an array field, counting from zero.
TEST(FieldText, ArrayElements) {
    Row row{};
    const Layout& layout = Row::layout();
    // The layout declares PARTS, so this lookup is expected to match it without regard to case.
    std::size_t parts = static_cast<std::size_t>(layout.find_field("parts"));
    auto* bytes = reinterpret_cast<uint8_t*>(&row);
    EXPECT_TRUE(SetFieldFromText(layout, bytes, parts, "7", 1));
    // Index 2 is past the end of a two-element array. It is refused and neither element is
    // touched, as the next two checks show.
    EXPECT_FALSE(SetFieldFromText(layout, bytes, parts, "7", 2));
    EXPECT_EQ(row.PARTS[0], 0);
    EXPECT_EQ(row.PARTS[1], 7);
}

} // namespace field_text_test
