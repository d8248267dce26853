#include "effects/BattleEffects.h"

#include <algorithm>
#include <unordered_map>

#include "battle/BattleHooks.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/Craters.h"
#include "battlescreen/LightMapHooks.h"
#include "battlescreen/Searchlights.h"
#include "effects/EffectRequestRouting.h"
#include "effects/EffectsCommon.h"
#include "effects/HeatEmitters.h"
#include "effects/LightMap.h"
#include "effects/ParticleSystem.h"
#include "effects/PostProcessing.h"
#include "effects/Smoke.h"
#include "effects/UnitEmitters.h"
#include "engine/Singletons.h"
#include "simdata/Options.h"

namespace {
// The light radius of a gun's flash, in world units.
constexpr float kGunFlashRadius = 40.0f;
constexpr int kFlashParticles = 3;

void DrawExhaustLower() { ExhaustDrawAll(0); }
void DrawExhaustUpper() { ExhaustDrawAll(1); }
void DrawMuzzleFlashes() {
  FlamethrowersDraw();
  MuzzleFlashDraw();
}
// What the light map's world list holds so far goes into the light map here in the
// frame's order, with the muzzle flashes' light or without: drawn with the rest of the
// frame's light in its one change of target.
void QueueWorldLights(bool skipMuzzleFlashes) {
  if (!LightmapEnabled()) return;
  const int upTo = LightmapDrawLists::Instance().worldCount;
  QueueLightMapDraw(
      [skipMuzzleFlashes, upTo] { LightmapDrawLists::Instance().RenderWorldList(skipMuzzleFlashes, upTo); });
}
// Only in a lit battle: the free searchlights' beams go on the light map's world list,
// then the list so far and the muzzle flashes go into the light map.
void DrawSearchlightsAndFlashLights() {
  GUI_BS_SearchlightManager::Instance().DrawAll();
  QueueWorldLights(false);
}
// After the tall props' light: what was listed since, without the flashes again.
void DrawSecondLightList() { QueueWorldLights(true); }
void DrawDriftingSmoke() { GUI_BS_DriftingSmoke::Instance().Draw(); }
void DrawLightMap() {
  GUI_BS_LightmapManager::Instance().Render();
  // The additive glow copies of the frame go in first, in one target switch.
  LightmapFlushQueued();
  // Whatever the layers above the tall props listed.
  LightmapDrawLists::Instance().RenderWorldList(true);
}
}  // namespace

void EffectsBattleStart() {
  EffectsSeedRandom(0x5EED26u);
  ParticleGroupsClearLists();
  MuzzleFlashPoolInit();
  FlamethrowersClear();
  DrawListsReset();
  GUI_BS_DriftingSmoke::Instance().Clear();
  ExhaustPoolClear();
  GUI_BS_PostProcessor::Instance().LoadShaders();
}

void EffectsBattleEnd() {
  FlamethrowersClear();
  GUI_BS_LightmapManager::Instance().Clear();
  ParticleGroupsClearLists();
  DrawListsReset();
  GUI_BS_DriftingSmoke::Instance().Clear();
  ExhaustPoolClear();
}

