#include "battlehud/UnitOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleUnit.h"
#include "battle/BattleUnitManager.h"
#include "battle/Module.h"
#include "battlehud/HudBatch.h"
#include "battlehud/LiveUnits.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/ShownArt.h"
#include "battlescreen/UnitVisuals.h"
#include "effects/EffectsCommon.h"
#include "effects/PostProcessing.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/ShaderEffects.h"
#include "engine/Singletons.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

namespace {
constexpr uint32_t kKindColours[3] = {0x001212E0u, 0x00E01212u, 0x0012E012u};
constexpr const char* kKindLabels[3] = {"DAMFEED_SHIELD", "DAMFEED_ARMOR", "DAMFEED_INTERNAL"};

// Full, then fading out over the last fifth of the life.
float FadeAlpha(float t) { return t > 0.8f ? std::clamp(1.0f - (t - 0.8f) * 5.0f, 0.0f, 1.0f) : 1.0f; }

uint32_t WithAlpha(uint32_t rgb, float alpha) {
  return (uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24) | (rgb & 0x00FFFFFFu);
}

// Left-aligned text laid out by the text renderer, each glyph cut to the part of its cell
// that shows: a glyph fills a fraction of its cell, and a hundred numbers at once would
// otherwise cost the software renderer a third of a screen. Queued on the shared vertex
// buffer; false (nothing queued) when the font cannot be cut so.
bool QueueTightText(const char* s, float x, float y, uint32_t colour) {
  TextRenderer& text = GetTextRenderer();
  const LibFont* font = text.CurrentFont();
  platform::Texture* texture = font && font->texture ? font->texture->Texture() : nullptr;
  if (!texture) return false;
  return text.LayOutGlyphs(0, s, x, y, colour, 0.0f,
                           [texture](const GVertex(&quad)[4]) { QueueTight(quad, texture, 0); });
}
}  // namespace

// ---- Damage numbers ----

GUI_BS_DamageFeedbackPool& GUI_BS_DamageFeedbackPool::Instance() {
  static GUI_BS_DamageFeedbackPool pool;
  return pool;
}

void GUI_BS_DamageFeedbackPool::Add(const SIM_BattleUnit* unit, float amount, int kind, float ox, float oy) {
  if (!GetBattleViewFlags().showDamage) return;
  if (!unit) {
    ZT_ASSERT(unit != nullptr);
    return;
  }
  // A hit that takes less than a whole point would read "-0": it shows no number, and its
  // impact point belongs to none.
  if (kind < 0 || kind > 2 || !std::isfinite(amount) || int(amount) < 1) {
    pending = nullptr;
    return;
  }
  // Hits in a burst (and the shield, armour and internal shares of one hit) would print on
  // one spot: each starts on the first line below it that no number of its unit is within
  // a line of; all rise alike, so they stay apart.
  int lane = 0;
  for (; lane < kLanes; ++lane) {
    const float start = kLaneHeight * float(lane);
    const bool taken = std::any_of(records.begin(), records.end(), [&](const GUI_BS_DamageFeedback& r) {
      return r.active && r.unit == unit && std::fabs(RaisedY(r, 0.0f) - start) < kLaneHeight;
    });
    if (!taken) break;
  }
  // With every line taken the number would print over the others, and a pile of them
  // reads as nothing: like a hit that finds the pool full, it shows none. Either way the
  // hit's impact point belongs to no number, not to the last one started.
  if (lane == kLanes) {
    pending = nullptr;
    return;
  }
  for (GUI_BS_DamageFeedback& r : records) {
    if (r.active) continue;
    r = GUI_BS_DamageFeedback{};
    r.active = true;
    r.unit = unit;
    r.offsetX = ox;
    r.offsetY = oy;
    r.lane = lane;
    r.order = nextOrder_++;
    r.colour = 0xFF000000u | kKindColours[kind];
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s -%d", GetTranslation(kKindLabels[kind]).c_str(), int(amount));
    r.text = buf;
    pending = &r;
    return;
  }
  pending = nullptr;
}

void GUI_BS_DamageFeedbackPool::CompletePending(const SIM_BattleUnit* unit, float x, float y) {
  if (pending && pending->unit == unit) {
    pending->fixed = true;
    pending->fixedX = x;
    pending->fixedY = y;
  }
  pending = nullptr;
}

