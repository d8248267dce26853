#include "battlescreen/ShownArt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/D3DEngine.h"
#include "engine/Singletons.h"
#include "engine/Sprites.h"
#include "engine/Textures.h"

namespace {
using CellKey = std::tuple<const platform::Texture*, int, int, int, int, int, int, int, int>;
struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    // FNV-1a over the fields: a lookup per sprite per frame, so no tree walk of tuples.
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    std::apply(
        [&mix](const platform::Texture* texture, auto... fields) {
          mix(reinterpret_cast<uintptr_t>(texture));
          (mix(uint64_t(uint32_t(fields))), ...);
        },
        k);
    return size_t(h);
  }
};
std::unordered_map<CellKey, ShownPart, CellKeyHash>& Measured() {
  static std::unordered_map<CellKey, ShownPart, CellKeyHash> measured;
  return measured;
}
// Per band of a cell: the span across (left, right in fractions), empty when right <= left.
std::map<CellKey, std::vector<ShownPart>>& Bands() {
  static std::map<CellKey, std::vector<ShownPart>> bands;
  return bands;
}
// Sorted by key, in room kept from the start: a puff fading through its strengths meets
// a new outline now and then all battle, and a busy frame should not allocate for it.
using OutlineEntry = std::pair<CellKey, ShownOutline>;
std::vector<OutlineEntry>& Outlines() {
  static std::vector<OutlineEntry> outlines = [] {
    std::vector<OutlineEntry> room;
    room.reserve(8192);
    return room;
  }();
  return outlines;
}

// Each measured texture's alpha, read back once whole while its texels stay as they are.
// A texture read back while the frame's drawing still uses it makes the software renderer
// finish everything queued first, and a fading puff meets a new outline now and then all
// battle: those reads are served from here.
struct AlphaPlane {
  uint64_t serial = 0, stamp = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> alpha;  // empty: the texture could not be read
};
std::map<const platform::Texture*, AlphaPlane>& AlphaPlanes() {
  static std::map<const platform::Texture*, AlphaPlane> planes;
  return planes;
}
}  // namespace

platform::HRESULT ReadArtAlpha(platform::Texture* texture, const platform::Rect& cell,
                               std::vector<uint32_t>* argb) {
  platform::Device* d = GetRenderDevice().Device();
  if (!d || !texture) return platform::D3DERR_INVALIDCALL;
  const int tw = texture->Width(), th = texture->Height();
  if (cell.left < 0 || cell.top < 0 || cell.right > tw || cell.bottom > th || cell.right <= cell.left ||
      cell.bottom <= cell.top)
    return platform::D3DERR_INVALIDCALL;
  AlphaPlane& plane = AlphaPlanes()[texture];
  if (plane.serial != texture->Serial() || plane.stamp != texture->ContentStamp() || plane.width != tw ||
      plane.height != th) {
    plane = AlphaPlane();
    plane.serial = texture->Serial();
    plane.stamp = texture->ContentStamp();
    plane.width = tw;
    plane.height = th;
    std::vector<uint32_t> whole;
    if (platform::Succeeded(d->ReadPixels(texture, platform::Rect{0, 0, tw, th}, &whole)) &&
        whole.size() == size_t(tw) * size_t(th)) {
      plane.alpha.resize(whole.size());
      for (size_t i = 0; i < whole.size(); ++i) plane.alpha[i] = uint8_t(whole[i] >> 24);
    }
  }
  if (plane.alpha.empty()) return platform::D3DERR_INVALIDCALL;
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  argb->resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = plane.alpha.data() + size_t(cell.top + y) * size_t(tw) + size_t(cell.left);
    uint32_t* out = argb->data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) out[x] = uint32_t(row[x]) << 24;
  }
  return platform::D3D_OK;
}

namespace {
// The shown rectangle in texels (margin included) and how far the art stays from each of
// its corners along the diagonals.
ShownOutline MeasureOutline(platform::Texture* texture, int x0, int y0, int x1, int y1, int alphaAbove,
                            int margin) {
  ShownOutline whole;
  whole.texelsAcross = float(x1 - x0);
  whole.texelsDown = float(y1 - y0);
  platform::Device* d = GetRenderDevice().Device();
  if (!d || !d->DrawsPixels()) return whole;
  std::vector<uint32_t> argb;
  if (platform::Failed(ReadArtAlpha(texture, platform::Rect{x0, y0, x1, y1}, &argb))) return whole;
  const int w = x1 - x0, h = y1 - y0;
  int l = w, t = h, r = -1, b = -1;
  // The texels' extremes along x + y and x - y.
  int sumMin = w + h, sumMax = -1, diffMin = w, diffMax = -h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (int(argb[size_t(y) * size_t(w) + size_t(x)] >> 24) > alphaAbove) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
        sumMin = std::min(sumMin, x + y);
        sumMax = std::max(sumMax, x + y);
        diffMin = std::min(diffMin, x - y);
        diffMax = std::max(diffMax, x - y);
      }
  if (r < 0) return whole;
  ShownOutline o = whole;
  const float L = float(std::max(0, l - margin)), T = float(std::max(0, t - margin));
  const float R = float(std::min(w, r + 1 + margin)), B = float(std::min(h, b + 1 + margin));
  o.box = ShownPart{L / float(w), T / float(h), R / float(w), B / float(h)};
  // A texel covers [x, x + 1] by [y, y + 1] and filtering carries it 'margin' further on
  // each side; a corner is cut back to the line through the nearest such reach.
  const float m2 = 2.0f * float(margin);
  const float cuts[4] = {float(sumMin) - m2 - (L + T), (R - T) - (float(diffMax) + 1.0f + m2),
                         (float(diffMin) - 1.0f - m2) - (L - B), (R + B) - (float(sumMax) + 2.0f + m2)};
  // No cut longer than half an edge: the outline stays an octagon with edges in order.
  const float most = std::min(R - L, B - T) * 0.5f;
  for (int i = 0; i < 4; ++i) o.cut[i] = std::clamp(std::floor(cuts[i]), 0.0f, most);
  return o;
}

ShownPart Measure(platform::Texture* texture, int x0, int y0, int x1, int y1, int alphaAbove, int margin) {
  return MeasureOutline(texture, x0, y0, x1, y1, alphaAbove, margin).box;
}

// The largest all-opaque rectangle, by the row histogram of opaque runs.
ShownPart MeasureOpaque(platform::Texture* texture, int x0, int y0, int x1, int y1, int inset) {
  ShownPart none{0.0f, 0.0f, 0.0f, 0.0f};
  platform::Device* d = GetRenderDevice().Device();
  if (!d || !d->DrawsPixels()) return none;
  std::vector<uint32_t> argb;
  if (platform::Failed(ReadArtAlpha(texture, platform::Rect{x0, y0, x1, y1}, &argb))) return none;
  const int w = x1 - x0, h = y1 - y0;
  std::vector<int> run(size_t(w) + 1, 0), stack;
  long long best = 0;
  int bl = 0, bt = 0, br = 0, bb = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      run[size_t(x)] = (argb[size_t(y) * size_t(w) + size_t(x)] >> 24) == 255 ? run[size_t(x)] + 1 : 0;
    stack.clear();
    for (int x = 0; x <= w; ++x) {
      const int height = x < w ? run[size_t(x)] : 0;
      while (!stack.empty() && run[size_t(stack.back())] >= height) {
        const int top = run[size_t(stack.back())];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        const long long area = (long long)top * (x - left);
        if (area > best) {
          best = area;
          bl = left, br = x, bt = y + 1 - top, bb = y + 1;
        }
      }
      stack.push_back(x);
    }
  }
  bl += inset, bt += inset, br -= inset, bb -= inset;
  if (best == 0 || br <= bl || bb <= bt) return none;
  return ShownPart{float(bl) / float(w), float(bt) / float(h), float(br) / float(w), float(bb) / float(h)};
}

}  // namespace

