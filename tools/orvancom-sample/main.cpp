// orvancom-sample: builds sample installations for tests, demonstrations and benchmarks.
//
//   orvancom-sample network DIR --ftp-server HOST[:PORT] --ftp-user U --ftp-password P
//                   [--db-server HOST[:PORT] --database NAME --db-user U --db-password P]
//                   [--representatives N] [--clients N] [--products N] [--receivables-per-seller N]
//                   [--seed S] [--today YYYY-MM-DD]
//   orvancom-sample sales DIR [--orders N] [--new-clients N] [--seed S] [--today YYYY-MM-DD]
#include "sample.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace orvan;

// Printed to stderr after a command-line error and to stdout for --help.
constexpr const char* kUsage =
    "Usage: orvancom-sample network DIR --ftp-server HOST[:PORT] --ftp-user USER --ftp-password PASSWORD\n"
    "                       [--db-server HOST[:PORT] --database NAME --db-user USER --db-password PASSWORD]\n"
    "                       [--representatives N] [--clients N] [--products N] [--receivables-per-seller N]\n"
    "                       [--seed S] [--today YYYY-MM-DD] [--secure]\n"
    "       orvancom-sample sales DIR [--orders N] [--new-clients N] [--seed S] [--today YYYY-MM-DD]\n"
    "\n"
    "network  makes a head office (DIR/matriz) with every local table filled, and one configured\n"
    "         installation per representative installation point (DIR/repNN, DIR/repNNA, DIR/repNNB).\n"
    "         Representative 01 has two installation points, 02 is a supervisor, 03 takes no part in the\n"
    "         exchange (no installation). With the database options, tandro.cfg names the database and the\n"
    "         receivables and receipts of the sellers are written into tandro.ctr and tandro.recbtos\n"
    "         (earlier rows of this tool are replaced), --receivables-per-seller of them for each seller\n"
    "         (every ninth of the second company). With --secure, a secure network: the head office and\n"
    "         every installation have their key pairs (chaves/) and each trusts the other's. DIR must be\n"
    "         new or empty.\n"
    "         Defaults: 4 representatives (3 to 99), 200 clients, 100 products, 9 receivables per seller,\n"
    "         seed 1, today's date.\n"
    "sales    types orders waiting for transmission and new clients (ids from 900000 on) at the\n"
    "         representative installation DIR, which must have received its package. About a third of the\n"
    "         new clients carry the CNPJ/CPF of a client of the head office DIR/../matriz that the\n"
    "         installation lacks, when that head office is there. Order numbers are representative *\n"
    "         1000000 + point * 100000 + a running number (point A or blank 0, B 1 ... J 9).\n"
    "         Defaults: 10 orders, 2 new clients, seed 1, today's date.\n"
    "\n"
    "The same options give the same tables. Exit status 0 when everything was made, 1 on a failure, 2 for a\n"
    "wrong command line.\n";

// "--name value" options after the folder; false (after a message) on anything unknown or incomplete.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& known,
                  std::map<std::string, std::string>& out) {
    // Options are taken in name/value pairs. A repeated name keeps its last value, because the map
    // entry is overwritten. The word after a name is always taken as its value, even when it
    // starts with "--", so "--seed --today" sets the seed to "--today", and SeedOption then
    // rejects it.
    for (size_t i = 0; i < args.size(); ++i) {
        bool found = false;
        for (const std::string& name : known) found = found || name == args[i];
        if (!found) {
            std::fprintf(stderr, "orvancom-sample: unknown option %s\n\n%s", args[i].c_str(), kUsage);
            return false;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "orvancom-sample: %s needs a value\n", args[i].c_str());
            return false;
        }
        out[args[i]] = args[i + 1];
        ++i;
    }
    return true;
}

