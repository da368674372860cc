// The fixture of the flow tests: a fresh installation folder (dados, tmp, bkp), a real FTP server with its
// folder "vesto", the run's local tables open, and a run context connected to the server and changed to
// "vesto", with the settings record read and a fixed clock, so a test calls one flow as the driver would
// and looks at what it left in the tables, in tmp/ and bkp/, and on the server.
#pragma once

#include "ftp_test_server.h"
#include "recording_ui.h"
#include "run/communication.h"
#include "run/run_tables.h"
#include "services/ftp_session.h"
#include "settings/config.h"
#include "settings/settings_record.h"
#include "startup/startup.h"
#include "table.h"
#include "tables.h"
#include "work_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvan::testing {

// The records the flow tests read and write most, and history lines.
using tables::Client;
using tables::ItemAccessory;
using tables::Order;
using tables::OrderItem;
using tables::Partner;
using Lines = std::vector<std::string>;

// The moment the flow tests run at: 12 December 2026, 10:30:00.
inline LocalTime FixedNow() { return {2026, 12, 12, 10, 30, 0}; }

class FlowTest : public ::testing::Test {
  protected:
    // The server may be given the ways of a particular server (ftp_test_server.h).
    explicit FlowTest(const FtpServerOptions& server_options = {}) : server(server_options) {}

    // Stores the settings record, as the configuration window would: the head office, or representative
    // `representative` at installation point `point` (blank for a single installation).
    void Configure(bool head_office, int representative = 0, const std::string& point = "",
                   const std::string& password = "pxlvoqremta") {
        ConfigForm form{representative, head_office, point, server.address(), "vendas", "segredo", password};
        ASSERT_TRUE(StoreConfigForm(ui, form));
    }

    // Opens the run's tables and connects the run context to the server, in "vesto", with the settings
    // record as stored now. Call after Configure (and after changing the settings record by hand).
    void Connect() {
        ASSERT_TRUE(server.running()) << server.error();
        ASSERT_TRUE(tables.open(ui));
        run = std::make_unique<RunContext>(ui, options, &tables);
        run->clock = [this] { return now; };
        ASSERT_EQ(ReadSettings(run->settings), 0);
        run->server = server.address();
        run->folder = "vesto";
        run->session = OpenFtpSession(ui, "Comunicação");
        ASSERT_NE(run->session, nullptr);
        run->connection = ConnectFtp(run->session, run->server, "vendas", "segredo");
        ASSERT_NE(run->connection, nullptr);
        ASSERT_TRUE(FtpChangeFolder(run->connection, "vesto"));
    }

    void TearDown() override {
        if (run && run->session) CloseFtpSession(run->session);
    }

    // The server's folder "vesto" and the names in it, sorted.
    std::filesystem::path vesto() const { return server.home() / "vesto"; }
    std::vector<std::string> ServerFiles() const { return folder_entries(vesto()); }
    // The names in a local folder ("tmp", "bkp"), sorted.
    static std::vector<std::string> LocalFiles(const std::string& folder) { return folder_entries(folder); }

    // Adds one record to a table of the run (or any open table): cleared, filled by `fill`, added.
    template <typename R> static void Add(store::Table& table, const std::function<void(R&)>& fill) {
        table.clear();
        fill(table.rec<R>());
        ASSERT_EQ(table.add(), 0) << table.name() << ": " << table.error_text();
    }

    // Every record of a table in physical order.
    template <typename R> static std::vector<R> All(store::Table& table) {
        std::vector<R> records;
        table.set_physical();
        while (table.next() == 0) records.push_back(table.rec<R>());
        return records;
    }

    // The boxes shown, as "Caption: text".
    std::vector<std::string> Boxes() const {
        std::vector<std::string> shown;
        for (const auto& b : ui.boxes) shown.push_back(b.caption + ": " + b.text);
        return shown;
    }

    FtpTestServer server;
    bool vesto_made = std::filesystem::create_directory(server.home() / "vesto");
    WorkFolder folder;
    RecordingUi ui;
    bool started = StartProgram(ui);
    RunOptions options;
    RunTables tables;
    LocalTime now = FixedNow();
    std::unique_ptr<RunContext> run;
};

} // namespace orvan::testing
