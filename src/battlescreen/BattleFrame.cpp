#include "battlescreen/BattleFrame.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/GameModes.h"
#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/Gameplay.h"
#include "battle/MissileLauncher.h"
#include "battle/ProcessWide.h"
#include "battle/Projectiles.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/Craters.h"
#include "battlescreen/DeviceReset.h"
#include "battlescreen/GroundLayers.h"
#include "battlescreen/LightMapHooks.h"
#include "battlescreen/ShownArt.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/GatheredLayer.h"
#include "engine/Singletons.h"
#include "engine/Sprites.h"
#include "engine/Textures.h"
#include "engine/Timer.h"
#include "engine/VertexBuffer.h"
#include "gui/Cursor.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

namespace {
const char* const kWorldNames[kBattleWorldLayers + 1] = {
    "",
    "map",
    "path lines",
    "air-strike markers and health discs",
    "warp-outs",
    "range indicators",
    "effect indicators",
    "track marks",
    "ground debris",
    "unit refresh",
    "blood splats",
    "corpses and thrown guns",
    "hulks",
    "air drops",
    "dropped design",
    "blob shadows",
    "effects lower",
    "exhaust lower",
    "deployment overlay",
    "units",
    "muzzle flashes",
    "searchlights and flash lights",
    "unit emitters",
    "breakup shadows",
    "effects upper",
    "particle culling",
    "bullets",
    "rocket trails",
    "missiles",
    "top props",
    "top props light",
    "drifting smoke",
    "exhaust upper",
    "distortion",
    "atmosphere",
    "snow",
    "air-strike trails",
    "light map",
    "camera shake",
};
const char* const kHudNames[kBattleHudLayers + 1] = {
    "",
    "target markers",
    "selection box",
    "build progress",
    "selection outline",
    "path arrows",
    "support icons",
    "dog tags",
    "effect indicator update",
    "damage numbers",
    "first frame",
    "square overlay",
    "messages",
    "screen mode",
    "windows",
    "dropper cursor",
    "mouse cursor",
    "tooltips",
    "transition",
};

struct LayerSlots {
  LayerSlots();
  BattleLayerDraw world[kBattleWorldLayers + 1] = {};
  BattleLayerDraw hud[kBattleHudLayers + 1] = {};
  BattleLayerShows gathered[kBattleWorldLayers + 1] = {};
  float gatheredScale[kBattleWorldLayers + 1] = {};
  BattleLayerShows held[kBattleWorldLayers + 1] = {};
};
// The blasts, fire and smoke above the units pile up more pixels than any other layer
// in a big fight: gathered at half resolution and laid over the scene where they drew.
// They are gathered first in the frame, so that the renderer fills their target while
// the layers below them are queued: they show as the last frame left them (what the
// layers between add or step, from the next).
LayerSlots::LayerSlots() {
  world[WL_EFFECTS_UPPER] = [] { GUI_BS_EffectsManager::Instance().DrawLayer(1); };
  gathered[WL_EFFECTS_UPPER] = [] { return !GUI_BS_EffectsManager::Instance().layerLists[1].empty(); };
  gatheredScale[WL_EFFECTS_UPPER] = GatheredLayer::kScale;
}
// Program wiring, like the other registrations: not reset between tests.
LayerSlots& Slots() {
  static LayerSlots slots;
  return slots;
}

platform::FrameCounters DeviceCounters() {
  platform::Device* d = GetRenderDevice().Device();
  return d ? d->Counters() : platform::FrameCounters();
}

// Everything queued so far drawn to the end (see BattleFrameTrace::finishEachLayer).
void FinishDrawing() {
  GetGlobalVertexBuffer().Flush();
  if (platform::Device* d = GetRenderDevice().Device()) d->Finish();
}

// Runs one layer: the screen's own drawing, else the registered slot; records it.
template <typename Own>
void RunLayer(const std::string& name, Own own, BattleLayerDraw slot) {
  BattleFrameTrace& trace = GetBattleFrameTrace();
  const bool finish = trace.enabled && trace.finishEachLayer;
  if (finish) FinishDrawing();
  const platform::FrameCounters before = trace.enabled ? DeviceCounters() : platform::FrameCounters();
  const auto started =
      trace.enabled ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  own();
  if (slot) slot();
  if (finish) FinishDrawing();
  if (trace.enabled) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const platform::FrameCounters after = DeviceCounters();
    trace.entries.push_back({name, after.draws - before.draws, after.PixelsTouched() - before.PixelsTouched(),
                             after.mipBlendedPixels - before.mipBlendedPixels,
                             after.triangles - before.triangles, after.targetSwitches - before.targetSwitches,
                             ms, after.clearedPixels - before.clearedPixels});
    trace.entries.back().fixedLevelPixels = after.fixedLevelPixels - before.fixedLevelPixels;
    trace.entries.back().copies = after.copies - before.copies;
  }
}

