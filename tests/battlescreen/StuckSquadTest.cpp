// Attacks played the player's way (cards from the deployment window dropped on the
// attack squares, the army sent on with the right button, the supplies spent after the
// time is up) must end: every attacker walks off through an exit or falls, so the
// battle is decided soon after its time limit, and no attacker stands about while it
// has somewhere to go. The long sweep over every map and design is tools/attacksweep;
// this is the one of its battles that is quick enough to play here.
#include <gtest/gtest.h>

#include "AttackDriver.h"
#include "simdata/Scenario.h"
#include "support/NullDeviceFixture.h"
#include "support/Scenarios.h"

namespace {

class StuckSquadTest : public zt_test::NullDeviceTest {};

// Rifle squads on Border Crossing: squads reach the exit squares of the top and middle
// roads with their soldiers strung out over two squares, the first ones through while
// the last are still short of the exit.
TEST_F(StuckSquadTest, RifleSquadsOnBorderCrossingAllLeaveAndTheBattleIsDecided) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* map = zt_test::FindScenario("border_crossing");
  ASSERT_NE(map, nullptr);
  const attack_driver::AttackResult r = attack_driver::PlayAttack(map, "Rifle Squad", 1);
  ASSERT_TRUE(r.error.empty()) << r.Describe();
  // Played as a player plays it: several drops, orders before and after the time is up.
  EXPECT_GT(r.drops, 8) << r.Describe();
  EXPECT_GE(r.orders, 3) << r.Describe();
  EXPECT_TRUE(r.decided) << r.Describe();
  EXPECT_TRUE(r.stuck.empty()) << r.Describe();
  EXPECT_TRUE(r.Passed()) << r.Describe();
}

}  // namespace
