#include "battlescreen/Craters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/EffectRequests.h"
#include "battlescreen/Hulks.h"
#include "battlescreen/MapTiles.h"
#include "battlescreen/RenderObject.h"
#include "battlescreen/ShownArt.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Window.h"
#include "simdata/Options.h"
#include "simdata/PropType.h"
#include "simdata/Scenario.h"

namespace {
bool g_cratersGone = false;

struct RingShape;
using RingKey = std::tuple<const platform::Texture*, int, int, int>;
std::map<RingKey, RingShape>& MeasuredRings();

void ProjectQuad(BaseSprite& sprite, float x, float y, float size) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float z = map.zoom;
  sprite.SetSize(size * z, size * z);
  sprite.SetPosition((x - map.viewLeft) * z, (y - map.viewTop) * z);
}
}  // namespace

// ---- Craters ----

std::string GUI_BS_Crater::PropTypeName(float size, float pick) {
  char name[32];
  if (size < 32.0f)
    std::snprintf(name, sizeof name, "smallimpact%d", std::clamp(static_cast<int>(pick * 4.0f), 0, 3) + 1);
  else
    std::snprintf(name, sizeof name, "bigimpact%d", std::clamp(static_cast<int>(pick * 3.0f), 0, 2) + 1);
  return name;
}

std::list<std::unique_ptr<GUI_BS_Crater>>& GUI_BS_Crater::List() {
  static struct Holder {
    std::list<std::unique_ptr<GUI_BS_Crater>> craters;
    ~Holder() { g_cratersGone = true; }
  } holder;
  return holder.craters;
}

void GUI_BS_Crater::Clear() {
  if (!g_cratersGone) List().clear();
}

GUI_BS_Crater* GUI_BS_Crater::CreateGroundBlast(bool forced, float size, float x, float y) {
  GUI_BS_MapTile* tile = GUI_BS_Map::Instance().TileAt(x, y);
  if (!tile || !std::isfinite(size)) return nullptr;
  GUI_BS_Crater* made = nullptr;
  if (!tile->noCraters && (tile->craters < kMaxPerSquare || forced)) {
    ++tile->craters;
    auto crater = std::make_unique<GUI_BS_Crater>();
    crater->craterSize = std::max(size, kMinSize);
    crater->rotation = 360.0f * WorldDetailRandom();
    crater->propTypeName = PropTypeName(crater->craterSize, WorldDetailRandom());
    GroundPropDesc desc;
    desc.x = x;
    desc.y = y;
    desc.size = crater->craterSize;
    desc.angle = crater->rotation;
    desc.propType = SIM_PropTypeManager::Get().TryFind(crater->propTypeName);
    if (!desc.propType) LogWarning(__FILE__, __LINE__, "Missing crater prop type " + crater->propTypeName);
    crater->InitFromDesc(desc);
    crater->group = GROUP_GROUND;
    crater->sprite.SetColour(0, 255, 255, 255);
    GroundPropAddToLayers(crater.get(), true);
    made = crater.get();
    List().push_back(std::move(crater));
  }
  if (size > 50.0f) {
    if (!forced && tile->groundBlasts + tile->explosionMarks > 3) return made;
    ++tile->groundBlasts;
    const float d = size / 8.0f;
    if (size > 90.0f) {
      const int n = std::min(2, static_cast<int>(3.0f * WorldDetailRandom())) + 2;
      for (int i = 0; i < n; ++i) {
        const float ox = -30.0f + 60.0f * WorldDetailRandom();
        const float oy = -30.0f + 60.0f * WorldDetailRandom();
        RequestBattleEffect("ground_emitter", "groundblast", x + ox, y + oy, d, 4000.0f);
      }
    } else {
      RequestBattleEffect("ground_emitter", "small_groundblast", x, y, d, 8000.0f);
    }
  }
  return made;
}

void GUI_BS_Crater::Advance(float frameMs) {
  if (!fading) return;
  elapsed += frameMs;
  alpha = std::min(elapsed / kFadeMs, 1.0f) * 255.0f;
  if (elapsed >= kFadeMs) {
    alpha = 255.0f;
    fading = false;
  }
  sprite.SetColour(static_cast<int>(alpha), 255, 255, 255);
}

void GUI_BS_Crater::AdvanceAll(float frameMs) {
  for (auto& c : List()) c->Advance(frameMs);
}

// ---- Distortion ----