// A world layer gathered apart this frame: its target, and the vertex buffer's blend mode
// its slot left, which the layers after its place start from.
struct GatheredWorldLayer {
  std::unique_ptr<GatheredLayer> layer;
  float scale = 0.0f;
  bool drawn = false;
  // Its target holds what it gathered in the frame before (or laid over again then).
  bool gatheredLast = false;
  int blendMode = 2;
};
GatheredWorldLayer& GatheredWorld(int layer) {
  static GatheredWorldLayer gathered[kBattleWorldLayers + 1];  // one thread draws
  return gathered[layer];
}

std::string WorldLayerName(int layer) {
  return std::string("world ") + std::to_string(layer) + " " + kWorldNames[layer];
}

// Draws the layer's slot into its own target now, when it shows; the frame's blend mode
// is left as it was.
void GatherWorldLayer(int layer) {
  GatheredWorldLayer& g = GatheredWorld(layer);
  g.drawn = false;
  const bool gatheredBefore = g.gatheredLast;
  g.gatheredLast = false;
  const BattleLayerShows shows = Slots().gathered[layer];
  const BattleLayerDraw draw = Slots().world[layer];
  if (!shows || !draw || !shows()) return;
  if (!g.layer || g.scale != Slots().gatheredScale[layer]) {
    g.scale = Slots().gatheredScale[layer];
    g.layer = std::make_unique<GatheredLayer>(("rt_layer" + std::to_string(layer)).c_str(), g.scale);
  }
  const BattleLayerShows held = Slots().held[layer];
  if (gatheredBefore && held && g.layer->HoldsGathering()) {
    bool stands = false;
    RunLayer(
        WorldLayerName(layer) + ": held", [&] { stands = held(); }, nullptr);
    if (stands) {
      g.drawn = g.gatheredLast = true;
      return;
    }
  }
  RunLayer(
      WorldLayerName(layer) + ": gathered",
      [&] {
        if (!g.layer->Begin()) return;
        GVertexBuffer& vb = GetGlobalVertexBuffer();
        const int blendMode = vb.blendMode;
        draw();
        g.layer->End();
        g.blendMode = vb.blendMode;
        vb.blendMode = blendMode;
        GetRenderDevice().MarkBlendDirty();
        GetRenderDevice().SetNormalBlend();
        g.drawn = g.gatheredLast = true;
      },
      nullptr);
}

void World(int layer) {
  GatheredWorldLayer& g = GatheredWorld(layer);
  if (g.drawn) {
    g.drawn = false;
    RunLayer(
        WorldLayerName(layer),
        [&g] {
          g.layer->LayOver();
          GetGlobalVertexBuffer().blendMode = g.blendMode;
        },
        nullptr);
    return;
  }
  RunLayer(
      WorldLayerName(layer), [] {}, Slots().world[layer]);
}
template <typename Own>
void World(int layer, Own own) {
  RunLayer(std::string("world ") + std::to_string(layer) + " " + kWorldNames[layer], own,
           Slots().world[layer]);
}
void Hud(int layer) {
  RunLayer(
      std::string("hud ") + std::to_string(layer) + " " + kHudNames[layer], [] {}, Slots().hud[layer]);
}
template <typename Own>
void Hud(int layer, Own own) {
  RunLayer(std::string("hud ") + std::to_string(layer) + " " + kHudNames[layer], own, Slots().hud[layer]);
}

