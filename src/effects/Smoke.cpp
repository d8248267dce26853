/*
 * Runs two pooled smoke effects on the battle map. Drifting smoke is a fixed array of sprites:
 * AddFromParticle fills free slots from heat particles, and each Draw moves, grows, thins and
 * frees them, then queues their shadows (only when the SHADOWS option is non-zero) and the smoke.
 * Exhaust reads its nine kinds lazily from data/exhaust.ini into shared globals. Every emitter
 * enters the shared list when built and leaves it when destroyed. ExhaustRequest reuses or grows a
 * capped pool of emitters. ExhaustDrawAll runs DrawPass over visible emitters, and only pass 0
 * ages the puffs.
 */
#include "effects/Smoke.h"

#include <algorithm>
#include <cmath>

#include "battlescreen/BattleMap.h"
#include "battlescreen/ShownArt.h"
#include "effects/EffectsCommon.h"
#include "effects/HeatEmitters.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "simdata/Options.h"

namespace {
// Index i here is the index into ExhaustGlobals::kinds and is also the section name looked up in
// data/exhaust.ini, so the order must match the kind numbering used elsewhere.
const char* const kKindNames[kExhaustKinds] = {"SMALL_DUST",  "SMALL_SNOW",  "SMALL_SAND",
                                               "MEDIUM_DUST", "MEDIUM_SNOW", "MEDIUM_SAND",
                                               "LARGE_DUST",  "LARGE_SNOW",  "LARGE_SAND"};
// Emitters a battle's tanks share: each request goes to the one that last puffed nearby.
constexpr int kPooledEmitters = 160;
// This is in world units and is compared squared (48 × 48 = 2304) against the distance to an
// emitter's last puff.
constexpr float kNearby = 48.0f;
// It is passed to InMapView with an emitter's last puff point. An emitter that fails the test
// skips DrawPass for the frame, so its puffs neither draw nor age.
constexpr float kViewMargin = 512.0f;
// A drifting puff's (and its shadow's) faint rim is left out where it moves no pixel by
// more than this.
constexpr float kDriftRimLevels = 0.6f;
// How many times its first size a drifting puff grows to before it has thinned away. A
// puff's area grows with the square of its size, so a long tail goes on puffs too faint
// to see: gone by four times its size, a puff drew 2.4 times the pixels it does gone by
// three, and a busy battle's frame looked the same with half its drifting smoke's pixels.
constexpr float kGoneGrowth = 3.0f;

// State shared by all exhaust code. `list` holds every live emitter without owning it, pooled or
// not. `pool` owns the emitters ExhaustRequest made. `texture` is loaded by the first emitter
// built.
struct ExhaustGlobals {
  ExhaustKind kinds[kExhaustKinds];
  bool loaded = false;
  std::vector<GUI_BS_Exhaust*> list;
  std::vector<std::unique_ptr<GUI_BS_Exhaust>> pool;
  CLoadedTexture* texture = nullptr;
};
// A function-local static that registers its reset the first time it is called. The reset empties
// `list` before `pool`, so the pooled emitters' destructors find nothing left to erase.
ExhaustGlobals& Exhaust() {
  static ExhaustGlobals g;
  static bool registered = (RegisterSingletonReset([] {
                              g.list.clear();
                              g.pool.clear();
                              g.loaded = false;
                              g.texture = nullptr;  // the texture registry goes too
                            }),
                            true);
  (void)registered;
  return g;
}

// Treats the texture as an 8 × 8 grid of cells, each 1/8 of a side, read row by row. For example,
// cell 10 is column 2, row 1, so u runs 0.25 to 0.375 and v runs 0.125 to 0.25. Out-of-range cells
// are clamped to 0 to 63.
void CellUV(BaseSprite& s, int cell) {
  cell = std::clamp(cell, 0, 63);
  const float cu = static_cast<float>(cell % 8) * 0.125f;
  const float cv = static_cast<float>(cell / 8) * 0.125f;
  s.SetUV(cu, cv, cu + 0.125f, cv + 0.125f);
}

// Places a square quad of half side `half` around (x, y) rotated by deg.
void PlaceRotatedSquare(BaseSprite& s, float x, float y, float half, float deg) {
  // Fractional degrees are dropped before the table lookup.
  const int d = static_cast<int>(deg) % 360;
  // At 0 degrees A = half and B = 0, so the corners come out as top-left, top-right, bottom-left
  // and bottom-right at ±half. That is the triangle-strip order the vertices are drawn in.
  const float A = half * TableCos(d), B = half * TableSin(d);
  s.v[0].x = x - A + B, s.v[0].y = y - A - B;
  s.v[1].x = x + A + B, s.v[1].y = y - A + B;
  s.v[2].x = x - A - B, s.v[2].y = y + A - B;
  s.v[3].x = x + A - B, s.v[3].y = y + A + B;
}

// Tests the quad's bounding box against the screen rectangle. The edges count as on screen, and a
// box only partly visible passes.
bool QuadOnScreen(const BaseSprite& s) {
  const D3DEngine& e = GetRenderDevice();
  float l = s.v[0].x, r = s.v[0].x, t = s.v[0].y, b = s.v[0].y;
  for (int i = 1; i < 4; ++i) {
    l = std::min(l, s.v[i].x), r = std::max(r, s.v[i].x);
    t = std::min(t, s.v[i].y), b = std::max(b, s.v[i].y);
  }
  return r >= 0.0f && b >= 0.0f && l <= static_cast<float>(e.ScreenWidth()) &&
         t <= static_cast<float>(e.ScreenHeight());
}
}  // namespace

