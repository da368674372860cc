// The status of the network from its facts: package names read back, the record of exchanges, and the
// status built from representatives, record, bkp/ and the server's names, with its text and JSON.
#include "common/log.h"
#include "recording_ui.h"
#include "status/exchange_record.h"
#include "status/network_status.h"
#include "status/package_names.h"
#include "status/status_report.h"
#include "work_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

TEST(PackageNames, BothFormsAreReadAndAnythingElseIsNot) {
    struct Case {
        const char* name;
        int representative; // -1: not a package name
        const char* point;
        const char* extension;
    } const cases[] = {
        {"07_20081015_143005.adm", 7, "", ".adm"},    {"07B_20081015_143005.adm", 7, "B", ".adm"},
        {"01A_20261213_104951.usr", 1, "A", ".usr"},  {"01_20261213_104951.usr", 1, "", ".usr"},
        {"99J_20240229_235959.usr", 99, "J", ".usr"}, {"07_config.adm", -1, "", ""},
        {"7_20081015_143005.adm", -1, "", ""},        {"07a_20081015_143005.adm", -1, "", ""},
        {"07AB_20081015_143005.adm", -1, "", ""},     {"07_20081015_143005.adm.tmp", -1, "", ""},
        {"07_20081315_143005.adm", -1, "", ""}, // month 13
        {"07_20081015_246005.adm", -1, "", ""}, // hour 24
        {"07_20081015_143005.zip", -1, "", ""},       {"../07_20081015_143005.adm", -1, "", ""},
    };
    for (const Case& c : cases) {
        std::optional<PackageName> parsed = ParsePackageName(c.name);
        if (c.representative < 0) {
            EXPECT_FALSE(parsed) << c.name;
            continue;
        }
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->representative, c.representative) << c.name;
        EXPECT_EQ(parsed->point, c.point) << c.name;
        EXPECT_EQ(parsed->extension, c.extension) << c.name;
    }
    std::optional<PackageName> parsed = ParsePackageName("01A_20261213_104951.usr");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(IsoTime(parsed->stamp), "2026-12-13T10:49:51");
    EXPECT_EQ(IsoTime(*ParseIsoTime("2026-12-13T10:49:51")), "2026-12-13T10:49:51");
    EXPECT_FALSE(ParseIsoTime("2026-12-13 10:49:51"));
}

TEST(ExchangeRecord, KeepsOneLinePerInstallationWithItsLatestPackages) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    RecordingUi ui;
    const LocalTime t1{2026, 12, 13, 10, 0, 0}, t2{2026, 12, 14, 9, 30, 5};
    RecordSentPackage(ui, "07B_20261213_100000.adm", t1);
    RecordSentPackage(ui, "07A_20261213_100000.adm", t1);
    RecordReceivedPackage(ui, "07B_20261213_150000.usr", t2, 3, 1, true);
    RecordSentPackage(ui, "07B_20261214_093000.adm", t2);
    RecordReceivedPackage(ui, "02_20261214_080000.usr", t2, 0, 0, false);
    RecordSentPackage(ui, "07_config.adm", t2); // no installation's package: not noted
    // A line that is no record line is passed over, and the next write leaves it out.
    WriteBytes("dados/trocas.txt", ReadBytes("dados/trocas.txt") + "lixo\tqualquer\n");

    std::vector<InstallationRecord> record = ReadExchangeRecord();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0].representative, 2);
    EXPECT_EQ(record[0].point, "");
    EXPECT_EQ(record[0].sent, "");
    EXPECT_EQ(record[0].received, "02_20261214_080000.usr");
    EXPECT_FALSE(record[0].imported);
    EXPECT_EQ(record[1].point, "A");
    EXPECT_EQ(record[1].sent, "07A_20261213_100000.adm");
    EXPECT_EQ(record[1].received, "");
    const InstallationRecord& b = record[2];
    EXPECT_EQ(b.representative, 7);
    EXPECT_EQ(b.point, "B");
    EXPECT_EQ(b.sent, "07B_20261214_093000.adm");
    EXPECT_EQ(IsoTime(*b.sent_at), "2026-12-14T09:30:05");
    EXPECT_EQ(b.received, "07B_20261213_150000.usr");
    EXPECT_EQ(b.orders, 3);
    EXPECT_EQ(b.new_clients, 1);
    EXPECT_TRUE(b.imported);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists("dados/trocas.txt.new"));
}

