// orvancom-cli status: the status of every installation of the head office's network, as text or JSON,
// and with --overdue an exit status that tells whether an installation has been silent too long.
#include "commands.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "console.h"
#include "options.h"
#include "startup/startup.h"
#include "status/network_status.h"
#include "status/status_alerts.h"
#include "status/status_report.h"
#include "tables.h"
#include "terminal_ui.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace orvan::cli {

namespace {

// The exit statuses here match the returns of StatusCommand: 4 with --overdue takes precedence
// over 1 from a failed --prometheus write.
constexpr const char* kUsage =
    "Uso: orvancom-cli [-C PASTA] status [--json] [--overdue DIAS] [--prometheus ARQUIVO] [--notify "
    "COMANDO]\n"
    "\n"
    "A situação de cada instalação de cada representante, vista na matriz, pelo que foi comprovado: o "
    "último\n"
    "pacote enviado a ela e se ela o confirmou (recibo), se ainda aguarda no servidor ou desapareceu dele,\n"
    "os pacotes enviados sem recibo (com a idade), o último pacote recebido dela com seus pedidos e\n"
    "clientes novos, os recusados (com o motivo), os dias desde o último contato (um pacote dela importado)\n"
    "e os pacotes guardados à parte em bkp/. Sem o servidor FTP, diz por quê na saída de erro e mostra o\n"
    "que a matriz sabe localmente.\n"
    "\n"
    "  --json                uma lista JSON com um objeto por instalação (representative, point,\n"
    "                        package_waiting, last_acknowledged, unacknowledged, refused, vanished,\n"
    "                        last_contact, days_silent, ...)\n"
    "  --overdue DIAS        o status de saída diz se alguma instalação com comunicação ligada está calada\n"
    "                        há mais de DIAS dias (ou nunca fez contato)\n"
    "  --prometheus ARQUIVO  grava os números no formato de texto do Prometheus (para o coletor textfile do\n"
    "                        node_exporter), substituindo o arquivo de uma vez\n"
    "  --notify COMANDO      executa COMANDO (pelo shell) uma vez quando uma instalação fica atrasada (DIAS\n"
    "                        de --overdue, 3 sem ele), tem um pacote recusado ou um pacote desaparecido do\n"
    "                        servidor, e uma vez quando volta ao normal; os fatos vão nas variáveis\n"
    "                        ORVANCOM_* e em JSON na entrada padrão; o estado fica em dados/avisos.txt\n"
    "\n"
    "Status de saída: 0 situação mostrada (e, com --overdue, nenhuma instalação atrasada); 1 não foi\n"
    "possível ler a situação (pasta que não é da matriz) ou gravar o arquivo do --prometheus; 2 linha de\n"
    "comando errada; 4 com --overdue, alguma instalação atrasada.\n";

// Overdue for --notify without --overdue.
constexpr int kDefaultNotifyDays = 3;

// Runs the command once for each installation whose problems changed since the state kept, and keeps the
// new state of those it ran for successfully (a command that failed runs again next time).
void Notify(const std::string& command, const NetworkStatus& status, int overdue_days) {
    // The state kept from earlier runs is what AlertChanges compares against, so each change
    // triggers the command once rather than on every run.
    AlertState state = ReadAlertState();
    bool changed = false;
    for (const AlertChange& change : AlertChanges(status, state, overdue_days)) {
        // The key is the two-digit representative followed by the point, e.g. representative 7
        // point "B" gives "07B", and a one-installation representative gives "07".
        const std::string installation =
            TwoDigits(change.installation->representative) + change.installation->point;
        // The facts go both in the environment and as JSON on the command's standard input.
        const int result = RunCommand(command, AlertEnvironment(change), AlertJson(change, status));
        if (result != 0) {
            std::fprintf(stderr, "orvancom-cli: o comando de --notify terminou com %d (instalação %s)\n",
                         result, installation.c_str());
            // Leaving the old state in place makes the same change come up again on the next run,
            // which retries the command.
            continue;
        }
        state[installation] = change.problems;
        changed = true;
    }
    // The file is rewritten only when some command succeeded; a write failure is only reported and
    // does not change the exit status.
    if (changed && !WriteAlertState(state))
        std::fprintf(stderr, "orvancom-cli: não foi possível gravar %s\n", kAlertStateFile);
}

// The exit status of an installation silent longer than --overdue allows.
constexpr int kOverdueStatus = 4;

} // namespace

int StatusCommand(const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    if (!ParseOptions(args, {"--overdue", "--prometheus", "--notify"}, {"--json", "--help"}, o, kUsage))
        return 2;
    if (o.count("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // -1 means --overdue was not given; 0 is valid and makes any installation silent for more than
    // zero days overdue.
    int overdue_days = -1;
    if (o.count("--overdue") && !ParseNumber(o["--overdue"], 0, 100000, overdue_days)) {
        std::fprintf(stderr, "orvancom-cli: --overdue precisa de um número de dias de 0 a 100000\n");
        return 2;
    }

    if (!std::filesystem::exists(tables::kVestocfg.path)) {
        std::fprintf(stderr, "orvancom-cli: não há configuração em dados/vestocfg.tps.\n");
        return 1;
    }
    TerminalUi ui;
    if (!StartProgram(ui)) return 1;
    NetworkStatus status;
    std::string problem;
    // The local clock supplies "now" for the days-silent counts.
    if (!ReadNetworkStatus(ui, SystemLocalTime(), status, problem)) {
        std::fprintf(stderr, "orvancom-cli: %s\n", problem.c_str());
        return 1;
    }
    // An unreachable server is not a failure: the report continues from local data with status 0.
    if (!status.server_read)
        std::fprintf(stderr,
                     "orvancom-cli: servidor FTP não consultado (%s): segue o que a matriz sabe "
                     "localmente.\n",
                     status.server_problem.c_str());
    // The report is printed before --prometheus and --notify run, so it appears even when those
    // fail.
    std::fputs((o.count("--json") ? StatusJson(status) : StatusText(status)).c_str(), stdout);
    int result = 0;
    // A failed write sets status 1 but still lets --notify run.
    if (o.count("--prometheus") && !ReplaceFile(o["--prometheus"], PrometheusText(status))) {
        std::fprintf(stderr, "orvancom-cli: não foi possível gravar %s\n", o["--prometheus"].c_str());
        result = 1;
    }
    // Without --overdue, notification uses 3 days, yet the exit status stays unaffected by
    // lateness.
    if (o.count("--notify"))
        Notify(o["--notify"], status, overdue_days >= 0 ? overdue_days : kDefaultNotifyDays);

    // For example, with --overdue 5 and one enabled installation silent for 6 days, the status is
    // 4 even if the Prometheus file could not be written.
    if (overdue_days >= 0 &&
        std::any_of(status.installations.begin(), status.installations.end(),
                    [&](const InstallationStatus& i) { return Overdue(i, overdue_days); }))
        return kOverdueStatus;
    return result;
}

} // namespace orvan::cli
