/*
 * Draws unit shields and answers the simulation's shield hooks. Each GUI_BS_Shield registers
 * itself in a never-freed list that Of searches by unit. ShieldImpactHook uses that list to mark
 * an impact slot, show the bubble with its distortion ripple and add a spark, and
 * ShieldBubbleRadiusHook reports the radius while the shield has charge. Draw advances flicker
 * from the shield fraction and draws the bubble and impacts additively. It then queues a replay of
 * them into the light map without advancing time, and draws the sparks. DropUnit detaches a shield
 * from its unit, after which Draw, impacts and sparks do nothing.
 */
#include "battlescreen/Shields.h"

#include <algorithm>
#include <cmath>

#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/Module.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/EffectRequests.h"
#include "battlescreen/WorldDetailsRandom.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Singletons.h"
#include "engine/VertexBuffer.h"
#include "gui/SharedTextures.h"

namespace {
constexpr float kPi = 3.14159265358979f;

// The heading from (x0, y0) to (x1, y1) in degrees, 0 up, clockwise, 0..360.
float HeadingTo(float x0, float y0, float x1, float y1) {
  // atan2(dx, -dy) puts 0 up, since screen y grows downward, and turns clockwise: a point straight
  // right gives 90, and one straight below gives 180.
  float h = std::atan2(x1 - x0, -(y1 - y0)) * 180.0f / kPi;
  if (h < 0.0f) h += 360.0f;
  return h;
}

// Shortest angular gap, 0..180: 350 and 10 give min(340, 20) = 20.
float AngleBetween(float a, float b) {
  const float d = std::fmod(std::fabs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

// Needs a lighting-mode hook that returns non-zero and an rt_lightmap texture.
bool LightMapActive() {
  const BattleFrameHooks& hooks = GetBattleFrameHooks();
  return hooks.lightingMode && hooks.lightingMode() != 0 && GetRenderDevice().HasTexture("rt_lightmap");
}
}  // namespace

std::vector<GUI_BS_Shield*>& GUI_BS_Shield::Live() {
  // Never destroyed: shields of visuals that outlive it still leave it at exit.
  static auto* live = new std::vector<GUI_BS_Shield*>();
  return *live;
}

// Linear search of the live list; the first shield of the unit wins.
GUI_BS_Shield* GUI_BS_Shield::Of(const SIM_BattleUnit* unit) {
  if (!unit) return nullptr;
  for (GUI_BS_Shield* s : Live())
    if (s->unit == unit) return s;
  return nullptr;
}

// Half the larger side, scaled: 100 by 60 with scalar 1 gives 50 * 0.95 = 47.5.
float GUI_BS_Shield::RadiusFor(float width, float height, float hullScalar) {
  return std::max(width, height) * 0.5f * hullScalar * 0.95f;
}

GUI_BS_Shield::GUI_BS_Shield(SIM_BattleUnit* u, float r, const std::string& bubbleTexture)
    : unit(u), radius(r) {
  ZT_ASSERT(u != nullptr);
  for (Impact& slot : impacts) slot.sprite.SetTexture("shield_blast.dds");
  if (!bubbleTexture.empty()) bubble.SetTexture(bubbleTexture);
  distortion.sprite.SetTextureByName("shield_distortion2.dds");
  distortion.size = radius;
  Live().push_back(this);
}

GUI_BS_Shield::~GUI_BS_Shield() {
  // The ripple must not outlive its shield in the distortion list.
  if (auto* manager = ProcessWideIfAlive<GUI_BS_DistortionManager>())
    manager->RemoveShieldDistortion(&distortion);
  auto& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Detaches from a unit before it goes; pending impacts, bubble and flicker are dropped with it.
void GUI_BS_Shield::DropUnit() {
  unit = nullptr;
  GUI_BS_DistortionManager::Instance().RemoveShieldDistortion(&distortion);
  bubbleShown = false;
  flickerEnabled = false;
  flickerOn = false;
  for (Impact& slot : impacts) slot.active = false;
}

// A drained shield reports 0, so the simulation sees no bubble.
float GUI_BS_Shield::BubbleRadius() const { return CurrentFraction() > 0.0f ? radius : 0.0f; }

float GUI_BS_Shield::CurrentFraction() const {
  return unit && unit->moduleManager ? unit->moduleManager->shieldFraction : 0.0f;
}

int GUI_BS_Shield::OnImpact(float volume, float x, float y) {
  if (!unit) return -1;
  const float h = HeadingTo(unit->x, unit->y, x, y);
  int used = -1;
  // A hit within 45 degrees of an active slot restarts that slot without turning it, so a slot at
  // 30 is reused by a hit at 60. Otherwise the first free slot takes the hit's heading.
  for (int i = 0; i < kSlots && used < 0; ++i)
    if (impacts[i].active && AngleBetween(impacts[i].angle, h) <= 45.0f) {
      impacts[i].elapsed = 0.0f;
      used = i;
    }
  for (int i = 0; i < kSlots && used < 0; ++i)
    if (!impacts[i].active) {
      impacts[i].active = true;
      impacts[i].angle = h;
      impacts[i].sprite.angle = h;
      impacts[i].elapsed = 0.0f;
      used = i;
    }
  // Sound and effect play only within a 32 margin of the screen, even when every slot is busy and
  // -1 is returned.
  if (!GUI_BS_Map::Instance().IsOffScreen(unit->x, unit->y, 32.0f)) {
    if (SoundsExist())
      GetSounds().PlaySound("data/sounds/lb_shield_impact.ogg", 2, volume, false, 64.0f, unit->x, unit->y);
    RequestBattleEffect("group", "small_shield_impact", x, y);
  }
  return used;
}

void GUI_BS_Shield::AddDistortion() {
  if (!unit) return;
  bubbleShown = true;
  bubbleElapsed = 0.0f;
  distortion.size = radius;
  distortion.unit = unit;
  distortion.shield = this;
  GUI_BS_DistortionManager::Instance().AddShieldDistortion(&distortion);
}

bool GUI_BS_Shield::AddSpark(float x, float y) {
  if (!unit) return false;
  for (std::unique_ptr<Spark>& slot : sparks) {
    if (slot) continue;
    slot = std::make_unique<Spark>();
    slot->x = x;
    slot->y = y;
    slot->duration = kSparkMs;
    return true;
  }
  return false;
}

void GUI_BS_Shield::NewFlickerInterval() {
  flickerInterval = WorldDetailsRandom::Get().Range(16.0f, 32.0f);
  flickerClock = 0.0f;
}

// Flickering starts when the fraction falls below kFlickerBelow and toggles flickerOn at each
// random interval. It stops, with the bubble off, once the fraction rises above that value.
void GUI_BS_Shield::UpdateFlicker(float frameMs, float f) {
  if (!flickerEnabled) return;
  if (flickering) {
    if (f > kFlickerBelow) {
      flickering = false;
      flickerOn = false;
      return;
    }
    flickerClock += frameMs;
    if (flickerClock >= flickerInterval) {
      flickerOn = !flickerOn;
      NewFlickerInterval();
    }
  } else if (f < kFlickerBelow) {
    flickering = true;
    flickerOn = true;
    NewFlickerInterval();
  }
}

// With advance false, the same frame is replayed into the light map without moving any timer.
bool GUI_BS_Shield::DrawBubbleAndImpacts(float frameMs, bool advance) {
  // A quiet shield leaves the units' batch alone.
  const bool bubbleWanted = (bubbleShown || flickerOn) && flickerEnabled;
  if (!bubbleWanted &&
      std::none_of(std::begin(impacts), std::end(impacts), [](const Impact& i) { return i.active; }))
    return false;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  D3DEngine& e = GetRenderDevice();
  const float cx = (unit->x - map.viewLeft) * map.zoom;
  const float cy = (unit->y - map.viewTop) * map.zoom;
  bool drew = false;
  if ((bubbleShown || flickerOn) && flickerEnabled) {
    if (advance) bubbleElapsed += frameMs;
    // The bubble fades from 255 down to a floor of a quarter over kBubbleMs, so half way gives
    // 127; a flicker-on frame draws at full. At the end the bubble is hidden, but only on an
    // advancing call.
    const float d = std::clamp(bubbleElapsed / kBubbleMs, 0.0f, 1.0f);
    if (d < 1.0f) {
      vb.Flush();
      e.SetAdditiveBlend();
      bubble.SetSize(radius * 2.0f * map.zoom);
      bubble.SetAngle(cx, cy);
      const float a = flickerOn ? 255.0f : std::max((1.0f - d) * 255.0f, 0.25f * 255.0f);
      bubble.SetAlpha(static_cast<int>(a));
      bubble.Draw();
      vb.Flush();
      e.SetNormalBlend();
      drew = true;
    } else if (advance) {
      bubbleShown = false;
    }
  }
  vb.Flush();
  for (Impact& slot : impacts) {
    if (!slot.active) continue;
    if (advance) slot.elapsed += frameMs;
    // A slot expires before drawing once it reaches kImpactMs; impacts do not fade.
    if (slot.elapsed / kImpactMs >= 1.0f) {
      slot.active = false;
      continue;
    }
    e.SetAdditiveBlend();
    slot.sprite.SetSize(radius * 2.0f * map.zoom);
    slot.sprite.SetAngle(cx, cy);
    slot.sprite.Draw();
    drew = true;
  }
  vb.Flush();
  return drew;
}

void GUI_BS_Shield::Draw() {
  if (!unit) return;
  const float frameMs = WorldDetailFrameMs();
  const float f = CurrentFraction();
  UpdateFlicker(frameMs, f);
  const bool drew = DrawBubbleAndImpacts(frameMs, true);
  // A shield drained this frame still finishes this frame's drawing, and then its flicker is
  // switched off.
  if (f <= 0.0f) {
    // An empty shield shows nothing more, flicker included, even if it recharges.
    flickerEnabled = false;
    flickering = false;
    flickerOn = false;
  }
  // The glow goes into the light map with the rest of the frame's light, at its own layer:
  // a change of target here, in the middle of the units, would end a batch of the software
  // renderer's work twice for every shield showing. Nothing moves the bubble before then.
  if (drew && LightMapActive())
    QueueLightMapDraw([this] {
      D3DEngine& e = GetRenderDevice();
      e.RememberRenderTarget();
      // The lambda holds this, so the shield must outlive the queue. The target is restored even
      // if switching fails.
      if (e.SetRenderTarget("rt_lightmap")) DrawBubbleAndImpacts(0.0f, false);
      e.RestoreRenderTarget();
    });
  const bool sparked = DrawSparks(frameMs);
  if (sparked) GetGlobalVertexBuffer().Flush();
  if (drew || sparked) GetRenderDevice().SetNormalBlend();
}

bool GUI_BS_Shield::DrawSparks(float frameMs) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Before the shared table is up there is nothing to draw them with; they still run out.
  CLoadedTexture* texture = GetSharedGUITextures().Get(SHARED_SHIELD_IMPACT);
  bool drew = false;
  for (std::unique_ptr<Spark>& spark : sparks) {
    if (!spark) continue;
    spark->elapsed += frameMs;
    // A zero duration gives progress 1 and removal at once. Sparks age even when there is no
    // texture.
    spark->progress =
        spark->duration > 0.0f ? std::clamp(spark->elapsed / spark->duration, 0.0f, 1.0f) : 1.0f;
    if (spark->progress >= 1.0f) {
      spark.reset();
      continue;
    }
    if (!texture) continue;
    if (!drew) {
      // The glints add light, like the flares: one texture for the whole batch.
      vb.Flush();
      GetRenderDevice().SetAdditiveBlend();
      vb.SetTexture(texture);
      drew = true;
    }
    // Sparks grow from kSparkSize to twice that as they fade: progress 0.25 gives 1.25 times the
    // size and alpha 191.
    const float size = kSparkSize * (1.0f + spark->progress) * map.zoom;
    sparkSprite.SetSize(size, size);
    sparkSprite.angle = 0.0f;
    sparkSprite.SetUV(0.0f, 0.0f, 1.0f, 1.0f);
    sparkSprite.SetColour(static_cast<int>((1.0f - spark->progress) * 255.0f), 255, 255, 255);
    sparkSprite.SetPosition((spark->x - map.viewLeft) * map.zoom, (spark->y - map.viewTop) * map.zoom);
    if (sparkSprite.IsOnScreen()) sparkSprite.Queue();
  }
  return drew;
}

// Units without a registered shield are ignored.
void ShieldImpactHook(SIM_BattleUnit* unit, float volume, float x, float y) {
  GUI_BS_Shield* shield = GUI_BS_Shield::Of(unit);
  if (!shield) return;
  shield->OnImpact(volume, x, y);
  shield->AddDistortion();
  shield->AddSpark(x, y);
}

float ShieldBubbleRadiusHook(SIM_BattleUnit* unit) {
  const GUI_BS_Shield* shield = GUI_BS_Shield::Of(unit);
  return shield ? shield->BubbleRadius() : 0.0f;
}
