// The configuration window: the settings record's fields with their entry widths, Ctrl+K for the
// head-office switch, the installation point's range check and the ordered checks of "&Ok".
#include "config_window.h"
#include "common/file_errors.h"
#include "common/text.h"
#include "keys_window.h"
#include "table.h"
#include "tables.h"
#include "wide_text.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdlib>

namespace orvan::win32 {

namespace {

// Posted when the installation point was left after a change: the box comes once the focus has moved.
constexpr UINT kCheckPoint = WM_APP + 1;

} // namespace

// Form is built with the keypad comma off and Ctrl+K bound to unlock(); the controls are laid out
// top to bottom, with y growing by one row each time.
ConfigWindow::ConfigWindow(UserInterface& ui, HWND owner)
    : Form("Configurações", owner, {.keypad_comma = false, .on_ctrl_k = [this] { unlock(); }}), ui_(ui) {
    // Two columns: the prompts, then the controls, in tab order.
    const int margin = charWidth() * 2, gap = 6;
    const char* const prompts[] = {
        "ID Representante:",      "Ponto de Instalação:", "Servidor FTP:",         "Usuario do servidor FTP:",
        "Senha para acesso FTP:", "Senha do usuário:",    "Conexão segura (TLS):", "Certificados (CA):"};
    int prompt_width = 0;
    // The prompt column is as wide as the widest prompt plus a gap on each side, so every label
    // fits without being cut.
    for (const char* text : prompts) prompt_width = std::max(prompt_width, textWidth(text) + 2 * gap);
    const int field_x = margin + prompt_width;
    const int short_width = charWidth() * 4 + 10, row = editHeight() + gap;
    // Wide enough for 36 characters, or for the short edit, two characters of space and the
    // checkbox of the first row, whichever is larger.
    const int field_width =
        std::max(charWidth() * 36, short_width + charWidth() * 2 + checkBoxWidth("Administrador do sistema"));
    int y = margin;
    auto prompt = [&](const char* text) { addLabel(text, margin, y + 4, prompt_width, lineHeight()); };

    prompt("ID Representante:");
    // The first argument limits the characters: two digits here, and ES_NUMBER lets only digits be
    // typed.
    representativeEdit = addEdit(2, field_x, y, short_width, editHeight(), ES_NUMBER);
    addTooltip(representativeEdit, "Identificador");
    administratorCheckBox = addCheckBox("Administrador do sistema", field_x + short_width + charWidth() * 2,
                                        y, checkBoxWidth("Administrador do sistema"), editHeight());
    // The checkbox and the keys button start disabled; only unlock(), reached by Ctrl+K, enables
    // them.
    EnableWindow(administratorCheckBox, FALSE);
    y += row;
    prompt("Ponto de Instalação:");
    pointEdit = addEdit(1, field_x, y, short_width, editHeight());
    addTooltip(pointEdit, "Ponto de Instalação");
    y += row;
    prompt("Servidor FTP:");
    serverEdit = addEdit(kFtpServerChars, field_x, y, field_width, editHeight());
    y += row;
    prompt("Usuario do servidor FTP:");
    userEdit = addEdit(kFtpUserChars, field_x, y, field_width, editHeight());
    addTooltip(userEdit, "Usuario do servidor FTP");
    y += row;
    prompt("Senha para acesso FTP:");
    ftpPasswordEdit = addEdit(kFtpPasswordChars, field_x, y, field_width, editHeight(), ES_PASSWORD);
    addTooltip(ftpPasswordEdit, "Senha para acesso FTP");
    y += row;
    prompt("Senha do usuário:");
    userPasswordEdit = addEdit(kUserPasswordChars, field_x, y, field_width, editHeight(), ES_PASSWORD);
    addTooltip(userPasswordEdit, "Senha do Usuário");
    y += row;
    // The connection's security: explicit TLS, and the authority of a company's own certificate.
    prompt("Conexão segura (TLS):");
    const char* const modes[] = {"Não usar", "Usar se o servidor oferecer", "Exigir"};
    // Sized for the longest mode text plus room for the arrow; showForm and typedForm use the enum
    // value directly as the list index, so the order of modes must follow FtpTlsMode's values.
    tlsDropDown = addDropDown(field_x, y, textWidth(modes[1]) + 2 * editHeight(), editHeight());
    for (const char* mode : modes)
        SendMessageW(tlsDropDown, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(mode).c_str()));
    addTooltip(tlsDropDown, "Conexão criptografada com o servidor FTP (TLS explícito)");
    y += row;
    prompt("Certificados (CA):");
    const int browse_width = charWidth() * 4 + 8;
    // Narrowed by the browse button and a gap, so both end at the right edge of the field column.
    caFileEdit = addEdit(MAX_PATH, field_x, y, field_width - browse_width - gap, editHeight());
    SetPlaceholder(caFileEdit, "as do sistema");
    addTooltip(caFileEdit,
               "Arquivo PEM com o certificado da autoridade que assina o certificado do servidor");
    caFileButton = addButton("...", field_x + field_width - browse_width, y, browse_width, editHeight());
    addTooltip(caFileButton, "Escolher o arquivo de certificados");
    y += row + gap;