std::vector<std::function<void()>>& LightMapQueue() {
  static std::vector<std::function<void()>> queue;  // one thread draws
  return queue;
}

int LightingMode() {
  const BattleFrameHooks& h = GetBattleFrameHooks();
  return h.lightingMode ? h.lightingMode() : 0;
}
bool LightOverride() {
  const BattleFrameHooks& h = GetBattleFrameHooks();
  return h.lightOverride && h.lightOverride();
}

// Clears a named target and returns to the one drawn before; a missing target is skipped.
void ClearNamedTarget(const char* name, uint32_t colour) {
  D3DEngine& e = GetRenderDevice();
  if (!e.HasTexture(name)) return;
  e.RememberRenderTarget();
  if (e.SetRenderTarget(name)) e.ClearTarget(colour);
  e.RestoreRenderTarget();
}

uint32_t AmbientColour() {
  const SIM_Scenario* s = BattleExists() ? GetBattle().scenario : nullptr;
  if (!s) return 0xFFFFFFFFu;
  auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  // "lightmap_color" is red, green, blue, alpha.
  return c(s->lightMapColour[3]) << 24 | c(s->lightMapColour[0]) << 16 | c(s->lightMapColour[1]) << 8 |
         c(s->lightMapColour[2]);
}
}  // namespace

void QueueLightMapDraw(std::function<void()> draw) {
  if (draw) LightMapQueue().push_back(std::move(draw));
}

void QueueLightMapDrawFirst(std::function<void()> draw) {
  std::vector<std::function<void()>>& queue = LightMapQueue();
  if (draw) queue.insert(queue.begin(), std::move(draw));
}

void DrawQueuedLightMap(void (*more)()) {
  // Run from a list of its own, so a draw that queues another does not grow the list being
  // run; both keep their room from frame to frame (one thread draws).
  static std::vector<std::function<void()>> queued;
  queued.swap(LightMapQueue());
  D3DEngine& e = GetRenderDevice();
  bool inLightMap = false;
  if ((!queued.empty() || more) && LightingMode() != 0 && e.HasTexture("rt_lightmap")) {
    GetGlobalVertexBuffer().Flush();
    e.RememberRenderTarget();
    inLightMap = e.SetRenderTarget("rt_lightmap");
    if (!inLightMap) e.RestoreRenderTarget();
  }
  // Each draw still asks for the light map and goes back to what it found: in it, the
  // light map, so neither is a change of target. Outside it each does as it would alone.
  for (const std::function<void()>& draw : queued) draw();
  queued.clear();
  if (more) more();
  if (!inLightMap) return;
  GetGlobalVertexBuffer().Flush();
  e.RestoreRenderTarget();
}

BattleLayerDraw SetBattleWorldLayer(int layer, BattleLayerDraw draw) {
  if (layer < 1 || layer > kBattleWorldLayers) return nullptr;
  BattleLayerDraw old = Slots().world[layer];
  Slots().world[layer] = draw;
  return old;
}

BattleLayerShows SetBattleWorldLayerGathered(int layer, BattleLayerShows shows, float scale) {
  if (layer < 1 || layer > kBattleWorldLayers) return nullptr;
  BattleLayerShows old = Slots().gathered[layer];
  Slots().gathered[layer] = shows;
  Slots().gatheredScale[layer] = scale > 0.0f && scale <= 1.0f ? scale : GatheredLayer::kScale;
  return old;
}

