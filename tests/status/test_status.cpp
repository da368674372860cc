// The status of the network from its facts: package names read back, the record of exchanges, and the
// status built from representatives, record, bkp/ and the server's names, with its text and JSON.
#include "common/log.h"
#include "common/text.h"
#include "recording_ui.h"
#include "status/exchange_record.h"
#include "status/network_status.h"
#include "status/package_names.h"
#include "status/receipts.h"
#include "status/status_alerts.h"
#include "status/status_report.h"
#include "work_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace orvan::testing {
namespace {

// A package name is two digits for the representative, an optional uppercase point letter, then
// _YYYYMMDD_HHMMSS and either .adm or .usr. The refused cases cover a one-digit number, a
// lowercase or doubled point, a trailing suffix, an impossible month or hour, another extension
// and a path part.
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
    // The stamp holds the date and time written in the name. IsoTime prints it with a "T", and
    // ParseIsoTime accepts only that form, so the spaced form fails.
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
    // t1 and t2 are the moments of recording, separate from the stamps inside the package names.
    const LocalTime t1{2026, 12, 13, 10, 0, 0}, t2{2026, 12, 14, 9, 30, 5};
    RecordSentPackage(ui, "07B_20261213_100000.adm", t1);
    RecordSentPackage(ui, "07A_20261213_100000.adm", t1);
    RecordReceivedPackage(ui, "07B_20261213_150000.usr", t2, 3, 1, true);
    // A newer sent package for 07B replaces the earlier sent name on the same line, but the
    // received one noted before stays.
    RecordSentPackage(ui, "07B_20261214_093000.adm", t2);
    RecordReceivedPackage(ui, "02_20261214_080000.usr", t2, 0, 0, false);
    RecordSentPackage(ui, "07_config.adm", t2); // no installation's package: not noted
    // A line that is no record line is passed over, and the next write leaves it out.
    WriteBytes("dados/trocas.txt", ReadBytes("dados/trocas.txt") + "lixo\tqualquer\n");

    // The lines come back ordered by representative and then point (02, 07A, 07B), not in
    // recording order, and the junk line is dropped.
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
    // A successful record shows no message boxes.
    EXPECT_TRUE(ui.boxes.empty());
    // Writes go through dados/trocas.txt.new, as the next test shows, and none may be left behind.
    EXPECT_FALSE(std::filesystem::exists("dados/trocas.txt.new"));
}

TEST(ExchangeRecord, AFailedWriteIsLoggedAndKeepsTheRecordAsItWas) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    RecordingUi ui;
    RecordSentPackage(ui, "05_20261213_100000.adm", {2026, 12, 13, 10, 0, 0});
    const std::string before = ReadBytes("dados/trocas.txt");
    std::filesystem::create_directory("dados/trocas.txt.new"); // the file beside cannot be made
    // This write cannot finish; the earlier content must stay byte for byte and the error is
    // written to the log.
    RecordSentPackage(ui, "05_20261214_100000.adm", {2026, 12, 14, 10, 0, 0});
    EXPECT_EQ(ReadBytes("dados/trocas.txt"), before);
    EXPECT_NE(ReadBytes(kLogFileName).find("Erro ao gravar o registro de trocas dados/trocas.txt"),
              std::string::npos);
}

// Builds a value-initialised record with the number, name and last point filled in, and
// LIB_COMUNICA set to 1 when enabled and 0 when not.
tables::Representative Rep(int id, const char* name, const char* last_point, bool enabled = true) {
    tables::Representative rep{};
    rep.ID = static_cast<uint8_t>(id);
    rep.NOME = name;
    rep.ULT_PONTO_INSTALACAO = last_point;
    rep.LIB_COMUNICA = enabled ? 1 : 0;
    return rep;
}

