// The fixed-width text files: field rule, whole lines of acessori.sap and ctr.sap, reading them back.
#include "text_file.h"
#include "text_lines.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace orvan::tables;

namespace orvan::testing {
namespace {
using orvan::store::format_text_field;
using orvan::store::TextFile;
using orvan::testing::ReadBytes;
using orvan::testing::WorkFolder;

// Numeric values keep only their digits, right-aligned and zero-padded, and keep the rightmost
// digits when there are too many. Text is left-aligned, padded with spaces and cut to its first
// width characters.
TEST(TextField, Rule) {
    struct Case {
        const char* value;
        bool numeric;
        std::size_t width;
        const char* out;
    } cases[] = {
        {"1234", true, 12, "000000001234"},  // 12.34 in cents
        {"-1234", true, 12, "000000001234"}, // the sign is lost
        {"1.234,56", true, 8, "00123456"},   // separators dropped
        {"", true, 8, "00000000"},           // no date
        {"15/10/2008", true, 8, "15102008"},
        {"1234567", true, 6, "234567"}, // more digits than room: the last ones
        {"abc", false, 5, "abc  "},
        {"ABCDEFGHIJKLMNO", false, 8, "ABCDEFGH"}, // a 15-character NUMERO keeps its first 8
        {"", false, 3, "   "},
    };
    for (const Case& c : cases) EXPECT_EQ(format_text_field(c.value, c.numeric, c.width), c.out) << c.value;
}

TEST(TextLines, AccessoryLineWrittenAndReadBack) {
    WorkFolder folder;
    TextFile file("acessori.sap");
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.open(), 0);
    Accessory a{};
    a.ID_EMPRESA = 3;
    a.ID_ACESSORIO = 42;
    a.ID_SUBGRUPO = 7;
    a.DESCRICAO = "Al\xE7"
                  "a";
    a.PRECO = 12.34;
    a.DESCR_SUBGRUPO = "Sub";
    a.ATIVO = 1;
    ASSERT_EQ(WriteAccessoryLine(file, a), 0);
    file.close();
    std::string bytes = ReadBytes("acessori.sap");
    // The line is 114 bytes: 112 columns plus CR LF.
    ASSERT_EQ(bytes.size(), 114u);
    // ID_ACESSORIO comes first, then ID_SUBGRUPO, six digits each; ID_EMPRESA is written last.
    EXPECT_EQ(bytes.substr(0, 12), "000042000007");
    // PRECO 12.34 is written as 1234 cents in 13 digits, starting at offset 52.
    EXPECT_EQ(bytes.substr(52, 13), "0000000001234");
    // From offset 105 come ATIVO '1', ID_EMPRESA 000003 and the line end.
    EXPECT_EQ(bytes.substr(105), "1000003\r\n");

    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    std::string line;
    ASSERT_EQ(file.next_line(line), 0);
    // Only one line was written, so a second next_line reports kRecordNotAvailable. Opening the
    // file again starts reading from the first line.
    EXPECT_EQ(file.next_line(line), orvan::store::kRecordNotAvailable);
    file.close();
    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    ASSERT_EQ(file.next_line(line), 0);
    Accessory back{};
    ReadAccessoryLine(line, back);
    // Comparing every byte of both structs checks every field at once, text fields included.
    EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
}

TEST(TextLines, ReceivableLineWrittenAndReadBack) {
    WorkFolder folder;
    TextFile file("ctr.sap");
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.open(), 0);
    DbReceivable g{};
    // NUMERO has 15 characters but only its first 8 are written.
    g.NUMERO = "123456789012345";
    g.DOCTO = "D-1";
    g.DEVED = 555;
    g.EMISS.set({2008, 10, 15});
    g.VALOR = 100.50;
    g.JUROS = 2.25;
    g.DESPCART = 1.00;
    g.RECBT = 50.00;
    g.DESCO = 0.75;
    g.JUDIA = 0.10;
    g.BASE_COMISSAO = 90;
    g.TAXA_COMISSAO = 5.5;
    Date receipt;
    receipt.set({2008, 11, 1});
    ASSERT_EQ(WriteReceivableLine(file, g, receipt, "Banco Ita\xFA",
                                  "Cobran\xE7"
                                  "a simples"),
              0);
    file.close();
    std::string bytes = ReadBytes("ctr.sap");
    // The file holds 180 bytes, a 178-character line plus CR LF; next_line returns the line
    // without its ending.
    ASSERT_EQ(bytes.size(), 180u);
    // The first 40 bytes are NUMERO cut to 8, DOCTO padded to 10, DEVED as 000555, EMISS as
    // day-month-year, and zeros for the unset VECTO.
    EXPECT_EQ(bytes.substr(0, 40), "12345678D-1       00055515102008"
                                   "00000000"); // VECTO: no date
    // VALOR 100.50 is written as 10050 cents in 12 digits.
    EXPECT_EQ(bytes.substr(40, 12), "000000010050");
    // The receipt date passed to WriteReceivableLine goes in at offset 88.
    EXPECT_EQ(bytes.substr(88, 8), "01112008");
    // TAXA_COMISSAO 5.5 is written as 550 in six digits at offset 132.
    EXPECT_EQ(bytes.substr(132, 6), "000550");

    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    std::string line;
    ASSERT_EQ(file.next_line(line), 0);
    EXPECT_EQ(line.size(), 178u);
    Receivable r{};
    // ID_EMPRESA starts at 9 and must come out 0: reading overwrites it, and the line has no
    // column for it.
    r.ID_EMPRESA = 9;
    ReadReceivableLine(line, r);
    EXPECT_EQ(r.ID_EMPRESA, 0);
    EXPECT_TRUE(r.NUMER == "12345678");
    EXPECT_EQ(r.DEVED, 555);
    EXPECT_EQ(r.EMISS.civil(), (orvan::store::CivilDate{2008, 10, 15}));
    EXPECT_TRUE(r.VECTO.empty());
    EXPECT_EQ(r.DATA_RECBTO.civil(), (orvan::store::CivilDate{2008, 11, 1}));
    EXPECT_EQ(r.VALOR.text(), "100.50");
    EXPECT_EQ(r.DESP_COBRANCA.text(), "1.00");
    EXPECT_EQ(r.COMIS.text(), "5.50");
    // JUDIA and the commission base are left out of SALDO.
    EXPECT_EQ(r.SALDO.text(), "53.00"); // 100.50 + 2.25 + 1.00 - 50.00 - 0.75
    EXPECT_TRUE(r.PORTADOR == "Banco Ita\xFA");
    EXPECT_TRUE(r.CARTEIRA == "Cobran\xE7"
                              "a simples");
}

