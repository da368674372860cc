// The head office's window "Situação da rede".
#include "status_window.h"
#include "status/status_report.h"

namespace orvan::win32 {

StatusWindow::StatusWindow(UserInterface& ui, HWND owner) : Form("Situação da rede", owner), ui_(ui) {
    const int margin = charWidth() * 2, gap = 6;
    const int width = charWidth() * 100, height = lineHeight() * 28;
    statusEdit = addEdit(0, margin, margin, width, height,
                         ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL);
    // The status is laid out in columns of characters, as on a terminal; the height is the whole cell, so
    // that the accents of capitals (Ú) keep clear of the line above.
    static HFONT fixed = CreateFontW(lineHeight(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     FIXED_PITCH | FF_MODERN, L"Courier New");
    if (fixed) SendMessageW(statusEdit, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
    const int button_width = charWidth() * 12, y = margin + height + 2 * gap;
    refreshButton =
        addButton("&Atualizar", margin + width - 2 * button_width - gap, y, button_width, buttonHeight());
    closeButton = addButton("&Fechar", margin + width - button_width, y, button_width, buttonHeight());
    setClientSize(width + 2 * margin, y + buttonHeight() + margin);
}

bool StatusWindow::refresh() {
    NetworkStatus status;
    if (!ReadNetworkStatusShown(ui_, clock(), status)) return false;
    // An entry breaks its lines at CR LF.
    std::string text;
    for (char c : StatusText(status)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    SetControlText(statusEdit, text);
    return true;
}

void StatusWindow::onCommand(HWND control, int code) {
    if (code != BN_CLICKED) return;
    if (control == refreshButton) refresh();
    else if (control == closeButton) close(IDOK);
}

} // namespace orvan::win32