// Finds the row by number and point. On a miss it records a test failure and returns a static
// empty row, so the caller can keep reading fields without crashing.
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
    // The representatives are listed out of number order to show that the status sorts them.
    std::vector<tables::Representative> reps = {Rep(2, "Bruno", ""), Rep(1, "Ana", "B"),
                                                Rep(3, "Carla", "", false), Rep(4, "Dora", "")};
    std::vector<InstallationRecord> record;
    // The bkp/ copies include two for 01, an old one for 04 and an upload from 02. leiame.txt is
    // no package name and yields nothing.
    std::vector<std::string> backup = {"01_20261210_080000.adm", "01_20261218_080000.adm",
                                       "04_20261201_080000.adm", "02_20261217_120000.usr", "leiame.txt"};
    // 01A has one package newer than the one recorded and 01B has two. 09 belongs to no
    // representative, and 02_config.adm fails to parse as a package name.
    std::vector<std::string> server = {"01A_20261219_080000.adm", "01B_20261218_080000.adm",
                                       "01B_20261219_080000.adm", "02_20261219_181500.usr",
                                       "09_20261219_070000.usr",  "02_config.adm"};
    const LocalTime now{2026, 12, 20, 9, 0, 0};

    // Only 01A has a record line. Its upload is stamped on the 18th at 17:00 but was received on
    // the 19th at 07:00, which lets the test tell which moment counts as contact.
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
    // The arguments are representatives, record, ledger (empty here), bkp/ names, server names and
    // the current time.
    NetworkStatus status = BuildNetworkStatus(n.reps, n.record, {}, n.backup, n.server, n.now);
    ASSERT_TRUE(status.server_read);
    // There are six rows: the four representatives' installations, with 01 split into A and B,
    // plus 09, which appears only on the server.
    ASSERT_EQ(status.installations.size(), 6u);
    // By number and point, the installation the head office does not know last.
    const char* order[] = {"01A", "01B", "02", "03", "04", "09"};
    for (size_t i = 0; i < 6; ++i) {
        const InstallationStatus& row = status.installations[i];
        // The number is padded to two digits before the point is appended.
        EXPECT_EQ((row.representative < 10 ? "0" : "") + std::to_string(row.representative) + row.point,
                  order[i]);
    }

    // 01A: a newer package went up after the one noted, and still waits; heard from at its package's stamp.
    const InstallationStatus& a = Row(status, 1, "A");
    // The record names the package of the 18th, but the server holds a newer one for 01A, so that
    // one becomes the last sent and is still waiting.
    EXPECT_EQ(a.last_sent, "01A_20261219_080000.adm");
    EXPECT_EQ(a.package_waiting, true);
    EXPECT_EQ(a.orders, 4);
    EXPECT_EQ(a.new_clients, 2);
    // Contact is the stamp in the received package's name, not the moment it was received. The
    // silence counts calendar days, 18th to 20th, even though only 40 hours passed.
    EXPECT_EQ(IsoTime(*a.last_contact), "2026-12-18T17:00:00");
    EXPECT_EQ(a.days_silent, 2);
    // 01B: two packages wait, the newest is the last sent; never heard from.
    const InstallationStatus& b = Row(status, 1, "B");
    // 01B has no record line, and both server copies are newer than the one in bkp/.
    EXPECT_EQ(b.last_sent, "01B_20261219_080000.adm");
    EXPECT_EQ(b.waiting_for_it.size(), 2u);
    EXPECT_EQ(b.package_waiting, true);
    EXPECT_FALSE(b.last_contact);
    EXPECT_FALSE(b.days_silent);
    // 02: nothing sent; its upload waits on the server and one is kept aside, neither of them imported: no
    // contact is proven.
    const InstallationStatus& two = Row(status, 2, "");
    // There is no record line and no .adm for 02 in bkp/; 02_config.adm on the server is not a
    // package name.
    EXPECT_EQ(two.last_sent, "");
    EXPECT_EQ(two.package_waiting, false);
    EXPECT_EQ(two.waiting_from_it, std::vector<std::string>{"02_20261219_181500.usr"});
    EXPECT_EQ(two.kept_aside, std::vector<std::string>{"02_20261217_120000.usr"});
    EXPECT_FALSE(two.last_contact);
    EXPECT_FALSE(two.days_silent);
    // 04: without a line in the record, the newest copy in bkp/ is the last sent; it is not on the server.
    const InstallationStatus& four = Row(status, 4, "");
    // The server holds nothing for 04, so nothing is waiting.
    EXPECT_EQ(four.last_sent, "04_20261201_080000.adm");
    EXPECT_EQ(four.package_waiting, false);
    // 09 is no representative of the head office, and its package on the server shows it.
    const InstallationStatus& nine = Row(status, 9, "");
    // An installation outside the table is marked not configured and gets no silence count.
    EXPECT_FALSE(nine.configured);
    EXPECT_FALSE(nine.days_silent);

    // Overdue is true when the silence exceeds the given number of days. 01A, silent 2, is overdue
    // at 1 but not at 2. An installation never heard from is overdue at any limit. A disabled or
    // unconfigured one never is.
    struct Expect {
        int rep;
        const char* point;
        int days;
        bool overdue;
    } const overdue[] = {
        {1, "A", 1, true}, {1, "A", 2, false}, {1, "B", 365, true}, // never heard from
        {2, "", 0, true},  {2, "", 9, true},   {3, "", 0, false},   // disabled
        {9, "", 0, false},                                          // not one of the head office's
    };
    for (const Expect& e : overdue)
        EXPECT_EQ(Overdue(Row(status, e.rep, e.point), e.days), e.overdue)
            << e.rep << e.point << " " << e.days;
}

