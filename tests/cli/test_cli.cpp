// orvancom-cli as a user runs it: from a fresh folder, the configuration's checks line by line, a run
// without settings, and completed and failed runs against a real FTP server, with the exit status,
// standard output (history) and standard error (message boxes).
#include "common/log.h"
#include "cp1252.h"
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "run/run_lock.h"
#include "security/keys.h"
#include "settings/ftp_tls_settings.h"
#include "settings/representatives.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"
#include "tls_certificates.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvan::testing {
namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs orvancom-cli with the arguments in the current folder, with `input` on its standard input.
Result Cli(const std::string& args, const std::string& input = "") {
    WriteBytes("cli.in", input);
    std::string command = std::string(ORVANCOM_CLI) + " " + args + " <cli.in >cli.out 2>cli.err";
    int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes("cli.out"), ReadBytes("cli.err")};
    for (const char* file : {"cli.in", "cli.out", "cli.err"}) std::filesystem::remove(file);
    return r;
}

// The command that configures a head office against the test server (the FTP account and the head office's
// fixed password), with `extra` options after it.
std::string HeadOfficeConfig(const FtpTestServer& server, const std::string& extra = "") {
    return "config --admin --server " + server.address() +
           " --user vendas --ftp-password segredo --password pxlvoqremta" +
           (extra.empty() ? "" : " " + extra);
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
    ASSERT_EQ(Cli("-C matriz " + HeadOfficeConfig(server)).status, 0);

    // Without tandro.cfg the head office is told that no database is configured, and goes on.
    const std::string no_database = "Aviso: Banco de dados não configurado!\n";
    Result done = Cli("-C matriz run --send --companies");
    EXPECT_EQ(done.status, 0) << done.err;
    // The test server offers no TLS, which a new configuration tries: the last box says the login went in
    // clear.
    EXPECT_EQ(done.err, no_database +
                            "Aviso: Comunicação concluída com sucesso.\n"
                            "A conexão com o servidor foi feita sem TLS: a senha da conta do FTP passou sem "
                            "criptografia.\n");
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
    ASSERT_EQ(Cli(HeadOfficeConfig(server, "--tls off")).status, 0);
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

// The stored TLS settings, as the run reads them.
FtpTls StoredTls() { return ReadFtpTlsSettings(FtpTls{FtpTlsMode::Off, "(none)"}); }

// A new configuration tries TLS; --tls and --ca-file change what is stored and stay when not given; an
// installation from before TLS (a settings record without TLS settings) keeps connecting without.
TEST(Cli, ConfigStoresTheConnectionsSecurityAndKeepsItWhenNotGiven) {
    WorkFolder folder;
    TlsTestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error();
    std::filesystem::copy_file(certificates.ca(), "empresa.pem");
    const std::string config = "config --id 5 --server ftp.exemplo --ftp-password segredo --password senha";

    ASSERT_EQ(Cli(config).status, 0);
    EXPECT_EQ(StoredTls().mode, FtpTlsMode::Try);
    EXPECT_EQ(StoredTls().ca_file, "");

    // A relative CA file is stored as the whole path, so that a run from any folder finds it.
    Result require = Cli(config + " --tls require --ca-file empresa.pem");
    ASSERT_EQ(require.status, 0) << require.err;
    EXPECT_EQ(StoredTls().mode, FtpTlsMode::Require);
    EXPECT_EQ(StoredTls().ca_file, (folder.path() / "empresa.pem").string());
    ASSERT_EQ(Cli(config).status, 0);
    EXPECT_EQ(StoredTls().mode, FtpTlsMode::Require) << "kept without --tls";
    EXPECT_EQ(StoredTls().ca_file, (folder.path() / "empresa.pem").string()) << "kept without --ca-file";
    ASSERT_EQ(Cli(config + " --ca-file ''").status, 0);
    EXPECT_EQ(StoredTls().ca_file, "") << "back to the system's authorities";

    // Refused, one line each, nothing stored.
    Result refused = Cli(config + " --tls sim --ca-file faltando.pem");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "TLS: \"sim\" não é off, try nem require.\n"
                           "Certificados da autoridade (CA): não há certificado PEM que se possa ler em " +
                               (folder.path() / "faltando.pem").string() + ".\n");
    WriteBytes("chave.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(Cli(config + " --ca-file chave.pem").status, 2) << "a PEM file without a certificate";
    EXPECT_EQ(StoredTls().mode, FtpTlsMode::Require);

    // An installation configured before TLS existed: its record stays without TLS when reconfigured.
    std::filesystem::remove(kConnectionSettingsFile);
    ASSERT_EQ(Cli(config).status, 0);
    EXPECT_EQ(StoredTls().mode, FtpTlsMode::Off);
}

// Passwords from files and from standard input, never from the command line: the first line without its
// line end, blanks kept; a password given both ways, two from standard input and a file that cannot be
// read are refused.
TEST(Cli, ConfigReadsPasswordsFromFilesAndStandardInput) {
    WorkFolder folder;
    const std::string config = "config --id 5 --server ftp.exemplo";
    WriteBytes("ftp.senha", "se gredo \r\nsegunda linha\n");
    Result r = Cli(config + " --ftp-password-file ftp.senha --password-file -", "minha senha\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(StoredSettings().FTP_SENHA.view(), "se gredo ");
    EXPECT_EQ(StoredSettings().SENHA_USUARIO.view(), "minha senha");

    std::filesystem::create_directory("outra");
    WriteBytes("outra/usuario.senha", "outrasenha");
    Result relative =
        Cli("-C outra " + config + " --ftp-password-file - --password-file usuario.senha", "s2");
    ASSERT_EQ(relative.status, 0) << relative.err;

    Result refused =
        Cli(config + " --ftp-password x --ftp-password-file ftp.senha --password-file falta.senha");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "Senha para acesso FTP: use --ftp-password ou --ftp-password-file, não os dois.\n"
                           "Senha do usuário: não foi possível ler falta.senha.\n");
    Result both = Cli(config + " --ftp-password-file - --password-file -", "a\nb\n");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "Senha do usuário: só uma senha pode vir da entrada padrão (-).\n");
    Result empty = Cli(config + " --ftp-password-file - --password senha", "");
    EXPECT_EQ(empty.err, "Senha para acesso FTP: não pode ficar vazia (--ftp-password).\n");
    EXPECT_EQ(StoredSettings().SENHA_USUARIO.view(), "minha senha") << "nothing stored";
}

