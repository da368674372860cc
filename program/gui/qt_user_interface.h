// The core's user interface on Qt: message boxes with caption, icon and buttons, the busy cursor, the
// configuration window, and event processing while a run works in the one thread. The action line and
// the history list belong to the progress window, which adds them for the length of a run.
#pragma once

#include "user_interface.h"

#include <QString>
#include <string_view>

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
    void end_program() override;

    bool ended() const { return ended_; }

private:
    bool ended_ = false;
};

// Shows a modal message box owned by the active window and returns the button pressed.
BoxAnswer ShowMessageBox(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons);

// The program's window icon (orvan.ico).
void SetWindowIcon(QWidget* window);

} // namespace orvan::gui
