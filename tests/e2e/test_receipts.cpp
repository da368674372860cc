// Receipts end to end, on a sample network with a real FTP server: what the server loses is sent again
// until a receipt names it, and the head office's status says only what was proven. Files are deleted from
// the server and junk is put there as an administrator, a full disk or whoever holds the FTP account would.
#include "sample_network.h"
#include "status/delivery_ledger.h"
#include "table_records.h"
#include "tables.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

class Receipts : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildSampleNetwork(scratch.path() / "rede", server, database, {4, 40, 20, 31}, network);
        ASSERT_FALSE(HasFatalFailure());
        for (const sample::Installation& i : network.installations)
            if (i.representative == 4) rep04 = i.folder;
        ASSERT_FALSE(rep04.empty());
    }

    fs::path office() const { return network.head_office; }
    fs::path vesto() const { return server.home() / "vesto"; }

    ProgramRun Cli(const fs::path& folder, const std::string& args) const {
        return RunInFolder(ORVANCOM_CLI, folder, args);
    }
    void RunOk(const fs::path& folder, const std::string& args = "run") {
        ASSERT_TRUE(CompletedCleanly(Cli(folder, args))) << folder << " " << args;
    }

    // The names on the server that start with `prefix` and end with `extension`, sorted.
    std::vector<std::string> OnServer(const std::string& prefix, const std::string& extension) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(vesto())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix) && name.ends_with(extension)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Status(const std::string& args = "") const {
        ProgramRun status = Cli(office(), "status " + args);
        EXPECT_TRUE(status.status == 0 || status.status == 4) << status.err;
        return status.out;
    }
    // The text of installation 04 in `status`.
    static std::string Of04(const std::string& status) {
        const std::size_t at = status.find("\n04 ");
        if (at == std::string::npos) return "";
        return status.substr(at + 1, status.find("\n\n", at + 1) - at - 1);
    }

    DeliveryLedger Ledger(const fs::path& folder) const {
        return DeliveryLedger::Read((folder / kLedgerFile).string());
    }

    WorkFolder scratch;
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;
    fs::path rep04;
};

TEST_F(Receipts, AUsrDeletedBeforeCollectionArrivesOnALaterCycleAndEveryOrderOnce) {
    RunOk(office(), "run --send");
    RunOk(rep04);
    sample::SalesOptions options;
    options.folder = rep04;
    options.orders = 4;
    options.new_clients = 1;
    options.seed = 7;
    sample::SalesReport typed;
    ASSERT_TRUE(sample::AddSales(options, typed)) << typed.error;
    RunOk(rep04);
    // The package with the orders is taken off the server before the head office collects it.
    std::vector<std::string> packages = OnServer("04_", ".usr");
    ASSERT_EQ(packages.size(), 2u);
    fs::remove(vesto() / packages.back());

    // Once two of the head office's packages came without a receipt for it, it goes up again.
    const std::string resent = "não teve recibo da matriz: reenviado como ";
    RunOk(office(), "run --send");
    ProgramRun run = Cli(rep04, "run");
    EXPECT_EQ(run.out.find(resent), std::string::npos) << "one package without its receipt\n" << run.out;
    RunOk(office(), "run --send");
    run = Cli(rep04, "run");
    EXPECT_NE(run.out.find(resent), std::string::npos) << "sent again once it was due\n" << run.out;
    RunOk(office(), "run --send");
    run = Cli(rep04, "run");
    EXPECT_EQ(run.out.find(resent), std::string::npos) << "acknowledged: not sent again\n" << run.out;

    auto orders = ReadAll<tables::Order>(office() / tables::kVendas.path, tables::kVendas);
    for (int number : typed.order_numbers)
        EXPECT_EQ(
            std::count_if(orders.begin(), orders.end(), [&](const auto& o) { return o.NUMER == number; }), 1)
            << "order " << number;
    // Every package the installation sent is acknowledged but the one it just sent.
    const DeliveryLedger ledger = Ledger(rep04);
    int unacknowledged = 0;
    for (const LedgerEntry& e : ledger.entries)
        if (e.kind == LedgerKind::Sent && !e.acknowledged) ++unacknowledged;
    EXPECT_EQ(unacknowledged, 1);

    // A package whose content was imported before, under another name, is imported as nothing new.
    RunOk(office(), "run");
    orders = ReadAll<tables::Order>(office() / tables::kVendas.path, tables::kVendas);
    const std::size_t before = orders.size();
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(rep04 / "bkp"))
        if (entry.path().extension() == ".usr")
            fs::copy_file(entry.path(),
                          vesto() / ("04_202701" + std::to_string(10 + ++copies) + "_000000.usr"));
    ASSERT_GE(copies, 4);
    run = Cli(office(), "run");
    EXPECT_TRUE(CompletedCleanly(run));
    int repeats = 0;
    for (std::size_t at = 0; (at = run.out.find("traz o conteúdo de 04_", at)) != std::string::npos; ++at)
        ++repeats;
    EXPECT_EQ(repeats, copies) << run.out;
    EXPECT_EQ(ReadAll<tables::Order>(office() / tables::kVendas.path, tables::kVendas).size(), before);
}

