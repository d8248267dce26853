// The computer attacker: a budget that follows the defence, attack zones chosen at
// random among the free ones, and designs chosen where the defence has the fewest
// counters.
#include <algorithm>
#include <cmath>

#include "battle/Battle.h"
#include "battle/BattleAI.h"
#include "battle/BattleArmy.h"
#include "battle/BattleOutcome.h"
#include "battle/BattleUnit.h"
#include "battle/CollisionGrid.h"
#include "battle/Gameplay.h"
#include "battle/Squadron.h"
#include "battle/SupplyLimits.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/MathHelpers.h"
#include "engine/Random.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"

// Labels for the two moods that ChooseMood picks between.
const char* const SIM_ClassicAttackerAI::kMoodNames[2] = {"STEADY", "HOARD"};

namespace {
// Returns false for a null design or a design without a hull, so callers can pass unchecked
// pointers. Infantry-sized hulls are deployed and priced as whole squads.
bool IsInfantry(const SIM_UnitDesign* d) { return d && d->hull && d->hull->sizeType == SIZE_INFANTRY; }

// Compares squared distances with a squared range, so no square root is taken. A unit exactly at
// the range does not count as near.
bool Near(const SIM_BattleUnit* u, const SIM_MapSquare* s, float rangeSq) {
  const float dx = u->x - s->centreX, dy = u->y - s->centreY;
  return dx * dx + dy * dy < rangeSq;
}
}  // namespace

SIM_ClassicAttackerAI::SIM_ClassicAttackerAI() = default;
SIM_ClassicAttackerAI::~SIM_ClassicAttackerAI() = default;

// Prices one deployment. An infantry design costs a whole squad (cost times kSquadSize), anything
// else its own cost. A null design gives 0, which Step relies on before it checks its choice.
float SIM_ClassicAttackerAI::PriceOf(const SIM_UnitDesign* design) {
  if (!design) return 0.0f;
  return IsInfantry(design) ? design->cost * kSquadSize : design->cost;
}

// Hoard is drawn when RandomIntDirect(2) returns 1, but it turns back to steady near the end. That
// happens when the supplies are exhausted and less than a tenth of the victory-point target is
// left. Example: target 100 and total 93 leave 7, which is under 10, so the mood is steady.
void SIM_ClassicAttackerAI::ChooseMood() {
  moodFirstValue = 0;
  mood = RandomIntDirect(2) == 1 ? MOOD_HOARD : MOOD_STEADY;
  if (mood == MOOD_HOARD) {
    const SIM_BattleOutcomeManager& outcome = GetOutcomeManager();
    const float remaining = outcome.target - outcome.total;
    if (remaining > 0.0f && remaining < outcome.target / 10.0f && GetGameplay().suppliesExhausted)
      mood = MOOD_STEADY;
  }
  moodDeployments = 0;
}

// A hoard mood is redrawn after every deployment. A steady mood lasts until its fourth deployment,
// because ChooseMood sets the count back to 0.
void SIM_ClassicAttackerAI::CountMoodDeployment() {
  ++moodDeployments;
  if (mood == MOOD_HOARD || moodDeployments > 3) ChooseMood();
}

// With no battle the AI commands no army, and Deploy and UpdateBudget then do nothing.
void SIM_ClassicAttackerAI::Reset() { Reset(BattleExists() ? GetBattle().opponentArmy : nullptr); }

// The pool is loaded before the zones are built, and both read the same scenario. A missing
// scenario leaves zero starting supplies and no zones.
void SIM_ClassicAttackerAI::Reset(SIM_BattleArmy* commanded) {
  SIM_AILog::Get().Clear();
  army = commanded;
  SIM_Battle& battle = GetBattle();
  SIM_Scenario* scenario = battle.scenario;
  supplies = scenario ? scenario->classic.startingSuppliesAttacker : 0.0f;
  chosen = nullptr;
  price = 0.0f;
  plan = nullptr;
  lastDeployed = 0;
  for (float& c : defenceCounts) c = 0.0f;
  LoadPool(scenario, battle.aiUnitSource);
  BuildZones(scenario);
}