// Every field with a value of its own, so that two columns of the same width written or read in each
// other's place show: the whole line against its column layout, and each column back into its own field.
TEST(TextLines, EveryFieldInItsOwnColumns) {
    WorkFolder folder;
    // resize pads short text with spaces and cuts long text to width.
    auto pad = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    auto date = [](int y, int m, int d) {
        Date out;
        out.set({y, m, d});
        return out;
    };

    TextFile accessories("acessori.sap");
    ASSERT_EQ(accessories.create(), 0);
    ASSERT_EQ(accessories.open(), 0);
    Accessory a{};
    a.ID_EMPRESA = 4;
    a.ID_ACESSORIO = 1;
    a.ID_SUBGRUPO = 2;
    a.DESCRICAO = "Descricao";
    a.PRECO = 3.03;
    a.DESCR_SUBGRUPO = "Subgrupo";
    a.ATIVO = 5;
    ASSERT_EQ(WriteAccessoryLine(accessories, a), 0);
    accessories.close();
    EXPECT_EQ(ReadBytes("acessori.sap"), std::string("000001")      // 1-6 ID_ACESSORIO
                                             + "000002"             // 7-12 ID_SUBGRUPO
                                             + pad("Descricao", 40) // 13-52 DESCRICAO
                                             + "0000000000303"      // 53-65 PRECO in cents
                                             + pad("Subgrupo", 40)  // 66-105 DESCR_SUBGRUPO
                                             + "5"                  // 106 ATIVO
                                             + "000004"             // 107-112 ID_EMPRESA
                                             + "\r\n");             // 113-114
    Accessory read{};
    // Every numeric column in this line holds a different value, so reading two columns into each
    // other's fields would show.
    ReadAccessoryLine("000011000012" + pad("D", 40) + "0000000001314" + pad("S", 40) + "6000017", read);
    EXPECT_EQ(read.ID_ACESSORIO, 11);
    EXPECT_EQ(read.ID_SUBGRUPO, 12);
    EXPECT_TRUE(read.DESCRICAO == "D");
    // The 13 digits 0000000001314 are read as cents, giving 13.14.
    EXPECT_EQ(read.PRECO.text(), "13.14");
    EXPECT_TRUE(read.DESCR_SUBGRUPO == "S");
    EXPECT_EQ(read.ATIVO, 6);
    EXPECT_EQ(read.ID_EMPRESA, 17);

    TextFile receivables("ctr.sap");
    ASSERT_EQ(receivables.create(), 0);
    ASSERT_EQ(receivables.open(), 0);
    DbReceivable g{};
    g.NUMERO = "N0000001";
    g.DOCTO = "DOC-000002";
    g.DEVED = 3;
    g.EMISS = date(2006, 5, 4);
    g.VECTO = date(2009, 8, 7);
    g.VALOR = 10.01;
    g.JUROS = 20.02;
    g.DESPCART = 30.03;
    g.RECBT = 40.04;
    g.DESCO = 50.05;
    g.JUDIA = 60.06;
    g.BASE_COMISSAO = 70.07;
    g.TAXA_COMISSAO = 8.08;
    // The line has no SALDO column, so 99.99 is lost. The read below works SALDO out again from
    // the other columns.
    g.SALDO = 99.99; // not carried
    ASSERT_EQ(WriteReceivableLine(receivables, g, date(2013, 12, 11), "Carrier", "Portfolio"), 0);
    receivables.close();
    const std::string line = "N0000001"              // 1-8 NUMERO
                             "DOC-000002"            // 9-18 DOCTO
                             "000003"                // 19-24 DEVED
                             "04052006"              // 25-32 EMISS
                             "07082009"              // 33-40 VECTO
                             "000000001001"          // 41-52 VALOR
                             "000000002002"          // 53-64 JUROS
                             "000000003003"          // 65-76 DESPCART
                             "000000004004"          // 77-88 RECBT
                             "11122013"              // 89-96 latest receipt
                             "000000005005"          // 97-108 DESCO
                             "000000006006"          // 109-120 JUDIA
                             "000000007007"          // 121-132 BASE_COMISSAO
                             "000808"                // 133-138 TAXA_COMISSAO
                             + pad("Carrier", 20)    // 139-158
                             + pad("Portfolio", 20); // 159-178
    EXPECT_EQ(ReadBytes("ctr.sap"), line + "\r\n");

    Receivable r{};
    ReadReceivableLine(line, r);
    EXPECT_TRUE(r.NUMER == "N0000001");
    EXPECT_TRUE(r.DOCTO == "DOC-000002");
    EXPECT_EQ(r.DEVED, 3);
    EXPECT_EQ(r.EMISS.civil(), (orvan::store::CivilDate{2006, 5, 4}));
    EXPECT_EQ(r.VECTO.civil(), (orvan::store::CivilDate{2009, 8, 7}));
    EXPECT_EQ(r.VALOR.text(), "10.01");
    EXPECT_EQ(r.JUROS.text(), "20.02");
    EXPECT_EQ(r.DESP_COBRANCA.text(), "30.03");
    EXPECT_EQ(r.RECBT.text(), "40.04");
    EXPECT_EQ(r.DATA_RECBTO.civil(), (orvan::store::CivilDate{2013, 12, 11}));
    EXPECT_EQ(r.DESCO.text(), "50.05");
    EXPECT_EQ(r.JUDIA.text(), "60.06");
    EXPECT_EQ(r.BCOMIS.text(), "70.07");
    EXPECT_EQ(r.COMIS.text(), "8.08");
    EXPECT_TRUE(r.PORTADOR == "Carrier");
    EXPECT_TRUE(r.CARTEIRA == "Portfolio");
    EXPECT_EQ(r.SALDO.text(), "-30.03"); // 10.01 + 20.02 + 30.03 - 40.04 - 50.05
}

