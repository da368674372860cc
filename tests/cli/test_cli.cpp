// orvancom-cli as a user runs it: from a fresh folder, the configuration's checks line by line, a run
// without settings, and completed and failed runs against a real FTP server, with the exit status,
// standard output (history) and standard error (message boxes).
#include "common/log.h"
#include "cp1252.h"
#include "ftp_test_server.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"
#include "work_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace orvan::testing {
namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs orvancom-cli with the arguments in the current folder.
Result Cli(const std::string& args) {
    std::string command = std::string(ORVANCOM_CLI) + " " + args + " >cli.out 2>cli.err";
    int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes("cli.out"), ReadBytes("cli.err")};
    std::filesystem::remove("cli.out");
    std::filesystem::remove("cli.err");
    return r;
}

TEST(Cli, FreshFolderRunSaysHowToConfigure) {
    WorkFolder folder;
    Result r = Cli("run");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("orvancom-cli config --id N"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    for (const char* name : {"dados", "tmp", "bkp"}) EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
}

TEST(Cli, ConfigExplainsEveryFailingCheckInTheWindowsOrderAndStoresNothing) {
    WorkFolder folder;
    Result r = Cli("config --point c --password '   ' --user " + std::string(20, 'u') + " --data-folder " +
                   std::string(200, 'd'));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ID Representante: um representante precisa de um número de 1 a 99 (--id N), ou --admin para a "
              "matriz.\n"
              "Ponto de Instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!\n"
              "Servidor FTP: não pode ficar vazio (--server).\n"
              "Usuario do servidor FTP: no máximo 19 caracteres.\n"
              "Senha para acesso FTP: não pode ficar vazia (--ftp-password).\n"
              "Senha do usuário: não pode ficar em branco (--password).\n"
              "Pasta de dados: no máximo 199 caracteres.\n");
    EXPECT_FALSE(std::filesystem::exists(tables::kVestocfg.path));
}

// The stored settings record.
tables::Settings StoredSettings() {
    tables::Settings record;
    EXPECT_EQ(ReadSettings(record), 0);
    return record;
}

TEST(Cli, ConfigPointIsBlankWithoutPointAndOneLetterAToJWhenGiven) {
    WorkFolder folder;
    const std::string rest = " --server ftp.exemplo --ftp-password segredo --password senha";
    ASSERT_EQ(Cli("config --id 5 --point J" + rest).status, 0);
    EXPECT_EQ(StoredSettings().PONTO_INSTALACAO.view(), "J");

    // A single installation of the representative: no point, and the stored one does not stay.
    Result single = Cli("config --id 5" + rest);
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(StoredSettings().PONTO_INSTALACAO.view(), "");
    EXPECT_EQ(StoredSettings().ID_REPRESENTANTE, 5);

    for (const std::string point : {"K", "a", "AB", ""}) {
        Result r = Cli("config --id 6 --point '" + point + "'" + rest);
        EXPECT_EQ(r.status, 2) << point;
        EXPECT_EQ(r.err, "Ponto de Instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!\n")
            << point;
        EXPECT_EQ(StoredSettings().ID_REPRESENTANTE, 5) << "nothing stored for " << point;
    }
}

// A port past 65535, a user in the server's place and line breaks in the login are refused, one line each,
// and the stored record stays as it was.
TEST(Cli, ConfigRefusesServerPortAndLoginTheRunCouldNotUse) {
    WorkFolder folder;
    ASSERT_EQ(Cli("config --id 5 --server ftp.exemplo:2121 --ftp-password segredo --password senha").status,
              0);
    Result r = Cli("config --id 6 --server vendas@ftp.exemplo --user \"$(printf 'ven\\ndas')\" "
                   "--ftp-password \"$(printf 'se\\r\\ngredo')\" --password senha");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "Servidor FTP: informe só o nome ou o endereço do servidor, e :PORTA se for outra que 21 (sem "
              "usuário, \"@\", \"/\" ou espaços).\n"
              "Usuario do servidor FTP: não pode ter quebra de linha.\n"
              "Senha para acesso FTP: não pode ter quebra de linha.\n");
    Result port = Cli("config --id 6 --server ftp.exemplo:99999 --ftp-password segredo --password senha");
    EXPECT_EQ(port.status, 2);
    EXPECT_EQ(port.err, "Servidor FTP: a porta tem que estar entre 1 e 65535.\n");
    EXPECT_EQ(StoredSettings().ID_REPRESENTANTE, 5) << "nothing stored";
    EXPECT_EQ(StoredSettings().FTP_SERVER.view(), "ftp.exemplo:2121");
}

