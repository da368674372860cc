// Representative receive (ReceiveAdminPackages): stores the configuration the head office published for
// this representative, then takes this installation's packages from the server folder in name order,
// unpacks and loads each into the local tables, and deletes it from the server.
#include "flows.h"
#include "received_packages.h"
#include "representative_load.h"
#include "sealing.h"
#include "steps.h"

#include "common/text.h"
#include "run/run_status.h"
#include "services/archive_calls.h"
#include "status/delivery_ledger.h"
#include "status/receipts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {
namespace {

// The files of a package, in the order they are taken out of it; every one must be there.
constexpr std::string_view kPackageItems[] = {"produto.sap",  "acessori.sap", "formapag.sap", "rex.sap",
                                              "vendedor.sap", "clientes.sap", "socios.sap",   "ctr.sap",
                                              "pedcon.sap",   "pedicon.sap",  "municip.sap",  "empresa.sap",
                                              "logo2.wmf"};

// The picture the representative's applications show; it stays in tmp/ after a load.
constexpr std::string_view kLogo = "logo2.wmf";

// What is looked at before anything is extracted: the items, and the receipts a package may carry.
constexpr std::string_view kCheckedItems[] = {"produto.sap",  "acessori.sap", "formapag.sap", "rex.sap",
                                              "vendedor.sap", "clientes.sap", "socios.sap",   "ctr.sap",
                                              "pedcon.sap",   "pedicon.sap",  "municip.sap",  "empresa.sap",
                                              "logo2.wmf",    kReceiptsItem};

// What became of a package.
enum class PackageOutcome {
    Loaded,  // loaded; records that could not be written have shown their boxes
    Kept,    // not loaded: kept aside in bkp/ (or discarded, nobody's), so the server copy may go
    NotKept, // not loaded and no copy could be made (FALHA): the server copy must stay
};

// Removes the files a package leaves in tmp/, the picture too unless `keep_logo`.
void DeletePackageItems(bool keep_logo) {
    for (std::string_view item : kPackageItems)
        if (!(keep_logo && item == kLogo)) DeleteLocalFile(TmpPath(item));
}

// The configuration record of this representative, as the head office published it, becomes the first
// (only) record of dados/represen.tps.
bool StoreConfiguration(RunContext& run) {
    store::Table& representatives = run.table(tables::kRepresentante);
    representatives.set_physical();
    bool has_record = representatives.next() == store::kOk;
    representatives.rec<tables::Representative>() = run.CFGCOM;
    int code = has_record ? representatives.update() : representatives.add();
    if (code == store::kOk) return true;
    RecordErrorBox(run, code, "ao gravar configuração.");
    run.FALHA = 1;
    return false;
}

// The installation's user name follows the representative's name at the head office.
bool StoreUserName(RunContext& run) {
    store::Table& settings = run.table(tables::kVestocfg);
    settings.set_physical();
    int code = settings.next();
    if (code == store::kOk) {
        settings.rec<tables::Settings>().NOME_USUARIO = run.CFGCOM.NOME.raw();
        code = settings.update();
    }
    if (code == store::kOk) {
        run.settings.NOME_USUARIO = run.CFGCOM.NOME.raw();
        return true;
    }
    RecordErrorBox(run, code, "ao gravar vestocfg.");
    run.FALHA = 1;
    return false;
}

// The packages on the server for this installation, sorted by name: "NN*.adm" of this representative but
// its configuration file (NN_config.adm), and, at an installation point, only those with its letter in
// the third place ("07B_20081015_143005.adm" for point B).
std::vector<std::string> ListPackages(RunContext& run) {
    const std::string_view point = run.settings.PONTO_INSTALACAO.view();
    std::vector<std::string> packages;
    for (std::string& name : ListServerFiles(run, TwoDigits(run.settings.ID_REPRESENTANTE) + "*.adm")) {
        if (name.size() >= 3 && name.substr(3, 6) == "config") continue;
        if (!point.empty() && (name.size() < 3 || name[2] != point[0])) continue;
        packages.push_back(std::move(name));
    }
    return packages; // ListServerFiles sorts
}

// A package that cannot be loaded is kept aside in bkp/ before its server copy goes; the run goes on.
PackageOutcome Reject(RunContext& run, const std::string& name, std::string_view reason) {
    DeletePackageItems(false);
    return KeepPackageAside(run, name, reason) ? PackageOutcome::Kept : PackageOutcome::NotKept;
}

// Writes what the buffered tables collected.
void FlushAll(RunContext& run, const std::vector<store::Table*>& tables) {
    for (store::Table* table : tables) FlushBuffered(run, *table);
}

// Loads the exchange tables of a package into the local tables, in a fixed order: the deletion registry
// first, then every table, the clients with their partners, the receivables and the order consultations.
void LoadPackage(RunContext& run, ReceivedTables& received) {
    // One transaction per table for the whole load (the sales applications wait meanwhile); should one
    // not begin, its records are written one by one.
    const std::vector<store::Table*> buffered = {&run.table(tables::kClientes), &run.table(tables::kSocios),
                                                 &run.table(tables::kVendedor), &run.table(tables::kProduto),
                                                 &run.table(tables::kFormapag), &run.table(tables::kMunicip),
                                                 &run.table(tables::kEmpresa)};
    for (store::Table* table : buffered) table->begin_buffered();

    LoadDeletions(run, received.deletions);
    LoadProducts(run, received.products);
    LoadAccessories(run);
    LoadPaymentForms(run, received.payment_forms);
    LoadMunicipalities(run, received.municipalities);
    LoadCompanies(run, received.companies);
    LoadSellers(run, received.sellers);
    LoadClients(run, received.clients, received.partners);
    ImportReceivables(run);
    ImportOrderConsultations(run, received.consult_orders, received.consult_items);

    FlushAll(run, buffered);
}

// Unpacks the package NAME (downloaded as tmp/LOCAL) and loads it. Before anything is written its items
// are looked at (CheckPackageItems); then every item is taken out, even after one failed; a package that
// lacks one, or that holds a file which is no sound table of its layout, loads nothing.
PackageOutcome ImportAdminPackage(RunContext& run, const std::string& name, std::vector<Receipt>& receipts,
                                  bool& with_receipts) {
    if (std::optional<std::string> refused = CheckPackageItems(run, name, kCheckedItems))
        return Reject(run, name, *refused);
    Show(run, "Descompactando o arquivo " + name + "...");
    DeletePackageItems(false);
    const std::string package = TmpPath(LocalPackageName(name));
    bool unpacked = true;
    for (std::string_view item : kPackageItems)
        unpacked = UnpackArchive(run.ui, std::string(item), package, false) && unpacked;
    // A package from before receipts has none.
    const std::string receipts_file = TmpPath(kReceiptsItem);
    DeleteLocalFile(receipts_file);
    unpacked = UnpackArchive(run.ui, std::string(kReceiptsItem), package, true) && unpacked;
    with_receipts = LocalFileExists(receipts_file);
    receipts = ReadReceipts(receipts_file);
    DeleteLocalFile(receipts_file);
    if (!unpacked) return Reject(run, name, "falta um item do pacote ou ele não pôde ser descompactado");
    {
        ReceivedTables received;
        if (!received.open(run)) {
            received.close();
            return Reject(run, name, "uma tabela do pacote não foi aceita");
        }
        LoadPackage(run, received);
    } // the exchange tables close here, before their files go
    // The received data does not outlive its load in tmp/, where the send flow builds its own tables.
    DeletePackageItems(true);
    return PackageOutcome::Loaded;
}

// In a secure network a package is opened first (`seal`); one that no trusted sender sealed (not sealed to
// this installation, not signed by the head office, renamed, changed) is discarded with the reason in the
// log, and a genuine one no newer than the last one taken is kept aside with the reason: either loads
// nothing, and the run goes on with the next; what the head office sent and this installation never
// acknowledges goes up again.
PackageOutcome OpenAndImport(RunContext& run, const std::string& name, const ReceivedSeal& seal,
                             DeliveryLedger& ledger) {
    if (seal.refused && seal.untrusted) {
        DiscardRefusedFile(run, name, *seal.refused);
        return PackageOutcome::Kept;
    }
    if (seal.refused)
        return KeepPackageAside(run, name, *seal.refused) ? PackageOutcome::Kept : PackageOutcome::NotKept;
    const std::string digest = ContentDigest(TmpPath(LocalPackageName(name)));
    std::vector<Receipt> receipts;
    bool with_receipts = false;
    const PackageOutcome outcome = ImportAdminPackage(run, name, receipts, with_receipts);
    if (outcome != PackageOutcome::Loaded) return outcome;
    // The package is acknowledged by the next one this installation sends; its receipts acknowledge what
    // this installation sent, and every package sent that it does not name waits one package more. A head
    // office from before receipts sends none: nothing is counted, and nothing goes again for it.
    const std::string own = OwnInstallation(run);
    const LocalTime now = run.clock();
    ledger.acknowledge(own, receipts, now);
    for (LedgerEntry& e : ledger.entries)
        if (with_receipts && e.kind == LedgerKind::Sent && e.installation == own && !e.acknowledged)
            ++e.count;
    ledger.entries.push_back(NewEntry(LedgerKind::Loaded, own, name, digest, now));
    if (!with_receipts) ledger.entries.back().note = kNoReceiptsNote;
    WriteDeliveryLedger(run, ledger);
    return outcome;
}

// The settings file this run loaded, acknowledged by the next package: only the newest is noted.
void NoteSettingsFile(RunContext& run, DeliveryLedger& ledger) {
    const std::string own = OwnInstallation(run);
    const std::string config = TwoDigits(run.settings.ID_REPRESENTANTE) + "_config.adm";
    std::erase_if(ledger.entries, [&](const LedgerEntry& e) {
        return e.kind == LedgerKind::Loaded && e.installation == own && e.name == config;
    });
    ledger.entries.push_back(NewEntry(LedgerKind::Loaded, own, config, run.CFGCOM_digest, run.clock()));
    WriteDeliveryLedger(run, ledger);
}

} // namespace