void GUI_BS_DamageFeedbackPool::Draw(const HudLiveUnits& live, float frameMs) {
  if (ActiveCount() == 0) return;
  TextRenderer& text = GetTextRenderer();
  text.SetFont("18.dds", 16.0f);
  // The glyphs go on the shared buffer, drawn with the blend the text would have.
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  const int blend = vb.blendMode;
  vb.blendMode = 2;
  if (const LibFont* font = text.CurrentFont()) vb.SetTexture(font->texture);
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  auto retire = [this](GUI_BS_DamageFeedback& r) {
    r.active = false;
    r.unit = nullptr;
    if (pending == &r) pending = nullptr;
  };
  // Age every number first; the ones still rising print oldest first, so a number already
  // on screen keeps its place and a new one finds room around it.
  std::array<int, kSize> shown;
  int shownCount = 0;
  for (int i = 0; i < kSize; ++i) {
    GUI_BS_DamageFeedback& r = records[size_t(i)];
    if (!r.active) continue;
    // A unit that is gone (or destroyed) takes its numbers with it.
    if (!live.IsLive(r.unit) || r.unit->GetState() == US_DESTROYED) {
      retire(r);
      continue;
    }
    r.elapsed += frameMs;
    if (r.elapsed > kLifeMs) {
      retire(r);
      continue;
    }
    shown[size_t(shownCount++)] = i;
  }
  std::sort(shown.begin(), shown.begin() + shownCount,
            [this](int a, int b) { return records[size_t(a)].order < records[size_t(b)].order; });
  // Numbers of neighbouring units (a squad, an emplacement's crew) start on nearly one
  // spot: printed over one another they read as a smear. Each number takes a line where it
  // covers none printed before it; with none free it shows nothing.
  struct Box {
    float left, top, right, bottom;
  };
  std::array<Box, kSize> printed;
  int printedCount = 0;
  auto covers = [&](float x, float y, float w) {
    for (int k = 0; k < printedCount; ++k) {
      const Box& b = printed[size_t(k)];
      if (x < b.right && b.left < x + w && y < b.bottom && b.top < y + kLaneHeight) return true;
    }
    return false;
  };
  for (int k = 0; k < shownCount; ++k) {
    GUI_BS_DamageFeedback& r = records[size_t(shown[size_t(k)])];
    const float t = r.elapsed / kLifeMs;
    float wx = r.fixedX, wy = r.fixedY;
    if (!r.fixed) r.unit->LocalToWorld(r.offsetX, r.offsetY, &wx, &wy);
    if (map.IsOffScreen(wx, wy, 100.0f)) continue;
    float sx, sy;
    HudWorldToScreen(wx, wy, &sx, &sy);
    if (!r.placed) {
      r.width = std::max(1.0f, float(text.TextWidth(r.text.c_str())));
      int lane = r.lane;
      for (; lane < kLanes; ++lane) {
        r.lane = lane;
        if (!covers(sx, RaisedY(r, sy), r.width)) break;
      }
      if (lane == kLanes) {
        retire(r);
        continue;
      }
      r.placed = true;
    }
    const float y = RaisedY(r, sy);
    // Units moving or the camera zooming can bring a placed number onto another: it waits
    // until the spot is clear.
    if (covers(sx, y, r.width)) continue;
    printed[size_t(printedCount++)] = Box{sx, y, sx + r.width, y + kLaneHeight};
    const uint32_t colour = WithAlpha(r.colour, FadeAlpha(t));
    if (!QueueTightText(r.text.c_str(), sx, y, colour)) text.Print(0, r.text.c_str(), sx, y, colour);
  }
  text.Flush();
  // At the font's own size glyphs map 1:1 to pixels, sampled exactly (as the text's own).
  const LibFont* font = text.CurrentFont();
  const bool point = font && text.Size() == float(font->baseSize);
  D3DEngine& e = GetRenderDevice();
  if (point) e.SetPointFiltering(true);
  vb.Flush();
  if (point) e.SetPointFiltering(false);
  vb.blendMode = blend;
}

float GUI_BS_DamageFeedbackPool::RaisedY(const GUI_BS_DamageFeedback& r, float screenY) {
  return screenY - kRisePixels * (r.elapsed / kLifeMs) + kLaneHeight * float(r.lane);
}

void GUI_BS_DamageFeedbackPool::Clear() {
  for (GUI_BS_DamageFeedback& r : records) r = GUI_BS_DamageFeedback{};
  pending = nullptr;
}

int GUI_BS_DamageFeedbackPool::ActiveCount() const {
  return int(
      std::count_if(records.begin(), records.end(), [](const GUI_BS_DamageFeedback& r) { return r.active; }));
}

// ---- Floating texts ----

GUI_BS_FloatingTexts& GUI_BS_FloatingTexts::Instance() {
  static GUI_BS_FloatingTexts texts;
  return texts;
}

void GUI_BS_FloatingTexts::Add(const std::string& text, float x, float y) {
  GUI_BS_FloatingText f;
  f.x = x;
  f.y = y;
  f.text = text;
  TextRenderer& r = GetTextRenderer();
  r.SetFont("18.dds", 16.0f);
  f.width = float(r.TextWidth(text.c_str()));
  texts.push_back(std::move(f));
}

void FloatingTextAdd(const std::string& text, float x, float y) {
  GUI_BS_FloatingTexts::Instance().Add(text, x, y);
}

void GUI_BS_FloatingTexts::Draw(float frameMs) {
  if (texts.empty()) return;
  TextRenderer& r = GetTextRenderer();
  r.SetFont("18.dds", 16.0f);
  for (auto it = texts.begin(); it != texts.end();) {
    it->elapsed += frameMs;
    if (it->elapsed > kLifeMs) {
      it = texts.erase(it);
      continue;
    }
    const float t = it->elapsed / kLifeMs;
    float sx, sy;
    HudWorldToScreen(it->x, it->y, &sx, &sy);
    it->drawnY = sy - kRisePixels * t;
    r.Print(0, it->text.c_str(), sx - it->width * 0.5f, it->drawnY, WithAlpha(0x00FFFFFFu, FadeAlpha(t)));
    ++it;
  }
  r.Flush();
}

// ---- Health discs ----

