// The window "Chaves" over the key files of the installation folder (security/keys.h).
#include "keys_window.h"
#include "key_handling.h"
#include "qt_user_interface.h"
#include "security/secure_network.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvan::gui {

KeysWindow::KeysWindow(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setWindowTitle(QStringLiteral("Chaves"));
    SetWindowIcon(this);
    ownKeyEdit = new QLineEdit(this);
    ownKeyEdit->setReadOnly(true);
    headOfficeKeyEdit = new QLineEdit(this);
    headOfficeKeyEdit->setPlaceholderText(QStringLiteral("orvan1:..."));
    trustButton = new QPushButton(QStringLiteral("&Cadastrar"), this);
    closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    trustButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    ownKeyEdit->setMinimumWidth(ownKeyEdit->fontMetrics().horizontalAdvance(QString(100, u'x')));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chave desta instalação:"), ownKeyEdit);
    form->addRow(QStringLiteral("Chave da matriz:"), headOfficeKeyEdit);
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

    std::string error;
    if (std::optional<KeyPair> own = OwnKeyPair(error)) {
        ownKeyEdit->setText(FromCore(PublicKeyText(own->pub)));
        ownKeyEdit->selectAll();
    } else {
        ui_.message_box("Erro", "Erro ao ler as chaves desta instalação: " + error + ".", BoxIcon::Stop,
                        BoxButtons::Ok);
    }
    TrustStore trusted;
    if (LoadTrustStore(trusted, error) && trusted.contains(std::string(kHeadOfficeName)))
        headOfficeKeyEdit->setText(FromCore(PublicKeyText(trusted.at(std::string(kHeadOfficeName)))));
    headOfficeKeyEdit->setFocus();
}

void KeysWindow::trustHeadOffice() {
    std::optional<PublicKey> key = ParsePublicKey(ToCore(headOfficeKeyEdit->text()));
    if (!key) {
        ui_.message_box(
            "Verifique",
            "A chave da matriz não é válida: cole a linha inteira de \"orvancom-cli keys show\" da matriz.",
            BoxIcon::Exclamation, BoxButtons::Ok);
        headOfficeKeyEdit->setFocus();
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

} // namespace orvan::gui
