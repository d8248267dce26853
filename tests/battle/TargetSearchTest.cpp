// Target searches read the enemy's squares within reach instead of the whole army; they
// must choose exactly what a walk over the whole army chooses, ties and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BattleFixture.h"
#include "WholeArmySearch.h"
#include "battle/BattleOutcome.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "engine/Singletons.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "support/Scenarios.h"

using namespace battle_test;

namespace {

std::vector<SIM_TargetSelector*> SelectorsOf(SIM_BattleArmy* army) {
  std::vector<SIM_TargetSelector*> out;
  for (SIM_BattleUnit* u : army->allUnits)
    if (u->moduleManager)
      for (auto& m : u->moduleManager->allModules)
        if (auto* w = dynamic_cast<SIM_TargetedComponent*>(m.get()))
          if (w->selector) out.push_back(w->selector.get());
  return out;
}

// ------------------------------------------------------------------ hand-placed units

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    battle = &StartBareBattle();
    battle->Begin();
    gun = cat.Module("gun", "SIM_KineticWeaponComponent",
                     "damage = 1\nfire_interval = 1000\nmax_range = 500\nmin_range = 100");
    plate = cat.Module("plate", "SIM_EngineComponent", "thrust = 0");
  }
  SIM_BattleUnit* Place(int sizeType, SIM_BattleArmy* army, float x, float y, float heading) {
    SIM_UnitDesign* d =
        cat.Design(cat.Hull("h" + std::to_string(sizeType), sizeType, 2, 100.0f), {gun, plate});
    SIM_BattleUnit* u = AddUnit(d, army);
    u->x = x;
    u->y = y;
    u->SetHeading(heading);
    u->state = US_ACTIVE;
    return u;
  }

  SIM_Battle* battle = nullptr;
  Catalogue cat;
  SIM_ModuleType *gun = nullptr, *plate = nullptr;
};

// Shooters of every kind, each on its own ground with enemies all round at one of the
// distances that matter: exactly at the range, at 1.25 and 1.5 times it, just past
// them, inside the minimum range, on the shooter's spot, and far away; then a ground
// with every distance at once, a unit far outside the map and one at a position that
// is no number. Every search of every shooter must agree with the walk over the whole
// army, the nearest enemy taken included (it is taken up to 1.5 times the range).
TEST_F(SearchFixture, SquaresChooseWhatTheWholeArmyChoosesOnEveryEdge) {
  const float r = 500.0f;
  const std::vector<float> distances = {
      0.0f,        50.0f,       99.9f,        100.0f,      r - 0.01f, r,       r + 0.01f, r * 1.118f,
      r * 1.1181f, r * 1.2247f, r * 1.22474f, r * 1.2248f, r * 1.3f,  2000.0f, 7000.0f};
  std::vector<std::vector<float>> grounds;
  for (float d : distances) grounds.push_back({d});
  grounds.push_back(distances);
  std::vector<SIM_BattleUnit*> shooters;
  float x = 0.0f;
  for (const std::vector<float>& ground : grounds)
    for (int st : {SIZETYPE_TANK, SIZETYPE_MECH, SIZETYPE_INFANTRY}) {
      x += 20000.0f;
      SIM_BattleUnit* s = Place(st, battle->playerArmy, x, 1000.0f, 90.0f);
      shooters.push_back(s);
      for (float d : ground)
        for (int a = 0; a < 16; ++a) {
          const float rad = a * 22.5f * 3.14159265f / 180.0f;
          Place(SIZETYPE_TANK, battle->opponentArmy, s->x + d * std::sin(rad), s->y + d * std::cos(rad),
                0.0f);
        }
    }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Place(SIZETYPE_TANK, battle->opponentArmy, nan, 0.0f, 0.0f);
  Place(SIZETYPE_TANK, battle->opponentArmy, -1.0e7f, 1.0e7f, 0.0f);

  WholeArmySearchCheck check;
  int found = 0;
  for (SIM_TargetSelector* sel : SelectorsOf(battle->playerArmy)) {
    for (float heading = 0.0f; heading < 360.0f; heading += 15.0f) {
      sel->owner->SetHeading(heading);
      check.Check(sel);
      found += SearchWholeArmy(*sel).best != nullptr;
    }
  }
  EXPECT_EQ(check.searches, static_cast<int64_t>(shooters.size()) * 24);
  EXPECT_EQ(check.differing, 0);
  EXPECT_GT(found, 0);
  EXPECT_GT(check.nearestTaken, 0);
}