// Allows only digits, so signs, spaces and decimals are refused. At most 19 digits always fit in
// 64 bits, so stoull can neither overflow nor throw.
bool ParseWhole(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

// A whole number option within [low, high], when given.
bool NumberOption(std::map<std::string, std::string>& o, const std::string& name, int low, int high,
                  int& value) {
    // An absent option leaves the caller's default as it is and counts as success.
    if (!o.count(name)) return true;
    uint64_t n = 0;
    // The range is checked in 64 bits before narrowing to int. Too large a count is therefore
    // refused rather than wrapped, and "--representatives 2" fails against the low bound 3.
    if (!ParseWhole(o[name], n) || n < static_cast<uint64_t>(low) || n > static_cast<uint64_t>(high)) {
        std::fprintf(stderr, "orvancom-sample: %s must be a whole number from %d to %d, not \"%s\"\n",
                     name.c_str(), low, high, o[name].c_str());
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

bool SeedOption(std::map<std::string, std::string>& o, uint64_t& seed) {
    if (!o.count("--seed")) return true;
    // The seed has no range beyond what ParseWhole accepts.
    if (ParseWhole(o["--seed"], seed)) return true;
    std::fprintf(stderr, "orvancom-sample: --seed must be a whole number, not \"%s\"\n", o["--seed"].c_str());
    return false;
}

bool TodayOption(std::map<std::string, std::string>& o, std::optional<store::CivilDate>& today) {
    if (!o.count("--today")) return true;
    const std::string& text = o["--today"];
    int year = 0, month = 0, day = 0;
    char rest = 0;
    // The trailing %c makes sscanf return 4 when anything follows the day. A one-digit month
    // padded out to ten characters therefore fails, because %2d then stops short and leaves a
    // digit over.
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3 &&
        year >= 1900 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        store::CivilDate date{year, month, day};
        if (store::civil_date(store::day_number(date)) == date) { // 31 April and the like come back otherwise
            today = date;
            return true;
        }
    }
    std::fprintf(stderr, "orvancom-sample: --today must be a date as YYYY-MM-DD, not \"%s\"\n", text.c_str());
    return false;
}

int NetworkCommand(const std::string& folder, std::vector<std::string> args) {
    std::map<std::string, std::string> o;
    // --secure is a flag with no value, so it is removed before ParseOptions, which would
    // otherwise demand a value for it. Only the first occurrence is removed, so a second one is
    // reported as unknown; this is why args is taken by value.
    const auto secure = std::find(args.begin(), args.end(), "--secure");
    const bool secure_network = secure != args.end();
    if (secure_network) args.erase(secure);
    if (!ParseOptions(args,
                      {"--ftp-server", "--ftp-user", "--ftp-password", "--db-server", "--database",
                       "--db-user", "--db-password", "--representatives", "--clients", "--products",
                       "--receivables-per-seller", "--seed", "--today"},
                      o))
        return 2;
    for (const char* required : {"--ftp-server", "--ftp-user", "--ftp-password"})
        if (!o.count(required)) {
            std::fprintf(stderr, "orvancom-sample: network needs %s\n\n%s", required, kUsage);
            return 2;
        }
    sample::NetworkOptions options;
    options.folder = folder;
    options.ftp_server = o["--ftp-server"];
    options.ftp_user = o["--ftp-user"];
    options.ftp_password = o["--ftp-password"];
    options.secure = secure_network;
    // The database options are all or nothing. With none, options.database stays as NetworkOptions
    // sets it.
    int database_options = 0;
    for (const char* name : {"--db-server", "--database", "--db-user", "--db-password"})
        database_options += o.count(name) ? 1 : 0;
    if (database_options != 0 && database_options != 4) {
        std::fprintf(stderr, "orvancom-sample: the database needs all four of --db-server, --database, "
                             "--db-user and --db-password\n");
        return 2;
    }
    if (database_options == 4)
        options.database =
            DatabaseSettings{o["--database"], o["--db-server"], o["--db-user"], o["--db-password"]};
    // The || chain stops at the first bad option, so only that one is reported.
    if (!NumberOption(o, "--representatives", 3, 99, options.representatives) ||
        !NumberOption(o, "--clients", 1, 500000, options.clients) ||
        !NumberOption(o, "--products", 1, 200000, options.products) ||
        !NumberOption(o, "--receivables-per-seller", 1, 100000, options.receivables_per_seller) ||
        !SeedOption(o, options.seed) || !TodayOption(o, options.today))
        return 2;

    sample::NetworkReport report;
    // A build failure exits with 1 and prints the reason from the report. On success the report's
    // text is printed and the exit status is 0.
    if (!sample::BuildNetwork(options, report)) {
        std::fprintf(stderr, "orvancom-sample: %s\n", report.error.c_str());
        return 1;
    }
    std::fputs(report.text().c_str(), stdout);
    return 0;
}

int SalesCommand(const std::string& folder, const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    // Sales accepts only valued options and has no flags. The folder checks are left to AddSales.
    if (!ParseOptions(args, {"--orders", "--new-clients", "--seed", "--today"}, o)) return 2;
    sample::SalesOptions options;
    options.folder = folder;
    if (!NumberOption(o, "--orders", 1, 10000, options.orders) ||
        !NumberOption(o, "--new-clients", 0, 10000, options.new_clients) || !SeedOption(o, options.seed) ||
        !TodayOption(o, options.today))
        return 2;
    sample::SalesReport report;
    if (!sample::AddSales(options, report)) {
        std::fprintf(stderr, "orvancom-sample: %s\n", report.error.c_str());
        return 1;
    }
    std::fputs(report.text().c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Only the first word is checked for help. An empty command line prints the usage as an error
    // with exit 2, and --help prints it with exit 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    if (command != "network" && command != "sales") {
        std::fprintf(stderr, "orvancom-sample: unknown command %s\n\n%s", command.c_str(), kUsage);
        return 2;
    }
    // The folder must come straight after the command. A second word starting with "--" means it
    // was left out.
    if (args.size() < 2 || args[1].starts_with("--")) {
        std::fprintf(stderr, "orvancom-sample: %s needs the folder DIR\n\n%s", command.c_str(), kUsage);
        return 2;
    }
    // Everything after the folder goes to the command's own option parser.
    std::vector<std::string> options(args.begin() + 2, args.end());
    return command == "network" ? NetworkCommand(args[1], options) : SalesCommand(args[1], options);
}
