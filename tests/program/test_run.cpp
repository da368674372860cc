// RunCommunication against a real FTP server (pyftpdlib on loopback): every history line and message box
// in order, for the head office and for a representative, completed and failing at each of its steps.
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "run/communication.h"
#include "run/run_tables.h"
#include "settings/config.h"
#include "settings/ftp_tls_settings.h"
#include "settings/settings_record.h"
#include "startup/startup.h"
#include "table.h"
#include "tables.h"
#include "work_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace orvan::testing {
namespace {

using Lines = std::vector<std::string>;

class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        std::filesystem::create_directory(server.home() / "vesto");
        ASSERT_TRUE(StartProgram(ui));
    }

    // Stores the settings record as the configuration window would.
    void Configure(int representative, bool head_office, const std::string& password,
                   const std::string& address = {}) {
        ConfigForm form{representative, head_office, "A",     address.empty() ? server.address() : address,
                        "vendas",       "segredo",   password};
        form.tls.mode = FtpTlsMode::Off; // the test server offers no TLS
        ASSERT_TRUE(StoreConfigForm(ui, form));
    }

    // Publishes NN_config.adm for a representative on the server, with one record holding `password`,
    // or with no record at all.
    void Publish(const std::string& name, const char* password) {
        std::string path = (server.home() / "vesto" / name).string();
        tables::RegisterExchangeTables(); // the structure version the head office writes
        store::Table table(tables::kCfgcom);
        table.set_name(path);
        ASSERT_EQ(table.create(), 0);
        ASSERT_EQ(table.open(), 0);
        if (password) {
            table.clear();
            table.rec<tables::Representative>().SENHA = password;
            ASSERT_EQ(table.add(), 0);
        }
        table.close();
    }

    // Runs once, as the progress window does (the local tables open first), and returns the run context's
    // incomplete flag.
    bool RunOnce() {
        RunOptions options;
        RunTables tables;
        EXPECT_TRUE(tables.open(ui));
        RunContext ctx(ui, options, &tables);
        RunCommunication(ctx);
        EXPECT_EQ(ctx.session, nullptr) << "CloseInternet ran";
        EXPECT_EQ(ctx.connection, nullptr);
        return ctx.incomplete;
    }

    std::string Server() const { return server.address(); }

    Lines Opening() const {
        return {"Lendo arquivo de configuração...",
                "Arquivo de configuração foi lido com sucesso.",
                "Iniciando funções da internet...",
                "Funções da internet iniciadas com sucesso.",
                "Conectando a " + Server() + "...",
                "Conectado com sucesso a " + Server() + ".",
                "Trocando para a pasta de dados \"vesto\"...",
                "Troca de pasta efetuada com sucesso."};
    }
    Lines Closing() const {
        return {"Desconectando de " + Server() + "...", "Desconectado com sucesso de " + Server() + ".",
                "Finalizando funções da internet...", "Funções da internet finalizadas com sucesso."};
    }
    static Lines Join(std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    Lines Boxes() const {
        Lines shown;
        for (const auto& b : ui.boxes) shown.push_back(b.caption + ": " + b.text);
        return shown;
    }

    FtpTestServer server;
    WorkFolder folder;
    RecordingUi ui;
};

TEST_F(Run, HeadOfficeCompletesWithEveryLineInOrder) {
    Configure(0, true, "pxlvoqremta");
    EXPECT_FALSE(RunOnce());
    // No representative uploaded anything, and "Só Receber / Não Transmitir" (marked at each start) keeps the
    // send from sending.
    EXPECT_EQ(ui.history, Join({Opening(),
                                {"Verificando senha do usuário...", "Senha do usuário é valida.",
                                 "Pronto para receber e transmitir arquivos...",
                                 "Recebendo lista de arquivos...", "Não há arquivo para ser recebido."},
                                Closing()}));
    EXPECT_EQ(Boxes(), Lines{"Aviso: Comunicação concluída com sucesso."});
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(ui.captions, Lines{"Conectado a " + Server()});
    EXPECT_EQ(ui.actions, (Lines{"Preparando comunicação...", "Iniciando serviços da internet...",
                                 "Autenticando usuário...", "Recebendo e atualizando arquivos...",
                                 "Finalizando serviços da internet..."}));
}

TEST_F(Run, HeadOfficePasswordIsExactAndCaseSensitive) {
    Configure(0, true, "PXLVOQREMTA");
    EXPECT_TRUE(RunOnce());
    EXPECT_EQ(ui.history, Join({Opening(), {"Verificando senha do usuário..."}, Closing()}));
    EXPECT_EQ(Boxes(), Lines{"Erro: Senha do usuário inválida."});
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
}

