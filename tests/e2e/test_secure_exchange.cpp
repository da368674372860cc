// A secure network end to end: a sample network with every installation enrolled (orvancom-sample's
// builder with keys), a real FTP server and PostgreSQL, and orvancom-cli run in each installation's folder.
// What an attacker holding one installation's keys, or only the FTP account, puts on the server is refused
// (what no trusted sender sealed is discarded, a genuine copy sent again is kept aside); the rest of the
// run completes. Genuine files copied from the server and uploaded again later roll nothing back. Everything
// is checked from the tables and the files.
#include "cp1252.h"
#include "hand_sealed_file.h"
#include "layouts.h"
#include "sample_network.h"
#include "security/key_rotation.h"
#include "security/password.h"
#include "security/sealed_file.h"
#include "security/sequences.h"
#include "settings/ftp_tls_settings.h"
#include "settings/secure_setup.h"
#include "table.h"
#include "table_records.h"
#include "tables.h"
#include "work_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// The key pair of the installation in `folder`.
KeyPair KeysOf(const fs::path& folder) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::string error;
    std::optional<KeyPair> pair = LoadKeyPair(error);
    fs::current_path(previous);
    EXPECT_TRUE(pair) << folder << ": " << error;
    return pair.value_or(KeyPair{});
}

class SecureExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        NetworkSize size{4, 80, 40, 21};
        size.secure = true;
        BuildSampleNetwork(scratch.path() / "rede", server, database, size, network);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(network.installations.size(), 4u); // 01A, 01B, 02, 04
    }

    const fs::path& office() const { return network.head_office; }
    const sample::Installation& rep(std::size_t i) const { return network.installations[i]; }
    fs::path vesto() const { return server.home() / "vesto"; }

    ProgramRun Cli(const fs::path& folder, const std::string& args) {
        return RunInFolder(ORVANCOM_CLI, folder, args);
    }
    void RunOk(const fs::path& folder, const std::string& args = "run") {
        ProgramRun r = Cli(folder, args);
        ASSERT_EQ(r.status, 0) << folder << " " << args << "\n" << r.out << "\n" << r.err;
    }
    std::vector<std::string> ServerFiles(const std::string& suffix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(vesto()))
            if (entry.path().filename().string().ends_with(suffix))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void AddSales(std::size_t i, int orders, uint64_t seed, sample::SalesReport& report) {
        sample::SalesOptions options;
        options.folder = rep(i).folder;
        options.orders = orders;
        options.new_clients = 1;
        options.seed = seed;
        ASSERT_TRUE(sample::AddSales(options, report)) << report.error;
    }
    std::set<int32_t> OfficeOrderNumbers() const {
        std::set<int32_t> numbers;
        for (const tables::Order& o :
             ReadAll<tables::Order>(office() / tables::kVendas.path, tables::kVendas))
            numbers.insert(o.NUMER);
        return numbers;
    }

    // The files on the server named `prefix`...`suffix` ("04_2" ".adm"), by name, and the last of them
    // (empty when there is none).
    std::vector<std::string> ServerFiles(const std::string& prefix, const std::string& suffix) const {
        std::vector<std::string> names;
        for (const std::string& name : ServerFiles(suffix))
            if (name.starts_with(prefix)) names.push_back(name);
        return names;
    }
    std::string LastServerFile(const std::string& prefix, const std::string& suffix) const {
        std::vector<std::string> names = ServerFiles(prefix, suffix);
        return names.empty() ? "" : names.back();
    }
    // The tables a head office package loads at a representative, as they are on disk.
    static std::map<std::string, std::string> LoadedTables(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const tables::TableDef* table :
             {&tables::kClientes, &tables::kSocios, &tables::kProduto, &tables::kVendedor, &tables::kFormapag,
              &tables::kMunicip, &tables::kEmpresa, &tables::kCtr, &tables::kPedcon, &tables::kPedicon})
            files[std::string(table->path)] = ReadBytes(folder / table->path);
        return files;
    }
    void RemoveOfficeOrder(int32_t number) {
        store::Table orders(tables::kVendas);
        orders.set_name((office() / tables::kVendas.path).string());
        ASSERT_EQ(orders.open(store::AccessMode::ReadWriteShared), 0);
        orders.rec<tables::Order>().NUMER = number;
        ASSERT_EQ(orders.get(tables::Order::KEYNUMER), 0);
        ASSERT_EQ(orders.erase(), 0);
        orders.close();
    }

    WorkFolder scratch;
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;
};