// Two enemies equally worth taking: the one that joined the army first is taken, even
// where its square is read after the other's. In range they stand as near and as far off
// the heading (within 44 degrees, where turning costs nothing), so they score the same;
// beyond the range they are as near, and the nearest is taken.
TEST_F(SearchFixture, TiesGoToTheEnemyEarlierInTheArmy) {
  const struct {
    const char* what;
    float firstX, firstY;    // the first enemy's offset for a shooter facing up (heading 0)
    float secondX, secondY;  // the second's
    bool scored;             // taken by the best search, not as the nearest
  } cases[] = {
      {"in range, 20 degrees to either side", 100.0f, -280.0f, -100.0f, -280.0f, true},
      {"beyond the range, ahead and behind", 0.0f, -560.0f, 0.0f, 560.0f, false},
      {"beyond the range, to either side", 560.0f, 0.0f, -560.0f, 0.0f, false},
  };
  WholeArmySearchCheck check;
  float x = 1000.0f;
  for (const auto& c : cases)
    for (int quarter = 0; quarter < 4; ++quarter) {
      SCOPED_TRACE(std::string(c.what) + ", heading " + std::to_string(quarter * 90));
      x += 5000.0f;  // each case on its own ground
      // The offsets turned with the shooter, a quarter at a time (exact in whole numbers).
      float fx = c.firstX, fy = c.firstY, sx = c.secondX, sy = c.secondY;
      for (int q = 0; q < quarter; ++q) {
        fx = -std::exchange(fy, fx);
        sx = -std::exchange(sy, sx);
      }
      SIM_BattleUnit* tank = Place(SIZETYPE_TANK, battle->playerArmy, x, 1000.0f, quarter * 90.0f);
      SIM_BattleUnit* first = Place(SIZETYPE_TANK, battle->opponentArmy, x + fx, 1000.0f + fy, 0.0f);
      Place(SIZETYPE_TANK, battle->opponentArmy, x + sx, 1000.0f + sy, 0.0f);
      SIM_TargetSelector* sel = nullptr;
      for (SIM_TargetSelector* t : SelectorsOf(battle->playerArmy))
        if (t->owner == tank) sel = t;
      ASSERT_NE(sel, nullptr);
      check.Check(sel);
      sel->Retarget();
      EXPECT_EQ(sel->current, first);
      EXPECT_EQ(sel->noTarget, !c.scored);
    }
  EXPECT_EQ(check.differing, 0);
}

// With nothing to score in range, a weapon's search falls back to the nearest enemy it
// may take: an enemy just past the range behind a mech is outside its arc, so the mech
// takes the farther one ahead; a tank turns all round and takes the one behind.
TEST_F(SearchFixture, WithNothingInRangeTheNearestWithinTheArcIsTaken) {
  const struct {
    int sizeType;
    bool takesBehind;
  } cases[] = {{SIZETYPE_MECH, false}, {SIZETYPE_TANK, true}};
  float x = 1000.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizeType == SIZETYPE_MECH ? "mech" : "tank");
    x += 5000.0f;  // each case on its own ground
    SIM_BattleUnit* shooter = Place(c.sizeType, battle->playerArmy, x, 1000.0f, 0.0f);
    SIM_BattleUnit* behind = Place(SIZETYPE_TANK, battle->opponentArmy, x, 1530.0f, 0.0f);
    SIM_BattleUnit* ahead = Place(SIZETYPE_TANK, battle->opponentArmy, x, 420.0f, 0.0f);
    SIM_TargetSelector* sel = nullptr;
    for (SIM_TargetSelector* t : SelectorsOf(battle->playerArmy))
      if (t->owner == shooter) sel = t;
    ASSERT_NE(sel, nullptr);
    sel->current = nullptr;
    sel->searchTimer = 1.0e9f;  // a search is due
    sel->Update();
    EXPECT_TRUE(sel->noTarget);
    EXPECT_EQ(shooter->target, c.takesBehind ? behind : ahead);
  }
}

