// The head office's receivables and receipts in its PostgreSQL database (tandro.ctr, tandro.recbtos), for
// the sellers of the representatives.
#pragma once

#include "plan.h"

namespace orvan::sample {

// Connects with the settings, creates the schema tandro and its two tables when they are missing, removes
// the rows an earlier run of the builder wrote (their obs says "orvancom-sample") and writes new ones,
// `per_seller` rows for each seller. Every nine rows of a seller hold open receivables (not yet due,
// overdue, partly paid), paid ones (recently, and more than 60 days ago), one settled by a receipt older
// than 60 days but never closed, and one of the second company, which no representative's package
// carries; a seller with fewer rows gets the first kinds of that list.
bool WriteReceivables(const NetworkPlan& plan, const DatabaseSettings& settings, int per_seller,
                      NetworkReport& report);

} // namespace orvan::sample
