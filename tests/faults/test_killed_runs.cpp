// Runs killed (SIGKILL) at every history line of every flow of a full cycle, each followed by the next run
// on what the killed one left, with orders typed at the representatives between the kills: after good
// runs, no order, client, receivable or package is lost or doubled, and every order typed was sent.
#include "fault_network.h"

#include <cstdio>

namespace orvan::testing {
namespace {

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

} // namespace
} // namespace orvan::testing
