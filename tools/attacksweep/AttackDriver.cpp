#include "AttackDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleOutcome.h"
#include "battle/BattleUnit.h"
#include "battle/BattleUnitManager.h"
#include "battle/Gameplay.h"
#include "battle/PathManager.h"
#include "battle/Squadron.h"
#include "battlehud/BattleHud.h"
#include "battlehud/DeploymentDropper.h"
#include "battlehud/SelectionBox.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "browser/GUI_BattleBrowser.h"
#include "engine/InputManager.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"

namespace attack_driver {
namespace {

constexpr int kMediumDifficulty = 1;
// A unit counts as standing still while it stays this close to where it stood.
constexpr float kStillRadius = 4.0f;
// An attacker comes nearer an exit when it is this much nearer than it has ever been.
constexpr float kNearerBy = 20.0f;

GUI_BS_DeploymentDropper& Dropper() { return GUI_BS_DeploymentDropper::Instance(); }

// The attack begun as the battle browser begins it: the attack options' button for the
// defender's designs pressed, then the battle set up. False when the dialog does not
// offer that choice for the map.
bool StartAttack(SIM_Scenario* scenario, uint32_t seed, int defender) {
  Dropper().Reset();
  CloseDeploymentWindow();
  GetGameplay().Difficulty = kMediumDifficulty;
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = false;
  battle.useFixedSeed = true;
  battle.fixedSeed = seed;
  OpenAttackOptions(scenario);
  GUI_BB_AttackOptions* dialog = GetAttackOptions();
  if (!dialog || defender < 0 || defender > 1 || !dialog->options[defender]->button->enabled) {
    delete dialog;
    return false;
  }
  // The button's own callback: it sets the defender's designs and hands the map over.
  OnAttackOption(defender);
  battle.Start();
  OpenDeploymentWindow();
  return true;
}

void EndBattle() {
  // A design still in hand goes back as the right button puts it back.
  const BattleScreenHooks& screen = GetBattleScreenHooks();
  if (Dropper().HoldsUnits() && screen.rightPressTaken) screen.rightPressTaken();
  CloseDeploymentWindow();
}

int CardOf(const GUI_BS_Deployment& window, const std::string& design) {
  for (size_t i = 0; i < window.icons.size(); ++i)
    if (window.icons[i].design && window.icons[i].design->name == design) return static_cast<int>(i);
  return -1;
}

// A click on the card where the strip shows it, scrolled into view first.
bool ClickCard(GUI_BS_Deployment& window, int card) {
  window.visible = true;
  window.ScrollTo(card);
  const int shown = card - window.scroll;
  if (shown < 0 || shown >= window.VisibleCount()) return false;
  const float x = window.left + 16 + (shown + 0.5f) * GUI_BS_Deployment::kIconSize;
  const float y = window.top + 6 + GUI_BS_Deployment::kIconSize / 2.0f;
  GUI_InputManager& in = GetInputManager();
  in.x = x;
  in.y = y;
  window.LeftClick(x, y);
  return Dropper().HoldsUnits();
}

// Puts the mouse over the world point, the camera moved there first as a player
// scrolls to where he clicks.
void MouseAt(float wx, float wy) {
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  GUI_InputManager& in = GetInputManager();
  in.x = (map.viewRight - map.viewLeft) * map.zoom / 2.0f;
  in.y = (map.viewBottom - map.viewTop) * map.zoom / 2.0f;
  map.centreX = wx;
  map.centreY = wy;
  map.UpdateCamera();
  in.x = (wx - map.viewLeft) * map.zoom;
  in.y = (wy - map.viewTop) * map.zoom;
}

struct Driver {
  SIM_Scenario* scenario = nullptr;
  std::string design;
  Limits limits;
  std::mt19937 rng;
  std::vector<SIM_MapSquare*> attackSquares;
  std::vector<SIM_MapSquare*> orderSquares;  // exits first, then route squares
  std::vector<const SIM_MapSquare*> exitSquares;
  size_t exitsInOrder = 0;
  size_t nextSquare = 0;
  AttackResult result;

  struct Track {
    float ax = 0.0f, ay = 0.0f;
    float since = 0.0f;
    float longest = 0.0f;
  };
  std::map<const SIM_BattleUnit*, Track> tracks;
  // Each attacker's nearest approach to an exit so far, and what the battle had scored,
  // lost and dropped at the last look.
  std::map<const SIM_BattleUnit*, float> nearest;
  float points = 0.0f;
  int fallen = 0;
  int dropsSeen = 0;