GVertex QuadPointAt(const GVertex q[4], float s, float t) {
  GVertex v = q[0];
  v.x = q[0].x + s * (q[1].x - q[0].x) + t * (q[2].x - q[0].x);
  v.y = q[0].y + s * (q[1].y - q[0].y) + t * (q[2].y - q[0].y);
  v.u = q[0].u + s * (q[1].u - q[0].u);
  v.v = q[0].v + t * (q[2].v - q[0].v);
  return v;
}

namespace {

// Texels a pixel along the coarser axis of a placed quad.
float TexelsPerPixel(const GVertex quad[4], const platform::Texture* texture) {
  const float across = std::hypot(quad[1].x - quad[0].x, quad[1].y - quad[0].y);
  const float down = std::hypot(quad[2].x - quad[0].x, quad[2].y - quad[0].y);
  const float texelsAcross = std::fabs(quad[1].u - quad[0].u) * float(texture->Width());
  const float texelsDown = std::fabs(quad[2].v - quad[0].v) * float(texture->Height());
  return std::max(across > 0.0f ? texelsAcross / across : 0.0f, down > 0.0f ? texelsDown / down : 0.0f);
}
}  // namespace

int NearestMipLevel(const GVertex q[4], const platform::Texture* texture, float lodBias) {
  if (!texture || texture->Levels() <= 1) return 0;
  // Texels a pixel along the screen's axes (the quad maps the screen onto its cell
  // affinely), the longer of the two as the level of detail takes it.
  const float x1 = q[1].x - q[0].x, y1 = q[1].y - q[0].y, x2 = q[2].x - q[0].x, y2 = q[2].y - q[0].y;
  const float det = x1 * y2 - y1 * x2;
  if (!(std::fabs(det) > 1e-6f)) return 0;
  const float w = float(texture->Width()), h = float(texture->Height());
  const float u1 = (q[1].u - q[0].u) * w, u2 = (q[2].u - q[0].u) * w;
  const float v1 = (q[1].v - q[0].v) * h, v2 = (q[2].v - q[0].v) * h;
  const float dudx = (u1 * y2 - u2 * y1) / det, dudy = (x1 * u2 - x2 * u1) / det;
  const float dvdx = (v1 * y2 - v2 * y1) / det, dvdy = (x1 * v2 - x2 * v1) / det;
  const float rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
  if (!(rho > 0.0f) || !std::isfinite(rho)) return 0;
  // Nearest-level sampling rounds the level of detail, and magnifies from level 0.
  const float lod = std::log2(rho) + lodBias;
  if (!(lod > 0.5f)) return 0;
  return std::min(texture->Levels() - 1, int(std::ceil(lod + 0.5f)) - 1);
}

namespace {
// The texels of the cell (u0, v0)-(u1, v1), whichever way its coordinates run (a mirrored
// cell swaps them): columns [x0, x1) and rows [y0, y1), inside the texture.
struct TexelRect {
  int x0, y0, x1, y1;
};
TexelRect TexelsOf(const platform::Texture* texture, float u0, float v0, float u1, float v1) {
  const float tw = float(texture->Width()), th = float(texture->Height());
  auto at = [](float c, float size, int most) {
    return std::clamp(int(std::floor(c * size + 0.5f)), 0, most);
  };
  return TexelRect{at(std::min(u0, u1), tw, texture->Width()), at(std::min(v0, v1), th, texture->Height()),
                   at(std::max(u0, u1), tw, texture->Width()), at(std::max(v0, v1), th, texture->Height())};
}
}  // namespace

ShownPart OpaquePartOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int inset) {
  const ShownPart none{0.0f, 0.0f, 0.0f, 0.0f};
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return none;
  const auto [x0, y0, x1, y1] = TexelsOf(texture, u0, v0, u1, v1);
  if (x1 - x0 < 4 || y1 - y0 < 4) return none;
  // Keyed apart from the shown parts by an alpha no texel passes.
  const CellKey key{texture, texture->Width(), texture->Height(), x0, y0, x1, y1, 256, inset};
  auto& measured = Measured();
  auto found = measured.find(key);
  if (found == measured.end())
    found = measured.emplace(key, MeasureOpaque(texture, x0, y0, x1, y1, inset)).first;
  ShownPart part = found->second;
  if (u1 < u0) part = ShownPart{1.0f - part.right, part.top, 1.0f - part.left, part.bottom};
  if (v1 < v0) part = ShownPart{part.left, 1.0f - part.bottom, part.right, 1.0f - part.top};
  return part;
}

float OpaqueBottomFrom(platform::Texture* texture, float u0, float v0, float u1, float v1) {
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0 || v1 <= v0) return 1.0f;
  const float tw = float(texture->Width()), th = float(texture->Height());
  const int x0 = std::clamp(int(std::floor(std::min(u0, u1) * tw + 0.5f)), 0, texture->Width());
  const int x1 = std::clamp(int(std::floor(std::max(u0, u1) * tw + 0.5f)), 0, texture->Width());
  const int y0 = std::clamp(int(std::floor(v0 * th + 0.5f)), 0, texture->Height());
  const int y1 = std::clamp(int(std::floor(v1 * th + 0.5f)), 0, texture->Height());
  if (x1 <= x0 || y1 <= y0) return 1.0f;
  // Keyed apart from the other measures by an alpha no texel passes.
  const CellKey key{texture, texture->Width(), texture->Height(), x0, y0, x1, y1, 257, 0};
  auto& measured = Measured();
  auto found = measured.find(key);
  if (found == measured.end()) {
    ShownPart part{0.0f, 1.0f, 1.0f, 1.0f};
    platform::Device* d = GetRenderDevice().Device();
    std::vector<uint32_t> argb;
    if (d && d->DrawsPixels() &&
        platform::Succeeded(ReadArtAlpha(texture, platform::Rect{x0, y0, x1, y1}, &argb)) &&
        argb.size() == size_t(x1 - x0) * size_t(y1 - y0)) {
      const int w = x1 - x0, h = y1 - y0;
      int top = h;
      auto rowOpaque = [&](int y) {
        for (int x = 0; x < w; ++x)
          if ((argb[size_t(y) * size_t(w) + size_t(x)] >> 24) != 255) return false;
        return true;
      };
      while (top > 0 && rowOpaque(top - 1)) --top;
      part.top = float(top) / float(h);
    }
    found = measured.emplace(key, part).first;
  }
  return found->second.top;
}

