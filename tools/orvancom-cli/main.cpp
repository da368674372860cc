// orvancom-cli: the exchange program on a terminal, for unattended and scheduled runs. It works in the
// current folder, or in the one given with -C, exactly as orvancom works in the folder it was started in.
//
//   orvancom-cli [-C DIR] config --id N [--point L] --server HOST[:PORT] --user U
//                                (--ftp-password P | --ftp-password-file FILE)
//                                (--password S | --password-file FILE) [--admin] [--data-folder DIR]
//                                [--tls off|try|require] [--ca-file PEM]
//   orvancom-cli [-C DIR] run [--send] [--all-products] ... [--representative N]
//   orvancom-cli [-C DIR] keys init|show|list|trust|revoke|rotate ...  (keys_command.cpp)
//   orvancom-cli [-C DIR] representative list | add | set ...   (representative_command.cpp)
//   orvancom-cli [-C DIR] status [--json] [--overdue DAYS]        (status_command.cpp)
#include "commands.h"
#include "common/text.h"
#include "console.h"
#include "cp1252.h"
#include "options.h"
#include "orvancom_version.h"
#include "password_input.h"
#include "run/communication.h"
#include "services/archive_hooks.h"
#include "settings/config.h"
#include "settings/ftp_tls_settings.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"
#include "terminal_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvan;
using cli::ParseNumber;
using cli::ParseOptions;

// The exit status of a run that completed but received packages it did not load: kept aside in bkp/, or
// entries left on the server. Its last box on standard error lists them.
constexpr int kExitSetAside = 3;

constexpr const char* kUsage = "Uso: orvancom-cli [-C PASTA] COMANDO [OPÇÕES]\n"
                               "\n"
                               "Executa o orvancom sem janelas, na pasta atual ou na PASTA dada com -C.\n"
                               "\n"
                               "Comandos:\n"
                               "  config          cria ou substitui a configuração (dados/vestocfg.tps)\n"
                               "  run             executa uma comunicação com o servidor FTP\n"
                               "  representative  lista, cadastra e altera os representantes (matriz)\n"
                               "  status          a situação de cada instalação da rede (matriz)\n"
                               "  keys            chaves da rede segura\n"
                               "\n"
                               "Use \"orvancom-cli COMANDO --help\" para as opções de cada comando;\n"
                               "\"orvancom-cli --version\" mostra a versão do programa e das bibliotecas.\n";

constexpr const char* kConfigUsage =
    "Uso: orvancom-cli [-C PASTA] config --id N [--point L] --server SERVIDOR[:PORTA] [--user USUARIO]\n"
    "                  (--ftp-password SENHA | --ftp-password-file ARQUIVO)\n"
    "                  (--password SENHA | --password-file ARQUIVO) [--admin] [--data-folder PASTA]\n"
    "                  [--tls off|try|require] [--ca-file PEM] [--max-rate KBPS]\n"
    "\n"
    "Grava a configuração como a janela \"Configurações\", com as mesmas verificações e na mesma ordem.\n"
    "\n"
    "  --id N               ID Representante (1 a 99; ignorado com --admin, que grava 00)\n"
    "  --point L            Ponto de Instalação (uma letra de A a J); sem ele fica em branco: uma só\n"
    "                       instalação do representante. Com várias, cada uma usa a sua (A, B, ...)\n"
    "  --server S           Servidor FTP (até 39 caracteres; SERVIDOR:PORTA para outra porta que 21)\n"
    "  --user U             Usuario do servidor FTP (até 19 caracteres; pode ficar vazio)\n"
    "  --ftp-password P     Senha para acesso FTP (até 19 caracteres)\n"
    "  --ftp-password-file ARQUIVO\n"
    "                       a mesma senha, lida da primeira linha do ARQUIVO (\"-\": uma linha da entrada\n"
    "                       padrão), para que não apareça na linha de comando (ps)\n"
    "  --password S         Senha do usuário (até 20 caracteres)\n"
    "  --password-file ARQUIVO\n"
    "                       a senha do usuário, lida da mesma forma\n"
    "  --admin              Administrador do sistema (a matriz)\n"
    "  --data-folder PASTA  Pasta de dados da matriz, onde ficam portador.tps e auxiliar.tps (até 199\n"
    "                       caracteres do Windows-1252); sem ela fica a pasta já gravada\n"
    "  --tls off|try|require\n"
    "                       conexão segura (TLS explícito) com o servidor FTP: off, sem TLS; try, com TLS\n"
    "                       quando o servidor oferece; require, somente com TLS. Sem ela fica a já gravada;\n"
    "                       uma configuração nova usa try\n"
    "  --ca-file PEM        certificados da autoridade (CA) que assina o certificado do servidor, no lugar\n"
    "                       das autoridades do sistema (o certificado próprio de uma empresa); \"\" volta "
    "às\n"
    "                       do sistema. Sem ela fica o arquivo já gravado\n"
    "  --max-rate KBPS      limite de cada transferência, em kilobytes por segundo (0: sem limite), para\n"
    "                       deixar parte de uma linha medida ou lenta livre. Sem ela fica o já gravado\n"
    "\n"
    "Um ARQUIVO ou PEM relativo parte da PASTA de -C. Status de saída 0 quando a configuração foi gravada.\n";

