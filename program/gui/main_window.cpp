// The main window and its controls.
#include "main_window.h"
#include "common/text.h"
#include "key_handling.h"
#include "progress_window.h"
#include "qt_user_interface.h"
#include "status_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvan::gui {

MainWindow::MainWindow(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup, QWidget* parent)
    : QDialog(parent), ui_(ui), options_(options), setup_(setup) {
    setWindowTitle(FromCore(setup.caption));
    SetWindowIcon(this);

    auto* layout = new QVBoxLayout(this);
    // Box i is paired with `RunOptionFields(options_)[i]`, so the order of `kRunOptionTexts` must
    // match the order of the fields.
    for (int i = 0; i < 8; ++i) {
        optionCheckBoxes[i] = new QCheckBox(QString::fromUtf8(kRunOptionTexts[i]), this);
        layout->addWidget(optionCheckBoxes[i]);
    }
    representativeLabel = new QLabel(QStringLiteral("Atualizar somente o Representante: "), this);
    representativeEdit = new QLineEdit(this);
    representativeEdit->setInputMask(QStringLiteral("99"));
    representativeEdit->setToolTip(QStringLiteral("00 Para atualizar todos\nos Representantes"));
    representativeEdit->setFixedWidth(representativeEdit->fontMetrics().horizontalAdvance(u'0') * 4 + 12);
    auto* representativeRow = new QHBoxLayout;
    representativeRow->addWidget(representativeLabel);
    representativeRow->addWidget(representativeEdit);
    representativeRow->addStretch();
    layout->addLayout(representativeRow);

    userGroup = new QGroupBox(QStringLiteral("Representante"), this);
    userLabel = PlainLabel({}, userGroup);
    auto* userLayout = new QVBoxLayout(userGroup);
    userLayout->addWidget(userLabel);
    layout->addWidget(userGroup);

    configButton = new QPushButton(QStringLiteral("Co&nfigurações"), this);
    statusButton = new QPushButton(QStringLiteral("&Situação da rede"), this);
    okButton = new QPushButton(QStringLiteral("&OK"), this);
    cancelButton = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {configButton, statusButton, okButton, cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    configButton->setEnabled(false);

    // The options as the program holds them (the first run starts from the defaults).
    std::array<uint8_t*, 8> fields = RunOptionFields(options_);
    // Any nonzero byte marks the box. `readControls` writes back only 1 or 0.
    for (int i = 0; i < 8; ++i) optionCheckBoxes[i]->setChecked(*fields[i] != 0);
    representativeEdit->setText(FromCore(TwoDigits(options_.ID_REPRESENTANTE)));
    userLabel->setText(FromCore(options_.NOME_USUARIO));

    // Toggling the first box writes every control back into `options_` before `refreshControls`,
    // so the enabling is decided on the new values.
    connect(optionCheckBoxes[0], &QCheckBox::toggled, this, [this] {
        readControls();
        refreshControls();
    });
    connect(configButton, &QPushButton::clicked, this, &MainWindow::pressConfig);
    connect(statusButton, &QPushButton::clicked, this, &MainWindow::pressStatus);
    connect(okButton, &QPushButton::clicked, this, &MainWindow::pressOk);
    connect(cancelButton, &QPushButton::clicked, this, &MainWindow::reject);
    // Ctrl+K enables "Co&nfigurações", which starts disabled. Nothing shown here disables it
    // again.
    new FormKeys(this, {.keypad_comma = true, .on_ctrl_k = [this] { configButton->setEnabled(true); }});

    // By default a run opens a progress window over the setup's database, and `progress.run()`
    // tells whether the run completed.
    runExchange = [this] {
        ProgressWindow progress(ui_, options_, setup_.database.get(), this);
        return progress.run();
    };
    refreshControls();
}

// The window is shown and painted before `MainWindowShown` does the rest of the opening. The
// controls are refreshed afterwards because that step may change the options and the setup.
void MainWindow::openWindow() {
    show();
    QApplication::processEvents();
    MainWindowShown(ui_, options_, setup_);
    refreshControls();
}

void MainWindow::readControls() {
    std::array<uint8_t*, 8> fields = RunOptionFields(options_);
    // A blank representative entry reads as 0, the same as "00", which the tooltip gives as "all
    // representatives".
    for (int i = 0; i < 8; ++i) *fields[i] = optionCheckBoxes[i]->isChecked() ? 1 : 0;
    options_.ID_REPRESENTANTE = representativeEdit->text().trimmed().toInt();
}

// Outside the head office only the user box and the buttons "Co&nfigurações", "&OK" and
// "&Cancelar" are visible.
void MainWindow::refreshControls() {
    bool admin = setup_.administrator;
    for (QCheckBox* box : optionCheckBoxes) box->setVisible(admin);
    representativeLabel->setVisible(admin);
    representativeEdit->setVisible(admin);
    statusButton->setVisible(admin);
    // Receiving only: nothing to choose for the send, but the logo box stays free.
    bool sending = options_.SO_RECEBER == 0;
    // Boxes 1 to 6 and the representative entry depend on sending. Boxes 0 and 7 stay enabled
    // either way.
    for (int i = 1; i <= 6; ++i) optionCheckBoxes[i]->setEnabled(sending);
    representativeEdit->setEnabled(sending);
    update();
}

// After the configuration window closes, the setup is read again, because the user name and the
// administrator role may have changed there.
void MainWindow::pressConfig() {
    ui_.config_window();
    ReadMainWindowSetup(options_, setup_);
    userLabel->setText(FromCore(options_.NOME_USUARIO));
    refreshControls();
}

void MainWindow::pressStatus() {
    StatusWindow status(ui_, this);
    if (status.refresh()) status.exec();
}

// The controls are read first so the run and its log use what is on the screen. The window closes
// only when the run completed; otherwise it stays for another try.
void MainWindow::pressOk() {
    readControls();
    LogRunOptions(ui_, options_);
    bool completed = runExchange();
    refreshControls();
    if (completed) accept();
}

} // namespace orvan::gui
