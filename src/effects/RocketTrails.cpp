#include "effects/RocketTrails.h"

#include <algorithm>
#include <cmath>

#include "battle/Battle.h"
#include "battle/MissileLauncher.h"
#include "battle/Projectiles.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/ShownArt.h"
#include "effects/EffectsCommon.h"
#include "effects/FixedBlockPool.h"
#include "effects/HeatEmitters.h"
#include "engine/D3DEngine.h"
#include "engine/Random.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
// A pooled missile that jumps further than this in one frame has been fired again.
constexpr float kRelaunchJump = 400.0f;
// A trail's puffs overlap many deep, so their rims are left out only where a puff moves
// no pixel by more than this.
constexpr float kPuffRimLevels = 0.6f;

// The software rasteriser shades whole 4x4-pixel blocks per triangle. A puff cut to its
// outline is three bands, six triangles: the blocks along each of the two band seams are
// shaded twice (four pixels for every pixel of the puff's side), and every triangle costs
// the binning thread. A soft puff's corners hold little: they pay only on a large puff.
constexpr float kSeamPixelsPerSidePixel = 8.0f;
// Below this side (pixels) no corner cut of a puff can beat its seams.
constexpr float kSmallestCutPuff = 48.0f;

// Out beyond the default zoom a trail's puffs lie a pixel or two apart and overlap many
// deep, and each puff's own shape is lost in the stack: the trail shows as a soft band.
// Every puff drawn is two triangles, and a software renderer sets each triangle up on the
// drawing thread at the cost of a hundred-odd pixels; and every pixel of every layer of
// the stack is shaded. There the trail is drawn as that band: through the middle of each
// drawn puff's group (it stands for the 1, 2, 4 or 8 laid from it on) to the next, one
// quad for each straight stretch, each meeting the next edge to edge, so each pixel is
// shaded once. The same puffs are drawn frame to frame (by the
// order they were laid, not a moving count), so nothing flickers; a puff stands for no
// fewer puffs as it ages, and a band piece ends at the next puff drawn, so every puff is
// drawn for once.
constexpr float kThinBelowZoom = 1.0f;
// A group spans at most this many sides of a puff of mean size at its age, so the trail
// keeps its width's wobble and its bends; and at most this many pixels.
constexpr float kGroupOfSides = 2.0f;
constexpr float kLongestGroupPixels = 16.0f;
constexpr int kMostPuffsForOne = 8;
// Only which of every 2, 4 or 8 a puff is matters, so the laying order counts round 8.
constexpr int kLaidCycle = kMostPuffsForOne;
constexpr float kMeanPuffHalfSide = 3.1f;
// The band is the sheet's puff in this cell cut through its middle row and drawn across the
// trail, this many of its puffs' half sides wide (their root mean square): measured against
// the puffs laid whole, as wide and as bright.
constexpr int kBandCell = 15;
constexpr float kBandHalfOfHalfSide = 1.1f;
// The band's two ends reach this many of its half widths past the end puffs' centres, as
// wide as there: cut square, a pixel or two of its width past the end puffs, where the
// missile's flare or the smoke's fade covers them.
constexpr float kBandEndReach = 0.5f;
// A point of the trail lies under `deep` puffs of alpha a, each holding about this much
// smoke (their texels' mean along a line through them): its opacity is 1 - e^-(a x the
// smoke). The band at full alpha matches fresh puffs (measured); fainter ones it matches
// at their opacity against the fresh ones', a seventh more (one middle row thins less than
// the many rows of the stack: measured). Never more than opaque.
constexpr float kSmokeOfPuff = 0.3f;
constexpr float kFaintBandGain = 1.15f;
float BandAlpha(float a, float deep) {
  const float fresh = kSmokeOfPuff * deep;
  return std::clamp(kFaintBandGain * (1.0f - std::exp(-a * fresh)) / (1.0f - std::exp(-fresh)), 0.0f, 1.0f);
}

