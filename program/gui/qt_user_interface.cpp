// The core's user interface on Qt.
#include "qt_user_interface.h"
#include "config_window.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidget>

namespace orvan::gui {

// Uses the view's size rather than a terminator, so views into larger strings convert correctly.
QString FromCore(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// For example, "Erro ao ler|Tente de novo" becomes two lines in the box.
QString MessageText(std::string_view text) { return FromCore(text).replace(u'|', u'\n'); }

// QString::toStdString yields UTF-8, the same encoding FromCore reads.
std::string ToCore(const QString& text) { return text.toStdString(); }

BoxAnswer ShowMessageBox(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons) {
    // The active window becomes the box's parent; with no active window the box has no parent.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(FromCore(caption));
    box.setTextFormat(Qt::PlainText); // shown as it stands, even when it looks like markup
    box.setText(MessageText(text));
    switch (icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case BoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // The busy cursor would hide that the box waits for an answer.
    bool busy = QApplication::overrideCursor() != nullptr;
    // The arrow is pushed on top of the override stack and popped right after the box closes, so a
    // wait cursor set through set_busy returns unchanged.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    int answer = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    // For the Ok-only button set, any way of closing the box gives Ok. For OkCancel, anything
    // other than Ok gives Cancel. For the Yes/No sets, the answer is passed through.
    switch (answer) {
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    default:
        return buttons == BoxButtons::OkCancel && answer != QMessageBox::Ok ? BoxAnswer::Cancel
                                                                            : BoxAnswer::Ok;
    }
}

BoxAnswer QtUserInterface::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                       BoxButtons buttons) {
    return ShowMessageBox(caption, text, icon, buttons);
}

// Qt keeps override cursors on a stack, so each set_busy(true) needs a matching set_busy(false) to
// bring the normal cursor back.
void QtUserInterface::set_busy(bool busy) {
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtUserInterface::process_events() { QApplication::processEvents(); }

void QtUserInterface::beep() { QApplication::beep(); }

// Blocks in its own event loop until the configuration window is closed.
void QtUserInterface::config_window() {
    ConfigWindow window(*this);
    window.exec();
}

void QtUserInterface::show_wait_window(std::string_view title, std::string_view line1,
                                       std::string_view line2) {
    // Built with no close button so the user cannot dismiss it. Storing it in `wait_window_`
    // replaces and destroys any wait window still shown.
    auto window = std::make_unique<QDialog>(QApplication::activeWindow());
    window->setWindowTitle(FromCore(title));
    window->setWindowFlags(window->windowFlags() & ~Qt::WindowCloseButtonHint &
                           ~Qt::WindowContextHelpButtonHint);
    SetWindowIcon(window.get());
    auto* layout = new QVBoxLayout(window.get());
    // Each line gets its own plain-text label, one under the other.
    for (std::string_view line : {line1, line2}) layout->addWidget(PlainLabel(FromCore(line), window.get()));
    window->show();
    // The caller blocks the thread next: paint the window first.
    QApplication::processEvents();
    window->repaint();
    wait_window_ = std::move(window);
}

// Destroying the dialog also takes it off the screen.
void QtUserInterface::hide_wait_window() { wait_window_.reset(); }

void QtUserInterface::end_program() {
    // `ended_` lets the caller see, through ended(), that the program was told to stop.
    ended_ = true;
    QApplication::closeAllWindows();
    // exit(1) makes the application's event loop return 1 once control gets back to it.
    QApplication::exit(1);
}

void QtUserInterface::end_program_with_text(std::string_view final_text) {
    // The box has an empty caption and only an Ok button, and the program ends only after it is
    // answered.
    ShowMessageBox("", final_text, BoxIcon::None, BoxButtons::Ok);
    end_program();
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The ":/" prefix is a path into the Qt resources compiled into the program.
void SetWindowIcon(QWidget* window) { window->setWindowIcon(QIcon(QStringLiteral(":/orvan.ico"))); }

} // namespace orvan::gui
