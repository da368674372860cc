// The core's user interface on Qt: message boxes with caption, icon and buttons, the busy cursor, the
// configuration window, and event processing while a run works in the one thread. The action line and
// the history list belong to the progress window, which adds them for the length of a run.
#pragma once

#include "common/user_interface.h"

#include <QString>
#include <memory>
#include <string_view>

class QLabel;
class QWidget;

namespace orvan::gui {

// UTF-8 from the core to Qt, with "|" standing for a line break in message texts.
QString FromCore(std::string_view text);
QString MessageText(std::string_view text);
std::string ToCore(const QString& text);

class QtUserInterface : public UserInterface {
  public:
    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override;
    void set_action(std::string_view) override {}
    void add_history(std::string_view) override {}
    void set_busy(bool busy) override;
    void process_events() override;
    void beep() override;
    void config_window() override;
    void show_wait_window(std::string_view title, std::string_view line1, std::string_view line2) override;
    void hide_wait_window() override;
    void end_program() override;
    void end_program_with_text(std::string_view final_text) override;

    bool ended() const { return ended_; }

  private:
    bool ended_ = false;
    std::unique_ptr<QWidget> wait_window_; // the database wait window while it is shown
};

// Shows a modal message box owned by the active window and returns the button pressed.
BoxAnswer ShowMessageBox(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons);

// A label that shows its text as it stands: names and messages that look like markup are not rendered.
QLabel* PlainLabel(const QString& text, QWidget* parent);

// The program's window icon (orvan.ico).
void SetWindowIcon(QWidget* window);

} // namespace orvan::gui