// How many consecutive puffs one drawn puff of this age stands for at this zoom.
int PuffStride(float zoom, float age) {
  if (!(zoom < kThinBelowZoom)) return 1;
  const float side = 2.0f * kMeanPuffHalfSide * (1.0f + 2.0f * age / SmokePuff::kLifeMs);
  const float longest = std::min(kGroupOfSides * side, kLongestGroupPixels / zoom);
  int n = 1;
  while (n < kMostPuffsForOne && float(2 * n) * GUI_BS_RocketTrail::kSpacing <= longest) n *= 2;
  return n;
}

float FrameMs() { return EffectsFrameMs(); }

// True when leaving out the empty corners and rim of the puff's cell saves more pixels
// than the extra seams cost.
bool CornersPay(const GVertex* q, platform::Texture* texture, int rim) {
  if (!texture) return false;
  // A puff stretched along its trail is a parallelogram: the bands' seams run along its
  // first edge.
  const float side = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
  const float area = std::abs((q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x));
  if (area < kSmallestCutPuff * kSmallestCutPuff) return false;
  const ShownOutline o = ShownOutlineOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, rim, 1);
  const ShownPart& b = o.box;
  float kept = std::max(0.0f, b.right - b.left) * std::max(0.0f, b.bottom - b.top);
  for (float leg : o.cut) kept -= 0.5f * (leg / o.texelsAcross) * (leg / o.texelsDown);
  const float saved = (1.0f - kept) * area;
  return saved > kSeamPixelsPerSidePixel * side;
}
}  // namespace

// ---- Puffs ----

bool SmokePuff::InView() const { return !GUI_BS_Map::Instance().IsOffScreen(x, y, 8.0f); }

bool SmokePuff::SpanInView() const {
  if (spanX == 0.0f && spanY == 0.0f) return InView();
  return !GUI_BS_Map::Instance().IsOffScreen(x + 0.5f * spanX, y + 0.5f * spanY,
                                             8.0f + 0.5f * std::hypot(spanX, spanY));
}

void SmokePuff::Start(float px, float py) {
  x = px;
  y = py;
  angle = 360.0f * EffectsRandomFloat();
  alive = true;
  size = 2.2f + 1.8f * EffectsRandomFloat();
  age = 0.0f;
  driftX = EffectsRandomFloat() * 0.0028f - 0.0014f;
  driftY = EffectsRandomFloat() * 0.0028f - 0.0014f;
  alpha = 1.0f;
  spanX = spanY = 0.0f;
}

void SmokePuff::Update(float e) {
  if (!alive) return;
  age += e;
  if (age > kLifeMs) {
    alive = false;
    return;
  }
  alpha = age <= 1000.0f ? 1.0f : std::clamp(1.0f - (age - 1000.0f) / 2500.0f, 0.0f, 1.0f);
  stride = PuffStride(GUI_BS_Map::Instance().zoom, age);
  if (!InView() || !quad) return;
  x += driftX * e;
  y += driftY * e;
  // A puff drawn as a piece of band is shaped by its trail, which knows its neighbours.
  if (stride > 1) return;
  spanX = spanY = 0.0f;
  Shape();
}

float SmokePuff::HalfSide() const { return size * (1.0f + 2.0f * age / kLifeMs); }

void SmokePuff::Shape() {
  if (!quad) return;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float w = HalfSide();
  const float a = angle * kDegToRad;
  const float A = w * std::cos(a) * map.zoom, B = w * std::sin(a) * map.zoom;
  const float X = (x - map.viewLeft) * map.zoom, Y = (y - map.viewTop) * map.zoom;
  const float ox[4] = {-A + B, A + B, -A - B, A - B};
  const float oy[4] = {-A - B, -A + B, A - B, A + B};
  const uint32_t colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    quad[i].x = X + ox[i];
    quad[i].y = Y + oy[i];
    quad[i].colour = colour;
    // Its own cell, whole (a piece of band samples another).
    quad[i].u = cellU + (i % 2 ? 0.25f : 0.0f);
    quad[i].v = cellV + (i / 2 ? 0.25f : 0.0f);
  }
}

