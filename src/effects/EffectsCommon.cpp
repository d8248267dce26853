#include "effects/EffectsCommon.h"

#include <cmath>

#include "battle/Battle.h"
#include "battle/Gameplay.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/ShownArt.h"
#include "effects/HeatEmitters.h"
#include "effects/LightMap.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

namespace {
constexpr uint32_t kFirstRandomState = 0x1A2B3C4Du;
// The effects' own stream starts afresh with the other process-wide objects, so what a
// battle looks like does not depend on what was drawn before it in the same process.
uint32_t& RandomState() {
  static uint32_t state = kFirstRandomState;
  static bool registered = (RegisterSingletonReset([] { state = kFirstRandomState; }), true);
  (void)registered;
  return state;
}
// Out beyond the default zoom smoke is a stack of many soft puffs, and about half of each
// puff's cell is empty: there each puff is drawn cut to the part of its cell that shows,
// its faint rim left out where it moves no pixel by more than this.
constexpr float kTightPuffsBelowZoom = 1.0f;
constexpr float kPuffRimLevels = 0.6f;
// Glowing particles add their light, and many pile up in a blast's core: each one's rim is
// left out only where it moves a pixel by less than the half level the sum rounds away.
constexpr float kGlowRimLevels = 0.45f;
// The software rasteriser shades whole 4x4-pixel blocks per triangle: a puff cut to its
// outline (three bands) pays for its seams only from this side (pixels) up; a smaller
// one is cut to the rectangle round its shown part, two triangles.
constexpr float kSmallestOutlinedPuff = 48.0f;
// A glowing particle so small that its cell is squeezed to a few pixels samples coarse mip
// levels whose blur reaches past the filter's measured reach, bright enough to show; it
// costs few pixels whole.
constexpr float kSmallestCutGlow = 16.0f;

float& RatioOverride() {
  static float ratio = -1.0f;
  return ratio;
}
}  // namespace

void QueueWorldPuff(const GVertex q[4]) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // A puff whose alpha rounds to nothing leaves every pixel as it was.
  const uint32_t alpha = q[0].colour >> 24;
  if (alpha == 0) return;
  const float zoom = GUI_BS_Map::Instance().zoom;
  const float side = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y) * zoom;
  CLoadedTexture* loaded = vb.CurrentTexture();
  platform::Texture* texture = loaded ? loaded->Texture() : nullptr;
  const bool glow = vb.blendMode == 1;
  if (!(zoom < kTightPuffsBelowZoom) || !(zoom > 0.0f) || !texture || (glow && side < kSmallestCutGlow)) {
    vb.AddVertices(q, 4);
    return;
  }
  // The camera's zoom scales the world quad onto the screen, which moves the mip level
  // the filter samples.
  const int rim = UnseenTexelAlpha(float(alpha) / 255.0f, glow ? kGlowRimLevels : kPuffRimLevels);
  if (side >= kSmallestOutlinedPuff)
    QueueTightOctagon(q, texture, rim, -std::log2(zoom));
  else
    QueueTight(q, texture, rim, -std::log2(zoom));
}

void SetBatchBlend(int mode) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (vb.blendMode != mode && vb.QueuedCount() > 0) vb.Flush();
  vb.blendMode = mode;
}

void BatchBegin(CLoadedTexture* texture, int blend) {
  SetBatchBlend(blend);
  GetGlobalVertexBuffer().SetTexture(texture);
}

bool InMapView(float x, float y, float margin) { return !GUI_BS_Map::Instance().IsOffScreen(x, y, margin); }

void SetEffectsFrameRatioOverride(float ratio) { RatioOverride() = ratio; }

float EffectsFrameMs() {
  if (!BattleExists()) return 0.0f;
  const SIM_Battle& b = GetBattle();
  return b.paused ? 0.0f : b.frameStep;
}

float EffectsFrameRatio() {
  if (RatioOverride() >= 0.0f) return RatioOverride();
  return BattleExists() ? GetStepRateMeter().rate : 1.0f;
}

bool LightmapEnabled() { return GUI_BS_LightmapManager::Instance().Active(); }

void EffectsSeedRandom(uint32_t seed) { RandomState() = seed; }

int EffectsRand() {
  uint32_t& s = RandomState();
  s = s * 214013u + 2531011u;
  return static_cast<int>((s >> 16) & 0x7FFFu);
}

float EffectsRandomFloat() { return static_cast<float>(EffectsRand()) / 32768.0f; }

float EffectsRandomRange(float lo, float hi) { return lo + EffectsRandomFloat() * (hi - lo); }

int EffectsRandomInt(int n) {
  if (n <= 0) return 0;
  return static_cast<int>(EffectsRandomFloat() * static_cast<float>(n));
}

bool EffectsRandomChance(float p) { return EffectsRandomFloat() < p; }