  int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void FindSquares() {
    std::vector<SIM_MapSquare*> exits, route;
    for (const auto& sq : scenario->grid) {
      if (!sq) continue;
      if (sq->attackerFlag) attackSquares.push_back(sq.get());
      if (sq->IsExit()) exitSquares.push_back(sq.get());
      const bool linked = std::any_of(sq->links.begin(), sq->links.end(), [](int32_t l) { return l >= 0; });
      if (!linked) continue;
      bool toExit = sq->IsExit();
      for (int32_t l : sq->links)
        if (l >= 0 && l < static_cast<int32_t>(scenario->squaresByNumber.size()) &&
            scenario->squaresByNumber[static_cast<size_t>(l)] &&
            scenario->squaresByNumber[static_cast<size_t>(l)]->IsExit())
          toExit = true;
      (toExit ? exits : route).push_back(sq.get());
    }
    exitsInOrder = exits.size();
    orderSquares = exits;
    orderSquares.insert(orderSquares.end(), route.begin(), route.end());
  }

  // Takes the card and drops its units on the next attack square that takes them; a
  // drop no square takes is put back with the right button.
  bool Deploy(const std::string& name) {
    GUI_BS_Deployment* window = GetOpenDeploymentWindow();
    if (!window) return false;
    const int card = CardOf(*window, name);
    if (card < 0 || !ClickCard(*window, card)) return false;
    for (size_t tries = 0; tries < attackSquares.size(); ++tries) {
      SIM_MapSquare* sq = attackSquares[nextSquare++ % attackSquares.size()];
      MouseAt(sq->centreX, sq->centreY);
      Dropper().HandleInputAt(sq->centreX, sq->centreY, false);
      if (Dropper().DropAt(sq->centreX, sq->centreY, false) == DeployRefusal::NONE) {
        ++result.drops;
        result.lastDropMs = GetBattle().battleClock;
        return true;
      }
    }
    const BattleScreenHooks& screen = GetBattleScreenHooks();
    if (screen.rightPressTaken) screen.rightPressTaken();
    return false;
  }

  // After the time is up the player spends what is left: his design while it is
  // affordable, then the cheapest card that still is.
  void DeployWhatIsAffordable(bool timeUp) {
    const GUI_BS_Deployment* window = GetOpenDeploymentWindow();
    if (!window) return;
    const int card = CardOf(*window, design);
    if (card >= 0 &&
        DesignAvailability(window->icons[static_cast<size_t>(card)].design) == DeployRefusal::NONE) {
      Deploy(design);
      return;
    }
    if (!timeUp) return;
    const SIM_UnitDesign* cheapest = nullptr;
    for (const auto& icon : window->icons) {
      if (!icon.design || DesignAvailability(icon.design) != DeployRefusal::NONE) continue;
      if (!cheapest || DesignDeploymentCost(icon.design) < DesignDeploymentCost(cheapest))
        cheapest = icon.design;
    }
    if (cheapest) Deploy(cheapest->name);
  }

  // The whole army boxed with the mouse and sent with the right button: mostly towards
  // an exit, now and then to another square on a route.
  void Order() {
    if (orderSquares.empty()) return;
    SIM_MapSquare* sq = nullptr;
    if (exitsInOrder > 0 && (Roll(3) != 0 || exitsInOrder == orderSquares.size()))
      sq = orderSquares[static_cast<size_t>(Roll(static_cast<int>(exitsInOrder)))];
    else
      sq = orderSquares[static_cast<size_t>(Roll(static_cast<int>(orderSquares.size())))];
    GetBattleUnitManager().ClearSelection();
    const float w = scenario->width, h = scenario->height;
    DragSelectBox::SelectInside(-10, -10, static_cast<int>(w) + 10, static_cast<int>(h) + 10);
    // A few pixels off the centre: the click lands on the square, not on a unit.
    MouseAt(sq->centreX + static_cast<float>(Roll(81) - 40), sq->centreY + static_cast<float>(Roll(81) - 40));
    GetBattleScreen().OnRightDown();
    GetBattleUnitManager().ClearSelection();
    ++result.orders;
  }

  static const SIM_BattlePathManager* RouteOf(const SIM_BattleUnit* u) {
    if (u->squadron && u->squadron->pathManager) return u->squadron->pathManager.get();
    return u->pathManager.get();
  }

  static bool CanMove(const SIM_BattleUnit* u) {
    if (u->removed || !u->design || !u->design->hull) return false;
    if (u->sizeType == SIZE_BUILDING || u->sizeType == SIZE_SQUADRON) return false;
    switch (u->state) {
      case US_ACTIVE:
      case US_TURNING:
      case US_SETTLED:
        return true;
      default:
        return false;
    }
  }

