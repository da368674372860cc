// The INI-style settings files, the configuration window's check order and installation point rule, and
// the working folders made at start-up.
#include "recording_ui.h"
#include "settings/config.h"
#include "settings/ftp_tls_settings.h"
#include "settings/settings_files.h"
#include "settings/settings_record.h"
#include "startup/startup.h"
#include "test_platform.h"
#include "work_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace orvan::testing {
namespace {

// True when another process holds the settings table's write lock.
bool LockHeld() {
    return std::system("/usr/bin/python3 -c \"import sqlite3\n"
                       "c = sqlite3.connect('dados/vestocfg.tps', timeout=0, isolation_level=None)\n"
                       "c.execute('BEGIN IMMEDIATE')\" 2>/dev/null") != 0;
}

TEST(SettingsFiles, ReadsOneValueWithDefaultsForWhatIsMissing) {
    WorkFolder folder;
    // tandro.cfg as the sales application writes it, in Windows-1252 ("Configuração", "Usuário").
    WriteBytes(kTandroCfg, "[Outra]\r\nDataBase=errado\r\n[Configura\xe7\xe3o]\r\nDataBase = vendas \r\n"
                           "Servidor=127.0.0.1\r\nUsu\xe1rio=Jo\xe3o\r\n; Senha=comentada\r\n");
    EXPECT_EQ(ReadSetting(kTandroCfg, "Configuração", "DataBase", ""), "vendas");
    EXPECT_EQ(ReadSetting(kTandroCfg, "CONFIGURAÇÃO", "servidor", ""), "127.0.0.1");
    EXPECT_EQ(ReadSetting(kTandroCfg, "Configuração", "Usuário", ""), "João");
    EXPECT_EQ(ReadSetting(kTandroCfg, "Configuração", "Senha", "padrão"), "padrão");
    EXPECT_EQ(ReadSetting("nenhum.cfg", "Configuração", "DataBase", "x"), "x");

    // The same file in UTF-8 reads the same.
    WriteBytes(kTandroCfg, "[Configuração]\nUsuário=João\n");
    EXPECT_EQ(ReadSetting(kTandroCfg, "Configuração", "Usuário", ""), "João");
}

// dados/conexao.cfg takes the configuration's TLS settings and what runs learn of each server (the data
// mode that worked, a key trusted on first use); each writing keeps what the others wrote, and the file is
// its owner's only.
TEST(ConnectionSettings, EachWritingKeepsTheOthersAndTheFileIsTheOwnersOnly) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    EXPECT_FALSE(ReadRememberedPassive("ftp.exemplo.com:2121").has_value());
    ASSERT_TRUE(RememberPassive("ftp.exemplo.com:2121", true));
    ASSERT_TRUE(RememberTrustedFingerprint("ftp.exemplo.com:2121", std::string(64, 'a')));
    ASSERT_TRUE(WriteFtpTlsSettings({FtpTlsMode::Try, "/srv/ca.pem"}));
    ASSERT_TRUE(RememberPassive("outro", false));
    ASSERT_TRUE(WriteFtpTlsSettings({FtpTlsMode::Require, ""}));
    ASSERT_TRUE(RememberPassive("ftp.exemplo.com:2121", false));
    EXPECT_EQ(ReadMaxRate(), 0u);
    ASSERT_TRUE(WriteMaxRate(64));

