// Runs killed (SIGKILL) at every history line of every flow of a full cycle, each followed by the next run
// on what the killed one left, with orders typed at the representatives between the kills: after good
// runs, no order, client, receivable or package is lost or doubled, and every order typed was sent.
#include "fault_network.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(FaultNetwork, KilledAtEveryLineOfAFullCycleNothingIsLostOrDoubled) {
    int kills = KillSweep(office(), "run --send --municipalities --companies");
    // The installations receive their first package while being killed (the first at every line, the others
    // at every third); once the catalogue is there, orders are typed between the kills.
    const auto& installations = network.installations;
    for (size_t i = 0; i < installations.size(); ++i)
        kills += KillSweep(
            installations[i].folder, "run",
            [&](int line) {
                if (line % 5 == 0) TypeSales(installations[i], 2, 1);
            },
            i == 0 ? 1 : 3);
    // Then every line of a run that receives nothing and sends the orders typed, at the two points of one
    // representative; the other installations send theirs once.
    for (size_t i = 0; i < installations.size(); ++i) {
        ASSERT_TRUE(TypeSales(installations[i], 3, 1));
        if (i >= 2) continue;
        kills += KillSweep(installations[i].folder, "run", [&](int line) {
            if (line % 4 == 0) TypeSales(installations[i], 1, 1);
        });
    }
    kills += KillSweep(office(), "run");
    GoodCycle();
    CheckNothingLostOrDoubled();
    EXPECT_GT(typed_orders.size(), 20u);
    std::printf("kill points: %d; orders typed: %zu\n", kills, typed_orders.size());
    RecordProperty("kill_points", kills);
}

// A new installation's first run, which makes its tables, killed after a growing delay from its first
// instant until a run ends by itself: each time the next run, on what the killed one left, completes. The
// installation and the server's folder are as they were before the first run at each try.
TEST_F(FaultNetwork, AFirstRunKilledAtAnyMomentLeavesAnInstallationThatRuns) {
    RunOk(office(), "run --send");
    const fs::path folder = network.installations.back().folder;
    const fs::path vesto = current().home() / "vesto";
    const fs::path before = scratch.path() / "before";
    fs::create_directories(before);
    fs::copy(folder, before / "installation", fs::copy_options::recursive);
    fs::copy(vesto, before / "vesto", fs::copy_options::recursive);
    auto restore = [&] {
        for (const auto& [to, from] :
             {std::pair{folder, before / "installation"}, std::pair{vesto, before / "vesto"}}) {
            fs::remove_all(to);
            fs::copy(from, to, fs::copy_options::recursive);
        }
    };

    int kills = 0;
    std::chrono::microseconds delay{0};
    for (;; delay += std::chrono::microseconds(500) + delay / 8) {
        restore();
        CliRunOptions kill;
        kill.kill_after = delay;
        CliRunResult first = RunCli(folder, "run", kill);
        if (!first.killed) {
            EXPECT_TRUE(CompletedCleanly(first.program_run()));
            break;
        }
        ++kills;
        CliRunResult next = RunCli(folder, "run");
        ASSERT_TRUE(CompletedCleanly(next.program_run()))
            << "after a kill " << delay.count() << " µs into the first run";
    }
    EXPECT_GT(kills, 20);
    std::printf("first runs killed: %d, the last %lld µs in\n", kills, static_cast<long long>(delay.count()));
    RecordProperty("kill_points", kills);
}

} // namespace
} // namespace orvan::testing
