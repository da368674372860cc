// The fixed-width text files: field rule, whole lines of acessori.sap and ctr.sap, reading them back.
#include "text_file.h"
#include "text_lines.h"
#include "work_folder.h"

#include <gtest/gtest.h>

using namespace orvan::tables;
using orvan::store::FormatTextField;
using orvan::store::TextFile;
using orvan::testing::ReadBytes;
using orvan::testing::WorkFolder;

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
    for (const Case& c : cases)
        EXPECT_EQ(FormatTextField(c.value, c.numeric, c.width), c.out) << c.value;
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
    ASSERT_EQ(bytes.size(), 114u);
    EXPECT_EQ(bytes.substr(0, 12), "000042000007");
    EXPECT_EQ(bytes.substr(52, 13), "0000000001234");
    EXPECT_EQ(bytes.substr(105), "1000003\r\n");

    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    std::string line;
    ASSERT_EQ(file.next_line(line), 0);
    EXPECT_EQ(file.next_line(line), orvan::store::kRecordNotAvailable);
    file.close();
    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    ASSERT_EQ(file.next_line(line), 0);
    Accessory back{};
    ReadAccessoryLine(line, back);
    EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
}

TEST(TextLines, ReceivableLineWrittenAndReadBack) {
    WorkFolder folder;
    TextFile file("ctr.sap");
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.open(), 0);
    DbReceivable g{};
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
    ASSERT_EQ(bytes.size(), 180u);
    EXPECT_EQ(bytes.substr(0, 40), "12345678D-1       00055515102008"
                                   "00000000"); // VECTO: no date
    EXPECT_EQ(bytes.substr(40, 12), "000000010050");
    EXPECT_EQ(bytes.substr(88, 8), "01112008");
    EXPECT_EQ(bytes.substr(132, 6), "000550");

    ASSERT_EQ(file.open(orvan::store::AccessMode::ReadOnly), 0);
    std::string line;
    ASSERT_EQ(file.next_line(line), 0);
    EXPECT_EQ(line.size(), 178u);
    Receivable r{};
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
    EXPECT_EQ(r.SALDO.text(), "53.00"); // 100.50 + 2.25 + 1.00 - 50.00 - 0.75
    EXPECT_TRUE(r.PORTADOR == "Banco Ita\xFA");
    EXPECT_TRUE(r.CARTEIRA == "Cobran\xE7"
                              "a simples");
}

TEST(TextFiles, OpenCodesAndExclusiveWriting) {
    WorkFolder folder;
    TextFile file("t.sap");
    EXPECT_EQ(file.open(), orvan::store::kFileNotFound);
    EXPECT_EQ(file.append("x"), orvan::store::kFileNotOpen);
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.open(), 0);
    TextFile second("t.sap");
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