ShownPart ShownPartOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int alphaAbove,
                      int margin) {
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return ShownPart();
  // The cell in texels, whichever way its coordinates run (a mirrored cell swaps them).
  const auto [x0, y0, x1, y1] = TexelsOf(texture, u0, v0, u1, v1);
  if (x1 - x0 < 4 || y1 - y0 < 4) return ShownPart();
  const CellKey key{texture, texture->Width(), texture->Height(), x0, y0, x1, y1, alphaAbove, margin};
  auto& measured = Measured();
  auto found = measured.find(key);
  if (found == measured.end())
    found = measured.emplace(key, Measure(texture, x0, y0, x1, y1, alphaAbove, margin)).first;
  ShownPart part = found->second;
  // Fractions were measured along increasing texels; a mirrored cell runs the other way.
  if (u1 < u0) part = ShownPart{1.0f - part.right, part.top, 1.0f - part.left, part.bottom};
  if (v1 < v0) part = ShownPart{part.left, 1.0f - part.bottom, part.right, 1.0f - part.top};
  return part;
}

void CutQuad(const GVertex in[4], const ShownPart& part, GVertex out[4]) {
  // The quad is a parallelogram: corner 0 plus fractions of its two edges.
  const float ex[2] = {in[1].x - in[0].x, in[2].x - in[0].x};
  const float ey[2] = {in[1].y - in[0].y, in[2].y - in[0].y};
  const float du = in[1].u - in[0].u, dv = in[2].v - in[0].v;
  const float s[4] = {part.left, part.right, part.left, part.right};
  const float t[4] = {part.top, part.top, part.bottom, part.bottom};
  for (int i = 0; i < 4; ++i) {
    out[i] = in[i];
    out[i].x = in[0].x + s[i] * ex[0] + t[i] * ex[1];
    out[i].y = in[0].y + s[i] * ey[0] + t[i] * ey[1];
    out[i].u = in[0].u + s[i] * du;
    out[i].v = in[0].v + t[i] * dv;
  }
}

int FilterReach(float texelsPerPixel, float lodBias) {
  if (!(texelsPerPixel > 0.0f) || !std::isfinite(texelsPerPixel)) return 1;
  const float lod = std::log2(texelsPerPixel) + lodBias;
  if (lod <= 0.0f) return 1;
  const int level = std::min(8, int(std::ceil(lod)));
  return (1 << level) + 1;
}

void QueueTight(const GVertex quad[4], platform::Texture* texture, int alphaAbove, float lodBias) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (!texture) {
    vb.AddVertices(quad, 4);
    return;
  }
  // Texels a pixel along each edge of the quad; the coarser axis picks the mip level.
  const float across = std::hypot(quad[1].x - quad[0].x, quad[1].y - quad[0].y);
  const float down = std::hypot(quad[2].x - quad[0].x, quad[2].y - quad[0].y);
  const float texelsAcross = std::fabs(quad[1].u - quad[0].u) * float(texture->Width());
  const float texelsDown = std::fabs(quad[2].v - quad[0].v) * float(texture->Height());
  const float ratio =
      std::max(across > 0.0f ? texelsAcross / across : 0.0f, down > 0.0f ? texelsDown / down : 0.0f);
  const int margin = FilterReach(ratio, lodBias);
  const ShownPart part = ShownPartOf(texture, quad[0].u, quad[0].v, quad[3].u, quad[3].v, alphaAbove, margin);
  if (part.Whole()) {
    vb.AddVertices(quad, 4);
    return;
  }
  GVertex cut[4];
  CutQuad(quad, part, cut);
  vb.AddVertices(cut, 4);
}

ShownOutline ShownOutlineOf(platform::Texture* texture, float u0, float v0, float u1, float v1,
                            int alphaAbove, int margin) {
  ShownOutline whole;
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return whole;
  const auto [x0, y0, x1, y1] = TexelsOf(texture, u0, v0, u1, v1);
  if (x1 - x0 < 4 || y1 - y0 < 4) return whole;
  auto& outlines = Outlines();
  const CellKey key{texture, texture->Width(), texture->Height(), x0, y0, x1, y1, alphaAbove, margin};
  auto found = std::lower_bound(outlines.begin(), outlines.end(), key,
                                [](const OutlineEntry& e, const CellKey& k) { return e.first < k; });
  if (found == outlines.end() || found->first != key)
    found = outlines.insert(found, {key, MeasureOutline(texture, x0, y0, x1, y1, alphaAbove, margin)});
  ShownOutline o = found->second;
  // Measured along increasing texels; a mirrored cell runs the other way.
  if (u1 < u0) {
    o.box = ShownPart{1.0f - o.box.right, o.box.top, 1.0f - o.box.left, o.box.bottom};
    o.cut[0] = found->second.cut[1], o.cut[1] = found->second.cut[0];
    o.cut[2] = found->second.cut[3], o.cut[3] = found->second.cut[2];
  }
  if (v1 < v0) {
    const ShownOutline m = o;
    o.box = ShownPart{m.box.left, 1.0f - m.box.bottom, m.box.right, 1.0f - m.box.top};
    o.cut[0] = m.cut[2], o.cut[2] = m.cut[0];
    o.cut[1] = m.cut[3], o.cut[3] = m.cut[1];
  }
  return o;
}

void QueueTightOctagon(const CTexturedSprite& sprite, int alphaAbove, float lodBias) {
  QueueTightOctagon(sprite.v, sprite.texture ? sprite.texture->Texture() : nullptr, alphaAbove, lodBias);
}

void QueueTightOctagon(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (!texture) {
    vb.AddVertices(q, 4);
    return;
  }
  const ShownOutline o = ShownOutlineOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, alphaAbove,
                                        FilterReach(TexelsPerPixel(q, texture), lodBias));
  const ShownPart& p = o.box;
  if (o.cut[0] <= 0.0f && o.cut[1] <= 0.0f && o.cut[2] <= 0.0f && o.cut[3] <= 0.0f) {
    if (p.Whole()) {
      vb.AddVertices(q, 4);
      return;
    }
    GVertex cut[4];
    CutQuad(q, p, cut);
    vb.AddVertices(cut, 4);
    return;
  }
  // Cut legs in fractions of the cell along each edge.
  const float sw = 1.0f / o.texelsAcross, th = 1.0f / o.texelsDown;
  const GVertex a = QuadPointAt(q, p.left + o.cut[0] * sw, p.top),
                b = QuadPointAt(q, p.right - o.cut[1] * sw, p.top),
                c = QuadPointAt(q, p.right, p.top + o.cut[1] * th),
                d = QuadPointAt(q, p.right, p.bottom - o.cut[3] * th),
                e = QuadPointAt(q, p.right - o.cut[3] * sw, p.bottom),
                f = QuadPointAt(q, p.left + o.cut[2] * sw, p.bottom),
                g = QuadPointAt(q, p.left, p.bottom - o.cut[2] * th),
                h = QuadPointAt(q, p.left, p.top + o.cut[0] * th);
  // Three bands sharing their corners: the top trapezoid, the middle, the bottom one.
  const GVertex bands[12] = {a, b, h, c, h, c, g, d, g, d, f, e};
  vb.AddVertices(bands, 12);
}

