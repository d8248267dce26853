// The unit manager: the live unit visuals, their per-frame update, the units' draw passes
// and picking.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleUnit.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/LightMapHooks.h"
#include "battlescreen/ShownArt.h"
#include "battlescreen/UnitBatch.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/VertexBuffer.h"
#include "gui/Tooltip.h"
#include "simdata/Options.h"

// ---- The manager ----

GUI_BS_UnitManager& GUI_BS_UnitManager::Instance() { return ProcessWide<GUI_BS_UnitManager>(); }

void GUI_BS_UnitManager::Register(GUI_BS_Unit* unit) {
  if (!unit) {
    ZT_ASSERT(unit != nullptr);
    return;
  }
  units.push_back(unit);
}

void GUI_BS_UnitManager::Unregister(GUI_BS_Unit* unit) {
  if (!unit) {
    ZT_ASSERT(unit != nullptr);
    return;
  }
  units.erase(std::remove(units.begin(), units.end(), unit), units.end());
  if (hovered == unit) hovered = nullptr;
}

void GUI_BS_UnitManager::Adopt(std::unique_ptr<SIM_UnitVisual> visual) {
  if (!visual) return;
  if (auto* drawn = dynamic_cast<GUI_BS_Unit*>(visual.get())) {
    // What rode on the unit goes with it: nothing may read the unit after this.
    drawn->emitters.clear();
    drawn->tooltip.reset();
    drawn->OnDetached();
  }
  visual->DetachUnit();
  wrecks.push_back(std::move(visual));
}

float GUI_BS_UnitManager::NextRandom() {
  // xorshift32: the drawing's own sequence.
  randomState ^= randomState << 13;
  randomState ^= randomState >> 17;
  randomState ^= randomState << 5;
  return static_cast<float>(randomState >> 8) / 16777216.0f;
}

void GUI_BS_UnitManager::Update() {
  GUI_BS_Unit* was = hovered;
  hovered = GetInputManager().MouseClaimed ? nullptr : PickUnit(SIDE_BOTH);
  // The mouse left the unit: its tooltip fades in from nothing next time.
  if (was && was != hovered && was->tooltip) was->tooltip->Hide();
  if (!hovered) return;
  hovered->BuildTooltip();
  hovered->ShowTooltip();
}

void GUI_BS_UnitManager::UpdateInfantry() {
  for (GUI_BS_Unit* u : units)
    if (u->unit && u->unit->sizeType == SIZE_INFANTRY) static_cast<GUI_BS_InfantryUnit*>(u)->BindComposite();
}