TEST(NetworkStatus, WithoutTheServerWhatIsKnownLocallyStaysAndWaitingIsUnknown) {
    Network n;
    // std::nullopt means the server could not be read; an empty list would mean it was read and
    // found empty.
    NetworkStatus status = BuildNetworkStatus(n.reps, n.record, {}, n.backup, std::nullopt, n.now);
    EXPECT_FALSE(status.server_read);
    EXPECT_EQ(status.installations.size(), 5u) << "the unknown installation was only on the server";
    const InstallationStatus& a = Row(status, 1, "A");
    EXPECT_EQ(a.last_sent, "01A_20261218_080000.adm");
    // With the server unread, whether a package waits is unknown (nullopt) rather than false, and
    // last_sent falls back to the record's name.
    EXPECT_FALSE(a.package_waiting.has_value());
    EXPECT_EQ(a.days_silent, 2);
    EXPECT_EQ(Row(status, 1, "B").last_sent, "01B_20261218_080000.adm") << "from the copy in bkp/";
    EXPECT_FALSE(Row(status, 2, "").days_silent) << "a package kept aside is no contact";

    // The JSON writes unknown values as null.
    std::string json = StatusJson(status);
    EXPECT_NE(json.find("{\"representative\":1,\"point\":\"A\",\"name\":\"Ana\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"package_waiting\":null"), std::string::npos);
    EXPECT_NE(json.find("\"last_contact\":\"2026-12-18T17:00:00\",\"days_silent\":2,\"revoked\":false}"),
              std::string::npos);
    EXPECT_NE(json.find("\"last_contact\":null,\"days_silent\":null,\"revoked\":false}"), std::string::npos);
    std::string text = StatusText(status);
    EXPECT_NE(text.find("Servidor FTP não consultado"), std::string::npos) << text;
    // The text shows the send time as dd/mm/yyyy hh:mm:ss from sent_at and says the server was not
    // consulted.
    EXPECT_NE(text.find("01A_20261218_080000.adm, 18/12/2026 08:00:01 (servidor não consultado)"),
              std::string::npos)
        << text;
}

TEST(NetworkStatus, JsonEscapesNamesAndListsEveryInstallation) {
    // The name is in Windows-1252 with a quote and a backslash. The JSON converts it to UTF-8 and
    // escapes both characters.
    std::vector<tables::Representative> reps = {Rep(5, "Jo\xe3o \"Z\\\"", "")};
    NetworkStatus status =
        BuildNetworkStatus(reps, {}, {}, {}, std::vector<std::string>{}, {2026, 1, 1, 0, 0, 0});
    // Each object sits on its own line between "[\n" and "]\n", with the fields in this fixed
    // order.
    EXPECT_EQ(StatusJson(status),
              "[\n{\"representative\":5,\"point\":\"\",\"name\":\"João \\\"Z\\\\\\\"\",\"enabled\":true,"
              "\"known\":true,\"last_sent\":null,\"last_sent_at\":null,\"package_waiting\":false,"
              "\"waiting_for_it\":[],\"last_received\":null,\"last_received_at\":null,\"orders\":0,"
              "\"new_clients\":0,\"imported\":false,\"waiting_from_it\":[],\"kept_aside\":[],"
              "\"last_acknowledged\":null,\"last_acknowledged_at\":null,\"sends_receipts\":true,"
              "\"unacknowledged\":[],\"refused\":[],\"vanished\":false,"
              "\"last_contact\":null,\"days_silent\":null,\"revoked\":false}\n]\n");
    // With no representatives and an unread server, the array is empty.
    EXPECT_EQ(StatusJson(BuildNetworkStatus({}, {}, {}, {}, std::nullopt, {2026, 1, 1, 0, 0, 0})), "[\n]\n");
}