namespace {
// A convex polygon of drawn vertices; the octagon less a few half-planes never has more.
struct Piece {
  static constexpr int kMost = 48;
  GVertex v[kMost];
  int n = 0;
};

GVertex Between(const GVertex& a, const GVertex& b, float t) {
  GVertex v = a;
  v.x = a.x + (b.x - a.x) * t;
  v.y = a.y + (b.y - a.y) * t;
  v.u = a.u + (b.u - a.u) * t;
  v.v = a.v + (b.v - a.v) * t;
  return v;
}

// The part of 'in' where ex * (y - oy) - ey * (x - ox) has the sign 'side' (or is 0).
void Clip(const Piece& in, float ox, float oy, float ex, float ey, float side, Piece* out) {
  out->n = 0;
  if (in.n < 3) return;
  auto f = [&](const GVertex& p) { return side * (ex * (p.y - oy) - ey * (p.x - ox)); };
  for (int i = 0; i < in.n; ++i) {
    const GVertex& a = in.v[i];
    const GVertex& b = in.v[(i + 1) % in.n];
    const float fa = f(a), fb = f(b);
    if (fa >= 0.0f && out->n < Piece::kMost) out->v[out->n++] = a;
    if (((fa < 0.0f && fb > 0.0f) || (fa > 0.0f && fb < 0.0f)) && out->n < Piece::kMost)
      out->v[out->n++] = Between(a, b, fa / (fa - fb));
  }
}

float Area(const Piece& p) {
  float a = 0.0f;
  for (int i = 0; i < p.n; ++i) {
    const GVertex &s = p.v[i], &t = p.v[(i + 1) % p.n];
    a += s.x * t.y - t.x * s.y;
  }
  return 0.5f * std::fabs(a);
}

LayerQuadSink* g_sink = nullptr;
// While set, each run of quads a unit layer queues is also kept here (see QueueTightLess).
struct QueuedRuns {
  std::vector<GVertex> vertices;
  std::vector<int> runs;  // the vertices of each call, in order
};
QueuedRuns* g_keep = nullptr;

// The quads of a unit layer: into the sink when one is set, else straight into the batch.
void QueueLayerQuads(const GVertex* v, int n) {
  if (g_keep && n > 0) {
    g_keep->vertices.insert(g_keep->vertices.end(), v, v + n);
    g_keep->runs.push_back(n);
  }
  if (g_sink)
    g_sink->Add(GetGlobalVertexBuffer().CurrentTexture(), v, n);
  else
    GetGlobalVertexBuffer().AddVertices(v, n);
}

// A convex piece as a fan of triangles from its first corner, two to a quad (the
// vertex buffer draws a, b, c and c, b, d of each four).
void QueuePiece(const Piece& p, bool layer = false) {
  if (p.n < 3 || Area(p) < 1e-3f) return;
  GVertex quads[4 * (Piece::kMost / 2)];
  int n = 0;
  for (int i = 1; i + 1 < p.n; i += 2) {
    quads[n++] = p.v[i];
    quads[n++] = p.v[i + 1];
    quads[n++] = p.v[0];
    quads[n++] = i + 2 < p.n ? p.v[i + 2] : p.v[0];
  }
  if (layer) return QueueLayerQuads(quads, n);
  GetGlobalVertexBuffer().AddVertices(quads, n);
}
}  // namespace

CoveredPart CoveredPartOf(const GVertex q[4], platform::Texture* texture) {
  CoveredPart c;
  if (!texture) return c;
  const float across = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
  const float down = std::hypot(q[2].x - q[0].x, q[2].y - q[0].y);
  if (!(across > 3.0f) || !(down > 3.0f)) return c;
  ShownPart opaque =
      OpaquePartOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, FilterReach(TexelsPerPixel(q, texture), 0.0f));
  // A pixel and a half inside, so rounding at the covering art's edge never shows.
  const float ps = 1.5f / across, pt = 1.5f / down;
  opaque = ShownPart{opaque.left + ps, opaque.top + pt, opaque.right - ps, opaque.bottom - pt};
  if (opaque.right <= opaque.left || opaque.bottom <= opaque.top) return c;
  const GVertex corners[4] = {
      QuadPointAt(q, opaque.left, opaque.top), QuadPointAt(q, opaque.right, opaque.top),
      QuadPointAt(q, opaque.right, opaque.bottom), QuadPointAt(q, opaque.left, opaque.bottom)};
  for (int i = 0; i < 4; ++i) {
    c.x[i] = corners[i].x;
    c.y[i] = corners[i].y;
  }
  c.valid = true;
  return c;
}