// ---- Drifting smoke ----

GUI_BS_DriftingSmoke& GUI_BS_DriftingSmoke::Instance() { return ProcessWide<GUI_BS_DriftingSmoke>(); }

// The texture is looked up once, and Draw copes with it being null.
GUI_BS_DriftingSmoke::GUI_BS_DriftingSmoke() { texture = FindOrLoadTexture("particles.dds"); }

GUI_BS_DriftingSmoke::~GUI_BS_DriftingSmoke() { Clear(); }

// Setting highestUsed to -1 makes the next Draw return at once.
void GUI_BS_DriftingSmoke::Clear() {
  for (auto& s : sprites) s.active = false;
  highestUsed = -1;
}

// Scans all kSprites slots, not just those up to highestUsed.
int GUI_BS_DriftingSmoke::ActiveCount() const {
  int n = 0;
  for (const auto& s : sprites) n += s.active ? 1 : 0;
  return n;
}

// Takes the lowest free slot and copies the particle's place, angle and strength. Size is floored
// at 0.5 and alpha is clamped to 0 to 1. Parallax and height start at 1. Raising highestUsed lets
// Draw's scan reach the new slot.
bool GUI_BS_DriftingSmoke::AddFromParticle(const GUI_BS_HeatParticle& p, float growth) {
  for (int i = 0; i < kSprites; ++i) {
    GUI_BS_DriftingSmokeSprite& s = sprites[size_t(i)];
    if (s.active) continue;
    s.active = true;
    s.world.worldX = p.x;
    s.world.worldY = p.y;
    s.world.parallax = 1.0f;
    s.height = 1.0f;
    s.angle = p.angle;
    s.size = s.startSize = std::max(p.size, 0.5f);
    s.alpha = s.startAlpha = std::clamp(p.lifeAlpha, 0.0f, 1.0f);
    // The particle's drift is added in proportion to how far through its life it is. For example,
    // age 500 of lifetime 1000 adds half of driftX and driftY. A lifetime floor of 1 keeps the
    // division finite.
    const float progress = p.age / std::max(p.lifetime, 1.0f);
    s.velocityX = p.velocityX + p.driftX * progress;
    s.velocityY = p.velocityY + p.driftY * progress;
    s.growth = growth;
    // Smoke and shadow use the same cell, so the shadow has the puff's shape.
    CellUV(s.smoke, p.smokeCell);
    CellUV(s.shadow, p.smokeCell);
    highestUsed = std::max(highestUsed, i);
    return true;
  }
  return false;
}

