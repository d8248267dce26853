#pragma once
// The plain target search a weapon's selector must agree with: every unit of the enemy's
// living list in army order, each rule worked out in full (the exact bearing of every
// candidate, no squares, no shortcuts). The game's search reads only the squares within
// reach and tells most bearings from a dot product; this walk is what it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "battle/BattleArmy.h"
#include "battle/BattleHooks.h"
#include "battle/BattleUnit.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "engine/MathHelpers.h"

namespace battle_test {

struct WholeArmyChoice {
  SIM_BattleUnit* best = nullptr;     // the best scored enemy, or none
  bool near = false;                  // an enemy just past the range or inside the minimum
  SIM_BattleUnit* nearest = nullptr;  // the nearest valid enemy within the arc where it applies
  // What a search takes when no target is ordered.
  SIM_BattleUnit* Taken() const { return best ? best : nearest; }
};

inline WholeArmyChoice SearchWholeArmy(const SIM_TargetSelector& sel) {
  WholeArmyChoice r;
  if (!sel.enemyArmy) return r;
  const SIM_BattleUnit* owner = sel.owner;
  float bestScore = -1.0f;
  float nearestSq = 10000000.0f;
  for (SIM_BattleUnit* u : sel.enemyArmy->livingUnits) {
    // A squadron is aimed at through its soldiers, never as a whole.
    if (!u->IsSingleUnit() || !sel.IsValid(u)) continue;
    const float dx = owner->x - u->x, dy = owner->y - u->y;
    const float m = dx * dx + dy * dy;
    const float bearing = HeadingDegrees(owner->x, owner->y, u->x, u->y);
    const bool inArc = !sel.ArcApplies() || sel.BearingInArc(bearing);
    if (inArc && m < nearestSq) {
      nearestSq = m;
      r.nearest = u;
    }
    if (m > sel.maxRangeSq) {
      if (m < 1.25f * sel.maxRangeSq) r.near = true;
      continue;
    }
    if (m < sel.minRangeSq) {
      r.near = true;
      continue;
    }
    if (!inArc) continue;
    const float o = sel.threatScoring ? (1.0f - 0.5f * sel.ThreatValue(u)) * m : m;
    const float closeness = 1.0f - o / sel.maxRangeSq;
    const float chance = sel.weapon ? sel.weapon->HitChance(u) : 0.0f;
    const float turn = AngleDifference(bearing, owner->heading);
    const float turnPenalty = turn > 45.0f ? (turn - 45.0f) / 135.0f : 0.0f;
    const float ahead = chance * 100.0f + closeness * 10.0f;
    const float score = ahead - turnPenalty * 25.0f;
    if (score > bestScore) {
      bestScore = score;
      r.best = u;
    }
  }
  return r;
}

// Runs weapons' searches as their timers do (Retarget with no ordered target) and checks
// each against the walk over the whole army: the target taken, whether one scored, and a
// soldier's alert. The selector is left as it was, so a battle checked this way plays on
// as it would unchecked.
class WholeArmySearchCheck {
 public:
  // True when the game's search agrees with the walk; a difference is counted and,
  // for the first few, described in a test failure.
  bool Check(SIM_TargetSelector* sel) {
    const WholeArmyChoice want = SearchWholeArmy(*sel);
    SIM_BattleUnit* const ordered = sel->orderedTarget;
    SIM_BattleUnit* const current = sel->current;
    const float timer = sel->searchTimer;
    const bool noTarget = sel->noTarget;
    sel->orderedTarget = nullptr;
    // The soldier's alert is caught for the one search (the hooks go with a battle's reset).
    BattleHooks& hooks = GetBattleHooks();
    const std::function<void(SIM_BattleUnit*, bool)> saved = hooks.infantryAlert;
    SIM_BattleUnit* alerted = nullptr;
    bool alert = false;
    hooks.infantryAlert = [&](SIM_BattleUnit* unit, bool raised) {
      alerted = unit;
      alert = raised;
    };
    sel->Retarget();
    hooks.infantryAlert = saved;
    ++searches;
    if (!want.best && want.nearest) ++nearestTaken;
    bool same = sel->current == want.Taken() && sel->noTarget == (want.best == nullptr);
    const bool soldier = sel->owner->sizeType == SIZE_INFANTRY;
    if (soldier) same = same && alerted == sel->owner && alert == (want.best != nullptr || want.near);
    if (!same && ++differing <= 5) {
      ADD_FAILURE() << "a search differs from the walk over the whole army: shooter at (" << sel->owner->x
                    << ", " << sel->owner->y << ") heading " << sel->owner->heading << ", size type "
                    << sel->owner->sizeType << "; took " << sel->current << " (scored: " << !sel->noTarget
                    << "), the walk " << want.Taken() << " (scored: " << (want.best != nullptr) << ")"
                    << (soldier ? ", alert " + std::to_string(alert) + " against " +
                                      std::to_string(want.best != nullptr || want.near)
                                : std::string());
    }
    sel->orderedTarget = ordered;
    sel->current = current;
    sel->searchTimer = timer;
    sel->noTarget = noTarget;
    return same;
  }

  int64_t searches = 0;
  int64_t differing = 0;
  // Searches in which nothing scored and the nearest enemy was taken.
  int64_t nearestTaken = 0;
};

}  // namespace battle_test