// A representative's completed run receives (no package waits for it here) and then sends its package,
// empty as nothing was typed, named after the representative and the moment.
TEST_F(Run, RepresentativeChecksThePublishedPasswordAndDeletesTheDownloadedFile) {
    struct Case {
        const char* published; // null: NN_config.adm with no record
        bool completes;
    } cases[] = {{"senha", true}, {"Senha", false}, {nullptr, false}};
    for (const Case& c : cases) {
        ui = RecordingUi();
        Configure(7, false, "senha");
        Publish("07_config.adm", c.published);
        std::filesystem::remove_all("bkp");
        std::filesystem::create_directory("bkp");
        EXPECT_EQ(RunOnce(), !c.completes) << (c.published ? c.published : "(no record)");
        Lines middle = {"Recebendo arquivo 07_config.adm para " + Server() + "...",
                        "Arquivo de configurações recebido com sucesso."};
        Lines kept;
        for (const auto& entry : std::filesystem::directory_iterator("bkp"))
            kept.push_back(entry.path().filename());
        if (c.completes) {
            ASSERT_EQ(kept.size(), 1u);
            const std::string& package = kept[0];
            // The installation's point (A here) follows the two digits.
            EXPECT_TRUE(package.starts_with("07A_") && package.ends_with(".usr") && package.size() == 23)
                << package;
            EXPECT_TRUE(std::filesystem::exists(server.home() / "vesto" / package));
            middle.insert(middle.end(),
                          {"Senha do usuário é valida.", "Pronto para receber e transmitir arquivos...",
                           "Atualizando arquivo de configuração...", "Recebendo lista de arquivos...",
                           "Não há arquivo para ser recebido.", "Preparando arquivo de clientes...",
                           "Preparando arquivo de pedidos...", "Compactando arquivos para transmissão...",
                           "Transferindo arquivo " + package + " para " + Server() + "...",
                           "Confirmando dados transmitidos..."});
        } else {
            EXPECT_EQ(kept, Lines{}) << "nothing sent";
        }
        EXPECT_EQ(ui.history, Join({Opening(), middle, Closing()}));
        EXPECT_EQ(Boxes(), Lines{c.completes ? "Aviso: Comunicação concluída com sucesso."
                                             : "Erro: Senha do usuário inválida."});
        EXPECT_FALSE(std::filesystem::exists(kRepresentativeConfigFile));
    }
}

TEST_F(Run, RepresentativeWithoutItsSettingsFileOnTheServer) {
    Configure(7, false, "senha");
    Publish("05_config.adm", "senha");
    EXPECT_TRUE(RunOnce());
    EXPECT_EQ(ui.history,
              Join({Opening(), {"Recebendo arquivo 07_config.adm para " + Server() + "..."}, Closing()}));
    EXPECT_EQ(Boxes(), Lines{"Erro: Erro ao receber arquivo de configurações."});
}

TEST_F(Run, MissingFolderVestoEndsTheRunBeforeAnyFlow) {
    std::filesystem::remove(server.home() / "vesto");
    Configure(0, true, "pxlvoqremta");
    EXPECT_TRUE(RunOnce());
    Lines opening = Opening();
    opening.pop_back();
    EXPECT_EQ(ui.history, Join({opening, Closing()}));
    EXPECT_EQ(Boxes(), Lines{"Erro: Erro ao trocar para a pasta \"vesto\"."});
}

