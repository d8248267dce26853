#pragma once
// The reference the devices' drawn-pixel counters are checked against: the pixels a
// draw covers, worked out triangle by triangle with no shortcut.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Device.h"

namespace zt_test {
namespace covered_detail {
struct Pt {
  double x, y;
};

// Twice the signed area of a polygon (the shoelace over its corners in order).
inline double TwiceArea(const Pt* p, int n) {
  double twice = 0.0;
  for (int i = 0; i < n; ++i) {
    const Pt& a = p[i];
    const Pt& b = p[i + 1 < n ? i + 1 : 0];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice;
}

// The polygon's part on the side where 'inside' holds.
template <typename Inside, typename Cut>
int ClipEdge(const Pt* in, int n, Pt* out, Inside inside, Cut cut) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Pt& a = in[i];
    const Pt& b = in[i + 1 < n ? i + 1 : 0];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out[m++] = a;
    if (ia != ib) out[m++] = cut(a, b);
  }
  return m;
}

// The area of triangle a, b, c inside the box x0..x1, y0..y1.
inline double TriangleAreaInside(const Pt& a, const Pt& b, const Pt& c, double x0, double y0, double x1,
                                 double y1) {
  const double minX = std::min(std::min(a.x, b.x), c.x), maxX = std::max(std::max(a.x, b.x), c.x);
  const double minY = std::min(std::min(a.y, b.y), c.y), maxY = std::max(std::max(a.y, b.y), c.y);
  if (maxX <= x0 || minX >= x1 || maxY <= y0 || minY >= y1) return 0.0;
  Pt p[10] = {a, b, c}, q[10];
  int n = 3;
  if (minX < x0 || maxX > x1 || minY < y0 || maxY > y1) {
    auto atX = [](const Pt& u, const Pt& v, double x) {
      return Pt{x, u.y + (v.y - u.y) * (x - u.x) / (v.x - u.x)};
    };
    auto atY = [](const Pt& u, const Pt& v, double y) {
      return Pt{u.x + (v.x - u.x) * (y - u.y) / (v.y - u.y), y};
    };
    n = ClipEdge(
        p, n, q, [&](const Pt& u) { return u.x >= x0; },
        [&](const Pt& u, const Pt& v) { return atX(u, v, x0); });
    n = ClipEdge(
        q, n, p, [&](const Pt& u) { return u.x <= x1; },
        [&](const Pt& u, const Pt& v) { return atX(u, v, x1); });
    n = ClipEdge(
        p, n, q, [&](const Pt& u) { return u.y >= y0; },
        [&](const Pt& u, const Pt& v) { return atY(u, v, y0); });
    n = ClipEdge(
        q, n, p, [&](const Pt& u) { return u.y <= y1; },
        [&](const Pt& u, const Pt& v) { return atY(u, v, y1); });
  }
  return std::fabs(TwiceArea(p, n)) * 0.5;
}
}  // namespace covered_detail

// Pixels covered by the primitives of 'xy' (two floats a vertex, pre-transformed pixel
// positions with pixel centres on whole numbers), each triangle clipped to 'clip'.
// Lines count their length, points one pixel each.
inline uint64_t CoveredPixels(platform::PrimitiveType type, const std::vector<float>& xy,
                              const platform::Rect& clip) {
  using covered_detail::Pt;
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 0;
  const int n = static_cast<int>(xy.size() / 2);
  auto at = [&](int i) { return Pt{xy[size_t(i) * 2], xy[size_t(i) * 2 + 1]}; };
  // Pixel i spans [i - 0.5, i + 0.5): the edges of the clip in vertex space.
  const double x0 = clip.left - 0.5, y0 = clip.top - 0.5, x1 = clip.right - 0.5, y1 = clip.bottom - 0.5;
  auto triangle = [&](const Pt& a, const Pt& b, const Pt& c) {
    return covered_detail::TriangleAreaInside(a, b, c, x0, y0, x1, y1);
  };
  double area = 0.0;
  switch (type) {
    case platform::PrimitiveType::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) area += triangle(at(i), at(i + 1), at(i + 2));
      break;
    case platform::PrimitiveType::TriangleStrip:
      for (int k = 0; k + 2 < n; ++k) area += triangle(at(k), at(k + 1), at(k + 2));
      break;
    case platform::PrimitiveType::TriangleFan:
      for (int i = 2; i < n; ++i) area += triangle(at(0), at(i - 1), at(i));
      break;
    case platform::PrimitiveType::LineList:
    case platform::PrimitiveType::LineStrip: {
      const int step = type == platform::PrimitiveType::LineList ? 2 : 1;
      for (int i = 0; i + 1 < n; i += step) {
        const Pt a = at(i), b = at(i + 1);
        area += std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) + 1.0;
      }
      break;
    }
    case platform::PrimitiveType::PointList:
      area = n;
      break;
  }
  // Positions that are not numbers cover nothing.
  if (!std::isfinite(area)) return 0;
  return static_cast<uint64_t>(area + 0.5);
}
}  // namespace zt_test