void ReceiveAdminPackages(RunContext& run) {
    SetAction(run, "Recebendo e atualizando arquivos...");
    Show(run, "Atualizando arquivo de configuração...");
    if (!StoreConfiguration(run)) return;
    if (!StoreUserName(run)) return;
    DeliveryLedger ledger = DeliveryLedger::Read();
    NoteSettingsFile(run, ledger);

    Show(run, "Recebendo lista de arquivos...");
    const std::vector<std::string> packages = ListPackages(run);
    if (packages.empty()) {
        Show(run, "Não há arquivo para ser recebido.");
        return;
    }
    for (const std::string& name : packages) {
        Download download = ReceivePackage(run, name);
        if (download == Download::Failed) return;
        if (download == Download::LeftOnServer) continue;
        const ReceivedSeal seal = OpenReceivedFile(run, name, std::string(kHeadOfficeName), kPackageTrack);
        if (seal.failed) return;
        PackageOutcome outcome = OpenAndImport(run, name, seal, ledger);
        DeleteLocalFile(TmpPath(LocalPackageName(name)));
        // A package that is neither loaded nor kept in bkp/ stays on the server for a later run. Its
        // sequence is recorded after the load and before the server copy goes (RecordReceivedSeal).
        if (outcome == PackageOutcome::NotKept) continue;
        if (!RecordReceivedSeal(run, seal)) return;
        if (!DeleteServerFile(run, name)) return;
    }
}

} // namespace orvan