namespace {

// Triangles the batch draws for a convex polygon of n corners: n - 2, two to a quad.
int PolygonTriangles(int n) { return n < 3 ? 0 : (n - 1) / 2 * 2; }

// A form of the cut: its triangles (as drawn) and pixels, a triangle weighing
// 'trianglePixels' pixels; the cheapest is drawn.
float FormCost(float trianglePixels, int triangles, float pixels) {
  return trianglePixels * float(triangles) + pixels;
}

// The shown box of a placed quad with those corner cuts of its outline that leave out
// more pixels than their triangles cost, as a convex piece; *pixels its area.
void CheapestOutline(const GVertex q[4], const ShownOutline& o, float quadPixels, float trianglePixels,
                     Piece* out, float* pixels) {
  const ShownPart& p = o.box;
  const float sw = 1.0f / o.texelsAcross, th = 1.0f / o.texelsDown;
  const float boxPixels = quadPixels * (p.right - p.left) * (p.bottom - p.top);
  // Corners top-left, top-right, bottom-right, bottom-left (round the edge); the cut
  // corner indices are those of ShownOutline::cut.
  static constexpr int kCut[4] = {0, 1, 3, 2};
  float saved[4];
  for (int i = 0; i < 4; ++i) {
    const float leg = o.cut[kCut[i]];
    saved[i] = 0.5f * leg * sw * leg * th * quadPixels;
  }
  int best = 0;
  float bestCost = FormCost(trianglePixels, 2, boxPixels);
  for (int mask = 1; mask < 16; ++mask) {
    float left = boxPixels;
    int corners = 4;
    bool empty = false;
    for (int i = 0; i < 4; ++i)
      if (mask & (1 << i)) {
        empty = empty || !(o.cut[kCut[i]] > 0.0f);
        left -= saved[i];
        ++corners;
      }
    if (empty) continue;
    const float cost = FormCost(trianglePixels, PolygonTriangles(corners), left);
    if (cost < bestCost) bestCost = cost, best = mask;
  }
  out->n = 0;
  auto add = [&](float s, float t) { out->v[out->n++] = QuadPointAt(q, s, t); };
  const float c0 = o.cut[0], c1 = o.cut[1], c2 = o.cut[2], c3 = o.cut[3];
  if (best & 1)
    add(p.left, p.top + c0 * th), add(p.left + c0 * sw, p.top);
  else
    add(p.left, p.top);
  if (best & 2)
    add(p.right - c1 * sw, p.top), add(p.right, p.top + c1 * th);
  else
    add(p.right, p.top);
  if (best & 4)
    add(p.right, p.bottom - c3 * th), add(p.right - c3 * sw, p.bottom);
  else
    add(p.right, p.bottom);
  if (best & 8)
    add(p.left + c2 * sw, p.bottom), add(p.left, p.bottom - c2 * th);
  else
    add(p.left, p.bottom);
  *pixels = boxPixels;
  for (int i = 0; i < 4; ++i)
    if (best & (1 << i)) *pixels -= saved[i];
}

// The rectangle of the quad's cell (fractions) that a covered part is, when the part is
// a rectangle of the same cell's frame (a body over its own shadow, moved); false else.
bool CoverInCell(const GVertex q[4], const CoveredPart& c, ShownPart* out) {
  const float ax = q[1].x - q[0].x, ay = q[1].y - q[0].y, bx = q[2].x - q[0].x, by = q[2].y - q[0].y;
  const float det = ax * by - ay * bx;
  const float across = std::hypot(ax, ay), down = std::hypot(bx, by);
  if (std::fabs(det) < 1.0f || !(across > 0.0f) || !(down > 0.0f)) return false;
  float s[4], t[4];
  for (int i = 0; i < 4; ++i) {
    const float dx = c.x[i] - q[0].x, dy = c.y[i] - q[0].y;
    s[i] = (dx * by - dy * bx) / det;
    t[i] = (ax * dy - ay * dx) / det;
  }
  const float s0 = std::min({s[0], s[1], s[2], s[3]}), s1 = std::max({s[0], s[1], s[2], s[3]});
  const float t0 = std::min({t[0], t[1], t[2], t[3]}), t1 = std::max({t[0], t[1], t[2], t[3]});
  // Within a twentieth of a pixel of the rectangle's edges.
  const float ts = 0.05f / across, tt = 0.05f / down;
  for (int i = 0; i < 4; ++i) {
    const bool onS = std::fabs(s[i] - s0) <= ts || std::fabs(s[i] - s1) <= ts;
    const bool onT = std::fabs(t[i] - t0) <= tt || std::fabs(t[i] - t1) <= tt;
    if (!onS || !onT) return false;
  }
  *out = ShownPart{s0 + ts, t0 + tt, s1 - ts, t1 - tt};
  return out->right > out->left && out->bottom > out->top;
}

// The shown box less a rectangle of its cell as a ring of up to four trapezoids sharing
// their corners (a band where the hole leaves none is left out); returns the vertices.
int RingAround(const GVertex q[4], const ShownPart& p, const ShownPart& h, GVertex out[16]) {
  const GVertex oTL = QuadPointAt(q, p.left, p.top), oTR = QuadPointAt(q, p.right, p.top),
                oBL = QuadPointAt(q, p.left, p.bottom), oBR = QuadPointAt(q, p.right, p.bottom);
  const GVertex iTL = QuadPointAt(q, h.left, h.top), iTR = QuadPointAt(q, h.right, h.top),
                iBL = QuadPointAt(q, h.left, h.bottom), iBR = QuadPointAt(q, h.right, h.bottom);
  int n = 0;
  auto band = [&](bool shows, const GVertex& a, const GVertex& b, const GVertex& c, const GVertex& d) {
    if (!shows) return;
    out[n++] = a, out[n++] = b, out[n++] = c, out[n++] = d;
  };
  band(h.top > p.top, oTL, oTR, iTL, iTR);
  band(h.bottom < p.bottom, iBL, iBR, oBL, oBR);
  band(h.left > p.left, oTL, iTL, oBL, iBL);
  band(h.right < p.right, iTR, oTR, iBR, oBR);
  return n;
}

// The octagon less the covered parts as convex pieces sharing their edges.
void PiecesLess(const GVertex (&outline)[8], const CoveredPart* covered, int coveredCount,
                std::vector<Piece>* result) {
  static std::vector<Piece> next;  // kept between calls: the frame's drawing is one thread's
  std::vector<Piece>& pieces = *result;
  pieces.assign(1, Piece());
  for (const GVertex& v : outline) {
    Piece& first = pieces[0];
    if (first.n > 0 && first.v[first.n - 1].x == v.x && first.v[first.n - 1].y == v.y) continue;
    first.v[first.n++] = v;
  }
  if (pieces[0].n > 1 && pieces[0].v[0].x == pieces[0].v[pieces[0].n - 1].x &&
      pieces[0].v[0].y == pieces[0].v[pieces[0].n - 1].y)
    --pieces[0].n;
  // Each covered part takes its share: what lies outside its first edge is one piece, of
  // the rest what lies outside its second edge the next, and so on; what lies inside
  // every edge is covered.
  for (int h = 0; h < coveredCount; ++h) {
    const CoveredPart& c = covered[h];
    if (!c.valid) continue;
    float turn = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      turn += c.x[i] * c.y[j] - c.x[j] * c.y[i];
    }
    if (std::fabs(turn) < 1.0f) continue;
    const float inside = turn > 0.0f ? 1.0f : -1.0f;
    next.clear();
    for (const Piece& piece : pieces) {
      Piece rest = piece, out, in;
      for (int i = 0; i < 4 && rest.n >= 3; ++i) {
        const int j = (i + 1) % 4;
        const float ex = c.x[j] - c.x[i], ey = c.y[j] - c.y[i];
        Clip(rest, c.x[i], c.y[i], ex, ey, -inside, &out);
        if (out.n >= 3 && Area(out) >= 1e-3f) next.push_back(out);
        Clip(rest, c.x[i], c.y[i], ex, ey, inside, &in);
        rest = in;
      }
    }
    pieces.swap(next);
  }
  // A corner of one piece on the edge of another (where a later cut ended) is made a
  // corner of that edge too: the rasteriser then fills every pixel along it exactly once.
  for (Piece& piece : pieces) {
    Piece joined;
    for (int i = 0; i < piece.n; ++i) {
      const GVertex& a = piece.v[i];
      const GVertex& b = piece.v[(i + 1) % piece.n];
      if (joined.n < Piece::kMost) joined.v[joined.n++] = a;
      const float ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
      if (len2 < 1e-6f) continue;
      // Those on the edge, in order along it.
      float at[Piece::kMost];
      const GVertex* on[Piece::kMost];
      int count = 0;
      for (const Piece& other : pieces) {
        if (&other == &piece) continue;
        for (int k = 0; k < other.n && count < Piece::kMost; ++k) {
          const GVertex& c = other.v[k];
          const float t = ((c.x - a.x) * ex + (c.y - a.y) * ey) / len2;
          if (t <= 1e-4f || t >= 1.0f - 1e-4f) continue;
          const float off = ex * (c.y - a.y) - ey * (c.x - a.x);
          if (off * off > 1e-6f * len2) continue;
          int j = count++;
          for (; j > 0 && at[j - 1] > t; --j) at[j] = at[j - 1], on[j] = on[j - 1];
          at[j] = t, on[j] = &c;
        }
      }
      for (int k = 0; k < count && joined.n < Piece::kMost; ++k)
        if (k == 0 || at[k] - at[k - 1] > 1e-6f) joined.v[joined.n++] = *on[k];
    }
    piece = joined;
  }
}
}  // namespace

