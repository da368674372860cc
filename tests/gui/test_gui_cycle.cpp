// The Qt program does a full exchange cycle as a person would, pressing "&OK" in each installation's main
// window and answering its boxes, and ends with the same tables as orvancom-cli doing the same cycle on a
// twin network (the same sample, its own FTP server and database).
#include "main_window.h"
#include "qt_user_interface.h"
#include "sample_network.h"
#include "services/archive_hooks.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"
#include "work_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

using namespace orvan::gui;

namespace fs = std::filesystem;

// The program's interface with a person at the screen who answers every box with its default button and
// remembers what it said.
class AnsweringUi : public QtUserInterface {
  public:
    std::vector<std::string> boxes;
    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        QTimer::singleShot(50, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        });
        return QtUserInterface::message_box(caption, text, icon, buttons);
    }
};

// One run through the main window of the installation in `folder`, "&OK" pressed (the head office with
// "Só Receber / Não Transmitir" cleared). True when the run completed and closed the window.
bool WindowRun(AnsweringUi& ui, const fs::path& folder) {
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    bool completed = false;
    if (StartProgram(ui)) {
        RunOptions options;
        MainWindowSetup setup;
        if (PrepareMainWindow(ui, options, setup)) {
            MainWindow window(ui, options, setup);
            window.openWindow();
            QTimer::singleShot(0, [&] {
                if (setup.administrator) window.optionCheckBoxes[0]->setChecked(false);
                window.okButton->click();
                completed = window.result() == QDialog::Accepted;
                if (!completed) window.reject();
            });
            window.exec();
        }
        CloseMainWindow(setup);
    }
    fs::current_path(previous);
    return completed;
}

// One run of orvancom-cli in the twin's installation: completed, with no box but the final one.
::testing::AssertionResult CliRun(const fs::path& folder, const std::string& args) {
    return CompletedCleanly(RunInFolder(ORVANCOM_CLI, folder, "run " + args));
}

std::string DumpRows(const fs::path& file);

// Every row of every table of a table file, as text, in row order, with what differs between the twins by
// design, the FTP server's address and the network's folder, written as "SERVER" and "NETWORK".
std::string Dump(const fs::path& file, const std::string& server, const std::string& network) {
    std::string text = DumpRows(file);
    for (const auto& [what, name] : {std::pair{server, "SERVER"}, std::pair{network, "NETWORK"}})
        for (std::size_t at; (at = text.find(what)) != std::string::npos;)
            text.replace(at, what.size(), name);
    return text;
}

std::string DumpRows(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "(cannot open)";
    }
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &list,
                       nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& name : names) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").c_str(), -1, &rows, nullptr);
        text += "[" + name + "]\n";
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const unsigned char* value = sqlite3_column_text(rows, c);
                text += value ? reinterpret_cast<const char*>(value) : "NULL";
                text += '|';
            }
            text += '\n';
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return text;
}

struct Twin {
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;

    void Build(const fs::path& folder) {
        BuildSampleNetwork(folder, server, database, {3, 60, 30, 5}, network);
    }

    void Sales() {
        sample::SalesOptions options;
        options.folder = network.installations[0].folder;
        options.orders = 4;
        options.new_clients = 2;
        options.seed = 9;
        sample::SalesReport report;
        ASSERT_TRUE(sample::AddSales(options, report)) << report.error;
    }
};

TEST(QtProgram, AFullCycleThroughTheWindowsEndsLikeTheSameCycleWithOrvancomCli) {
    WorkFolder scratch;
    Twin windows, terminal;
    windows.Build(scratch.path() / "janelas");
    terminal.Build(scratch.path() / "terminal");

    AnsweringUi ui;
    InstallArchiveHooks(ui);
    // The cycle: the head office sends; the installations receive; sales are typed at one; the
    // installations send; the head office receives.
    ASSERT_TRUE(WindowRun(ui, windows.network.head_office)) << ui.boxes.back();
    ASSERT_TRUE(CliRun(terminal.network.head_office, "--send"));
    for (std::size_t i = 0; i < windows.network.installations.size(); ++i) {
        ASSERT_TRUE(WindowRun(ui, windows.network.installations[i].folder)) << ui.boxes.back();
        ASSERT_TRUE(CliRun(terminal.network.installations[i].folder, ""));
    }
    windows.Sales();
    terminal.Sales();
    for (std::size_t i = 0; i < windows.network.installations.size(); ++i) {
        ASSERT_TRUE(WindowRun(ui, windows.network.installations[i].folder)) << ui.boxes.back();
        ASSERT_TRUE(CliRun(terminal.network.installations[i].folder, ""));
    }
    ASSERT_TRUE(WindowRun(ui, windows.network.head_office)) << ui.boxes.back();
    ASSERT_TRUE(CliRun(terminal.network.head_office, "--send"));

    for (const std::string& box : ui.boxes) EXPECT_EQ(box, "Aviso: Comunicação concluída com sucesso.");
    // The same tables everywhere, row by row.
    std::vector<std::pair<fs::path, fs::path>> installations = {
        {windows.network.head_office, terminal.network.head_office}};
    for (std::size_t i = 0; i < windows.network.installations.size(); ++i)
        installations.push_back(
            {windows.network.installations[i].folder, terminal.network.installations[i].folder});
    int compared = 0;
    for (const auto& [mine, theirs] : installations) {
        for (const auto& entry : fs::directory_iterator(mine / "dados")) {
            if (entry.path().extension() != ".tps") continue;
            EXPECT_EQ(Dump(entry.path(), windows.server.address(), (scratch.path() / "janelas").string()),
                      Dump(theirs / "dados" / entry.path().filename(), terminal.server.address(),
                           (scratch.path() / "terminal").string()))
                << entry.path();
            ++compared;
        }
    }
    EXPECT_GT(compared, 40);
    EXPECT_NE(DumpRows(windows.network.head_office / "dados/pedidos.tps").find('\n', 6), std::string::npos)
        << "the head office holds orders";
}

} // namespace
} // namespace orvan::testing