mode_t Mode(const std::filesystem::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The settings record (with the passwords), the keys and the working folders are the owner's alone: made
// so, and an installation from before, made with the usual permissions, or loosened by a restore, is
// tightened at the start of its next run, which also removes what a killed run left sealed or opened.
TEST(Cli, SettingsKeysAndWorkingFoldersAreReadableByTheOwnerOnly) {
    WorkFolder folder;
    ASSERT_EQ(Cli("config --id 5 --server 127.0.0.1:1 --ftp-password segredo --password senha").status, 0);
    EXPECT_EQ(Mode(tables::kVestocfg.path), 0600u);
    EXPECT_EQ(Mode("tmp"), 0700u);

    ASSERT_EQ(Cli("keys init").status, 0);
    EXPECT_EQ(Mode(std::string(kKeyPairFile)), 0600u);
    EXPECT_EQ(Mode("chaves"), 0700u);

    // A restore from a backup that loosened everything, and a run killed while it sealed and opened files.
    chmod(std::string(tables::kVestocfg.path).c_str(), 0644);
    chmod(std::string(kKeyPairFile).c_str(), 0644);
    for (const char* open_folder : {"tmp", "dados", "bkp", "chaves"}) chmod(open_folder, 0755);
    WriteBytes("tmp/05_20261213_104951.usr.selado", "x");
    WriteBytes("tmp/05_20261213_104951.adm.aberto", "pacote em claro");
    EXPECT_EQ(Cli("run").status, 1); // no server on port 1: the run fails, after the start
    EXPECT_EQ(Mode(tables::kVestocfg.path), 0600u);
    EXPECT_EQ(Mode(std::string(kKeyPairFile)), 0600u);
    for (const char* folder_name : {"tmp", "dados", "bkp", "chaves"})
        EXPECT_EQ(Mode(folder_name), 0700u) << folder_name;
    EXPECT_FALSE(std::filesystem::exists("tmp/05_20261213_104951.usr.selado"));
    EXPECT_FALSE(std::filesystem::exists("tmp/05_20261213_104951.adm.aberto"));
}

// Explicit TLS in whole runs: Require against a server without TLS fails with a box that says why, and so
// does a certificate that the configured authority did not sign; with the right authority the run
// completes over TLS, and Try against a server without TLS completes in clear.
TEST(Cli, RunsOverTlsAndExplainWhyTheyRefuseAServer) {
    TlsTestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error();
    FtpTestServer plain;
    FtpServerOptions tls_options;
    tls_options.tls_cert = certificates.server();
    tls_options.tls_required = true;
    FtpTestServer secure(tls_options);
    for (FtpTestServer* server : {&plain, &secure}) {
        ASSERT_TRUE(server->running()) << server->error();
        std::filesystem::create_directory(server->home() / "vesto");
    }
    WorkFolder folder;
    auto configure = [&](const FtpTestServer& server, const std::string& tls) {
        Result r = Cli(HeadOfficeConfig(server, tls));
        ASSERT_EQ(r.status, 0) << r.err;
    };
    const std::string no_database = "Aviso: Banco de dados não configurado!\n";

    configure(plain, "--tls require");
    Result refused = Cli("run");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, no_database + "Erro: Erro (64) ao conectar " + plain.address() +
                               "\nO servidor não oferece conexão segura (TLS), que a configuração exige.\n"
                               "Motivo: o servidor não aceitou a conexão segura (TLS) (500 Command \"AUTH\" "
                               "not understood.).\n"
                               "orvancom-cli: comunicação não concluída.\n");

    configure(secure, "--tls require --ca-file " + certificates.other_ca());
    Result untrusted = Cli("run");
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_EQ(untrusted.err, no_database + "Erro: Erro (60) ao conectar " + secure.address() +
                                 "\nO certificado do servidor não foi reconhecido: não é assinado por uma "
                                 "autoridade confiável (" +
                                 certificates.other_ca() +
                                 ") ou não é deste servidor.\n"
                                 "Motivo: o certificado do servidor não foi reconhecido.\n"
                                 "orvancom-cli: comunicação não concluída.\n");

    configure(secure, "--ca-file " + certificates.ca());
    Result done = Cli("run --send");
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, no_database + "Aviso: Comunicação concluída com sucesso.\n");

    configure(plain, "--tls try --ca-file ''");
    Result clear = Cli("run --send");
    EXPECT_EQ(clear.status, 0) << clear.err;
    // In clear, and said so in the run's last box and by the status, which connects as the runs do.
    EXPECT_NE(clear.err.find(std::string("com sucesso.\n") + kWithoutTlsText), std::string::npos)
        << clear.err;
    Result status = Cli("status");
    EXPECT_NE(status.out.find("(servidor consultado, sem TLS)\n" + std::string(kWithoutTlsText)),
              std::string::npos)
        << status.out;
    std::string log = ReadBytes(kLogFileName);
    EXPECT_NE(log.find("Conex\xe3o protegida por TLS"), std::string::npos) << log;
    EXPECT_NE(log.find("O servidor n\xe3o oferece TLS; a conex\xe3o segue sem criptografia."),
              std::string::npos);
}