namespace {
// What QueueTightLess chose for a quad, kept for the frames after: most units of a fight
// stand still or only move from one frame to the next (and a shaken camera moves them
// all), and finding the cheapest form of a shadow or a body part less its covers again
// costs the drawing thread far more than comparing what it was asked. The key holds the
// quad and its covers from the quad's first corner, to a 1024th of a pixel, and every other
// input whole (the texture's identity and content stamp included): a kept answer is moved
// to the quad's place and is the same answer to within that.
struct TightLessKey {
  const platform::Texture* texture = nullptr;
  uint64_t serial = 0, stamp = 0;
  struct Corner {
    int32_t x = 0, y = 0;  // from the first corner, in 1024ths of a pixel
    float z = 0.0f, rhw = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
  } q[4];
  int32_t alphaAbove = 0, coveredCount = 0;
  float lodBias = 0.0f, trianglePixels = 0.0f;
  int32_t covered[kMostKeptCovers][8] = {};
  int32_t coveredValid[kMostKeptCovers] = {};
  bool operator==(const TightLessKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(std::is_trivially_copyable_v<TightLessKey>, "compared and hashed as bytes");
constexpr float kKeySteps = 1024.0f;
struct TightLessEntry {
  TightLessKey key;
  QueuedRuns queued;  // positions from the quad's first corner
};
// Direct-mapped: a quad whose slot another took is worked out again. Room for a large
// fight's shadows and bodies (about two thousand calls a frame) with few clashes.
constexpr size_t kTightLessSlots = 8192;
// The answers are only looked at through small tables of the keys' hashes that stay in
// the processor's cache: a walking soldier or a turning turret asks something new every
// frame, and reaching into the large table for each of them cost more than the kept
// answers saved. An answer is kept once its key comes back (seen twice running).
struct TightLessTables {
  std::vector<uint64_t> kept;                            // the hash of the key each entry holds; 0 for none
  std::vector<uint64_t> seen;                            // the hash of a key asked once and not kept
  std::vector<std::unique_ptr<TightLessEntry>> entries;  // made when first kept
};
TightLessTables& TightLessKept() {
  static TightLessTables tables;
  return tables;
}
TightLessStats g_tightLessStats;

// A position from the first corner as a key step count; false where it does not fit.
bool KeySteps(float d, int32_t* out) {
  const float steps = std::round(d * kKeySteps);
  if (!(std::fabs(steps) < 1e9f)) return false;
  *out = int32_t(steps);
  return true;
}

// The key of a call, every byte set (padding too), so equal inputs compare equal; false
// for a call that cannot be kept (more covers than the key holds, a position not finite).
bool MakeTightLessKey(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias,
                      const CoveredPart* covered, int coveredCount, float trianglePixels, TightLessKey* key) {
  if (coveredCount < 0 || coveredCount > kMostKeptCovers) return false;
  std::memset(static_cast<void*>(key), 0, sizeof(*key));
  key->texture = texture;
  key->serial = texture->Serial();
  key->stamp = texture->ContentStamp();
  const float ox = q[0].x, oy = q[0].y;
  for (int i = 0; i < 4; ++i) {
    TightLessKey::Corner& c = key->q[i];
    if (!KeySteps(q[i].x - ox, &c.x) || !KeySteps(q[i].y - oy, &c.y)) return false;
    c.z = q[i].z;
    c.rhw = q[i].rhw;
    c.colour = q[i].colour;
    c.u = q[i].u;
    c.v = q[i].v;
  }
  key->alphaAbove = alphaAbove;
  key->coveredCount = coveredCount;
  key->lodBias = lodBias;
  key->trianglePixels = trianglePixels;
  for (int i = 0; i < coveredCount; ++i) {
    if (!covered[i].valid) continue;  // an invalid cover is left out whatever it holds
    key->coveredValid[i] = 1;
    for (int k = 0; k < 4; ++k)
      if (!KeySteps(covered[i].x[k] - ox, &key->covered[i][k]) ||
          !KeySteps(covered[i].y[k] - oy, &key->covered[i][4 + k]))
        return false;
  }
  return true;
}
// A key's hash, never 0 (an empty slot).
uint64_t TightLessHash(const TightLessKey& key) {
  uint64_t words[sizeof(TightLessKey) / 8];
  static_assert(sizeof(TightLessKey) % 8 == 0, "hashed a word at a time");
  std::memcpy(words, &key, sizeof(words));
  // Not the texture's address, which moves from run to run (its serial names it as well):
  // which quads share a slot is then the same in every run.
  static_assert(offsetof(TightLessKey, texture) == 0, "the address is the first word");
  words[0] = 0;
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint64_t w : words) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h ? h : 1;
}
void QueueTightLessWorkedOut(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias,
                             const CoveredPart* covered, int coveredCount, float trianglePixels);
}  // namespace

TightLessStats TightLessStatsSoFar() { return g_tightLessStats; }

void QueueTightLess(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias,
                    const CoveredPart* covered, int coveredCount, float trianglePixels) {
  if (!texture) return QueueLayerQuads(q, 4);
  // A quad with nothing to cut out is cut from its outline alone, about as cheap as looking
  // up a kept answer: only quads with covers are kept.
  const bool covers =
      std::any_of(covered, covered + std::max(0, coveredCount), [](const CoveredPart& c) { return c.valid; });
  static TightLessKey key;  // one thread draws
  if (!covers || g_keep ||
      !MakeTightLessKey(q, texture, alphaAbove, lodBias, covered, coveredCount, trianglePixels, &key))
    return QueueTightLessWorkedOut(q, texture, alphaAbove, lodBias, covered, coveredCount, trianglePixels);
  TightLessTables& t = TightLessKept();
  if (t.entries.empty()) {
    t.kept.assign(kTightLessSlots, 0);
    t.seen.assign(kTightLessSlots, 0);
    t.entries.resize(kTightLessSlots);
  }
  const uint64_t hash = TightLessHash(key);
  const size_t slot = size_t(hash % kTightLessSlots);
  const float ox = q[0].x, oy = q[0].y;
  if (t.kept[slot] == hash && t.entries[slot]->key == key) {
    ++g_tightLessStats.kept;
    TightLessEntry& entry = *t.entries[slot];
    static std::vector<GVertex> placed;
    placed = entry.queued.vertices;
    for (GVertex& v : placed) v.x += ox, v.y += oy;
    const GVertex* v = placed.data();
    for (int n : entry.queued.runs) {
      QueueLayerQuads(v, n);
      v += n;
    }
    return;
  }
  ++g_tightLessStats.workedOut;
  // Asked once: only noted. Asked again: worked out and kept.
  if (t.seen[slot] != hash) {
    t.seen[slot] = hash;
    return QueueTightLessWorkedOut(q, texture, alphaAbove, lodBias, covered, coveredCount, trianglePixels);
  }
  if (!t.entries[slot]) t.entries[slot] = std::make_unique<TightLessEntry>();
  TightLessEntry& entry = *t.entries[slot];
  t.kept[slot] = 0;
  entry.queued.vertices.clear();
  entry.queued.runs.clear();
  g_keep = &entry.queued;
  QueueTightLessWorkedOut(q, texture, alphaAbove, lodBias, covered, coveredCount, trianglePixels);
  g_keep = nullptr;
  for (GVertex& v : entry.queued.vertices) v.x -= ox, v.y -= oy;
  entry.key = key;
  t.kept[slot] = hash;
}

namespace {
void QueueTightLessWorkedOut(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias,
                             const CoveredPart* covered, int coveredCount, float trianglePixels) {
  const ShownOutline o = ShownOutlineOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, alphaAbove,
                                        FilterReach(TexelsPerPixel(q, texture), lodBias));
  const ShownPart& p = o.box;
  const float quadPixels =
      std::fabs((q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x));
  // The plain outline: the box, with the corner cuts that pay.
  static Piece outline;
  float outlinePixels = 0.0f;
  CheapestOutline(q, o, quadPixels, trianglePixels, &outline, &outlinePixels);
  const int outlineTriangles = PolygonTriangles(outline.n);
  float bestCost = FormCost(trianglePixels, outlineTriangles, outlinePixels);
  enum { kOutline, kRing, kPieces } best = kOutline;
  int valid = 0;
  float coveredPixels = 0.0f;
  for (int i = 0; i < coveredCount; ++i) {
    if (!covered[i].valid) continue;
    ++valid;
    float a = 0.0f;
    for (int k = 0; k < 4; ++k)
      a += covered[i].x[k] * covered[i].y[(k + 1) % 4] - covered[i].x[(k + 1) % 4] * covered[i].y[k];
    coveredPixels += 0.5f * std::fabs(a);
  }
  // A body over its own shadow: the box less the body's rectangle, as a ring.
  GVertex ring[16];
  int ringVertices = 0;
  if (valid == 1) {
    ShownPart hole;
    for (int i = 0; i < coveredCount; ++i)
      if (covered[i].valid && CoverInCell(q, covered[i], &hole)) {
        hole = ShownPart{std::max(p.left, hole.left), std::max(p.top, hole.top),
                         std::min(p.right, hole.right), std::min(p.bottom, hole.bottom)};
        if (hole.right <= hole.left || hole.bottom <= hole.top) break;
        ringVertices = RingAround(q, p, hole, ring);
        const float pixels = quadPixels * ((p.right - p.left) * (p.bottom - p.top) -
                                           (hole.right - hole.left) * (hole.bottom - hole.top));
        const float cost = FormCost(trianglePixels, ringVertices / 2, pixels);
        if (cost < bestCost) bestCost = cost, best = kRing;
      }
  }
  // The octagon less every cover, in convex pieces: only where the covers could leave
  // out more than the pieces' extra triangles cost.
  static std::vector<Piece> pieces;
  if (valid > 0 && FormCost(trianglePixels, outlineTriangles + 2, outlinePixels - coveredPixels) < bestCost) {
    const float sw = 1.0f / o.texelsAcross, th = 1.0f / o.texelsDown;
    const GVertex octagon[8] = {
        QuadPointAt(q, p.left + o.cut[0] * sw, p.top),     QuadPointAt(q, p.right - o.cut[1] * sw, p.top),
        QuadPointAt(q, p.right, p.top + o.cut[1] * th),    QuadPointAt(q, p.right, p.bottom - o.cut[3] * th),
        QuadPointAt(q, p.right - o.cut[3] * sw, p.bottom), QuadPointAt(q, p.left + o.cut[2] * sw, p.bottom),
        QuadPointAt(q, p.left, p.bottom - o.cut[2] * th),  QuadPointAt(q, p.left, p.top + o.cut[0] * th)};
    PiecesLess(octagon, covered, coveredCount, &pieces);
    int triangles = 0;
    float pixels = 0.0f;
    for (const Piece& piece : pieces)
      if (piece.n >= 3 && Area(piece) >= 1e-3f) triangles += PolygonTriangles(piece.n), pixels += Area(piece);
    const float cost = FormCost(trianglePixels, triangles, pixels);
    if (cost < bestCost) bestCost = cost, best = kPieces;
  }
  switch (best) {
    case kOutline:
      return QueuePiece(outline, true);
    case kRing:
      return QueueLayerQuads(ring, ringVertices);
    case kPieces:
      for (const Piece& piece : pieces) QueuePiece(piece, true);
      return;
  }
}
}  // namespace