TEST(ExchangeRecord, AFailedWriteIsLoggedAndKeepsTheRecordAsItWas) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    RecordingUi ui;
    RecordSentPackage(ui, "05_20261213_100000.adm", {2026, 12, 13, 10, 0, 0});
    const std::string before = ReadBytes("dados/trocas.txt");
    std::filesystem::create_directory("dados/trocas.txt.new"); // the file beside cannot be made
    RecordSentPackage(ui, "05_20261214_100000.adm", {2026, 12, 14, 10, 0, 0});
    EXPECT_EQ(ReadBytes("dados/trocas.txt"), before);
    EXPECT_NE(ReadBytes(kLogFileName).find("Erro ao gravar o registro de trocas dados/trocas.txt"),
              std::string::npos);
}

tables::Representative Rep(int id, const char* name, const char* last_point, bool enabled = true) {
    tables::Representative rep{};
    rep.ID = static_cast<uint8_t>(id);
    rep.NOME = name;
    rep.ULT_PONTO_INSTALACAO = last_point;
    rep.LIB_COMUNICA = enabled ? 1 : 0;
    return rep;
}

const InstallationStatus& Row(const NetworkStatus& status, int representative, const std::string& point) {
    for (const InstallationStatus& row : status.installations)
        if (row.representative == representative && row.point == point) return row;
    static InstallationStatus none;
    ADD_FAILURE() << "no row " << representative << point;
    return none;
}

// A network of four representatives seen on 20/12/2026: 01 with points A and B, 02 and 04 single, 03
// disabled.
struct Network {
    std::vector<tables::Representative> reps = {Rep(2, "Bruno", ""), Rep(1, "Ana", "B"),
                                                Rep(3, "Carla", "", false), Rep(4, "Dora", "")};
    std::vector<InstallationRecord> record;
    std::vector<std::string> backup = {"01_20261210_080000.adm", "01_20261218_080000.adm",
                                       "04_20261201_080000.adm", "02_20261217_120000.usr", "leiame.txt"};
    std::vector<std::string> server = {"01A_20261219_080000.adm", "01B_20261218_080000.adm",
                                       "01B_20261219_080000.adm", "02_20261219_181500.usr",
                                       "09_20261219_070000.usr",  "02_config.adm"};
    const LocalTime now{2026, 12, 20, 9, 0, 0};

    Network() {
        InstallationRecord a;
        a.representative = 1;
        a.point = "A";
        a.sent = "01A_20261218_080000.adm";
        a.sent_at = LocalTime{2026, 12, 18, 8, 0, 1};
        a.received = "01A_20261218_170000.usr";
        a.received_at = LocalTime{2026, 12, 19, 7, 0, 0};
        a.orders = 4;
        a.new_clients = 2;
        a.imported = true;
        record.push_back(a);
    }
};

TEST(NetworkStatus, TellsWhichInstallationHasNotCollectedItsPackageAndWhenEachWasLastHeardFrom) {
    Network n;
    NetworkStatus status = BuildNetworkStatus(n.reps, n.record, n.backup, n.server, n.now);
    ASSERT_TRUE(status.server_read);
    ASSERT_EQ(status.installations.size(), 6u);
    // By number and point, the installation the head office does not know last.
    const char* order[] = {"01A", "01B", "02", "03", "04", "09"};
    for (size_t i = 0; i < 6; ++i) {
        const InstallationStatus& row = status.installations[i];
        EXPECT_EQ((row.representative < 10 ? "0" : "") + std::to_string(row.representative) + row.point,
                  order[i]);
    }

    // 01A: a newer package went up after the one noted, and still waits; heard from at its package's stamp.
    const InstallationStatus& a = Row(status, 1, "A");
    EXPECT_EQ(a.last_sent, "01A_20261219_080000.adm");
    EXPECT_EQ(a.package_waiting, true);
    EXPECT_EQ(a.orders, 4);
    EXPECT_EQ(a.new_clients, 2);
    EXPECT_EQ(IsoTime(*a.last_contact), "2026-12-18T17:00:00");
    EXPECT_EQ(a.days_silent, 2);
    // 01B: two packages wait, the newest is the last sent; never heard from.
    const InstallationStatus& b = Row(status, 1, "B");
    EXPECT_EQ(b.last_sent, "01B_20261219_080000.adm");
    EXPECT_EQ(b.waiting_for_it.size(), 2u);
    EXPECT_EQ(b.package_waiting, true);
    EXPECT_FALSE(b.last_contact);
    EXPECT_FALSE(b.days_silent);
    // 02: its package is collected (none on the server); its upload waits there and one is kept aside.
    const InstallationStatus& two = Row(status, 2, "");
    EXPECT_EQ(two.last_sent, "");
    EXPECT_EQ(two.package_waiting, false);
    EXPECT_EQ(two.waiting_from_it, std::vector<std::string>{"02_20261219_181500.usr"});
    EXPECT_EQ(two.kept_aside, std::vector<std::string>{"02_20261217_120000.usr"});
    EXPECT_EQ(IsoTime(*two.last_contact), "2026-12-19T18:15:00");
    EXPECT_EQ(two.days_silent, 1);
    // 04: without a line in the record, the newest copy in bkp/ is the last sent; it is not on the server.
    const InstallationStatus& four = Row(status, 4, "");
    EXPECT_EQ(four.last_sent, "04_20261201_080000.adm");
    EXPECT_EQ(four.package_waiting, false);
    // 09 is no representative of the head office, and its package shows it.
    const InstallationStatus& nine = Row(status, 9, "");
    EXPECT_FALSE(nine.configured);
    EXPECT_EQ(nine.days_silent, 1);

    struct Expect {
        int rep;
        const char* point;
        int days;
        bool overdue;
    } const overdue[] = {
        {1, "A", 1, true}, {1, "A", 2, false}, {1, "B", 365, true}, // never heard from
        {2, "", 0, true},  {2, "", 1, false},  {3, "", 0, false},   // disabled
        {9, "", 0, false},                                          // not one of the head office's
    };
    for (const Expect& e : overdue)
        EXPECT_EQ(Overdue(Row(status, e.rep, e.point), e.days), e.overdue)
            << e.rep << e.point << " " << e.days;
}