void SmokePuff::Draw() const {
  if (!alive || !quad || !SpanInView()) return;
  // A fading puff's rim is lost under its own fade; one faded out shows nothing at all.
  // The rest is drawn whole, or cut to its outline where that is cheaper.
  const int rim = UnseenTexelAlpha(float(quad[0].colour >> 24) / 255.0f, kPuffRimLevels);
  if (rim >= 255) return;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  CLoadedTexture* texture = vb.CurrentTexture();
  if (CornersPay(quad, texture ? texture->Texture() : nullptr, rim))
    QueueTightOctagon(quad, texture ? texture->Texture() : nullptr, rim);
  else
    vb.AddVertices(quad, 4);
}

// ---- Trails ----

GUI_BS_RocketTrail::GUI_BS_RocketTrail() {
  for (int i = 0; i < kPuffs; ++i) {
    GVertex* q = &quads[size_t(i) * 4];
    const int c = EffectsRand() % 16;
    const float u = float(c % 4) * 0.25f, v = float(c / 4) * 0.25f;
    const float us[4] = {u, u + 0.25f, u, u + 0.25f};
    const float vs[4] = {v, v, v + 0.25f, v + 0.25f};
    for (int k = 0; k < 4; ++k) {
      q[k].z = 0.0f;
      q[k].rhw = 1.0f;
      q[k].colour = 0xFFFFFFFFu;
      q[k].u = us[k];
      q[k].v = vs[k];
    }
    puffs[size_t(i)].quad = q;
    puffs[size_t(i)].cellU = u;
    puffs[size_t(i)].cellV = v;
  }
}

void GUI_BS_RocketTrail::Start(const SIM_Missile* followed) {
  missile = followed;
  accumulator = 0.0f;
  inUse = true;
  next = 0;
  // Counted from its first puff, which is drawn at every stride: far out the trail starts
  // where its smoke does.
  laid = 0;
  waitingForFirstPuff = true;
  lastX = followed ? followed->x : 0.0f;
  lastY = followed ? followed->y : 0.0f;
  launchX = followed ? followed->launchX : 0.0f;
  launchY = followed ? followed->launchY : 0.0f;
  for (SmokePuff& p : puffs) p.alive = false;
  recent = 0;
}

void GUI_BS_RocketTrail::Advance(float d) {
  accumulator += d;
  const float heading = missile ? missile->heading * kDegToRad : 0.0f;
  const float sx = std::sin(heading), sy = -std::cos(heading);
  float s = 0.0f;
  if (accumulator > kSpacing) {
    do {
      s += kSpacing;
      puffs[size_t(next)].Start(lastX + sx * s, lastY + sy * s);
      puffs[size_t(next)].order = laid;
      laid = (laid + 1) % kLaidCycle;
      next = (next + 1) % kPuffs;
      recent = std::min(recent + 1, kPuffs);
      waitingForFirstPuff = false;
    } while (s < accumulator - kSpacing);
  }
  accumulator -= s;
  if (missile) {
    lastX = missile->x;
    lastY = missile->y;
  }
}

template <typename Visit>
void GUI_BS_RocketTrail::ForRecentSlots(Visit visit) {
  // The recent puffs' slots in slot order (the order they are drawn in): the ring's
  // part before `next`, and its end when they wrap round it.
  const int first = (next - recent + kPuffs) % kPuffs;
  if (recent >= kPuffs) {
    for (int i = 0; i < kPuffs; ++i) visit(i);
  } else if (first <= next) {
    for (int i = first; i < next; ++i) visit(i);
  } else {
    for (int i = 0; i < next; ++i) visit(i);
    for (int i = first; i < kPuffs; ++i) visit(i);
  }
}