    const int button_width = charWidth() * 12, right = field_x + field_width;
    keysButton = addButton("C&haves...", margin, y, button_width, buttonHeight());
    EnableWindow(keysButton, FALSE);
    okButton = addButton("&Ok", right - 2 * button_width - gap, y, button_width, buttonHeight());
    cancelButton = addButton("&Cancelar", right - button_width, y, button_width, buttonHeight());
    setClientSize(right + margin, y + buttonHeight() + margin);

    // The settings table is created when missing, and stays open while the window lives.
    settings_table_ = std::make_unique<store::Table>(tables::kVestocfg);
    // When opening fails, the constructor returns with every control empty and nothing loaded.
    if (!OpenChecked(ui_, *settings_table_)) return;
    ConfigForm form;
    LoadConfigForm(form);
    showForm(form);
    // The representative edit is disabled for an administrator, so the focus then goes to the
    // server field.
    SetFocus(IsWindowEnabled(representativeEdit) ? representativeEdit : serverEdit);
}

ConfigWindow::~ConfigWindow() = default;

void ConfigWindow::showForm(const ConfigForm& form) {
    // TwoDigits pads to two places, so 5 shows as 05.
    SetControlText(representativeEdit, TwoDigits(form.representative));
    SetChecked(administratorCheckBox, form.administrator);
    SetControlText(pointEdit, form.point);
    // Clears the modified flag after filling the point, so only a change the user types triggers
    // the range check on leaving it.
    SendMessageW(pointEdit, EM_SETMODIFY, FALSE, 0);
    SetControlText(serverEdit, form.ftp_server);
    SetControlText(userEdit, form.ftp_user);
    SetControlText(ftpPasswordEdit, form.ftp_password);
    SetControlText(userPasswordEdit, form.user_password);
    SendMessageW(tlsDropDown, CB_SETCURSEL, static_cast<WPARAM>(form.tls.mode), 0);
    SetControlText(caFileEdit, form.tls.ca_file);
    // A head office has no representative number or installation point to edit.
    EnableWindow(representativeEdit, !form.administrator);
    EnableWindow(pointEdit, !form.administrator);
}