GUI_BS_HealthDisc::GUI_BS_HealthDisc(float internalMax, float armourMax, float shieldMax, float r)
    : radius(r) {
  const float total = internalMax + armourMax + shieldMax;
  // No pools at all: nothing to split (and no division by zero).
  valid = std::isfinite(total) && total > 0.0f && std::isfinite(r);
  if (!valid) return;
  share1 = armourMax / total;
  share2 = shieldMax / total;
  share0 = 1.0f - share1 - share2;
}

GUI_BS_HealthDisc::GUI_BS_HealthDisc(const SIM_BattleUnit* unit)
    : GUI_BS_HealthDisc(unit && unit->moduleManager ? unit->moduleManager->totalMaxHitPoints : 0.0f,
                        unit && unit->moduleManager ? unit->moduleManager->totalMaxArmour : 0.0f,
                        unit && unit->moduleManager ? unit->moduleManager->totalMaxShields : 0.0f,
                        unit ? unit->size * 0.75f : 0.0f) {}

int GUI_BS_HealthDisc::Segments(float zoom) const {
  return int(std::clamp(radius * zoom / 100.0f, 0.0f, 1.0f) * 86.0f) + 4;
}

int GUI_BS_HealthDisc::RimSegments(float zoom) const {
  const int most = Segments(zoom);
  const float r = radius * zoom;
  if (!(r > kRimError)) return 4;
  // A chord of a circle of radius r over an angle a lies r (1 - cos(a / 2)) inside it.
  const float widest = 2.0f * std::acos(1.0f - kRimError / r);
  const float needed = std::ceil(2.0f * 3.14159265f / widest - 1e-3f);
  return std::clamp(int(std::min(needed, 1000.0f)), 4, most);
}

int GUI_BS_HealthDisc::Arcs(float internalFraction, float armourFraction, float shieldFraction, float zoom,
                            std::array<Arc, 4>& out) const {
  if (!valid) return 0;
  auto frac = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; };
  const float parts[3] = {frac(internalFraction) * share0, frac(armourFraction) * share1,
                          frac(shieldFraction) * share2};
  const float lost = 1.0f - parts[0] - parts[1] - parts[2];
  const float shares[4] = {parts[0], parts[1], parts[2], lost};
  const uint32_t colours[4] = {kGreen, kRed, kBlue, kLost};
  const int segments = RimSegments(zoom);
  int n = 0;
  float at = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float sweep = i == 3 ? 360.0f - at : shares[i] * 360.0f;
    if (sweep <= 0.01f) continue;
    out[n].from = at;
    out[n].sweep = sweep;
    out[n].colour = colours[i];
    // No triangle of an arc wider than the whole disc's: its rim keeps within the error.
    out[n].triangles = std::max(1, int(std::ceil(float(segments) * sweep / 360.0f - 1e-3f)));
    at += sweep;
    ++n;
  }
  return n;
}

namespace {
// A part of the screen a unit's opaque layer covers this frame, with its bounds.
struct Cover {
  CoveredPart part;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

void AddCovers(GUI_BS_Unit* visual, std::vector<Cover>* out) {
  CoveredPart parts[GUI_BS_Unit::kMostCoveredParts];
  const int n = visual->CoveredParts(parts);
  for (int i = 0; i < n; ++i) {
    if (!parts[i].valid) continue;
    Cover c;
    c.part = parts[i];
    c.left = c.right = parts[i].x[0];
    c.top = c.bottom = parts[i].y[0];
    for (int k = 1; k < 4; ++k) {
      c.left = std::min(c.left, parts[i].x[k]);
      c.right = std::max(c.right, parts[i].x[k]);
      c.top = std::min(c.top, parts[i].y[k]);
      c.bottom = std::max(c.bottom, parts[i].y[k]);
    }
    out->push_back(c);
  }
}

// What the units drawn later this frame cover, gathered once for all the discs; empty
// outside the discs' layer (a disc then looks at its own unit alone).
std::vector<Cover>& FrameCovers() {
  static std::vector<Cover> covers;
  return covers;
}

// The covers that reach into the disc round (cx, cy): the frame's, else its own unit's.
void CoversNear(const SIM_BattleUnit* unit, float cx, float cy, float outer, std::vector<const Cover*>* out) {
  out->clear();
  static std::vector<Cover> own;
  const std::vector<Cover>* from = &FrameCovers();
  if (from->empty()) {
    own.clear();
    auto* visual = dynamic_cast<GUI_BS_Unit*>(unit->visual.get());
    // Only a visual the unit manager draws covers anything.
    const std::vector<GUI_BS_Unit*>& drawn = GUI_BS_UnitManager::Instance().units;
    if (visual && !visual->sprites.empty() && std::find(drawn.begin(), drawn.end(), visual) != drawn.end())
      AddCovers(visual, &own);
    from = &own;
  }
  for (const Cover& c : *from)
    if (c.right > cx - outer && c.left < cx + outer && c.bottom > cy - outer && c.top < cy + outer)
      out->push_back(&c);
}

// Where the ray from (cx, cy) along (dx, dy) runs inside a covered part: [*in, *out];
// false when it never does.
bool RayInside(const CoveredPart& c, float cx, float cy, float dx, float dy, float* in, float* out) {
  float turn = 0.0f;
  for (int i = 0; i < 4; ++i) turn += c.x[i] * c.y[(i + 1) % 4] - c.x[(i + 1) % 4] * c.y[i];
  if (std::fabs(turn) < 1.0f) return false;
  const float inside = turn > 0.0f ? 1.0f : -1.0f;
  float lo = 0.0f, hi = 1e9f;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const float ex = c.x[j] - c.x[i], ey = c.y[j] - c.y[i];
    // Inside this edge where f0 + t g >= 0.
    const float f0 = inside * (ex * (cy - c.y[i]) - ey * (cx - c.x[i]));
    const float g = inside * (ex * dy - ey * dx);
    if (g > 0.0f)
      lo = std::max(lo, -f0 / g);
    else if (g < 0.0f)
      hi = std::min(hi, f0 / -g);
    else if (f0 < 0.0f)
      return false;
  }
  *in = lo;
  *out = hi;
  return lo <= hi && hi < 1e9f;
}

// Every triangle costs the software rasteriser's drawing thread its set-up and binning:
// leaving out what the units cover is kept only where it saves more than this many
// pixels for each triangle it adds (the weight the units' cuts use).
constexpr float kTrianglePixels = 40.0f;

// Working out what the units cover costs the drawing thread, which the frame waits for:
// in the 400-unit fight about 15 microseconds a disc, what the rasteriser spends on some
// 6000 pixels, to leave out about a seventh of each disc. A disc is cut only where that
// seventh is more than the cost, close in; further out it is drawn whole.
constexpr float kDiscCutCostPixels = 6000.0f;
constexpr float kDiscCutShare = 0.15f;
bool DiscCutMayPay(float outer) { return kDiscCutShare * 3.14159265f * outer * outer > kDiscCutCostPixels; }

// Whether (x, y) lies inside a covered part.
bool Holds(const CoveredPart& c, float x, float y) {
  float turn = 0.0f;
  for (int i = 0; i < 4; ++i) turn += c.x[i] * c.y[(i + 1) % 4] - c.x[(i + 1) % 4] * c.y[i];
  if (std::fabs(turn) < 1.0f) return false;
  const float inside = turn > 0.0f ? 1.0f : -1.0f;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    if (inside * ((c.x[j] - c.x[i]) * (y - c.y[i]) - (c.y[j] - c.y[i]) * (x - c.x[i])) < 0.0f) return false;
  }
  return true;
}