void GUI_BS_RocketTrail::Draw(float e) {
  if (!inUse) return;
  // Every puff lives as long and they are laid in turn, so the living ones are the most
  // recent: only those slots are visited, not the whole ring (a trail's ring is larger
  // than the caches, and most trails are short).
  ForRecentSlots([this, e](int i) { puffs[size_t(i)].Update(e); });
  while (recent > 0 && !puffs[size_t((next - recent + kPuffs) % kPuffs)].alive) --recent;
  const bool anyAlive = recent > 0;
  // Far out every drawn puff's band values first: each piece of band reaches the next's.
  ForRecentSlots([this](int i) { puffs[size_t(i)].prevDrawn = puffs[size_t(i)].nextDrawn = -1; });
  ForRecentSlots([this](int i) {
    const SmokePuff& p = puffs[size_t(i)];
    if (p.alive && p.stride > 1 && p.order % p.stride == 0) MeasureGroup(i);
  });
  ForRecentSlots([this](int i) {
    SmokePuff& p = puffs[size_t(i)];
    if (!p.alive || p.order % p.stride != 0) return;
    if (p.stride > 1 && (p.nextDrawn >= 0 || p.prevDrawn >= 0 || p.spanX != 0.0f || p.spanY != 0.0f)) {
      // Drawn with the rest of its band, from the oldest drawn puff of it.
      if (p.prevDrawn < 0) DrawBand(i);
      return;
    }
    // A lone puff, or one from the default zoom in: whole.
    if (p.stride > 1) {
      p.spanX = p.spanY = 0.0f;
      p.Shape();
    }
    p.Draw();
  });
  if (!anyAlive && !waitingForFirstPuff) {
    inUse = false;
    missile = nullptr;
  }
}

void GUI_BS_RocketTrail::MeasureGroup(int leader) {
  SmokePuff& p = puffs[size_t(leader)];
  // The puffs laid after it, in the next slots of the ring, up to the last laid so far or
  // the next one drawn (a younger puff may stand for fewer).
  int members = 1;
  float squares = p.HalfSide() * p.HalfSide(), alphas = p.alpha, sumX = p.x, sumY = p.y;
  for (int j = 1; j <= p.stride; ++j) {
    const int slot = (leader + j) % kPuffs;
    // The slot the next puff goes into holds the oldest, if any.
    if (slot == next) break;
    const SmokePuff& q = puffs[size_t(slot)];
    if (!q.alive || q.age > p.age || q.order != (p.order + j) % kLaidCycle) break;
    if (q.order % q.stride == 0) {
      p.nextDrawn = slot;
      puffs[size_t(slot)].prevDrawn = leader;
      break;
    }
    squares += q.HalfSide() * q.HalfSide();
    alphas += q.alpha;
    sumX += q.x;
    sumY += q.y;
    ++members;
  }
  const SmokePuff& last = puffs[size_t((leader + members - 1) % kPuffs)];
  p.spanX = last.x - p.x;
  p.spanY = last.y - p.y;
  // As wide as its puffs (the root mean square of their half sides), as opaque as the
  // puffs a point of the trail lies under: about a side's worth of them.
  p.bandX = sumX / float(members);
  p.bandY = sumY / float(members);
  const float w = std::sqrt(squares / float(members));
  p.bandHalf = kBandHalfOfHalfSide * w;
  p.bandAlpha = BandAlpha(alphas / float(members), std::max(1.0f, 2.0f * w / kSpacing));
}

namespace {
float Unit(float dx, float dy, float* ux, float* uy) {
  const float d = std::hypot(dx, dy);
  *ux = d > 0.0f ? dx / d : 0.0f;
  *uy = d > 0.0f ? dy / d : 0.0f;
  return d;
}
}  // namespace

void GUI_BS_RocketTrail::BandEnd(int slot, float* ex, float* ey) const {
  const SmokePuff& p = puffs[size_t(slot)];
  if (p.nextDrawn >= 0) {
    *ex = puffs[size_t(p.nextDrawn)].x;
    *ey = puffs[size_t(p.nextDrawn)].y;
    return;
  }
  // The newest piece reaches on past its last member, along the trail.
  float ux = 0.0f, uy = 0.0f;
  if (p.spanX != 0.0f || p.spanY != 0.0f)
    Unit(p.spanX, p.spanY, &ux, &uy);
  else if (p.prevDrawn >= 0)
    Unit(p.x - puffs[size_t(p.prevDrawn)].x, p.y - puffs[size_t(p.prevDrawn)].y, &ux, &uy);
  *ex = p.x + p.spanX + ux * kBandEndReach * p.bandHalf;
  *ey = p.y + p.spanY + uy * kBandEndReach * p.bandHalf;
}