GUI_BS_DistortionManager& GUI_BS_DistortionManager::Instance() {
  return ProcessWide<GUI_BS_DistortionManager>();
}

void GUI_BS_DistortionManager::AddShockwave(float x, float y, float startSize, float endSize, float duration,
                                            float peakAlpha) {
  if (!enabled || !(duration > 0.0f)) return;
  auto w = std::make_unique<Shockwave>();
  w->x = x;
  w->y = y;
  w->startSize = startSize;
  w->endSize = endSize;
  w->duration = duration;
  w->peakAlpha = std::clamp(peakAlpha, 0.0f, 1.0f);
  w->sprite.SetTextureByName("shockwave_distort.dds");
  shockwaves.push_back(std::move(w));
}

void GUI_BS_DistortionManager::AddShieldDistortion(GUI_BS_ShieldDistortion* record) {
  if (!enabled || !record) return;
  record->elapsed = 0.0f;
  // A second hit while it plays restarts it; it is never listed twice.
  if (std::find(shields.begin(), shields.end(), record) == shields.end()) shields.push_back(record);
}

void GUI_BS_DistortionManager::RemoveShieldDistortion(GUI_BS_ShieldDistortion* record) {
  shields.erase(std::remove(shields.begin(), shields.end(), record), shields.end());
}

void GUI_BS_DistortionManager::QueueHeat(GUI_BS_RenderObject* object) {
  if (object && static_cast<int>(heat.size()) < kMaxHeatObjects) heat.push_back(object);
}

void ForgetDistortionRings() { MeasuredRings().clear(); }

void GUI_BS_DistortionManager::Reset() {
  ForgetDistortionRings();
  enabled = SIM_Options::Get().IsOn("DISTORTION");
  shockwaves.clear();
  shields.clear();
  heat.clear();
  hazeClock = 0.0f;
  targetActive = false;
  drewThisFrame = false;
  drawnBox = Box();
  drawnBoxes.clear();
  heldBoxes.clear();
  heldKnown = false;
  heldTarget = nullptr;
  heldWidth = heldHeight = 0;
  heldScale = targetScale = 1.0f;
}

const std::vector<int>& GUI_BS_DistortionManager::BendRects(size_t index) const {
  static const std::vector<int> none;
  return index < drawnBoxes.size() && index < bends.size() ? bends[index].rects : none;
}

const std::vector<float>& GUI_BS_DistortionManager::BendTriangles(size_t index) const {
  static const std::vector<float> none;
  return index < drawnBoxes.size() && index < bends.size() ? bends[index].triangles : none;
}

float GUI_BS_DistortionManager::ShieldAlpha(float t) {
  const float a = t < 0.25f ? t * 4.0f : 1.0f - (t - 0.25f) / 0.75f;
  return std::clamp(a, 0.0f, 1.0f) * 255.0f;
}

bool GUI_BS_DistortionManager::HasDistortion(bool desertHaze) const {
  return enabled && (!shockwaves.empty() || !shields.empty() || !heat.empty() || desertHaze);
}

bool GUI_BS_DistortionManager::BeginTarget() {
  if (targetActive) return true;
  D3DEngine& e = GetRenderDevice();
  if (!e.HasTexture("rt_distortion")) return false;
  e.RememberRenderTarget();
  if (!e.SetRenderTarget("rt_distortion")) {
    LogWarning(__FILE__, __LINE__, "Failed to set render target");
    e.RestoreRenderTarget();
    return false;
  }
  targetActive = true;
  drewThisFrame = true;
  // Neutral grey bends nothing. Only what the last pass drew needs clearing, when the
  // target is the one that pass drew into, at the same scale.
  const GTexture9* target = e.FindNamedTexture("rt_distortion");
  const platform::Texture* device = target ? target->Get() : nullptr;
  const int width = device ? device->Width() : 0, height = device ? device->Height() : 0;
  if (!heldKnown || heldTarget != device || heldWidth != width || heldHeight != height ||
      heldScale != targetScale) {
    e.ClearTarget(0xFF808080u);
  } else if (!heldBoxes.empty()) {
    // The switch set the viewport to the part of the target the scale draws into.
    platform::Viewport whole;
    e.Device()->GetViewport(&whole);
    for (const Box& held : heldBoxes) {
      e.SetViewport(held.left, held.top, held.right, held.bottom);
      e.ClearTarget(0xFF808080u);
    }
    e.Device()->SetViewport(whole);
  }
  heldKnown = true;
  heldTarget = device;
  heldWidth = width;
  heldHeight = height;
  heldScale = targetScale;
  heldBoxes.clear();
  if (e.IsAdditive()) e.SetNormalBlend();
  return true;
}