// Starts orvancom-cli with `args` in the current folder, its standard input from a pipe whose writing end
// comes back in `input` (-1 for none); its pid.
pid_t StartCli(const std::vector<std::string>& args, int* input) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[0]);
    if (input) *input = fds[1];
    else close(fds[1]);
    return pid;
}

// What any user of the machine reads of a process (ps, /proc/PID/cmdline), and its environment.
std::string ProcessTexts(pid_t pid) {
    std::string proc = "/proc/" + std::to_string(pid);
    return ReadBytes(proc + "/cmdline") + "\n" + ReadBytes(proc + "/environ");
}

// The documented way to configure and to schedule never shows a password to the other users of the
// machine: config reads them from a file and standard input, and the run of the systemd unit, caught while
// it logs in, carries none on its command line or in its environment.
TEST(Cli, NoPasswordOfAConfigOrAScheduledRunShowsInTheProcessList) {
    FtpServerOptions options;
    options.stall_on = "USER"; // the run stays at its login until it is ended
    FtpTestServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    WorkFolder folder;
    WriteBytes("ftp.senha", "segredo\n");

    int input = -1;
    pid_t config = StartCli({ORVANCOM_CLI, "config", "--id", "5", "--server", server.address(), "--user",
                             "vendas", "--ftp-password-file", "ftp.senha", "--password-file", "-"},
                            &input);
    ASSERT_GT(config, 0);
    // It waits for the line on its input, as long as the test likes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string shown;
    while ((shown = ProcessTexts(config)).find("--password-file") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "orvancom-cli config did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(write(input, "minhasenha\n", 11), 11);
    close(input);
    int status = 0;
    ASSERT_EQ(waitpid(config, &status, 0), config);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(StoredSettings().SENHA_USUARIO.view(), "minhasenha");
    EXPECT_EQ(shown.find("segredo"), std::string::npos);
    EXPECT_EQ(shown.find("minhasenha"), std::string::npos);

    // The unit's command line, as systemd starts it for this folder with no run options.
    std::ifstream unit(ORVANCOM_SYSTEMD_SERVICE);
    std::string exec;
    for (std::string line; std::getline(unit, line);)
        if (line.starts_with("ExecStart=")) exec = line.substr(10);
    ASSERT_EQ(exec, "/usr/bin/orvancom-cli -C %f run $ORVANCOM_RUN_OPTIONS");
    pid_t run = StartCli({ORVANCOM_CLI, "-C", folder.path().string(), "run"}, nullptr);
    ASSERT_GT(run, 0);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.commands().empty() || server.commands().back() != "STALLED") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never reached the login";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    shown = ProcessTexts(run);
    kill(run, SIGKILL);
    waitpid(run, &status, 0);
    EXPECT_NE(shown.find("run"), std::string::npos) << "the process was not read while it ran";
    EXPECT_EQ(shown.find("segredo"), std::string::npos);
    EXPECT_EQ(shown.find("minhasenha"), std::string::npos);
}