void SIM_ClassicAttackerAI::LoadPool(SIM_Scenario* scenario, int32_t aiUnitSource) {
  // The units of the last battle are gone (the armies are rebuilt before the reset),
  // so their designs can go too.
  pool.clear();
  // owned_ holds the designs that pool points into, so pool is emptied first and keeps no pointer
  // to a destroyed design.
  owned_.clear();
  auto loadFolder = [this](const std::string& pattern) {
    for (const std::string& path : ListFiles(pattern, true)) {
      auto d = std::make_unique<SIM_UnitDesign>();
      // A file that fails to load is logged and left out, and the rest of the folder still loads.
      if (!d->Load(path, true)) {
        DebugLogF("AI design skipped: %s", path.c_str());
        continue;
      }
      owned_.push_back(std::move(d));
    }
  };
  loadFolder(std::string(AIDesignLists::kDefaultFolder) + "/*.txt");
  // Scenario designs are added to the default ones rather than replacing them, and only when the
  // battle asks for scenario AI units.
  if (aiUnitSource == AI_UNITS_SCENARIO && scenario) loadFolder(scenario->Folder() + "/ai_designs/*.txt");
  std::vector<SIM_UnitDesign*> designs;
  for (auto& d : owned_) designs.push_back(d.get());
  SetPool(designs);
}

void SIM_ClassicAttackerAI::SetPool(const std::vector<SIM_UnitDesign*>& designs) {
  pool.clear();
  for (auto& c : categories) c.clear();
  // Buildings and designs without a hull never enter the pool or any category.
  for (SIM_UnitDesign* d : designs)
    if (d && d->hull && d->hull->sizeType != SIZE_BUILDING) pool.push_back(d);
  ZT_ASSERT(!pool.empty());
  // The top categories are exclusive. A hospital makes a design MEDICAL only, and a repair, supply
  // or command module makes it SUPPORT only. Every other design is GENERAL and may also go into a
  // more specific list.
  for (SIM_UnitDesign* d : pool) {
    if (d->CountModulesOfClass("SIM_HospitalComponent") > 0) {
      categories[MEDICAL].push_back(d);
      continue;
    }
    if (d->CountModulesOfClass("SIM_RepairComponent") > 0 ||
        d->CountModulesOfClass("SIM_SupplyComponent") > 0 ||
        d->CountModulesOfClass("SIM_CommandComponent") > 0) {
      categories[SUPPORT].push_back(d);
      continue;
    }
    categories[GENERAL].push_back(d);
    // Infantry is never also filed as armoured or shielded. A vehicle can be both, or remain only
    // in GENERAL.
    if (IsInfantry(d)) {
      categories[INFANTRY].push_back(d);
      continue;
    }
    if (d->CountModulesOfClass("SIM_ArmorComponent") > 0) categories[ARMOURED].push_back(d);
    if (d->CountModulesOfClass("SIM_ShieldComponent") > 0) categories[SHIELDED].push_back(d);
  }
}

void SIM_ClassicAttackerAI::BuildZones(SIM_Scenario* scenario) {
  plan = nullptr;
  zones.clear();
  if (!scenario) return;
  // Only squares flagged for the attacker become zones, and each zone is built from the scenario
  // and its seed square.
  for (SIM_MapSquare* square : scenario->attackerSquares)
    if (square && square->attackerFlag) zones.push_back(std::make_unique<AttackZone>(*scenario, square));
  ZT_ASSERT(!zones.empty());
}

int SIM_ClassicAttackerAI::PrepareBattleStart() {
  int deployed = 0;
  // Each step either spends supplies or ends the preparation: a step that deploys
  // nothing would be repeated for ever.
  for (int i = 0; i < kMaxPrepareSteps; ++i) {
    const int n = Step();
    deployed += n;
    // The count is of units, so a deployed squad adds all its members. A step that finds no free
    // zone also ends the preparation.
    if (n <= 0 || !plan || supplies < kMinSupplies || (chosen && supplies < price)) break;
  }
  return deployed;
}