// Builds an entry through NewEntry with an empty digest and the time parsed from ISO form. The
// acknowledgement time and the note are optional.
LedgerEntry Entry(LedgerKind kind, const char* installation, const char* name, const char* at,
                  const char* acknowledged = nullptr, const char* note = "") {
    LedgerEntry e = NewEntry(kind, installation, name, "", *ParseIsoTime(at));
    if (acknowledged) e.acknowledged = ParseIsoTime(acknowledged);
    e.note = note;
    return e;
}

// Three installations seen on 20/12/2026 from the head office's ledger: 01 in touch, 02 sent junk and lost
// what it was sent, 03 never got one package and has the receipt of another on its way.
struct Ledgered {
    std::vector<tables::Representative> reps = {Rep(1, "Ana", ""), Rep(2, "Bruno", ""), Rep(3, "Carla", "")};
    DeliveryLedger ledger;
    // 01's latest sent package is still up, and 03 has an upload on the server. 02's sent packages
    // are absent, which the status reads as vanished.
    std::vector<std::string> server = {"01_20261219_090000.adm", "03_20261219_200000.usr",
                                       "01_20991231_235959.usr", "01_config.adm", "03_config.adm"};
    const LocalTime now{2026, 12, 20, 9, 0, 0};

    Ledgered() {
        ledger.entries = {
            Entry(LedgerKind::Sent, "01", "01_20261218_080000.adm", "2026-12-18T08:00:00",
                  "2026-12-19T08:05:00"),
            Entry(LedgerKind::Imported, "01", "01_20261219_080000.usr", "2026-12-19T08:05:00"),
            Entry(LedgerKind::Sent, "01", "01_20261219_090000.adm", "2026-12-19T09:00:00"),
            Entry(LedgerKind::Sent, "01", "01_config.adm", "2026-12-19T09:00:00"),
            // A package named for 2099 was imported on the 17th: that is when it was made, at the latest.
            Entry(LedgerKind::Imported, "02", "02_20991231_235959.usr", "2026-12-17T10:00:00"),
            Entry(LedgerKind::Refused, "02", "02_20261219_100000.usr", "2026-12-19T10:00:00", nullptr,
                  "o arquivo está danificado ou não é um pacote"),
            Entry(LedgerKind::Sent, "02", "02_20261218_080000.adm", "2026-12-18T08:00:00"),
            Entry(LedgerKind::Sent, "02", "02_config.adm", "2026-12-18T08:00:00"),
            Entry(LedgerKind::Imported, "03", "03_20261217_080000.usr", "2026-12-17T09:00:00"),
            Entry(LedgerKind::Sent, "03", "03_20261218_080000.adm", "2026-12-18T08:00:00", nullptr,
                  kLostNote),
            Entry(LedgerKind::Sent, "03", "03_20261219_080000.adm", "2026-12-19T08:00:00"),
        };
    }
    // Only the ledger and the server are used; there is no record and no bkp/.
    NetworkStatus Build() const { return BuildNetworkStatus(reps, {}, ledger, {}, server, now); }
};

// Joins each unacknowledged package's name and state word so a whole list compares in one check.
std::vector<std::string> States(const InstallationStatus& row) {
    std::vector<std::string> states;
    for (const UnacknowledgedPackage& p : row.unacknowledged) states.push_back(p.name + " " + p.state);
    return states;
}