constexpr const char* kRunUsage =
    "Uso: orvancom-cli [-C PASTA] run [OPÇÕES]\n"
    "\n"
    "Executa uma comunicação com as opções da janela principal. O histórico sai na saída padrão; cada\n"
    "mensagem, com seu título, na saída de erro.\n"
    "\n"
    "Status de saída: 0 para uma comunicação concluída; 3 para uma concluída que deixou de importar algum\n"
    "arquivo recebido (guardado em bkp/ ou deixado no servidor; a última mensagem diz quais e onde estão);\n"
    "1 para uma que falhou; 2 para uma linha de comando errada.\n"
    "\n"
    "  --send                 transmitir também (sem ela: \"Só Receber / Não Transmitir\")\n"
    "  --all-products         Atualizar todos os Produtos\n"
    "  --all-clients          Atualizar todos os Clientes\n"
    "  --all-orders           Atualizar todos os Pedidos Consulta\n"
    "  --all-payment-forms    Atualizar todas as Formas de Pagto\n"
    "  --municipalities       Atualizar todos os Municipios\n"
    "  --companies            Atualizar todas as Empresas\n"
    "  --logo                 Atualizar Logo\n"
    "  --representative N     Atualizar somente o Representante N (0 a 99; 0 todos)\n";

int ConfigCommand(const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    if (!ParseOptions(args,
                      {"--id", "--point", "--server", "--user", "--ftp-password", "--ftp-password-file",
                       "--password", "--password-file", "--data-folder", "--tls", "--ca-file", "--max-rate"},
                      {"--admin", "--help"}, o, kConfigUsage))
        return 2;
    if (o.count("--help")) {
        std::fputs(kConfigUsage, stdout);
        return 0;
    }

    // The window's checks, each filed under the control it concerns (numbered in tab order), so that
    // they are explained one per line in the window's order.
    std::vector<std::pair<int, std::string>> problems;

    // A password comes from its option or from a file that keeps it off the command line ("-": a line of
    // standard input, which only one of them can take).
    struct Secret {
        int control;
        const char* label;
        const char* option;
        const char* file_option;
    } secrets[] = {{11, "Senha para acesso FTP", "--ftp-password", "--ftp-password-file"},
                   {12, "Senha do usuário", "--password", "--password-file"}};
    bool stdin_taken = false;
    for (const Secret& secret : secrets) {
        if (!o.count(secret.file_option)) continue;
        const std::string file = o[secret.file_option];
        std::string label = secret.label;
        if (o.count(secret.option)) {
            problems.push_back({secret.control, label + ": use " + secret.option + " ou " +
                                                    secret.file_option + ", não os dois."});
        } else if (file == "-" && stdin_taken) {
            problems.push_back({secret.control, label + ": só uma senha pode vir da entrada padrão (-)."});
        } else if (std::optional<std::string> line = cli::ReadPasswordLine(file, label + ": ")) {
            o[secret.option] = *line;
        } else {
            problems.push_back({secret.control, label + ": não foi possível ler " + file + "."});
        }
        stdin_taken = stdin_taken || file == "-";
    }

    ConfigForm form;
    form.administrator = o.count("--admin") != 0;
    const bool point_given = o.count("--point") != 0;
    form.point = point_given ? o["--point"] : "";
    form.ftp_server = o["--server"];
    form.ftp_user = o["--user"];
    form.ftp_password = o["--ftp-password"];
    form.user_password = o["--password"];

    // The connection's security: the stored one stays unless given (a new configuration tries TLS). A
    // relative CA file is stored as the whole path, so that runs from any folder find it.
    ConfigForm stored;
    LoadConfigForm(stored);
    form.tls = stored.tls;
    if (o.count("--tls")) {
        if (std::optional<FtpTlsMode> mode = ParseTlsMode(o["--tls"])) form.tls.mode = *mode;
        else problems.push_back({20, "TLS: \"" + o["--tls"] + "\" não é off, try nem require."});
    }
    if (o.count("--ca-file")) {
        std::error_code ec;
        std::filesystem::path ca = o["--ca-file"];
        form.tls.ca_file = ca.empty() ? "" : std::filesystem::absolute(ca, ec).lexically_normal().string();
    }

    int max_rate = 0;
    if (o.count("--max-rate") && !ParseNumber(o["--max-rate"], 0, 1000000, max_rate)) {
        std::fprintf(
            stderr, "orvancom-cli: --max-rate precisa de um número de 0 a 1000000 (kilobytes por segundo)\n");
        return 2;
    }

    bool id_readable = !o.count("--id") || ParseNumber(o["--id"], 0, 99, form.representative);
    if (!id_readable)
        problems.push_back({2, "ID Representante: \"" + o["--id"] + "\" não é um número de 0 a 99."});
    // Like the window, which checks the point only once one is typed: without --point it stays blank.
    if (!form.administrator && point_given && !InstallationPointValid(form.point))
        problems.push_back({5, std::string("Ponto de Instalação: ") + kPointMessage});
    struct Width {
        int control;
        const char* label;
        const std::string& value;
        size_t chars;
    } widths[] = {{7, "Servidor FTP", form.ftp_server, kFtpServerChars},
                  {9, "Usuario do servidor FTP", form.ftp_user, kFtpUserChars},
                  {11, "Senha para acesso FTP", form.ftp_password, kFtpPasswordChars},
                  {12, "Senha do usuário", form.user_password, kUserPasswordChars}};
    for (const Width& w : widths)
        if (CharCount(w.value) > w.chars)
            problems.push_back({w.control, std::string(w.label) + ": no máximo " + std::to_string(w.chars) +
                                               " caracteres."});
    // The data folder is not on the window: it is explained after the window's fields. It is a path, so a
    // character that Windows-1252 cannot hold would store another folder's name: it is refused.
    std::optional<std::string> data_folder;
    if (o.count("--data-folder")) {
        data_folder = o["--data-folder"];
        if (CharCount(*data_folder) > kDataFolderChars)
            problems.push_back(
                {99, "Pasta de dados: no máximo " + std::to_string(kDataFolderChars) + " caracteres."});
        else if (!FitsWindows1252(*data_folder))
            problems.push_back({99, "Pasta de dados: tem caracteres que o Windows-1252 não representa."});
    }
    // The checks of "&Ok" stop at the first failure; each failing one is mended in a copy to reach the next.
    ConfigForm rest = form;
    // A password that could not be read was explained above, not again as empty.
    auto explained = [&](int control) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const auto& p) { return p.first == control; });
    };
    for (ConfigControl failing; (failing = FirstFailingCheck(rest)) != ConfigControl::None;) {
        int control = static_cast<int>(failing);
        switch (failing) {
        case ConfigControl::RepresentativeNumber:
            if (id_readable) // an unreadable number was explained above
                problems.push_back({control, "ID Representante: um representante precisa de um número de 1 a "
                                             "99 (--id N), ou --admin para a matriz."});
            rest.representative = 1;
            break;
        case ConfigControl::FtpServer:
            problems.push_back({control, "Servidor FTP: não pode ficar vazio (--server)."});
            rest.ftp_server = "-";
            break;
        case ConfigControl::FtpPassword:
            if (!explained(control))
                problems.push_back(
                    {control, "Senha para acesso FTP: não pode ficar vazia (--ftp-password)."});
            rest.ftp_password = "-";
            break;
        case ConfigControl::UserPassword:
            if (!explained(control))
                problems.push_back({control, "Senha do usuário: não pode ficar em branco (--password)."});
            rest.user_password = "-";
            break;
        case ConfigControl::FtpUser:
        case ConfigControl::TlsMode:
        case ConfigControl::CaFile:
        case ConfigControl::None: break;
        }
    }
    // Values the run could not use, explained under their controls too.
    for (ConfigRefusal& refusal : RefusedValues(form))
        problems.push_back({static_cast<int>(refusal.control), std::move(refusal.text)});
    if (!problems.empty()) {
        std::stable_sort(problems.begin(), problems.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [control, text] : problems) std::fprintf(stderr, "%s\n", text.c_str());
        return 2;
    }

    cli::TerminalUi ui;
    if (!CreateWorkingFolders(ui)) return 1;
    if (!StoreConfigForm(ui, form, data_folder)) return 1;
    if (o.count("--max-rate") && !WriteMaxRate(static_cast<uint64_t>(max_rate))) {
        std::fprintf(stderr, "orvancom-cli: erro ao gravar arquivo %s.\n", kConnectionSettingsFile);
        return 1;
    }
    std::printf("Configuração gravada em dados/vestocfg.tps.\n");
    return 0;
}