AttackZone* SIM_ClassicAttackerAI::PickZone() {
  std::vector<AttackZone*> free;
  for (auto& z : zones) {
    const SIM_CollisionCell* cell = z->seed ? z->seed->occupant : nullptr;
    // A zone is free when its seed square has no collision cell or the cell holds no unit. Zones
    // without a seed are never picked.
    if (z->seed && (!cell || !cell->occupant)) free.push_back(z.get());
  }
  if (free.empty()) return nullptr;
  const int n = static_cast<int>(free.size());
  // The clamp keeps the index within the list whatever RandomIntDirect returns.
  return free[static_cast<size_t>(std::clamp(RandomIntDirect(n), 0, n - 1))];
}

SIM_UnitDesign* SIM_ClassicAttackerAI::PickAllowed(const std::vector<SIM_UnitDesign*>& list) {
  std::vector<SIM_UnitDesign*> allowed;
  SIM_SupplyLimits& limits = GetSupplyLimits();
  for (SIM_UnitDesign* d : list)
    if (limits.CanDeploy(d)) allowed.push_back(d);
  if (allowed.empty()) return nullptr;
  const int n = static_cast<int>(allowed.size());
  return allowed[static_cast<size_t>(std::clamp(RandomIntDirect(n), 0, n - 1))];
}

SIM_UnitDesign* SIM_ClassicAttackerAI::ChooseDesign(const AttackZone& zone) {
  // defenceCounts is rebuilt for each zone from the defenders standing on its target squares. A
  // defender counts once for each of the three ratings above 1.0.
  for (float& c : defenceCounts) c = 0.0f;
  for (const SIM_MapSquare* target : zone.targets) {
    const SIM_CollisionCell* cell = target->occupant;
    const SIM_BattleUnit* unit = cell ? cell->occupant : nullptr;
    if (!unit) continue;
    if (UnitWeaponRating(unit, "effective_vs_shield") > 1.0f) defenceCounts[0] += 1.0f;
    if (UnitWeaponRating(unit, "effective_vs_armor") > 1.0f) defenceCounts[1] += 1.0f;
    if (UnitWeaponRating(unit, "hit_vs_infantry") > 1.0f) defenceCounts[2] += 1.0f;
  }
  // Attack where the defence has the fewest counters: few anti-shield weapons call for
  // shields, few anti-armour weapons for armour, little anti-infantry fire for infantry.
  static const int kListFor[3] = {SHIELDED, ARMOURED, INFANTRY};
  float smallest = 9999999.0f;
  int list = SHIELDED;
  // The strict comparison gives ties to the earlier list. Counts {1, 0, 0} choose armour, and {0,
  // 0, 0} choose shields.
  for (int i = 0; i < 3; ++i) {
    if (defenceCounts[i] < smallest) {
      smallest = defenceCounts[i];
      list = kListFor[i];
    }
  }
  SIM_UnitDesign* d = PickAllowed(categories[list]);
  // A pool without that kind of design still attacks, with whatever it has.
  if (!d && categories[list].empty()) d = PickAllowed(categories[GENERAL]);
  return d;
}