void QueueTight(const CTexturedSprite& sprite, int alphaAbove, float lodBias) {
  QueueTight(sprite.v, sprite.texture ? sprite.texture->Texture() : nullptr, alphaAbove, lodBias);
}

void QueueTightBands(const GVertex q[4], platform::Texture* texture, int alphaAbove, int bands) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0 || bands < 1) return vb.AddVertices(q, 4);
  const float u0 = q[0].u, v0 = q[0].v, u1 = q[3].u, v1 = q[3].v;
  const auto [x0, y0, x1, y1] = TexelsOf(texture, u0, v0, u1, v1);
  const int w = x1 - x0, h = y1 - y0;
  bands = std::min(bands, h / 4);
  if (w < 4 || bands < 1) return vb.AddVertices(q, 4);
  const int margin = FilterReach(TexelsPerPixel(q, texture), 0.0f);
  const CellKey key{texture, texture->Width(), texture->Height(), x0, y0, x1,
                    y1,      alphaAbove,       -bands - margin};
  auto& measured = Bands();
  auto found = measured.find(key);
  if (found == measured.end()) {
    std::vector<ShownPart> spans(size_t(bands), ShownPart{0.0f, 0.0f, 1.0f, 1.0f});
    platform::Device* d = GetRenderDevice().Device();
    std::vector<uint32_t> argb;
    if (d && d->DrawsPixels() &&
        !platform::Failed(ReadArtAlpha(texture, platform::Rect{x0, y0, x1, y1}, &argb))) {
      for (int b = 0; b < bands; ++b) {
        // Whole texel rows; the filter reaches 'margin' rows past the band both ways.
        const int top = h * b / bands, bottom = h * (b + 1) / bands;
        int l = w, r = -1;
        for (int y = std::max(0, top - margin); y < std::min(h, bottom + margin); ++y)
          for (int x = 0; x < w; ++x)
            if (int(argb[size_t(y) * size_t(w) + size_t(x)] >> 24) > alphaAbove) {
              l = std::min(l, x);
              r = std::max(r, x);
            }
        ShownPart& span = spans[size_t(b)];
        span.top = float(top) / float(h);
        span.bottom = float(bottom) / float(h);
        if (r < 0) {
          span.left = span.right = 0.0f;
          continue;
        }
        span.left = float(std::max(0, l - margin)) / float(w);
        span.right = float(std::min(w, r + 1 + margin)) / float(w);
      }
    }
    found = measured.emplace(key, std::move(spans)).first;
  }
  for (ShownPart span : found->second) {
    if (span.right <= span.left) continue;
    // Measured along increasing texels; a mirrored cell runs the other way.
    if (u1 < u0) span = ShownPart{1.0f - span.right, span.top, 1.0f - span.left, span.bottom};
    if (v1 < v0) span = ShownPart{span.left, 1.0f - span.bottom, span.right, 1.0f - span.top};
    GVertex cut[4];
    CutQuad(q, span, cut);
    vb.AddVertices(cut, 4);
  }
}

int UnseenTexelAlpha(float shownAlpha, float levels) {
  if (!(shownAlpha > 0.0f) || !(levels >= 0.0f)) return shownAlpha > 0.0f ? 0 : 255;
  // A texel of alpha t moves a pixel by at most t x shownAlpha levels.
  const float most = levels / std::min(shownAlpha, 1.0f);
  if (most >= 255.0f) return 255;
  static constexpr int kSteps[] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192};
  int unseen = 0;
  for (int step : kSteps)
    if (float(step) <= most) unseen = step;
  return unseen;
}

