// Writing and reading the fixed-width lines of acessori.sap and ctr.sap.
#include "text_lines.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace orvan::tables {
namespace {

using store::line_field;
using store::line_number;
using store::write_text_field;

// Writes the fields in order and ends the line; stops at the first failure.
struct LineWriter {
    // The file every field goes to; the writer holds a reference to it and does not own it.
    store::TextFile& file;
    // The first nonzero result of write_text_field; once it is set, later fields are skipped and
    // end() returns it, so a line stops at its first failed field.
    int rc = 0;
    void field(std::string_view value, bool numeric, std::size_t width) {
        if (rc == 0) rc = write_text_field(file, value, numeric, width);
    }
    void number(int64_t value, std::size_t width) { field(std::to_string(value), true, width); }
    void text(std::string_view value, std::size_t width) { field(value, false, width); }
    // A date takes eight characters, the same width that DateFromField reads back.
    void date(const Date& value) { field(DateText(value), true, 8); }
    int end() {
        // The CR LF is written as a two-character field, so an earlier failure skips it too.
        field("\r\n", false, 2);
        return rc;
    }
};

} // namespace

std::string DateText(const Date& date) {
    if (date.empty()) return {};
    char buf[16];
    // Each part is taken modulo 100 or 10000 so it fits its two or four digits, and the text stays
    // within the buffer.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", date.day() % 100, date.month() % 100,
                  date.year() % 10000);
    return buf;
}

Date DateFromField(std::string_view field) {
    Date d;
    // Positions are 1-based: the year comes from characters 5 to 8, the month from 3 to 4 and the
    // day from 1 to 2, passed in the order year, month, day.
    d.set({static_cast<int>(line_number(field, 5, 4)), static_cast<int>(line_number(field, 3, 2)),
           static_cast<int>(line_number(field, 1, 2))});
    return d;
}

int WriteAccessoryLine(store::TextFile& file, const Accessory& a) {
    LineWriter w{file};
    // Widths 6+6+40+13+40+1+6 give 112 characters plus CR LF, the 114 bytes that ReadAccessoryLine
    // takes apart from positions 1, 7, 13, 53, 66, 106 and 107.
    w.number(a.ID_ACESSORIO, 6);
    w.number(a.ID_SUBGRUPO, 6);
    w.text(a.DESCRICAO.raw(), 40);
    w.number(a.PRECO.units(), 13); // two places: the units are the cents
    w.text(a.DESCR_SUBGRUPO.raw(), 40);
    w.number(a.ATIVO, 1);
    w.number(a.ID_EMPRESA, 6);
    return w.end();
}

void ReadAccessoryLine(std::string_view line, Accessory& a) {
    a.ID_ACESSORIO = static_cast<int32_t>(line_number(line, 1, 6));
    a.ID_SUBGRUPO = static_cast<int32_t>(line_number(line, 7, 6));
    a.DESCRICAO = line_field(line, 13, 40);
    a.PRECO.set_units(line_number(line, 53, 13));
    a.DESCR_SUBGRUPO = line_field(line, 66, 40);
    a.ATIVO = static_cast<Byte>(line_number(line, 106, 1));
    // Read to the end of the line, so a long line may carry more digits than a LONG holds: the largest.
    a.ID_EMPRESA = static_cast<int32_t>(std::min<int64_t>(line_number(line, 107, std::string_view::npos),
                                                          std::numeric_limits<int32_t>::max()));
}

int WriteReceivableLine(store::TextFile& file, const DbReceivable& r, const Date& latest_receipt,
                        std::string_view carrier_name, std::string_view portfolio) {
    LineWriter w{file};
    // The widths here sum to 178 before CR LF; each start position in ReadReceivableLine is one
    // more than the sum of the widths before it, e.g. 8+10+6+8+8 = 40 puts VALOR at 41.
    w.text(r.NUMERO.raw(), 8);
    w.text(r.DOCTO.raw(), 10);
    w.number(r.DEVED, 6);
    w.date(r.EMISS);
    w.date(r.VECTO);
    w.number(r.VALOR.units(), 12);
    w.number(r.JUROS.units(), 12);
    w.number(r.DESPCART.units(), 12);
    w.number(r.RECBT.units(), 12);
    w.date(latest_receipt);
    w.number(r.DESCO.units(), 12);
    w.number(r.JUDIA.units(), 12);
    w.number(r.BASE_COMISSAO.units(), 12);
    w.number(r.TAXA_COMISSAO.units(), 6);
    w.text(carrier_name, 20);
    w.text(portfolio, 20);
    return w.end();
}

void ReadReceivableLine(std::string_view line, Receivable& r) {
    r.ID_EMPRESA = 0;
    r.NUMER = line_field(line, 1, 8);
    r.DOCTO = line_field(line, 9, 10);
    r.DEVED = static_cast<int32_t>(line_number(line, 19, 6));
    r.EMISS = DateFromField(line_field(line, 25, 8));
    r.VECTO = DateFromField(line_field(line, 33, 8));
    r.VALOR.set_units(line_number(line, 41, 12));
    r.JUROS.set_units(line_number(line, 53, 12));
    r.DESP_COBRANCA.set_units(line_number(line, 65, 12));
    r.RECBT.set_units(line_number(line, 77, 12));
    r.DATA_RECBTO = DateFromField(line_field(line, 89, 8));
    r.DESCO.set_units(line_number(line, 97, 12));
    r.JUDIA.set_units(line_number(line, 109, 12));
    r.BCOMIS.set_units(line_number(line, 121, 12));
    r.COMIS.set_units(line_number(line, 133, 6));
    r.PORTADOR = line_field(line, 139, 20);
    r.CARTEIRA = line_field(line, 159, 20);
    // SALDO is in units, e.g. 10000 + 500 + 0 - 3000 - 200 = 7300; it is only computed here, and
    // no field of the line carries it.
    r.SALDO.set_units(r.VALOR.units() + r.JUROS.units() + r.DESP_COBRANCA.units() - r.RECBT.units() -
                      r.DESCO.units());
}

} // namespace orvan::tables
