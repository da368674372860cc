// orvancom-cli status: the status of every installation of the head office's network, as text or JSON,
// and with --overdue an exit status that tells whether an installation has been silent too long.
#include "commands.h"
#include "options.h"
#include "startup/startup.h"
#include "status/network_status.h"
#include "status/status_report.h"
#include "tables.h"
#include "terminal_ui.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace orvan::cli {

namespace {

constexpr const char* kUsage =
    "Uso: orvancom-cli [-C PASTA] status [--json] [--overdue DIAS]\n"
    "\n"
    "A situação de cada instalação de cada representante, vista na matriz: o último pacote enviado a ela\n"
    "e se ainda aguarda no servidor (a instalação não o recolheu), o último pacote recebido dela com seus\n"
    "pedidos e clientes novos, os dias desde o último contato e os pacotes guardados à parte em bkp/. Sem\n"
    "o servidor FTP, diz por quê na saída de erro e mostra o que a matriz sabe localmente.\n"
    "\n"
    "  --json          uma lista JSON com um objeto por instalação (representative, point, package_waiting,\n"
    "                  last_contact, days_silent, ...)\n"
    "  --overdue DIAS  o status de saída diz se alguma instalação com comunicação ligada está calada há "
    "mais\n"
    "                  de DIAS dias (ou nunca fez contato)\n"
    "\n"
    "Status de saída: 0 situação mostrada (e, com --overdue, nenhuma instalação atrasada); 1 não foi\n"
    "possível ler a situação (pasta que não é da matriz); 2 linha de comando errada; 4 com --overdue,\n"
    "alguma instalação atrasada.\n";

// The exit status of an installation silent longer than --overdue allows.
constexpr int kOverdueStatus = 4;

} // namespace

int StatusCommand(const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    if (!ParseOptions(args, {"--overdue"}, {"--json", "--help"}, o, kUsage)) return 2;
    if (o.count("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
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
    if (!ReadNetworkStatus(ui, SystemLocalTime(), status, problem)) {
        std::fprintf(stderr, "orvancom-cli: %s\n", problem.c_str());
        return 1;
    }
    if (!status.server_read)
        std::fprintf(stderr,
                     "orvancom-cli: servidor FTP não consultado (%s): segue o que a matriz sabe "
                     "localmente.\n",
                     status.server_problem.c_str());
    std::fputs((o.count("--json") ? StatusJson(status) : StatusText(status)).c_str(), stdout);

    if (overdue_days >= 0 &&
        std::any_of(status.installations.begin(), status.installations.end(),
                    [&](const InstallationStatus& i) { return Overdue(i, overdue_days); }))
        return kOverdueStatus;
    return 0;
}

} // namespace orvan::cli