// The representatives of the head office's table; none when there is no table.
std::vector<tables::Representative> StoredRepresentatives() {
    if (!std::filesystem::exists(tables::kRepresentante.path)) return {};
    store::Table table(tables::kRepresentante);
    EXPECT_EQ(table.open(), 0);
    return ReadRepresentatives(table);
}

const std::string kHeadOffice =
    "config --admin --server ftp.exemplo --ftp-password segredo --password pxlvoqremta";

TEST(Cli, RepresentativesAreAddedChangedAndListedAtTheHeadOffice) {
    WorkFolder folder;
    ASSERT_EQ(Cli(kHeadOffice).status, 0);
    WriteBytes("senha", "s\xc3\xa9nha01\r\nsegunda linha\n");
    Result added = Cli("representative add --id 5 --name 'João Sá' --points B --password-file senha");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Representante 05 cadastrado em dados/represen.tps.\n");
    ASSERT_EQ(Cli("representative add --id 12 --name Bruno --password-file -", "bruno02\n").status, 0);

    std::vector<tables::Representative> reps = StoredRepresentatives();
    ASSERT_EQ(reps.size(), 2u);
    EXPECT_EQ(reps[0].ID, 5);
    EXPECT_EQ(reps[0].NOME.view(), "Jo\xe3o S\xe1") << "stored in Windows-1252";
    EXPECT_EQ(reps[0].SENHA.view(), "s\xe9nha01") << "the first line, without its line end";
    EXPECT_EQ(reps[0].LIB_COMUNICA, 1);
    EXPECT_EQ(reps[0].ULT_PONTO_INSTALACAO.view(), "B");
    EXPECT_EQ(reps[1].SENHA.view(), "bruno02");
    EXPECT_EQ(reps[1].ULT_PONTO_INSTALACAO.view(), "") << "a single installation";

    Result taken = Cli("representative add --id 5 --name Outro --password-file senha");
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("o representante 05 já está cadastrado"), std::string::npos) << taken.err;
    Result missing = Cli("representative set --id 6 --disable");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("o representante 06 não está cadastrado"), std::string::npos) << missing.err;

    Result changed = Cli("representative set --id 5 --disable --points ''");
    ASSERT_EQ(changed.status, 0) << changed.err;
    reps = StoredRepresentatives();
    EXPECT_EQ(reps[0].LIB_COMUNICA, 0);
    EXPECT_EQ(reps[0].ULT_PONTO_INSTALACAO.view(), "");
    EXPECT_EQ(reps[0].NOME.view(), "Jo\xe3o S\xe1") << "what is not given stays";
    EXPECT_EQ(reps[0].SENHA.view(), "s\xe9nha01");

    Result list = Cli("representative list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("05  João Sá"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("comunicação desligada  uma instalação  senha definida"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("12  Bruno"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("bruno02"), std::string::npos) << "passwords are never shown";
}