TEST_F(SecureExchange, FilesForOneInstallationOpenOnlyWithItsKeysAndNoArchiveToolListsThem) {
    RunOk(office(), "run --send");
    const std::vector<std::string> packages = ServerFiles(".adm");
    ASSERT_NE(std::find(packages.begin(), packages.end(), "04_config.adm"), packages.end());
    std::string package_04;
    for (const std::string& name : packages)
        if (name.starts_with("04_2")) package_04 = name;
    ASSERT_NE(package_04, "");

    const KeyPair office_keys = KeysOf(office());
    for (const std::string& name : {package_04, std::string("04_config.adm")}) {
        SealExpectation expected{name, "matriz", &office_keys.pub, "?"};
        const fs::path opened = scratch.path() / "aberto";
        for (std::size_t other : {std::size_t(0), std::size_t(2)})
            EXPECT_EQ(OpenSealedFile(vesto() / name, opened, KeysOf(rep(other).folder), expected),
                      SealCheck::NotForUs)
                << name << " opened at " << rep(other).folder;
        EXPECT_EQ(OpenSealedFile(vesto() / name, opened, KeysOf(rep(3).folder), expected), SealCheck::Opened)
            << name;
        ProgramRun listed = RunInFolder(VNL, scratch.path(), "list '" + (vesto() / name).string() + "'");
        EXPECT_NE(listed.status, 0) << name << " listed:\n" << listed.out;
    }
    // The settings file carries a verifier of representative 04's password, never the password.
    const fs::path opened = scratch.path() / "aberto";
    SealExpectation expected{"04_config.adm", "matriz", &office_keys.pub, "04"};
    ASSERT_EQ(OpenSealedFile(vesto() / "04_config.adm", opened, KeysOf(rep(3).folder), expected),
              SealCheck::Opened);
    auto config = ReadAll<tables::Representative>(opened, tables::kCfgcom);
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(ReadBytes(opened).find(rep(3).password), std::string::npos);
    std::string stored = rep(3).password;
    stored.resize(20, ' ');
    EXPECT_TRUE(PasswordMatches(config[0].SENHA.raw(), stored));

    // And the installations work with them: each takes its own package.
    for (std::size_t i = 0; i < 4; ++i) RunOk(rep(i).folder);
    EXPECT_EQ(ServerFiles(".adm").size(), 3u) << "only the three settings files stay";
}