TEST(NetworkStatus, OnlyImportedPackagesAreContactAndOnlyReceiptsAreDelivery) {
    Ledgered n;
    NetworkStatus status = n.Build();

    const InstallationStatus& one = Row(status, 1, "");
    // Contact is the stamp of the imported package (08:00), not the import at 08:05, and not the
    // 2099-stamped upload sitting on the server.
    EXPECT_EQ(IsoTime(*one.last_contact), "2026-12-19T08:00:00") << "a name on the server is no contact";
    // The last acknowledged package is the sent entry that has an acknowledgement time.
    EXPECT_EQ(one.last_acknowledged, "01_20261218_080000.adm");
    // The package of the 19th is still on the server and has no receipt, so its state is waiting.
    EXPECT_EQ(States(one), std::vector<std::string>{"01_20261219_090000.adm waiting"});
    EXPECT_FALSE(one.vanished);
    EXPECT_EQ(SentStateWord(one, true), "aguardando");

    const InstallationStatus& two = Row(status, 2, "");
    EXPECT_EQ(IsoTime(*two.last_contact), "2026-12-17T10:00:00");
    // Calendar days from the 17th to the 20th give 3, though the hours fall short of three full
    // days.
    EXPECT_EQ(two.days_silent, 3);
    ASSERT_EQ(two.refused.size(), 1u);
    EXPECT_EQ(two.refused[0].reason, "o arquivo está danificado ou não é um pacote");
    EXPECT_TRUE(two.vanished);
    EXPECT_EQ(States(two),
              (std::vector<std::string>{"02_20261218_080000.adm vanished", "02_config.adm vanished"}));
    // The 2 days are counted from the send on the 18th to now on the 20th.
    const std::string text = InstallationText(two, true);
    EXPECT_NE(text.find("02_20261218_080000.adm, enviado há 2 dias - desaparecido do servidor"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Recusado:               02_20261219_100000.usr, 19/12/2026 10:00:00: o arquivo"),
              std::string::npos)
        << text;

    const InstallationStatus& three = Row(status, 3, "");
    // The entry carrying kLostNote reads as lost. The newer one has left the server while 03's
    // upload is there, so its receipt is pending.
    EXPECT_EQ(States(three), (std::vector<std::string>{"03_20261218_080000.adm lost",
                                                       "03_20261219_080000.adm receipt_pending"}));
    EXPECT_FALSE(three.vanished);

    // 01 has been silent 1 day and is not overdue at 2. 02, silent 3 days, is overdue at 2 but not
    // at 3.
    EXPECT_FALSE(Overdue(one, 2));
    EXPECT_TRUE(Overdue(two, 2));
    EXPECT_FALSE(Overdue(two, 3));
    EXPECT_EQ(StatusText(status).find("recolhido"), std::string::npos) << "only a receipt proves delivery";

    const std::string json = StatusJson(status);
    EXPECT_NE(json.find("\"unacknowledged\":[{\"name\":\"02_20261218_080000.adm\",\"sent_at\":"
                        "\"2026-12-18T08:00:00\",\"days\":2,\"state\":\"vanished\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"last_acknowledged\":\"01_20261218_080000.adm\",\"last_acknowledged_at\":"
                        "\"2026-12-19T08:05:00\",\"sends_receipts\":true"),
              std::string::npos)
        << json;
}

// A reader of Prometheus' text exposition format as node_exporter's textfile collector takes it: every
// sample of a family announced by its TYPE, names and labels well formed, values numbers, no family twice.
std::map<std::string, double> ParsePrometheus(const std::string& text) {
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+)");
    static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (gauge|counter|untyped))");
    // A sample is a metric name, an optional braced label list whose values may hold backslash
    // escapes, then a space and a number. The number is capture group 5.
    static const std::regex sample(
        R"re(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\.)*",?)*\})? (-?[0-9.eE+]+))re");
    std::map<std::string, double> samples;
    std::set<std::string> typed;
    std::string current;
    std::istringstream in(text);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, help)) continue;
        if (std::regex_match(line, m, type)) {
            // A TYPE line opens a family; announcing the same family twice fails.
            EXPECT_TRUE(typed.insert(m[1]).second) << "family twice: " << line;
            current = m[1];
            continue;
        }
        if (!std::regex_match(line, m, sample)) {
            ADD_FAILURE() << "not a sample: " << line;
            continue;
        }
        EXPECT_EQ(m[1].str(), current) << "a sample outside its family: " << line;
        // The key is the line up to its last space (name plus labels), so the same series
        // appearing twice fails.
        EXPECT_TRUE(samples.emplace(line.substr(0, line.rfind(' ')), std::stod(m[5])).second) << line;
    }
    // The text must be non-empty and end with a newline.
    EXPECT_FALSE(text.empty() || text.back() != '\n') << "the last line must end";
    return samples;
}