TEST_F(Run, ConnectFailureClosesOnlyTheSession) {
    server.stop();
    Configure(0, true, "pxlvoqremta");
    EXPECT_TRUE(RunOnce());
    Lines opening = Opening();
    opening.resize(5);
    EXPECT_EQ(ui.history,
              Join({opening,
                    {"Finalizando funções da internet...", "Funções da internet finalizadas com sucesso."}}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // libcurl's "could not connect" is 7.
    EXPECT_EQ(ui.boxes[0].text, "Erro (7) ao conectar " + Server());
}

// Where the one box of a run stands among its history lines: a failing step shows its error box before
// the connection is closed; a completed run says so after closing.
TEST_F(Run, TheBoxComesBeforeTheClosingLinesOnFailureAndAfterThemOnSuccess) {
    struct Case {
        const char* what;
        bool head_office;
        const char* password;
        const char* published; // representative's password on the server, null: no file
        bool remove_vesto;
        std::string box;
    } cases[] = {
        {"completed", true, "pxlvoqremta", nullptr, false, "box Aviso: Comunicação concluída com sucesso."},
        {"no folder vesto", true, "pxlvoqremta", nullptr, true,
         "box Erro: Erro ao trocar para a pasta \"vesto\"."},
        {"head office password", true, "pxlvoqremtb", nullptr, false, "box Erro: Senha do usuário inválida."},
        {"no settings file", false, "senha", nullptr, false,
         "box Erro: Erro ao receber arquivo de configurações."},
        {"representative password", false, "senha", "outra", false, "box Erro: Senha do usuário inválida."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui = RecordingUi();
        std::filesystem::remove_all(server.home() / "vesto");
        if (!c.remove_vesto) std::filesystem::create_directory(server.home() / "vesto");
        Configure(3, c.head_office, c.password);
        if (c.published) Publish("03_config.adm", c.published);
        bool completed = !RunOnce();
        EXPECT_EQ(completed, c.box.starts_with("box Aviso"));

        Lines closing = Closing();
        ASSERT_EQ(ui.boxes.size(), 1u);
        ASSERT_GT(ui.timeline.size(), closing.size() + 1);
        Lines tail(ui.timeline.end() - static_cast<std::ptrdiff_t>(closing.size()) - 1, ui.timeline.end());
        Lines expected = completed ? Join({closing, {c.box}}) : Join({{c.box}, closing});
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(ui.boxes[0].icon, completed ? BoxIcon::Exclamation : BoxIcon::Stop);
        EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
    }
}

TEST_F(Run, WithoutASettingsRecordTheRunEndsAtOnceAfterTheTablesAreReady) {
    // As the progress window runs it: the local tables are opened (and made) first.
    EXPECT_FALSE(RunProgress(ui, RunOptions()));
    for (const char* file :
         {"dados/clientes.tps", "dados/pedidos.tps", "dados/peditens.tps", "dados/vestocfg.tps"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(ui.history, Lines{"Lendo arquivo de configuração..."});
    EXPECT_EQ(Boxes(), Lines{"Erro: Erro (33 ao ler arquivo de configuração."});
    EXPECT_TRUE(server.commands().empty()) << "nothing reached the server";
}

TEST_F(Run, TrailingBlanksOfTheServerNameAreNotShown) {
    Configure(0, true, "pxlvoqremta", Server() + "   ");
    EXPECT_FALSE(RunOnce());
    EXPECT_EQ(ui.history[4], "Conectando a " + Server() + "...");
    EXPECT_EQ(ui.captions, Lines{"Conectado a " + Server()});
}

// The FTP accounts were set up with the stored bytes of the name and password (Windows-1252), so these go
// to the server unchanged: a server that takes each byte as one character logs in a user whose name and
// password have accents, while the window's texts stay UTF-8.
TEST_F(Run, AccentedFtpLoginReachesTheServerAsTheStoredBytes) {
    FtpServerOptions options;
    options.user = "jo\xe3o";
    options.password = "a\xe7"
                       "a\xed";
    options.encoding = "latin-1";
    FtpTestServer single_byte(options);
    ASSERT_TRUE(single_byte.running()) << single_byte.error();
    std::filesystem::create_directory(single_byte.home() / "vesto");
    ConfigForm typed{0, true, "A", single_byte.address(), "joão", "açaí", "pxlvoqremta"};
    ASSERT_TRUE(StoreConfigForm(ui, typed));
    tables::Settings stored;
    ASSERT_EQ(ReadSettings(stored), 0);
    ASSERT_EQ(stored.FTP_USER.view(), "jo\xe3o");
    ASSERT_EQ(stored.FTP_SENHA.view(), "a\xe7"
                                       "a\xed");

    EXPECT_FALSE(RunOnce());
    // The TLS that a new configuration tries is not offered: the last box says the login went in clear.
    EXPECT_EQ(Boxes(), Lines{std::string("Aviso: Comunicação concluída com sucesso.|") + kWithoutTlsText});
    // The server's log holds the lines as it decoded them (after the TLS that a new configuration tries).
    Lines commands = single_byte.commands();
    auto user = std::find(commands.begin(), commands.end(), "USER joão");
    ASSERT_NE(user, commands.end());
    ASSERT_NE(user + 1, commands.end());
    EXPECT_EQ(user[1], "PASS açaí");
}

// A settings file that is no sound table of its layout came from outside: its box ends the run (not the
// program), the connection is closed, and no password message follows. A table with a trigger is refused
// like one of garbage.
TEST_F(Run, RepresentativeSettingsFileThatIsNoTableEndsTheRunAfterClosing) {
    Configure(7, false, "senha");
    Publish("07_config.adm", "senha");
    const std::string published = ReadBytes(server.home() / "vesto" / "07_config.adm");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((server.home() / "vesto" / "07_config.adm").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TRIGGER T AFTER UPDATE ON CFGCOM BEGIN SELECT 1; END", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string with_trigger = ReadBytes(server.home() / "vesto" / "07_config.adm");
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } const cases[] = {{"garbage", std::string(4096, '\x5a'), 90}, {"a trigger", with_trigger, 36}};
    for (const Case& c : cases) {
        ui = RecordingUi();
        WriteBytes(server.home() / "vesto" / "07_config.adm", c.bytes);
        EXPECT_TRUE(RunOnce()) << c.what;
        EXPECT_EQ(ui.history, Join({Opening(),
                                    {"Recebendo arquivo 07_config.adm para " + Server() + "...",
                                     "Arquivo de configurações recebido com sucesso."},
                                    Closing()}));
        EXPECT_EQ(Boxes(), Lines{"Erro: Erro (" + std::to_string(c.code) +
                                 ") ao abrir o arquivo: " + std::string(kRepresentativeConfigFile)})
            << c.what;
        EXPECT_FALSE(ui.ended);
        EXPECT_FALSE(std::filesystem::exists(kRepresentativeConfigFile));
    }
}

} // namespace
} // namespace orvan::testing
