// Every record layout: its description matches the struct, the keys name real fields, and field bytes land
// where the stored order puts them.
#include "layouts.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace orvan::tables;

namespace orvan::testing {
namespace {

// Each layout appears once. KeysAsDeclared walks this list for the one-primary-key rule, and
// FieldCountsAndSizes compares its length with its own case table.
const Layout* const kAll[] = {
    &Settings::layout(),      &Product::layout(),          &Accessory::layout(),    &PaymentForm::layout(),
    &Municipality::layout(),  &Company::layout(),          &Deletion::layout(),     &Seller::layout(),
    &Client::layout(),        &Partner::layout(),          &Order::layout(),        &OrderItem::layout(),
    &ItemAccessory::layout(), &ConsultOrder::layout(),     &ConsultItem::layout(),  &Representative::layout(),
    &Receivable::layout(),    &SupervisorLink::layout(),   &DbReceivable::layout(), &DbReceipt::layout(),
    &BankCarrier::layout(),   &CodedDescription::layout(),
};

} // namespace

// Each case pins the number of fields, the record size in bytes and the number of keys. The
// layout's name goes into every failure message to tell which one broke.
TEST(Layouts, FieldCountsAndSizes) {
    struct Case {
        const Layout& layout;
        std::size_t fields;
        std::size_t size;
        std::size_t keys;
    } cases[] = {
        {Settings::layout(), 20, 391, 0},     {Product::layout(), 43, 426, 5},
        {Accessory::layout(), 7, 100, 1},     {PaymentForm::layout(), 10, 63, 2},
        {Municipality::layout(), 7, 54, 5},   {Company::layout(), 12, 528, 1},
        {Deletion::layout(), 3, 15, 1},       {Seller::layout(), 19, 316, 3},
        {Client::layout(), 103, 1520, 6},     {Partner::layout(), 7, 110, 1},
        {Order::layout(), 40, 354, 7},        {OrderItem::layout(), 15, 137, 3},
        {ItemAccessory::layout(), 3, 15, 2},  {ConsultOrder::layout(), 14, 121, 3},
        {ConsultItem::layout(), 7, 71, 1},    {Representative::layout(), 62, 1481, 2},
        {Receivable::layout(), 18, 147, 3},   {SupervisorLink::layout(), 2, 8, 1},
        {DbReceivable::layout(), 39, 290, 1}, {DbReceipt::layout(), 16, 98, 1},
        {BankCarrier::layout(), 35, 1633, 1}, {CodedDescription::layout(), 9, 84, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layout.fields.size(), c.fields) << c.layout.name;
        EXPECT_EQ(c.layout.record_size, c.size) << c.layout.name;
        EXPECT_EQ(c.layout.keys.size(), c.keys) << c.layout.name;
    }
    // The two lists are kept apart, so only their lengths are compared: a layout missing from one
    // of them shows up as a count mismatch, without its name.
    EXPECT_EQ(std::size(kAll), std::size(cases));
}

// offsetof on the real structs checks the described offsets against the compiler's layout.
// INSCR_SUFRAMA at 1505 in Client's 1520 bytes leaves 15 bytes for it. TIPO at 1480 in
// Representative's 1481 bytes leaves one.
TEST(Layouts, StructMembersSitAtTheDescribedOffsets) {
    EXPECT_EQ(offsetof(Client, CGCPF), Client::layout().fields[4].offset);
    EXPECT_EQ(offsetof(Client, INSCR_SUFRAMA), 1505u);
    EXPECT_EQ(offsetof(Representative, TIPO), 1480u);
    // find_field gives an int (-1 when the name is unknown), cast to index the fields. PRINC_PRODU
    // is an array of 3 strings of 35 bytes each.
    const FieldDesc& princ =
        Client::layout().fields[static_cast<std::size_t>(Client::layout().find_field("PRINC_PRODU"))];
    EXPECT_EQ(princ.count, 3);
    EXPECT_EQ(princ.size, 35);
    EXPECT_EQ(princ.kind, FieldKind::String);
    const FieldDesc& preco = Product::layout().fields[12];
    EXPECT_EQ(preco.name, "PRECO");
    EXPECT_EQ(preco.kind, FieldKind::Decimal);
    EXPECT_EQ(preco.size, 7);
    EXPECT_EQ(preco.places, 4);
}

// KEYID_CLIENTE has two parts, the second of which is DATA_PEDIDO, stored descending and not
// unique. KEYID_VENDEDOR's second part is ascending, so the flag is per key.
TEST(Layouts, KeysAsDeclared) {
    const Layout& consult = ConsultOrder::layout();
    const KeyDesc& by_client = consult.keys[ConsultOrder::KEYID_CLIENTE];
    EXPECT_EQ(by_client.name, "KEYID_CLIENTE");
    ASSERT_EQ(by_client.parts.size(), 2u);
    EXPECT_EQ(consult.fields[by_client.parts[1].field].name, "DATA_PEDIDO");
    EXPECT_TRUE(by_client.parts[1].descending);
    EXPECT_FALSE(by_client.unique());
    EXPECT_FALSE(consult.keys[ConsultOrder::KEYID_VENDEDOR].parts[1].descending);

    const KeyDesc& cgc = Client::layout().keys[Client::KEYCGC];
    EXPECT_TRUE(cgc.unique());
    EXPECT_FALSE(cgc.primary());
    EXPECT_TRUE(Client::layout().keys[Client::KEYID].primary());
    EXPECT_EQ(Client::layout().memos.size(), 3u);
    EXPECT_EQ(Client::layout().memos[CLIENT_MEMO_OBS], "OBS");
    // At most one primary key per layout. Settings has no keys at all and so passes with zero.
    for (const Layout* layout : kAll) {
        int primaries = 0;
        for (const KeyDesc& key : layout->keys) primaries += key.primary();
        EXPECT_LE(primaries, 1) << layout->name;
    }
}

TEST(Layouts, FieldsFindableByNameIgnoringCase) {
    // Lower-case names find the upper-case fields; an unknown name gives -1.
    EXPECT_EQ(DbReceivable::layout().find_field("id_ctr"), 0); // database column names are lower case
    EXPECT_EQ(DbReceipt::layout().find_field("bom"), 11);
    EXPECT_EQ(Settings::layout().find_field("ftp_user"), 6);
    EXPECT_EQ(Settings::layout().find_field("nope"), -1);
}

} // namespace orvan::testing
