// What runs leave in tmp/: a killed run's downloads, settings file, exchange tables with their SQLite logs
// and packages go at the start of the next run, before it makes its own; a run that ends, completed or
// failed, leaves none of its own. The logo and files of other kinds stay.
#include "flow_fixture.h"
#include "run/run_leftovers.h"

#include <fstream>

namespace orvan::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(RunLeftovers, OnlyTheKindsOfFilesARunMakes) {
    for (const char* name :
         {"config.sap", "clientes.sap", "clientes.sap-wal", "clientes.sap-shm", "produto.sap-journal",
          "ctr.sap", "01_20261212_100000.adm", "07B_20261212_100000.adm", "07_20261212_100000.usr",
          "07_20261212_100000.usr.part", "logo2.wmf.part", "07_20261212_100000.usr.selado",
          "07_20261212_100000.adm.aberto", "config.sap.selado"})
        EXPECT_TRUE(IsRunLeftover(name)) << name;
    for (const char* name : {"logo2.wmf", "nota.txt", ".sap", "sap", "clientes.sapx", "usr", "-wal"})
        EXPECT_FALSE(IsRunLeftover(name)) << name;
}

class RunLeftoversInTmp : public FlowTest {
  protected:
    static void Plant(const std::string& name) { std::ofstream("tmp/" + name) << "x"; }
};

TEST_F(RunLeftoversInTmp, AKilledRunsFilesGoAtTheNextStartAndARunLeavesNoneOfItsOwn) {
    // What a head-office run killed in its send leaves, and a representative's download cut short.
    for (const char* name :
         {"01_20261212_100000.adm", "01_20261212_100000.adm.part", "config.sap", "clientes.sap",
          "clientes.sap-wal", "clientes.sap-shm", "produto.sap-journal", "ctr.sap", "logo2.wmf", "nota.txt"})
        Plant(name);
    Configure(true);
    options.SO_RECEBER = 0; // the head office sends: its shared exchange tables are written into tmp/
    Lines at_start;
    ui.on_history = [&](const std::string& line) {
        if (line == "Preparando arquivo de produtos...") at_start = LocalFiles("tmp");
    };
    EXPECT_TRUE(RunProgress(ui, options)) << (ui.boxes.empty() ? "" : ui.boxes.back().text);
    EXPECT_EQ(at_start, (Lines{"logo2.wmf", "nota.txt"})) << "gone before the run made its own";
    EXPECT_EQ(LocalFiles("tmp"), (Lines{"logo2.wmf", "nota.txt"})) << "the run's exchange tables are gone";

    // A run that fails on the way: a representative whose settings file holds another password.
    ui = RecordingUi();
    Configure(false, 7, "", "senha");
    {
        store::Table published(tables::kCfgcom);
        published.set_name((vesto() / "07_config.adm").string());
        ASSERT_EQ(published.create(), 0);
        ASSERT_EQ(published.open(), 0);
        published.clear();
        published.rec<tables::Representative>().SENHA = "outra";
        ASSERT_EQ(published.add(), 0);
    }
    Plant("07_20261212_100000.usr");
    EXPECT_FALSE(RunProgress(ui, options));
    EXPECT_EQ(Boxes(), Lines{"Erro: Senha do usuário inválida."});
    EXPECT_EQ(LocalFiles("tmp"), (Lines{"logo2.wmf", "nota.txt"}));
}

} // namespace
} // namespace orvan::testing
