// The program's forms: window class, controls, modal loop and keyboard habits.
#include "form.h"
#include "wide_text.h"

#include <commctrl.h>

#include <algorithm>

namespace orvan::win32 {

namespace {

// The class name that FormOf compares with, so that only the program's own top-level windows have
// their user data read as a Form pointer.
const wchar_t kFormClass[] = L"OrvancomForm";
// This counter is shared by every form. Procedure shows the wait cursor while it is above zero, so
// nested busy spans end only when the outermost one ends.
int g_busy = 0; // SetBusyCursor(true) calls not yet ended

// The static's lambda runs on the first call only, and later calls return the stored atom. The
// common controls are initialised in the same step, before any form makes a tooltip, list or
// drop-down.
ATOM RegisterFormClass() {
    static ATOM atom = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DefWindowProcW; // replaced by Form's procedure at creation
        type.hInstance = GetModuleHandleW(nullptr);
        type.hIcon = ProgramIcon(false);
        type.hIconSm = ProgramIcon(true);
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one is the Win32 convention for naming a system colour as a
        // class background brush.
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = kFormClass;
        return RegisterClassExW(&type);
    }();
    return atom;
}

// Check boxes and group boxes share the "Button" class, so the style's type bits decide. Only a
// plain or default push button counts.
bool IsPushButton(HWND control) {
    wchar_t type[16] = L"";
    // A longer class name is cut to 15 characters in the buffer, which is still enough to tell it
    // from "Button".
    GetClassNameW(control, type, 16);
    if (lstrcmpiW(type, L"Button") != 0) return false;
    LONG style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON;
}

bool IsEdit(HWND control) {
    wchar_t type[16] = L"";
    GetClassNameW(control, type, 16);
    return lstrcmpiW(type, L"Edit") == 0;
}

// One message of the queue: the form's habits first, then its dialog keys, then the usual way.
void Dispatch(MSG& msg) {
    Form* form = msg.hwnd ? FormOf(msg.hwnd) : nullptr;
    // The form's own keys come before IsDialogMessageW, so that Enter, Ctrl+K and the keypad key
    // never get the dialog manager's meaning.
    if (form && form->translateKey(msg)) return;
    if (form && IsDialogMessageW(form->hwnd(), &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

} // namespace

// With LR_SHARED the system keeps the loaded icon, so callers never destroy it. The size follows
// the system metrics for large or small icons.
HICON ProgramIcon(bool small) {
    int size = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED));
}

// The font is made once, on the first call, and kept for the life of the process. The stock GUI
// font is used when the metrics cannot be read.
HFONT FormFont() {
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return CreateFontIndirectW(&metrics.lfMessageFont);
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

Form* FormOf(HWND window) {
    // The climb to the root lets a control's handle lead to its form. The class check keeps the
    // user data of message boxes and other windows from being read as a Form.
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root) return nullptr;
    wchar_t type[32] = L"";
    GetClassNameW(root, type, 32);
    if (lstrcmpW(type, kFormClass) != 0) return nullptr;
    return reinterpret_cast<Form*>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

Form::Form(std::string_view caption, HWND owner, FormKeys keys) : keys_(std::move(keys)) {
    RegisterFormClass();
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP;
    // Only an ownerless form gets a minimize box and a taskbar button. An owned form gets the
    // dialog frame instead.
    if (!owner) style |= WS_MINIMIZEBOX;
    hwnd_ = CreateWindowExW(owner ? WS_EX_DLGMODALFRAME : WS_EX_APPWINDOW, kFormClass, Wide(caption).c_str(),
                            style, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, owner, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    // The pointer is stored before the procedure is swapped in, because Procedure reads it on
    // every message. Messages sent during creation go to DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::Procedure));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    // The form font's average width and height feed charWidth and lineHeight. If GetTextMetricsW
    // fails, the defaults 7 and 16 stay.
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, FormFont());
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) {
        char_width_ = metrics.tmAveCharWidth;
        line_height_ = metrics.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
}

Form::~Form() {
    // A running modal loop is told to end before the window goes.
    if (running_) close(IDCANCEL);
    // With the user data cleared, the messages the dying window still receives reach
    // DefWindowProcW. They never reach the virtual handlers of an object being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    if (tooltip_) DestroyWindow(tooltip_);
    DestroyWindow(hwnd_);
}

LRESULT CALLBACK Form::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
    case WM_SETCURSOR:
        // Returning TRUE stops the default handling from resetting the cursor to the class's
        // arrow.
        if (g_busy > 0) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    // WM_CLOSE never reaches DefWindowProcW, which would destroy the window. close only hides it.
    case WM_CLOSE: form->onClose(); return 0;
    case WM_COMMAND:
        // IsDialogMessage turns Escape into IDCANCEL; the form's own controls have ids from 100.
        if (LOWORD(wparam) == IDCANCEL && lparam == 0) form->onClose();
        else if (lparam != 0) form->onCommand(reinterpret_cast<HWND>(lparam), HIWORD(wparam));
        return 0;
    default:
        // Only WM_APP and above reach onMessage. A false answer falls through to DefWindowProcW.
        if (message >= WM_APP && form->onMessage(message, wparam, lparam)) return 0;
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND Form::addControl(const wchar_t* type, std::string_view text, DWORD style, int x, int y, int width,
                      int height, DWORD ex_style) {
    // Ids count up from next_id_, so they follow the order of creation. Every control is a visible
    // child in the form's font.
    HWND control = CreateWindowExW(
        ex_style, type, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id_++)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    return control;
}

HWND Form::addLabel(std::string_view text, int x, int y, int width, int height) {
    return addControl(L"Static", text, SS_LEFT | SS_NOPREFIX, x, y, width, height);
}

HWND Form::addEdit(int max_chars, int x, int y, int width, int height, DWORD style) {
    HWND edit =
        addControl(L"Edit", "", WS_TABSTOP | ES_AUTOHSCROLL | style, x, y, width, height, WS_EX_CLIENTEDGE);
    // Typing stops at max_chars characters; for example, addEdit(2, ...) takes at most two digits.
    SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(max_chars), 0);
    return edit;
}

HWND Form::addCheckBox(std::string_view text, int x, int y, int width, int height) {
    return addControl(L"Button", text, WS_TABSTOP | BS_AUTOCHECKBOX, x, y, width, height);
}

HWND Form::addButton(std::string_view text, int x, int y, int width, int height) {
    return addControl(L"Button", text, WS_TABSTOP | BS_PUSHBUTTON, x, y, width, height);
}

HWND Form::addGroup(std::string_view text, int x, int y, int width, int height) {
    return addControl(L"Button", text, BS_GROUPBOX, x, y, width, height);
}

HWND Form::addList(int x, int y, int width, int height) {
    return addControl(L"ListBox", "",
                      WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, x, y, width,
                      height, WS_EX_CLIENTEDGE);
}

HWND Form::addDropDown(int x, int y, int width, int height) {
    // The height of a drop-down list includes its open list.
    return addControl(L"ComboBox", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, width, height * 6);
}

// The tooltip window is made with the first call and serves every later control. TTF_SUBCLASS lets
// it watch the control's mouse messages itself, and TTF_IDISHWND makes uId the control's handle.
void Form::addTooltip(HWND control, std::string_view text) {
    if (!tooltip_) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0,
                                   0, hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400); // lines break at "\n"
    }
    std::wstring tip = Wide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = tip.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