namespace {
GUI_BS_DistortionManager::Box ScreenBoxOf(const GVertex quad[4], float offsetX, float offsetY, float scale) {
  float l = quad[0].x, r = l, t = quad[0].y, b = t;
  for (int i = 1; i < 4; ++i) {
    l = std::min(l, quad[i].x);
    r = std::max(r, quad[i].x);
    t = std::min(t, quad[i].y);
    b = std::max(b, quad[i].y);
  }
  l = (l - offsetX) * scale;
  r = (r - offsetX) * scale;
  t = (t - offsetY) * scale;
  b = (b - offsetY) * scale;
  const D3DEngine& e = GetRenderDevice();
  return GUI_BS_DistortionManager::Box{std::max(0, static_cast<int>(std::floor(l))),
                                       std::max(0, static_cast<int>(std::floor(t))),
                                       std::min(e.ScreenWidth(), static_cast<int>(std::ceil(r)) + 1),
                                       std::min(e.ScreenHeight(), static_cast<int>(std::ceil(b)) + 1)};
}
}  // namespace

void GUI_BS_DistortionManager::GrowBoxByWorldQuad(const GVertex quad[4]) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const Box box = ScreenBoxOf(quad, map.viewLeft, map.viewTop, map.zoom);
  // Bent over its box (grown as the box is, by the offsets' filtering).
  const float g = targetScale < 1.0f ? std::ceil(1.0f / targetScale) + 1.0f : 0.0f;
  const float l = float(box.left) - g, t = float(box.top) - g, r = float(box.right) + g,
              b = float(box.bottom) + g;
  const float pieces[12] = {l, t, r, t, l, b, l, b, r, t, r, b};
  GrowBoxBy(box, pieces, 12);
}

void GUI_BS_DistortionManager::GrowBox(const BaseSprite& sprite, const std::vector<float>* pieces) {
  // No pieces at all (not even an empty list) is the whole box.
  static const float kNoPieces[1] = {0.0f};
  const float* from = pieces ? (pieces->empty() ? kNoPieces : pieces->data()) : nullptr;
  GrowBoxBy(ScreenBoxOf(sprite.v, 0.0f, 0.0f, 1.0f), from, pieces ? pieces->size() : 0);
}

namespace {
// Screen pixels past what was drawn that filtering the offsets up from a smaller target
// reaches (one of its texels), and one for rounding; none at the screen's own scale.
float UpsampleReach(float scale) { return scale < 1.0f ? std::ceil(1.0f / scale) + 1.0f : 0.0f; }

// Whether a triangle (x, y pairs) meets the rectangle [l, r] x [t, b]: no axis of the
// rectangle's or the triangle's edges separates them.
bool TriangleMeetsRect(const float* xy, float l, float t, float r, float b) {
  const float minX = std::min({xy[0], xy[2], xy[4]}), maxX = std::max({xy[0], xy[2], xy[4]});
  const float minY = std::min({xy[1], xy[3], xy[5]}), maxY = std::max({xy[1], xy[3], xy[5]});
  if (maxX < l || minX > r || maxY < t || minY > b) return false;
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3;
    const float nx = xy[2 * n + 1] - xy[2 * k + 1], ny = xy[2 * k] - xy[2 * n];
    if (nx == 0.0f && ny == 0.0f) continue;
    const float third = nx * xy[2 * ((k + 2) % 3)] + ny * xy[2 * ((k + 2) % 3) + 1];
    const float edge = nx * xy[2 * k] + ny * xy[2 * k + 1];
    // Apart when even the rectangle's corner furthest towards the triangle's side of the
    // edge is outside it.
    const float side = third >= edge ? 1.0f : -1.0f;
    const float nearest = std::max({side * (nx * l + ny * t), side * (nx * r + ny * t),
                                    side * (nx * l + ny * b), side * (nx * r + ny * b)});
    if (nearest < side * edge) return false;
  }
  return true;
}
}  // namespace