// First it updates every slot up to highestUsed. A sprite is freed when it leaves the map view or
// when its alpha drops below one 8-bit step. Then it queues the shadows and the smoke in separate
// batches over the reduced range.
void GUI_BS_DriftingSmoke::Draw() {
  if (highestUsed < 0) return;
  const float frameMs = EffectsFrameMs();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  BatchBegin(texture, 0);
  int highest = -1;
  for (int i = 0; i <= highestUsed; ++i) {
    GUI_BS_DriftingSmokeSprite& s = sprites[size_t(i)];
    if (!s.active) continue;
    s.world.worldX += s.velocityX * frameMs;
    s.world.worldY += s.velocityY * frameMs;
    // The check runs after the move and passes the puff's size, so a large puff stays until it is
    // wholly out of view.
    if (!InMapView(s.world.worldX, s.world.worldY, s.size)) {
      s.active = false;
      continue;
    }
    s.size += s.growth * frameMs;
    // The puff thins as it spreads and is gone by the time it has grown to kGoneGrowth
    // times its first size; its sprite is then free for new smoke. Without this the pool
    // fills with puffs that grow over the whole battlefield and never go.
    const float grown = s.size / std::max(s.startSize, 0.5f);
    // With kGoneGrowth 3, a puff grown to 1.5 times its first size has startAlpha/1.5 × 0.75 =
    // half its alpha, at 2 times it has a quarter, and at 3 times it has none. A puff that has not
    // grown keeps startAlpha.
    s.alpha = grown <= 1.0f
                  ? s.startAlpha
                  : s.startAlpha / grown * std::max(0.0f, (kGoneGrowth - grown) / (kGoneGrowth - 1.0f));
    // Under one step of 255 the puff would draw nothing, so its slot is freed at once.
    if (s.alpha * 255.0f < 1.0f) {
      s.active = false;
      continue;
    }
    // The last surviving index becomes the new highestUsed, so later loops and frames stop there.
    highest = i;
    // Height rises from 1 towards 1.2 as the puff grows. For example, start 10 and size 20 give
    // 10/20 × 0.2 + 1 = 1.1. As the parallax, it moves the smoke's screen position away from its
    // shadow.
    s.height = (s.size - s.startSize) / std::max(s.size, 0.5f) * 0.2f + 1.0f;
    s.world.parallax = s.height;
    s.world.UpdateScreenPos();
    // `size` is the half side in world units, and the zoom turns it into pixels.
    const float half = s.size * map.zoom;
    PlaceRotatedSquare(s.smoke, s.world.screenX, s.world.screenY, half, s.angle);
    // The shadow uses the plain world-to-screen mapping without parallax, so it stays at the
    // ground point under the risen smoke.
    PlaceRotatedSquare(s.shadow, (s.world.worldX - map.viewLeft) * map.zoom,
                       (s.world.worldY - map.viewTop) * map.zoom, half, s.angle);
  }
  highestUsed = highest;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  D3DEngine& e = GetRenderDevice();
  // A puff is round: its cell's corners hold nothing, for the shadow or the smoke.
  platform::Texture* tex = texture ? texture->Texture() : nullptr;
  // The buffer is flushed before the bias change so quads already queued draw without it. It is
  // flushed again before the reset so the shadows draw with it. A positive mip bias samples a
  // smaller, blurrier mip level, which softens the shadow.
  if (SIM_Options::Get().GetFloat("SHADOWS") != 0.0f) {
    vb.Flush();
    platform::Device* d = e.Device();
    if (d) d->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(1.8f));
    for (int i = 0; i <= highestUsed; ++i) {
      GUI_BS_DriftingSmokeSprite& s = sprites[size_t(i)];
      if (!s.active || !QuadOnScreen(s.shadow)) continue;
      // The shadow is black at half the smoke's strength: alpha 1 gives 128 in the top byte with
      // zero colour.
      const uint32_t shadowAlpha = static_cast<uint32_t>(s.alpha * 128.0f);
      s.shadow.SetColour(shadowAlpha << 24);
      // A result of 255 or more queues nothing for this sprite.
      const int rim = UnseenTexelAlpha(float(shadowAlpha) / 255.0f, kDriftRimLevels);
      if (rim < 255) QueueTightOctagon(s.shadow.v, tex, rim, 1.8f);
    }
    vb.Flush();
    if (d) d->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(0.0f));
  }
  for (int i = 0; i <= highestUsed; ++i) {
    GUI_BS_DriftingSmokeSprite& s = sprites[size_t(i)];
    if (!s.active || !QuadOnScreen(s.smoke)) continue;
    s.smoke.SetColour(WhiteAlpha(s.alpha));
    // The alpha byte is read back from the vertex colour that WhiteAlpha produced, so the rim test
    // sees the value actually drawn.
    const int rim = UnseenTexelAlpha(float(s.smoke.v[0].colour >> 24) / 255.0f, kDriftRimLevels);
    if (rim < 255) QueueTightOctagon(s.smoke.v, tex, rim);
  }
  vb.Flush();
  // This is set after the last flush, so it only affects batches queued later.
  vb.blendMode = 2;
}

// ---- Exhaust kinds ----

