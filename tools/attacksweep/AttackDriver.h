#pragma once
// Plays an attack the way a player does, headless: the defender's designs are chosen in
// the attack options ("Map's units" or "All units"), the player's designs are taken from
// the deployment window's cards and dropped on the attack squares, the fighting starts
// at 4x, the whole army is boxed and sent to an exit or a route square with the right
// button now and then (unless the player gives no orders at all), the player keeps
// deploying after the time is up until the supplies are spent, and the battle runs
// until it is decided. It watches that the battle, once past its time limit, keeps
// moving towards its end, and that no attacker stands still for long while it still has
// somewhere to go.
//
// Needs the game's layers connected and a render device (the null one will do); the
// deployment window is opened by the driver.
#include <cstdint>
#include <string>
#include <vector>

class SIM_Scenario;

namespace attack_driver {

// The attack options' two choices of the defender's designs, in the dialog's order.
enum DefenderChoice { kMapUnits = 0, kAllUnits = 1 };

// How the player plays the attack.
struct Plan {
  int defender = kMapUnits;
  // False: after the drops the player gives no order, and every attacker finds its own
  // way; a unit standing about is then the battle's doing, not an order's.
  bool orders = true;
};

struct Limits {
  // Once past its time limit (or the player's last drop, when later: after the time is
  // up a hull's next deployment waits for its charge), a battle must keep moving towards
  // its end: an attacker nearer an exit than it has been, victory points scored, a unit
  // lost on either side, a drop. A battle that goes this long without any of them, still
  // undecided, is stuck.
  float progressWithinMs = 90000.0f;
  // However it moves, a battle still undecided this many time limits in is given up.
  float giveUpAfterLimits = 8.0f;
  // An attacker unit with somewhere to go may not stand still longer than this.
  float standStillMs = 60000.0f;
  // How often the player looks at the deployment window (battle time).
  float deployEveryMs = 2000.0f;
};

struct StuckUnit {
  std::string what;  // design name, "soldier of ..." for a squad member
  float x = 0.0f, y = 0.0f;
  float stillMs = 0.0f;  // longest stand-still seen
  int state = 0;
};

struct AttackResult {
  std::string map;
  std::string design;
  uint32_t seed = 0;
  Plan plan;
  std::string error;  // the battle could not be played as asked (no card, no squares)
  bool decided = false;
  bool victory = false;
  float timeLimitMs = 0.0f;
  float endMs = 0.0f;      // battle clock when decided (or when given up)
  float overrunMs = 0.0f;  // past the time limit when decided (0 if before)
  // The battle clock of the last sign of progress, and the longest stretch without one
  // once past the time limit (or the last drop).
  float lastProgressMs = 0.0f;
  float longestStallMs = 0.0f;
  bool stalled = false;  // given up: no progress within the bound, or past the last limit
  // When the battle ended or was given up: the attacker's living units (soldiers one
  // each), the supplies left and what the cheapest design costs.
  int livingAtEnd = 0;
  float suppliesAtEnd = 0.0f;
  float cheapestCost = 0.0f;
  float lastDropMs = 0.0f;  // battle clock at the last drop
  int drops = 0;
  int orders = 0;
  std::vector<StuckUnit> stuck;
  // True when the battle was played and held both rules.
  bool Passed() const;
  // One line: map, design, seed and what went wrong (or the outcome).
  std::string Describe() const;
};

// The designs the player's deployment window offers in this scenario when attacking
// (its cards, in the window's order). Starts a battle to open the window.
std::vector<std::string> AttackerDesigns(SIM_Scenario* scenario);

// Plays one attack on the scenario with the named design, medium difficulty, against
// the defender the plan chooses.
AttackResult PlayAttack(SIM_Scenario* scenario, const std::string& design, uint32_t seed,
                        const Limits& limits = Limits(), const Plan& plan = Plan());

// "Map's units" or "All units".
const char* DefenderName(int choice);

}  // namespace attack_driver