namespace {
using HullKey = std::pair<CellKey, int>;
std::map<HullKey, ShownHull>& Hulls() {
  static std::map<HullKey, ShownHull> hulls;
  return hulls;
}

// On large art a triangle costs the rasteriser's drawing thread about as much as this
// many pixels: an outline of more corners is drawn only where it leaves out more.
constexpr float kHullTrianglePixels = 150.0f;

ShownHull MeasureHull(platform::Texture* texture, int x0, int y0, int x1, int y1, int alphaAbove, int margin,
                      int corners) {
  ShownHull none;
  none.n = 0;
  platform::Device* d = GetRenderDevice().Device();
  if (!d || !d->DrawsPixels()) return none;
  std::vector<uint32_t> argb;
  if (platform::Failed(ReadArtAlpha(texture, platform::Rect{x0, y0, x1, y1}, &argb))) return none;
  const int w = x1 - x0, h = y1 - y0;
  if (argb.size() != size_t(w) * size_t(h)) return none;
  // Each row's outermost shown texels, as the corners of their squares widened by the
  // filter's reach (kept inside the cell).
  struct P {
    double x, y;
  };
  std::vector<P> points;
  for (int y = 0; y < h; ++y) {
    int l = w, r = -1;
    for (int x = 0; x < w; ++x)
      if (int(argb[size_t(y) * size_t(w) + size_t(x)] >> 24) > alphaAbove) {
        l = std::min(l, x);
        r = std::max(r, x);
      }
    if (r < 0) continue;
    const double top = std::max(0, y - margin), bottom = std::min(h, y + 1 + margin);
    const double left = std::max(0, l - margin), right = std::min(w, r + 1 + margin);
    points.push_back({left, top});
    points.push_back({left, bottom});
    points.push_back({right, top});
    points.push_back({right, bottom});
  }
  if (points.empty()) return none;
  std::sort(points.begin(), points.end(),
            [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const P& o, const P& a, const P& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // The convex hull (monotone chain), corners in order round it.
  std::vector<P> hull(points.size() * 2);
  size_t k = 0;
  for (const P& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    const P& p = points[i];
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  hull.resize(k > 1 ? k - 1 : k);
  // Fewer corners: again and again the edge whose two neighbours, carried on till they
  // meet, add the least area is dropped; the meeting point must stay inside the cell.
  while (int(hull.size()) > corners) {
    const size_t n = hull.size();
    double bestArea = -1.0;
    size_t bestEdge = 0;
    P bestPoint{0.0, 0.0};
    for (size_t i = 0; i < n; ++i) {
      const P& a = hull[(i + n - 1) % n];
      const P& b = hull[i];
      const P& c = hull[(i + 1) % n];
      const P& e = hull[(i + 2) % n];
      const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = e.x - c.x, dy2 = e.y - c.y;
      const double den = dx1 * dy2 - dy1 * dx2;
      if (std::fabs(den) < 1e-9) continue;
      // a + s (b - a) = c + t (e - c): beyond b on the one edge, before c on the other.
      const double sa = ((c.x - a.x) * dy2 - (c.y - a.y) * dx2) / den;
      const double tb = ((c.x - a.x) * dy1 - (c.y - a.y) * dx1) / den;
      if (sa < 1.0 || tb > 0.0) continue;
      const P x{a.x + sa * dx1, a.y + sa * dy1};
      if (x.x < -1e-6 || x.y < -1e-6 || x.x > w + 1e-6 || x.y > h + 1e-6) continue;
      const double added = 0.5 * std::fabs(cross(b, x, c));
      if (bestArea < 0.0 || added < bestArea) bestArea = added, bestEdge = i, bestPoint = x;
    }
    if (bestArea < 0.0) break;
    bestPoint.x = std::clamp(bestPoint.x, 0.0, double(w));
    bestPoint.y = std::clamp(bestPoint.y, 0.0, double(h));
    hull[bestEdge] = bestPoint;
    hull.erase(hull.begin() + long((bestEdge + 1) % n));
  }
  if (hull.size() < 3 || int(hull.size()) > ShownHull::kMost) return none;
  ShownHull out;
  out.n = int(hull.size());
  double area = 0.0;
  for (int i = 0; i < out.n; ++i) {
    out.s[i] = float(hull[size_t(i)].x / double(w));
    out.t[i] = float(hull[size_t(i)].y / double(h));
    area += cross(P{0.0, 0.0}, hull[size_t(i)], hull[size_t(i + 1) % hull.size()]);
  }
  out.area = float(0.5 * std::fabs(area) / (double(w) * double(h)));
  return out;
}
}  // namespace

ShownHull ShownHullOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int alphaAbove,
                      int margin, int corners) {
  ShownHull none;
  none.n = 0;
  if (!texture || texture->Width() <= 0 || texture->Height() <= 0 || corners < 3) return none;
  const auto [x0, y0, x1, y1] = TexelsOf(texture, u0, v0, u1, v1);
  if (x1 - x0 < 4 || y1 - y0 < 4) return none;
  const HullKey key{CellKey{texture, texture->Width(), texture->Height(), x0, y0, x1, y1, alphaAbove, margin},
                    std::min(corners, ShownHull::kMost)};
  auto& hulls = Hulls();
  auto found = hulls.find(key);
  if (found == hulls.end())
    found = hulls.emplace(key, MeasureHull(texture, x0, y0, x1, y1, alphaAbove, margin, key.second)).first;
  ShownHull hull = found->second;
  // Measured along increasing texels; a mirrored cell runs the other way.
  for (int i = 0; i < hull.n; ++i) {
    if (u1 < u0) hull.s[i] = 1.0f - hull.s[i];
    if (v1 < v0) hull.t[i] = 1.0f - hull.t[i];
  }
  return hull;
}

void QueueTightHull(const GVertex q[4], platform::Texture* texture, int alphaAbove, float lodBias) {
  if (!texture) return GetGlobalVertexBuffer().AddVertices(q, 4);
  const int margin = FilterReach(TexelsPerPixel(q, texture), lodBias);
  const ShownOutline o = ShownOutlineOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, alphaAbove, margin);
  const float quadPixels =
      std::fabs((q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x));
  const ShownPart& p = o.box;
  float octagon = (p.right - p.left) * (p.bottom - p.top);
  for (float leg : o.cut) octagon -= 0.5f * leg * leg / (o.texelsAcross * o.texelsDown);
  float bestCost = kHullTrianglePixels * 6.0f + octagon * quadPixels;
  ShownHull best;
  best.n = 0;
  for (int corners : {8, 12, 16, 24}) {
    const ShownHull hull = ShownHullOf(texture, q[0].u, q[0].v, q[3].u, q[3].v, alphaAbove, margin, corners);
    if (hull.n < 3) break;
    const float cost = kHullTrianglePixels * float(PolygonTriangles(hull.n)) + hull.area * quadPixels;
    if (cost < bestCost) bestCost = cost, best = hull;
  }
  if (best.n < 3) return QueueTightOctagon(q, texture, alphaAbove, lodBias);
  static Piece piece;
  piece.n = 0;
  for (int i = 0; i < best.n; ++i) piece.v[piece.n++] = QuadPointAt(q, best.s[i], best.t[i]);
  QueuePiece(piece);
}

LayerQuadSink* SetLayerQuadSink(LayerQuadSink* sink) {
  LayerQuadSink* was = g_sink;
  g_sink = sink;
  return was;
}

void ForgetShownParts() {
  TightLessKept() = TightLessTables();
  AlphaPlanes().clear();
  Hulls().clear();
  Bands().clear();
  Measured().clear();
  Outlines().clear();
}