void GUI_BS_DistortionManager::ChooseBends() {
  std::vector<uint8_t>& cells = cellsScratch;
  for (size_t i = 0; i < drawnBoxes.size() && i < bends.size(); ++i) {
    Bend& bend = bends[i];
    bend.rects.clear();
    bend.triangles.clear();
    if (bend.whole || bend.pieces.size() < 6) continue;
    const Box& b = drawnBoxes[i];
    const int columns = (b.right - b.left + kBendCell - 1) / kBendCell;
    const int rows = (b.bottom - b.top + kBendCell - 1) / kBendCell;
    cells.assign(size_t(columns) * size_t(rows), 0);
    // Each triangle marks the cells it meets; the pixels a cell holds are [x, x + cell).
    for (size_t k = 0; k + 5 < bend.pieces.size(); k += 6) {
      const float* xy = &bend.pieces[k];
      const float minX = std::min({xy[0], xy[2], xy[4]}), maxX = std::max({xy[0], xy[2], xy[4]});
      const float minY = std::min({xy[1], xy[3], xy[5]}), maxY = std::max({xy[1], xy[3], xy[5]});
      const int c0 = std::max(0, int(std::floor((minX - float(b.left)) / kBendCell)));
      const int c1 = std::min(columns - 1, int(std::floor((maxX - float(b.left)) / kBendCell)));
      const int r0 = std::max(0, int(std::floor((minY - float(b.top)) / kBendCell)));
      const int r1 = std::min(rows - 1, int(std::floor((maxY - float(b.top)) / kBendCell)));
      for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) {
          uint8_t& cell = cells[size_t(row) * size_t(columns) + size_t(col)];
          if (cell) continue;
          // A pixel is drawn when its centre (half a pixel on from its vertex place)
          // is inside: the cell's pixels' places span [x - 0.5, x + cell - 0.5].
          const float l = float(b.left + col * kBendCell) - 0.5f, t = float(b.top + row * kBendCell) - 0.5f;
          if (TriangleMeetsRect(xy, l, t, l + kBendCell, t + kBendCell)) cell = 1;
        }
    }
    // Runs of cells along each row, joined with the same run of the row above (built in
    // the bend's own room, kept from frame to frame).
    std::vector<int>& rects = bend.rects;
    std::vector<size_t>& open = openScratch;  // rects ending at the row above, by run
    std::vector<size_t>& nextOpen = nextOpenScratch;
    open.clear();
    double area = 0.0;
    for (int row = 0; row < rows; ++row) {
      nextOpen.clear();
      const int top = b.top + row * kBendCell, bottom = std::min(b.bottom, top + kBendCell);
      for (int col = 0; col < columns;) {
        if (!cells[size_t(row) * size_t(columns) + size_t(col)]) {
          ++col;
          continue;
        }
        int end = col;
        while (end < columns && cells[size_t(row) * size_t(columns) + size_t(end)]) ++end;
        const int left = b.left + col * kBendCell, right = std::min(b.right, b.left + end * kBendCell);
        size_t joined = rects.size();
        for (size_t o : open)
          if (rects[o] == left && rects[o + 2] == right) joined = o;
        if (joined < rects.size()) {
          rects[joined + 3] = bottom;
        } else {
          joined = rects.size();
          rects.insert(rects.end(), {left, top, right, bottom});
        }
        area += double(right - left) * double(bottom - top);
        nextOpen.push_back(joined);
        col = end;
      }
      open.swap(nextOpen);
    }
    // The cheapest of the box, the cells and the triangles themselves (where few rings
    // overlap); the cells bound what either of the last two reads.
    const double boxCost = double(b.right - b.left) * double(b.bottom - b.top) + 2.0 * kTrianglePixels;
    const double cellCost = area + double(rects.size() / 4) * 2.0 * kTrianglePixels;
    double triangleArea = 0.0;
    for (size_t k = 0; k + 5 < bend.pieces.size(); k += 6) {
      const float* xy = &bend.pieces[k];
      triangleArea += std::fabs(double(xy[2] - xy[0]) * double(xy[5] - xy[1]) -
                                double(xy[4] - xy[0]) * double(xy[3] - xy[1])) *
                      0.5;
    }
    const double triangleCost = triangleArea + double(bend.pieces.size() / 6) * double(kTrianglePixels);
    if (std::min(cellCost, triangleCost) >= boxCost) {
      rects.clear();
      continue;
    }
    if (triangleCost < cellCost) bend.triangles = bend.pieces;
  }
}