  // Every check: how long each attacker with somewhere to go has stood where it is.
  void Watch(const SIM_Battle& battle) {
    const float now = battle.battleClock;
    for (const SIM_BattleUnit* u : battle.playerArmy->livingUnits) {
      const SIM_BattlePathManager* pm = RouteOf(u);
      if (!CanMove(u) || !pm || !pm->currentCell) {
        tracks.erase(u);
        continue;
      }
      auto it = tracks.find(u);
      if (it == tracks.end()) {
        tracks[u] = Track{u->x, u->y, now, 0.0f};
        continue;
      }
      Track& t = it->second;
      if (std::hypot(u->x - t.ax, u->y - t.ay) > kStillRadius) {
        t.ax = u->x;
        t.ay = u->y;
        t.since = now;
      }
      t.longest = std::max(t.longest, now - t.since);
    }
  }

  float DistanceToExit(const SIM_BattleUnit* u) const {
    float best = 1.0e9f;
    for (const SIM_MapSquare* e : exitSquares)
      best = std::min(best, std::hypot(u->x - e->centreX, u->y - e->centreY));
    return best;
  }

  // Every check: whether the battle moved towards its end since the last look.
  bool MadeProgress(const SIM_Battle& battle) {
    bool progress = false;
    for (const SIM_BattleUnit* u : battle.playerArmy->livingUnits) {
      if (!CanMove(u)) continue;
      const float d = DistanceToExit(u);
      auto it = nearest.find(u);
      if (it == nearest.end()) {
        nearest[u] = d;
        progress = true;
      } else if (d < it->second - kNearerBy) {
        it->second = d;
        progress = true;
      }
    }
    const float vp = GetOutcomeManager().total;
    int lost = 0;
    for (const SIM_BattleArmy* army : {battle.playerArmy, battle.opponentArmy})
      for (const SIM_BattleUnit* u : army->allUnits) lost += u->state == US_DESTROYED ? 1 : 0;
    if (vp != points || lost != fallen || result.drops != dropsSeen) progress = true;
    points = vp;
    fallen = lost;
    dropsSeen = result.drops;
    return progress;
  }

  void ReportStuck(const SIM_Battle& battle) {
    for (const SIM_BattleUnit* u : battle.playerArmy->allUnits) {
      auto it = tracks.find(u);
      if (it == tracks.end() || it->second.longest <= limits.standStillMs) continue;
      StuckUnit s;
      s.what = (u->squadron ? "soldier of " : "") + u->design->name;
      s.x = u->x;
      s.y = u->y;
      s.stillMs = it->second.longest;
      s.state = u->state;
      result.stuck.push_back(s);
    }
  }