// A support design found here is deployed instead of the chosen one. Near means within
// kSupportRangeSq of the zone's seed. Infantry counts through its squadrons rather than soldier by
// soldier.
bool SIM_ClassicAttackerAI::SupportRule(const AttackZone& zone) {
  if (!army || !zone.seed) return false;
  int squads = 0, armed = 0, others = 0;
  for (const SIM_BattleUnit* s : army->squadrons)
    if (!static_cast<const SIM_BattleSquadron*>(s)->gone && Near(s, zone.seed, kSupportRangeSq)) ++squads;
  for (const SIM_BattleUnit* u : army->livingUnits) {
    if (u->sizeType == SIZE_INFANTRY || !Near(u, zone.seed, kSupportRangeSq)) continue;
    if (u->ratedWeapon)
      ++armed;
    else
      ++others;
  }
  // Two or more unarmed non-infantry units already near the zone block any further support.
  if (others >= 2) return false;
  // Takes the first fitting design in list order rather than a random one. It checks both the
  // supply limits and the current supplies.
  auto firstFitting = [this](const std::vector<SIM_UnitDesign*>& list) -> SIM_UnitDesign* {
    SIM_SupplyLimits& limits = GetSupplyLimits();
    for (SIM_UnitDesign* d : list)
      if (limits.CanDeploy(d) && PriceOf(d) <= supplies) return d;
    return nullptr;
  };
  SIM_UnitDesign* support = nullptr;
  // Medical comes first when more than one squad is near. Support comes only when no medical
  // design fits and more than one armed vehicle is near. Example: 2 squads and 3 armed vehicles,
  // with no medical design that fits, give a SUPPORT design.
  if (squads > 1) support = firstFitting(categories[MEDICAL]);
  if (!support && armed > 1) support = firstFitting(categories[SUPPORT]);
  if (!support) return false;
  Deploy(support, zone);
  return true;
}

// Filters by the supply limits only, and callers compare the returned price with the supplies
// themselves. On equal prices the design earlier in the pool is kept.
SIM_UnitDesign* SIM_ClassicAttackerAI::CheapestAffordable() const {
  SIM_UnitDesign* cheapest = nullptr;
  float best = 999999.0f;
  SIM_SupplyLimits& limits = GetSupplyLimits();
  for (SIM_UnitDesign* d : pool) {
    if (!limits.CanDeploy(d)) continue;
    const float p = PriceOf(d);
    if (p < best) {
      best = p;
      cheapest = d;
    }
  }
  return cheapest;
}

int SIM_ClassicAttackerAI::Step() {
  // Deploy adds to lastDeployed, so it starts from 0 in each step.
  lastDeployed = 0;
  if (supplies < kMinSupplies) return 0;
  plan = PickZone();
  if (!plan) return 0;
  chosen = ChooseDesign(*plan);
  price = PriceOf(chosen);
  if (!chosen) return 0;
  // SupportRule may swap an affordable choice for a support unit. A choice that costs too much
  // waits for the budget to grow while the supplies are not exhausted. Once they are exhausted,
  // the cheapest allowed design is tried instead.
  if (price <= supplies) {
    if (!SupportRule(*plan)) Deploy(chosen, *plan);
  } else if (GetGameplay().suppliesExhausted) {
    chosen = CheapestAffordable();
    price = PriceOf(chosen);
    if (chosen && price <= supplies) Deploy(chosen, *plan);
  }
  return lastDeployed;
}

