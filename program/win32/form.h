// A window of the program built in code: a top-level window of the program's class holding plain Win32
// controls, with the program's font and icon, the keyboard habits of its forms and a modal loop of its own.
//
// The keyboard habits: Tab and Shift+Tab move between the controls (IsDialogMessage); Enter moves to the
// next control as Tab does and presses a push button that has the focus; Escape and the close box ask the
// form to close (on_close); Ctrl+K runs the form's unlock action, when it has one; where the form asks for
// it, the numeric keypad's decimal key types a comma.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::win32 {

struct FormKeys {
    bool keypad_comma = false;       // the keypad's decimal key types ","
    std::function<void()> on_ctrl_k; // the unlock combination; none when empty
};

class Form {
  public:
    // A hidden window with the caption (UTF-8), owned by `owner` (none: a window of its own on the taskbar).
    Form(std::string_view caption, HWND owner, FormKeys keys = {});
    virtual ~Form(); // destroys the window and its controls
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Shows the window centred over its owner (else on the screen), active, and paints it.
    void show();
    // Shows the window and runs its modal loop until close(); the owner is disabled meanwhile. Returns
    // the result given to close (IDCANCEL when the loop ended for a quit of the program).
    int exec();
    void close(int result);
    bool running() const { return running_; }

    // Runs the messages waiting for this thread through the forms' habits; false when the program is asked
    // to quit (the quit is kept for the loops that wait for it).
    static bool PumpMessages();

    // The form's key habits for one message taken from the queue; true when it was handled here.
    bool translateKey(const MSG& msg);

  protected:
    // Controls, children of the form at client coordinates in pixels, in tab order of their making.
    HWND addLabel(std::string_view text, int x, int y, int width, int height);
    HWND addEdit(int max_chars, int x, int y, int width, int height, DWORD style = 0);
    HWND addCheckBox(std::string_view text, int x, int y, int width, int height);
    HWND addButton(std::string_view text, int x, int y, int width, int height);
    HWND addGroup(std::string_view text, int x, int y, int width, int height);
    HWND addList(int x, int y, int width, int height);
    HWND addDropDown(int x, int y, int width, int height);
    // A tooltip over the control (UTF-8; "\n" breaks its lines).
    void addTooltip(HWND control, std::string_view text);
    void setClientSize(int width, int height);

    // The font's measures, for placing controls: an average character's width and a line's height.
    int charWidth() const { return char_width_; }
    int lineHeight() const { return line_height_; }
    int editHeight() const { return line_height_ + 8; }
    // The width of a text (UTF-8) in the form's font; "&" marks a mnemonic and takes no room.
    int textWidth(std::string_view text) const;
    // A check box's width for its text: the box, its gap, the text and room for the text's grey shadow when
    // the box is disabled.
    int checkBoxWidth(std::string_view text) const { return textWidth(text) + 24 + 3 * char_width_; }
    int buttonHeight() const { return line_height_ + 12; }

    // A control's command (a click, a change, a focus lost).
    virtual void onCommand(HWND control, int code) {
        (void)control;
        (void)code;
    }
    // Escape, the close box, Alt+F4: by default the form closes with IDCANCEL.
    virtual void onClose() { close(IDCANCEL); }
    // Messages of the form's own (WM_APP and above); true when handled.
    virtual bool onMessage(UINT message, WPARAM wparam, LPARAM lparam) {
        (void)message;
        (void)wparam;
        (void)lparam;
        return false;
    }

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    HWND addControl(const wchar_t* type, std::string_view text, DWORD style, int x, int y, int width,
                    int height, DWORD ex_style = 0);

    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr; // the form's tooltip control, made with the first tooltip
    FormKeys keys_;
    int next_id_ = 100; // control ids start above IDOK and IDCANCEL, which IsDialogMessage sends
    int char_width_ = 7;
    int line_height_ = 16;
    bool running_ = false;
    int result_ = IDCANCEL;
};

// The form a window belongs to (the window itself or one of its controls); null for other windows.
Form* FormOf(HWND window);

// Control helpers: texts are UTF-8 on the core's side.
std::string ControlText(HWND control);
void SetControlText(HWND control, std::string_view text);
// The lines of a list, in order.
std::vector<std::string> ListLines(HWND list);
// The grey text an empty entry shows (UTF-8).
void SetPlaceholder(HWND edit, std::string_view text);
bool Checked(HWND box);
void SetChecked(HWND box, bool checked);

// The busy cursor over every form while busy; boxes show the arrow (a box waits for an answer).
void SetBusyCursor(bool busy);
bool BusyCursor();

// The program's icon (orvan.ico, resource 1 of the program), large or small; null when the program has none.
HICON ProgramIcon(bool small);

// The font of the program's forms (the system's message font).
HFONT FormFont();

} // namespace orvan::win32