void ExhaustKindsLoad() {
  ExhaustGlobals& g = Exhaust();
  for (int i = 0; i < kExhaustKinds; ++i) {
    SettingsFile s;
    ExhaustKind& k = g.kinds[i];
    k = ExhaustKind();
    k.name = kKindNames[i];
    if (!s.Load(k.name, "data/exhaust.ini"))
      LogErrorF("data/exhaust.ini has no section [%s]", k.name.c_str());
    k.MinSize = s.GetFloat("MinSize", 0.0f);
    k.MaxSize = s.GetFloat("MaxSize", 0.0f);
    // UV cells are read as floats and truncated, so 3.7 becomes 3.
    k.MinUV = static_cast<int>(s.GetFloat("MinUV", 0.0f));
    k.MaxUV = static_cast<int>(s.GetFloat("MaxUV", 0.0f));
    k.Lifetime = s.GetFloat("Lifetime", 0.0f);
    k.Spacing = s.GetFloat("Spacing", 0.0f);
  }
  g.loaded = true;
}

// Loads on first use, then compares names one by one. The pointer returned points into the static
// array, and ExhaustRequest compares kinds by this pointer.
const ExhaustKind* ExhaustKindFind(const std::string& name) {
  ExhaustGlobals& g = Exhaust();
  if (!g.loaded) ExhaustKindsLoad();
  for (const ExhaustKind& k : g.kinds)
    if (k.name == name) return &k;
  return nullptr;
}

// ---- Exhaust emitters ----

GUI_BS_Exhaust::GUI_BS_Exhaust(const ExhaustKind* k) : kind(k) {
  Assert(k != nullptr, __FILE__, __LINE__, "exhaust without a kind");
  ExhaustGlobals& g = Exhaust();
  if (!g.texture) g.texture = FindOrLoadTexture("particles.dds");
  g.list.push_back(this);
  // With no kind the puffs keep their defaults, and Emit returns early.
  if (!kind) return;
  for (GUI_BS_ExhaustPuff& p : puffs) {
    p.startSize = EffectsRandomRange(kind->MinSize, kind->MinSize * 1.25f);
    p.endSize = EffectsRandomRange(kind->MaxSize, kind->MaxSize * 1.25f);
    CellUV(p.quad, kind->MinUV + EffectsRandomInt(std::max(0, kind->MaxUV - kind->MinUV)));
    // A zero lifetime would end every puff at once (and divide by zero).
    p.lifetime = std::max(kind->Lifetime, 1.0f);
  }
}

