// The pieces of a received package's handling that need no server: the local name a package gets, which
// item of a package does not fit before extraction, and the bound on the packages kept aside in bkp/.
#include "common/log.h"
#include "flows/received_packages.h"
#include "recording_ui.h"
#include "run/run_options.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace orvan::testing {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

bool IsPlainLocalName(const std::string& name) {
    if (name.empty() || name.size() > kPlainNameChars || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// Any name from the server becomes a short plain local name that keeps its extension; a plain one stays
// as it is; different names never share one.
TEST(ReceivedPackages, LocalNamesArePlainShortAndDistinct) {
    const std::string plain = "01A_20261213_104951.usr";
    EXPECT_EQ(LocalPackageName(plain), plain);
    const std::string odd[] = {
        "01_" + std::string(250, 'x') + ".usr", // "tmp/NAME.part" passes 255 bytes
        "01_" + std::string(251, 'x') + ".usr", // differs from the one before only past the cut
        "02_pedido_ação.usr",                   // UTF-8
        "02_pedido_\xe7\xe3o.usr",              // the same in Latin-1 bytes
        ".usr",                                 // hidden
        "03 com espaço.adm",
        "04_\x01\x7f.adm",
        std::string(64, 'a') + ".usr", // just too long to stay
    };
    std::set<std::string> seen;
    for (const std::string& name : odd) {
        std::string local = LocalPackageName(name);
        EXPECT_TRUE(IsPlainLocalName(local)) << local;
        EXPECT_EQ(local.substr(local.size() - 4), name.substr(name.size() - 4)) << local;
        EXPECT_EQ(LocalPackageName(name), local) << "the same every time";
        EXPECT_TRUE(seen.insert(local).second) << local << " twice";
    }
}

// Only the wanted items count, in the package's order; each must pass the limit per item and, with those
// before it, leave the reserve free.
TEST(ReceivedPackages, TheFirstWantedItemThatDoesNotFitIsFound) {
    const uint64_t MB = 1 << 20;
    const std::string_view wanted[] = {"pedidos.sap", "socios.sap"};
    struct Case {
        const char* what;
        std::vector<ArchiveItem> items;
        uint64_t free_bytes;
        const char* misfit; // null: they all fit
    } cases[] = {
        {"all fit", {{"PEDIDOS.SAP", "", 10 * MB}, {"socios.sap", "", 10 * MB}}, 100 * MB, nullptr},
        {"unwanted items do not count",
         {{"logo2.wmf", "", 5000 * MB}, {"pedidos.sap", "", 1 * MB}},
         100 * MB,
         nullptr},
        {"over the limit per item", {{"pedidos.sap", "", 11 * MB}}, 5000 * MB, "pedidos.sap"},
        {"the second passes the free space with the first",
         {{"pedidos.sap", "", 10 * MB}, {"socios.sap", "", 10 * MB}},
         kFreeSpaceReserve + 15 * MB,
         "socios.sap"},
        {"less free than the reserve", {{"socios.sap", "", 1}}, kFreeSpaceReserve - 1, "socios.sap"},
        {"an empty item needs no room", {{"socios.sap", "", 0}}, 0, nullptr},
        {"the 4 GiB a header can record", {{"socios.sap", "", 0xffffffffu}}, 5000 * MB, "socios.sap"},
    };
    for (const Case& c : cases) {
        const ArchiveItem* misfit = FirstItemThatDoesNotFit(c.items, wanted, c.free_bytes, 10 * MB);
        EXPECT_EQ(misfit ? misfit->name : "", c.misfit ? c.misfit : "") << c.what;
    }
}

// Beyond the count or the bytes, the oldest packages kept aside go first; the one just kept stays, and the
// copies of the packages the installation sent (the other extension) are never touched.
TEST(ReceivedPackages, PackagesKeptAsideAreBoundedOldestFirst) {
    WorkFolder folder;
    fs::create_directory("bkp");
    RecordingUi ui;
    RunOptions options;
    RunContext run(ui, options);
    auto now = fs::file_time_type::clock::now();
    auto put = [&](const std::string& name, size_t size, int minutes_ago) {
        WriteBytes("bkp/" + name, std::string(size, 'x'));
        fs::last_write_time("bkp/" + name, now - std::chrono::minutes(minutes_ago));
    };
    put("01_20261212_080000.usr", 100, 50);
    put("02_20261212_080000.usr", 100, 40);
    put("03_20261212_080000.usr", 100, 30);
    put("04_20261212_080000.usr", 100, 20);
    put("07_20261212_070000.adm", 100, 90); // sent by the head office: never counted
    put("05_20261212_080000.usr", 100, 0);  // just kept

    PruneKeptPackages(run, "05_20261212_080000.usr", 3, 1000);
    EXPECT_EQ(folder_entries("bkp"), (Lines{"03_20261212_080000.usr", "04_20261212_080000.usr",
                                            "05_20261212_080000.usr", "07_20261212_070000.adm"}));
    PruneKeptPackages(run, "05_20261212_080000.usr", 3, 250);
    EXPECT_EQ(folder_entries("bkp"),
              (Lines{"04_20261212_080000.usr", "05_20261212_080000.usr", "07_20261212_070000.adm"}));
    // The one just kept stays even when it alone passes the bound.
    PruneKeptPackages(run, "05_20261212_080000.usr", 1, 10);
    EXPECT_EQ(folder_entries("bkp"), (Lines{"05_20261212_080000.usr", "07_20261212_070000.adm"}));
    EXPECT_NE(ReadBytes(kLogFileName).find("bkp/01_20261212_080000.usr removido"), std::string::npos);
}

} // namespace
} // namespace orvan::testing
