// The window "Chaves" over the key files of the installation folder (security/keys.h).
#include "keys_window.h"
#include "security/secure_network.h"

#include <algorithm>

namespace orvan::win32 {

KeysWindow::KeysWindow(UserInterface& ui, HWND owner) : Form("Chaves", owner), ui_(ui) {
    const int margin = charWidth() * 2, gap = 6;
    const char* intro = "Copie a chave desta instalação para a matriz; cole aqui a chave da matriz "
                        "(orvancom-cli keys show, na matriz).";
    const char* own_prompt = "Chave desta instalação:";
    const char* head_office_prompt = "Chave da matriz:";
    const int prompt_width = std::max(textWidth(own_prompt), textWidth(head_office_prompt)) + 2 * gap;
    const int key_width = charWidth() * 90;
    const int width = std::max(prompt_width + key_width, textWidth(intro));
    int y = margin;
    addLabel(intro, margin, y, width, lineHeight());
    y += lineHeight() + 2 * gap;
    addLabel(own_prompt, margin, y + 4, prompt_width, lineHeight());
    ownKeyEdit = addEdit(200, margin + prompt_width, y, width - prompt_width, editHeight(), ES_READONLY);
    y += editHeight() + gap;
    addLabel(head_office_prompt, margin, y + 4, prompt_width, lineHeight());
    headOfficeKeyEdit = addEdit(200, margin + prompt_width, y, width - prompt_width, editHeight());
    SetPlaceholder(headOfficeKeyEdit, "orvan1:...");
    y += editHeight() + 2 * gap;
    const int button_width = charWidth() * 12;
    trustButton =
        addButton("&Cadastrar", margin + width - 2 * button_width - gap, y, button_width, buttonHeight());
    closeButton = addButton("&Fechar", margin + width - button_width, y, button_width, buttonHeight());
    setClientSize(width + 2 * margin, y + buttonHeight() + margin);

    std::string error;
    if (std::optional<KeyPair> own = OwnKeyPair(error)) {
        SetControlText(ownKeyEdit, PublicKeyText(own->pub));
        SendMessageW(ownKeyEdit, EM_SETSEL, 0, -1);
    } else {
        ui_.message_box("Erro", "Erro ao ler as chaves desta instalação: " + error + ".", BoxIcon::Stop,
                        BoxButtons::Ok);
    }
    TrustStore trusted;
    if (LoadTrustStore(trusted, error) && trusted.contains(std::string(kHeadOfficeName)))
        SetControlText(headOfficeKeyEdit, PublicKeyText(trusted.at(std::string(kHeadOfficeName))));
    SetFocus(headOfficeKeyEdit);
}

void KeysWindow::onCommand(HWND control, int code) {
    if (code != BN_CLICKED) return;
    if (control == trustButton) trustHeadOffice();
    else if (control == closeButton) close(IDOK);
}

void KeysWindow::trustHeadOffice() {
    std::optional<PublicKey> key = ParsePublicKey(ControlText(headOfficeKeyEdit));
    if (!key) {
        ui_.message_box(
            "Verifique",
            "A chave da matriz não é válida: cole a linha inteira de \"orvancom-cli keys show\" da matriz.",
            BoxIcon::Exclamation, BoxButtons::Ok);
        SetFocus(headOfficeKeyEdit);
        return;
    }
    std::string error;
    if (!TrustKey(kHeadOfficeName, *key, error)) {
        ui_.message_box("Erro", "Erro ao cadastrar a chave da matriz: " + error + ".", BoxIcon::Stop,
                        BoxButtons::Ok);
        return;
    }
    ui_.message_box("Aviso", "Chave da matriz cadastrada.", BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace orvan::win32
