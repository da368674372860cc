// The head office's receivables and receipts in its PostgreSQL database (tandro.ctr, tandro.recbtos), for
// the sellers of the representatives.
#pragma once

#include "plan.h"

namespace orvan::sample {

// Connects with the settings, creates the schema tandro and its two tables when they are missing, removes
// the rows an earlier run of the builder wrote (their obs says "orvancom-sample") and writes new ones. Per
// seller: open receivables (not yet due, overdue, partly paid), paid ones (recently, and more than 60 days
// ago), and one settled by a receipt older than 60 days but never closed; plus one row per seller of the
// second company, which no representative's package carries.
bool WriteReceivables(const NetworkPlan& plan, const DatabaseSettings& settings, NetworkReport& report);

} // namespace orvan::sample