TEST(NetworkStatus, WithoutTheServerWhatIsKnownLocallyStaysAndWaitingIsUnknown) {
    Network n;
    NetworkStatus status = BuildNetworkStatus(n.reps, n.record, n.backup, std::nullopt, n.now);
    EXPECT_FALSE(status.server_read);
    EXPECT_EQ(status.installations.size(), 5u) << "the unknown installation was only on the server";
    const InstallationStatus& a = Row(status, 1, "A");
    EXPECT_EQ(a.last_sent, "01A_20261218_080000.adm");
    EXPECT_FALSE(a.package_waiting.has_value());
    EXPECT_EQ(a.days_silent, 2);
    EXPECT_EQ(Row(status, 1, "B").last_sent, "01B_20261218_080000.adm") << "from the copy in bkp/";
    EXPECT_EQ(Row(status, 2, "").days_silent, 3) << "from the package kept aside";

    std::string json = StatusJson(status);
    EXPECT_NE(json.find("{\"representative\":1,\"point\":\"A\",\"name\":\"Ana\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"package_waiting\":null"), std::string::npos);
    EXPECT_NE(json.find("\"last_contact\":\"2026-12-18T17:00:00\",\"days_silent\":2,\"revoked\":false}"),
              std::string::npos);
    EXPECT_NE(json.find("\"last_contact\":null,\"days_silent\":null,\"revoked\":false}"), std::string::npos);
    std::string text = StatusText(status);
    EXPECT_NE(text.find("Servidor FTP não consultado"), std::string::npos) << text;
    EXPECT_NE(text.find("01A_20261218_080000.adm, 18/12/2026 08:00:01 (servidor não consultado)"),
              std::string::npos)
        << text;
}

TEST(NetworkStatus, JsonEscapesNamesAndListsEveryInstallation) {
    std::vector<tables::Representative> reps = {Rep(5, "Jo\xe3o \"Z\\\"", "")};
    NetworkStatus status =
        BuildNetworkStatus(reps, {}, {}, std::vector<std::string>{}, {2026, 1, 1, 0, 0, 0});
    EXPECT_EQ(StatusJson(status),
              "[\n{\"representative\":5,\"point\":\"\",\"name\":\"João \\\"Z\\\\\\\"\",\"enabled\":true,"
              "\"known\":true,\"last_sent\":null,\"last_sent_at\":null,\"package_waiting\":false,"
              "\"waiting_for_it\":[],\"last_received\":null,\"last_received_at\":null,\"orders\":0,"
              "\"new_clients\":0,\"imported\":false,\"waiting_from_it\":[],\"kept_aside\":[],"
              "\"last_contact\":null,\"days_silent\":null,\"revoked\":false}\n]\n");
    EXPECT_EQ(StatusJson(BuildNetworkStatus({}, {}, {}, std::nullopt, {2026, 1, 1, 0, 0, 0})), "[\n]\n");
}

} // namespace
} // namespace orvan::testing