BattleLayerShows SetBattleWorldLayerHeld(int layer, BattleLayerShows held) {
  if (layer < 1 || layer > kBattleWorldLayers) return nullptr;
  BattleLayerShows old = Slots().held[layer];
  Slots().held[layer] = held;
  return old;
}

BattleLayerDraw SetBattleHudLayer(int layer, BattleLayerDraw draw) {
  if (layer < 1 || layer > kBattleHudLayers) return nullptr;
  BattleLayerDraw old = Slots().hud[layer];
  Slots().hud[layer] = draw;
  return old;
}

BattleFrameHooks& GetBattleFrameHooks() {
  static BattleFrameHooks hooks;
  return hooks;
}

BattleFrameTrace& GetBattleFrameTrace() { return ProcessWide<BattleFrameTrace>(); }

// ---- Fade threshold ----

FadeThreshold& FadeThreshold::Shared() { return ProcessWide<FadeThreshold>(); }

void FadeThreshold::Step() {
  ++frames;
  if (frames > 62) Retarget();
  if (current < target)
    current = std::min(current + 0.005f, target);
  else if (current > target)
    current = std::max(current - 0.005f, target);
}

void FadeThreshold::Retarget() {
  const float ratio = BattleExists() ? GetStepRateMeter().rate : 1.0f;
  // Fast frames let detail show from further out; slow ones push it in.
  target += ratio > 0.75f ? -0.05f : 0.05f;
  target = std::clamp(target, 0.0f, kCeiling);
}

float FadeByZoomAt(float zoom, const FadeThreshold& t) {
  if (zoom < t.current) return 0.0f;
  if (zoom > t.current + FadeThreshold::kBand) return 1.0f;
  return std::clamp((zoom - t.current) / FadeThreshold::kBand, 0.0f, 1.0f);
}

float GUI_BS_FadeByZoom(const FadeThreshold& t) { return FadeByZoomAt(GUI_BS_Map::Instance().zoom, t); }

// ---- Squad sound ----

SquadSoundLoop& SquadSoundLoop::Get() { return ProcessWide<SquadSoundLoop>(); }

namespace {
// The loop is heard louder the closer the camera is.
void SetSquadLoopVolume(const SquadSoundLoop& s) {
  if (!SoundsExist() || s.sound == -1) return;
  GUI_Sounds& sounds = GetSounds();
  if (platform::SoundEngine* engine = sounds.Engine())
    engine->SetVolume(s.sound, sounds.MasterVolume() * s.volumeScale);
}
}  // namespace

void SquadSoundUpdate() {
  SquadSoundLoop& s = SquadSoundLoop::Get();
  const float zoom = GUI_BS_Map::Instance().zoom;
  if (s.playing) {
    if (s.runningCount > 5) {
      const float scale = zoom * 0.125f;
      if (scale != s.volumeScale) {
        s.volumeScale = scale;
        SetSquadLoopVolume(s);
      }
    } else {
      if (SoundsExist() && s.sound != -1) GetSounds().StopSound(s.sound);
      s.playing = false;
      s.sound = -1;
    }
  } else if (s.runningCount > 5) {
    s.volumeScale = zoom * 0.125f;
    if (SoundsExist()) {
      GUI_Sounds& sounds = GetSounds();
      s.sound = sounds.PlaySoundFile("data/sounds/lb_squad_running.ogg", true,
                                     sounds.InterfaceVolume() * sounds.MasterVolume() * 0.75f, 0);
    }
    SetSquadLoopVolume(s);
    s.playing = true;
  }
  s.runningCount = 0;
}

void SquadSoundStop() {
  SquadSoundLoop* s = ProcessWideIfAlive<SquadSoundLoop>();
  if (!s || s->sound == -1) return;
  if (SoundsExist()) GetSounds().StopSound(s->sound);
  s->sound = -1;
  s->playing = false;
}