// The disc's arcs less the middle that the cover holding its centre hides. Each arc is
// drawn as wedges narrower than half a turn: a wedge's corners are its fan triangles'
// rim points and, on its two rays, the points where the rays leave the cover. The chord
// between those two lies inside the (convex) cover, so what is left out is drawn over,
// and the wedge is convex. A ray's point is shared by the wedges on both its sides. The
// wedges are split further only where the pixels left out pay for the added triangle.
// False (nothing queued) when no cover holds the centre or the cut does not pay.
bool QueueDiscLessCovered(float cx, float cy, float outer, const GUI_BS_HealthDisc::Arc* arcs, int n,
                          const std::vector<const Cover*>& covers) {
  constexpr float kDegToRad = 3.14159265358979f / 180.0f;
  const CoveredPart* hole = nullptr;
  float holeArea = 0.0f;
  for (const Cover* c : covers) {
    if (!Holds(c->part, cx, cy)) continue;
    const float area = (c->right - c->left) * (c->bottom - c->top);
    if (!hole || area > holeArea) hole = &c->part, holeArea = area;
  }
  if (!hole || n <= 0) return false;
  static std::vector<float> rayX, rayY, reach, angle, enter, rim, rimAt;  // one thread draws
  static std::vector<int> firstRay, chain;
  rayX.clear(), rayY.clear(), reach.clear(), angle.clear(), firstRay.clear();
  // Every arc's rays clockwise, an arc's last ray being the next arc's first.
  for (int i = 0; i < n; ++i) {
    const int k0 = arcs[i].triangles;
    if (k0 < 1) return false;
    const float step = arcs[i].sweep / float(k0);
    firstRay.push_back(int(rayX.size()) - (i > 0 ? 1 : 0));
    for (int k = i > 0 ? 1 : 0; k <= k0; ++k) {
      const float deg = k == k0 ? arcs[i].from + arcs[i].sweep : arcs[i].from + step * float(k);
      const float a = deg * kDegToRad;
      rayX.push_back(std::sin(a));
      rayY.push_back(-std::cos(a));
      angle.push_back(deg);
      float in = 0.0f, out = 0.0f;
      if (!RayInside(*hole, cx, cy, rayX.back(), rayY.back(), &in, &out)) return false;
      // A pixel short of the rim at most: the wedge keeps its rim points apart.
      reach.push_back(std::min(out, outer - 1.0f));
      if (!(reach.back() >= 1.0f)) return false;
    }
  }
  firstRay.push_back(int(rayX.size()) - 1);
  const size_t rays = rayX.size(), segments = rays - 1, m = covers.size();
  // Where a cover holding both rim points of a triangle begins on its rays: that part of
  // the rim is left out too (a neighbour's hull over the disc). Per ray and cover, where
  // the cover holding the rim begins (-1: it does not); per triangle, the nearest start.
  enter.assign(rays * m, -1.0f);
  for (size_t k = 0; k < rays; ++k)
    for (size_t h = 0; h < m; ++h) {
      float in, out;
      if (RayInside(covers[h]->part, cx, cy, rayX[k], rayY[k], &in, &out) && in <= outer && out >= outer)
        enter[k * m + h] = in;
    }
  rim.assign(segments, 0.0f);
  for (size_t j = 0; j < segments; ++j) {
    float best = outer * 2.0f;
    for (size_t h = 0; h < m; ++h) {
      const float p = enter[j * m + h], q = enter[(j + 1) * m + h];
      if (p >= 0.0f && q >= 0.0f) best = std::min(best, p + q);
    }
    rim[j] = best;  // above 2 x outer: no cover holds the rim
  }
  // Per ray the farther of its two triangles' starts, inside both their covers (the
  // first and last rays are the same ray round the full circle); within half a pixel of
  // the rim it is the rim.
  rimAt.assign(rays, outer);
  for (size_t k = 0; k < rays; ++k) {
    const size_t before = k > 0 ? k - 1 : segments - 1, after = k < segments ? k : 0;
    float start = 0.0f;
    for (size_t j : {before, after}) {
      if (rim[j] > outer * 2.0f) {
        start = outer;
        break;
      }
      float need = outer;
      for (size_t h = 0; h < m; ++h) {
        const float p = enter[j * m + h], q = enter[(j + 1) * m + h];
        if (p >= 0.0f && q >= 0.0f && p + q == rim[j]) {
          need = enter[k * m + h];
          break;
        }
      }
      start = std::max(start, need);
    }
    rimAt[k] = start >= outer - 0.5f ? outer : std::max(reach[k], start);
  }
  // A triangle with its rim cut is drawn as the band between its rays' two points;
  // runs of the others as wedges.
  auto banded = [&](int j) { return rimAt[size_t(j)] < outer || rimAt[size_t(j) + 1] < outer; };
  // The pixels the wedge between rays a and b leaves out.
  auto saved = [&](int a, int b) {
    return 0.5f * reach[size_t(a)] * reach[size_t(b)] *
           std::fabs(rayX[size_t(a)] * rayY[size_t(b)] - rayY[size_t(a)] * rayX[size_t(b)]);
  };
  // Per arc, the rays its wedges meet on: from the first, the farthest ray less than half
  // a turn on; then a wedge is split at its middle ray while that pays. A band is a
  // "wedge" of one triangle marked by a negative end.
  chain.clear();
  int cutTriangles = 0, fanTriangles = 0;
  float savedPixels = 0.0f;
  for (int i = 0; i < n; ++i) {
    const int first = firstRay[size_t(i)], last = firstRay[size_t(i) + 1];
    fanTriangles += last - first;
    for (int at = first; at < last;) {
      if (banded(at)) {
        const float sine =
            std::fabs(rayX[size_t(at)] * rayY[size_t(at) + 1] - rayY[size_t(at)] * rayX[size_t(at) + 1]);
        savedPixels += 0.5f * sine *
                       (outer * outer - rimAt[size_t(at)] * rimAt[size_t(at) + 1] +
                        reach[size_t(at)] * reach[size_t(at) + 1]);
        if (rimAt[size_t(at)] > reach[size_t(at)] || rimAt[size_t(at) + 1] > reach[size_t(at) + 1])
          cutTriangles += 2;
        chain.push_back(i), chain.push_back(at), chain.push_back(-(at + 1) - 1);
        ++at;
        continue;
      }
      int end = at + 1;
      while (end < last && !banded(end)) ++end;
      const size_t from = chain.size() + 1;
      chain.push_back(i), chain.push_back(at);
      for (int a = at; a < end;) {
        int next = a + 1;
        while (next < end && angle[size_t(next) + 1] - angle[size_t(a)] < 170.0f) ++next;
        chain.push_back(next);
        a = next;
      }
      for (size_t w = from; w + 1 < chain.size();) {
        const int a = chain[w], b = chain[w + 1];
        const int mid = (a + b) / 2;
        if (b - a >= 2 && saved(a, mid) + saved(mid, b) - saved(a, b) > kTrianglePixels) {
          chain.insert(chain.begin() + std::ptrdiff_t(w) + 1, mid);
          continue;
        }
        ++w;
      }
      for (size_t w = from; w + 1 < chain.size(); ++w) {
        const int a = chain[w], b = chain[w + 1];
        cutTriangles += b - a + 1;  // b - a + 3 corners, a fan from the first
        savedPixels += saved(a, b);
      }
      chain.back() = -chain.back() - 1;  // the run ends
      at = end;
    }
  }
  if (kTrianglePixels * float(cutTriangles - fanTriangles) >= savedPixels) return false;
  // Each run: its arc, its rays, the last one negative.
  for (size_t r = 0; r < chain.size();) {
    const uint32_t colour = arcs[chain[r]].colour;
    size_t e = r + 1;
    while (chain[e] >= 0) ++e;
    const int lastRay = -chain[e] - 1;
    for (size_t w = r + 1; w < e; ++w) {
      const int a = chain[w], b = w + 1 < e ? chain[w + 1] : lastRay;
      // A band the covers take whole.
      if (b == a + 1 && rimAt[size_t(a)] <= reach[size_t(a)] && rimAt[size_t(b)] <= reach[size_t(b)])
        continue;
      GVertex corner[96];
      int count = 0;
      auto add = [&](int ray, float d) {
        GVertex v;
        v.x = cx + rayX[size_t(ray)] * d;
        v.y = cy + rayY[size_t(ray)] * d;
        v.colour = colour;
        corner[count++] = v;
      };
      // The wedge's corners round its edge: the inner point on ray a, the rim points (a
      // band's cut ones), the inner point on ray b; a fan from the first, two triangles
      // to a quad and the odd one alone.
      add(a, reach[size_t(a)]);
      for (int k = a; k <= b && count < 94; ++k) add(k, rimAt[size_t(k)]);
      add(b, reach[size_t(b)]);
      for (int i = 1; i + 1 < count; i += 2) {
        if (i + 2 < count) {
          const GVertex q[4] = {corner[i], corner[i + 1], corner[0], corner[i + 2]};
          HudQuad(q);
        } else {
          HudTriangle(corner[i].x, corner[i].y, corner[i + 1].x, corner[i + 1].y, corner[0].x, corner[0].y,
                      colour);
        }
      }
    }
    r = e + 1;
  }
  return true;
}

