// The main window and its controls.
#include "main_window.h"
#include "common/text.h"
#include "progress_window.h"
#include "status_window.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orvan::win32 {

namespace {

void Place(HWND control, int x, int y) {
    // Controls keep the sizes given when they were made; only their position changes, with no
    // change of z-order or activation.
    SetWindowPos(control, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

MainWindow::MainWindow(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup)
    : Form(setup.caption, nullptr,
           {.keypad_comma = true, .on_ctrl_k = [this] { EnableWindow(configButton, TRUE); }}),
      ui_(ui), options_(options), setup_(setup) {
    // Controls in tab order; refreshControls places them.
    for (int i = 0; i < 8; ++i)
        optionCheckBoxes[i] =
            addCheckBox(kRunOptionTexts[i], 0, 0, checkBoxWidth(kRunOptionTexts[i]), lineHeight() + 4);
    const char* representative_text = "Atualizar somente o Representante: ";
    representativeLabel = addLabel(representative_text, 0, 0, textWidth(representative_text), lineHeight());
    // ES_NUMBER and the two-character limit keep the entry to digits, 0 to 99.
    representativeEdit = addEdit(2, 0, 0, charWidth() * 4 + 10, editHeight(), ES_NUMBER);
    addTooltip(representativeEdit, "00 Para atualizar todos\nos Representantes");
    userGroup = addGroup("Representante", 0, 0, 0, 0);
    userLabel = addLabel("", 0, 0, 0, lineHeight());
    configButton = addButton("Co&nfigurações", 0, 0, textWidth("Co&nfigurações") + 24, buttonHeight());
    statusButton = addButton("&Situação da rede", 0, 0, textWidth("&Situação da rede") + 24, buttonHeight());
    okButton = addButton("&OK", 0, 0, charWidth() * 12, buttonHeight());
    cancelButton = addButton("&Cancelar", 0, 0, charWidth() * 12, buttonHeight());
    EnableWindow(configButton, FALSE);

    // The options as the program holds them (the first run starts from the defaults).
    std::array<uint8_t*, 8> fields = RunOptionFields(options_);
    // Each box matches by index the field RunOptionFields gives, and a nonzero field is checked.
    for (int i = 0; i < 8; ++i) SetChecked(optionCheckBoxes[i], *fields[i] != 0);
    SetControlText(representativeEdit, TwoDigits(options_.ID_REPRESENTANTE));
    SetControlText(userLabel, options_.NOME_USUARIO);

    // The exchange runs in a ProgressWindow owned by the main window, and its result tells pressOk
    // whether to close.
    runExchange = [this] {
        ProgressWindow progress(ui_, options_, setup_.database.get(), hwnd());
        return progress.run();
    };
    refreshControls();
}

void MainWindow::openWindow() {
    show();
    SetFocus(setup_.administrator ? optionCheckBoxes[0] : okButton);
    // Pending painting and input are handled before MainWindowShown does its work. The layout is
    // refreshed afterwards, since that call gets the options and setup to work on.
    PumpMessages();
    MainWindowShown(ui_, options_, setup_);
    refreshControls();
}

void MainWindow::readControls() {
    std::array<uint8_t*, 8> fields = RunOptionFields(options_);
    for (int i = 0; i < 8; ++i) *fields[i] = Checked(optionCheckBoxes[i]) ? 1 : 0;
    // atoi gives 0 for an empty entry, so an empty box reads as representative 0.
    options_.ID_REPRESENTANTE = std::atoi(ControlText(representativeEdit).c_str());
}

void MainWindow::refreshControls() {
    bool admin = setup_.administrator;
    for (HWND box : optionCheckBoxes) ShowWindow(box, admin ? SW_SHOWNA : SW_HIDE);
    ShowWindow(representativeLabel, admin ? SW_SHOWNA : SW_HIDE);
    ShowWindow(representativeEdit, admin ? SW_SHOWNA : SW_HIDE);
    ShowWindow(statusButton, admin ? SW_SHOWNA : SW_HIDE);
    // Receiving only: nothing to choose for the send, but the logo box stays free.
    bool sending = options_.SO_RECEBER == 0;
    // Boxes 0 and 7 stay enabled. Box 0 must stay usable, because its click is what re-reads the
    // options and refreshes the layout.
    for (int i = 1; i <= 6; ++i) EnableWindow(optionCheckBoxes[i], sending);
    EnableWindow(representativeEdit, sending);

    // One column: the options (head office only), the user group, the buttons in a row.
    const int margin = charWidth() * 2, gap = 6;
    auto width_of = [](HWND control) {
        RECT rect{};
        GetWindowRect(control, &rect);
        return int(rect.right - rect.left);
    };
    // As wide as the widest of the rows: the buttons, the option boxes, the representative's entry.
    std::vector<HWND> buttons{configButton, okButton, cancelButton};
    if (admin) buttons.insert(buttons.begin() + 1, statusButton);
    // Starting at -gap counts one gap fewer than buttons; for example, three buttons of 80 with a
    // gap of 6 give -6 + 3 × 86 = 252.
    int buttons_width = -gap;
    for (HWND button : buttons) buttons_width += width_of(button) + gap;
    int width = buttons_width;
    if (admin) {
        for (HWND box : optionCheckBoxes) width = std::max(width, width_of(box));
        width = std::max(width, width_of(representativeLabel) + width_of(representativeEdit));
    }
    int y = margin;
    if (admin) {
        for (HWND box : optionCheckBoxes) {
            Place(box, margin, y);
            y += lineHeight() + 6;
        }
        y += gap;
        Place(representativeLabel, margin, y + 4);
        Place(representativeEdit, margin + width_of(representativeLabel), y);
        y += editHeight() + 2 * gap;
    }
    const int group_height = lineHeight() * 2 + 16;
    // The group spans the column, and the user's name sits inside it, one character plus 4 pixels
    // in from each side.
    SetWindowPos(userGroup, nullptr, margin, y, width, group_height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(userLabel, nullptr, margin + charWidth() + 4, y + lineHeight() + 6,
                 width - 2 * charWidth() - 8, lineHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    y += group_height + 2 * gap;
    // The buttons at the right, in their order.
    int x = margin + width - buttons_width;
    for (HWND button : buttons) {
        Place(button, x, y);
        x += width_of(button) + gap;
    }
    setClientSize(width + 2 * margin, y + buttonHeight() + margin);
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void MainWindow::onCommand(HWND control, int code) {
    if (code != BN_CLICKED) return;
    // A click on the first box reads every control into options_ and lays the window out again at
    // once. The other boxes are read only at OK.
    if (control == optionCheckBoxes[0]) {
        readControls();
        refreshControls();
    } else if (control == configButton) {
        pressConfig();
    } else if (control == statusButton) {
        pressStatus();
    } else if (control == okButton) {
        pressOk();
    } else if (control == cancelButton) {
        close(IDCANCEL);
    }
}

void MainWindow::pressConfig() {
    ui_.config_window();
    // The configuration window may change the user and the administrator state, so the setup is
    // read again before the label and layout follow it.
    ReadMainWindowSetup(options_, setup_);
    SetControlText(userLabel, options_.NOME_USUARIO);
    refreshControls();
}

void MainWindow::pressStatus() {
    StatusWindow status(ui_, hwnd());
    // The status window opens only when its first refresh succeeds.
    if (status.refresh()) status.exec();
}

void MainWindow::pressOk() {
    readControls();
    // The options are read and logged before the exchange. The window stays open when the exchange
    // does not complete.
    LogRunOptions(ui_, options_);
    bool completed = runExchange();
    refreshControls();
    if (completed) close(IDOK);
}

} // namespace orvan::win32