int RunCommand(const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    if (!ParseOptions(args, {"--representative"},
                      {"--send", "--all-products", "--all-clients", "--all-orders", "--all-payment-forms",
                       "--municipalities", "--companies", "--logo", "--help"},
                      o, kRunUsage))
        return 2;
    if (o.count("--help")) {
        std::fputs(kRunUsage, stdout);
        return 0;
    }
    int representative = 0;
    if (o.count("--representative") && !ParseNumber(o["--representative"], 0, 99, representative)) {
        std::fprintf(stderr, "orvancom-cli: --representative precisa de um número de 0 a 99\n");
        return 2;
    }

    cli::TerminalUi ui;
    InstallArchiveHooks(ui);
    if (!StartProgram(ui)) return 1;
    RunOptions options;
    MainWindowSetup setup;
    if (!OpenMainWindow(ui, options, setup)) {
        ui.error_line("orvancom-cli: não há configuração em dados/vestocfg.tps. Crie-a com:\n"
                      "  orvancom-cli config --id N [--point L] --server SERVIDOR[:PORTA] --user USUARIO "
                      "--ftp-password SENHA --password SENHA [--admin]");
        CloseMainWindow(setup);
        return 1;
    }
    options.SO_RECEBER = o.count("--send") ? 0 : 1;
    options.TODOS_PRODUTOS = o.count("--all-products") ? 1 : 0;
    options.TODOS_CLIENTES = o.count("--all-clients") ? 1 : 0;
    options.TODOS_PEDIDOS = o.count("--all-orders") ? 1 : 0;
    options.TODAS_FORMAPAG = o.count("--all-payment-forms") ? 1 : 0;
    options.TODOS_MUNICIP = o.count("--municipalities") ? 1 : 0;
    options.TODAS_EMPRESAS = o.count("--companies") ? 1 : 0;
    options.AT_LOGO = o.count("--logo") ? 1 : 0;
    options.ID_REPRESENTANTE = representative;

    LogRunOptions(ui, options);
    std::vector<std::string> set_aside;
    bool completed = RunProgress(ui, options, setup.database.get(), &set_aside);
    CloseMainWindow(setup);
    // The failed run's last word, at error priority in the journal whatever the boxes before it were.
    if (!completed) {
        ui.error_line("orvancom-cli: comunicação não concluída.");
        return 1;
    }
    return set_aside.empty() ? 0 : kExitSetAside;
}

} // namespace

int main(int argc, char** argv) {
    cli::PrepareConsole();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "-C") {
        std::error_code changed;
        std::filesystem::current_path(args[1], changed);
        if (changed) {
            std::fprintf(stderr, "orvancom-cli: não foi possível usar a pasta %s\n", args[1].c_str());
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("%s\n", OrvancomVersionLine("orvancom-cli").c_str());
        return 0;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "config") return ConfigCommand(args);
    if (command == "run") return RunCommand(args);
    if (command == "keys") return cli::KeysCommand(args);
    if (command == "representative") return cli::RepresentativeCommand(args);
    if (command == "status") return cli::StatusCommand(args);
    std::fprintf(stderr, "orvancom-cli: comando desconhecido: %s\n\n%s", command.c_str(), kUsage);
    return 2;
}
