// The window "Chaves" over the key files of the installation folder (security/keys.h).
#include "keys_window.h"
#include "key_handling.h"
#include "qt_user_interface.h"
#include "security/secure_network.h"
#include "settings/secure_setup.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvan::gui {

// Shows this installation's key if it has a pair, and the head office key if the trust store holds
// one under `kHeadOfficeName`. A trust store that cannot be read leaves the head office field
// empty without a box.
KeysWindow::KeysWindow(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setWindowTitle(QStringLiteral("Chaves"));
    SetWindowIcon(this);
    ownKeyEdit = new QLineEdit(this);
    ownKeyEdit->setReadOnly(true);
    headOfficeKeyEdit = new QLineEdit(this);
    headOfficeKeyEdit->setPlaceholderText(QStringLiteral("orvan1:..."));
    fingerprintLabel = new QLabel(this);
    createButton = new QPushButton(QStringLiteral("Criar &par de chaves"), this);
    createButton->setAutoDefault(false);
    trustButton = new QPushButton(QStringLiteral("&Cadastrar"), this);
    revokeEdit = new QLineEdit(this);
    // Three characters cover both installation forms in the placeholder, "05" and "01A".
    revokeEdit->setMaxLength(3);
    revokeEdit->setPlaceholderText(QStringLiteral("05, 01A"));
    revokeButton = new QPushButton(QStringLiteral("&Revogar"), this);
    revokeButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    trustButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    ownKeyEdit->setMinimumWidth(ownKeyEdit->fontMetrics().horizontalAdvance(QString(100, u'x')));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chave desta instalação:"), ownKeyEdit);
    auto* own_row = new QHBoxLayout;
    own_row->addWidget(fingerprintLabel);
    own_row->addStretch();
    own_row->addWidget(createButton);
    form->addRow(QString(), own_row);
    form->addRow(QStringLiteral("Chave da matriz:"), headOfficeKeyEdit);
    auto* revoke_row = new QHBoxLayout;
    revoke_row->addWidget(revokeEdit);
    revoke_row->addWidget(revokeButton);
    revoke_row->addStretch();
    form->addRow(QStringLiteral("Revogar a chave de:"), revoke_row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(trustButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Copie a chave desta instalação para a matriz; cole aqui a chave "
                                  "da matriz (orvancom-cli keys show, na matriz)."),
                   this));
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(trustButton, &QPushButton::clicked, this, &KeysWindow::trustHeadOffice);
    connect(closeButton, &QPushButton::clicked, this, &KeysWindow::accept);
    connect(createButton, &QPushButton::clicked, this, &KeysWindow::createKeyPair);
    connect(revokeButton, &QPushButton::clicked, this, &KeysWindow::revoke);

    std::string error;
    std::optional<KeyPair> own = LoadKeyPair(error);
    showOwnKey(own ? &own->pub : nullptr);
    // A missing pair with an empty error is the normal case of a pair not yet made, so only a load
    // that failed with a message shows the box.
    if (!own && !error.empty())
        ui_.message_box("Erro", "Erro ao ler as chaves desta instalação: " + error + ".", BoxIcon::Stop,
                        BoxButtons::Ok);
    TrustStore trusted;
    if (LoadTrustStore(trusted, error) && trusted.contains(std::string(kHeadOfficeName)))
        headOfficeKeyEdit->setText(FromCore(PublicKeyText(trusted.at(std::string(kHeadOfficeName)))));
    headOfficeKeyEdit->setFocus();
}

// With a null key the text and the fingerprint are cleared, the placeholder shows, and "Criar par
// de chaves" is enabled. With a key, the button is disabled and the whole text is selected, ready
// for copying.
void KeysWindow::showOwnKey(const PublicKey* key) {
    ownKeyEdit->setText(key ? FromCore(PublicKeyText(*key)) : QString());
    ownKeyEdit->setPlaceholderText(QStringLiteral("Esta instalação ainda não tem par de chaves."));
    fingerprintLabel->setText(key ? FromCore("Impressão digital: " + KeyFingerprint(*key)) : QString());
    createButton->setEnabled(!key);
    if (key) ownKeyEdit->selectAll();
}

void KeysWindow::createKeyPair() {
    // On success the new public key is shown, which also disables the create button. On failure
    // the window stays as it was.
    if (std::optional<KeyPair> made = CreateKeyPairFromWindow(ui_)) showOwnKey(&made->pub);
}

void KeysWindow::revoke() {
    // A successful revocation clears the entry. Otherwise the focus returns to it so the
    // installation can be retyped.
    if (RevokeFromWindow(ui_, ToCore(revokeEdit->text().trimmed()))) revokeEdit->clear();
    else revokeEdit->setFocus();
}

void KeysWindow::trustHeadOffice() {
    bool mistyped = false;
    // The focus goes back to the key field only when the refusal came from a mistyped key. Other
    // failures leave the focus where it is.
    if (!TrustHeadOfficeFromWindow(ui_, ToCore(headOfficeKeyEdit->text()), mistyped) && mistyped)
        headOfficeKeyEdit->setFocus();
}

} // namespace orvan::gui