ConfigForm ConfigWindow::typedForm() const {
    ConfigForm form;
    // atoi gives 0 for an empty or non-numeric text.
    form.representative = std::atoi(ControlText(representativeEdit).c_str());
    form.administrator = Checked(administratorCheckBox);
    form.point = ControlText(pointEdit);
    form.ftp_server = ControlText(serverEdit);
    form.ftp_user = ControlText(userEdit);
    form.ftp_password = ControlText(ftpPasswordEdit);
    form.user_password = ControlText(userPasswordEdit);
    LRESULT mode = SendMessageW(tlsDropDown, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR, which is negative, when nothing is selected; that becomes mode
    // 0.
    form.tls.mode = static_cast<FtpTlsMode>(mode < 0 ? 0 : mode);
    form.tls.ca_file = std::string(TrimRight(ControlText(caFileEdit)));
    return form;
}

// Turns on the head-office controls and the representative's fields, whatever the administrator
// box shows.
void ConfigWindow::unlock() {
    EnableWindow(administratorCheckBox, TRUE);
    EnableWindow(keysButton, TRUE);
    EnableWindow(representativeEdit, TRUE);
    EnableWindow(pointEdit, TRUE);
}

void ConfigWindow::onCommand(HWND control, int code) {
    if (control == administratorCheckBox && code == BN_CLICKED) {
        // Marking locks the representative's fields; unmarking leaves them as they are.
        if (Checked(administratorCheckBox)) {
            EnableWindow(representativeEdit, FALSE);
            EnableWindow(pointEdit, FALSE);
        }
    } else if (control == pointEdit && code == EN_KILLFOCUS) {
        // The flag set here is shared with pressOk: whichever of the posted kCheckPoint and the Ok
        // button runs checkPoint first clears it, so the box comes only once.
        if (SendMessageW(pointEdit, EM_GETMODIFY, 0, 0)) {
            SendMessageW(pointEdit, EM_SETMODIFY, FALSE, 0);
            point_check_pending_ = true;
            PostMessageW(hwnd(), kCheckPoint, 0, 0);
        }
    } else if (control == okButton && code == BN_CLICKED) {
        pressOk();
    } else if (control == cancelButton && code == BN_CLICKED) {
        onClose();
    } else if (control == caFileButton && code == BN_CLICKED) {
        chooseCaFile();
    } else if (control == keysButton && code == BN_CLICKED) {
        // The button can only be clicked after Ctrl+K has enabled it.
        KeysWindow(ui_, hwnd()).exec();
    }
}

bool ConfigWindow::onMessage(UINT message, WPARAM, LPARAM) {
    if (message != kCheckPoint) return false;
    checkPoint();
    return true;
}

bool ConfigWindow::checkPoint() {
    // No change since the last check, so there is nothing to refuse.
    if (!point_check_pending_) return true;
    point_check_pending_ = false;
    if (InstallationPointValid(ControlText(pointEdit))) return true;
    // The modified flag and the pending flag are both cleared, so the focus returning to the point
    // does not raise the box again until the point is changed again.
    ui_.message_box("Verifique", kPointMessage, BoxIcon::Exclamation, BoxButtons::Ok);
    SetFocus(pointEdit);
    return false;
}

void ConfigWindow::pressOk() {
    // A point left for this very button is checked first: a refused point is never stored.
    if (!checkPoint()) return;
    ConfigForm form = typedForm();
    // Only the first failing control gets the focus; FtpUser, TlsMode, CaFile and None go on to
    // the refusal check.
    switch (FirstFailingCheck(form)) {
    case ConfigControl::RepresentativeNumber: SetFocus(representativeEdit); return;
    case ConfigControl::FtpServer: SetFocus(serverEdit); return;
    case ConfigControl::FtpPassword: SetFocus(ftpPasswordEdit); return;
    case ConfigControl::UserPassword: SetFocus(userPasswordEdit); return;
    case ConfigControl::FtpUser:
    case ConfigControl::TlsMode:
    case ConfigControl::CaFile:
    case ConfigControl::None: break;
    }
    // A value the run could not use is explained, as the point is, and gets the focus.
    std::vector<ConfigRefusal> refused = RefusedValues(form);
    if (!refused.empty()) {
        // Only the first refusal is shown; any control other than the server, the user and the CA
        // file puts the focus on the FTP password.
        ui_.message_box("Verifique", refused.front().text, BoxIcon::Exclamation, BoxButtons::Ok);
        switch (refused.front().control) {
        case ConfigControl::FtpServer: SetFocus(serverEdit); break;
        case ConfigControl::FtpUser: SetFocus(userEdit); break;
        case ConfigControl::CaFile: SetFocus(caFileEdit); break;
        default: SetFocus(ftpPasswordEdit); break;
        }
        return;
    }
    // When storing fails, the window stays open with what was typed.
    if (!StoreConfigForm(ui_, form)) return;
    close(IDOK);
}

void ConfigWindow::onClose() {
    // What was typed is discarded: the fields show the stored record again.
    ConfigForm form;
    LoadConfigForm(form);
    showForm(form);
    // Reloading before closing leaves the controls matching the stored record when the window
    // closes with IDCANCEL.
    close(IDCANCEL);
}

void ConfigWindow::chooseCaFile() {
    // The buffer starts with the current path, cut by lstrcpynW to MAX_PATH - 1 characters plus a
    // terminator, so the dialog opens on that path.
    wchar_t file[MAX_PATH] = L"";
    std::wstring current = Wide(ControlText(caFileEdit));
    lstrcpynW(file, current.c_str(), MAX_PATH);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd();
    // Pairs of description and pattern, each ended by a null, with an extra null closing the list.
    dialog.lpstrFilter = L"Certificados PEM (*.pem; *.crt)\0*.pem;*.crt\0Todos (*.*)\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = L"Certificados da autoridade (CA)";
    // OFN_NOCHANGEDIR keeps the working directory, against which relative table paths such as
    // dados/vestocfg.tps resolve.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // On cancel or error, the field keeps its text.
    if (GetOpenFileNameW(&dialog)) SetControlText(caFileEdit, Narrow(file));
}

} // namespace orvan::win32