TEST(TextFiles, OpenCodesAndExclusiveWriting) {
    WorkFolder folder;
    TextFile file("t.sap");
    // open before create gives kFileNotFound, and append on a file never opened gives
    // kFileNotOpen.
    EXPECT_EQ(file.open(), orvan::store::kFileNotFound);
    EXPECT_EQ(file.append("x"), orvan::store::kFileNotOpen);
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.open(), 0);
    TextFile second("t.sap");
    // While one writer has the file open, a second open for writing gets kFileLocked. A read-only
    // open succeeds but may not append, getting kAccessDenied.
    EXPECT_EQ(second.open(), orvan::store::kFileLocked); // others may read only
    EXPECT_EQ(second.open(orvan::store::AccessMode::ReadOnly), 0);
    EXPECT_EQ(second.append("x"), orvan::store::kAccessDenied);
    // A long line is cut at 400 characters; LF alone also ends a line.
    ASSERT_EQ(file.append(std::string(450, 'a') + "\r\nb\nc"), 0);
    std::string line;
    ASSERT_EQ(second.next_line(line), 0);
    EXPECT_EQ(line, std::string(400, 'a'));
    ASSERT_EQ(second.next_line(line), 0);
    EXPECT_EQ(line, "b");
    ASSERT_EQ(second.next_line(line), 0);
    EXPECT_EQ(line, "c");
    EXPECT_EQ(second.next_line(line), orvan::store::kRecordNotAvailable);
}

