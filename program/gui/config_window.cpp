// The configuration window: the settings record's fields with their entry pictures, Ctrl+K for the
// head-office switch, the installation point's range check and the ordered checks of "&Ok".
#include "config_window.h"
#include "common/file_errors.h"
#include "common/text.h"
#include "key_handling.h"
#include "qt_user_interface.h"
#include "table.h"
#include "tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvan::gui {

namespace {

// Creates a line edit owned by `parent` and caps what can be typed at `max_chars` characters. For
// example, the installation point gets 1 character. An empty tooltip leaves the edit without one.
QLineEdit* MakeEntry(int max_chars, const QString& tooltip, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(max_chars);
    if (!tooltip.isEmpty()) edit->setToolTip(tooltip);
    return edit;
}

} // namespace

// Builds the controls first, then opens the settings table and shows its record. `FormKeys` only
// watches children that already exist, so it has to be installed after every control is made.
ConfigWindow::ConfigWindow(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setWindowTitle(QStringLiteral("Configurações"));
    SetWindowIcon(this);

    // Controls in tab order, each after its prompt.
    auto* grid = new QGridLayout;
    representativeEdit = new QLineEdit(this);
    // The mask "99" admits two digits, so the number shown ranges over 00 to 99.
    representativeEdit->setInputMask(QStringLiteral("99"));
    representativeEdit->setToolTip(QStringLiteral("Identificador"));
    representativeEdit->setFixedWidth(representativeEdit->fontMetrics().horizontalAdvance(u'0') * 4 + 12);
    administratorCheckBox = new QCheckBox(QStringLiteral("Administrador do sistema"), this);
    // The box stays disabled until Ctrl+K runs `unlock()`, so an ordinary user cannot change the
    // head-office role.
    administratorCheckBox->setEnabled(false);
    pointEdit = MakeEntry(1, QStringLiteral("Ponto de Instalação"), this);
    // Gives the one-character point entry the width just fixed on the representative entry.
    pointEdit->setFixedWidth(representativeEdit->width());
    serverEdit = MakeEntry(kFtpServerChars, {}, this);
    userEdit = MakeEntry(kFtpUserChars, QStringLiteral("Usuario do servidor FTP"), this);
    ftpPasswordEdit = MakeEntry(kFtpPasswordChars, QStringLiteral("Senha para acesso FTP"), this);
    ftpPasswordEdit->setEchoMode(QLineEdit::Password);
    userPasswordEdit = MakeEntry(kUserPasswordChars, QStringLiteral("Senha do Usuário"), this);
    userPasswordEdit->setEchoMode(QLineEdit::Password);
    // The connection's security: explicit TLS, and the authority of a company's own certificate.
    tlsComboBox = new QComboBox(this);
    // The item order must match the `FtpTlsMode` values, because `showForm` and `typedForm`
    // convert between the index and the mode by a plain cast.
    tlsComboBox->addItems({QStringLiteral("Não usar"), QStringLiteral("Usar se o servidor oferecer"),
                           QStringLiteral("Exigir")});
    tlsComboBox->setToolTip(QStringLiteral("Conexão criptografada com o servidor FTP (TLS explícito)"));
    caFileEdit = new QLineEdit(this);
    caFileEdit->setPlaceholderText(QStringLiteral("as do sistema"));
    caFileEdit->setToolTip(
        QStringLiteral("Arquivo PEM com o certificado da autoridade que assina o certificado do servidor"));
    caFileButton = new QPushButton(QStringLiteral("..."), this);
    // No push button becomes the dialog's default, so Enter is never taken by a default button and
    // is left to `FormKeys`.
    caFileButton->setAutoDefault(false);
    caFileButton->setFixedWidth(caFileButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    caFileButton->setToolTip(QStringLiteral("Escolher o arquivo de certificados"));

    auto* idRow = new QHBoxLayout;
    idRow->addWidget(representativeEdit);
    idRow->addSpacing(16);
    idRow->addWidget(administratorCheckBox);
    idRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("ID Representante:"), this), 0, 0);
    grid->addLayout(idRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ponto de Instalação:"), this), 1, 0);
    grid->addWidget(pointEdit, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Servidor FTP:"), this), 2, 0);
    grid->addWidget(serverEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Usuario do servidor FTP:"), this), 3, 0);
    grid->addWidget(userEdit, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha para acesso FTP:"), this), 4, 0);
    grid->addWidget(ftpPasswordEdit, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Senha do usuário:"), this), 5, 0);
    grid->addWidget(userPasswordEdit, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Conexão segura (TLS):"), this), 6, 0);
    grid->addWidget(tlsComboBox, 6, 1, Qt::AlignLeft);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFileEdit);
    caRow->addWidget(caFileButton);
    grid->addWidget(new QLabel(QStringLiteral("Certificados (CA):"), this), 7, 0);
    grid->addLayout(caRow, 7, 1);

    okButton = new QPushButton(QStringLiteral("&Ok"), this);
    cancelButton = new QPushButton(QStringLiteral("&Cancelar"), this);
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Keeps the server entry at least as wide as thirty 'x' characters.
    serverEdit->setMinimumWidth(serverEdit->fontMetrics().horizontalAdvance(QString(30, u'x')));

    // The `FormKeys` Enter-as-Tab moves along this same chain, so a new control must be linked
    // here to be reached in order.
    QWidget::setTabOrder(representativeEdit, administratorCheckBox);
    QWidget::setTabOrder(administratorCheckBox, pointEdit);
    QWidget::setTabOrder(pointEdit, serverEdit);
    QWidget::setTabOrder(serverEdit, userEdit);
    QWidget::setTabOrder(userEdit, ftpPasswordEdit);
    QWidget::setTabOrder(ftpPasswordEdit, userPasswordEdit);
    QWidget::setTabOrder(userPasswordEdit, tlsComboBox);
    QWidget::setTabOrder(tlsComboBox, caFileEdit);
    QWidget::setTabOrder(caFileEdit, caFileButton);
    QWidget::setTabOrder(caFileButton, okButton);
    QWidget::setTabOrder(okButton, cancelButton);

    connect(administratorCheckBox, &QCheckBox::toggled, this, &ConfigWindow::administratorToggled);
    connect(okButton, &QPushButton::clicked, this, &ConfigWindow::pressOk);
    connect(cancelButton, &QPushButton::clicked, this, &ConfigWindow::reject);
    connect(caFileButton, &QPushButton::clicked, this, &ConfigWindow::chooseCaFile);
    // The window watches the point's focus-out to run the range check without waiting for "&Ok".
    pointEdit->installEventFilter(this);
    // Keypad comma is off here. Ctrl+K in any existing control unlocks the administrator box and
    // the two representative fields.
    new FormKeys(this, {.keypad_comma = false, .on_ctrl_k = [this] { unlock(); }});

    // The settings table is created when missing, and stays open while the window lives.
    settings_table_ = std::make_unique<store::Table>(tables::kVestocfg);
    // When the table cannot be opened the constructor stops here: the controls keep their empty
    // state and nothing gets the focus.
    if (!OpenChecked(ui_, *settings_table_)) return;
    ConfigForm form;
    LoadConfigForm(form);
    showForm(form);
    representativeEdit->setFocus();
}

ConfigWindow::~ConfigWindow() = default;

// Writes a form into the controls. The check box's signals are blocked so that setting it does not
// run `administratorToggled`; the enabling is set explicitly at the end instead.
void ConfigWindow::showForm(const ConfigForm& form) {
    representativeEdit->setText(FromCore(TwoDigits(form.representative)));
    administratorCheckBox->blockSignals(true);
    administratorCheckBox->setChecked(form.administrator);
    administratorCheckBox->blockSignals(false);
    pointEdit->setText(FromCore(form.point));
    // Text put in by code is not a typed change, so leaving the field afterwards must not trigger
    // a point check.
    pointEdit->setModified(false);
    serverEdit->setText(FromCore(form.ftp_server));
    userEdit->setText(FromCore(form.ftp_user));
    ftpPasswordEdit->setText(FromCore(form.ftp_password));
    userPasswordEdit->setText(FromCore(form.user_password));
    tlsComboBox->setCurrentIndex(static_cast<int>(form.tls.mode));
    caFileEdit->setText(QString::fromStdString(form.tls.ca_file));
    // A head office has no representative number or installation point to edit.
    representativeEdit->setEnabled(!form.administrator);
    pointEdit->setEnabled(!form.administrator);
}

ConfigForm ConfigWindow::typedForm() const {
    ConfigForm form;
    // A blank entry gives 0, because `toInt` returns 0 on text it cannot read. For example, "05"
    // gives 5 and an empty mask gives 0.
    form.representative = representativeEdit->text().trimmed().toInt();
    form.administrator = administratorCheckBox->isChecked();
    form.point = ToCore(pointEdit->text());
    form.ftp_server = ToCore(serverEdit->text());
    form.ftp_user = ToCore(userEdit->text());
    form.ftp_password = ToCore(ftpPasswordEdit->text());
    form.user_password = ToCore(userPasswordEdit->text());
    form.tls.mode = static_cast<FtpTlsMode>(tlsComboBox->currentIndex());
    form.tls.ca_file = caFileEdit->text().trimmed().toStdString();
    return form;
}

// Reached through Ctrl+K. It enables the fields even while the administrator box is marked;
// marking the box again locks them.
void ConfigWindow::unlock() {
    administratorCheckBox->setEnabled(true);
    representativeEdit->setEnabled(true);
    pointEdit->setEnabled(true);
}

void ConfigWindow::administratorToggled(bool marked) {
    // Marking locks the representative's fields; unmarking leaves them as they are.
    if (!marked) return;
    representativeEdit->setEnabled(false);
    pointEdit->setEnabled(false);
}

// The modified flag is cleared first, so leaving the field again without typing queues no second
// check. The event always goes on to `QDialog`, so the focus change itself still happens.
bool ConfigWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pointEdit && event->type() == QEvent::FocusOut && pointEdit->isModified()) {
        // Checked once the point is left after a change; the box opens after the focus has moved.
        pointEdit->setModified(false);
        point_check_pending_ = true;
        // A zero-delay timer runs `checkPoint` from the event loop once the focus has settled on
        // the next control.
        QTimer::singleShot(0, this, &ConfigWindow::checkPoint);
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when no check is pending. The flag is cleared before the check, so whichever of the
// timer and `pressOk` runs first does the check, and the other one returns true without showing a
// second box.
bool ConfigWindow::checkPoint() {
    if (!point_check_pending_) return true;
    point_check_pending_ = false;
    // On a refused point the box is shown and the focus goes back to the point entry. The dialog
    // stays open.
    if (InstallationPointValid(ToCore(pointEdit->text()))) return true;
    ui_.message_box("Verifique", kPointMessage, BoxIcon::Exclamation, BoxButtons::Ok);
    pointEdit->setFocus();
    return false;
}

void ConfigWindow::pressOk() {
    // A point left for this very button is checked first: a refused point is never stored.
    if (!checkPoint()) return;
    ConfigForm form = typedForm();
    // These cases only move the focus to the failing control and show no box here. The remaining
    // cases go on to the refused-value checks.
    switch (FirstFailingCheck(form)) {
    case ConfigControl::RepresentativeNumber: representativeEdit->setFocus(); return;
    case ConfigControl::FtpServer: serverEdit->setFocus(); return;
    case ConfigControl::FtpPassword: ftpPasswordEdit->setFocus(); return;
    case ConfigControl::UserPassword: userPasswordEdit->setFocus(); return;
    case ConfigControl::FtpUser:
    case ConfigControl::TlsMode:
    case ConfigControl::CaFile:
    case ConfigControl::None: break;
    }
    // A value the run could not use is explained, as the point is, and gets the focus.
    std::vector<ConfigRefusal> refused = RefusedValues(form);
    if (!refused.empty()) {
        ui_.message_box("Verifique", refused.front().text, BoxIcon::Exclamation, BoxButtons::Ok);
        switch (refused.front().control) {
        case ConfigControl::FtpServer: serverEdit->setFocus(); break;
        case ConfigControl::FtpUser: userEdit->setFocus(); break;
        case ConfigControl::CaFile: caFileEdit->setFocus(); break;
        // Any other control named by the refusal sends the focus to the FTP password.
        default: ftpPasswordEdit->setFocus(); break;
        }
        return;
    }
    // When storing fails the dialog stays open and the typed values remain in the fields.
    if (!StoreConfigForm(ui_, form)) return;
    accept();
}

void ConfigWindow::chooseCaFile() {
    // The dialog starts from the current path. Cancelling returns an empty string, which leaves
    // the field unchanged.
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Certificados da autoridade (CA)"),
                                                caFileEdit->text(),
                                                QStringLiteral("Certificados PEM (*.pem *.crt);;Todos (*)"));
    if (!file.isEmpty()) caFileEdit->setText(file);
}

// Runs for "&Cancelar" and for Esc. Reloading the stored record also restores the enabling by
// role, so the next time the same window is shown it holds the stored values, not the abandoned
// ones.
void ConfigWindow::reject() {
    // What was typed is discarded: the fields show the stored record again.
    ConfigForm form;
    LoadConfigForm(form);
    showForm(form);
    QDialog::reject();
}

} // namespace orvan::gui
