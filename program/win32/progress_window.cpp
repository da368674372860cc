// The progress window and its part in a run.
#include "progress_window.h"
#include "run/communication.h"
#include "run/run_leftovers.h"
#include "run/run_lock.h"
#include "run/run_tables.h"
#include "wide_text.h"

namespace orvan::win32 {

ProgressWindow::ProgressWindow(UserInterface& ui, const RunOptions& options, Database* database, HWND owner)
    : Form("Comunicando", owner), ui_(ui), options_(options), database_(database) {
    // The system menu's close stays off: no control stops a run.
    EnableMenuItem(GetSystemMenu(hwnd(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    const int margin = charWidth() * 2, inner = charWidth() + 4;
    // History lines are up to 80 characters; the list shows about 64 of them, and scrolls for the rest.
    const int list_width = charWidth() * 66, list_height = lineHeight() * 15;
    const int group_width = list_width + 2 * inner;
    const int action_y = margin + lineHeight() + 4;
    const int list_y = action_y + lineHeight() + 8;
    const int group_height = list_y - margin + list_height + inner;
    addGroup("Ação", margin, margin, group_width, group_height);
    actionLabel = addLabel("", margin + inner, action_y, list_width, lineHeight());
    historyList = addList(margin + inner, list_y, list_width, list_height);
    setClientSize(group_width + 2 * margin, group_height + 2 * margin);
}

bool ProgressWindow::run() {
    RunLock lock;
    if (!lock.acquire(*this)) return false;
    RemoveRunLeftovers(); // of a run that was killed
    RunTables tables;
    if (!tables.open(*this)) return false;
    // The window is modal for the run: its owner takes no input until the run ends.
    HWND owner = GetWindow(hwnd(), GW_OWNER);
    bool disable_owner = owner && IsWindowEnabled(owner);
    if (disable_owner) EnableWindow(owner, FALSE);
    show();
    PumpMessages();
    bool completed = false;
    {
        RunContext ctx(*this, options_, &tables, database_);
        RunCommunication(ctx);
        completed = !ctx.incomplete;
    }
    if (disable_owner) EnableWindow(owner, TRUE);
    ShowWindow(hwnd(), SW_HIDE);
    RemoveRunLeftovers();
    return completed;
}

BoxAnswer ProgressWindow::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                      BoxButtons buttons) {
    return ui_.message_box(caption, text, icon, buttons);
}

void ProgressWindow::set_action(std::string_view text) { SetControlText(actionLabel, text); }

void ProgressWindow::add_history(std::string_view line) {
    SendMessageW(historyList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line).c_str()));
    // A line wider than the list can be scrolled to.
    int width = textWidth(line) + 8;
    if (width > widest_line_) {
        widest_line_ = width;
        SendMessageW(historyList, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    }
    // The newest line is selected, so the list shows it.
    LRESULT count = SendMessageW(historyList, LB_GETCOUNT, 0, 0);
    SendMessageW(historyList, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    UpdateWindow(hwnd());
}

void ProgressWindow::set_busy(bool busy) { ui_.set_busy(busy); }

void ProgressWindow::process_events() { ui_.process_events(); }

void ProgressWindow::beep() { ui_.beep(); }

void ProgressWindow::set_progress_caption(std::string_view caption) {
    SetWindowTextW(hwnd(), Wide(caption).c_str());
}

void ProgressWindow::config_window() { ui_.config_window(); }

void ProgressWindow::show_wait_window(std::string_view title, std::string_view line1,
                                      std::string_view line2) {
    ui_.show_wait_window(title, line1, line2);
}

void ProgressWindow::hide_wait_window() { ui_.hide_wait_window(); }

void ProgressWindow::end_program() { ui_.end_program(); }

void ProgressWindow::end_program_with_text(std::string_view final_text) {
    ui_.end_program_with_text(final_text);
}

} // namespace orvan::win32