// A unit that walked into range since the last search is found by the next one: the
// squares follow the frame update, and units that joined the army count at once.
TEST_F(SearchFixture, SquaresFollowUnitsThatMovedOrJoined) {
  SIM_BattleUnit* tank = Place(SIZETYPE_TANK, battle->playerArmy, 0.0f, 0.0f, 90.0f);
  SIM_BattleUnit* far = Place(SIZETYPE_TANK, battle->opponentArmy, 3000.0f, 0.0f, 0.0f);
  SIM_TargetSelector* sel = SelectorsOf(battle->playerArmy).front();
  sel->FindBestTarget();
  EXPECT_EQ(sel->current, nullptr);
  far->x = 300.0f;
  battle->Update();  // the frame update
  sel->FindBestTarget();
  EXPECT_EQ(sel->current, far);
  SIM_BattleUnit* nearer = Place(SIZETYPE_TANK, battle->opponentArmy, 200.0f, 0.0f, 0.0f);
  sel->FindBestTarget();
  EXPECT_EQ(sel->current, nearer);
  (void)tank;
}

// An army that stands still keeps its squares from check to check; when one enemy of
// many, the last in the army, walks into range, the weapon's own timed search in the
// battle's checks finds it.
TEST_F(SearchFixture, TimedSearchesFindTheOneEnemyThatMovedAmongManyStandingStill) {
  SIM_BattleUnit* tank = Place(SIZETYPE_TANK, battle->playerArmy, 0.0f, 0.0f, 90.0f);
  std::vector<SIM_BattleUnit*> enemies;
  for (int i = 0; i < 6; ++i)
    enemies.push_back(Place(SIZETYPE_TANK, battle->opponentArmy, 3000.0f + 300.0f * i, 2000.0f, 0.0f));
  const auto runMs = [this](float ms) {
    for (const float end = battle->battleClock + ms; battle->battleClock < end;) battle->Update();
  };
  runMs(1000.0f);
  ASSERT_EQ(tank->target, nullptr);
  enemies.back()->x = 300.0f;
  enemies.back()->y = 0.0f;
  runMs(400.0f);  // more than the 300 ms between searches without a target
  EXPECT_EQ(tank->target, enemies.back());
}

// Between two searches one enemy leaves the army's living list and another joins it,
// so the list is as long as before; or an enemy is taken off the list from outside
// the army, as a recalled unit is. The search sees the list as it is now.
TEST_F(SearchFixture, SquaresFollowUnitsThatLeftTheLivingList) {
  for (bool fromOutside : {false, true}) {
    SCOPED_TRACE(fromOutside ? "taken off the list from outside" : "one left through the battle, one joined");
    battle = &StartBareBattle();
    battle->Begin();
    SIM_BattleUnit* tank = Place(SIZETYPE_TANK, battle->playerArmy, 0.0f, 0.0f, 90.0f);
    SIM_BattleUnit* gone = Place(SIZETYPE_TANK, battle->opponentArmy, 200.0f, 0.0f, 0.0f);
    Place(SIZETYPE_TANK, battle->opponentArmy, 5000.0f, 5000.0f, 0.0f);  // out of reach
    SIM_TargetSelector* sel = SelectorsOf(battle->playerArmy).back();
    ASSERT_EQ(sel->owner, tank);
    battle->Update();
    sel->FindBestTarget();
    ASSERT_EQ(sel->current, gone);
    SIM_BattleUnit* joined = nullptr;
    if (fromOutside) {
      battle->opponentArmy->livingUnits.remove(gone);
    } else {
      gone->Destroy();
      battle->Update();  // the frame takes the destroyed unit out
      ASSERT_EQ(std::count(battle->opponentArmy->livingUnits.begin(), battle->opponentArmy->livingUnits.end(),
                           gone),
                0);
      joined = Place(SIZETYPE_TANK, battle->opponentArmy, 300.0f, 0.0f, 0.0f);
    }
    sel->FindBestTarget();
    EXPECT_EQ(sel->current, joined);
  }
}

