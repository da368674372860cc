// The steps the flows share, against a real FTP server: package names that never fall on a package already
// there, the boxes and log lines of failed transfers, and exchange tables from outside that are no tables.
#include "common/log.h"
#include "flow_fixture.h"
#include "flows/steps.h"

namespace orvan::testing {
namespace {

class Steps : public FlowTest {
  protected:
    void SetUp() override {
        Configure(true);
        Connect();
    }
};

TEST_F(Steps, PackageNamesMoveOnPastOnesAlreadyOnTheServerOrInBackup) {
    EXPECT_EQ(NewPackageName(*run, 7, "", ".adm"), "07_20261212_103000.adm");
    WriteBytes(vesto() / "07B_20261212_103000.adm", "x"); // an installation point's copy of that second
    WriteBytes("bkp/07_20261212_103001.adm", "x");        // a package this installation kept
    EXPECT_EQ(NewPackageName(*run, 7, "", ".adm"), "07_20261212_103002.adm");
    EXPECT_EQ(NewPackageName(*run, 8, "", ".adm"), "08_20261212_103000.adm");
    // An installation point's name carries its letter after the two digits.
    EXPECT_EQ(NewPackageName(*run, 8, "C", ".usr"), "08C_20261212_103000.usr");

    now = {2026, 12, 31, 23, 59, 59};
    WriteBytes(vesto() / "05_20261231_235959.usr", "x");
    EXPECT_EQ(NewPackageName(*run, 5, "", ".usr"), "05_20270101_000000.usr");
}

// Another run took the package's name on the server after it was chosen (in the same second): the upload
// leaves that file as it is and goes under the next free second, and the package and its copy in bkp/
// take the same name.
TEST_F(Steps, APackageNeverReplacesAFileOnTheServer) {
    struct Case {
        const char* point;
        const char* taken;    // on the server before the upload
        const char* uploaded; // where the package lands
    } cases[] = {
        {"", "07_20261212_103000.adm", "07_20261212_103001.adm"},
        {"B", "07B_20261212_103000.adm", "07B_20261212_103001.adm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        std::string name = "07_20261212_103000.adm";
        WriteBytes(TmpPath(name), "pacote novo");
        WriteBytes(BackupPath(name), "pacote novo");
        WriteBytes(vesto() / c.taken, "pacote de outra execução");
        ASSERT_TRUE(SendPackage(*run, name, c.point)) << Boxes().size();
        EXPECT_EQ(name, "07_20261212_103001.adm");
        EXPECT_EQ(ReadBytes(vesto() / c.taken), "pacote de outra execução");
        EXPECT_EQ(ReadBytes(vesto() / c.uploaded), "pacote novo");
        EXPECT_EQ(LocalFiles("tmp"), Lines{name});
        EXPECT_EQ(LocalFiles("bkp"), Lines{name});
        EXPECT_EQ(ServerFiles(), (Lines{c.taken, c.uploaded}));
        EXPECT_EQ(run->FALHA, 0);
        EXPECT_TRUE(ui.boxes.empty());
        for (const std::string& file : ServerFiles()) std::filesystem::remove(vesto() / file);
        std::filesystem::remove(TmpPath(name));
        std::filesystem::remove(BackupPath(name));
    }
    // The upload went under a temporary name of its own, and nothing on the server was deleted.
    Lines commands = server.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string& c) { return c.starts_with("DELE "); }));
    auto stor = std::find_if(commands.begin(), commands.end(),
                             [](const std::string& c) { return c.starts_with("STOR "); });
    ASSERT_NE(stor, commands.end());
    EXPECT_TRUE(stor->starts_with("STOR 07_20261212_103000.adm.") && stor->ends_with(".tmp")) << *stor;
    EXPECT_EQ(stor->size(), std::string("STOR 07_20261212_103000.adm.01234567.tmp").size()) << *stor;
}

TEST_F(Steps, FailedTransfersShowLogAndSetFalha) {
    EXPECT_FALSE(ReceiveServerFile(*run, "01_20261212_090000.usr"));
    EXPECT_FALSE(LocalFileExists("tmp/01_20261212_090000.usr"));
    EXPECT_FALSE(DeleteServerFile(*run, "01_20261212_090000.usr"));
    EXPECT_FALSE(SendServerFile(*run, "tmp/nada.sap", "05_config.adm", true));
    EXPECT_EQ(run->FALHA, 1);
    std::string error = std::to_string(run->last_error);
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{
                  "Erro: Erro ao receber arquivo (01_20261212_090000.usr) do servidor",
                  "Erro: Erro ao excluir o arquivo (01_20261212_090000.usr) do servidor",
                  "Erro: Erro (" + error + ") ao transmitir arquivo (05_config.adm) para servidor"}));
    std::string log = ReadBytes(kLogFileName);
    for (const char* line :
         {"Recebendo arquivo 01_20261212_090000.usr de ", "Erro ao receber arquivo (01_",
          "Excluindo arquivo 01_20261212_090000.usr em ", "Erro ao excluir o arquivo (01_",
          "Transferindo arquivo 05_config.adm para ", ") ao transmitir arquivo (05_config"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(Steps, AReceivedTableThatIsNoTableIsReportedWithoutEndingTheProgram) {
    WriteBytes("tmp/produto.sap", "isto não é uma tabela");
    store::Table received(tables::kProcom);
    EXPECT_FALSE(OpenReceivedTable(*run, received));
    EXPECT_FALSE(ui.ended);
    EXPECT_EQ(run->FALHA, 0) << "the flow keeps the package aside and goes on";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text.rfind("Erro (", 0), 0u) << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find(") ao abrir o arquivo: tmp/produto.sap"), std::string::npos);
}

TEST_F(Steps, UpsertAddsOrReplacesByKey) {
    store::Table& products = run->table(tables::kProduto);
    store::Table received(tables::kProcom);
    received.set_name("tmp/p.sap");
    ASSERT_TRUE(RecreateTable(*run, received));
    for (const char* name : {"Café", "Café torrado"}) {
        received.clear();
        received.rec<tables::Product>().ID = 3;
        received.rec<tables::Product>().ID_EMPRESA = 1;
        received.rec<tables::Product>().NOME = name;
        ASSERT_EQ(Upsert(products, received, tables::Product::KEYID), 0);
    }
    auto all = All<tables::Product>(products);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].NOME.view(), "Café torrado");
}

} // namespace
} // namespace orvan::testing