TEST_F(Receipts, AnAdmAndASettingsFileDeletedAreSentAgainAndStatusAndNotifyTellTheTruth) {
    const fs::path notes = scratch.path() / "avisos";
    const std::string notify =
        "--overdue 30 --notify 'echo \"$ORVANCOM_EVENT $ORVANCOM_INSTALLATION $ORVANCOM_PROBLEMS\" >>" +
        notes.string() + "; cat >" + notes.string() + ".json' --prometheus " +
        (scratch.path() / "rede.prom").string();
    auto events = [&] {
        std::string text = ReadBytes(notes);
        fs::remove(notes);
        return text;
    };

    RunOk(office(), "run --send");
    const std::vector<std::string> first = OnServer("04_2", ".adm");
    ASSERT_EQ(first.size(), 1u);
    fs::remove(vesto() / first[0]);
    fs::remove(vesto() / "04_config.adm");
    EXPECT_EQ(Cli(rep04, "run").status, 1) << "no settings file, no run";

    std::string status = Of04(Status());
    EXPECT_NE(status.find(first[0] + ", enviado há 0 dias - desaparecido do servidor"), std::string::npos)
        << status;
    EXPECT_NE(status.find("04_config.adm, enviado há 0 dias - desaparecido do servidor"), std::string::npos)
        << status;
    EXPECT_NE(status.find("Último contato:         nunca"), std::string::npos) << status;
    EXPECT_EQ(status.find("recolhido"), std::string::npos) << status;
    Status(notify);
    std::string fired = events();
    EXPECT_NE(fired.find("problem 04 overdue,vanished\n"), std::string::npos) << fired;
    EXPECT_NE(ReadBytes(notes.string() + ".json").find("\"installation\":\"04\""), std::string::npos);
    EXPECT_NE(ReadBytes(scratch.path() / "rede.prom").find("orvancom_package_vanished{installation=\"04\""),
              std::string::npos);
    Status(notify);
    EXPECT_EQ(events(), "") << "once per change";

    // The next send puts the settings file up again; the installation loads the new package, and its
    // receipt shows the head office that the first never arrived: it goes again, with the one after it.
    RunOk(office(), "run --send");
    RunOk(rep04);
    ProgramRun run = Cli(office(), "run --send");
    EXPECT_TRUE(CompletedCleanly(run));
    EXPECT_NE(run.out.find("Pacote " + first[0] + " reenviado como 04_"), std::string::npos) << run.out;
    RunOk(rep04);
    RunOk(office(), "run");

    // The installation loaded the first package's content, and the head office knows it.
    const DeliveryLedger office_ledger = Ledger(office());
    std::string first_digest;
    for (const LedgerEntry& e : office_ledger.entries)
        if (e.kind == LedgerKind::Sent && e.name == first[0]) first_digest = e.digest;
    ASSERT_FALSE(first_digest.empty());
    bool loaded = false;
    for (const LedgerEntry& e : Ledger(rep04).entries)
        loaded = loaded || (e.kind == LedgerKind::Loaded && e.digest == first_digest);
    EXPECT_TRUE(loaded);
    for (const LedgerEntry& e : office_ledger.entries) {
        if (e.kind == LedgerKind::Sent && e.installation == "04") {
            EXPECT_TRUE(e.acknowledged || e.note.starts_with(kResentNote)) << e.name;
        }
    }

    status = Of04(Status());
    EXPECT_NE(status.find(" - confirmado pela instalação em "), std::string::npos) << status;
    EXPECT_EQ(status.find("Sem recibo"), std::string::npos) << status;
    Status(notify);
    fired = events();
    EXPECT_NE(fired.find("recovered 04 \n"), std::string::npos) << fired;
    Status(notify);
    EXPECT_EQ(events(), "");
}

TEST_F(Receipts, JunkOnTheServerNeitherMovesTheLastContactNorEvictsAGenuinePackageKeptAside) {
    RunOk(office(), "run --send");
    RunOk(rep04);
    RunOk(office(), "run");
    const std::string before = Of04(Status());
    const std::size_t contact = before.find("Último contato:");
    ASSERT_NE(contact, std::string::npos);
    const std::string last_contact = before.substr(contact, before.find('\n', contact) - contact);
    ASSERT_EQ(last_contact.find("nunca"), std::string::npos) << before;

    // A genuine package of 04 kept aside, as one whose import failed would be.
    fs::path genuine;
    for (const auto& entry : fs::directory_iterator(rep04 / "bkp"))
        if (entry.path().extension() == ".usr") genuine = entry.path();
    ASSERT_FALSE(genuine.empty());
    const fs::path kept = office() / "bkp" / "04_20261201_080000.usr";
    fs::copy_file(genuine, kept);
    fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));

    // One hundred and one junk files, named as packages of 04 (one for 2099) and of nobody.
    WriteBytes(vesto() / "04_20991231_235959.usr", "lixo!");
    for (int i = 0; i < 100; ++i)
        WriteBytes(vesto() / ((i % 2 ? "04_202612" : "77_202612") + std::to_string(10 + i % 18) + "_0" +
                              std::to_string(10000 + i) + ".usr"),
                   "lixo " + std::to_string(i));
    ProgramRun run = Cli(office(), "run");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(fs::exists(kept)) << "junk evicted a genuine package";

    const std::string after = Of04(Status());
    EXPECT_NE(after.find(last_contact), std::string::npos) << after;
    EXPECT_EQ(after.find("2099 "), std::string::npos) << after;
    EXPECT_EQ(after.find("recolhido"), std::string::npos) << after;
    EXPECT_NE(after.find("Recusado:               04_20991231_235959.usr"), std::string::npos) << after;
    EXPECT_EQ(Cli(office(), "status --overdue 3 --json").status == 4, true) << "others never heard from";
    ProgramRun json = Cli(office(), "status --json");
    EXPECT_NE(json.out.find("\"days_silent\":0"), std::string::npos);
}

} // namespace
} // namespace orvan::testing