// ---- Discs as polygons ----
// Each disc is one small polygon whose pixels pick their arc's colour in a shader: a pie
// of arcs costs the software rasteriser's drawing thread a set-up for each of its many
// triangles, the polygon a few.
constexpr const char* kDiscShader = "data/shaders/healthdisc.fx";

// The discs' shader, when the device runs shaders and it was built; null otherwise (the
// discs are then drawn as fans of triangles).
GShaderEffect* DiscShader() {
  if (!GetRenderDevice().ShaderSupport()) return nullptr;
  GUI_ShaderManager& shaders = GetShaderManager();
  const auto& listed = shaders.Effects();
  if (std::none_of(listed.begin(), listed.end(), [](const auto& r) { return r && r->name == kDiscShader; }))
    return nullptr;
  GShaderEffect* fx = shaders.GetShader(kDiscShader);
  return fx && fx->effect ? fx : nullptr;
}

// The discs queued this frame: three corners a triangle.
std::vector<GVertex2>& DiscShapes() {
  static std::vector<GVertex2> shapes;  // one thread draws
  return shapes;
}

// A triangle of a disc weighs as many pixels: the software rasteriser sets up and bins
// each on the drawing thread (about a microsecond), while its threads share the pixels.
constexpr float kDiscTrianglePixels = 100.0f;