namespace {
// A point of the band down its middle: its half width there (world units) and alpha.
struct BandNode {
  float x, y, half, alpha;
};
// One chain of a trail's band at a time (one thread draws): its points, then those kept.
std::array<BandNode, GUI_BS_RocketTrail::kPuffs + 2> g_bandNodes;
std::array<int, GUI_BS_RocketTrail::kPuffs + 2> g_bandKept;
std::array<float, GUI_BS_RocketTrail::kPuffs + 2> g_bandSmoothHalf;

// Where the band runs straight, one quad stands for many pieces: a software renderer
// sets up each triangle on the drawing thread at the price of a hundred-odd pixels, and a
// trail's pieces are a few pixels long. A point is left out when the straight piece past
// it puts it off by less than this (pixels, or of the band's half width there, the larger)
// and gives it its width within this much and its alpha within this much.
constexpr float kLeastOffPixels = 1.0f;
constexpr float kOffOfHalf = 0.35f;
constexpr float kWidthOff = 0.25f;
constexpr float kAlphaOff = 0.03f;
// A piece is drawn with its ends weighted by their widths, so its profile stays true from
// a narrow end to a wide one; its colour is weighted the same way, which the alpha check
// allows for. No more than this between the ends of one.
constexpr float kMostWidthRatio = 4.0f;

// True when one straight piece from node i to node j draws those between as they are.
bool OneStraightPiece(const BandNode* n, int i, int j, float zoom) {
  const BandNode& a = n[i];
  const BandNode& b = n[j];
  if (std::max(a.half, b.half) > kMostWidthRatio * std::min(a.half, b.half)) return false;
  float ux, uy;
  const float length = Unit(b.x - a.x, b.y - a.y, &ux, &uy);
  if (length <= 0.0f) return false;
  for (int k = i + 1; k < j; ++k) {
    const float dx = n[k].x - a.x, dy = n[k].y - a.y;
    const float t = (dx * ux + dy * uy) / length;
    if (!(t > 0.0f && t < 1.0f)) return false;
    const float half = a.half + t * (b.half - a.half);
    const float slack = std::max(kLeastOffPixels, kOffOfHalf * half * zoom);
    if (std::abs(dx * uy - dy * ux) * zoom > slack) return false;
    if (std::abs(n[k].half - half) * zoom > std::max(kLeastOffPixels, kWidthOff * half * zoom)) return false;
    // The piece's colour runs along it weighted by its width (see DrawBand; about, as the
    // kept points' widths are evened out there).
    const float wa = (1.0f - t) * a.half, wb = t * b.half;
    if (std::abs(n[k].alpha - (wa * a.alpha + wb * b.alpha) / (wa + wb)) > kAlphaOff) return false;
  }
  return true;
}
}  // namespace

