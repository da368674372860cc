// The head office's ODBC driver: which one the connection names for each list of installed drivers, the
// message when none fits, and the lists the driver manager really gives (an odbcinst.ini as Debian's
// odbc-postgresql installs it, and none at all). No server is needed.
#include "recording_ui.h"
#include "services/database.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orvan::BoxIcon;
using orvan::ChooseDriver;
using orvan::OdbcDriverLists;
using orvan::testing::RecordingUi;

constexpr std::string_view kHint = "o pacote odbc-postgresql";

const std::string kNoneInstalled =
    "Nenhum driver ODBC do PostgreSQL está instalado (procurados: \"PostgreSQL\", \"PostgreSQL Unicode\" e "
    "\"PostgreSQL ANSI\").|Instale o pacote odbc-postgresql. Ou indique o driver na linha Driver= da seção "
    "[Configuração] de tandro.cfg.";

std::string OtherBitness(const std::string& driver, int driver_bits, int program_bits) {
    return "O driver ODBC do PostgreSQL instalado (\"" + driver + "\") é de " + std::to_string(driver_bits) +
           " bits, e este programa é de " + std::to_string(program_bits) +
           " bits: não pode usá-lo.|Instale o pacote odbc-postgresql.";
}

TEST(DriverChoice, TakesTheFirstKnownNameOfTheListOrSaysWhyNone) {
    struct Case {
        const char* what;
        std::string configured;
        OdbcDriverLists lists;
        int bits;
        std::string driver;  // the name chosen, empty for none
        std::string problem; // the message's text when none
    };
    const Case cases[] = {
        {"a company's own name", "", {{"PostgreSQL"}, {}}, 64, "PostgreSQL", ""},
        {"the company's name before the stock ones",
         "",
         {{"PostgreSQL ANSI", "PostgreSQL Unicode", "PostgreSQL"}, {}},
         64,
         "PostgreSQL",
         ""},
        {"Debian's two, ANSI listed first",
         "",
         {{"PostgreSQL ANSI", "PostgreSQL Unicode"}, {}},
         64,
         "PostgreSQL Unicode",
         ""},
        {"only Unicode", "", {{"SQL Server", "PostgreSQL Unicode"}, {}}, 32, "PostgreSQL Unicode", ""},
        {"only ANSI", "", {{"PostgreSQL ANSI"}, {}}, 32, "PostgreSQL ANSI", ""},
        {"the name as listed, whatever its case",
         "",
         {{"postgresql unicode"}, {}},
         64,
         "postgresql unicode",
         ""},
        {"Windows' 64-bit names for a 64-bit program",
         "",
         {{"PostgreSQL ANSI(x64)", "PostgreSQL Unicode(x64)"}, {}},
         64,
         "PostgreSQL Unicode(x64)",
         ""},
        {"a 64-bit program's Unicode before its ANSI(x64)",
         "",
         {{"PostgreSQL ANSI(x64)", "PostgreSQL Unicode"}, {}},
         64,
         "PostgreSQL Unicode",
         ""},
        {"only the 64-bit driver for a 32-bit program",
         "",
         {{"SQL Server"}, {"PostgreSQL ANSI(x64)", "PostgreSQL Unicode(x64)"}},
         32,
         "",
         OtherBitness("PostgreSQL Unicode(x64)", 64, 32)},
        {"a 64-bit name in a 32-bit program's own list is no driver it can load",
         "",
         {{"PostgreSQL Unicode(x64)"}, {}},
         32,
         "",
         kNoneInstalled},
        {"only the 32-bit driver for a 64-bit program",
         "",
         {{}, {"PostgreSQL ANSI", "PostgreSQL Unicode"}},
         64,
         "",
         OtherBitness("PostgreSQL Unicode", 32, 64)},
        {"none at all", "", {{}, {}}, 64, "", kNoneInstalled},
        {"other databases' drivers only",
         "",
         {{"SQLite3", "MySQL ODBC 8.0 Unicode Driver"}, {"SQL Server"}},
         32,
         "",
         kNoneInstalled},
        {"Driver= names one outright, listed or not", "psqlODBC 13", {{}, {}}, 32, "psqlODBC 13", ""},
        {"Driver= before a listed one",
         "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so",
         {{"PostgreSQL Unicode"}, {}},
         64,
         "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so",
         ""},
    };
    for (const Case& c : cases) {
        orvan::DriverChoice choice = ChooseDriver(c.configured, c.lists, c.bits, kHint);
        EXPECT_EQ(choice.driver, c.driver) << c.what;
        EXPECT_EQ(choice.problem, c.problem) << c.what;
    }
}

// An ODBCSYSINI folder of the test's own, set before the first ODBC call of the process (CTest runs each
// test in a process of its own).
class DriverManagerList : public ::testing::Test {
  protected:
    orvan::testing::WorkFolder folder_;
    void UseOdbcFolder() { setenv("ODBCSYSINI", folder_.path().c_str(), 1); }
};

TEST_F(DriverManagerList, DebiansStockEntriesGiveTheUnicodeDriverThatReachesNoDatabaseWithoutAServer) {
    // odbc-postgresql registers this file with odbcinst when it is installed.
    std::filesystem::copy_file("/usr/share/psqlodbc/odbcinst.ini.template", folder_.path() / "odbcinst.ini");
    UseOdbcFolder();

    std::vector<std::string> listed = orvan::odbc::InstalledDrivers();
    EXPECT_EQ(listed, (std::vector<std::string>{"PostgreSQL ANSI", "PostgreSQL Unicode"}));
    EXPECT_EQ(orvan::FindDriver("").driver, "PostgreSQL Unicode");
    EXPECT_EQ(orvan::FindDriver("PostgreSQL ANSI").driver, "PostgreSQL ANSI");

    // The driver is loaded: what refuses the connection is the server that is not there, not the
    // driver manager.
    orvan::odbc::Connection connection;
    EXPECT_FALSE(connection.connect(
        orvan::BuildConnectionString({"gestao", "127.0.0.1:1", "ana", "pw"}, "PostgreSQL Unicode")));
    EXPECT_NE(connection.error().state, "IM002") << connection.error().message;
    EXPECT_EQ(connection.error().message.find("Driver Manager"), std::string::npos)
        << connection.error().message;
}

TEST_F(DriverManagerList, WithoutADriverTheStartSaysWhatToInstallAndConnectsNothing) {
    UseOdbcFolder(); // an empty folder: no odbcinst.ini, no driver
    RecordingUi ui;
    orvan::Database database;

    orvan::OpenDatabase(ui, database, {"gestao", "127.0.0.1:1", "ana", "pw"});

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro (90)");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
    EXPECT_EQ(
        ui.boxes[0].text,
        "Nenhum driver ODBC do PostgreSQL está instalado (procurados: \"PostgreSQL\", \"PostgreSQL "
        "Unicode\" e \"PostgreSQL ANSI\").|Instale o driver ODBC do PostgreSQL (psqlODBC): no Debian e no "
        "Ubuntu, o pacote odbc-postgresql. Ou indique o driver na linha Driver= da seção [Configuração] "
        "de tandro.cfg.");
    EXPECT_TRUE(ui.wait_windows.empty()) << "no connection is tried";
    EXPECT_TRUE(database.connection_string().empty());
}

} // namespace
