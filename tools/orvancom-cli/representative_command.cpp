// orvancom-cli representative list | add | set: the head office's representatives (dados/represen.tps),
// registered and changed with the rules of the configuration window, in the table opened as the program
// opens it, while no run holds the folder.
#include "commands.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "console.h"
#include "cp1252.h"
#include "options.h"
#include "password_input.h"
#include "run/run_lock.h"
#include "settings/representatives.h"
#include "settings/settings_record.h"
#include "startup/startup.h"
#include "table.h"
#include "tables.h"
#include "terminal_ui.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

namespace orvan::cli {

namespace {

// The exit statuses listed here are the returns below: 2 for every command-line problem (including
// an unreadable password or failed checks), 1 for folder, run lock or storage failures.
// ParseOptions appends this text after an unknown option.
constexpr const char* kUsage =
    "Uso: orvancom-cli [-C PASTA] representative list\n"
    "     orvancom-cli [-C PASTA] representative add --id N --name NOME [--points L] [--password-file ARQ]\n"
    "     orvancom-cli [-C PASTA] representative set --id N [--name NOME] [--enable|--disable] [--points L]\n"
    "                                                [--password-file ARQ]\n"
    "\n"
    "Lista, cadastra e altera os representantes da matriz (dados/represen.tps), com as verificações da\n"
    "janela \"Configurações\". Só na matriz, e nunca durante uma comunicação na mesma pasta.\n"
    "\n"
    "  --id N               ID Representante (1 a 99)\n"
    "  --name NOME          nome do representante (até 50 caracteres do Windows-1252)\n"
    "  --points L           último Ponto de Instalação (uma letra de A a J: B para os pontos A e B) de um\n"
    "                       representante com várias instalações; --points '' para uma só instalação\n"
    "                       (o padrão de add)\n"
    "  --password-file ARQ  a senha do usuário do representante, a primeira linha do arquivo (- para a\n"
    "                       entrada padrão; até 20 caracteres). Sem ela, add pergunta a senha no terminal\n"
    "  --enable, --disable  liga ou desliga a comunicação do representante (add a deixa ligada)\n"
    "\n"
    "Status de saída: 0 feito; 1 não feito (pasta que não é da matriz, comunicação em andamento,\n"
    "representante já cadastrado ou inexistente, erro ao gravar); 2 linha de comando errada.\n";

// The password of --password-file (a file, or "-" for a line of standard input); nothing, after a message,
// when it cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
    // The prompt is only used when the path is "-" and standard input is a terminal; the failure
    // message names the path as given, "-" included.
    std::optional<std::string> line = cli::ReadPasswordLine(path, "Senha do usuário: ");
    if (!line) std::fprintf(stderr, "Senha do usuário: não foi possível ler %s.\n", path.c_str());
    return line;
}

// Asks for the password on the terminal without showing it; nothing when standard input is no terminal.
std::optional<std::string> AskPassword() {
    // add without --password-file comes here; input that is not a terminal is refused rather than
    // read, so a password piped in must be given explicitly with --password-file -.
    if (!IsTerminal(0)) {
        std::fprintf(stderr, "orvancom-cli: dê a senha do usuário com --password-file ARQ (- para a entrada "
                             "padrão)\n");
        return std::nullopt;
    }
    // Going through ReadPasswordFile keeps the hidden-echo terminal read and the same failure
    // message.
    return ReadPasswordFile("-");
}

// "A e B", "A, B e C", or "uma instalação".
std::string PointsText(const tables::Representative& rep) {
    // A single empty point stands for a one-installation representative. For points {"A","B","C"},
    // the loop adds "A", then ", B", then " e C", giving "pontos A, B e C"; two points give
    // "pontos A e B".
    std::vector<std::string> points = InstallationPoints(rep);
    if (points.size() == 1 && points[0].empty()) return "uma instalação";
    std::string text;
    for (size_t i = 0; i < points.size(); ++i)
        text += (i == 0 ? "" : i + 1 == points.size() ? " e " : ", ") + points[i];
    return "pontos " + text;
}

void List(store::Table& table) {
    // The table is opened by the caller, after the run lock is taken.
    std::vector<tables::Representative> reps = ReadRepresentatives(table);
    if (reps.empty()) {
        std::printf("Nenhum representante cadastrado.\n");
        return;
    }
    for (const tables::Representative& rep : reps) {
        // NOME is stored in Windows-1252 and converted so the terminal shows accented letters
        // correctly.
        std::string name = cp1252_to_utf8(rep.NOME.view());
        // Padding counts characters, not UTF-8 bytes, so columns line up; the min keeps the
        // subtraction from going below zero for a name longer than the field.
        name +=
            std::string(kRepresentativeNameChars - std::min(CharCount(name), kRepresentativeNameChars), ' ');
        // "ligada" carries trailing blanks to the width of "desligada" to keep the next column
        // aligned. The password itself is never printed, only whether it is blank.
        std::printf("%s  %s  comunicação %s  %s%s  senha %s\n", TwoDigits(rep.ID).c_str(), name.c_str(),
                    rep.LIB_COMUNICA ? "ligada   " : "desligada", PointsText(rep).c_str(),
                    rep.TIPO.view() == "S" ? "  supervisor" : "",
                    rep.SENHA.blank() ? "em branco" : "definida");
    }
}

} // namespace