MissileDrawState& MissileDrawState::Get() { return ProcessWide<MissileDrawState>(); }

void GUI_BS_Missile::LoadTextures() {
  MissileDrawState& m = MissileDrawState::Get();
  m.flareTexture = FindOrLoadTexture("missile_flare.dds");
  m.missileTexture = FindOrLoadTexture("missile.dds");
}

namespace {

// The flare's flicker is only seen, so it draws from a generator of its own: what the
// camera shows never moves the battle's random stream.
float FlickerRandom() {
  static uint32_t state = 0x2F6B1u;
  static bool registered = (RegisterSingletonReset([] { state = 0x2F6B1u; }), true);
  (void)registered;
  state = state * 214013u + 2531011u;
  return static_cast<float>(((state >> 16) & 0x7FFFu) / 32768.0);
}

// The flare cells of "missile_flare.dds": a 4 by 4 sheet.
constexpr int kFlareCells = 16;

void QueueMissileSprite(CLoadedTexture* texture, float x, float y, float w, float h, float heading,
                        uint32_t colour, int cell) {
  CTexturedSprite s;
  s.texture = texture;
  s.SetSize(w, h);
  s.angle = heading;
  if (cell >= 0) SetSpriteFrameSquare(cell % kFlareCells, &s, kFlareCells);
  s.SetColour(colour);
  PlaceQuad(s.v, w, h, x, y, heading);
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.SetTexture(texture);
  vb.AddVertices(s.v, 4);
}

void QueueFlares(const MissileDrawState& state) {
  for (SIM_MissileLauncherComponent* launcher : MissileLauncherList())
    for (SIM_Missile& m : launcher->missiles) {
      if (!m.alive || !m.hasFlare || m.fuel <= 0.0f) continue;
      const float flown = m.fuel - m.fuelLeft;
      const float grow = std::min(1.0f, flown / 100.0f);
      const float fuelFraction = m.fuelLeft / m.fuel;
      const float fade = std::clamp(fuelFraction / 0.05f, 0.0f, 1.0f);
      const float size = m.flareSize * grow * m.flareFlicker;
      if (size <= 0.0f) continue;
      const auto a = static_cast<uint32_t>(255.0f * fade);
      QueueMissileSprite(state.flareTexture, m.x, m.y, size, size, m.heading, (a << 24) | 0xFFFFFFu,
                         m.flareUvId);
    }
  GetGlobalVertexBuffer().Flush();
}

}  // namespace

void GUI_BS_Missile::DrawAll() {
  MissileDrawState& state = MissileDrawState::Get();
  if (!state.missileTexture || !state.flareTexture) LoadTextures();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float frameStep = BattleExists() ? GetBattle().frameStep : 0.0f;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  const int lighting = LightingMode();
  SetCameraTransform(map);
  bool anyFlare = false;
  for (SIM_MissileLauncherComponent* launcher : MissileLauncherList())
    for (SIM_Missile& m : launcher->missiles) {
      if (!m.alive) continue;
      // Every 400 ms of battle time the flare flickers to a new strength.
      m.flareTimer += frameStep;
      if (m.flareTimer >= 400.0f || m.flareFlicker <= 0.0f) {
        m.flareTimer = 0.0f;
        m.flareFlicker = 0.84f + 0.16f * FlickerRandom();
      }
      anyFlare = anyFlare || m.hasFlare;
      // The missile lights the ground under it, dimming as its fuel runs out.
      if (lighting != 0 && !map.IsOffScreen(m.x, m.y, 128.0f)) {
        const float fuelFade = m.fuel > 0.0f ? std::clamp(m.fuelLeft / m.fuel / 0.05f, 0.0f, 1.0f) : 1.0f;
        LightProjectile(m.x, m.y, m.heading, kMissileLightRadius, fuelFade);
      }
      if (map.IsOffScreen(m.x, m.y, std::max(m.width, m.height))) continue;
      QueueMissileSprite(state.missileTexture, m.x, m.y, m.width, m.height, m.heading, 0xFFFFFFFFu, -1);
    }
  vb.Flush();
  // Flares also light the light map while missiles that carry them fly.
  state.flareFlag = anyFlare;
  if (anyFlare) {
    const int oldBlend = vb.blendMode;
    vb.blendMode = 1;  // flares glow: additive
    QueueFlares(state);
    // With the rest of the frame's light (the missiles do not move before it ends).
    if (state.flareFlag && lighting != 0 && GetRenderDevice().HasTexture("rt_lightmap"))
      QueueLightMapDraw([] {
        D3DEngine& e = GetRenderDevice();
        GVertexBuffer& buffer = GetGlobalVertexBuffer();
        const int before = buffer.blendMode;
        e.RememberRenderTarget();
        if (e.SetRenderTarget("rt_lightmap")) {
          SetCameraTransform(GUI_BS_Map::Instance());
          buffer.blendMode = 1;
          QueueFlares(MissileDrawState::Get());
          ClearCameraTransform();
        }
        e.RestoreRenderTarget();
        buffer.blendMode = before;
      });
    vb.blendMode = oldBlend;
  }
  ClearCameraTransform();
}