// Removes every entry for this emitter from the shared list.
GUI_BS_Exhaust::~GUI_BS_Exhaust() {
  auto& l = Exhaust().list;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// Uses the lowest free puff slot and appends its index to activeList. When all kPuffs slots are
// busy, no puff starts, but the last point and hasEmitted are still updated, so the emitter keeps
// attracting nearby requests.
void GUI_BS_Exhaust::Emit(float x, float y) {
  if (!kind) return;
  for (int i = 0; i < kPuffs; ++i) {
    GUI_BS_ExhaustPuff& p = puffs[size_t(i)];
    if (p.active) continue;
    p.active = true;
    p.x = x;
    p.y = y;
    p.alpha = 1.0f;
    p.elapsed = 0.0f;
    p.progress = 0.0f;
    p.stage = 0;
    // The angle is in degrees. Spin is up to ±0.03 degrees per unit of EffectsFrameMs.
    p.angle = EffectsRandomRange(0.0f, 360.0f);
    p.spin = EffectsRandomRange(-0.03f, 0.03f);
    activeList[size_t(activeCount++)] = i;
    break;
  }
  lastX = x;
  lastY = y;
  hasEmitted = true;
}

void GUI_BS_Exhaust::DrawPass(int pass) {
  const float frameMs = EffectsFrameMs();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  for (int n = 0; n < activeCount; ++n) {
    GUI_BS_ExhaustPuff& p = puffs[size_t(activeList[size_t(n)])];
    if (!p.active) continue;
    if (pass == 0) {
      p.elapsed += frameMs;
      p.progress = p.elapsed / p.lifetime;
      // Stage 1 covers progress (0.5, 0.8] and stage 2 covers everything above that.
      if (p.progress > 0.5f) p.stage = 1;
      if (p.progress > 0.8f) p.stage = 2;
      // A finished puff is skipped below and then dropped by the compaction at the end.
      if (p.progress > 1.0f) {
        p.progress = 1.0f;
        p.active = false;
      }
      p.angle += p.spin * frameMs;
      // This keeps the angle in [0, 360) for PlaceRotatedSquare's whole-degree table.
      p.angle = std::fmod(p.angle, 360.0f);
      if (p.angle < 0.0f) p.angle += 360.0f;
    }
    if (!p.active) continue;
    float a = 0.0f;
    if (pass == 0) {
      // For example, at progress 0.65 pass 0 gives 1 − 0.15/0.3 = 0.5 and pass 1 gives 0.15/0.3 =
      // 0.5, so the two layers hand over evenly.
      a = p.stage == 0 ? 1.0f : p.stage == 1 ? 1.0f - (p.progress - 0.5f) / 0.3f : 0.0f;
    } else {
      a = p.stage == 1 ? (p.progress - 0.5f) / 0.3f : p.stage == 2 ? 1.0f : 0.0f;
    }
    if (a <= 0.0f) continue;
    // The size grows linearly from startSize to endSize and is used as the half side.
    const float size = p.startSize + (p.endSize - p.startSize) * p.progress;
    // This is 1 until progress 0.5 and then falls to 0 at 1. At 0.9, for example, pass 1 draws at
    // 0.2.
    const float fade = std::clamp(2.0f - 2.0f * p.progress, 0.0f, 1.0f);
    p.quad.SetColour(WhiteAlpha(a * fade));
    // These are world coordinates; ExhaustDrawAll sets the camera transform that maps them.
    PlaceRotatedSquare(p.quad, p.x, p.y, size, p.angle);
    vb.AddVertices(p.quad.v, 4);
  }
  // Drop the puffs that ended from the active list, keeping its order.
  int kept = 0;
  for (int n = 0; n < activeCount; ++n)
    if (puffs[size_t(activeList[size_t(n)])].active) activeList[size_t(kept++)] = activeList[size_t(n)];
  activeCount = kept;
}

// Returns the shared registry by reference, so callers see every live emitter.
std::vector<GUI_BS_Exhaust*>& ExhaustList() { return Exhaust().list; }

// The flush comes before the camera transform is cleared, so every queued puff draws with the
// transform. Emitters that never emitted, have no active puffs, or were last seen outside the
// margin are skipped.
void ExhaustDrawAll(int pass) {
  ExhaustGlobals& g = Exhaust();
  if (g.list.empty()) return;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  SetCameraTransform(map);
  BatchBegin(g.texture, 0);
  for (GUI_BS_Exhaust* e : g.list) {
    if (!e->hasEmitted || e->activeCount == 0) continue;
    if (!InMapView(e->lastX, e->lastY, kViewMargin)) continue;
    e->DrawPass(pass);
  }
  GetGlobalVertexBuffer().Flush();
  ClearCameraTransform();
}

// Among pooled emitters of the same kind, it picks the active one whose last puff is strictly
// nearest within kNearby. Failing that, it picks the first idle one. For example, an active
// emitter 30 units away (900 < 2304) wins over an idle one. If there is neither, it grows the pool
// while under the cap.
void ExhaustRequest(const std::string& kindName, float x, float y) {
  const ExhaustKind* kind = ExhaustKindFind(kindName);
  if (!kind) return;
  ExhaustGlobals& g = Exhaust();
  GUI_BS_Exhaust* idle = nullptr;
  GUI_BS_Exhaust* nearest = nullptr;
  float best = kNearby * kNearby;
  for (auto& e : g.pool) {
    if (e->kind != kind) continue;
    if (e->activeCount == 0) {
      if (!idle) idle = e.get();
      continue;
    }
    const float d = (e->lastX - x) * (e->lastX - x) + (e->lastY - y) * (e->lastY - y);
    if (d < best) {
      best = d;
      nearest = e.get();
    }
  }
  GUI_BS_Exhaust* target = nearest ? nearest : idle;
  if (!target && static_cast<int>(g.pool.size()) < kPooledEmitters) {
    g.pool.push_back(std::make_unique<GUI_BS_Exhaust>(kind));
    target = g.pool.back().get();
  }
  if (target) target->Emit(x, y);
}

// Stops every pooled puff but keeps the emitters, their last points and hasEmitted. Emitters
// outside the pool are untouched.
void ExhaustPoolClear() {
  ExhaustGlobals& g = Exhaust();
  for (auto& e : g.pool)
    for (auto& p : e->puffs) p.active = false;
  for (auto& e : g.pool) e->activeCount = 0;
}