void GUI_BS_DistortionManager::GrowBoxBy(const Box& drawn, const float* pieces, size_t count) {
  if (drawn.Empty()) return;
  Box box = drawn;
  if (targetScale < 1.0f) {
    // Offsets filtered up from the smaller target reach a little past what was drawn.
    const int reach = int(UpsampleReach(targetScale));
    const D3DEngine& e = GetRenderDevice();
    box = Box{std::max(0, box.left - reach), std::max(0, box.top - reach),
              std::min(e.ScreenWidth(), box.right + reach), std::min(e.ScreenHeight(), box.bottom + reach)};
  }
  // The new bend is built in the room after the live ones; bends keep their vectors'
  // room from frame to frame, so a warm frame allocates nothing here.
  size_t slot = drawnBoxes.size();
  if (bends.size() <= slot) bends.resize(slot + 1);
  bends[slot].pieces.assign(pieces, pieces ? pieces + count : pieces);
  bends[slot].whole = pieces == nullptr;
  // Boxes that overlap become one, so no pixel is bent twice.
  auto overlap = [](const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  auto join = [](const Box& a, const Box& b) {
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
  };
  auto joinBends = [](Bend& into, const Bend& from) {
    into.whole = into.whole || from.whole;
    into.pieces.insert(into.pieces.end(), from.pieces.begin(), from.pieces.end());
  };
  Box grown = box;
  for (size_t i = 0; i < drawnBoxes.size();) {
    if (overlap(drawnBoxes[i], grown)) {
      grown = join(grown, drawnBoxes[i]);
      joinBends(bends[slot], bends[i]);
      drawnBoxes.erase(drawnBoxes.begin() + static_cast<std::ptrdiff_t>(i));
      // The joined bend moves past the new one, in order, its room kept for later.
      std::rotate(bends.begin() + static_cast<std::ptrdiff_t>(i),
                  bends.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  bends.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
      --slot;
      i = 0;  // the larger box may now meet one passed over
    } else {
      ++i;
    }
  }
  drawnBoxes.push_back(grown);
  if (drawnBox.Empty()) {
    drawnBox = box;
    return;
  }
  drawnBox.left = std::min(drawnBox.left, box.left);
  drawnBox.top = std::min(drawnBox.top, box.top);
  drawnBox.right = std::max(drawnBox.right, box.right);
  drawnBox.bottom = std::max(drawnBox.bottom, box.bottom);
  // Too many to bend one by one: the box round them all.
  if (drawnBoxes.size() > kMaxBoxes) {
    for (size_t i = 1; i < drawnBoxes.size(); ++i) joinBends(bends[0], bends[i]);
    drawnBoxes.assign(1, drawnBox);
  }
}

void GUI_BS_DistortionManager::GrowBoxToScreen() {
  const D3DEngine& e = GetRenderDevice();
  drawnBox = Box{0, 0, e.ScreenWidth(), e.ScreenHeight()};
  drawnBoxes.assign(1, drawnBox);
  if (bends.empty()) bends.resize(1);
  bends[0].pieces.clear();
  bends[0].whole = true;
}

namespace {
// A ring's art measured from its texels, in fractions of its cell's half size round the
// cell's centre: the octagon |x|, |y| <= across, |x| + |y| <= diagonal that holds every
// shown texel, and the radius of the empty middle that holds none.
struct RingShape {
  float across = 1.0f, diagonal = 2.0f, inner = 0.0f;
  bool shows = true;  // false when no texel shows at all
};
std::map<RingKey, RingShape>& MeasuredRings() {
  static std::map<RingKey, RingShape> rings;
  return rings;
}

RingShape MeasureRing(platform::Texture* texture, int alphaAbove, int margin) {
  RingShape whole;
  platform::Device* d = GetRenderDevice().Device();
  if (!texture || !d || !d->DrawsPixels()) return whole;
  const int w = texture->Width(), h = texture->Height();
  std::vector<uint32_t> argb;
  if (w < 8 || h < 8 || platform::Failed(ReadArtAlpha(texture, platform::Rect{0, 0, w, h}, &argb)))
    return whole;
  const float hw = float(w) * 0.5f, hh = float(h) * 0.5f;
  float across = 0.0f, diagonal = 0.0f, inner = 2.0f;
  bool any = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (int(argb[size_t(y) * size_t(w) + size_t(x)] >> 24) <= alphaAbove) continue;
      any = true;
      // The texel spans [x, x + 1] by [y, y + 1]; filtering carries it 'margin' further.
      const float x0 = (float(x - margin) - hw) / hw, x1 = (float(x + 1 + margin) - hw) / hw;
      const float y0 = (float(y - margin) - hh) / hh, y1 = (float(y + 1 + margin) - hh) / hh;
      // Nothing past the cell's edges is drawn, whatever the filter's reach.
      const float fx = std::min(1.0f, std::max(std::fabs(x0), std::fabs(x1)));
      const float fy = std::min(1.0f, std::max(std::fabs(y0), std::fabs(y1)));
      across = std::max({across, fx, fy});
      diagonal = std::max(diagonal, fx + fy);
      const float nx = x0 > 0.0f ? x0 : (x1 < 0.0f ? -x1 : 0.0f);
      const float ny = y0 > 0.0f ? y0 : (y1 < 0.0f ? -y1 : 0.0f);
      inner = std::min(inner, std::hypot(nx, ny));
    }
  if (!any) return RingShape{0.0f, 0.0f, 0.0f, false};
  return RingShape{across, diagonal, inner, true};
}

// The art's texel alpha at and below which a ring drawn at 'alpha' (0..255) moves the
// offsets it is drawn over by less than a level: the offset map's colours are at most 127
// levels from grey.
int UnseenRingAlpha(int alpha) {
  if (alpha <= 0) return 255;
  return std::clamp(int(std::ceil(255.0f * 255.0f / (127.0f * float(alpha)))) - 1, 0, 255);
}

// The quad's point at (nx, ny) in its cell's half sizes round the centre.
GVertex RingPoint(const GVertex q[4], float nx, float ny) {
  return QuadPointAt(q, (nx + 1.0f) * 0.5f, (ny + 1.0f) * 0.5f);
}

// Whether a sprite of this alpha draws anything that moves an offset by a level; its
// shape when it does. 'scale': the target's draw scale (its pixels a screen pixel).
bool DistortionRingOf(const CTexturedSprite& sprite, float scale, RingShape* shape) {
  platform::Texture* texture = sprite.texture ? sprite.texture->Texture() : nullptr;
  const int alpha = int(sprite.v[0].colour >> 24);
  if (alpha <= 0) return false;
  *shape = RingShape();
  if (!texture) return true;
  const GVertex* q = sprite.v;
  const float across = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
  const float down = std::hypot(q[2].x - q[0].x, q[2].y - q[0].y);
  const float ratio =
      std::max(across > 0.0f ? std::fabs(q[1].u - q[0].u) * float(texture->Width()) / across : 0.0f,
               down > 0.0f ? std::fabs(q[2].v - q[0].v) * float(texture->Height()) / down : 0.0f) /
      std::max(scale, 1e-3f);
  const RingKey key{texture, texture->Width(), UnseenRingAlpha(alpha), FilterReach(ratio, 0.0f)};
  auto found = MeasuredRings().find(key);
  if (found == MeasuredRings().end())
    found = MeasuredRings().emplace(key, MeasureRing(texture, std::get<2>(key), std::get<3>(key))).first;
  *shape = found->second;
  return shape->shows;
}

// Rings whose empty middle is smaller than this are drawn over their whole octagon.
constexpr float kSmallestMiddle = 0.15f;

// The pieces of a ring (quads in BaseSprite order): eight between the outer octagon's
// corners and the points of the empty middle's circle in the same directions (a polygon
// inside that circle). 'grow' (in the cell's half sizes) widens them by that much
// outwards and inwards. Returns how many.
int RingPieces(const GVertex q[4], const RingShape& ring, float grow, GVertex pieces[8][4]) {
  const float a = ring.across, c = std::clamp(ring.diagonal - ring.across, 0.0f, ring.across);
  const float xs[8] = {a, a, c, -c, -a, -a, -c, c}, ys[8] = {-c, c, a, a, c, -c, -a, -a};
  // The octagon grown by 'grow': its straight sides move out by it, its diagonal ones by
  // the same distance (the corners' coordinates move by grow * (sqrt 2 - 1) along them).
  const float ga = a + grow, gc = c + grow * (std::sqrt(2.0f) - 1.0f);
  const float gxs[8] = {ga, ga, gc, -gc, -ga, -ga, -gc, gc}, gys[8] = {-gc, gc, ga, ga, gc, -gc, -ga, -ga};
  float ix[8], iy[8];
  for (int k = 0; k < 8; ++k) {
    const float len = std::hypot(xs[k], ys[k]);
    ix[k] = len > 0.0f ? xs[k] / len : 0.0f;
    iy[k] = len > 0.0f ? ys[k] / len : 0.0f;
  }
  // The middle's polygon shrunk so that its edges move in by 'grow': scaled by the
  // nearest edge's distance from the centre.
  float nearest = 1.0f;
  for (int k = 0; k < 8; ++k) {
    const int n = (k + 1) % 8;
    const float ex = ix[n] - ix[k], ey = iy[n] - iy[k], len = std::hypot(ex, ey);
    if (len > 1e-6f) nearest = std::min(nearest, std::fabs(ix[k] * ey - iy[k] * ex) / len);
  }
  const float inner = grow > 0.0f ? std::max(0.0f, ring.inner - grow / std::max(nearest, 0.1f)) : ring.inner;
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    const int n = (k + 1) % 8;
    if (gxs[k] == gxs[n] && gys[k] == gys[n]) continue;  // a square's corner: no edge between
    pieces[count][0] = RingPoint(q, gxs[k], gys[k]);
    pieces[count][1] = RingPoint(q, gxs[n], gys[n]);
    pieces[count][2] = RingPoint(q, ix[k] * inner, iy[k] * inner);
    pieces[count][3] = RingPoint(q, ix[n] * inner, iy[n] * inner);
    ++count;
  }
  return count;
}

// What the bend of a ring is drawn over: its pieces (or, without an empty middle, its
// octagon) grown by 'grow' screen pixels, as triangles (x, y pairs).
void RingBendTriangles(const GVertex q[4], const RingShape& ring, float growPixels, std::vector<float>* out) {
  const float half = 0.5f * std::min(std::hypot(q[1].x - q[0].x, q[1].y - q[0].y),
                                     std::hypot(q[2].x - q[0].x, q[2].y - q[0].y));
  const float grow = half > 0.0f ? growPixels / half : 0.0f;
  std::vector<float>& xy = *out;
  xy.clear();
  auto add = [&xy](const GVertex& v) {
    xy.push_back(v.x);
    xy.push_back(v.y);
  };
  RingShape shape = ring;
  if (shape.inner < kSmallestMiddle) shape.inner = 0.0f;
  GVertex pieces[8][4];
  const int n = RingPieces(q, shape, grow, pieces);
  for (int i = 0; i < n; ++i) {
    const GVertex* p = pieces[i];
    // Pieces meeting at the middle's centre have one side of no length.
    for (int t : {0, 1, 2}) add(p[t]);
    if (shape.inner > 0.0f)
      for (int t : {2, 1, 3}) add(p[t]);
  }
}

// Shock waves and shield hits are rings: where their art has no alpha nothing bends, so
// only the ring is drawn, the part between an octagon round the art and a polygon inside
// its empty middle, with the blend the target was set up with. Art without an empty
// middle round its cell's centre is drawn over the octagon round it.
void DrawDistortionSprite(const CTexturedSprite& sprite, const RingShape& ring) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  const int blend = vb.blendMode;
  vb.blendMode = 2;
  vb.SetTexture(sprite.texture);
  if (ring.inner < kSmallestMiddle || !sprite.texture) {
    QueueTightOctagon(sprite, 0);
  } else {
    GVertex pieces[8][4];
    const int n = RingPieces(sprite.v, ring, 0.0f, pieces);
    for (int i = 0; i < n; ++i) vb.AddVertices(pieces[i], 4);
  }
  vb.Flush();
  vb.blendMode = blend;
}