// ------------------------------------------------------------------ a whole battle

struct BattleRecord {
  int outcome = -1;
  double battleMs = 0.0;
  std::map<std::string, double> shots;  // per army
  std::map<std::string, int> kills;     // destroyed units per army
  uint64_t targets = 0;                 // every unit's target at every check, hashed
  int64_t checks = 0;
  float points = 0.0f;  // the attacker's victory points, and its target
  float target = 0.0f;
  // Checks at which the victory points differed from those of the attackers gone so far
  // (before the decision; after it an escape no longer counts, so they may only exceed).
  int miscounted = 0;
  // Units that are none of living, fallen and gone at the end, or more than one.
  int unaccounted = 0;

  bool operator==(const BattleRecord& o) const {
    return outcome == o.outcome && battleMs == o.battleMs && shots == o.shots && kills == o.kills &&
           targets == o.targets && checks == o.checks;
  }
};

// The computer attacker against the computer defender on a shipped scenario, seeded,
// to its end (or four time limits), as the match runner plays it.
// eachCheck, when given, runs after every check the battle made.
BattleRecord PlaySeededMatch(const std::string& scenarioName, uint32_t seed,
                             const std::function<void(SIM_Battle&)>& eachCheck = {}) {
  BattleRecord rec;
  ResetAllSingletons();
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  SIM_Scenario* scenario = zt_test::FindScenario(scenarioName);
  if (!scenario) return rec;
  SIM_UnitDesignManager::Get().Load();
  GetGameplay().Difficulty = 1;
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = true;
  battle.aiUnitSource = AI_UNITS_ALL;
  battle.useFixedSeed = true;
  battle.fixedSeed = seed;
  battle.SetScenario(scenario);
  battle.Start();
  SIM_ClassicDefenderAI& defender = GetDefenderAI();
  defender.Reset(battle.playerArmy, true);
  defender.PrepareBattleStart(SIM_Battle::kMaxPreparePasses);
  for (int i = 0; i < 40; ++i) battle.Update();
  battle.Begin();
  battle.SetSpeed(4.0f);
  const float limit = scenario->classic.timeLimit > 0.0f ? scenario->classic.timeLimit : 300000.0f;
  while (battle.outcome == OUTCOME_UNDECIDED && battle.battleClock < limit * 4.0f) {
    const int64_t checks = battle.checkCount;
    battle.Update();
    float left = 0.0f;
    for (const SIM_BattleUnit* u : battle.opponentArmy->allUnits)
      if (u->state == US_GONE && u->design && u->design->hull) left += u->design->hull->victoryPoints;
    const float total = GetOutcomeManager().total;
    if (battle.outcome == OUTCOME_UNDECIDED ? left != total : left < total) ++rec.miscounted;
    if (battle.checkCount == checks) continue;
    if (battle.outcome == OUTCOME_UNDECIDED) {
      defender.UpdateBudget();
      defender.Step();
    }
    // Units by their place in their army, so two runs compare.
    std::map<const SIM_BattleUnit*, uint64_t> place;
    for (SIM_BattleArmy* army : {battle.playerArmy, battle.opponentArmy}) {
      uint64_t i = army == battle.playerArmy ? 1 : 1000000;
      for (const SIM_BattleUnit* u : army->allUnits) place[u] = i++;
    }
    for (SIM_BattleArmy* army : {battle.playerArmy, battle.opponentArmy})
      for (const SIM_BattleUnit* u : army->allUnits) {
        const uint64_t t = u->target ? place[u->target] : 0;
        rec.targets = rec.targets * 1099511628211ull + t + 17;
      }
    ++rec.checks;
    if (eachCheck) eachCheck(battle);
  }
  rec.outcome = battle.outcome;
  rec.battleMs = battle.battleClock;
  rec.points = GetOutcomeManager().total;
  rec.target = GetOutcomeManager().target;
  for (SIM_BattleArmy* army : {battle.playerArmy, battle.opponentArmy}) {
    const std::string side = army == battle.playerArmy ? "defender" : "attacker";
    int accounted = 0;
    for (const SIM_BattleUnit* u : army->allUnits) {
      if (u->damageTally) rec.shots[side] += u->damageTally->shotsFired;
      if (u->state == US_DESTROYED && u->removed) ++rec.kills[side];
      const bool living = std::count(army->livingUnits.begin(), army->livingUnits.end(), u) == 1;
      accounted += (living ? 1 : 0) + (u->state == US_DESTROYED ? 1 : 0) + (u->state == US_GONE ? 1 : 0);
      if (living + (u->state == US_DESTROYED) + (u->state == US_GONE) != 1) ++rec.unaccounted;
    }
    if (accounted != static_cast<int>(army->allUnits.size())) ++rec.unaccounted;
  }
  ResetAllSingletons();
  return rec;
}

