// The head office's window "Situação da rede".
#include "status_window.h"
#include "common/text.h"
#include "qt_user_interface.h"
#include "status/status_report.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvan::gui {

// The table starts empty; rows appear only when refresh() is called.
StatusWindow::StatusWindow(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setWindowTitle(QStringLiteral("Situação da rede"));
    SetWindowIcon(this);
    auto* layout = new QVBoxLayout(this);
    summaryLabel = PlainLabel({}, this);
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);

    // `kColumns`, the last enumerator, is the count of columns and matches the ten header labels
    // below.
    table = new QTableWidget(0, kColumns, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Instalação"), QStringLiteral("Nome"),
                                      QStringLiteral("Último pacote enviado"), QStringLiteral("Entrega"),
                                      QStringLiteral("Último pacote recebido"), QStringLiteral("Pedidos"),
                                      QStringLiteral("Clientes novos"), QStringLiteral("Último contato"),
                                      QStringLiteral("Dias"), QStringLiteral("À parte")});
    // Read-only, selected by whole rows.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table);

    refreshButton = new QPushButton(QStringLiteral("&Atualizar"), this);
    closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {refreshButton, closeButton}) {
        // With auto-default off on both buttons, pressing Enter in the dialog presses neither of
        // them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The bool from refresh is dropped here. On failure the box has already been shown and the
    // table keeps its earlier contents.
    connect(refreshButton, &QPushButton::clicked, this, &StatusWindow::refresh);
    connect(closeButton, &QPushButton::clicked, this, &StatusWindow::accept);
    resize(1100, 420);
}

bool StatusWindow::refresh() {
    NetworkStatus status;
    // `clock` is used instead of the system time directly, so a test can fix the moment shown.
    if (!ReadNetworkStatusShown(ui_, clock(), status)) return false;
    show_status(status);
    return true;
}

void StatusWindow::show_status(const NetworkStatus& status) {
    QString summary = QStringLiteral("Situação em ") + FromCore(DisplayTime(status.now));
    // For example, "Situação em <time>, com o servidor consultado." or, without the server, the
    // same start followed by the reported problem in parentheses.
    summary += status.server_read
                   ? QStringLiteral(", com o servidor consultado.")
                   : QStringLiteral(". Servidor FTP não consultado (") + FromCore(status.server_problem) +
                         QStringLiteral("): segue o que a matriz sabe localmente.");
    summaryLabel->setText(summary);

    // Setting the row count also drops rows left over from a longer earlier refresh.
    table->setRowCount(static_cast<int>(status.installations.size()));
    int row = 0;
    for (const InstallationStatus& i : status.installations) {
        QString name = FromCore(i.name);
        // An installation the head office has not configured shows a fixed text instead of its
        // name; a disabled one keeps its name with a suffix.
        if (!i.configured) name = QStringLiteral("(instalação que a matriz não conhece)");
        else if (!i.enabled) name += QStringLiteral(" (comunicação desligada)");
        const QString waiting = FromCore(SentStateWord(i, status.server_read));
        // With nothing received, the orders and new-clients cells stay blank rather than showing
        // 0.
        const bool received = !i.last_received.empty();
        // The order of the cells must follow the Column enum, since column k gets cells[k].
        const QString cells[kColumns] = {
            FromCore(TwoDigits(i.representative) + i.point),
            name,
            FromCore(i.last_sent),
            waiting,
            FromCore(i.last_received) +
                (received && !i.imported ? QStringLiteral(" (guardado à parte)") : QString()),
            received ? QString::number(i.orders) : QString(),
            received ? QString::number(i.new_clients) : QString(),
            i.last_contact ? FromCore(DisplayTime(*i.last_contact)) : QStringLiteral("nunca"),
            i.days_silent ? QString::number(*i.days_silent) : QString(),
            QString::number(i.kept_aside.size()),
        };
        for (int column = 0; column < kColumns; ++column) {
            // The table takes ownership of each item and deletes the one it replaces in that cell.
            auto* item = new QTableWidgetItem(cells[column]);
            table->setItem(row, column, item);
        }
        // The whole story of the installation, as orvancom-cli status tells it, when the pointer rests on it.
        const QString detail = FromCore(InstallationText(i, status.server_read));
        // The same detail text goes on every cell, so it shows wherever the pointer rests on the
        // row.
        for (int column = 0; column < kColumns; ++column) table->item(row, column)->setToolTip(detail);
        ++row;
    }
}

} // namespace orvan::gui