int GUI_BS_RocketTrail::DrawBand(int first) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float z = map.zoom;
  // Down the middle: the oldest drawn puff's end reaching back past it; the middle of each
  // drawn puff's group after it; the newest one's end reaching on past its last member.
  const SmokePuff& oldest = puffs[size_t(first)];
  float ex, ey, ux, uy;
  BandEnd(first, &ex, &ey);
  if (Unit(ex - oldest.x, ey - oldest.y, &ux, &uy) <= 0.0f) return 0;
  BandNode* nodes = g_bandNodes.data();
  int n = 0;
  nodes[n++] = {oldest.x - ux * kBandEndReach * oldest.bandHalf,
                oldest.y - uy * kBandEndReach * oldest.bandHalf, oldest.bandHalf, oldest.bandAlpha};
  int last = first;
  for (int slot = oldest.nextDrawn; slot >= 0 && n < kPuffs; slot = puffs[size_t(slot)].nextDrawn) {
    const SmokePuff& p = puffs[size_t(slot)];
    nodes[n++] = {p.bandX, p.bandY, p.bandHalf, p.bandAlpha};
    last = slot;
  }
  BandEnd(last, &ex, &ey);
  nodes[n++] = {ex, ey, puffs[size_t(last)].bandHalf, puffs[size_t(last)].bandAlpha};
  // The longest straight pieces from the oldest end on.
  int* kept = g_bandKept.data();
  int pieces = 0;
  kept[0] = 0;
  for (int i = 0; i < n - 1;) {
    int j = i + 1;
    while (j + 1 < n && OneStraightPiece(nodes, i, j + 1, z)) ++j;
    kept[++pieces] = j;
    i = j;
  }
  // The groups' widths wobble from one to the next with their puffs' sizes: a piece drawn
  // at the widths of the two points it happens to end on would be as wide as those, not as
  // its puffs. Each kept point takes the mean width of the points along the pieces either
  // side of it. (The alpha follows the puffs' age and runs smoothly already.)
  float* smoothHalf = g_bandSmoothHalf.data();
  for (int k = 0; k <= pieces; ++k) {
    const int from = kept[std::max(0, k - 1)], to = kept[std::min(pieces, k + 1)];
    float half = 0.0f;
    for (int m = from; m <= to; ++m) half += nodes[m].half;
    smoothHalf[k] = half / float(to - from + 1);
  }
  for (int k = 0; k <= pieces; ++k) nodes[kept[k]].half = smoothHalf[k];
  // Across the band at each kept point, square to the band through the kept points either
  // side: each piece starts on the edge where the one before it ends.
  auto across = [&](int k, float* ax, float* ay) {
    const BandNode& before = nodes[kept[std::max(0, k - 1)]];
    const BandNode& after = nodes[kept[std::min(pieces, k + 1)]];
    Unit(after.x - before.x, after.y - before.y, ax, ay);
  };
  // The cell's middle row across the band.
  const float u0 = float(kBandCell % 4) * 0.25f, v = float(kBandCell / 4) * 0.25f + 0.125f;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  int queued = 0;
  for (int k = 0; k < pieces; ++k) {
    const BandNode& s = nodes[kept[k]];
    const BandNode& e = nodes[kept[k + 1]];
    const uint32_t c0 = uint32_t(s.alpha * 255.0f) << 24 | 0xFFFFFFu;
    const uint32_t c1 = uint32_t(e.alpha * 255.0f) << 24 | 0xFFFFFFu;
    if ((c0 | c1) >> 24 == 0) continue;
    const float reach = std::max(s.half, e.half);
    if (map.IsOffScreen(0.5f * (s.x + e.x), 0.5f * (s.y + e.y),
                        1.0f + reach + 0.5f * std::hypot(e.x - s.x, e.y - s.y)))
      continue;
    float ax, ay, bx, by;
    across(k, &ax, &ay);
    across(k + 1, &bx, &by);
    const float X0 = (s.x - map.viewLeft) * z, Y0 = (s.y - map.viewTop) * z;
    const float X1 = (e.x - map.viewLeft) * z, Y1 = (e.y - map.viewTop) * z;
    const float h0 = s.half * z, h1 = e.half * z;
    // A piece wider at one end than the other is a trapezoid: drawn as two triangles its
    // texture across would bend along their shared edge. Weighting each end by its width,
    // as a rectangle seen in perspective is, keeps the puff's profile straight across the
    // band all along it.
    const float wide = std::max({s.half, e.half, 1e-6f});
    const float w0 = s.half / wide, w1 = e.half / wide;
    const GVertex corners[4] = {
        {X0 + ay * h0, Y0 - ax * h0, 0.0f, w0, c0, u0, v},
        {X0 - ay * h0, Y0 + ax * h0, 0.0f, w0, c0, u0 + 0.25f, v},
        {X1 + by * h1, Y1 - bx * h1, 0.0f, w1, c1, u0, v},
        {X1 - by * h1, Y1 + bx * h1, 0.0f, w1, c1, u0 + 0.25f, v},
    };
    vb.AddVertices(corners, 4);
    ++queued;
  }
  return queued;
}

int GUI_BS_RocketTrail::LivePuffs() const {
  int n = 0;
  for (const SmokePuff& p : puffs) n += p.alive ? 1 : 0;
  return n;
}

// ---- Manager ----

GUI_BS_RocketTrailManager& GUI_BS_RocketTrailManager::Instance() {
  return ProcessWide<GUI_BS_RocketTrailManager>();
}

GUI_BS_RocketTrailManager::~GUI_BS_RocketTrailManager() = default;

GUI_BS_RocketTrail* GUI_BS_RocketTrailManager::GetFreeTrail() {
  for (auto& t : trails)
    if (!t->inUse) return t.get();
  trails.push_back(std::make_unique<GUI_BS_RocketTrail>());
  return trails.back().get();
}

