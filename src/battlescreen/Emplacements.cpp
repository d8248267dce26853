/*
 * Builds one emplacement per qualifying map square, each with one slot per offset of its type, all
 * owned by a process-wide manager. The battle's hooks, set by ConnectEmplacements, look an
 * emplacement up by its square pointer. Assigning seats a unit in the first free slot with the
 * type's cover and a world position rotated by the square's heading. Releasing clears the cover
 * and every slot.
 */
#include "battlescreen/Emplacements.h"

#include <algorithm>
#include <cmath>

#include "battle/BattleHooks.h"
#include "battle/BattleUnit.h"
#include "battle/ProcessWide.h"
#include "engine/ErrorReporting.h"
#include "simdata/Emplacement.h"
#include "simdata/MapSquare.h"

void GUI_BS_Emplacement::BuildSlots() {
  // Reported when the type is missing or has no offsets; either way the emplacement ends with no
  // slots.
  Assert(type != nullptr && !type->offsets.empty());
  if (!type) return;
  for (const auto& [ox, oy] : type->offsets) slots.push_back(Slot{ox, oy, nullptr});
}

bool GUI_BS_Emplacement::IsOccupied() const {
  return std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.unit != nullptr; });
}

GUI_BS_EmplacementManager& GUI_BS_EmplacementManager::Instance() {
  return ProcessWide<GUI_BS_EmplacementManager>();
}

// The list owns the emplacement; the returned pointer stays valid until Clear erases it.
GUI_BS_Emplacement* GUI_BS_EmplacementManager::Create() {
  emplacements.push_back(std::make_unique<GUI_BS_Emplacement>());
  return emplacements.back().get();
}

GUI_BS_Emplacement* GUI_BS_EmplacementManager::CreateFor(const SIM_MapSquare* square,
                                                         const EmplacementType* type) {
  if (!square || !type || type->offsets.empty() || square->kind != SIM_MapSquare::KIND_EMPLACEMENT)
    return nullptr;
  GUI_BS_Emplacement* e = Create();
  e->type = type;
  e->placement = square;
  e->BuildSlots();
  return e;
}

// Linear search by square pointer; the first match wins.
GUI_BS_Emplacement* GUI_BS_EmplacementManager::Find(const SIM_MapSquare* square) const {
  if (!square) return nullptr;
  for (const auto& e : emplacements)
    if (e->placement == square) return e.get();
  return nullptr;
}

bool GUI_BS_EmplacementManager::AssignUnit(GUI_BS_Emplacement* emplacement, SIM_BattleUnit* unit) {
  if (!emplacement || !unit) return false;
  for (GUI_BS_Emplacement::Slot& slot : emplacement->slots) {
    if (slot.unit) continue;
    slot.unit = unit;
    // Cover comes from the type; with no type the unit gets none.
    unit->damageReduction = emplacement->type ? emplacement->type->coverBonus : 0.0f;
    const SIM_MapSquare* p = emplacement->placement;
    const float cx = p ? p->centreX : 0.0f, cy = p ? p->centreY : 0.0f;
    // Offsets turn by the square's angle in degrees about its centre: at 90 degrees, offset (10,
    // 0) lands at (cx, cy + 10).
    const float h = (p ? p->angle : 0.0f) * 3.14159265358979f / 180.0f;
    const float c = std::cos(h), s = std::sin(h);
    unit->x = c * slot.offsetX - s * slot.offsetY + cx;
    unit->y = s * slot.offsetX + c * slot.offsetY + cy;
    return true;
  }
  return false;
}

void GUI_BS_EmplacementManager::ReleaseUnits(GUI_BS_Emplacement* emplacement) {
  if (!emplacement) return;
  for (GUI_BS_Emplacement::Slot& slot : emplacement->slots) {
    if (!slot.unit) continue;
    // Cover goes back to zero, not to any value the unit held before.
    slot.unit->damageReduction = 0.0f;
    slot.unit = nullptr;
  }
}

void ConnectEmplacements() {
  GetBattleHooks().assignToEmplacement = [](void* square, SIM_BattleUnit* unit) {
    GUI_BS_EmplacementManager& m = GUI_BS_EmplacementManager::Instance();
    GUI_BS_Emplacement* e = m.Find(static_cast<const SIM_MapSquare*>(square));
    // A square without a built emplacement seats nobody in a fixed place.
    if (!e) return true;
    return m.AssignUnit(e, unit);
  };
  GetBattleHooks().releaseEmplacement = [](void* square) {
    GUI_BS_EmplacementManager& m = GUI_BS_EmplacementManager::Instance();
    // An unknown square gives null, which ReleaseUnits ignores.
    m.ReleaseUnits(m.Find(static_cast<const SIM_MapSquare*>(square)));
  };
  GetBattleHooks().emplacementManned = [](const void* square) {
    const GUI_BS_Emplacement* e =
        GUI_BS_EmplacementManager::Instance().Find(static_cast<const SIM_MapSquare*>(square));
    return e && e->IsOccupied();
  };
}