TEST_F(SecureExchange, ForgedAndUnsignedPackagesAreDiscardedOverreachingOnesKeptAsideWhileTheRunCompletes) {
    RunOk(office(), "run --send");
    for (std::size_t i = 0; i < 4; ++i) RunOk(rep(i).folder);
    sample::SalesReport sales_02, sales_04;
    AddSales(2, 3, 51, sales_02);
    AddSales(3, 4, 52, sales_04);
    ASSERT_FALSE(HasFatalFailure());

    // Installation 04 sends one of its orders under a seller of representative 01: signed by 04 itself.
    const int32_t foreign_seller = network.representatives[0].sellers.front();
    const int32_t overreaching = sales_04.order_numbers.front();
    {
        store::Table orders(tables::kVendas);
        orders.set_name((rep(3).folder / tables::kVendas.path).string());
        ASSERT_EQ(orders.open(store::AccessMode::ReadWriteShared), 0);
        orders.rec<tables::Order>().NUMER = overreaching;
        ASSERT_EQ(orders.get(tables::Order::KEYNUMER), 0);
        orders.rec<tables::Order>().VENDE = foreign_seller;
        ASSERT_EQ(orders.update(), 0);
        orders.close();
    }
    RunOk(rep(2).folder);
    RunOk(rep(3).folder);
    const std::vector<std::string> from_04 = ServerFiles(".usr");
    std::string package_04;
    for (const std::string& name : from_04)
        if (name.starts_with("04_")) package_04 = name;
    ASSERT_NE(package_04, "");
    const fs::path plain_04 = rep(3).folder / "bkp" / package_04;
    ASSERT_TRUE(fs::exists(plain_04));

    // 01A forges a package of 04 with its own keys; someone with the FTP account uploads one unsigned.
    const KeyPair office_keys = KeysOf(office());
    std::string error;
    ASSERT_TRUE(SealFile(plain_04, vesto() / "04_20300101_000001.usr", KeysOf(rep(0).folder), "04",
                         {{"matriz", office_keys.pub}}, "04_20300101_000001.usr", SealClockNow(), error))
        << error;
    fs::copy_file(plain_04, vesto() / "04_20300101_000002.usr");
    const std::uintmax_t forged_size = fs::file_size(vesto() / "04_20300101_000001.usr");

    const std::set<int32_t> before = OfficeOrderNumbers();
    ProgramRun r = Cli(office(), "run");
    ASSERT_EQ(r.status, 3) << "completed, with packages set aside\n" << r.out << "\n" << r.err;
    EXPECT_EQ(ServerFiles(".usr"), std::vector<std::string>{}) << "every package taken off the server";
    // What no trusted sender sealed is nobody's: logged once with its size, not kept.
    EXPECT_TRUE(fs::exists(office() / "bkp" / package_04)) << package_04 << " kept aside";
    const std::string log = cp1252_to_utf8(ReadBytes(office() / "orvancom.log"));
    for (const std::string& line :
         {"04_20300101_000001.usr (" + std::to_string(forged_size) +
              " bytes) foi descartado: a assinatura não é da chave cadastrada para 04.",
          "04_20300101_000002.usr (" + std::to_string(fs::file_size(plain_04)) +
              " bytes) foi descartado: o arquivo não está selado nem assinado."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    for (const std::string name : {"04_20300101_000001.usr", "04_20300101_000002.usr"}) {
        EXPECT_FALSE(fs::exists(office() / "bkp" / name)) << name;
        EXPECT_EQ(r.err.find(name), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("Pedido # " + std::to_string(overreaching) + " não foi importado: o vendedor " +
                         std::to_string(foreign_seller) + " não é do representante 04"),
              std::string::npos)
        << r.err;

    // Everything else arrived once: 02's orders and 04's own, but not the overreaching one.
    const std::set<int32_t> after = OfficeOrderNumbers();
    for (int32_t number : sales_02.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
    for (int32_t number : sales_04.order_numbers)
        EXPECT_EQ(after.contains(number), number != overreaching) << number;
    EXPECT_EQ(after.size(),
              before.size() + sales_02.order_numbers.size() + sales_04.order_numbers.size() - 1);
    EXPECT_NE(ReadBytes(office() / "orvancom.log").find("04_20300101_000002.usr"), std::string::npos);
}

TEST_F(SecureExchange, AForgedSettingsFileOrPackageChangesNothingAtTheRepresentative) {
    RunOk(office(), "run --send");
    RunOk(rep(3).folder);
    const fs::path clients = rep(3).folder / tables::kClientes.path,
                   products = rep(3).folder / tables::kProduto.path;
    const std::string clients_before = ReadBytes(clients), products_before = ReadBytes(products);

    // A head office of its own (01A's keys, claiming to be the head office) seals a package for 04 that
    // deletes nothing but replaces every product: built from the real package's tables.
    RunOk(office(), "run --send --all-products");
    std::string real;
    for (const std::string& name : ServerFiles(".adm"))
        if (name.starts_with("04_2")) real = name;
    ASSERT_NE(real, "");
    const KeyPair impostor = KeysOf(rep(0).folder), rep04 = KeysOf(rep(3).folder);
    const fs::path plain = office() / "bkp" / real;
    ASSERT_TRUE(fs::exists(plain));
    fs::remove(vesto() / real);
    std::string error;
    const std::string forged = "04_20300101_000000.adm";
    ASSERT_TRUE(SealFile(plain, vesto() / forged, impostor, "matriz", {{"04", rep04.pub}}, forged,
                         SealClockNow(), error))
        << error;

    const std::uintmax_t forged_size = fs::file_size(vesto() / forged);
    ProgramRun r = Cli(rep(3).folder, "run");
    ASSERT_TRUE(CompletedCleanly(r)) << "the forged package is nobody's: discarded";
    EXPECT_NE(cp1252_to_utf8(ReadBytes(rep(3).folder / "orvancom.log"))
                  .find(forged + " (" + std::to_string(forged_size) +
                        " bytes) foi descartado: a assinatura não é da chave cadastrada para matriz."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(rep(3).folder / "bkp" / forged));
    EXPECT_EQ(ReadBytes(clients), clients_before);
    EXPECT_EQ(ReadBytes(products), products_before);

    // A forged settings file ends the run before anything is touched.
    const fs::path config = scratch.path() / "config.sap";
    const KeyPair office_keys = KeysOf(office());
    SealExpectation expected{"04_config.adm", "matriz", &office_keys.pub, "04"};
    ASSERT_EQ(OpenSealedFile(vesto() / "04_config.adm", config, rep04, expected), SealCheck::Opened);
    ASSERT_TRUE(SealFile(config, vesto() / "04_config.adm", impostor, "matriz", {{"04", rep04.pub}},
                         "04_config.adm", SealClockNow(), error))
        << error;
    const std::string represen_before = ReadBytes(rep(3).folder / tables::kRepresentante.path);
    r = Cli(rep(3).folder, "run");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Erro ao receber arquivo de configurações."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("04_config.adm foi recusado: a assinatura não é da chave cadastrada para matriz"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(rep(3).folder / tables::kRepresentante.path), represen_before);
    EXPECT_EQ(ReadBytes(clients), clients_before);
}

TEST_F(SecureExchange, AnInstallationNotYetEnrolledGetsNothing) {
    // The network was plain until now: the head office's last run left 01's settings file, password in
    // clear, on the server. Then it forgets 01B's key (a new laptop whose key is not enrolled yet).
    fs::rename(office() / "chaves", office() / "chaves-guardadas");
    RunOk(office(), "run --send");
    ASSERT_EQ(ServerFiles("01_config.adm").size(), 1u);
    ASSERT_FALSE(IsSealedFile(vesto() / "01_config.adm"));
    auto packages_of_01 = [&] {
        std::vector<std::string> names;
        for (const std::string& name : ServerFiles(".adm"))
            if (name.starts_with("01")) names.push_back(name);
        return names;
    };
    std::vector<std::string> plain_packages = packages_of_01();
    plain_packages.erase(std::find(plain_packages.begin(), plain_packages.end(), "01_config.adm"));
    fs::rename(office() / "chaves-guardadas", office() / "chaves");
    std::string trust = ReadBytes(office() / "chaves/confianca");
    std::string kept;
    for (std::size_t at = 0, end; at < trust.size(); at = end + 1) {
        end = trust.find('\n', at);
        std::string line = trust.substr(at, end - at);
        if (!line.starts_with("01B ")) kept += line + "\n";
    }
    ASSERT_NE(kept, trust);
    WriteBytes(office() / "chaves/confianca", kept);

    ProgramRun r = Cli(office(), "run --send");
    ASSERT_EQ(r.status, 0) << r.out << "\n" << r.err;
    EXPECT_NE(r.out.find("Representante 01 aguarda o cadastro da chave de: 01B."), std::string::npos)
        << r.out;
    EXPECT_EQ(packages_of_01(), plain_packages)
        << "nothing new for 01, and its settings file in clear is gone";
    EXPECT_FALSE(ServerFiles(".adm").empty()) << "the others got theirs";

    // Enrolled by hand, as the README says, it gets its package at the next run.
    ProgramRun key = Cli(rep(1).folder, "keys show");
    ASSERT_EQ(key.status, 0) << key.err;
    RunOk(office(), "keys trust --representative 01B " + key.out);
    RunOk(office(), "run --send");
    EXPECT_EQ(ServerFiles("01_config.adm").size(), 1u);
    // It loads its package; the plain ones of before are nobody's now, and discarded.
    ProgramRun last = Cli(rep(1).folder, "run");
    EXPECT_TRUE(CompletedCleanly(last));
    const std::string log = cp1252_to_utf8(ReadBytes(rep(1).folder / "orvancom.log"));
    for (const std::string& name : plain_packages) {
        if (!name.starts_with("01B_")) continue;
        EXPECT_NE(log.find(name + " ("), std::string::npos) << name;
        EXPECT_FALSE(fs::exists(rep(1).folder / "bkp" / name)) << name;
    }
    EXPECT_NE(log.find("foi descartado: o arquivo não está selado nem assinado."), std::string::npos);
    EXPECT_EQ(ServerFiles("01B_").size(), 0u);
}

// A head office that lost its key pair while its trust list names installations does not run plain: one
// box, nothing sent, taken or imported. Showing its key makes no pair; with the pair back, the package
// that waited is imported.
TEST_F(SecureExchange, AHeadOfficeWithoutItsPairRefusesToRunAndChangesNothing) {
    RunOk(office(), "run --send");
    RunOk(rep(2).folder);
    sample::SalesReport sales;
    AddSales(2, 2, 61, sales);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    const std::vector<std::string> server_before = ServerFiles("");
    const std::string orders_before = ReadBytes(office() / tables::kVendas.path);
    fs::rename(office() / kKeyPairFile, scratch.path() / "instalacao");

    ProgramRun r = Cli(office(), "run --send");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err.find("Erro: Erro ao ler as chaves da rede segura: a lista de chaves confiáveis "
                   "(chaves/confianca) cadastra outras instalações, mas esta instalação ainda não tem o "
                   "seu par de chaves (crie-o com orvancom-cli keys init)."),
        0u)
        << r.err;
    EXPECT_EQ(ServerFiles(""), server_before);
    EXPECT_EQ(ReadBytes(office() / tables::kVendas.path), orders_before);
    EXPECT_EQ(Cli(office(), "keys show").status, 1);
    EXPECT_FALSE(fs::exists(office() / kKeyPairFile)) << "showing the key makes no pair";

    fs::rename(scratch.path() / "instalacao", office() / kKeyPairFile);
    RunOk(office(), "run");
    const std::set<int32_t> after = OfficeOrderNumbers();
    for (int32_t number : sales.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
}

// A head office that published settings files in clear becomes secure: keys init says the passwords
// should be changed and holds the connection to TLS (which this server lacks: the run refuses it before
// the login); with TLS tried, the next run takes every settings file of before off the server, also of a
// representative it no longer sends to, and says in its last box that the login went in clear.
TEST_F(SecureExchange, AHeadOfficeThatBecomesSecureTakesItsPlainSettingsFilesOff) {
    fs::rename(office() / "chaves", office() / "chaves-guardadas");
    RunOk(office(), "run --send");
    ASSERT_FALSE(IsSealedFile(vesto() / "02_config.adm"));
    WriteBytes(vesto() / "07_config.adm", "a settings file of a representative of before, password in clear");

    ProgramRun init = Cli(office(), "keys init");
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_NE(init.err.find("As senhas dos representantes iam neles em claro: troque-as."), std::string::npos)
        << init.err;
    EXPECT_NE(init.err.find("passa a exigir TLS"), std::string::npos) << init.err;
    ProgramRun refused = Cli(office(), "run --send");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("O servidor não oferece conexão segura (TLS), que a configuração exige."),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(IsSealedFile(vesto() / "02_config.adm")) << "nothing was sent";

    ASSERT_TRUE(
        WriteFtpTlsSettings(FtpTls{FtpTlsMode::Try, {}}, (office() / kConnectionSettingsFile).string()));
    fs::copy_file(office() / "chaves-guardadas/confianca", office() / kTrustFile);
    ProgramRun r = Cli(office(), "run --send");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("Comunicação concluída com sucesso.\n") + kWithoutTlsText),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ServerFiles("_config.adm"),
              (std::vector<std::string>{"01_config.adm", "02_config.adm", "04_config.adm"}));
    for (const std::string& name : ServerFiles("_config.adm"))
        EXPECT_TRUE(IsSealedFile(vesto() / name)) << name;
    EXPECT_FALSE(fs::exists(office() / kPlainSettingsMarker));
}

// A stolen laptop: once its key is revoked, what it sends is kept aside with the reason and the head
// office's tables stay as they were, nothing more goes to it, and the status says so. Its new laptop,
// enrolled with a new key, is taken again.
TEST_F(SecureExchange, ARevokedInstallationIsRefusedUntilItsNewKeyIsEnrolled) {
    RunOk(office(), "run --send");
    RunOk(rep(3).folder);
    sample::SalesReport stolen;
    AddSales(3, 2, 71, stolen);
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun revoked = Cli(office(), "keys revoke --representative 04");
    ASSERT_EQ(revoked.status, 0) << revoked.err;
    EXPECT_NE(revoked.out.find(KeyFingerprint(KeysOf(rep(3).folder).pub)), std::string::npos) << revoked.out;
    RunOk(rep(3).folder); // the thief sends, signed with the laptop's key
    std::string package;
    for (const std::string& name : ServerFiles(".usr"))
        if (name.starts_with("04_")) package = name;
    ASSERT_NE(package, "");

    const std::string orders_before = ReadBytes(office() / tables::kVendas.path),
                      clients_before = ReadBytes(office() / tables::kClientes.path);
    auto packages_for_04 = [&] {
        std::vector<std::string> names;
        for (const std::string& name : ServerFiles(".adm"))
            if (name.starts_with("04")) names.push_back(name);
        return names;
    };
    std::vector<std::string> for_04 = packages_for_04();
    for_04.erase(std::find(for_04.begin(), for_04.end(), "04_config.adm"));
    ProgramRun r = Cli(office(), "run --send");
    ASSERT_EQ(r.status, 3) << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find(package + " não foi importado (a chave de 04 foi revogada)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(office() / "bkp" / package));
    EXPECT_EQ(ReadBytes(office() / tables::kVendas.path), orders_before);
    EXPECT_EQ(ReadBytes(office() / tables::kClientes.path), clients_before);
    EXPECT_NE(r.out.find("Representante 04 aguarda o cadastro da chave de: 04 (chave revogada)."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(packages_for_04(), for_04) << "nothing new for 04, and its settings file is gone";
    ProgramRun status = Cli(office(), "status");
    EXPECT_NE(status.out.find("(chave revogada: nada é enviado a ela e o que ela envia é recusado)"),
              std::string::npos)
        << status.out;

    // The new laptop: a pair of its own, its key read out and enrolled at the head office.
    fs::remove(rep(3).folder / kKeyPairFile);
    ProgramRun made = Cli(rep(3).folder, "keys init");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(
        WriteFtpTlsSettings(FtpTls{FtpTlsMode::Try, {}}, (rep(3).folder / kConnectionSettingsFile).string()));
    RunOk(office(), "keys trust --representative 04 " + made.out.substr(0, made.out.size() - 1));
    RunOk(office(), "run --send");
    sample::SalesReport genuine;
    AddSales(3, 2, 72, genuine);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(3).folder);
    RunOk(office(), "run");
    const std::set<int32_t> after = OfficeOrderNumbers();
    for (int32_t number : genuine.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
    EXPECT_EQ(Cli(office(), "status").out.find("chave revogada"), std::string::npos);
}

// The head office rotates its key: what an installation sealed to the old key before is still opened, a
// rotation file forged with another installation's key moves nobody (the settings file, signed by the new
// key, is then refused and nothing changes), and the genuine one moves every installation to the new key
// on its next run.
TEST_F(SecureExchange, AKeyRotationMovesTheInstallationsAndAForgedOneMovesNobody) {
    RunOk(office(), "run --send");
    RunOk(rep(2).folder);
    RunOk(rep(3).folder);
    sample::SalesReport sales;
    AddSales(2, 2, 81, sales);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder); // sealed to the head office's key of now
    const KeyPair old_office = KeysOf(office());
    ProgramRun rotated = Cli(office(), "keys rotate");
    ASSERT_EQ(rotated.status, 0) << rotated.err;
    const KeyPair new_office = KeysOf(office());
    ASSERT_NE(new_office.pub, old_office.pub);
    EXPECT_EQ(rotated.out, PublicKeyText(new_office.pub) + "\n");
    EXPECT_NE(rotated.err.find(KeyFingerprint(new_office.pub)), std::string::npos);
    RunOk(office(), "run --send");
    std::set<int32_t> after = OfficeOrderNumbers();
    for (int32_t number : sales.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
    const std::string genuine = ReadBytes(vesto() / "matriz.chave");
    ASSERT_FALSE(genuine.empty());

    // 01A's key signs a link from the head office's old key to a key of its own.
    const fs::path intruder = scratch.path() / "intruso";
    fs::create_directories(intruder);
    const fs::path previous = fs::current_path();
    fs::current_path(intruder);
    std::string error;
    KeyPair planted;
    ASSERT_TRUE(WriteKeyPairFile(kKeyPairFile, KeysOf(rep(0).folder), false, error)) << error;
    ASSERT_TRUE(RotateKeyPair(planted, error)) << error;
    fs::current_path(previous);
    std::string chain = ReadBytes(intruder / kRotationFile);
    const std::string own_line = PublicKeyText(KeysOf(rep(0).folder).pub);
    chain.replace(chain.find(own_line), own_line.size(), PublicKeyText(old_office.pub));
    WriteBytes(vesto() / "matriz.chave", chain);

    const std::string trust_before = ReadBytes(rep(3).folder / kTrustFile),
                      clients_before = ReadBytes(rep(3).folder / tables::kClientes.path);
    ProgramRun forged = Cli(rep(3).folder, "run");
    EXPECT_EQ(forged.status, 1);
    EXPECT_NE(
        ReadBytes(rep(3).folder / "orvancom.log")
            .find("matriz.chave foi recusado: n\xe3o est\xe1 assinado pela chave cadastrada da matriz."),
        std::string::npos);
    EXPECT_NE(
        forged.err.find("04_config.adm foi recusado: a assinatura não é da chave cadastrada para matriz"),
        std::string::npos)
        << forged.err;
    EXPECT_EQ(ReadBytes(rep(3).folder / kTrustFile), trust_before);
    EXPECT_EQ(ReadBytes(rep(3).folder / tables::kClientes.path), clients_before);

    WriteBytes(vesto() / "matriz.chave", genuine);
    for (std::size_t i : {std::size_t(2), std::size_t(3)}) {
        ProgramRun moved = Cli(rep(i).folder, "run");
        EXPECT_EQ(moved.status, 0) << moved.err;
        EXPECT_NE(moved.out.find("Nova chave da matriz: " + KeyFingerprint(new_office.pub) + "."),
                  std::string::npos)
            << moved.out;
        EXPECT_NE(ReadBytes(rep(i).folder / "orvancom.log")
                      .find("A chave da matriz foi trocada; a nova tem a impress\xe3o digital " +
                            KeyFingerprint(new_office.pub) + "."),
                  std::string::npos);
        const fs::path here = fs::current_path();
        fs::current_path(rep(i).folder);
        TrustStore trusted;
        EXPECT_TRUE(LoadTrustStore(trusted, error)) << error;
        fs::current_path(here);
        EXPECT_EQ(trusted.at("matriz"), new_office.pub);
    }
    // And what they send now is sealed to the new key.
    sample::SalesReport later;
    AddSales(3, 2, 82, later);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(3).folder);
    RunOk(office(), "run");
    after = OfficeOrderNumbers();
    for (int32_t number : later.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
}

// An installation signs a new client for another representative's seller: the orders for that client are
// refused and reported, the client is not stored, and the rest of its package is imported.
TEST_F(SecureExchange, ANewClientOfAnotherRepresentativesSellerIsRefused) {
    RunOk(office(), "run --send");
    RunOk(rep(3).folder);
    sample::SalesReport sales;
    AddSales(3, 4, 91, sales);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(sales.new_clients.empty());
    const int32_t client = sales.new_clients.front().id;
    const int32_t foreign_seller = network.representatives[0].sellers.front();
    {
        store::Table clients(tables::kClientes);
        clients.set_name((rep(3).folder / tables::kClientes.path).string());
        ASSERT_EQ(clients.open(store::AccessMode::ReadWriteShared), 0);
        clients.rec<tables::Client>().ID = client;
        ASSERT_EQ(clients.get(tables::Client::KEYID), 0);
        clients.rec<tables::Client>().VENDE = foreign_seller;
        ASSERT_EQ(clients.update(), 0);
        clients.close();
    }
    std::set<int32_t> for_that_client;
    for (const tables::Order& o :
         ReadAll<tables::Order>(rep(3).folder / tables::kVendas.path, tables::kVendas))
        if (o.CLIEN == client) for_that_client.insert(o.NUMER);
    ASSERT_FALSE(for_that_client.empty());
    RunOk(rep(3).folder);

    auto documents = [&] {
        std::set<std::string> held;
        for (const tables::Client& c :
             ReadAll<tables::Client>(office() / tables::kClientes.path, tables::kClientes))
            held.insert(std::string(c.CGCPF.view()));
        return held;
    };
    const std::set<std::string> documents_before = documents();
    const std::set<int32_t> before = OfficeOrderNumbers();
    ProgramRun r = Cli(office(), "run");
    ASSERT_EQ(r.status, 3) << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find("não foi importado: o cliente novo " + std::to_string(client) + " é do vendedor " +
                         std::to_string(foreign_seller) + ", que não é do representante 04."),
              std::string::npos)
        << r.err;
    const std::set<int32_t> after = OfficeOrderNumbers();
    for (int32_t number : sales.order_numbers)
        EXPECT_EQ(after.contains(number), !for_that_client.contains(number)) << number;
    EXPECT_EQ(after.size(), before.size() + sales.order_numbers.size() - for_that_client.size());
    EXPECT_EQ(documents(), documents_before) << "no client was stored for another representative's seller";
}

TEST_F(SecureExchange, OlderSettingsFilesAndPackagesUploadedAgainRollNothingBackAtTheRepresentative) {
    const fs::path folder = rep(3).folder;
    RunOk(office(), "run --send");
    const std::string first = LastServerFile("04_2", ".adm");
    ASSERT_NE(first, "");
    const std::string first_bytes = ReadBytes(vesto() / first);
    const std::string first_config = ReadBytes(vesto() / "04_config.adm");
    RunOk(folder);
    RunOk(office(), "run --send --all-products");
    const std::string second = LastServerFile("04_2", ".adm");
    ASSERT_NE(second, "");
    const std::string second_bytes = ReadBytes(vesto() / second);
    RunOk(folder);
    const std::map<std::string, std::string> loaded = LoadedTables(folder);

    // The first package and the last one taken are uploaded again: both are kept aside, nothing loads.
    WriteBytes(vesto() / first, first_bytes);
    WriteBytes(vesto() / second, second_bytes);
    ProgramRun r = Cli(folder, "run");
    ASSERT_EQ(r.status, 3) << "completed, with packages set aside\n" << r.out << "\n" << r.err;
    const std::string older = first + " não foi importado (o arquivo é uma cópia antiga: matriz já enviou um "
                                      "arquivo mais recente, aceito antes)";
    const std::string again =
        second + " não foi importado (o arquivo já foi recebido antes e foi enviado de novo)";
    EXPECT_NE(r.err.find(older), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(again), std::string::npos) << r.err;
    EXPECT_NE(ReadBytes(folder / "orvancom.log").find(utf8_to_cp1252(older)), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "bkp" / first));
    EXPECT_TRUE(fs::exists(folder / "bkp" / second));
    EXPECT_EQ(LastServerFile("04_2", ".adm"), "");
    EXPECT_EQ(LoadedTables(folder), loaded);

    // The settings file of before: the run ends with the reason, nothing touched, a copy kept.
    WriteBytes(vesto() / "04_config.adm", first_config);
    const fs::path represen = folder / tables::kRepresentante.path;
    const std::string represen_before = ReadBytes(represen);
    r = Cli(folder, "run");
    EXPECT_EQ(r.status, 1) << r.out << "\n" << r.err;
    EXPECT_NE(
        r.err.find("04_config.adm foi recusado: o arquivo é uma cópia antiga: matriz já enviou um arquivo "
                   "mais recente, aceito antes. Uma cópia foi guardada em bkp/04_config.adm."),
        std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(folder / "bkp/04_config.adm"), first_config);
    EXPECT_EQ(ReadBytes(represen), represen_before);
    EXPECT_EQ(LoadedTables(folder), loaded);

    // The head office's next files are taken, the settings file at every run while it stays.
    RunOk(office(), "run --send --all-products");
    const std::string third = LastServerFile("04_2", ".adm");
    ASSERT_NE(third, "");
    EXPECT_TRUE(CompletedCleanly(Cli(folder, "run")));
    EXPECT_EQ(LastServerFile("04_2", ".adm"), "");
    EXPECT_FALSE(fs::exists(folder / "bkp" / third));
    EXPECT_TRUE(CompletedCleanly(Cli(folder, "run")));
}

TEST_F(SecureExchange, APackageUploadedAgainOrSignedAgainAsAnotherInstallationsBringsNothingBack) {
    RunOk(office(), "run --send");
    for (std::size_t i = 0; i < 4; ++i) RunOk(rep(i).folder);
    sample::SalesReport sales_01a, sales_02;
    AddSales(0, 2, 61, sales_01a);
    AddSales(2, 2, 62, sales_02);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(0).folder);
    RunOk(rep(2).folder);
    const std::string from_01a = LastServerFile("01A_", ".usr"), from_02 = LastServerFile("02_", ".usr");
    ASSERT_NE(from_01a, "");
    ASSERT_NE(from_02, "");
    const std::string bytes_01a = ReadBytes(vesto() / from_01a), bytes_02 = ReadBytes(vesto() / from_02);
    RunOk(office());
    // The head office removes one of 02's orders.
    const int32_t removed = sales_02.order_numbers.front();
    RemoveOfficeOrder(removed);
    ASSERT_FALSE(HasFatalFailure());
    const std::set<int32_t> before = OfficeOrderNumbers();
    ASSERT_FALSE(before.contains(removed));

    // 02's package goes up again, and 02 makes 01A's package its own: lifted and signed with 02's key.
    WriteBytes(vesto() / from_02, bytes_02);
    const std::string resigned = "02_20300101_000001.usr";
    const std::string resigned_bytes = ResignedAs(bytes_01a, resigned, "02", KeysOf(rep(2).folder));
    ASSERT_NE(resigned_bytes, "");
    WriteBytes(vesto() / resigned, resigned_bytes);
    ProgramRun r = Cli(office(), "run");
    ASSERT_EQ(r.status, 3) << "completed, with packages set aside\n" << r.out << "\n" << r.err;
    EXPECT_NE(
        r.err.find(from_02 + " não foi importado (o arquivo já foi recebido antes e foi enviado de novo)"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(resigned +
                         " não foi importado (o conteúdo do arquivo foi selado por outra instalação "
                         "e assinado de novo por 02)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(office() / "bkp" / from_02));
    EXPECT_TRUE(fs::exists(office() / "bkp" / resigned));
    EXPECT_EQ(ServerFiles(".usr"), std::vector<std::string>{});
    EXPECT_EQ(OfficeOrderNumbers(), before) << "the removed order stays removed";

    // 02's next package is taken.
    sample::SalesReport more;
    AddSales(2, 1, 63, more);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    RunOk(office());
    const std::set<int32_t> after = OfficeOrderNumbers();
    EXPECT_EQ(after.size(), before.size() + more.order_numbers.size());
    for (int32_t number : more.order_numbers) EXPECT_TRUE(after.contains(number)) << number;
}

TEST_F(SecureExchange,
       APreviousVersionsPackageIsTakenUntilTheBaselineAndAKilledImportNeitherLetsACopyInNorLosesOne) {
    RunOk(office(), "run --send");
    RunOk(rep(2).folder);
    const fs::path sequences = office() / kSequenceFile;
    const KeyPair keys_02 = KeysOf(rep(2).folder), office_keys = KeysOf(office());

    // An installation of the previous version: no sequence store, and a package of 02 sealed the old way.
    sample::SalesReport first;
    AddSales(2, 2, 71, first);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    const std::string sent = LastServerFile("02_", ".usr");
    ASSERT_NE(sent, "");
    const std::string plain = ReadBytes(rep(2).folder / "bkp" / sent);
    ASSERT_FALSE(plain.empty());
    for (const std::string& name : ServerFiles("02_", ".usr")) fs::remove(vesto() / name);
    fs::remove(sequences);
    const std::string old_name = "02_20261201_000000.usr";
    WriteBytes(vesto() / old_name,
               PreviousVersionSealed(plain, keys_02, "02", {{"matriz", office_keys.pub}}, old_name));
    RunOk(office());
    for (int32_t number : first.order_numbers) EXPECT_TRUE(OfficeOrderNumbers().contains(number)) << number;
    EXPECT_FALSE(fs::exists(office() / "bkp" / old_name));

    // 02's first package of the current version sets the baseline; the previous version is refused after.
    sample::SalesReport second;
    AddSales(2, 1, 72, second);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    const std::string baseline = LastServerFile("02_", ".usr");
    const std::string baseline_bytes = ReadBytes(vesto() / baseline);
    RunOk(office());
    const std::string late_old = "02_20261201_000001.usr";
    WriteBytes(vesto() / late_old,
               PreviousVersionSealed(plain, keys_02, "02", {{"matriz", office_keys.pub}}, late_old));
    ProgramRun r = Cli(office(), "run");
    EXPECT_EQ(r.status, 3) << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find(late_old +
                         " não foi importado (o arquivo foi selado pela versão anterior do programa, e "
                         "02 já envia arquivos da versão atual)"),
              std::string::npos)
        << r.err;

    // The next package is imported; a kill leaves its orders in and its sequence not yet stored, while it
    // is still on the server (reproduced on disk: the store of before, the package uploaded again), and
    // the baseline package goes up again as well.
    sample::SalesReport third;
    AddSales(2, 1, 73, third);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    const std::string killed = LastServerFile("02_", ".usr");
    const std::string killed_bytes = ReadBytes(vesto() / killed);
    const std::string store_before = ReadBytes(sequences);
    RunOk(office());
    const std::set<int32_t> imported = OfficeOrderNumbers();
    for (int32_t number : third.order_numbers) EXPECT_TRUE(imported.contains(number)) << number;
    WriteBytes(sequences, store_before);
    WriteBytes(vesto() / killed, killed_bytes);
    WriteBytes(vesto() / baseline, baseline_bytes);
    r = Cli(office(), "run");
    EXPECT_EQ(r.status, 3) << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find(baseline + " não foi importado (o arquivo já foi recebido antes"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(killed), std::string::npos) << "the interrupted import completes unseen\n" << r.err;
    EXPECT_FALSE(fs::exists(office() / "bkp" / killed));
    EXPECT_EQ(OfficeOrderNumbers(), imported);

    // A kill after its sequence was stored, before the server copy went: that copy is refused.
    WriteBytes(vesto() / killed, killed_bytes);
    r = Cli(office(), "run");
    EXPECT_EQ(r.status, 3) << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find(killed + " não foi importado (o arquivo já foi recebido antes"), std::string::npos)
        << r.err;
    EXPECT_EQ(OfficeOrderNumbers(), imported);

    // And 02's next package is taken.
    sample::SalesReport fourth;
    AddSales(2, 1, 74, fourth);
    ASSERT_FALSE(HasFatalFailure());
    RunOk(rep(2).folder);
    EXPECT_TRUE(CompletedCleanly(Cli(office(), "run")));
    for (int32_t number : fourth.order_numbers) EXPECT_TRUE(OfficeOrderNumbers().contains(number)) << number;
}

} // namespace
} // namespace orvan::testing