void GUI_BS_RocketTrailManager::FollowMissiles() {
  // Trails whose missile is gone (or was fired again) stop following it.
  for (auto& t : trails) {
    const SIM_Missile* m = t->missile;
    if (!m) continue;
    const bool relaunched = m->launchX != t->launchX || m->launchY != t->launchY ||
                            std::hypot(m->x - t->lastX, m->y - t->lastY) > kRelaunchJump;
    if (!m->alive || relaunched) {
      t->missile = nullptr;
      // A missile that died before leaving a puff leaves nothing to wait for.
      t->waitingForFirstPuff = false;
    }
  }
  if (!BattleExists()) return;
  for (SIM_MissileLauncherComponent* launcher : MissileLauncherList())
    for (const SIM_Missile& m : launcher->missiles) {
      if (!m.alive) continue;
      GUI_BS_RocketTrail* bound = nullptr;
      for (auto& t : trails)
        if (t->missile == &m) {
          bound = t.get();
          break;
        }
      if (!bound) {
        GetFreeTrail()->Start(&m);
        continue;
      }
      bound->Advance(std::hypot(m.x - bound->lastX, m.y - bound->lastY));
    }
}

void GUI_BS_RocketTrailManager::Draw() {
  FollowMissiles();
  const float e = FrameMs();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (!texture || !texture->texture) texture = FindOrLoadTexture("smoketrails.dds");
  vb.SetTexture(texture);
  if (vb.blendMode != 0) vb.Flush();
  vb.blendMode = 0;
  for (auto& t : trails) t->Draw(e);
  vb.Flush();
}

void GUI_BS_RocketTrailManager::Clear() { trails.clear(); }

int GUI_BS_RocketTrailManager::TrailsInUse() const {
  int n = 0;
  for (const auto& t : trails) n += t->inUse ? 1 : 0;
  return n;
}

// ---- Shock waves ----

ZT_FIXED_POOL_ALLOCATION(GUI_BS_ShockWave, GUI_BS_ShockWave::kPoolSize)

void GUI_BS_ShockWave::Spawn(float radius, float durationMs, const std::string& textureName, float x,
                             float y) {
  if (auto* wave = new GUI_BS_ShockWave(radius, durationMs, textureName, x, y))
    GUI_BS_EffectsManager::Instance().Add(wave);
}

GUI_BS_ShockWave::GUI_BS_ShockWave(float r, float durationMs, const std::string& textureName, float px,
                                   float py)
    : radius(r), duration(durationMs), x(px), y(py) {
  layer = 1;
  fade = 1.0f;
  sprite.SetTexture(textureName);
  size = 0.0f;
  // A zero duration would make the growth rate infinite: such a wave shows nothing.
  rate = duration > 0.0f ? radius / duration : 0.0f;
}

bool GUI_BS_ShockWave::Step(float e) {
  clock += e;
  if (!started) {
    if (clock >= delay) {
      started = true;
      clock -= delay;
    }
    return false;
  }
  if (clock > duration || duration <= 0.0f) {
    alive = false;
    return false;
  }
  const float t = std::clamp(clock / duration, 0.0f, 1.0f);
  alpha = std::sin(t * kPi);
  size += rate * e;
  rate *= (1.0f - 0.0008f * e);
  return true;
}

void GUI_BS_ShockWave::Draw() {
  if (!Step(FrameMs())) return;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  screenSize = map.zoom * size;
  screenX = (x - map.viewLeft) * map.zoom;
  screenY = (y - map.viewTop) * map.zoom;
  sprite.SetSize(screenSize);
  sprite.SetAngle(screenX, screenY);
  sprite.SetAlpha(int(alpha * 255.0f));
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  const int oldBlend = vb.blendMode;
  vb.blendMode = 1;
  vb.SetTexture(sprite.texture);
  for (const CTexturedSprite& q : sprite.quads)
    if (q.IsOnScreen()) q.Queue();
  vb.Flush();
  vb.blendMode = oldBlend == 1 ? 0 : oldBlend;
  GetRenderDevice().SetNormalBlend();
}