TEST(Cli, ConfigDataFolderIsStoredInWindows1252OrKeptWhenNotGiven) {
    WorkFolder folder;
    const std::string config = "config --admin --server ftp.exemplo --ftp-password segredo --password senha";
    ASSERT_EQ(Cli(config + " --data-folder /srv/gestão").status, 0);
    EXPECT_EQ(StoredSettings().PASTA_DADOS.view(), "/srv/gest\xe3o");
    ASSERT_EQ(Cli(config).status, 0);
    EXPECT_EQ(StoredSettings().PASTA_DADOS.view(), "/srv/gest\xe3o") << "kept without --data-folder";

    struct Case {
        std::string folder;  // as given, UTF-8
        std::string stored;  // Windows-1252; the folder of before when refused
        std::string refusal; // standard error
    };
    const std::string longest = "/" + std::string(197, 'p') + "\xc3\xa7"; // 199 characters, 200 bytes
    const Case cases[] = {
        {longest, "/" + std::string(197, 'p') + "\xe7", ""},
        {"/mnt/€ dados", "/mnt/\x80 dados", ""},
        {"", "", ""},
        {longest + "x", "", "Pasta de dados: no máximo 199 caracteres.\n"},
        {"/srv/Āgua", "", "Pasta de dados: tem caracteres que o Windows-1252 não representa.\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Cli(config + " --data-folder /antes").status, 0);
        Result r = Cli(config + " --data-folder '" + c.folder + "'");
        EXPECT_EQ(r.err, c.refusal) << c.folder;
        EXPECT_EQ(r.status, c.refusal.empty() ? 0 : 2) << c.folder;
        EXPECT_EQ(StoredSettings().PASTA_DADOS.view(), c.refusal.empty() ? c.stored : "/antes") << c.folder;
    }
}

TEST(Cli, ConfigOfAHeadOfficeStoresRepresentativeZero) {
    WorkFolder folder;
    Result r =
        Cli("config --admin --id 42 --server ftp.exemplo --ftp-password segredo --password pxlvoqremta");
    ASSERT_EQ(r.status, 0) << r.err;
    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    EXPECT_EQ(record.ADMINISTRADOR, 1);
    EXPECT_EQ(record.ID_REPRESENTANTE, 0);
    EXPECT_EQ(record.FTP_USER.view(), "");
    EXPECT_EQ(record.CD_PRECO, 2);
}

TEST(Cli, ConfigOverwritesTheEditedFieldsAndKeepsTheOthers) {
    WorkFolder folder;
    ASSERT_EQ(
        Cli("config --id 5 --point A --server ftp.exemplo --ftp-password segredo --password senha").status,
        0);
    {
        // What the head office and the sales application keep in the record besides the window's fields.
        store::Table table(tables::kVestocfg);
        ASSERT_EQ(table.open(), 0);
        ASSERT_EQ(table.set_physical(), 0);
        ASSERT_EQ(table.next(), 0);
        auto& r = table.rec<tables::Settings>();
        r.VERSAO = "3.1";
        r.NOME_USUARIO = "Jo\xe3o";
        r.CD_PRECO = 4;
        r.PASTA_DADOS = "/srv/dados";
        ASSERT_EQ(table.update(), 0);
    }
    ASSERT_EQ(Cli("config --id 9 --point B --server outro --user u --ftp-password s2 --password p2").status,
              0);
    store::Table table(tables::kVestocfg);
    ASSERT_EQ(table.open(), 0);
    EXPECT_EQ(table.count(), 1) << "one settings record, overwritten";
    ASSERT_EQ(table.set_physical(), 0);
    ASSERT_EQ(table.next(), 0);
    const auto& r = table.rec<tables::Settings>();
    EXPECT_EQ(r.ID_REPRESENTANTE, 9);
    EXPECT_EQ(r.PONTO_INSTALACAO.view(), "B");
    EXPECT_EQ(r.FTP_SERVER.view(), "outro");
    EXPECT_EQ(r.VERSAO.view(), "3.1");
    EXPECT_EQ(r.NOME_USUARIO.view(), "Jo\xe3o");
    EXPECT_EQ(r.CD_PRECO, 4) << "the price code is set only when the record is created";
    EXPECT_EQ(r.PASTA_DADOS.view(), "/srv/dados");
}

TEST(Cli, RunsInTheFolderGivenWithMinusCAndReportsTheOutcome) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directory(server.home() / "vesto");
    WorkFolder folder;
    std::filesystem::create_directory("matriz");
    ASSERT_EQ(Cli("-C matriz config --admin --server " + server.address() +
                  " --user vendas --ftp-password segredo --password pxlvoqremta")
                  .status,
              0);

    // Without tandro.cfg the head office is told that no database is configured, and goes on.
    const std::string no_database = "Aviso: Banco de dados não configurado!\n";
    Result done = Cli("-C matriz run --send --companies");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, no_database + "Aviso: Comunicação concluída com sucesso.\n");
    EXPECT_EQ(done.out.rfind("Lendo arquivo de configuração...\n", 0), 0u) << done.out;
    EXPECT_NE(done.out.find("Pronto para receber e transmitir arquivos...\n"), std::string::npos);
    std::string log = ReadBytes("matriz/orvancom.log");
    EXPECT_NE(log.find(" - Iniciado - Orvan 2008.C - Comunica\xe7\xe3o\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - S\xf3 Receber / N\xe3o Transmitir=0\r\n"), std::string::npos);
    EXPECT_NE(log.find(" - Atualizar todas as Empresas=1\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(kLogFileName)) << "nothing is written outside the -C folder";

    std::filesystem::remove(server.home() / "vesto");
    Result failed = Cli("-C matriz run");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, no_database +
                              "Erro: Erro ao trocar para a pasta \"vesto\".\n"
                              "Motivo: o servidor recusou o acesso (a pasta ou o arquivo não existe, ou "
                              "falta permissão) (550 No such file or directory.).\n"
                              "orvancom-cli: comunicação não concluída.\n");
}