TEST(Cli, RepresentativeValuesAreCheckedOneLineEachAndNothingIsStored) {
    WorkFolder folder;
    ASSERT_EQ(Cli(kHeadOffice).status, 0);
    WriteBytes("senha", "   \n");
    Result r = Cli("representative add --id 100 --name 'Ōta' --points K --password-file senha");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ID Representante: um número de 1 a 99 (--id N).\n"
                     "Nome: tem caracteres que o Windows-1252 não representa.\n"
                     "Pontos de instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!\n"
                     "Senha do usuário: não pode ficar em branco (--password-file).\n");
    EXPECT_EQ(Cli("representative add --id 5 --name Ana </dev/null").status, 2) << "no password";
    EXPECT_EQ(Cli("representative add --id 5 --name Ana --password-file nao-existe").status, 2);
    EXPECT_EQ(Cli("representative set --id 5").status, 2) << "nothing to change";
    EXPECT_EQ(Cli("representative set --id 5 --enable --disable").status, 2);
    EXPECT_EQ(Cli("representative remove --id 5").status, 2);
    EXPECT_TRUE(StoredRepresentatives().empty());
}

TEST(Cli, RepresentativesAreRefusedAtARepresentativesInstallationAndWhileARunHoldsTheFolder) {
    WorkFolder folder;
    WriteBytes("senha", "senha\n");
    const std::string add = "representative add --id 5 --name Ana --password-file senha";
    Result fresh = Cli(add);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("não há configuração"), std::string::npos) << fresh.err;

    ASSERT_EQ(Cli("config --id 5 --server ftp.exemplo --ftp-password segredo --password senha").status, 0);
    Result at_representative = Cli(add);
    EXPECT_EQ(at_representative.status, 1);
    EXPECT_NE(at_representative.err.find("esta pasta não é da matriz"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tables::kRepresentante.path));

    ASSERT_EQ(Cli(kHeadOffice).status, 0);
    {
        RecordingUi ui;
        RunLock run; // a run in the folder
        ASSERT_TRUE(run.acquire(ui));
        Result locked = Cli(add);
        EXPECT_EQ(locked.status, 1);
        EXPECT_EQ(locked.err, std::string("Erro: ") + kRunLockedMessage + "\n");
    }
    EXPECT_TRUE(StoredRepresentatives().empty());
    EXPECT_EQ(Cli(add).status, 0) << "once the run is over";
}

// Nobody is there to answer a question box: its first button is taken and shown after it. A table whose
// key was lost asks whether to rebuild it; the answer Yes rebuilds it and the run completes.
TEST(Cli, AQuestionIsAnsweredWithItsFirstButton) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directory(server.home() / "vesto");
    WorkFolder folder;
    ASSERT_EQ(Cli(HeadOfficeConfig(server, "--tls off")).status, 0);
    ASSERT_EQ(Cli("run").status, 0); // makes the tables
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("dados/clientes.tps", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX KEYCGC", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    Result r = Cli("run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Aviso: Banco de dados não configurado!\n"
                     "Invalid Key: dados/clientes.tps key file is invalid.  Do you want to rebuild the key?\n"
                     "(Sim)\n"
                     "Aviso: Comunicação concluída com sucesso.\n");
    store::Table clients(tables::kClientes);
    EXPECT_EQ(clients.open(), 0) << "the key was rebuilt";
}

