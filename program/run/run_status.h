// The run's status on the screen: the progress window's action line and history list, fed from the run
// context's ACAO and history buffer.
#pragma once

#include "run/run_context.h"

#include <string_view>

namespace orvan {

// Appends the run context's history buffer to the history list (cut to 80 characters), makes it the
// visible line and lets the windows catch up.
void ShowStatus(RunContext& ctx);

// Sets the action line (cut to 40 characters); the next ShowStatus shows it.
void SetAction(RunContext& ctx, std::string_view text);

// Stores the text in the history buffer and shows it (ShowStatus).
void AddHistory(RunContext& ctx, std::string_view text);

} // namespace orvan
