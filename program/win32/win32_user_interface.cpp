// The core's user interface on Win32.
#include "win32_user_interface.h"
#include "config_window.h"
#include "form.h"
#include "wide_text.h"

#include <windows.h>

namespace orvan::win32 {

namespace {

// A window without buttons that asks the user to wait: a title and two lines.
class WaitWindow : public Form {
  public:
    WaitWindow(std::string_view title, std::string_view line1, std::string_view line2)
        : Form(title, GetActiveWindow()) {
        int width = charWidth() * 48, margin = charWidth() * 2;
        addLabel(line1, margin, margin, width, lineHeight());
        addLabel(line2, margin, margin + lineHeight() + 4, width, lineHeight());
        setClientSize(width + 2 * margin, 2 * margin + 2 * lineHeight() + 4);
    }

  protected:
    void onClose() override {} // it goes when the work it waits for is done
};

} // namespace

BoxAnswer ShowMessageBox(std::string_view caption, std::string_view text, BoxIcon icon, BoxButtons buttons) {
    UINT style = MB_TASKMODAL;
    switch (icon) {
    case BoxIcon::None: break;
    case BoxIcon::Stop: style |= MB_ICONSTOP; break;
    case BoxIcon::Exclamation: style |= MB_ICONEXCLAMATION; break;
    case BoxIcon::Question: style |= MB_ICONQUESTION; break;
    case BoxIcon::Information: style |= MB_ICONINFORMATION; break;
    }
    switch (buttons) {
    case BoxButtons::Ok: style |= MB_OK; break;
    case BoxButtons::OkCancel: style |= MB_OKCANCEL; break;
    case BoxButtons::YesNo: style |= MB_YESNO; break;
    case BoxButtons::YesNoCancel: style |= MB_YESNOCANCEL; break;
    }
    // The busy cursor would hide that the box waits for an answer.
    bool busy = BusyCursor();
    if (busy) SetBusyCursor(false);
    int answer = MessageBoxW(GetActiveWindow(), BoxText(text).c_str(), Wide(caption).c_str(), style);
    if (busy) SetBusyCursor(true);
    switch (answer) {
    case IDCANCEL: return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
    case IDYES: return BoxAnswer::Yes;
    case IDNO: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

Win32UserInterface::Win32UserInterface() = default;
Win32UserInterface::~Win32UserInterface() = default;

BoxAnswer Win32UserInterface::message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                          BoxButtons buttons) {
    return ShowMessageBox(caption, text, icon, buttons);
}

void Win32UserInterface::set_busy(bool busy) { SetBusyCursor(busy); }

void Win32UserInterface::process_events() { Form::PumpMessages(); }

void Win32UserInterface::beep() { MessageBeep(MB_ICONEXCLAMATION); }

void Win32UserInterface::config_window() {
    ConfigWindow window(*this, GetActiveWindow());
    window.exec();
}

void Win32UserInterface::show_wait_window(std::string_view title, std::string_view line1,
                                          std::string_view line2) {
    wait_window_ = std::make_unique<WaitWindow>(title, line1, line2);
    // The caller blocks the thread next: the window is painted first.
    wait_window_->show();
    Form::PumpMessages();
}

void Win32UserInterface::hide_wait_window() { wait_window_.reset(); }

void Win32UserInterface::end_program() {
    ended_ = true;
    PostQuitMessage(1); // every form's loop ends
}

void Win32UserInterface::end_program_with_text(std::string_view final_text) {
    ShowMessageBox("", final_text, BoxIcon::None, BoxButtons::Ok);
    end_program();
}

} // namespace orvan::win32