    EXPECT_EQ(ReadRememberedPassive("ftp.exemplo.com:2121"), std::optional<bool>(false));
    EXPECT_EQ(ReadRememberedPassive("outro"), std::optional<bool>(false));
    EXPECT_EQ(ReadTrustedFingerprint("ftp.exemplo.com:2121"), std::string(64, 'a'));
    EXPECT_EQ(ReadTrustedFingerprint("outro"), "");
    const FtpTls tls = ReadFtpTlsSettings({});
    EXPECT_EQ(tls.mode, FtpTlsMode::Require);
    EXPECT_EQ(tls.ca_file, "");
    EXPECT_EQ(ReadMaxRate(), 64u);
    // One line per key: a value written again replaces its line.
    const std::string text = ReadBytes(kConnectionSettingsFile);
    EXPECT_EQ(text.find("TLS="), text.rfind("TLS=")) << text;
    EXPECT_EQ(text.find("ftp.exemplo.com:2121=passivo"), std::string::npos) << text;
    if (!kWindows) {
        EXPECT_EQ(std::filesystem::status(kConnectionSettingsFile).permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST(SettingsFiles, CompanyNumberFromOrvanCfg) {
    WorkFolder folder;
    struct Case {
        const char* content; // null: no file
        int company;
    } cases[] = {
        {nullptr, 1},
        {"[Orvan]\r\nOutro=5\r\n", 1}, // no key "Empresa"
        {"[Orvan]\r\nEmpresa=7\r\n", 7},
        {"[orvan]\r\nempresa=12abc\r\n", 12}, // leading digits, names without regard to case
        {"[Outra]\r\nEmpresa=7\r\n", 1},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(kOrvanCfg);
        if (c.content) WriteBytes(kOrvanCfg, c.content);
        EXPECT_EQ(ReadCompanyNumber(), c.company) << (c.content ? c.content : "(no file)");
    }
}

TEST(ConfigChecks, FirstFailingCheckFollowsTheWindowsOrder) {
    ConfigForm good{5, false, "A", "ftp.exemplo", "", "segredo", "senha"};
    ASSERT_EQ(FirstFailingCheck(good), ConfigControl::None) << "an empty FTP user is accepted";

    auto with = [&](auto change) {
        ConfigForm f = good;
        change(f);
        return FirstFailingCheck(f);
    };
    EXPECT_EQ(with([](ConfigForm& f) { f.representative = 0; }), ConfigControl::RepresentativeNumber);
    EXPECT_EQ(with([](ConfigForm& f) { f.representative = 0, f.administrator = true; }), ConfigControl::None);
    EXPECT_EQ(with([](ConfigForm& f) { f.ftp_server.clear(); }), ConfigControl::FtpServer);
    EXPECT_EQ(with([](ConfigForm& f) { f.ftp_password.clear(); }), ConfigControl::FtpPassword);
    EXPECT_EQ(with([](ConfigForm& f) { f.user_password = "    "; }), ConfigControl::UserPassword);
    // Several failures: the first in the window's order wins.
    EXPECT_EQ(
        with([](ConfigForm& f) { f.representative = 0, f.ftp_server.clear(), f.user_password.clear(); }),
        ConfigControl::RepresentativeNumber);
    EXPECT_EQ(with([](ConfigForm& f) { f.ftp_password.clear(), f.user_password.clear(); }),
              ConfigControl::FtpPassword);
}

// Values that pass the checks of "&Ok" but would make the run reach another server, another port or send
// a broken command are refused under their controls, in the window's order.
TEST(ConfigChecks, ValuesTheRunCouldNotUseAreRefusedUnderTheirControls) {
    const std::string host =
        "Servidor FTP: informe só o nome ou o endereço do servidor, e :PORTA se for outra que 21 "
        "(sem usuário, \"@\", \"/\" ou espaços).";
    const std::string port = "Servidor FTP: a porta tem que estar entre 1 e 65535.";
    struct Case {
        const char* server;
        std::string refusal; // empty: accepted
    } servers[] = {
        {"ftp.exemplo.com.br", ""},
        {"127.0.0.1:2121", ""},
        {"ftp-1_b.exemplo:21   ", ""},
        {"[::1]:2121", ""},
        {"[::1]", ""},
        {"servidor.são-paulo.br", ""},
        {"h:1", ""},
        {"h:65535", ""},
        {"h:99999", port},
        {"h:65536", port},
        {"h:0", port},
        {"h:00000021", port},
        {"vendas@ftp.exemplo", host},
        {"ftp://ftp.exemplo", host},
        {"ftp.exemplo/vesto", host},
        {"ftp exemplo", host},
        {"h:", host},
        {"h:2a", host},
        {"h:21:22", host},
        {":21", host},
        {"[]:21", host},
        {"ftp.exemplo\r\nDELE x", host},
    };
    for (const Case& c : servers) {
        ConfigForm form{5, false, "A", c.server, "vendas", "segredo", "senha"};
        std::vector<ConfigRefusal> refused = RefusedValues(form);
        if (c.refusal.empty()) {
            EXPECT_TRUE(refused.empty()) << c.server << ": " << refused.front().text;
        } else {
            ASSERT_EQ(refused.size(), 1u) << c.server;
            EXPECT_EQ(refused[0].control, ConfigControl::FtpServer) << c.server;
            EXPECT_EQ(refused[0].text, c.refusal) << c.server;
        }
    }

    // Line breaks in the user or the password, all at once: in the window's order.
    ConfigForm form{5, false, "A", "vendas@ftp", "ven\ndas", "seg\rredo", "senha"};
    std::vector<ConfigRefusal> refused = RefusedValues(form);
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].control, ConfigControl::FtpServer);
    EXPECT_EQ(refused[1].control, ConfigControl::FtpUser);
    EXPECT_EQ(refused[1].text, "Usuario do servidor FTP: não pode ter quebra de linha.");
    EXPECT_EQ(refused[2].control, ConfigControl::FtpPassword);
    EXPECT_EQ(refused[2].text, "Senha para acesso FTP: não pode ter quebra de linha.");
    // An empty server is FirstFailingCheck's to explain; an empty user is allowed.
    EXPECT_TRUE(RefusedValues(ConfigForm{5, false, "A", "", "", "segredo", "senha"}).empty());
}

TEST(ConfigChecks, InstallationPointFromAToJInUpperCase) {
    for (const char* good : {"A", "E", "J"}) EXPECT_TRUE(InstallationPointValid(good)) << good;
    for (const char* bad : {"c", "K", "@", "", " ", "AB", "Á"})
        EXPECT_FALSE(InstallationPointValid(bad)) << bad;
}

TEST(StartUp, CreatesTheWorkingFoldersOrEndsWithTheFolderInTheMessage) {
    {
        WorkFolder folder;
        RecordingUi ui;
        ASSERT_TRUE(CreateWorkingFolders(ui));
        for (const char* name : {"dados", "tmp", "bkp"})
            EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
        EXPECT_TRUE(CreateWorkingFolders(ui)) << "existing folders are kept";
        EXPECT_TRUE(ui.boxes.empty());
    }
    {
        WorkFolder folder;
        RecordingUi ui;
        WriteBytes("tmp", "a file where the folder should be");
        EXPECT_FALSE(CreateWorkingFolders(ui));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Erro");
        EXPECT_EQ(ui.boxes[0].text, "Erro ao criar pasta \"tmp\".");
        EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
        EXPECT_TRUE(ui.ended);
        EXPECT_TRUE(std::filesystem::is_directory("dados"));
        EXPECT_FALSE(std::filesystem::exists("bkp")) << "the folders after the failing one are not made";
    }
}

TEST(ConfigStore, AStorageErrorIsReportedAndTheRecordStaysAsItWas) {
    if (kWindows) GTEST_SKIP() << "the other program that holds the table is Linux's python3";
    WorkFolder folder;
    RecordingUi ui;
    ASSERT_TRUE(CreateWorkingFolders(ui));
    ConfigForm stored{5, false, "A", "ftp.exemplo", "vendas", "segredo", "senha"};
    ASSERT_TRUE(StoreConfigForm(ui, stored));

    // Another program holds the settings table for writing while the window stores.
    FILE* holder = popen("/usr/bin/python3 -c \"import sqlite3, sys, time\n"
                         "c = sqlite3.connect('dados/vestocfg.tps', isolation_level=None)\n"
                         "c.execute('BEGIN EXCLUSIVE')\n"
                         "print('held', flush=True)\n"
                         "sys.stdin.read()\" >/dev/null",
                         "w");
    ASSERT_NE(holder, nullptr);
    // Give it the moment it needs to take the lock: until then the store would simply write.
    for (int i = 0; i < 100 && !LockHeld(); ++i) usleep(50000);
    ASSERT_TRUE(LockHeld());

    ConfigForm typed{9, false, "B", "outro", "", "s2", "p2"};
    EXPECT_FALSE(StoreConfigForm(ui, typed));
    pclose(holder);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
    EXPECT_TRUE(std::regex_match(ui.boxes[0].text,
                                 std::regex(R"(Erro \(\d+\) ao gravar arquivo de configurações\.)")))
        << ui.boxes[0].text;
    ConfigForm now;
    ASSERT_TRUE(LoadConfigForm(now));
    EXPECT_EQ(now.representative, 5);
    EXPECT_EQ(now.ftp_server, "ftp.exemplo");
}

} // namespace
} // namespace orvan::testing
