// A secure network end to end: a sample network with every installation enrolled (orvancom-sample's
// builder with keys), a real FTP server and PostgreSQL, and orvancom-cli run in each installation's folder.
// What an attacker holding one installation's keys, or only the FTP account, puts on the server is refused
// and kept aside; the rest of the run completes. Everything is checked from the tables and the files.
#include "layouts.h"
#include "sample_network.h"
#include "security/password.h"
#include "security/sealed_file.h"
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

TEST_F(SecureExchange, ForgedUnsignedAndOverreachingPackagesAreKeptAsideWhileTheRunCompletes) {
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
                         {{"matriz", office_keys.pub}}, "04_20300101_000001.usr", error))
        << error;
    fs::copy_file(plain_04, vesto() / "04_20300101_000002.usr");

    const std::set<int32_t> before = OfficeOrderNumbers();
    ProgramRun r = Cli(office(), "run");
    ASSERT_EQ(r.status, 3) << "completed, with packages set aside\n" << r.out << "\n" << r.err;
    EXPECT_EQ(ServerFiles(".usr"), std::vector<std::string>{}) << "every package taken off the server";
    for (const std::string& name :
         {std::string("04_20300101_000001.usr"), std::string("04_20300101_000002.usr"), package_04})
        EXPECT_TRUE(fs::exists(office() / "bkp" / name)) << name << " kept aside";
    EXPECT_NE(
        r.err.find(
            "04_20300101_000001.usr não foi importado (a assinatura não é da chave cadastrada para 04)"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("04_20300101_000002.usr não foi importado (o arquivo não está selado nem assinado)"),
              std::string::npos)
        << r.err;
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
    ASSERT_TRUE(SealFile(plain, vesto() / forged, impostor, "matriz", {{"04", rep04.pub}}, forged, error))
        << error;

    ProgramRun r = Cli(rep(3).folder, "run");
    ASSERT_EQ(r.status, 3) << "completed, with the package set aside\n" << r.out << "\n" << r.err;
    EXPECT_NE(r.err.find(forged + " não foi importado (a assinatura não é da chave cadastrada para matriz)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(rep(3).folder / "bkp" / forged));
    EXPECT_EQ(ReadBytes(clients), clients_before);
    EXPECT_EQ(ReadBytes(products), products_before);

    // A forged settings file ends the run before anything is touched.
    const fs::path config = scratch.path() / "config.sap";
    const KeyPair office_keys = KeysOf(office());
    SealExpectation expected{"04_config.adm", "matriz", &office_keys.pub, "04"};
    ASSERT_EQ(OpenSealedFile(vesto() / "04_config.adm", config, rep04, expected), SealCheck::Opened);
    ASSERT_TRUE(SealFile(config, vesto() / "04_config.adm", impostor, "matriz", {{"04", rep04.pub}},
                         "04_config.adm", error))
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
    // It loads its package; the plain ones of before are set aside.
    ProgramRun last = Cli(rep(1).folder, "run");
    EXPECT_EQ(last.status, 3) << last.out << "\n" << last.err;
    EXPECT_NE(last.err.find("o arquivo não está selado nem assinado"), std::string::npos) << last.err;
    EXPECT_EQ(ServerFiles("01B_").size(), 0u);
}

} // namespace
} // namespace orvan::testing
