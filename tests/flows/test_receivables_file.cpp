// tmp/ctr.sap of every representative of a sample network, read from a real PostgreSQL, byte for byte
// against the file the send wrote before its reading was made faster: the statements, the order of the
// lines, the 60-day rules and the carrier and portfolio names must all come out as they did.
#include "flows/head_office_send.h"
#include "recording_ui.h"
#include "run/run_context.h"
#include "run/run_tables.h"
#include "sample.h"
#include "scratch_database.h"
#include "services/database.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvan::testing {
namespace {

// The moment the reference file was written at, and the sample's dates were made for.
LocalTime Noon() { return {2026, 12, 12, 12, 0, 0}; }

// Every representative's tmp/ctr.sap in the order of dados/represen.tps, each after a line of its own.
std::string EveryRepresentativesReceivables(RunContext& run) {
    std::string all;
    store::Table& reps = run.table(tables::kRepresentante);
    reps.set_physical();
    while (reps.next() == store::kOk) {
        all += "== representante " + std::to_string(reps.rec<tables::Representative>().ID) + "\r\n";
        WriteReceivablesFile(run);
        all += ReadBytes("tmp/ctr.sap");
    }
    return all;
}

TEST(ReceivablesFile, EveryRepresentativesFileIsTheOneTheSendAlwaysWrote) {
    ScratchDatabase database;
    WorkFolder scratch(false);
    sample::NetworkOptions options;
    options.folder = scratch.path() / "rede";
    options.ftp_server = "127.0.0.1:2121"; // never reached: only the database is read
    options.ftp_user = "vendas";
    options.ftp_password = "segredo";
    options.database = database.settings();
    options.representatives = 6;
    options.clients = 150;
    options.products = 20;
    options.receivables_per_seller = 30;
    options.seed = 25;
    options.today = store::CivilDate{2026, 12, 12};
    sample::NetworkReport network;
    ASSERT_TRUE(sample::BuildNetwork(options, network)) << network.error;

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(network.head_office);
    std::string written;
    {
        RecordingUi ui;
        RunTables tables;
        ASSERT_TRUE(tables.open(ui));
        Database program_database;
        OpenDatabase(ui, program_database, database.settings());
        RunOptions run_options;
        run_options.company = 1; // orvan.cfg of the sample's head office
        RunContext run(ui, run_options, &tables, &program_database);
        run.clock = Noon;
        ASSERT_EQ(ReadSettings(run.settings), 0);
        written = EveryRepresentativesReceivables(run);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].caption << ": " << ui.boxes[0].text;
        EXPECT_EQ(run.FALHA, 0);
    }
    std::filesystem::current_path(before);

    const std::filesystem::path reference = std::filesystem::path(ORVANCOM_FLOW_TEST_DATA) / "ctr_sample.sap";
    if (std::getenv("ORVANCOM_WRITE_REFERENCE")) WriteBytes(reference, written);
    const std::string expected = ReadBytes(reference);
    ASSERT_FALSE(expected.empty()) << reference;
    // Line by line first, so that a difference names its line.
    size_t line = 0, at = 0;
    while (at < expected.size() && at < written.size()) {
        size_t end = expected.find('\n', at);
        std::string_view want = std::string_view(expected).substr(at, end - at);
        std::string_view got = std::string_view(written).substr(at, want.size());
        ASSERT_EQ(got, want) << "line " << line + 1;
        at = end == std::string::npos ? expected.size() : end + 1;
        ++line;
    }
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_GT(line, 200u); // the network's receivables, not an empty file
}

} // namespace
} // namespace orvan::testing