// Lines from outside that do not keep to the layout: columns past the end of a short line read as empty or
// zero, characters other than digits in a numeric column are passed over, and a column read to the end of
// a long line never overflows.
TEST(TextLines, LinesFromOutsideThatBreakTheLayout) {
    // Columns start at 1. In "12x4" the x is skipped, giving 124. The sign in "-0012" is skipped,
    // giving 12. A start past the end of "12" gives 0. With npos, sixty nines are read to the end
    // and stop at the int64 maximum.
    EXPECT_EQ(orvan::store::line_number("12x4", 1, 4), 124);
    EXPECT_EQ(orvan::store::line_number("-0012", 1, 5), 12);
    EXPECT_EQ(orvan::store::line_number("12", 5, 4), 0);
    EXPECT_EQ(orvan::store::line_number(std::string(60, '9'), 1, std::string_view::npos),
              std::numeric_limits<int64_t>::max());

    Accessory a{};
    // "Curta" falls in the ID_SUBGRUPO columns 7-12, which hold no digit, so the field reads 0.
    // Every column from 13 on is past the end of the line, so it reads empty or zero.
    ReadAccessoryLine("000042Curta", a);
    EXPECT_EQ(a.ID_ACESSORIO, 42);
    EXPECT_EQ(a.ID_SUBGRUPO, 0);
    EXPECT_TRUE(a.DESCRICAO == "");
    EXPECT_EQ(a.PRECO.units(), 0);
    EXPECT_EQ(a.ID_EMPRESA, 0);

    // Fixed columns take as many nines as they are wide: 6 for ID_ACESSORIO, 13 cents for PRECO, 1
    // for ATIVO. ID_EMPRESA is read from column 107 to the end of the line, 294 nines, and stops
    // at the int32 maximum.
    ReadAccessoryLine(std::string(400, '9'), a);
    EXPECT_EQ(a.ID_ACESSORIO, 999999);
    EXPECT_EQ(a.PRECO.text(), "99999999999.99");
    EXPECT_EQ(a.ATIVO, 9);
    EXPECT_EQ(a.ID_EMPRESA, std::numeric_limits<int32_t>::max());

    Receivable r{};
    // The 'a' in the DEVED columns is skipped, giving 12456. The line ends after EMISS, so VECTO
    // is empty and the money fields and SALDO read zero.
    ReadReceivableLine("00000009DOC       12a45615102008", r);
    EXPECT_TRUE(r.NUMER == "00000009");
    EXPECT_EQ(r.DEVED, 12456);
    EXPECT_EQ(r.EMISS.civil(), (orvan::store::CivilDate{2008, 10, 15}));
    EXPECT_TRUE(r.VECTO.empty());
    EXPECT_EQ(r.VALOR.units(), 0);
    EXPECT_EQ(r.SALDO.units(), 0);
    EXPECT_TRUE(r.PORTADOR == "");

    // Text columns keep the z's as they are, while numeric columns read 0 and dates read empty.
    ReadReceivableLine(std::string(178, 'z'), r); // no digit anywhere
    EXPECT_TRUE(r.NUMER == "zzzzzzzz");
    EXPECT_EQ(r.DEVED, 0);
    EXPECT_TRUE(r.EMISS.empty());
    EXPECT_EQ(r.SALDO.units(), 0);
}

} // namespace
} // namespace orvan::testing