void SIM_ClassicAttackerAI::Deploy(SIM_UnitDesign* design, const AttackZone& zone) {
  SIM_Battle& battle = GetBattle();
  SIM_MapSquare* seed = zone.seed;
  if (!army || !seed || !design) return;
  // The unit faces the scenario's default attacker angle, or 90 degrees without a scenario. When
  // the seed links to another square, it faces from the seed's centre toward the first linked
  // square instead.
  float heading = battle.scenario ? battle.scenario->defaultAttackerAngle : 90.0f;
  const SIM_MapSquare* first = seed->links.empty() || !battle.scenario
                                   ? nullptr
                                   : battle.scenario->GetSquareByNumber(seed->links.front());
  if (first) heading = HeadingDegrees(seed->centreX, seed->centreY, first->centreX, first->centreY);
  const bool infantry = IsInfantry(design);
  const int count = infantry ? static_cast<int>(kSquadSize) : 1;
  SIM_BattleUnit* lead = army->DeployDesign(seed->column, seed->row, design, count, heading, false);
  // Nothing is charged or counted when the army cannot place the design.
  if (!lead) return;
  int placed = 1;
  // For a squad the charge follows the members actually placed, so a squad placed short costs less
  // than its PriceOf.
  if (!lead->IsSingleUnit()) {
    auto* squad = static_cast<SIM_BattleSquadron*>(lead);
    placed = static_cast<int>(squad->members.size());
  }
  if (battle.state != BATTLE_RUNNING) {
    // Before the fighting starts the attackers stand ready at once: soldiers manning
    // an emplacement settle, everything else is active (a settled vehicle would never
    // drive off).
    if (lead->IsSingleUnit()) {
      lead->state = US_ACTIVE;
    } else {
      auto* squad = static_cast<SIM_BattleSquadron*>(lead);
      const bool emplaced = squad->state == US_IN_EMPLACEMENT;
      for (SIM_BattleUnit* m : squad->members) m->state = emplaced ? US_SETTLED : US_ACTIVE;
    }
  }
  // Example: a design costing 10 placed as a squad of 4 takes 40 from the supplies.
  supplies -= design->cost * static_cast<float>(placed);
  ZT_ASSERT(supplies >= 0.0f);
  // The assertion reports overspending, and the clamp keeps supplies at 0 so later comparisons
  // still hold.
  if (supplies < 0.0f) supplies = 0.0f;
  lastDeployed += placed;
  // Every deployment, including support ones, counts toward the next mood change.
  CountMoodDeployment();
}

void SIM_ClassicAttackerAI::SupplyStep() { UpdateBudget(); }

void SIM_ClassicAttackerAI::UpdateBudget() {
  Gameplay& gameplay = GetGameplay();
  // Once the supplies are exhausted the budget is no longer recomputed, and only deployments lower
  // it.
  if (gameplay.suppliesExhausted) return;
  SIM_Battle& battle = GetBattle();
  if (!army || !battle.scenario) return;
  SIM_BattleArmy* defence = army->enemy;
  // The target follows the whole defence: the defending army's value plus the player's unspent
  // supplies.
  float e = (defence ? defence->ComputeValue() : 0.0f) + gameplay.supplies;
  const float own = army->ComputeValue();
  // Difficulty 0 scales the target by 0.75 and difficulty 2 by 1.25; any other value leaves it
  // unchanged.
  if (gameplay.Difficulty == 0)
    e *= 0.75f;
  else if (gameplay.Difficulty == 2)
    e *= 1.25f;
  e *= ProgressFactor();
  // The budget stops following the defence once the time is up, so a time limit shorter
  // than the ramp ends it early: the whole budget is reached by the limit at the latest.
  const float limit = battle.scenario->classic.timeLimit;
  const float ramp = limit > 0.0f ? std::min(kRampMs, limit) : kRampMs;
  if (battle.battleClock < ramp) e *= std::clamp(0.1f + 0.9f * battle.battleClock / ramp, 0.0f, 1.0f);
  // The budget is replaced rather than added to. The AI's own army value is subtracted, so
  // deployed units count against it. Example: 800 defence plus 200 supplies is 1000, and
  // difficulty 2 makes 1250. Half the ramp gone gives 0.55 × 1250 = 687.5, and with adjuster 1 and
  // own value 300, 387.5 is left.
  const float budget = battle.scenario->classic.defenderDifficultyAdjuster * e - own;
  supplies = budget > 0.0f ? budget : 0.0f;
}

// The outcome manager reads this when the player defends, and the battle cannot end while it is
// true.
bool SIM_ClassicAttackerAI::CanStillDeploy() const {
  // Below the minimum the step never deploys: counting such supplies as a threat
  // would keep the battle from ever ending.
  if (supplies < kMinSupplies) return false;
  const SIM_UnitDesign* cheapest = CheapestAffordable();
  // True only when the cheapest allowed design's price fits the supplies. With no allowed design
  // it is false.
  return cheapest && PriceOf(cheapest) <= supplies;
}