int Form::textWidth(std::string_view text) const {
    std::wstring shown;
    // Ampersands are dropped before measuring, so "Co&nfigurações" is measured as "Configurações".
    for (wchar_t c : Wide(text))
        if (c != L'&') shown += c;
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, FormFont());
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return size.cx;
}

void Form::setClientSize(int width, int height) {
    RECT rect{0, 0, width, height};
    // The caption and frame of the window's current styles are added to the client size. The
    // window keeps its position.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)));
    SetWindowPos(hwnd_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::show() {
    // Centring happens only while the form is hidden, so a form shown again stays where it was
    // moved.
    if (!IsWindowVisible(hwnd_)) {
        RECT window{}, area{};
        GetWindowRect(hwnd_, &window);
        HWND owner = GetWindow(hwnd_, GW_OWNER);
        if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
        else SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        int width = window.right - window.left, height = window.bottom - window.top;
        // For example, a work area 1920 wide and a window 400 wide give x = 760. The clamp at zero
        // keeps a window wider than its area from starting past the left or top edge.
        int x = std::max<int>(0, area.left + (area.right - area.left - width) / 2);
        int y = std::max<int>(0, area.top + (area.bottom - area.top - height) / 2);
        SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(hwnd_, SW_SHOW);
    }
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
}

int Form::exec() {
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    // The owner is re-enabled only if this call disabled it, so a form over an owner that was
    // already disabled leaves it disabled.
    bool disable_owner = owner && IsWindowEnabled(owner);
    if (disable_owner) EnableWindow(owner, FALSE);
    running_ = true;
    // The result is reset so that a loop ended by WM_QUIT returns IDCANCEL.
    result_ = IDCANCEL;
    show();
    // The focus as the form chose it, else on its first control.
    HWND focus = GetFocus();
    // When the form has set no focus of its own, the focus goes to its first tab stop.
    if (!focus || FormOf(focus) != this) SetFocus(GetNextDlgTabItem(hwnd_, nullptr, FALSE));
    MSG msg;
    while (running_) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT and -1 on error; either one ends the loop.
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam)); // for the loops around this one
            running_ = false;
            break;
        }
        Dispatch(msg);
    }
    // The owner comes back before the form hides, so that it becomes the active window again.
    if (disable_owner) EnableWindow(owner, TRUE);
    ShowWindow(hwnd_, SW_HIDE);
    return result_;
}