TEST(StatusAlerts, PrometheusTextParsesAndCarriesEveryInstallationsFigures) {
    Ledgered n;
    // This name puts a quote and a backslash into 02's labels, which must come out escaped.
    n.reps[1].NOME = "Jo\xe3o \"Z\\";
    NetworkStatus status = n.Build();
    // The log is read as Windows-1252 bytes, and the last line decides. The run at 08:30 finished,
    // which is 30 minutes before now.
    ReadLastRun("13/12/2026 10:00:00 - Resultado da comunicação: não concluída.\r\n"
                "20/12/2026 08:30:00 - Resultado da comunica\xe7\xe3o: conclu\xed"
                "da.\r\n",
                status);
    std::map<std::string, double> s = ParsePrometheus(PrometheusText(status));
    // 25 hours, from the 19th at 08:00 to the 20th at 09:00.
    EXPECT_EQ(s["orvancom_seconds_since_contact{installation=\"01\",name=\"Ana\"}"], 25 * 3600);
    EXPECT_EQ(s["orvancom_package_vanished{installation=\"02\",name=\"João \\\"Z\\\\\"}"], 1);
    EXPECT_EQ(s["orvancom_packages_unacknowledged{installation=\"03\",name=\"Carla\"}"], 2);
    EXPECT_EQ(s["orvancom_packages_refused{installation=\"02\",name=\"João \\\"Z\\\\\"}"], 1);
    // 01_20261219_090000.adm is still on the server, waiting for 01.
    EXPECT_EQ(s["orvancom_packages_waiting_for_installation{installation=\"01\",name=\"Ana\"}"], 1);
    EXPECT_EQ(s["orvancom_last_run_seconds_ago"], 30 * 60);
    EXPECT_EQ(s["orvancom_last_run_success"], 1);
    EXPECT_EQ(s["orvancom_server_read"], 1);
}

TEST(StatusAlerts, EachChangeOfAnInstallationsProblemsIsHandedOverOnceAndSoIsItsRecovery) {
    Ledgered n;
    NetworkStatus status = n.Build();
    std::map<std::string, std::string> seen;
    auto look = [&](const NetworkStatus& now) {
        std::vector<std::string> events;
        // AlertChanges compares each installation's problems with what seen holds, using a 2-day
        // limit. The lambda stores the new problems, so a second look at the same status yields
        // nothing.
        for (const AlertChange& c : AlertChanges(now, seen, 2)) {
            const std::string installation =
                TwoDigits(c.installation->representative) + c.installation->point;
            events.push_back(installation + " " + c.event + " " + c.problems);
            seen[installation] = c.problems;
            EXPECT_NE(AlertJson(c, now).find("\"installation\":\"" + installation + "\""), std::string::npos);
        }
        return events;
    };
    EXPECT_EQ(look(status),
              (std::vector<std::string>{"02 problem overdue,refused,vanished", "03 problem overdue"}));
    EXPECT_TRUE(look(status).empty()) << "nothing changed, nothing handed over";

    // 02's package is imported and acknowledges the one that vanished: it is in touch again.
    n.ledger.entries.push_back(
        Entry(LedgerKind::Imported, "02", "02_20261220_080000.usr", "2026-12-20T08:30:00"));
    // Acknowledging every sent entry of 02 removes the vanished packages. Together with the new
    // import, the change is reported as a recovery with an empty problem list.
    for (LedgerEntry& e : n.ledger.entries)
        if (e.installation == "02" && e.kind == LedgerKind::Sent) e.acknowledged = n.now;
    EXPECT_EQ(look(n.Build()), std::vector<std::string>{"02 recovered "});
    EXPECT_TRUE(look(n.Build()).empty());
}