TEST(Cli, HelpOnEachCommand) {
    for (const char* args :
         {"--help", "config --help", "run --help", "representative --help", "status --help"}) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("Uso: orvancom-cli"), std::string::npos) << args;
    }
    EXPECT_EQ(Cli("run --bogus").status, 2);
}

// The keys commands as a person enrols a network and takes a laptop out of it: show never makes a pair
// (init does, once, and holds the connection to TLS), and prints the key alone on stdout with its
// fingerprint beside; trust takes only a well-formed name and a whole key, never replaces another key
// without --replace (showing both fingerprints) and never takes a revoked key back; revoke takes a key out
// of use; list shows both.
TEST(Cli, KeysInitShowTrustReplaceRevokeAndList) {
    WorkFolder folder;
    Result none = Cli("keys show");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("orvancom-cli keys init"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(kKeyPairFile)) << "show makes no pair";

    Result made = Cli("keys init");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(made.out.find('\n'), made.out.size() - 1) << "one line: " << made.out;
    const std::string key = made.out.substr(0, made.out.size() - 1);
    const std::string print = KeyFingerprint(*ParsePublicKey(key));
    ASSERT_EQ(print.size(), 19u) << print;
    EXPECT_NE(made.err.find("Impressão digital: " + print), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("passa a exigir TLS"), std::string::npos) << made.err;
    EXPECT_EQ(ReadFtpTlsSettings(FtpTls{}).mode, FtpTlsMode::Require);
    EXPECT_EQ(Cli("keys show").out, made.out);
    EXPECT_EQ(Cli("keys init").status, 1) << "init never replaces a pair";
    EXPECT_EQ(Cli("keys show").out, made.out);

    const std::string other = PublicKeyText(KeyPair::generate().pub),
                      third = PublicKeyText(KeyPair::generate().pub);
    const std::string other_print = KeyFingerprint(*ParsePublicKey(other));
    struct Case {
        std::string args;
        int status;
        std::string says; // on stdout or stderr
    } cases[] = {
        {"keys trust --representative 01A " + key, 0, "Chave de 01A cadastrada (impressão digital " + print},
        {"keys trust --representative 01A " + key, 0, "A chave de 01A já estava cadastrada"},
        {"keys trust --representative 01A " + other, 1,
         "01A já tem outra chave cadastrada.\n  cadastrada: " + print + "\n  nova:       " + other_print},
        {"keys trust --replace --representative 01A " + other, 0,
         "A chave anterior (impressão digital " + print + ") deixou de valer."},
        {"keys trust --representative 02 " + key, 0, "Chave de 02 cadastrada"},
        {"keys revoke --representative 02", 0, "Chave de 02 (impressão digital " + print + ") revogada"},
        {"keys revoke --representative 02", 1, "não há chave cadastrada para 02"},
        {"keys trust --representative 03 " + key, 1, "a chave " + print + " foi revogada"},
        {"keys trust --representative 02 " + third, 0, "Chave de 02 cadastrada"}, // no --replace needed
        {"keys trust --head-office " + other, 0, "Chave de matriz cadastrada"},
        {"keys trust --representative 1A " + key, 2, "não é um representante"},
        {"keys trust --representative 01K " + key, 2, ""},
        {"keys trust --representative matriz " + key, 2, ""},
        {"keys trust --representative 03 " + key.substr(0, key.size() - 2), 2, "a chave não é válida"},
        {"keys trust --representative 03", 2, ""},
        {"keys trust 03 " + key, 2, ""},
        {"keys revoke --representative matriz", 2, ""},
        {"keys forget", 2, ""},
    };
    for (const Case& c : cases) {
        Result r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.args << "\n" << r.out << r.err;
    }
    Result listed = Cli("keys list");
    EXPECT_EQ(listed.status, 0);
    auto line = [](const std::string& name, const std::string& k) {
        std::string padded = name;
        padded.resize(6, ' ');
        return padded + " " + k + "  " + KeyFingerprint(*ParsePublicKey(k));
    };
    EXPECT_EQ(listed.out, line("01A", other) + "\n" + line("02", third) + "\n" + line("matriz", other) +
                              "\n" + line("02", key) + "  revogada\n");
}

} // namespace
} // namespace orvan::testing
