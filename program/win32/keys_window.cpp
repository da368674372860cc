// The window "Chaves" over the key files of the installation folder (security/keys.h).
#include "keys_window.h"
#include "security/secure_network.h"
#include "settings/secure_setup.h"

#include <algorithm>

namespace orvan::win32 {

KeysWindow::KeysWindow(UserInterface& ui, HWND owner) : Form("Chaves", owner), ui_(ui) {
    // The layout runs from the top with a running y. The prompt column is as wide as the widest
    // prompt plus two gaps, and the key column is 90 average characters. The whole width is the
    // wider of these two together and the intro line.
    const int margin = charWidth() * 2, gap = 6;
    const char* intro = "Copie a chave desta instalação para a matriz; cole aqui a chave da matriz "
                        "(orvancom-cli keys show, na matriz).";
    const char* own_prompt = "Chave desta instalação:";
    const char* head_office_prompt = "Chave da matriz:";
    const char* revoke_prompt = "Revogar a chave de:";
    const int prompt_width =
        std::max({textWidth(own_prompt), textWidth(head_office_prompt), textWidth(revoke_prompt)}) + 2 * gap;
    const int key_width = charWidth() * 90;
    const int width = std::max(prompt_width + key_width, textWidth(intro));
    int y = margin;
    addLabel(intro, margin, y, width, lineHeight());
    y += lineHeight() + 2 * gap;
    // Prompts sit 4 pixels lower than their entries so that their text lines up.
    addLabel(own_prompt, margin, y + 4, prompt_width, lineHeight());
    ownKeyEdit = addEdit(200, margin + prompt_width, y, width - prompt_width, editHeight(), ES_READONLY);
    SetPlaceholder(ownKeyEdit, "Esta instalação ainda não tem par de chaves.");
    y += editHeight() + gap;
    const int create_width = textWidth("Criar par de chaves") + 4 * gap;
    fingerprintLabel =
        addLabel("", margin + prompt_width, y + 4, width - prompt_width - create_width - gap, lineHeight());
    createButton =
        addButton("Criar &par de chaves", margin + width - create_width, y, create_width, buttonHeight());
    y += buttonHeight() + gap;
    addLabel(head_office_prompt, margin, y + 4, prompt_width, lineHeight());
    headOfficeKeyEdit = addEdit(200, margin + prompt_width, y, width - prompt_width, editHeight());
    SetPlaceholder(headOfficeKeyEdit, "orvan1:...");
    y += editHeight() + gap;
    const int button_width = charWidth() * 12;
    addLabel(revoke_prompt, margin, y + 4, prompt_width, lineHeight());
    // Three characters fit the installation names shown in the placeholder, such as "01A".
    revokeEdit = addEdit(3, margin + prompt_width, y, charWidth() * 8, editHeight());
    SetPlaceholder(revokeEdit, "05, 01A");
    revokeButton =
        addButton("&Revogar", margin + prompt_width + charWidth() * 8 + gap, y, button_width, buttonHeight());
    y += buttonHeight() + 2 * gap;
    trustButton =
        addButton("&Cadastrar", margin + width - 2 * button_width - gap, y, button_width, buttonHeight());
    closeButton = addButton("&Fechar", margin + width - button_width, y, button_width, buttonHeight());
    setClientSize(width + 2 * margin, y + buttonHeight() + margin);

    std::string error;
    std::optional<KeyPair> own = LoadKeyPair(error);
    showOwnKey(own ? &own->pub : nullptr);
    // A missing pair with an empty error shows only the placeholder. A read error also shows a
    // box.
    if (!own && !error.empty())
        ui_.message_box("Erro", "Erro ao ler as chaves desta instalação: " + error + ".", BoxIcon::Stop,
                        BoxButtons::Ok);
    TrustStore trusted;
    // The head office key is shown only when the trust store loads and holds an entry under
    // kHeadOfficeName. The same error string is reused.
    if (LoadTrustStore(trusted, error) && trusted.contains(std::string(kHeadOfficeName)))
        SetControlText(headOfficeKeyEdit, PublicKeyText(trusted.at(std::string(kHeadOfficeName))));
    // exec keeps this focus, because it belongs to the form.
    SetFocus(headOfficeKeyEdit);
}

void KeysWindow::onCommand(HWND control, int code) {
    // Only clicks are handled, and Fechar closes with IDOK.
    if (code != BN_CLICKED) return;
    if (control == trustButton) trustHeadOffice();
    else if (control == createButton) createKeyPair();
    else if (control == revokeButton) revoke();
    else if (control == closeButton) close(IDOK);
}

void KeysWindow::showOwnKey(const PublicKey* key) {
    // A null key clears both texts and enables createButton. A key disables it, so a second pair
    // cannot be made from this window, and its text is selected for copying.
    SetControlText(ownKeyEdit, key ? PublicKeyText(*key) : "");
    SetControlText(fingerprintLabel, key ? "Impressão digital: " + KeyFingerprint(*key) : "");
    EnableWindow(createButton, key ? FALSE : TRUE);
    if (key) SendMessageW(ownKeyEdit, EM_SETSEL, 0, -1);
}

void KeysWindow::createKeyPair() {
    // The new key is shown only when a pair was actually made.
    if (std::optional<KeyPair> made = CreateKeyPairFromWindow(ui_)) showOwnKey(&made->pub);
}

void KeysWindow::revoke() {
    // On success the entry is cleared; otherwise the focus returns to it for a correction.
    if (RevokeFromWindow(ui_, ControlText(revokeEdit))) SetControlText(revokeEdit, "");
    else SetFocus(revokeEdit);
}

void KeysWindow::trustHeadOffice() {
    bool mistyped = false;
    // The focus goes back to the entry only when the failure is reported as a mistyped key.
    if (!TrustHeadOfficeFromWindow(ui_, ControlText(headOfficeKeyEdit), mistyped) && mistyped)
        SetFocus(headOfficeKeyEdit);
}

} // namespace orvan::win32