// A representative's folder set up against the server, with the FTP password given.
void ConfigureRepresentative(const FtpTestServer& server, const std::string& ftp_password) {
    ASSERT_EQ(Cli("config --id 5 --server " + server.address() + " --user vendas --ftp-password " +
                  ftp_password + " --password senha")
                  .status,
              0);
}

std::string Cp1252(const char* text) { return utf8_to_cp1252(text); }

// The lines of orvancom.log without their date and time, in Windows-1252.
std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    std::string log = ReadBytes(kLogFileName);
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        texts.push_back(log.substr(start + 22, end - start - 22));
    return texts;
}

TEST(Cli, AFailedRunKeepsItsBoxAndAddsTheCauseInWordsOnStandardErrorAndInTheLog) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    WorkFolder folder;
    ConfigureRepresentative(server, "errada");

    Result r = Cli("run");
    EXPECT_EQ(r.status, 1);
    const std::string box = "Erro: Erro (67) ao conectar " + server.address();
    EXPECT_EQ(r.err, box +
                         "\nMotivo: usuário ou senha recusados pelo servidor (530 Authentication failed.).\n"
                         "orvancom-cli: comunicação não concluída.\n");
    std::vector<std::string> log = LogTexts();
    auto at = std::find(log.begin(), log.end(), box);
    ASSERT_NE(at, log.end()) << ReadBytes(kLogFileName);
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(at[1],
              Cp1252("Motivo: usuário ou senha recusados pelo servidor (530 Authentication failed.)."));
    EXPECT_EQ(log.back(), Cp1252("Resultado da comunicação: não concluída."));
}