void GUI_BS_UnitManager::DrawAll() {
  // The clocks are drawn over the finished picture by the HUD; with the HUD hidden last
  // frame nobody drew them, and this frame's buildings queue them afresh.
  BuildingProgressBar::Queued().clear();
  UpdateInfantry();
  D3DEngine& e = GetRenderDevice();
  e.SetNormalBlend();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const bool started = BattleExists() && GetBattle().state != BATTLE_DEPLOYMENT;
  // Units of one atlas draw together; overlapping units are rare and their order within
  // the frame stays stable (the list's order breaks ties). Kept from frame to frame, and
  // sorted only when the list's order is not that already.
  drawOrder.clear();
  for (GUI_BS_Unit* u : units) {
    SIM_BattleUnit* su = u->unit;
    if (!su || u->sprites.empty()) continue;
    if (!started && !su->isPlayers) continue;
    if (su->state == US_IN_DROPPER || su->state == US_DESTROYED || su->state == US_GONE) continue;
    if (map.IsOffScreen(su->x, su->y, 128.0f)) continue;
    drawOrder.push_back(DrawnUnit{u->BatchKey(), uint32_t(drawOrder.size()), u});
  }
  drawnLastFrame = drawOrder.size();
  auto before = [](const DrawnUnit& a, const DrawnUnit& b) {
    return a.key != b.key ? std::less<const void*>()(a.key, b.key) : a.seq < b.seq;
  };
  if (!std::is_sorted(drawOrder.begin(), drawOrder.end(), before))
    std::sort(drawOrder.begin(), drawOrder.end(), before);
  visible.clear();
  for (const DrawnUnit& d : drawOrder) visible.push_back(d.unit);
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  BeginUnitBatch();
  // With the frame trace on, the shadows' and the bodies' pixels are told apart.
  BattleFrameTrace& trace = GetBattleFrameTrace();
  platform::Device* device = GetRenderDevice().Device();
  shadowPass = bodyPass = PassCounts();
  auto traced = [&](PassCounts* pass, auto draw) {
    if (!trace.enabled || !device) return draw();
    vb.Flush();
    const platform::FrameCounters before = device->Counters();
    draw();
    vb.Flush();
    const platform::FrameCounters& after = device->Counters();
    pass->pixels = after.PixelsTouched() - before.PixelsTouched();
    pass->draws = after.draws - before.draws;
    pass->triangles = after.triangles - before.triangles;
  };
  if (SIM_Options::Get().IsOn("SHADOWS")) {
    vb.Flush();
    SetUnitLodBias(kUnitShadowLodBias);
    traced(&shadowPass, [&] {
      shadowBatch.Begin();
      UnitShadowBatch::SetActive(&shadowBatch);
      LayerQuadSink* was = SetLayerQuadSink(&shadowBatch);
      for (GUI_BS_Unit* u : visible) u->DrawShadows();
      SetLayerQuadSink(was);
      UnitShadowBatch::SetActive(nullptr);
      shadowBatch.Draw();
    });
    vb.Flush();
    SetUnitLodBias(0.0f);
  }
  traced(&bodyPass, [&] {
    // Tanks' and buildings' layers and marks are held back and drawn in batches that keep
    // the order wherever they overlap (see UnitBatch.h); the other units draw in their place.
    bodyBatch.Begin();
    for (GUI_BS_Unit* u : visible) {
      if (!holdBodies || !u->DrawsOnlyLayers()) {
        bodyBatch.AddForeign(u, u->ReachOnScreen());
        continue;
      }
      UnitBodyBatch::SetActive(&bodyBatch);
      LayerQuadSink* was = SetLayerQuadSink(&bodyBatch);
      u->Draw();
      u->DrawBarrelsAndShield();
      SetLayerQuadSink(was);
      UnitBodyBatch::SetActive(nullptr);
    }
    bodyBatch.Draw([](void* unit) {
      auto* u = static_cast<GUI_BS_Unit*>(unit);
      u->Draw();
      u->DrawBarrelsAndShield();
    });
  });
  vb.Flush();
  // What the units put into the light map goes there with the rest of the frame's light.
  if (auto render = GetLightMapHooks().renderUnitList) QueueLightMapDraw(render);
}

void GUI_BS_UnitManager::StopEngineSounds() {
  for (GUI_BS_Unit* u : units)
    if (auto* tank = dynamic_cast<GUI_BS_TankUnit*>(u)) tank->StopEngine();
  for (auto& w : wrecks)
    if (auto* tank = dynamic_cast<GUI_BS_TankUnit*>(w.get())) tank->StopEngine();
}

GUI_BS_Unit* GUI_BS_UnitManager::PickUnit(int side) const {
  if (!BattleExists()) return nullptr;
  SIM_Battle& battle = GetBattle();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const GUI_InputManager& in = GetInputManager();
  const float mx = static_cast<float>(in.x), my = static_cast<float>(in.y);
  GUI_BS_Unit* best = nullptr;
  float bestDistance = 9999.0f;
  auto walk = [&](SIM_BattleArmy* army, bool skipArriving) {
    if (!army) return;
    for (SIM_BattleUnit* su : army->livingUnits) {
      if (skipArriving && (su->state == US_IN_DROPPER || su->state == US_DROPPING_IN)) continue;
      auto* u = dynamic_cast<GUI_BS_Unit*>(su->visual.get());
      if (!u) continue;
      u->screenX = (su->x - map.viewLeft) * map.zoom;
      u->screenY = (su->y - map.viewTop) * map.zoom;
      if (!u->IsMouseOver(mx, my)) continue;
      const float d = std::hypot(mx - u->screenX, my - u->screenY);
      if (d < u->radius * map.zoom && d < bestDistance) {
        best = u;
        bestDistance = d;
      }
    }
  };
  if (side == SIDE_OTHER || side == SIDE_BOTH) walk(battle.opponentArmy, true);
  if (side == SIDE_PLAYER || side == SIDE_BOTH) walk(battle.playerArmy, false);
  if (best && best->GetScreenSize() * 0.5f > bestDistance) return best;
  return nullptr;
}