float DistortionTargetScale() {
  const GTexture9* target = GetRenderDevice().FindNamedTexture("rt_distortion");
  return target && target->Get() ? target->Get()->DrawScale() : 1.0f;
}

GUI_BS_DistortionManager::Box InTargetPixels(const GUI_BS_DistortionManager::Box& b, float scale) {
  if (scale >= 1.0f) return b;
  return GUI_BS_DistortionManager::Box{
      int(std::floor(float(b.left) * scale)), int(std::floor(float(b.top) * scale)),
      int(std::ceil(float(b.right) * scale)) + 1, int(std::ceil(float(b.bottom) * scale)) + 1};
}
}  // namespace

void GUI_BS_DistortionManager::Draw(float frameMs) {
  drewThisFrame = false;
  drawnBox = Box();
  // Only this frame's drawing is bent; last frame's boxes are cleared away by BeginTarget.
  drawnBoxes.clear();
  targetScale = DistortionTargetScale();
  const float bendGrow = UpsampleReach(targetScale);
  const SIM_Scenario* scenario = BattleExists() ? GetBattle().scenario : nullptr;
  // Nothing listed and no haze: the pass neither switches targets nor clears.
  if (!HasDistortion(scenario && scenario->atmosphere == SIM_Scenario::ATMOSPHERE_DESERT)) return;
  GetGlobalVertexBuffer().Flush();
  for (auto& w : shockwaves) {
    w->elapsed += frameMs;
    const float t = w->elapsed / w->duration;
    if (t > 1.0f) continue;
    ProjectQuad(w->sprite, w->x, w->y, w->startSize + t * (w->endSize - w->startSize));
    if (!w->sprite.IsOnScreen()) continue;
    w->sprite.SetColour(static_cast<int>(ShockwaveAlpha(t, w->peakAlpha)), 255, 255, 255);
    RingShape ring;
    if (!DistortionRingOf(w->sprite, targetScale, &ring) || !BeginTarget()) continue;
    DrawDistortionSprite(w->sprite, ring);
    RingBendTriangles(w->sprite.v, ring, bendGrow, &ringScratch);
    GrowBox(w->sprite, &ringScratch);
  }
  shockwaves.remove_if([](const std::unique_ptr<Shockwave>& w) { return w->elapsed > w->duration; });

  for (GUI_BS_ShieldDistortion* r : shields) {
    r->elapsed += frameMs;
    if (r->elapsed > r->duration || !r->unit) continue;
    ProjectQuad(r->sprite, r->unit->x, r->unit->y, r->size * 2.0f);
    if (!r->sprite.IsOnScreen()) continue;
    r->sprite.SetColour(static_cast<int>(ShieldAlpha(r->elapsed / r->duration)), 255, 255, 255);
    RingShape ring;
    if (!DistortionRingOf(r->sprite, targetScale, &ring) || !BeginTarget()) continue;
    DrawDistortionSprite(r->sprite, ring);
    RingBendTriangles(r->sprite.v, ring, bendGrow, &ringScratch);
    GrowBox(r->sprite, &ringScratch);
  }
  shields.erase(std::remove_if(shields.begin(), shields.end(),
                               [](const GUI_BS_ShieldDistortion* r) { return r->elapsed > r->duration; }),
                shields.end());

  if (!heat.empty() && heatDrawer && BeginTarget()) {
    // One camera for all the heat: each fire's haze would otherwise set its own and end
    // its batch, a draw a fire.
    SetCameraTransform(GUI_BS_Map::Instance());
    for (GUI_BS_RenderObject* o : heat) heatDrawer(o);
    ClearCameraTransform();
    GetGlobalVertexBuffer().Flush();
  }
  heat.clear();

  const SIM_Scenario* s = BattleExists() ? GetBattle().scenario : nullptr;
  if (enabled && s && s->atmosphere == SIM_Scenario::ATMOSPHERE_DESERT && BeginTarget()) {
    hazeClock += frameMs;
    if (hazeClock > kHazeCycleMs) hazeClock -= kHazeCycleMs;
    const float b = hazeClock / kHazeCycleMs;
    haze.SetTextureByName("heat_haze.dds");
    D3DEngine& e = GetRenderDevice();
    const float w = static_cast<float>(e.ScreenWidth()), h = static_cast<float>(e.ScreenHeight());
    haze.SetSize(w, w);
    haze.SetPosition(w * 0.5f, h * 0.5f);
    haze.SetUV(-b, -b, 1.0f - b, 1.0f - b);
    haze.SetColour(12, 255, 255, 255);
    e.SetAddressMode(platform::TADDRESS_WRAP, 0);
    haze.DrawDirect();
    e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
    GrowBoxToScreen();
  }

  if (targetActive) {
    GetGlobalVertexBuffer().Flush();
    GetRenderDevice().RestoreRenderTarget();
    heldBoxes.clear();
    for (const Box& b : drawnBoxes) heldBoxes.push_back(InTargetPixels(b, targetScale));
    ChooseBends();
  }
  targetActive = false;
}

void ConnectCraters() {
  SetBattleWorldLayer(WL_DISTORTION, [] { GUI_BS_DistortionManager::Instance().Draw(WorldDetailFrameMs()); });
}