TEST(Cli, EveryBoxAndTheOutcomeOfACompletedRunReachTheLog) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directory(server.home() / "vesto");
    WorkFolder folder;
    ASSERT_EQ(Cli("config --admin --server " + server.address() +
                  " --user vendas --ftp-password segredo --password pxlvoqremta")
                  .status,
              0);
    ASSERT_EQ(Cli("run").status, 0);
    std::vector<std::string> log = LogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), Cp1252("Aviso: Comunicação concluída com sucesso.")),
              log.end());
    EXPECT_EQ(log.back(), Cp1252("Resultado da comunicação: concluída."));
}

// Under systemd the journal reads a priority from the start of each line of its stream, which
// JOURNAL_STREAM names by device and inode: progress at info, the failure and its cause at error.
TEST(Cli, InTheJournalEachLineCarriesItsPriority) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    WorkFolder folder;
    ConfigureRepresentative(server, "errada");

    WriteBytes("journal", "");
    struct stat stream {};
    ASSERT_EQ(stat("journal", &stream), 0);
    std::string id = std::to_string(stream.st_dev) + ":" + std::to_string(stream.st_ino);
    std::string command = "JOURNAL_STREAM=" + id + " " + ORVANCOM_CLI + " run >>journal 2>&1";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    std::string journal = ReadBytes("journal");
    EXPECT_EQ(journal.rfind("<6>Lendo arquivo de configuração...\n", 0), 0u) << journal;
    for (std::string line :
         {"<6>Conectando a " + server.address() + "...\n",
          "<3>Erro: Erro (67) ao conectar " + server.address() + "\n",
          std::string("<3>Motivo: usuário ou senha recusados pelo servidor (530 Authentication "
                      "failed.).\n"),
          std::string("<3>orvancom-cli: comunicação não concluída.\n")})
        EXPECT_NE(journal.find(line), std::string::npos) << line << journal;
    // Every line has its prefix.
    for (size_t start = 0; start < journal.size(); start = journal.find('\n', start) + 1)
        EXPECT_EQ(journal[start], '<') << journal.substr(start, 40);

    // Another stream than the journal's (here the files of a redirection) gets the lines as they are.
    Result plain = Cli("run");
    EXPECT_EQ(plain.err.find("<3>"), std::string::npos) << plain.err;
}

TEST(Cli, EveryProgramPrintsThePackageVersionAndTheLibrariesNumber) {
    WorkFolder folder;
    struct Program {
        const char* name;
        std::string path;
    } programs[] = {{"orvancom-cli", ORVANCOM_CLI},
                    {"vnl", ORVANCOM_VNL},
#ifdef ORVANCOM_GUI_PROGRAM
                    {"orvancom", ORVANCOM_GUI_PROGRAM}
#endif
    };
    for (const Program& program : programs) {
        // No display: a program that tried to open a window would fail.
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program.path +
                              " --version >version.out 2>&1";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << program.name;
        EXPECT_EQ(ReadBytes("version.out"), std::string(program.name) + " " + ORVANCOM_VERSION +
                                                " (libvornelc32 1610, libvornelx32 1610)\n");
        std::filesystem::remove("version.out");
        // Nothing of an installation was made in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(".")) << program.name;
    }
}

TEST(Cli, HelpOnEachCommand) {
    for (const char* args : {"--help", "config --help", "run --help"}) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("Uso: orvancom-cli"), std::string::npos) << args;
    }
    EXPECT_EQ(Cli("run --bogus").status, 2);
}

} // namespace
} // namespace orvan::testing
