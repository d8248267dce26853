/*
 * Overlays check a unit pointer against a sorted copy of the unit manager's list with a binary
 * search before touching the unit. The copy is read again only when the manager's list stamp
 * moves. The file also maps world points to the screen and gives this frame's battle time.
 */
#include "battlehud/LiveUnits.h"

#include <algorithm>

#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/BattleUnitManager.h"
#include "battlescreen/BattleMap.h"

void HudLiveUnits::Refresh() {
  // With no manager, the set empties and the stamp goes back to 0, so the next list that is read
  // is always taken.
  if (!BattleUnitManagerExists()) {
    sorted_.clear();
    stamp_ = 0;
    return;
  }
  const SIM_BattleUnitManager& manager = GetBattleUnitManager();
  if (manager.ListStamp() == stamp_) return;
  stamp_ = manager.ListStamp();
  sorted_.assign(manager.allUnits.begin(), manager.allUnits.end());
  // Sorting by pointer value is what lets IsLive use binary_search.
  std::sort(sorted_.begin(), sorted_.end());
}

const HudLiveUnits& RefreshedLiveUnits() {
  static HudLiveUnits shared;  // one thread draws
  shared.Refresh();
  return shared;
}

bool HudLiveUnits::IsLive(const SIM_BattleUnit* unit) const {
  return unit && std::binary_search(sorted_.begin(), sorted_.end(), unit);
}

bool HudUnitShowable(const HudLiveUnits& live, const SIM_BattleUnit* unit) {
  if (!live.IsLive(unit)) return false;
  const int32_t s = unit->GetState();
  return s != US_INACTIVE && s != US_DESTROYED && s != US_GONE;
}

void HudWorldToScreen(float wx, float wy, float* sx, float* sy) {
  const GUI_BS_Map& m = GUI_BS_Map::Instance();
  // The camera holds the view's centre; the screen's corner is the view rectangle's.
  *sx = (wx - m.viewLeft) * m.zoom;
  *sy = (wy - m.viewTop) * m.zoom;
}

float HudBattleFrameMs() {
  if (!BattleExists()) return 0.0f;
  const SIM_Battle& b = GetBattle();
  return b.paused ? 0.0f : b.frameStep;
}