int RepresentativeCommand(const std::vector<std::string>& all) {
    // With no action at all, the usage goes to standard error with status 2; with a help request
    // first, it goes to standard output with status 0.
    if (all.empty() || all[0] == "--help" || all[0] == "-h") {
        std::fputs(kUsage, all.empty() ? stderr : stdout);
        return all.empty() ? 2 : 0;
    }
    const std::string action = all[0];
    const std::vector<std::string> args(all.begin() + 1, all.end());
    std::map<std::string, std::string> o;
    if (action == "list") {
        // list takes no options except --help.
        if (!ParseOptions(args, {}, {"--help"}, o, kUsage)) return 2;
    } else if (action == "add") {
        // add has no --enable or --disable, so either one is rejected as an unknown option with
        // status 2.
        if (!ParseOptions(args, {"--id", "--name", "--points", "--password-file"}, {"--help"}, o, kUsage))
            return 2;
    } else if (action == "set") {
        if (!ParseOptions(args, {"--id", "--name", "--points", "--password-file"},
                          {"--enable", "--disable", "--help"}, o, kUsage))
            return 2;
    } else {
        std::fprintf(stderr, "orvancom-cli: representative list, add ou set, não %s\n\n%s", action.c_str(),
                     kUsage);
        return 2;
    }
    // --help after the action wins over all other options and skips every check.
    if (o.count("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    RepresentativeChange change;
    const bool adding = action == "add";
    if (action != "list") {
        if (!o.count("--id")) {
            std::fprintf(stderr, "ID Representante: é preciso dar o número (--id N).\n");
            return 2;
        }
        // Any text that is not a number from 0 to 999 becomes id 0, so the only verdict on the id
        // comes from RepresentativeChangeProblems below.
        if (!ParseNumber(o["--id"], 0, 999, change.id)) change.id = 0; // explained with the other checks
        if (o.count("--name")) change.name = o["--name"];
        // --points '' stores an empty string, which differs from leaving the option out.
        if (o.count("--points")) change.last_point = o["--points"];
        // These command-line checks come before any password is read, so a mistake never makes the
        // user type a password for nothing.
        if (o.count("--enable") && o.count("--disable")) {
            std::fprintf(stderr, "orvancom-cli: --enable ou --disable, não os dois\n");
            return 2;
        }
        if (o.count("--enable")) change.enabled = true;
        if (o.count("--disable")) change.enabled = false;
        // set with only --id would change nothing, so it is refused before any prompt.
        if (!adding && !change.name && !change.last_point && !change.enabled && !o.count("--password-file")) {
            std::fprintf(stderr, "orvancom-cli: nada a alterar: dê --name, --enable, --disable, --points ou "
                                 "--password-file\n");
            return 2;
        }
        if (o.count("--password-file")) change.password = ReadPasswordFile(o["--password-file"]);
        else if (adding) change.password = AskPassword();
        // The read failure or the no-terminal message has already been printed; the status is 2,
        // as for the command line.
        if ((o.count("--password-file") || adding) && !change.password) return 2;
        // Every problem found is printed, one per line, not just the first.
        std::vector<std::string> problems = RepresentativeChangeProblems(change, adding);
        if (!problems.empty()) {
            for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
            return 2;
        }
    }

    // The representatives are the head office's: a representative's installation only keeps its own
    // record, which every run replaces with what the head office sends.
    if (!std::filesystem::exists(tables::kVestocfg.path)) {
        // This is checked before the program is started or any table opened, so a folder without
        // configuration gets this hint.
        std::fprintf(stderr, "orvancom-cli: não há configuração em dados/vestocfg.tps; crie a da matriz com "
                             "orvancom-cli config --admin ...\n");
        return 1;
    }
    TerminalUi ui;
    if (!StartProgram(ui)) return 1;
    // The settings table is opened as the program opens it, which brings a table of an older structure
    // up to date before it is read.
    store::Table settings_table(tables::kVestocfg);
    if (!OpenChecked(ui, settings_table)) return 1;
    tables::Settings settings;
    // Both a failed read (nonzero) and an ADMINISTRADOR other than 1 end the command, before the
    // run lock is taken.
    if (ReadSettings(settings) != 0 || settings.ADMINISTRADOR != 1) {
        std::fprintf(stderr, "orvancom-cli: esta pasta não é da matriz: os representantes são cadastrados na "
                             "matriz, que envia a cada um a sua configuração.\n");
        return 1;
    }
    RunLock lock;
    // The lock object lives until the function returns, so the representatives table is read and
    // written only while it is held; list also needs it.
    if (!lock.acquire(ui)) return 1;
    store::Table table(tables::kRepresentante);
    if (!OpenChecked(ui, table)) return 1;

    if (action == "list") {
        List(table);
        return 0;
    }
    // The number is formatted once for the duplicate, not-found and success messages.
    const std::string number = TwoDigits(change.id);
    int code = adding ? AddRepresentative(table, change) : ChangeRepresentative(table, change);
    // A duplicate key matters only for add, and a missing record only for set; any other nonzero
    // code falls to the generic error below.
    if (adding && code == store::kDuplicateKey) {
        std::fprintf(stderr,
                     "orvancom-cli: o representante %s já está cadastrado; altere-o com "
                     "representative set.\n",
                     number.c_str());
        return 1;
    }
    if (!adding && code == store::kRecordNotFound) {
        std::fprintf(stderr,
                     "orvancom-cli: o representante %s não está cadastrado; cadastre-o com "
                     "representative add.\n",
                     number.c_str());
        return 1;
    }
    if (code != 0) {
        // The code goes through the user interface so the message reaches the journal when
        // standard error is one.
        ShowError(ui, "Erro (" + std::to_string(code) + ") ao gravar representante.");
        return 1;
    }
    std::printf("Representante %s %s em dados/represen.tps.\n", number.c_str(),
                adding ? "cadastrado" : "alterado");
    return 0;
}

} // namespace orvan::cli
