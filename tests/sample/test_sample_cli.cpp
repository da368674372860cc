// orvancom-sample as a user runs it: a wrong command line is refused with exit status 2 and says why, a
// failure gives status 1 and a clear message, and both commands print what they made.
#include "sample_tables.h"
#include "work_folder.h"

#include <sys/wait.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// The exit status, or -1 when the program did not exit normally, and everything it wrote to its
// standard output and error.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs orvancom-sample with the arguments in the current folder.
Result Sample(const std::string& args) {
    // The command goes through the shell, so the arguments are split at spaces, and the output
    // lands in two files in the current folder.
    std::string command = std::string(ORVANCOM_SAMPLE) + " " + args + " >sample.out 2>sample.err";
    int raw = std::system(command.c_str());
    // WIFEXITED is false for a program ended by a signal, which then counts as status -1.
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes("sample.out"), ReadBytes("sample.err")};
    fs::remove("sample.out");
    fs::remove("sample.err");
    return r;
}

// The leading space lets this be appended straight after a folder argument.
const std::string kFtp = " --ftp-server 127.0.0.1:2121 --ftp-user vendas --ftp-password segredo";
// A small network with a fixed day keeps each build short and its output the same.
const std::string kSmall = kFtp + " --clients 30 --products 20 --today 2026-12-12";

TEST(SampleCli, WrongCommandLinesAreRefused) {
    WorkFolder work;
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"", "Usage: orvancom-sample network DIR"},
        {"frobnicate rede", "unknown command frobnicate"},
        {"network", "network needs the folder DIR"},
        {"network --ftp-server x", "network needs the folder DIR"},
        {"network rede --ftp-server h --ftp-user u", "network needs --ftp-password"},
        {"network rede" + kFtp + " --bogus 1", "unknown option --bogus"},
        {"network rede" + kFtp + " --clients", "--clients needs a value"},
        {"network rede" + kFtp + " --representatives 2",
         "--representatives must be a whole number from 3 to 99"},
        {"network rede" + kFtp + " --products 1e3", "--products must be a whole number from 1 to 200000"},
        {"network rede" + kFtp + " --receivables-per-seller 0",
         "--receivables-per-seller must be a whole number from 1 to 100000"},
        {"network rede" + kFtp + " --seed -1", "--seed must be a whole number"},
        {"network rede" + kFtp + " --today 2026-02-30", "--today must be a date as YYYY-MM-DD"},
        {"network rede" + kFtp + " --database vendas", "the database needs all four"},
        {"sales rede --orders 0", "--orders must be a whole number from 1 to 10000"},
        {"sales rede --new-clients x", "--new-clients must be a whole number from 0 to 10000"},
    };
    // A refused command line must give status 2, the reason on standard error and nothing on
    // standard output.
    for (const Case& c : cases) {
        Result r = Sample(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    // None of the cases may leave a folder behind, not even those that name rede.
    EXPECT_FALSE(fs::exists("rede"));
}

TEST(SampleCli, FailuresSayWhatWentWrong) {
    WorkFolder work;
    // cheia is a folder that is not empty, and arquivo is a file, so no folder can be made below
    // it.
    fs::create_directory("cheia");
    WriteBytes("cheia/nota.txt", "x");
    WriteBytes("arquivo", "x");
    // This network supplies a head office and rep04, an installation that never got its package,
    // for the sales cases.
    ASSERT_EQ(Sample("network matriz-so" + kSmall).status, 0);
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"network cheia" + kSmall, "cheia is not empty"},
        {"network arquivo/rede" + kSmall, "cannot make the folder"},
        {"network longo --ftp-server " + std::string(40, 'f') + " --ftp-user u --ftp-password p",
         "is longer than 39 characters"},
        {"network sem-banco" + kSmall +
             " --db-server 127.0.0.1:1 --database vendas --db-user u --db-password p",
         "cannot reach the database \"vendas\" on \"127.0.0.1:1\""},
        {"sales cheia", "cheia is no installation"},
        {"sales matriz-so/matriz", "is the head office"},
        {"sales matriz-so/rep04", "has no products yet (dados/produto.tps is missing)"},
    };
    for (const Case& c : cases) {
        Result r = Sample(c.args);
        // A failure of a valid command gives status 1.
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

TEST(SampleCli, BothCommandsPrintWhatTheyMade) {
    WorkFolder work;
    // With 5 representatives the last one, rep05, gets a single installation.
    Result network = Sample("network rede" + kSmall + " --representatives 5");
    ASSERT_EQ(network.status, 0) << network.err;
    for (const char* line :
         {"rede/rep01A: representative 01, point A", "rede/rep01B: representative 01, point B",
          "rede/rep05: representative 05, single installation", "03: communication disabled",
          "02: supervisor, linked to sellers 21 22 11", "Database: none given"})
        EXPECT_NE(network.out.find(line), std::string::npos) << line << "\n" << network.out;
    // The count of a table: the number that ends its line.
    auto count = [&](const std::string& table) {
        // A table's line starts with two spaces before its path; when no such line exists, "(no
        // line)" is returned, so the failure shows something readable.
        size_t at = network.out.find("  " + table + " ");
        if (at == std::string::npos) return std::string("(no line)");
        // When the line has no newline after it, find returns npos and substr takes the rest of
        // the output.
        std::string line = network.out.substr(at, network.out.find('\n', at) - at);
        return line.substr(line.find_last_of(' ') + 1);
    };
    EXPECT_EQ(count("dados/clientes.tps"), "30");
    EXPECT_EQ(count("dados/produto.tps"), "20");
    EXPECT_EQ(count("dados/represen.tps"), "5");

    // rep05 needs its package before it can take sales.
    GivePackage(work.path() / "rede/matriz", work.path() / "rede/rep05", 5);
    Result sales = Sample("sales rede/rep05 --orders 2 --new-clients 2 --seed 3");
    ASSERT_EQ(sales.status, 0) << sales.err;
    // Representative 5's numbers start at 5000001 and the new clients take 900000 and 900001.
    for (const char* line :
         {"Representative 05, single installation",
          "Added 2 orders waiting for transmission (numbers 5000001 to 5000002)",
          "Added 2 new clients:", "  900000  ", "  900001  ", "the document of head-office client"})
        EXPECT_NE(sales.out.find(line), std::string::npos) << line << "\n" << sales.out;
}

} // namespace
} // namespace orvan::testing
