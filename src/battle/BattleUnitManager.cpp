/*
 * Keeps the process-wide registry of battle units and runs their frame and check updates. Register
 * appends to allUnits, the walk-order vector and the rank map, and Forget removes a unit from all
 * of them. While a walk is running, Forget leaves null holes so the walk's indices stay valid, and
 * CloseHoles packs them after the outermost walk. UpdateFrame updates every unit, then takes out
 * those queued as dead or exited, scoring exits first. UpdateCheck runs the units' thinking and
 * normalises each army's shares on fixed periods.
 */
#include "battle/BattleUnitManager.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleOutcome.h"
#include "battle/BattleUnit.h"
#include "battle/BattleView.h"
#include "battle/UnitSearchGrid.h"
#include "engine/Singletons.h"

namespace {
void PushOnce(std::list<SIM_BattleUnit*>& list, SIM_BattleUnit* unit) {
  // A unit queued twice in one frame is still taken out only once.
  if (std::find(list.begin(), list.end(), unit) == list.end()) list.push_back(unit);
}

}  // namespace

// The unit leaves the battle's working lists; its visual lives on as a wreck.
void SIM_BattleUnitManager::TakeOut(SIM_BattleUnit* u) {
  if (u->army) u->army->RemoveLiving(u);
  Forget(u);
  if (u->visual) {
    // The visual is detached and handed to the battle view, so it outlives the unit as a wreck.
    u->visual->DetachUnit();
    GetBattleView().KeepWreck(std::move(u->visual));
  }
}

uint64_t SIM_BattleUnitManager::NewListStamp() {
  // The counter is shared by every manager and is atomic. The first stamp is 1, and no two calls
  // return the same value.
  static std::atomic<uint64_t> next{0};
  return ++next;
}

void SIM_BattleUnitManager::Forget(SIM_BattleUnit* unit) {
  // A unit registers once: the search ends where it is found.
  const auto it = std::find(allUnits.begin(), allUnits.end(), unit);
  if (it != allUnits.end()) {
    allUnits.erase(it);
    listStamp_ = NewListStamp();
  }
  // Dropping the rank makes WalkRank return false for a unit that has left.
  walkRanks_.erase(unit);
  // During a walk, erasing would shift entries the walk has yet to visit. The slots are therefore
  // nulled, and holes_ marks them for CloseHoles.
  if (walking_ > 0) {
    for (std::vector<SIM_BattleUnit*>* order : {&walkOrder_, &effectUnits_})
      for (SIM_BattleUnit*& u : *order)
        if (u == unit) {
          u = nullptr;
          holes_ = true;
        }
    return;
  }
  walkOrder_.erase(std::remove(walkOrder_.begin(), walkOrder_.end(), unit), walkOrder_.end());
  effectUnits_.erase(std::remove(effectUnits_.begin(), effectUnits_.end(), unit), effectUnits_.end());
}

void SIM_BattleUnitManager::CloseHoles() {
  walkOrder_.erase(std::remove(walkOrder_.begin(), walkOrder_.end(), nullptr), walkOrder_.end());
  effectUnits_.erase(std::remove(effectUnits_.begin(), effectUnits_.end(), nullptr), effectUnits_.end());
  holes_ = false;
}

void SIM_BattleUnitManager::ListFrameEffectUnits() {
  effectUnits_.clear();
  for (SIM_BattleUnit* u : walkOrder_)
    if (u && u->frameEffects) effectUnits_.push_back(u);
  // From here on Register adds every new unit to this list, whether it has effects or not.
  effectsListed_ = true;
}

SIM_BattleUnitManager& GetBattleUnitManager() { return ProcessWide<SIM_BattleUnitManager>(); }

bool BattleUnitManagerExists() { return ProcessWideIfAlive<SIM_BattleUnitManager>() != nullptr; }

void SIM_BattleUnitManager::Reset() {
  dead.clear();
  exited.clear();
  opponentShareTimer = 0.0f;
  // The player's timer starts at 250, so its shares are normalised in a different check from the
  // opponent's.
  playerShareTimer = 250.0f;
}

void SIM_BattleUnitManager::ClearSelection() {
  for (SIM_BattleUnit* u : allUnits) u->selected = false;
}

void SIM_BattleUnitManager::Register(SIM_BattleUnit* unit) {
  allUnits.push_back(unit);
  listStamp_ = NewListStamp();
  walkOrder_.push_back(unit);
  walkRanks_.emplace(unit, registrations_++);
  if (effectsListed_) effectUnits_.push_back(unit);
}

void SIM_BattleUnitManager::Unregister(SIM_BattleUnit* unit) {
  Forget(unit);
  // Dropping the unit from the dead and exited queues keeps UpdateFrame from taking out a unit
  // that is no longer registered.
  dead.remove(unit);
  exited.remove(unit);
}

void SIM_BattleUnitManager::AddDead(SIM_BattleUnit* unit) { PushOnce(dead, unit); }
void SIM_BattleUnitManager::AddExited(SIM_BattleUnit* unit) { PushOnce(exited, unit); }

void SIM_BattleUnitManager::UpdateFrame() {
  // Units move in this walk: the target searches' squares are filled again after it.
  SIM_UnitSearchGrid::MarkAllStale();
  // Creation order; units added during the walk are updated in the same frame.
  ForEachUnitAhead([](SIM_BattleUnit* u) { u->Update(); }, [](const SIM_BattleUnit* u) { u->PrefetchUnit(); },
                   [](const SIM_BattleUnit* u) { u->PrefetchForUpdate(); });
  SIM_UnitSearchGrid::MarkAllStale();

  // Dead units are taken out before exited ones, and each exit is scored before the unit leaves
  // the lists.
  const bool removedAny = !dead.empty() || !exited.empty();
  for (SIM_BattleUnit* u : dead) TakeOut(u);
  dead.clear();
  for (SIM_BattleUnit* u : exited) {
    GetOutcomeManager().OnUnitExited(u);
    TakeOut(u);
  }
  exited.clear();
  // The outcome is tested only when some unit left in this frame.
  if (removedAny && GetBattle().outcome == OUTCOME_UNDECIDED) GetOutcomeManager().TestIfUndecided();
}

void SIM_BattleUnitManager::UpdateCheck() {
  SIM_UnitSearchGrid::MarkAllStale();
  ForEachUnitAhead([](SIM_BattleUnit* u) { u->Think(); }, [](const SIM_BattleUnit* u) { u->PrefetchUnit(); },
                   [](const SIM_BattleUnit* u) { u->PrefetchForThink(); });
  SIM_Battle& battle = GetBattle();
  // The fixed period, not the accumulated check length: shares refresh every 512 ms.
  opponentShareTimer += 64.0f;
  if (opponentShareTimer > 500.0f) {
    opponentShareTimer = 0.0f;
    if (battle.opponentArmy) battle.opponentArmy->NormaliseShares();
  }
  playerShareTimer += 64.0f;
  if (playerShareTimer > 500.0f) {
    playerShareTimer = 0.0f;
    if (battle.playerArmy) battle.playerArmy->NormaliseShares();
  }
}
