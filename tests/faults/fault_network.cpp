// The fault tests' network, runs and checks.
#include "fault_network.h"

#include "recording_ui.h"
#include "services/archive_calls.h"
#include "status/delivery_ledger.h"
#include "status/exchange_record.h"
#include "table.h"
#include "tables.h"
#include "text_file.h"
#include "text_lines.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace orvan::testing {

namespace fs = std::filesystem;

namespace {

// Every record of a table file; nothing when it cannot be opened.
template <typename R> std::vector<R> ReadAll(const fs::path& file, const store::TableDef& def) {
    std::vector<R> all;
    store::Table table(def);
    table.set_name(file.string());
    // A failed open is recorded as a test failure but still returns the empty vector, so callers
    // carry on and compare against nothing.
    if (table.open(store::AccessMode::ReadOnly) != 0) {
        ADD_FAILURE() << "cannot open " << file << ": " << table.error_code();
        return all;
    }
    table.set_physical();
    while (table.next() == 0) all.push_back(table.rec<R>());
    table.close();
    return all;
}

// The record's raw bytes, padding included, as a string, so records of any layout can be kept in a
// std::multiset and compared byte for byte.
template <typename R> std::string RecordText(const R& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// An item as the installation typed it: everything but its own id and its order's (the first 8 bytes),
// followed by its accessories without their item's id (the first 4).
template <typename Items, typename Accessories>
std::multiset<std::string> ItemsOf(int32_t order_id, const Items& items, const Accessories& accessories) {
    std::multiset<std::string> typed;
    for (const auto& item : items) {
        if (item.ID_VENDA != order_id) continue;
        // Dropping the first 8 bytes leaves only what both sides share, since the head office's
        // order carries an ID of its own (the caller passes a different order id for each side).
        std::string text = RecordText(item).substr(8);
        // The accessories pass through a sorted multiset first, so two sides holding the same
        // accessories in a different record order still build the same text.
        std::multiset<std::string> own;
        for (const auto& accessory : accessories)
            if (accessory.ID_VENDASI == item.ID_VENDASI) own.insert(RecordText(accessory).substr(4));
        for (const std::string& a : own) text += a;
        // A multiset again: items match regardless of their order, and an item doubled on one side
        // still shows as a difference.
        typed.insert(text);
    }
    return typed;
}

// Whether the child may mount a tmpfs of its own: root in a mount namespace of its own.
bool CanMountTmpfs() {
    // Cached across calls as -1 until probed, then 1 or 0, so the fork-and-mount probe runs once
    // per test process.
    static int can = -1;
    if (can >= 0) return can == 1;
    char pattern[] = "/tmp/orvancom-mount.XXXXXX";
    const char* target = mkdtemp(pattern);
    // The probe runs in a child so the unshare and mount never touch this process's own namespace;
    // the child exits 0 only when all three steps succeed.
    pid_t pid = fork();
    if (pid == 0) {
        // Making / recursively private first keeps the tmpfs mount from propagating back into the
        // parent's mount namespace.
        bool ok = target && unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  mount("tmpfs", target, "tmpfs", 0, "size=16k") == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The mount lived only in the child's namespace, so the directory is empty here and rmdir can
    // remove it.
    if (target) rmdir(target);
    can = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
    return can == 1;
}

} // namespace

// Rebuilds stdout from the collected lines, each followed by a newline; a killed run reports
// status -1 whatever status holds.
ProgramRun CliRunResult::program_run() const {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return {killed ? -1 : status, out, err};
}

CliRunResult RunCli(const fs::path& folder, const std::string& args, const CliRunOptions& options) {
    CliRunResult result;
    // The program gets the folder through -C, and args are split on whitespace with no quoting, so
    // no single argument may contain a space.
    std::vector<std::string> words = {ORVANCOM_CLI, "-C", folder.string()};
    std::istringstream split(args);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // stderr goes to a file beside the folder rather than a pipe, so the parent reads one pipe
    // only and stderr cannot fill a second pipe and stall the child; it is read back and removed
    // at the end.
    const std::string err_path = folder.string() + ".err";
    const std::string tmp = (folder / "tmp").string();
    const std::string size = "size=" + std::to_string(options.tmp_disk_bytes);
    // Probed here in the parent so the caller learns whether a tmpfs was possible; the child only
    // reads its inherited copy of the flag.
    result.tmp_disk_mounted = options.tmp_disk_bytes > 0 && CanMountTmpfs();

    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; the copy dup2 puts on
    // STDOUT_FILENO has no such flag, so only stdout survives execv.
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return result;
    }
    // Taken before fork so the child can tell whether its parent is already gone.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG fires only for a death after the call, so a parent that died between
        // fork and prctl is caught here and the child exits 126.
        if (getppid() != parent) _exit(126);
        dup2(out[1], STDOUT_FILENO);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        if (options.tmp_disk_bytes > 0) {
            // A disk of its own for tmp/, seen by this process alone and gone with it.
            bool mounted = result.tmp_disk_mounted && unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("tmpfs", tmp.c_str(), "tmpfs", 0, size.c_str()) == 0;
            if (!mounted) {
                // Without the right to mount: no file may grow past the size, as on a full disk.
                signal(SIGXFSZ, SIG_IGN);
                // RLIMIT_FSIZE caps every file the process writes, not only those in tmp/; with
                // SIGXFSZ ignored a write past the limit fails with EFBIG instead of killing the
                // program.
                rlimit limit{options.tmp_disk_bytes, options.tmp_disk_bytes};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    // The parent must drop its write end, or read would never see end of file after the child
    // exits.
    close(out[1]);
    if (options.kill_after) {
        // The sleep comes before any reading, so output meanwhile waits in the pipe; a child that
        // fills the pipe blocks there until the kill.
        std::this_thread::sleep_for(*options.kill_after);
        kill(pid, SIGKILL); // a child that ended already waits as a zombie, and the kill does nothing
    }
    std::string pending;
    char buffer[4096];
    // read returns 0 only at end of file, once every holder of the write end has closed it or
    // died; EINTR retries and any other error ends the loop.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        // Only complete lines are kept; text after the last newline stays in pending and is
        // dropped at end of file.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            result.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            // The callback gets the pid so it can signal the child at a line of its choosing.
            if (options.on_line) options.on_line(result.lines.back(), pid);
            // Example: with kill_at_line 3 the kill is sent once, as the third line arrives;
            // reading goes on to drain whatever the child wrote before it died.
            if (options.kill_at_line > 0 && !result.killed &&
                static_cast<int>(result.lines.size()) >= options.kill_at_line) {
                kill(pid, SIGKILL);
                result.killed = true;
            }
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // With kill_after, killed means the child really died of SIGKILL; with kill_at_line it means
    // the kill was sent, even to a child that had already ended.
    if (options.kill_after) result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A killed run keeps the default status; a run ended by any other signal gets -1.
    if (!result.killed) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadBytes(err_path);
    fs::remove(err_path);
    return result;
}

void FaultNetwork::SetUp() {
    ASSERT_NO_FATAL_FAILURE(
        BuildSampleNetwork(scratch.path() / "rede", server, database, {3, 40, 20, 7}, network));
    ASSERT_GE(network.installations.size(), 3u);
}

int FaultNetwork::KillSweep(const fs::path& folder, const std::string& args,
                            const std::function<void(int)>& between, int stride) {
    int kills = 0;
    for (int line = 1; line < 500; line += stride) {
        CliRunOptions kill;
        kill.kill_at_line = line;
        CliRunResult r = RunCli(folder, args, kill);
        if (!r.killed) {
            EXPECT_TRUE(CompletedCleanly(r.program_run()))
                << folder << " " << args << " after kills up to line " << line - stride;
            return kills;
        }
        ++kills;
        // between gets the kill line, so the caller can change the state before the next attempt.
        if (between) between(line);
    }
    // Every kill line below 500 was reached, so the run never got to its end.
    ADD_FAILURE() << folder << " " << args << " never ended";
    return kills;
}

void FaultNetwork::RunOk(const fs::path& folder, const std::string& args) {
    ASSERT_TRUE(CompletedCleanly(RunCli(folder, args).program_run())) << folder << " " << args;
}

bool FaultNetwork::TypeSales(const sample::Installation& installation, int orders, int new_clients) {
    sample::SalesOptions options;
    options.folder = installation.folder;
    options.orders = orders;
    options.new_clients = new_clients;
    // Each call takes the next seed, so batches differ from one another yet repeat from one test
    // run to the next.
    options.seed = static_cast<uint64_t>(++sales_seed);
    sample::SalesReport report;
    if (!sample::AddSales(options, report)) return false;
    // Collected so CheckNothingLostOrDoubled can require each typed order to be found at an
    // installation.
    typed_orders.insert(typed_orders.end(), report.order_numbers.begin(), report.order_numbers.end());
    return true;
}

void FaultNetwork::GoodCycle() {
    // The head office sends everything, each installation then runs once to receive its package
    // and send back its orders, and a last head office run receives them.
    RunOk(office(),
          "run --send --all-products --all-clients --all-payment-forms --municipalities --companies");
    for (const sample::Installation& installation : network.installations) RunOk(installation.folder);
    RunOk(office());
}

FtpTestServer& FaultNetwork::Serve(const FtpServerOptions& options) {
    // Servers are held through unique_ptr, so the returned reference and current_ stay valid as
    // servers_ grows.
    servers_.push_back(std::make_unique<FtpTestServer>(options));
    EXPECT_TRUE(servers_.back()->running()) << servers_.back()->error();
    MoveToServer(*servers_.back());
    return *servers_.back();
}

void FaultNetwork::MoveToServer(FtpTestServer& to) {
    // Copies vesto/ from the server still current, which is why current_ changes only after this;
    // files already on the new server are overwritten.
    fs::create_directories(to.home() / "vesto");
    for (const auto& entry : fs::directory_iterator(current().home() / "vesto"))
        fs::copy_file(entry.path(), to.home() / "vesto" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    std::vector<fs::path> folders = {office()};
    for (const sample::Installation& installation : network.installations)
        folders.push_back(installation.folder);
    for (const fs::path& folder : folders) {
        store::Table settings(tables::kVestocfg);
        settings.set_name((folder / tables::kVestocfg.path).string());
        ASSERT_EQ(settings.open(), 0) << folder;
        settings.set_physical();
        ASSERT_EQ(settings.next(), 0) << folder;
        // Only the first record of each settings table is rewritten, pointing it at the new
        // server's address.
        settings.rec<tables::Settings>().FTP_SERVER = to.address();
        ASSERT_EQ(settings.update(), 0) << folder;
        settings.close();
    }
    // Not reached when an ASSERT above fails, which leaves the old server current.
    current_ = &to;
}

namespace {

// The tables of the last package the head office made for an installation (bkp/, by name), unpacked into
// `into`/tmp.
fs::path LastPackage(const fs::path& office, const sample::Installation& installation, const fs::path& into) {
    // Two-digit representative number: representative 7 gives the prefix 07_, and 12 gives 12_.
    std::string number =
        (installation.representative < 10 ? "0" : "") + std::to_string(installation.representative);
    // Kept under the name without the installation point's letter.
    std::string prefix = number + "_";
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(office / "bkp"))
        if (entry.path().filename().string().starts_with(prefix) && entry.path().extension() == ".adm")
            packages.push_back(entry.path());
    if (packages.empty()) return {};
    // The greatest name is taken as the last package.
    std::sort(packages.begin(), packages.end());
    fs::create_directories(into / "tmp");
    fs::copy_file(packages.back(), into / "tmp" / packages.back().filename(),
                  fs::copy_options::overwrite_existing);
    fs::path previous = fs::current_path();
    // UnpackArchive is given a path relative to the working directory, so the process moves into
    // `into` for the two unpacks and moves back afterwards.
    fs::current_path(into);
    RecordingUi ui;
    // Only the product and receivable members are unpacked, the two that the check compares.
    for (const char* item : {"produto.sap", "ctr.sap"})
        EXPECT_TRUE(UnpackArchive(ui, item, "tmp/" + packages.back().filename().string(), false)) << item;
    fs::current_path(previous);
    return into / "tmp";
}

} // namespace

void FaultNetwork::CheckNothingLostOrDoubled() {
    using namespace tables;
    // First, before this check opens a table: what the runs left beside the tables. (A connection that
    // only reads leaves the table's log files behind when it closes last, as this check's own would.)
    std::vector<fs::path> folders = {office()};
    for (const sample::Installation& installation : network.installations)
        folders.push_back(installation.folder);
    for (const fs::path& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder / "dados")) {
            // The record of exchanges and the ledger of deliveries are files of their own there (a killed
            // run may leave a next version beside one, which the next write replaces).
            const std::string name = entry.path().filename().string();
            if (name.starts_with(fs::path(kExchangeRecordFile).filename().string()) ||
                name.starts_with(fs::path(kLedgerFile).filename().string()))
                continue;
            EXPECT_EQ(entry.path().extension(), ".tps") << entry.path();
        }

    const auto office_orders = ReadAll<Order>(office() / kVendas.path, kVendas);
    const auto office_items = ReadAll<OrderItem>(office() / kVendasI.path, kVendasI);
    const auto office_accessories = ReadAll<ItemAccessory>(office() / kPedacessorio.path, kPedacessorio);
    const auto office_clients = ReadAll<Client>(office() / kClientes.path, kClientes);
    std::map<int32_t, std::vector<Order>> by_number;
    // Grouped by NUMER, which is how an installation's order is matched at the head office; a
    // number present twice there becomes a vector of two.
    for (const Order& order : office_orders) by_number[order.NUMER].push_back(order);

    std::set<int32_t> seen;
    for (const sample::Installation& installation : network.installations) {
        SCOPED_TRACE(installation.folder.filename().string());
        const fs::path& here = installation.folder;
        const auto orders = ReadAll<Order>(here / kVendas.path, kVendas);
        const auto items = ReadAll<OrderItem>(here / kVendasI.path, kVendasI);
        const auto accessories = ReadAll<ItemAccessory>(here / kPedacessorio.path, kPedacessorio);
        const auto clients = ReadAll<Client>(here / kClientes.path, kClientes);
        for (const Order& order : orders) {
            SCOPED_TRACE("order " + std::to_string(int32_t(order.NUMER)));
            seen.insert(order.NUMER);
            // Every order left at an installation must have SITUA 3.
            EXPECT_EQ(order.SITUA, 3) << "transmitted";
            // operator[] adds an empty entry for a number the head office lacks, so a lost order
            // fails the size check below instead of indexing past the end.
            const auto& there = by_number[order.NUMER];
            ASSERT_EQ(there.size(), 1u) << "exactly once at the head office";
            // Items are compared by content because the head office's order ID differs from the
            // installation's.
            EXPECT_EQ(ItemsOf(there[0].ID, office_items, office_accessories),
                      ItemsOf(order.ID, items, accessories));
            // A client the representative created has a different ID at the head office, so the
            // pair is matched by CGCPF; any other client must keep the same ID.
            if (order.CLIEN >= kFirstRepresentativeClientId) {
                auto made = std::find_if(clients.begin(), clients.end(),
                                         [&](const Client& c) { return c.ID == order.CLIEN; });
                auto known = std::find_if(office_clients.begin(), office_clients.end(),
                                          [&](const Client& c) { return c.ID == there[0].CLIEN; });
                ASSERT_NE(made, clients.end());
                ASSERT_NE(known, office_clients.end()) << "client " << int32_t(there[0].CLIEN);
                EXPECT_EQ(known->CGCPF.view(), made->CGCPF.view());
            } else {
                EXPECT_EQ(there[0].CLIEN, order.CLIEN);
            }
        }

        // The receivables and products of the last package, each once.
        fs::path package = LastPackage(office(), installation, scratch.path() / "check" / here.filename());
        ASSERT_FALSE(package.empty()) << "no package was made";
        std::multiset<std::string> sent, held;
        store::TextFile lines((package / "ctr.sap").string());
        ASSERT_EQ(lines.open(store::AccessMode::ReadOnly), 0);
        for (std::string line; lines.next_line(line) == 0;) {
            Receivable receivable;
            // Cleared before each line so the bytes the line does not fill compare equal to those
            // of records read from the table.
            store::clear_record(Receivable::layout(), reinterpret_cast<uint8_t*>(&receivable));
            ReadReceivableLine(line, receivable);
            sent.insert(RecordText(receivable));
        }
        for (const Receivable& receivable : ReadAll<Receivable>(here / kCtr.path, kCtr))
            held.insert(RecordText(receivable));
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(held, sent) << "receivables";
        std::multiset<std::string> products_sent, products_held;
        // The package's products are read with the kProcom definition and the installation's with
        // kProduto, then compared byte for byte.
        for (const Product& p : ReadAll<Product>(package / "produto.sap", kProcom))
            products_sent.insert(RecordText(p));
        for (const Product& p : ReadAll<Product>(here / kProduto.path, kProduto))
            products_held.insert(RecordText(p));
        EXPECT_EQ(products_held, products_sent) << "products";

        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(here / "tmp"))
            left.push_back(entry.path().filename());
        // After the runs, an installation's tmp/ must hold nothing but logo2.wmf.
        EXPECT_EQ(left, std::vector<std::string>{"logo2.wmf"}) << "tmp/";
    }
    // Each typed order must still be at some installation; with the exactly-once check above, this
    // means it reached the head office once.
    for (int number : typed_orders) EXPECT_TRUE(seen.count(number)) << "typed order " << number << " is gone";

    // Nothing at the head office without its order or client.
    std::set<int32_t> order_ids, item_ids, ordered_clients;
    // Collects order ids and their clients for the orphan checks below.
    for (const Order& order : office_orders) order_ids.insert(order.ID), ordered_clients.insert(order.CLIEN);
    for (const OrderItem& item : office_items) {
        item_ids.insert(item.ID_VENDASI);
        EXPECT_TRUE(order_ids.count(item.ID_VENDA))
            << "item " << int32_t(item.ID_VENDASI) << " without its order";
    }
    for (const ItemAccessory& accessory : office_accessories)
        EXPECT_TRUE(item_ids.count(accessory.ID_VENDASI)) << "accessory without its item";
    for (const Client& client : office_clients)
        if (client.ID >= kFirstHeadOfficeIdOfRepresentativeClient) {
            EXPECT_TRUE(ordered_clients.count(client.ID))
                << "client " << int32_t(client.ID) << " without an order";
        }

    // Left on the server: the settings files, and what an upload cut short left under its temporary name
    // (".tmp", which no listing of the system matches).
    for (const auto& entry : fs::directory_iterator(current().home() / "vesto")) {
        std::string name = entry.path().filename();
        // Leftover .tmp uploads are only reported; any other file must be a _config.adm settings
        // file.
        if (name.ends_with(".tmp"))
            std::printf("left on the server by an upload cut short: %s\n", name.c_str());
        else EXPECT_TRUE(name.ends_with("_config.adm")) << "on the server: " << name;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(office() / "tmp"))
        left.push_back(entry.path().filename());
    // The head office's tmp/ must also hold only logo2.wmf.
    EXPECT_EQ(left, std::vector<std::string>{"logo2.wmf"}) << "tmp/ of the head office";
}

} // namespace orvan::testing