// Every unit's searches as a seeded battle goes, each weapon's every eighth check (in
// turn, so that every check sees some), against the walk over the whole army. The checks
// leave the battle as it was: it must still be a battle worth checking.
TEST(TargetSearchBattle, ASeededBattlesSearchesChooseWhatTheWholeArmyChooses) {
  WholeArmySearchCheck check;
  int64_t turn = 0;
  BattleRecord r = PlaySeededMatch("border_crossing", 2, [&](SIM_Battle& battle) {
    for (SIM_BattleArmy* army : {battle.playerArmy, battle.opponentArmy})
      for (SIM_BattleUnit* u : army->livingUnits) {
        if (!u->moduleManager) continue;
        for (auto& m : u->moduleManager->allModules)
          if (auto* w = dynamic_cast<SIM_TargetedComponent*>(m.get()))
            if (w->selector && ++turn % 8 == 0) check.Check(w->selector.get());
      }
    ++turn;  // the next check starts the count elsewhere
  });
  ASSERT_NE(r.outcome, -1) << "the scenario is shipped";
  EXPECT_NE(r.outcome, OUTCOME_UNDECIDED);
  EXPECT_GT(r.shots["attacker"], 100.0);
  EXPECT_GT(r.shots["defender"], 100.0);
  EXPECT_GT(r.kills["attacker"] + r.kills["defender"], 20);
  EXPECT_GT(check.searches, 20000);
  EXPECT_GT(check.nearestTaken, 1000);
  EXPECT_EQ(check.differing, 0);
}

// Whole battles, whatever their balance: each is decided within its time limits, by the
// victory points (the attacker wins exactly when it reached its target), every attacker
// that leaves through an exit scores its points once and stays gone (a unit hit after it
// left fell as well, and lay about neither living, fallen nor gone), and both sides fight.
TEST(TargetSearchBattle, SeededBattlesEndByTheirPointsWithEveryUnitAccountedFor) {
  for (uint32_t seed : {2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const BattleRecord r = PlaySeededMatch("border_crossing", seed);
    ASSERT_NE(r.outcome, -1) << "the scenario is shipped";
    ASSERT_NE(r.outcome, OUTCOME_UNDECIDED) << "not decided in four time limits";
    // The player defends: his defeat is the attacker's win.
    EXPECT_EQ(r.outcome == OUTCOME_DEFEAT, r.points >= r.target) << r.points << " of " << r.target;
    EXPECT_EQ(r.miscounted, 0) << "victory points other than those of the attackers gone";
    EXPECT_EQ(r.unaccounted, 0);
    for (const char* side : {"attacker", "defender"}) {
      EXPECT_GT(r.shots.at(side), 100.0) << side;
      EXPECT_GT(r.kills.at(side), 0) << side;
    }
  }
}

}  // namespace