// ---- The frame ----

void GUI_BattleScreen::DrawBattle() {
  // After a device reset the screen's own textures are relinked by name and the render
  // targets belong to the post-processor; the HUD rebuilds its deployment window.
  if (BattleScreenDeviceRebuiltFlag()) {
    ClearBattleScreenDeviceRebuiltFlag();
    ForgetShownParts();  // the textures are new
    ForgetDistortionRings();
    if (BattleScreenHooks& screen = GetBattleScreenHooks(); screen.deviceRebuilt) screen.deviceRebuilt();
  }
  D3DEngine& e = GetRenderDevice();
  const BattleFrameHooks& hooks = GetBattleFrameHooks();
  const BattleViewFlags& flags = GetBattleViewFlags();
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  GetBattleFrameTrace().entries.clear();
  // What an earlier frame queued for the light map and did not draw points at its state.
  LightMapQueue().clear();

  // Prologue.
  ++fightingFrames;
  ++frameCount;
  const uint64_t now = ClockMilliseconds();
  if (lastFrameMs != 0 && now >= lastFrameMs) elapsedMs += static_cast<float>(now - lastFrameMs);
  lastFrameMs = now;
  FadeThreshold::Shared().Step();
  if (hooks.preparePostProcess) hooks.preparePostProcess();
  SquadSoundUpdate();
  if (hooks.stepVoices) hooks.stepVoices();
  const int lighting = LightingMode();
  if (lighting != 0)
    ClearNamedTarget("rt_lightmap", LightOverride() && hooks.lightOverrideColour ? hooks.lightOverrideColour()
                                                                                 : AmbientColour());
  if (LightOverride() && hooks.advanceFlashTimer) hooks.advanceFlashTimer();
  if (firstFramePending && hooks.buildInfantryComposites) hooks.buildInfantryComposites();

  // The world is not drawn under the HUD's opaque floor, short of the rows the post-process
  // reads round the pixels that show.
  const int sh = e.ScreenHeight();
  const int floorTop = flags.showHud && hooks.opaqueFloorTop ? hooks.opaqueFloorTop() : sh;
  if (floorTop + SceneReadReach(sh) < sh) e.SetSceneClip(floorTop + SceneReadReach(sh));

  // World layers, bottom to top.
  // The camera moves first: the effects gathered before the ground are placed by it.
  map.UpdateCamera();
  for (int layer = 1; layer <= kBattleWorldLayers; ++layer) GatherWorldLayer(layer);
  World(WL_MAP, [&] { map.DrawGround(); });
  World(WL_PATH_LINES);
  if (flags.showHud) World(WL_AIRSTRIKE_MARKERS_AND_HEALTH);
  for (int layer = WL_WARP_OUTS; layer <= WL_UNIT_REFRESH; ++layer) World(layer);
  World(WL_BLOOD, [] { BloodSplatLayer::Get().Draw(); });
  World(WL_CORPSES);
  World(WL_HULKS);
  World(WL_AIR_DROPS);
  if (hooks.dropperHoldsDesign && hooks.dropperHoldsDesign()) World(WL_DROPPED_DESIGN);
  World(WL_BLOB_SHADOWS);
  World(WL_EFFECTS_LOWER, [] { GUI_BS_EffectsManager::Instance().DrawLayer(0); });
  World(WL_EXHAUST_LOWER);
  World(WL_DEPLOYMENT_OVERLAY);
  World(WL_UNITS, [] {
    GUI_BS_UnitManager& units = GUI_BS_UnitManager::Instance();
    units.Update();
    units.DrawAll();
  });
  World(WL_MUZZLE_FLASHES);
  if (lighting != 0) World(WL_SEARCHLIGHTS_AND_FLASH_LIGHTS);
  World(WL_UNIT_EMITTERS);
  World(WL_BREAKUP_SHADOWS);
  World(WL_EFFECTS_UPPER);
  for (int layer = WL_PARTICLE_CULLING; layer < WL_MISSILES; ++layer) World(layer);
  World(WL_MISSILES, [] { GUI_BS_Missile::DrawAll(); });
  World(WL_TOP_PROPS, [] { DrawTopGroup(); });
  if (lighting != 0) World(WL_TOP_PROPS_LIGHT, [] { DrawTopGroupLight(); });
  World(WL_DRIFTING_SMOKE);
  World(WL_EXHAUST_UPPER);
  if (SIM_Options::Get().IsOn("DISTORTION")) World(WL_DISTORTION);
  for (int layer = WL_ATMOSPHERE; layer <= WL_CAMERA_SHAKE; ++layer) {
    if (layer != WL_LIGHT_MAP) {
      World(layer);
      continue;
    }
    RunLayer(
        std::string("world ") + std::to_string(layer) + " " + kWorldNames[layer],
        [layer] { DrawQueuedLightMap(Slots().world[layer]); }, nullptr);
  }

  // Whatever a layer left the blend in, the composite starts from normal alpha blending.
  GetGlobalVertexBuffer().Flush();
  e.MarkBlendDirty();
  e.SetNormalBlend();
  RunLayer(
      "post-process",
      [&] {
        if (hooks.runPostProcess) hooks.runPostProcess();
      },
      nullptr);
  if (e.SceneClip() > 0) {
    GetGlobalVertexBuffer().Flush();
    e.SetSceneClip(0);
  }

  // HUD and screen layers.
  if (flags.showHud)
    for (int layer = HL_TARGET_MARKERS; layer <= HL_EFFECT_INDICATOR_UPDATE; ++layer) Hud(layer);
  if (flags.showHud && flags.showDamage) Hud(HL_DAMAGE_NUMBERS);
  if (firstFramePending) Hud(HL_FIRST_FRAME, [&] { firstFramePending = false; });
  Hud(HL_SQUARE_OVERLAY);
  if (flags.showHud) Hud(HL_MESSAGES);
  Hud(HL_SCREEN_MODE, [] { ClearCameraTransform(); });
  Hud(HL_WINDOWS, [] { GetWindowOrder().Draw(); });
  Hud(HL_DROPPER_CURSOR);
  Hud(HL_MOUSE_CURSOR, [] { GetGUICursor().Draw(); });
  if (flags.showHud) Hud(HL_TOOLTIPS, [] { GUI_Tooltip::DrawQueued(); });
  Hud(HL_TRANSITION, [] {
    if (StandardModeLayer transition = StandardModeTransition()) transition();
  });
  GetGlobalVertexBuffer().Flush();
}