// The sides of the polygon a disc of radius r (pixels of its target) is drawn in: a
// square covers 27% more than the circle, more sides cover less but each two more
// triangles; the fewest pixels and triangles by their weight.
int DiscSides(float r) {
  int best = 4;
  float bestCost = 0.0f;
  for (int n : {4, 6, 8, 12, 16}) {
    const float h = r + 0.5f;
    const float cost = float(n) * kDiscTrianglePixels + float(n) * std::tan(3.14159265f / float(n)) * h * h;
    if (n == 4 || cost < bestCost) best = n, bestCost = cost;
  }
  return best;
}

// Whether a point p of a half disc (p from the centre over the radius, screen y down)
// lies before the end of an arc ending `deg` degrees clockwise from the top, as a value
// above 0: within the half (0 to 180 degrees the right, 180 to 360 the left) the cross
// product of p and the end's direction, which grows linearly across the half and so is
// drawn as the corners' values; an end outside the half is before or after all of it.
float Ahead(float px, float py, float deg, bool right) {
  const float from = right ? 0.0f : 180.0f;
  if (deg <= from) return -4.0f;
  if (deg >= from + 180.0f) return 4.0f;
  const float a = deg * 3.14159265358979f / 180.0f;
  return px * -std::cos(a) - py * std::sin(a);
}

