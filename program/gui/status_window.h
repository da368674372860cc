// The window "Situação da rede" of the head office: one line per installation of each representative with
// the last package sent to it and whether it still waits on the server, the last package received from it
// with its orders and new clients, the last contact and the days since, and the packages kept aside; the
// same facts as orvancom-cli status. It reads them when it opens and on "&Atualizar".
#pragma once

#include "common/user_interface.h"
#include "status/network_status.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvan::gui {

class StatusWindow : public QDialog {
    Q_OBJECT
  public:
    // Boxes go through `ui`.
    explicit StatusWindow(UserInterface& ui, QWidget* parent = nullptr);

    // Reads the status again (the server's listing included) and shows it. False after a box when this is
    // no head office or its representatives cannot be read.
    bool refresh();

    // The moment the status is taken for; the system's local time unless a test sets another.
    std::function<LocalTime()> clock = SystemLocalTime;

    QLabel* summaryLabel;
    QTableWidget* table;
    QPushButton* refreshButton;
    QPushButton* closeButton;

    // The columns of the table.
    enum Column {
        kInstallation,
        kName,
        kLastSent,
        kWaiting,
        kLastReceived,
        kOrders,
        kNewClients,
        kLastContact,
        kDaysSilent,
        kKeptAside,
        kColumns
    };

  private:
    void show_status(const NetworkStatus& status);

    UserInterface& ui_;
};

} // namespace orvan::gui
