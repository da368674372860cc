// The head-office send that writes the next representative's tables while a package goes out, against the
// same send one representative after the other, on a sample network (a supervisor that carries another
// representative's seller, two installation points, a representative without communication) with a real
// FTP server and PostgreSQL: what the person sees, what orvancom.log keeps, what reaches the server and what
// the local tables hold afterwards are the same, when every package goes out and when a representative fails
// while the next one's tables are being written.
#include "common/log.h"
#include "cp1252.h"
#include "flow_fixture.h"
#include "flows/flows.h"
#include "sample.h"
#include "scratch_database.h"
#include "services/database.h"
#include "vornel.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;
using namespace tables;

// What one send left: everything a person or the next run can see of it.
struct Outcome {
    uint8_t FALHA = 0;
    Lines timeline;                              // history lines and boxes, in order
    Lines log;                                   // orvancom.log, without the time of each line
    Lines server;                                // the names in "vesto"
    std::map<std::string, std::string> packages; // "bkp/NAME/item" -> the item's bytes
    std::map<std::string, Lines> marks;          // each local table's records by id, with SIT_ATUAL
    std::string ahead_config;                    // representative in tmp/config.sap (written ahead)
};

// A user interface whose test acts at a history line or a box.
class ActingUi : public RecordingUi {
  public:
    std::function<void(const std::string&)> on_box;
    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override {
        BoxAnswer answer = RecordingUi::message_box(caption, text, icon, buttons);
        if (on_box) on_box(std::string(caption) + ": " + std::string(text));
        return answer;
    }
};

// How a case makes representative N fail; the one after it is the step taken ahead.
struct Case {
    const char* name;
    std::string refused_upload;  // uploads beginning with this are refused by the server
    std::string blocked_package; // a folder in the package's place in tmp/: the package cannot be written
    int locked_confirmation =
        0;           // the confirmation with this number (1 = the first) finds vendedor.tps locked
    int failing = 0; // the packing (by number, 1 = the first) whose representative fails; 0: none fails there
    int packings;    // the packages begun
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SendAhead : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        sample::NetworkOptions options;
        options.folder = scratch.path() / "rede";
        options.ftp_server = "127.0.0.1:21"; // each send is given its server
        options.ftp_user = "vendas";
        options.ftp_password = "segredo";
        options.database = database.settings();
        options.representatives = 6;
        options.clients = 400;
        options.products = 60;
        options.seed = 41;
        options.today = store::CivilDate{2026, 12, 12};
        ASSERT_TRUE(sample::BuildNetwork(options, network)) << network.error;
    }

    // One send on a fresh copy of the head office, with the next representative's tables written ahead or
    // not, against a fresh server folder.
    Outcome Send(bool ahead, const Case& c) {
        const fs::path office = scratch.path() / (ahead ? "ahead" : "one-by-one");
        fs::remove_all(office);
        fs::copy(network.head_office, office, fs::copy_options::recursive);
        FtpServerOptions server_options;
        if (!c.refused_upload.empty()) server_options.refuse_uploads = {c.refused_upload};
        FtpTestServer server(server_options);
        EXPECT_TRUE(server.running()) << server.error();
        fs::create_directory(server.home() / "vesto");

        const fs::path before = fs::current_path();
        fs::current_path(office);
        if (!c.blocked_package.empty()) {
            fs::create_directory(fs::path("tmp") / c.blocked_package);
            WriteBytes(fs::path("tmp") / c.blocked_package / "x", "x");
        }
        Outcome outcome;
        {
            ActingUi ui;
            EXPECT_TRUE(StartProgram(ui));
            RunTables tables;
            EXPECT_TRUE(tables.open(ui));
            Database program_database;
            OpenDatabase(ui, program_database, database.settings());
            RunOptions options;
            options.SO_RECEBER = 0;
            options.TODOS_CLIENTES = 1; // every client of a representative is marked, whatever its mark was
            options.TODOS_MUNICIP = 1;
            RunContext run(ui, options, &tables, &program_database);
            run.clock = FixedNow;
            run.send_ahead = ahead;
            EXPECT_EQ(ReadSettings(run.settings), 0);
            run.server = server.address();
            run.folder = "vesto";
            run.session = OpenFtpSession(ui, "Comunicação");
            run.connection = ConnectFtp(run.session, run.server, "vendas", "segredo");
            EXPECT_TRUE(FtpChangeFolder(run.connection, "vesto"));

            // The failure comes once the step ahead is under way: it has begun writing its tables.
            int packing = 0, confirmations = 0;
            sqlite3* locker = nullptr;
            ui.on_history = [&](const std::string& line) {
                if (line == "Compactando arquivos para transmissão..." && ++packing == c.failing && ahead)
                    WaitForFile("tmp/config.sap");
                if (line == "Confirmando dados transmitidos..." && ++confirmations == c.locked_confirmation) {
                    ASSERT_EQ(sqlite3_open("dados/vendedor.tps", &locker), SQLITE_OK);
                    ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
                }
            };
            ui.on_box =
                [&](const std::string&) { // the person reads the box; the other program ends meanwhile
                    if (!locker) return;
                    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
                    sqlite3_close(locker);
                    locker = nullptr;
                };

            SendAdminPackages(run);

            CloseFtpSession(run.session);
            outcome.FALHA = run.FALHA;
            for (const std::string& line : ui.timeline) outcome.timeline.push_back(Neutral(line, server));
            for (const std::string& name : folder_entries("bkp"))
                ReadPackage("bkp/" + name, outcome.packages);
            outcome.marks["vendedor"] = Marks<Seller>(tables.get(kVendedor));
            outcome.marks["clientes"] = Marks<Client>(tables.get(kClientes));
            outcome.marks["produto"] = Marks<Product>(tables.get(kProduto));
            outcome.marks["formapag"] = Marks<PaymentForm>(tables.get(kFormapag));
            outcome.marks["rex"] = Marks<Deletion>(tables.get(kRex));
        }
        for (const std::string& line : LogLines()) outcome.log.push_back(Neutral(line, server));
        outcome.server = folder_entries(server.home() / "vesto");
        outcome.ahead_config = ConfiguredRepresentative("tmp/config.sap");
        fs::current_path(before);
        return outcome;
    }

    // A line without what differs from one send to the other: the server's port, the time the receivables
    // took.
    static std::string Neutral(const std::string& line, const FtpTestServer& server) {
        std::string neutral = std::regex_replace(line, std::regex(R"(\(\d\d:\d\d:\d\d\))"), "(t)");
        for (size_t at; (at = neutral.find(server.address())) != std::string::npos;)
            neutral.replace(at, server.address().size(), "SERVER");
        return neutral;
    }

    static void WaitForFile(const std::string& path) {
        for (int i = 0; i < 3000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(path)) << "the step ahead never began";
    }

    // Every record's id and mark, in physical order.
    template <typename R> static Lines Marks(store::Table& table) {
        Lines marks;
        table.set_physical();
        while (table.next() == store::kOk) {
            const R& r = table.rec<R>();
            marks.push_back(std::to_string(int64_t(RecordId(r))) + ":" + std::to_string(int(r.SIT_ATUAL)));
        }
        return marks;
    }
    static int64_t RecordId(const Deletion& d) { return d.ID_REGISTRO; }
    template <typename R> static int64_t RecordId(const R& r) { return r.ID; }

    // Every item of a package, extracted with the reader library.
    static void ReadPackage(const std::string& archive, std::map<std::string, std::string>& items) {
        char path[127] = {};
        std::snprintf(path, sizeof path, "%s", archive.c_str());
        Lines names;
        for (;;) {
            VNL_ITEM_RECORD record{};
            char name[100] = {}, directory[100] = {};
            if (VNL_GETNEXTITEM(name, directory, path, &record) != 0) break;
            names.emplace_back(record.ITEM_FILE_NAME);
        }
        VNL_RESETDLL();
        fs::create_directory("check");
        for (const std::string& name : names) {
            char item[256] = {}, none[256] = {};
            std::snprintf(item, sizeof item, "%s", name.c_str());
            EXPECT_EQ(VNL_UNPACK(item, none, path, "check/", VNLF_QUIET), 0) << archive << " " << name;
            items[archive + "/" + name] = ReadBytes(fs::path("check") / name);
            fs::remove(fs::path("check") / name);
        }
        fs::remove_all("check");
    }

    static Lines LogLines() {
        Lines lines;
        const std::string log = cp1252_to_utf8(ReadBytes(kLogFileName));
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find("\r\n", at);
            if (end == std::string::npos) end = log.size();
            lines.push_back(log.substr(at, end - at).substr(std::string("12/12/2026 10:30:00 - ").size()));
            at = end + 2;
        }
        return lines;
    }

    static std::string ConfiguredRepresentative(const std::string& path) {
        if (!fs::exists(path)) return "";
        store::Table config(kCfgcom);
        config.set_name(path);
        if (config.open() != store::kOk) return "?";
        config.set_physical();
        return config.next() == store::kOk ? std::to_string(config.rec<Representative>().ID) : "";
    }

    WorkFolder scratch{false};
    ScratchDatabase database;
    sample::NetworkReport network;
};

