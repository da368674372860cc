// The progress window and its part in a run.
#include "progress_window.h"
#include "qt_user_interface.h"
#include "run/communication.h"
#include "run/run_leftovers.h"
#include "run/run_lock.h"
#include "run/run_tables.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvan::gui {

// Keeps the interface that boxes, the busy cursor, the wait window and program endings are
// forwarded to; this window handles only the caption, the action line and the history list itself.
ProgressWindow::ProgressWindow(UserInterface& ui, const RunOptions& options, Database* database,
                               QWidget* parent)
    : QDialog(parent), ui_(ui), options_(options), database_(database) {
    setWindowTitle(QStringLiteral("Comunicando"));
    SetWindowIcon(this);
    // No control stops a run: the window cannot be closed by the user.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);

    auto* group = new QGroupBox(QStringLiteral("Ação"), this);
    actionLabel = PlainLabel({}, group);
    historyList = new QListWidget(group);
    historyList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is sized to about 64 "x" characters wide and 14 text lines high in its own font, so
    // it scales with the font rather than with fixed pixels.
    int columns = historyList->fontMetrics().horizontalAdvance(QString(64, u'x'));
    historyList->setMinimumSize(columns, historyList->fontMetrics().height() * 14);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(actionLabel);
    groupLayout->addWidget(historyList);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}

// Returns true only when the lock and the tables were obtained and the communication ended without
// `ctx.incomplete`; the early returns happen before exec(), so the window is never shown for them.
bool ProgressWindow::run() {
    RunLock lock;
    if (!lock.acquire(*this)) return false;
    RemoveRunLeftovers(); // of a run that was killed
    RunTables tables;
    if (!tables.open(*this)) return false;
    // The run starts once the window is on screen, and the window closes itself when it ends.
    QTimer::singleShot(0, this, [this, &tables] {
        RunContext ctx(*this, options_, &tables, database_);
        RunCommunication(ctx);
        // `completed_` is set before done(), so run() can still read it after exec() returns.
        completed_ = !ctx.incomplete;
        done(completed_ ? Accepted : Rejected);
    });
    exec();
    // Leftovers are removed again once the window has closed, whether the run completed or not.
    RemoveRunLeftovers();
    return completed_;
}

BoxAnswer ProgressWindow::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                      BoxButtons buttons) {
    return ui_.message_box(caption, text, icon, buttons);
}

void ProgressWindow::set_action(std::string_view text) { actionLabel->setText(FromCore(text)); }

// The newest line is selected and scrolled into view, and the window is repainted at once because
// the run works in the same thread and events are only handled when process_events is called.
void ProgressWindow::add_history(std::string_view line) {
    historyList->addItem(FromCore(line));
    historyList->setCurrentRow(historyList->count() - 1);
    historyList->scrollToBottom();
    repaint();
}

void ProgressWindow::set_busy(bool busy) { ui_.set_busy(busy); }

void ProgressWindow::process_events() { QApplication::processEvents(); }

void ProgressWindow::beep() { ui_.beep(); }

void ProgressWindow::set_progress_caption(std::string_view caption) { setWindowTitle(FromCore(caption)); }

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

} // namespace orvan::gui
