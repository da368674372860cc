// The action line and the history list of a run.
#include "run/run_status.h"

#include "common/text.h"

namespace orvan {

void ShowStatus(RunContext& ctx) {
    ctx.ui.add_history(CutText(ctx.history, 80));
    ctx.ui.process_events();
}

void SetAction(RunContext& ctx, std::string_view text) {
    ctx.ACAO = CutText(text, 40);
    ctx.ui.set_action(ctx.ACAO);
}

void AddHistory(RunContext& ctx, std::string_view text) {
    ctx.history = text;
    ShowStatus(ctx);
}

} // namespace orvan
