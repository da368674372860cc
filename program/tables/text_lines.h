// The fixed-width lines of tmp/acessori.sap (accessories, 114 bytes with CR LF) and tmp/ctr.sap
// (receivables, 180 bytes with CR LF): written field by field with write_text_field, read back by position.
// Money is written in cents (the value times 100, digits only, so a sign is lost); dates as ddmmyyyy, eight
// zeros for no date.
#pragma once

#include "layouts.h"
#include "text_file.h"

#include <string>
#include <string_view>

namespace orvan::tables {

// Text of a date for a numeric field: "dd/mm/yyyy", empty for no date.
std::string DateText(const Date& date);
// A date from a ddmmyyyy field (eight zeros give no date).
Date DateFromField(std::string_view field);

// One line of tmp/acessori.sap for an accessory.
int WriteAccessoryLine(store::TextFile& file, const Accessory& accessory);
// Sets the fields of an accessory from a line (every field the line carries).
void ReadAccessoryLine(std::string_view line, Accessory& accessory);

// One line of tmp/ctr.sap for a receivable of the head-office database with the date of its latest
// receipt, the name of its bank carrier and the description of its portfolio.
int WriteReceivableLine(store::TextFile& file, const DbReceivable& receivable, const Date& latest_receipt,
                        std::string_view carrier_name, std::string_view portfolio);
// Sets the fields of a local receivable from a line, computes SALDO = VALOR + JUROS + DESP_COBRANCA - RECBT
// - DESCO and leaves ID_EMPRESA at 0.
void ReadReceivableLine(std::string_view line, Receivable& receivable);

} // namespace orvan::tables
