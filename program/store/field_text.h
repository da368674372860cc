// Fields of a record set from and shown as text, the form in which a database row or an editor hands values
// over: integers "123", reals "1.5", packed decimals exact "-12.30", dates "2008-10-15" (an empty text is no
// date), texts as they are (cut at the field's width).
#pragma once

#include "layout.h"

#include <string>
#include <string_view>

namespace orvan::store {

// Sets field `field` (element `element` of an array) of a record image; false, leaving the field as it
// was, when the text is not a value of the field's type or does not fit it.
bool SetFieldFromText(const Layout& layout, uint8_t* record, std::size_t field, std::string_view text,
                      std::size_t element = 0);

// The field's value as text, in the form SetFieldFromText reads (texts without trailing blanks).
std::string FieldToText(const Layout& layout, const uint8_t* record, std::size_t field,
                        std::size_t element = 0);

} // namespace orvan::store