// Outside exec, close only hides the form. Inside exec, clearing running_ ends the loop after the
// current message, and WM_NULL wakes a GetMessageW waiting on an empty queue.
void Form::close(int result) {
    result_ = result;
    if (!running_) {
        ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    running_ = false;
    PostMessageW(hwnd_, WM_NULL, 0, 0); // wakes the loop
}

// The queue is drained without waiting, so work done on this thread keeps the windows responsive.
// Each message still goes through Dispatch.
bool Form::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        Dispatch(msg);
    }
    return true;
}

bool Form::translateKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    // GetKeyState reflects the keys as of the message being handled, and it is negative while a
    // key is down.
    bool control_down = GetKeyState(VK_CONTROL) < 0, alt_down = GetKeyState(VK_MENU) < 0;
    HWND focus = GetFocus();
    if (msg.wParam == 'K' && control_down && !alt_down) {
        // Without an action, Ctrl+K is not consumed and goes on to the dialog manager.
        if (!keys_.on_ctrl_k) return false;
        keys_.on_ctrl_k();
        return true;
    }
    if (msg.wParam == VK_RETURN && !control_down && !alt_down) {
        if (!focus || FormOf(focus) != this) return false;
        if (IsPushButton(focus)) {
            SendMessageW(focus, BM_CLICK, 0, 0);
            return true;
        }
        // The next control, as Tab gives it (backwards with Shift); an entry shows its text selected.
        HWND next = GetNextDlgTabItem(hwnd_, focus, GetKeyState(VK_SHIFT) < 0);
        if (next) {
            SetFocus(next);
            if (IsEdit(next)) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        // Enter is consumed even when there is no next control, so IsDialogMessageW never sees it.
        return true;
    }
    if (msg.wParam == VK_DECIMAL && keys_.keypad_comma && focus && FormOf(focus) == this) {
        // The key's own character is never made: the message is not translated.
        SendMessageW(focus, WM_CHAR, L',', msg.lParam);
        return true;
    }
    return false;
}

std::string ControlText(HWND control) {
    // The buffer holds one extra place for the terminator. It is then cut to the length actually
    // copied, which covers text that changed between the two calls.
    int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return Narrow(text);
}

void SetControlText(HWND control, std::string_view text) { SetWindowTextW(control, Wide(text).c_str()); }

std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // LB_GETTEXTLEN returns a negative LB_ERR on failure. The clamp turns such a line into an
        // empty string.
        std::wstring line(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        length =
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<size_t>(length > 0 ? length : 0));
        lines.push_back(Narrow(line));
    }
    return lines;
}

void SetPlaceholder(HWND edit, std::string_view text) {
    std::wstring wide = Wide(text);
    // With TRUE, the grey text stays visible while the empty entry has the focus.
    SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND box, bool checked) {
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void SetBusyCursor(bool busy) {
    // An end with no matching start leaves the counter at zero. The cursor is set at once, without
    // waiting for the mouse to move.
    g_busy = busy ? g_busy + 1 : std::max(0, g_busy - 1);
    SetCursor(LoadCursorW(nullptr, g_busy > 0 ? IDC_WAIT : IDC_ARROW));
}

bool BusyCursor() { return g_busy > 0; }

} // namespace orvan::win32