TEST_P(SendAhead, ShowsSendsAndLeavesWhatTheSendOneByOneDoes) {
    const Case& c = GetParam();
    const Outcome one_by_one = Send(false, c);
    const Outcome ahead = Send(true, c);

    EXPECT_EQ(ahead.timeline, one_by_one.timeline);
    EXPECT_EQ(ahead.log, one_by_one.log);
    EXPECT_EQ(ahead.server, one_by_one.server);
    EXPECT_EQ(ahead.FALHA, one_by_one.FALHA);
    for (const auto& [table, marks] : one_by_one.marks) EXPECT_EQ(ahead.marks.at(table), marks) << table;
    ASSERT_EQ(ahead.packages.size(), one_by_one.packages.size());
    for (const auto& [item, bytes] : one_by_one.packages)
        EXPECT_TRUE(ahead.packages.at(item) == bytes) << item;

    // The case did what it says: the representatives' packages went out, or the failure came where meant,
    // with the next representative's tables written ahead, then taken back.
    EXPECT_EQ(one_by_one.FALHA, c.failing || c.locked_confirmation ? 1 : 0);
    EXPECT_EQ(std::count(one_by_one.timeline.begin(), one_by_one.timeline.end(),
                         "Compactando arquivos para transmissão..."),
              c.packings);
    if (c.failing || c.locked_confirmation) {
        EXPECT_EQ(one_by_one.ahead_config, "");
        EXPECT_NE(ahead.ahead_config, "") << "no representative's tables were written ahead";
    }
    EXPECT_GT(one_by_one.packages.size(), 12u);
}

// Representatives 1 (points A and B), 2 (the supervisor, with a seller of 1), 3 (without communication), 4,
// 5 and 6, of the fixed clock's second.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendAhead,
    ::testing::Values(Case{"EveryPackageGoesOut", "", "", 0, 0, 5},
                      Case{"AnUploadRefusedAtTheSecondPoint", "01B_", "", 0, 1, 1},
                      Case{"APackageThatCannotBeWritten", "", "04_20261212_103000.adm", 0, 3, 3},
                      Case{"AConfirmationThatCannotBeWritten", "", "", 2, 0, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvan::testing