// Receipts come from the other side: only well-formed lines count, and a file is read only so far.
TEST(Receipts, WrittenAndReadBackAndHostileLinesAreLeftOut) {
    WorkFolder folder;
    const std::string path = (folder.path() / "recibos.txt").string();
    const std::string digest(32, 'f');
    // The receipt lists one package name with its 32-character digest.
    ASSERT_TRUE(WriteReceipts(path, "01_20261213_110205.adm", {{"01A_20261213_104951.usr", digest}}));
    std::vector<Receipt> back = ReadReceipts(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "01A_20261213_104951.usr");
    EXPECT_EQ(back[0].digest, digest);

    // After the header, only 01_ok.adm counts. The other lines have a path in the name, non-hex
    // digits, an extra field or a 70-character name, or lack a line end. The CRLF ending is
    // accepted.
    std::ofstream(path, std::ios::binary) << "# recibos orvancom 1\n"
                                          << "../etc/passwd " << digest << "\n"
                                          << "01_x.adm " << std::string(32, 'G') << "\n"
                                          << "01_y.adm " << digest << " extra\n"
                                          << std::string(70, 'a') << " " << digest << "\n"
                                          << "01_ok.adm " << digest << "\r\n"
                                          << "01_cut.adm " << digest; // no line end
    back = ReadReceipts(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "01_ok.adm");

    std::ofstream big(path, std::ios::binary);
    for (int i = 0; i < 1000; ++i) big << "01_" << i << ".adm " << digest << "\n";
    big.close();
    // Of 1000 well-formed lines, only the first 200 are read.
    EXPECT_EQ(ReadReceipts(path).size(), 200u) << "at most 200 lines are read";
    // A missing file gives an empty list.
    EXPECT_TRUE(ReadReceipts((folder.path() / "none").string()).empty());
}

// The ledger is written and read back whole, keeps only the newest entries of each installation and kind,
// and acknowledges what a receipt names by content, whatever name it went up under.
TEST(DeliveryLedger, KeepsTheNewestEntriesOfEachKindAndAcknowledgesByDigest) {
    WorkFolder folder;
    const std::string path = (folder.path() / "entregas.txt").string();
    const LocalTime at{2026, 12, 13, 10, 0, 0};
    DeliveryLedger ledger;
    // kLedgerEntriesKept + 5 sent entries whose digests cycle through six values, ending in a
    // through f.
    for (std::size_t i = 0; i < kLedgerEntriesKept + 5; ++i)
        ledger.entries.push_back(NewEntry(LedgerKind::Sent, "01A", "01A_" + std::to_string(i) + ".usr",
                                          std::string(31, '0') + char('a' + i % 6), at));
    ledger.entries.push_back(
        NewEntry(LedgerKind::Loaded, "01A", "01A_20261213_090000.adm", std::string(32, 'c'), at));
    ledger.entries.back().note = "tab\there";
    ASSERT_TRUE(ledger.write(path));
    // The appended malformed line must be skipped on reading.
    std::ofstream(path, std::ios::app) << "E\t01A\tsem campos\n";

    DeliveryLedger back = DeliveryLedger::Read(path);
    // What remains is the kept number of sent entries plus the loaded entry; the bad line is gone.
    ASSERT_EQ(back.entries.size(), kLedgerEntriesKept + 1);
    // The five oldest, 0 to 4, were dropped.
    EXPECT_EQ(back.entries.front().name, "01A_5.usr") << "the oldest went";
    // A tab in a note comes back as a space.
    EXPECT_EQ(back.entries.back().note, "tab here");
    EXPECT_EQ(IsoTime(*back.entries.back().at), "2026-12-13T10:00:00");

    // A receipt under another name names the content: every entry of that digest is acknowledged.
    EXPECT_EQ(back.acknowledge("01A", {{"outro_nome.usr", std::string(31, '0') + 'a'}}, at), 5);
    // The digest matches an 01A entry, but the receipt is for 01B, so nothing is acknowledged.
    EXPECT_EQ(back.acknowledge("01B", {{"01A_6.usr", std::string(31, '0') + 'b'}}, at), 0) << "not its own";
    // Only the loaded entry is turned into a receipt to send back.
    const std::vector<Receipt> receipts = back.receipts({"01A"});
    ASSERT_EQ(receipts.size(), 1u) << "only what was taken from the other side";
    EXPECT_EQ(receipts[0].name, "01A_20261213_090000.adm");
}

} // namespace
} // namespace orvan::testing