  void Play(uint32_t seed) {
    if (!StartAttack(scenario, seed, result.plan.defender)) {
      result.error = std::string("the attack options do not offer ") + DefenderName(result.plan.defender);
      EndBattle();
      return;
    }
    SIM_Battle& battle = GetBattle();
    rng.seed(seed);
    FindSquares();
    result.timeLimitMs = scenario->classic.timeLimit;
    GUI_BS_Deployment* window = GetOpenDeploymentWindow();
    if (!window || CardOf(*window, design) < 0) {
      result.error = "no card for the design";
      EndBattle();
      return;
    }
    if (attackSquares.empty()) {
      result.error = "no attack squares";
      EndBattle();
      return;
    }
    // One drop on each attack square while the supplies last, then the fight at 4x.
    for (size_t i = 0; i < attackSquares.size(); ++i)
      if (DesignAvailability(window->icons[static_cast<size_t>(CardOf(*window, design))].design) ==
          DeployRefusal::NONE)
        Deploy(design);
    GUI_BattleScreen& screen = GetBattleScreen();
    screen.StartFighting();
    while (battle.speed < SIM_Battle::kMaxSpeed) {
      const float before = battle.speed;
      screen.SpeedUp();
      if (battle.speed == before) break;
    }

    const float limit = result.timeLimitMs;
    const float orderTimes[] = {0.3f * limit, 0.6f * limit, limit + 10000.0f};
    size_t nextOrder = result.plan.orders ? 0 : std::size(orderTimes);
    float nextLook = limits.deployEveryMs;
    float nextLateOrder = limit + 45000.0f;
    const float giveUp = limit * limits.giveUpAfterLimits;
    while (battle.outcome == OUTCOME_UNDECIDED) {
      const int64_t checks = battle.checkCount;
      battle.Update();
      const float now = battle.battleClock;
      if (battle.checkCount != checks) {
        Watch(battle);
        if (MadeProgress(battle)) result.lastProgressMs = now;
        // Waiting for the time limit, or for the player's last drop, is no stall.
        const float from = std::max({limit, result.lastDropMs, result.lastProgressMs});
        result.longestStallMs = std::max(result.longestStallMs, now - from);
        if (now - from > limits.progressWithinMs || now > giveUp) {
          result.stalled = true;
          break;
        }
      }
      const bool timeUp = GetGameplay().suppliesExhausted != 0;
      if (now >= nextLook) {
        nextLook = now + limits.deployEveryMs;
        DeployWhatIsAffordable(timeUp);
      }
      if (nextOrder < std::size(orderTimes) && now >= orderTimes[nextOrder]) {
        ++nextOrder;
        Order();
      } else if (result.plan.orders && timeUp && now >= nextLateOrder) {
        // A player who sees his men wait sends them on again.
        nextLateOrder = now + 45000.0f;
        Order();
      }
    }
    result.decided = battle.outcome != OUTCOME_UNDECIDED;
    result.victory = battle.outcome == OUTCOME_VICTORY;
    result.endMs = battle.battleClock;
    result.overrunMs = std::max(0.0f, result.endMs - limit);
    result.livingAtEnd = battle.playerArmy->LivingCount();
    result.suppliesAtEnd = GetGameplay().supplies;
    result.cheapestCost = SIM_BattleOutcomeManager::PlayerCheapestDesignCost();
    ReportStuck(battle);
    EndBattle();
  }
};

std::string Clock(float ms) {
  const int s = static_cast<int>(ms / 1000.0f);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

}  // namespace

const char* DefenderName(int choice) { return choice == kMapUnits ? "Map's units" : "All units"; }

bool AttackResult::Passed() const { return error.empty() && decided && !stalled && stuck.empty(); }

std::string AttackResult::Describe() const {
  std::string s = map + " | " + design + " | " + DefenderName(plan.defender) + " | " +
                  (plan.orders ? "orders" : "no orders") + " | seed " + std::to_string(seed) + ": ";
  if (!error.empty()) return s + error;
  if (!decided) {
    char left[128];
    std::snprintf(left, sizeof left, "; %d attackers living, %.0f supplies left (cheapest design %.0f)",
                  livingAtEnd, static_cast<double>(suppliesAtEnd), static_cast<double>(cheapestCost));
    s += "not decided by " + Clock(endMs) + " (time limit " + Clock(timeLimitMs) + "), no progress since " +
         Clock(lastProgressMs) + left;
  } else
    s += std::string(victory ? "victory" : "defeat") + " at " + Clock(endMs) + " (time limit " +
         Clock(timeLimitMs) + ", over by " + Clock(overrunMs) + ")";
  s += ", " + std::to_string(drops) + " drops (the last at " + Clock(lastDropMs) + "), " +
       std::to_string(orders) + " orders";
  s += ", longest stretch without progress " + Clock(longestStallMs);
  constexpr size_t kShown = 6;
  for (size_t i = 0; i < stuck.size() && i < kShown; ++i) {
    const StuckUnit& u = stuck[i];
    char line[160];
    std::snprintf(line, sizeof line, "\n    stood %s at (%.0f, %.0f) in state %d: %s",
                  Clock(u.stillMs).c_str(), static_cast<double>(u.x), static_cast<double>(u.y), u.state,
                  u.what.c_str());
    s += line;
  }
  if (stuck.size() > kShown) s += "\n    and " + std::to_string(stuck.size() - kShown) + " more";
  return s;
}

std::vector<std::string> AttackerDesigns(SIM_Scenario* scenario) {
  std::vector<std::string> names;
  // The player's cards are the same whichever designs defend.
  StartAttack(scenario, 1, kAllUnits);
  if (const GUI_BS_Deployment* window = GetOpenDeploymentWindow())
    for (const auto& icon : window->icons)
      if (icon.design) names.push_back(icon.design->name);
  EndBattle();
  return names;
}

AttackResult PlayAttack(SIM_Scenario* scenario, const std::string& design, uint32_t seed,
                        const Limits& limits, const Plan& plan) {
  Driver d;
  d.scenario = scenario;
  d.design = design;
  d.limits = limits;
  d.result.plan = plan;
  d.result.map = scenario ? scenario->name : "(none)";
  d.result.design = design;
  d.result.seed = seed;
  if (!scenario) {
    d.result.error = "no scenario";
    return d.result;
  }
  d.Play(seed);
  return d.result;
}

}  // namespace attack_driver
