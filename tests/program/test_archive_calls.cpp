// PackFiles, UnpackArchive and TestArchive over the real libraries vornelc32 and vornelx32: the round trip,
// and the one message each shows when a library call fails.
#include "common/log.h"
#include "recording_ui.h"
#include "run/run_context.h"
#include "services/archive_calls.h"
#include "services/archive_hooks.h"
#include "vornel.h"
#include "work_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

// Each test gets its own WorkFolder and a RecordingUi, so every box and beep the calls under test
// show is kept in ui for the checks instead of reaching a screen.
class ArchiveCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory("tmp");
        // The hooks send the libraries' own boxes to ui; the tests from the fourth on depend on
        // this.
        InstallArchiveHooks(ui);
    }
    WorkFolder folder;
    RecordingUi ui;
};

// One large uniform file and one short one with single-byte accented characters and CR LF, so the
// round trip must return every byte unchanged.
TEST_F(ArchiveCalls, PackedFilesComeBackWholeAndThePackageTests) {
    std::string products(100000, 'p'), clients = "Jos\xe9 da Silva;S\xe3o Paulo\r\n";
    WriteBytes("tmp/produto.sap", products);
    WriteBytes("tmp/clientes.sap", clients);
    const std::string package = "tmp/05_20081206_140359.usr";
    ASSERT_TRUE(PackFiles(ui, "tmp/produto.sap", package));
    // The second pack goes into the package the first one created, so the package then holds two
    // items.
    ASSERT_TRUE(PackFiles(ui, "tmp/clientes.sap", package));
    ASSERT_TRUE(TestArchive(ui, package));

    // The originals are removed so that only the unpack can bring them back to tmp.
    std::filesystem::remove("tmp/produto.sap");
    std::filesystem::remove("tmp/clientes.sap");
    // With false, an item missing from the package counts as a failure.
    ASSERT_TRUE(UnpackArchive(ui, "produto.sap", package, false));
    ASSERT_TRUE(UnpackArchive(ui, "clientes.sap", package, false));
    EXPECT_EQ(ReadBytes("tmp/produto.sap"), products);
    EXPECT_EQ(ReadBytes("tmp/clientes.sap"), clients);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(ArchiveCalls, EachFailureShowsOneMessageWithItsReason) {
    WriteBytes("tmp/produto.sap", "produto");
    const std::string package = "tmp/pacote.adm";
    ASSERT_TRUE(PackFiles(ui, "tmp/produto.sap", package));
    WriteBytes("tmp/nada.adm", "this is not a package at all");

    // Each case is one failing call, a note used in failure output, and the exact text its single
    // box must show.
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string message;
    } cases[] = {
        {"the item is already in the package", [&] { return PackFiles(ui, "tmp/produto.sap", package); },
         "Erro (Arquivo já existe) na compactação do arquivo: tmp/produto.sap"},
        {"the item is not in the package", [&] { return UnpackArchive(ui, "logo2.wmf", package, false); },
         "Erro (6) na descompactação do arquivo: logo2.wmf"},
        {"the file is not a package", [&] { return TestArchive(ui, "tmp/nada.adm"); },
         "Erro (2) ao testar o arquivo: tmp/nada.adm"},
        {"the package cannot be opened", [&] { return TestArchive(ui, "tmp/sumiu.adm"); },
         "Erro (Erro ao abrir o arquivo) ao testar o arquivo: tmp/sumiu.adm"},
    };
    for (const Case& c : cases) {
        // Boxes are cleared per case so each case counts only its own; beeps are not, so the check
        // after the loop sees the total of all four.
        ui.boxes.clear();
        EXPECT_FALSE(c.call()) << c.what;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.what << ": the library stays quiet, the program speaks once";
        EXPECT_EQ(ui.boxes[0].caption, "Erro");
        EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
        EXPECT_EQ(ui.boxes[0].text, c.message) << c.what;
    }
    // Two of the four cases are TestArchive failures, and the total is two beeps.
    EXPECT_EQ(ui.beeps, 2) << "a failed test beeps";
}

TEST_F(ArchiveCalls, AMissingItemTheCallerAllowsIsNoErrorAndAnEmptyPackageTests) {
    WriteBytes("tmp/produto.sap", "produto");
    ASSERT_TRUE(PackFiles(ui, "tmp/produto.sap", "tmp/pacote.usr"));
    // With true, a missing item returns success and writes no file.
    EXPECT_TRUE(UnpackArchive(ui, "pedacess.sap", "tmp/pacote.usr", true));
    EXPECT_FALSE(std::filesystem::exists("tmp/pedacess.sap"));
    WriteBytes("tmp/vazio.usr", "");
    // A zero-byte file passes the test as an empty package.
    EXPECT_TRUE(TestArchive(ui, "tmp/vazio.usr"));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ArchiveCalls, ALibrarysOwnBoxReachesTheProgramsInterface) {
    // Not quiet, as only the reader's replace question is in the program: the library's error box comes
    // through the hooks, converted from the program's code page.
    char file[] = "tmp/n\xe3o-existe.sap", archive[] = "tmp/pacote.usr", folder[] = "";
    // Flags of 0 leave the library free to show its own box, which the hooks pass to ui.
    EXPECT_NE(VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, 0), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The name was passed with the single byte e3; the box text holds "ã" in UTF-8, which shows
    // the conversion.
    EXPECT_NE(ui.boxes[0].text.find("tmp/não-existe.sap"), std::string::npos) << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);

    // A library's text knows no line-break mark: a "|" in a name it shows stays on its line.
    char barred[] = "tmp/pacote|Comunicação concluída.sap";
    EXPECT_NE(VNL_PACK(barred, archive, folder, VNL_METHOD_DEFLATE, 0), 0);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text.find('|'), std::string::npos) << ui.boxes[1].text;
    // The bar comes through as U+00A6, so the name still reads in full on one line.
    EXPECT_NE(ui.boxes[1].text.find("tmp/pacote\u00a6Comunica"), std::string::npos) << ui.boxes[1].text;
}

TEST_F(ArchiveCalls, DuringARunTheLibrarysBoxesAlsoReachTheLog) {
    RunOptions options;
    char file[] = "tmp/sumiu.sap", archive[] = "tmp/pacote.usr", folder[] = "";
    {
        RunContext run(ui, options);
        // The scope lasts until the closing brace, and while it is open each library box also
        // reaches the log.
        ArchiveHooksScope scope(run.ui);
        EXPECT_NE(VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, 0), 0);
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    std::string log = ReadBytes(kLogFileName);
    // The logged line is the caption and the text after the " - " that follows the time stamp,
    // ended by CR LF.
    EXPECT_NE(log.find(" - " + ui.boxes[0].caption + ": " + ui.boxes[0].text + "\r\n"), std::string::npos)
        << log;

    // After the run the boxes go to the front end alone again.
    EXPECT_NE(VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, 0), 0);
    EXPECT_EQ(ui.boxes.size(), 2u);
    // After the scope has ended, the box still reaches ui but the log stays byte for byte the
    // same.
    EXPECT_EQ(ReadBytes(kLogFileName), log);
}

} // namespace
} // namespace orvan::testing