void ConnectBattleEffects() {
  SetBattleWorldLayer(WL_EXHAUST_LOWER, DrawExhaustLower);
  SetBattleWorldLayer(WL_MUZZLE_FLASHES, DrawMuzzleFlashes);
  SetBattleWorldLayer(WL_SEARCHLIGHTS_AND_FLASH_LIGHTS, DrawSearchlightsAndFlashLights);
  SetBattleWorldLayer(WL_TOP_PROPS_LIGHT, DrawSecondLightList);
  SetBattleWorldLayer(WL_PARTICLE_CULLING, ParticleGroupsCull);
  SetBattleWorldLayer(WL_DRIFTING_SMOKE, DrawDriftingSmoke);
  SetBattleWorldLayer(WL_EXHAUST_UPPER, DrawExhaustUpper);
  SetBattleWorldLayer(WL_LIGHT_MAP, DrawLightMap);

  BattleFrameHooks& frame = GetBattleFrameHooks();
  frame.preparePostProcess = [] { GUI_BS_PostProcessor::Instance().PrepareFrame(); };
  frame.runPostProcess = [] { GUI_BS_PostProcessor::Instance().RunCommandList(); };
  frame.lightingMode = [] { return GUI_BS_LightmapManager::Instance().mode; };
  frame.lightOverride = [] { return GUI_BS_LightmapManager::Instance().nightVisionOverride; };
  frame.lightOverrideColour = [] { return GUI_BS_LightmapManager::Instance().ambient; };

  BattleScreenHooks& screen = GetBattleScreenHooks();
  screen.toggleNightVision = NightVisionToggle;
  screen.effectsBattleStart = EffectsBattleStart;
  screen.effectsBattleEnd = EffectsBattleEnd;

  BattleHooks& battle = GetBattleHooks();
  battle.readLighting = [](SIM_Scenario* scenario) {
    GUI_BS_LightmapManager::Instance().ReadBattleLighting(scenario);
  };
  battle.flameBurst = FlameBurstChanged;
  battle.weaponFlash = [](float x, float y, float heading) {
    MuzzleFlashSpawn(kFlashParticles, x, y, heading);
    GUI_BS_LightmapManager::Instance().AddFlash(x, y, kGunFlashRadius);
  };

  LightMapHooks& unitLights = GetLightMapHooks();
  unitLights.unitLighting = [] {
    const GUI_BS_LightmapManager& m = GUI_BS_LightmapManager::Instance();
    if (m.mode == 0) return int(LightMapHooks::UNITS_UNLIT);
    if (m.nightVisionOverride) return int(LightMapHooks::UNITS_NIGHT_VISION);
    return int(m.compositeWanted ? LightMapHooks::UNITS_LIT : LightMapHooks::UNITS_UNLIT);
  };
  unitLights.addFaded = DrawListAddFaded;
  unitLights.addLight = DrawListAddLight;
  unitLights.addOverlay = DrawListAddOverlay;
  unitLights.addDamageGlow = [](GUI_BS_Sprite* sprite) { return DrawListAddDamageGlow(sprite); };
  unitLights.renderUnitList = [] { LightmapDrawLists::Instance().RenderUnitList(); };
  unitLights.projectileLight = LightmapAddProjectileLight;
  SetDamageGlowDraw([](void* sprite) { static_cast<GUI_BS_Sprite*>(sprite)->DrawDamageMarkGlow(); });
  GetUnitEffectHooks().request = TakeBattleEffectRequest;
  GetUnitEffectHooks().extinguishFires = GroundFireExtinguish;
  ConnectUnitEmitters();
  SetDistortionRegisterHook(
      [](GUI_BS_RenderObject* o) { GUI_BS_DistortionManager::Instance().QueueHeat(o); });
  SetDistortionForgetHook([](GUI_BS_RenderObject* o) {
    if (auto* d = ProcessWideIfAlive<GUI_BS_DistortionManager>())
      d->heat.erase(std::remove(d->heat.begin(), d->heat.end(), o), d->heat.end());
  });
  // The composite runs only over a distortion target something was drawn into this frame.
  SetDistortionPendingQuery([](bool) { return GUI_BS_DistortionManager::Instance().DrewThisFrame(); });
  SetDistortionBoxQuery([](int index, int box[4]) {
    const std::vector<GUI_BS_DistortionManager::Box>& boxes =
        GUI_BS_DistortionManager::Instance().DrawnBoxes();
    if (index < 0 || size_t(index) >= boxes.size()) return false;
    const GUI_BS_DistortionManager::Box& b = boxes[size_t(index)];
    box[0] = b.left;
    box[1] = b.top;
    box[2] = b.right;
    box[3] = b.bottom;
    return true;
  });
  SetDistortionBendQuery([](int index) {
    return index < 0 ? nullptr : &GUI_BS_DistortionManager::Instance().BendRects(size_t(index));
  });
  SetDistortionBendTrianglesQuery([](int index) {
    return index < 0 ? nullptr : &GUI_BS_DistortionManager::Instance().BendTriangles(size_t(index));
  });
  // Burning ground's haze bends the picture: its hidden particles, faded with the fire.
  GUI_BS_DistortionManager::Instance().heatDrawer = [](GUI_BS_RenderObject* o) {
    auto* g = dynamic_cast<GUI_BS_GroundEmitter*>(o);
    if (!g || !g->haze) return;
    g->haze->alphaScale = g->fade;
    g->haze->Draw();
    // The picture bends only where the haze's particles landed.
    GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
    for (int i = 0; i < g->haze->highWater; ++i) {
      const GUI_BaseParticle& p = g->haze->particles[size_t(i)];
      if (p.drawn && p.quad) distortion.GrowBoxByWorldQuad(p.quad);
    }
  };
  SearchlightLightHooks& lights = GetSearchlightLightHooks();
  lights.lightMapActive = [] { return GUI_BS_LightmapManager::Instance().Active(); };
  lights.addWorldLight = [](CTexturedSprite* sprite) { DrawListAdd(0, sprite); };
  lights.addDrawnLight = [](void (*draw)(void*), void* object) {
    // One adapter per drawing object, kept at a stable address for the list's entries.
    struct DrawnLight : LightmapDrawable {
      void (*draw)(void*) = nullptr;
      void* object = nullptr;
      void DrawLightmap() override {
        if (draw) draw(object);
      }
    };
    static auto* adapters = new std::unordered_map<void*, DrawnLight>();
    DrawnLight& light = (*adapters)[object];
    light.draw = draw;
    light.object = object;
    DrawListAdd(4, &light);
  };
}