// One disc of radius r round (cx, cy), drawn in a polygon round the circle (`scale`: the
// target's pixels to a screen pixel) cut down its middle: the first three of its colours
// end at ends[0..2] degrees from the top, the fourth fills the rest. A pixel on the cut
// falls to the right half, whose turns start at the top.
void QueueDiscShape(float cx, float cy, float r, const float ends[3], float scale = 1.0f) {
  if (!(r > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
  const int sides = DiscSides(r * scale);
  // Half a pixel past the rim: every pixel whose centre lies within the circle is inside;
  // the sides touch that circle, the top and bottom ones in their middles.
  const float apothem = r + 0.5f / scale;
  const float h = apothem / std::cos(3.14159265f / float(sides));
  std::vector<GVertex2>& q = DiscShapes();
  for (const bool right : {true, false}) {
    // The half's outline: the top of the cut, its corners clockwise, the bottom of the cut.
    GVertex2 corner[10];
    int count = 0;
    auto add = [&](float dx, float dy) {
      GVertex2& c = corner[count++];
      c.x = cx + dx;
      c.y = cy + dy;
      c.colour = 0xFFFFFFFFu;
      const float px = dx / r, py = dy / r;
      c.u = px;
      c.v = py;
      c.u2 = Ahead(px, py, ends[0], right);
      c.v2 = Ahead(px, py, ends[1], right);
      c.z = Ahead(px, py, ends[2], right);
    };
    add(0.0f, right ? -apothem : apothem);
    for (int k = 0; k < sides / 2; ++k) {
      const float a = (float(k + (right ? 0 : sides / 2)) + 0.5f) * 2.0f * 3.14159265f / float(sides);
      add(std::sin(a) * h, -std::cos(a) * h);
    }
    add(0.0f, right ? apothem : -apothem);
    // Wide triangles: the first on the ends and the middle corner, then the parts beside it.
    struct Span {
      int a, b;
    };
    Span spans[10];
    int open = 0;
    spans[open++] = {0, count - 1};
    while (open > 0) {
      const Span sp = spans[--open];
      if (sp.b - sp.a < 2) continue;
      const int m = (sp.a + sp.b) / 2;
      for (int i : {sp.a, m, sp.b}) q.push_back(corner[i]);
      spans[open++] = {sp.a, m};
      spans[open++] = {m, sp.b};
    }
  }
}

// A whole disc (no arc ends: every corner of both halves takes the same values) in the
// same polygon, drawn as one fan of its corners: two triangles fewer than its halves, for
// the same pixels. The light map's discs, each a few of its pixels across, are mostly
// squares: two triangles instead of four.
void QueueWholeDiscShape(float cx, float cy, float r, float scale) {
  if (!(r > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
  const int sides = DiscSides(r * scale);
  const float apothem = r + 0.5f / scale;
  const float h = apothem / std::cos(3.14159265f / float(sides));
  const float whole = Ahead(0.0f, 0.0f, 360.0f, true);
  GVertex2 corner[16];
  for (int k = 0; k < sides; ++k) {
    const float a = (float(k) + 0.5f) * 2.0f * 3.14159265f / float(sides);
    GVertex2& c = corner[k];
    c.x = cx + std::sin(a) * h;
    c.y = cy - std::cos(a) * h;
    c.colour = 0xFFFFFFFFu;
    c.u = (c.x - cx) / r;
    c.v = (c.y - cy) / r;
    c.u2 = c.v2 = c.z = whole;
  }
  std::vector<GVertex2>& q = DiscShapes();
  for (int k = 1; k + 1 < sides; ++k)
    for (int i : {0, k, k + 1}) q.push_back(corner[i]);
}

// Draws the queued discs in one call with the arcs' four colours; false (nothing drawn,
// the queue kept) without the shader.
bool DrawDiscShapes(GShaderEffect* fx, const uint32_t colours[4]) {
  std::vector<GVertex2>& q = DiscShapes();
  if (q.empty()) return true;
  if (!fx) return false;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  D3DEngine& e = GetRenderDevice();
  e.SetTexture(nullptr);
  e.MarkBlendDirty();
  e.SetNormalBlend();
  static const char* const kNames[4][4] = {{"c0r", "c0g", "c0b", "c0a"},
                                           {"c1r", "c1g", "c1b", "c1a"},
                                           {"c2r", "c2g", "c2b", "c2a"},
                                           {"c3r", "c3g", "c3b", "c3a"}};
  for (int i = 0; i < 4; ++i)
    for (int ch = 0; ch < 4; ++ch) {
      // Red, green, blue, alpha of 0xAARRGGBB.
      const int shift = ch == 3 ? 24 : 16 - 8 * ch;
      fx->SetVariable(kNames[i][ch], float(colours[i] >> shift & 0xFFu) / 255.0f);
    }
  fx->Begin();
  e.DrawVertices(platform::PrimitiveType::TriangleList, int(q.size() / 3), q.data(), int(sizeof(GVertex2)));
  fx->End();
  q.clear();
  return true;
}

// The ends of the green, red and blue arcs (degrees from the top) of a disc's arcs.
void ArcEnds(const GUI_BS_HealthDisc::Arc* arcs, int n, float ends[3]) {
  const uint32_t colours[3] = {GUI_BS_HealthDisc::kGreen, GUI_BS_HealthDisc::kRed, GUI_BS_HealthDisc::kBlue};
  float at = 0.0f;
  int k = 0;
  for (int c = 0; c < 3; ++c) {
    if (k < n && arcs[k].colour == colours[c]) {
      at = arcs[k].from + arcs[k].sweep;
      ++k;
    }
    ends[c] = at;
  }
  // No lost arc: the blue (or the last shown) reaches round.
  if (k == n) ends[2] = 360.0f;
}

// The shader for this frame's discs (looked up once per layer).
GShaderEffect*& FrameDiscShader() {
  static GShaderEffect* fx = nullptr;
  return fx;
}
}  // namespace

bool GUI_BS_HealthDisc::Draw(const HudLiveUnits& live, const SIM_BattleUnit* unit, bool* drawn) {
  if (drawn) *drawn = false;
  if (!HudUnitShowable(live, unit)) return false;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  if (map.IsOffScreen(unit->x, unit->y, 200.0f)) return true;
  GUI_BS_HealthDisc disc(unit);
  const SIM_ModuleManager* m = unit->moduleManager.get();
  if (!m) return true;
  std::array<Arc, 4> arcs;
  const int n = disc.Arcs(m->healthFraction, m->armourFraction, m->shieldFraction, map.zoom, arcs);
  float sx, sy;
  HudWorldToScreen(unit->x, unit->y, &sx, &sy);
  // The unit's own opaque art, drawn later, covers the middle of its disc: only what lies
  // round it would show.
  const float outer = disc.radius * map.zoom;
  static std::vector<const Cover*> covers;
  covers.clear();
  if (DiscCutMayPay(outer)) CoversNear(unit, sx, sy, outer, &covers);
  if (covers.empty() || !QueueDiscLessCovered(sx, sy, outer, arcs.data(), n, covers)) {
    if (FrameDiscShader() && n > 0) {
      float ends[3];
      ArcEnds(arcs.data(), n, ends);
      QueueDiscShape(sx, sy, outer, ends);
    } else {
      for (int i = 0; i < n; ++i)
        HudSector(sx, sy, outer, arcs[i].from, arcs[i].sweep, arcs[i].triangles, arcs[i].colour);
    }
  }
  if (drawn) *drawn = n > 0;
  return true;
}

bool HealthDiscWanted(const SIM_BattleUnit* unit, bool showHealth) {
  // A squad has no picture of its own (its soldiers carry the discs), and a unit without
  // a visual is not on the battlefield to be looked at.
  return unit && unit->IsSingleUnit() && unit->visual && (showHealth || unit->selected);
}

int DrawHealthDiscs() {
  const BattleViewFlags& flags = GetBattleViewFlags();
  if (!flags.showHud || !BattleExists() || !GetBattle().playerArmy) return 0;
  const SIM_BattleArmy* army = GetBattle().playerArmy;
  const HudLiveUnits& live = RefreshedLiveUnits();
  std::vector<const SIM_BattleUnit*> shown;
  // The units layer draws over the discs: what its opaque layers cover is left out of them.
  // Gathered only when some disc is large enough for its cut to pay.
  std::vector<Cover>& covers = FrameCovers();
  covers.clear();
  float largest = 0.0f;
  for (const SIM_BattleUnit* u : army->allUnits)
    if (HealthDiscWanted(u, flags.showHealth)) largest = std::max(largest, GUI_BS_HealthDisc(u).radius);
  if (DiscCutMayPay(largest * GUI_BS_Map::Instance().zoom))
    for (GUI_BS_Unit* visual : GUI_BS_UnitManager::Instance().units)
      if (visual && !visual->sprites.empty()) AddCovers(visual, &covers);
  GShaderEffect* fx = DiscShader();
  FrameDiscShader() = fx;
  DiscShapes().clear();
  HudBeginKind(nullptr, 0);
  for (const SIM_BattleUnit* u : army->allUnits) {
    if (!HealthDiscWanted(u, flags.showHealth)) continue;
    bool drawn = false;
    GUI_BS_HealthDisc::Draw(live, u, &drawn);
    if (drawn) shown.push_back(u);
  }
  HudEndKind();
  const uint32_t colours[4] = {GUI_BS_HealthDisc::kGreen, GUI_BS_HealthDisc::kRed, GUI_BS_HealthDisc::kBlue,
                               GUI_BS_HealthDisc::kLost};
  DrawDiscShapes(fx, colours);
  FrameDiscShader() = nullptr;
  covers.clear();
  const int shownCount = int(shown.size());
  // At night each disc also lights its ground: one white disc into the light map, drawn
  // with the rest of what the frame puts there (the units shown live through the frame).
  if (!shown.empty() && LightmapEnabled())
    QueueLightMapDraw([shown = std::move(shown)] {
      GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
      if (!pp.BeginLightmapDraw()) return;
      const float zoom = GUI_BS_Map::Instance().zoom;
      GShaderEffect* fx = DiscShader();
      if (fx) {
        // One white polygon a disc.
        DiscShapes().clear();
        // The light map is smaller than the screen: its polygons fit its own pixels.
        const float scale = std::clamp(pp.lightMapScale, 0.05f, 1.0f);
        for (const SIM_BattleUnit* u : shown) {
          float sx, sy;
          HudWorldToScreen(u->x, u->y, &sx, &sy);
          QueueWholeDiscShape(sx, sy, GUI_BS_HealthDisc(u).radius * zoom, scale);
        }
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        DrawDiscShapes(fx, white);
        GetRenderDevice().SetNormalBlend();
      } else {
        HudBeginKind(nullptr, 0);
        // The light map is smaller than the screen: its rims need only its own pixels' segments.
        const float mapZoom = zoom * std::clamp(pp.lightMapScale, 0.05f, 1.0f);
        for (const SIM_BattleUnit* u : shown) {
          GUI_BS_HealthDisc disc(u);
          float sx, sy;
          HudWorldToScreen(u->x, u->y, &sx, &sy);
          HudSector(sx, sy, disc.radius * zoom, 0.0f, 360.0f, disc.RimSegments(mapZoom), 0xFFFFFFFFu);
        }
        HudEndKind();
      }
      pp.RestoreTempRT();
    });
  return shownCount;
}

void DrawDamageNumbers() {
  GUI_BS_DamageFeedbackPool& pool = GUI_BS_DamageFeedbackPool::Instance();
  if (pool.ActiveCount() == 0) return;
  const HudLiveUnits& live = RefreshedLiveUnits();
  pool.Draw(live, HudBattleFrameMs());
}

void DrawFloatingTexts() { GUI_BS_FloatingTexts::Instance().Draw(HudBattleFrameMs()); }
