#include "platform/Device.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/GLDevice.h"
#include "platform/Image.h"
#include "platform/NullDevice.h"

namespace platform {

const char* FormatName(Format f) {
  switch (f) {
    case Format::A8R8G8B8:
      return "A8R8G8B8";
    case Format::X8R8G8B8:
      return "X8R8G8B8";
    case Format::DXT1:
      return "DXT1";
    case Format::DXT3:
      return "DXT3";
    case Format::DXT5:
      return "DXT5";
    default:
      return "UNKNOWN";
  }
}

int FvfStride(uint32_t fvf) {
  int stride = 0;
  if (fvf & FVF_XYZRHW) stride += 16;
  if (fvf & FVF_DIFFUSE) stride += 4;
  stride += int((fvf >> 8) & 0xF) * 8;
  return stride;
}

int VerticesForPrimitives(PrimitiveType type, int n) {
  if (n <= 0) return 0;
  switch (type) {
    case PrimitiveType::PointList:
      return n;
    case PrimitiveType::LineList:
      return n * 2;
    case PrimitiveType::LineStrip:
      return n + 1;
    case PrimitiveType::TriangleList:
      return n * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
      return n + 2;
  }
  return 0;
}

const char* RenderStateName(RenderState s) {
  static const char* names[] = {"AlphaTestEnable", "AlphaFunc", "AlphaRef",      "AlphaBlendEnable",
                                "SrcBlend",        "DestBlend", "BlendOp",       "Lighting",
                                "ZEnable",         "CullMode",  "TextureFactor", "ScissorTestEnable"};
  int i = int(s);
  return i >= 0 && i < int(RenderState::Count) ? names[i] : "?";
}
const char* SamplerStateName(SamplerState s) {
  static const char* names[] = {"AddressU",  "AddressV",   "MagFilter",  "MinFilter",
                                "MipFilter", "MipLodBias", "MaxMipLevel"};
  int i = int(s);
  return i >= 0 && i < int(SamplerState::Count) ? names[i] : "?";
}
const char* StageStateName(StageState s) {
  static const char* names[] = {"ColorOp",   "ColorArg1", "ColorArg2",     "AlphaOp",
                                "AlphaArg1", "AlphaArg2", "TexCoordIndex", "Constant"};
  int i = int(s);
  return i >= 0 && i < int(StageState::Count) ? names[i] : "?";
}

uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float MostTexelsPerPixel(PrimitiveType type, int primitiveCount, const uint8_t* vertices, size_t vertexBytes,
                         int stride, const uint8_t* indices, size_t indexBytes, int startIndex,
                         int baseVertex, int uvOffset, float texW, float texH, float scale, float stopAbove) {
  constexpr float kUnknown = std::numeric_limits<float>::infinity();
  const bool triangles = type == PrimitiveType::TriangleList || type == PrimitiveType::TriangleStrip ||
                         type == PrimitiveType::TriangleFan;
  const int count = VerticesForPrimitives(type, primitiveCount);
  if (!triangles || !vertices || count <= 0 || uvOffset < 16 || stride < uvOffset + 8 || !(scale > 0.0f))
    return kUnknown;
  struct V {
    float x, y, u, v;
  };
  // The i-th vertex the draw reads; false when out of range or divided by its w.
  auto fetch = [&](int i, V* out) {
    long long at = i;
    if (indices) {
      const size_t byte = (size_t(std::max(0, startIndex)) + size_t(i)) * 2u;
      if (byte + 2u > indexBytes) return false;
      uint16_t index;
      std::memcpy(&index, indices + byte, 2);
      at = static_cast<long long>(index) + baseVertex;
    }
    if (at < 0 || (size_t(at) + 1u) * size_t(stride) > vertexBytes) return false;
    float p[4], uv[2];
    std::memcpy(p, vertices + size_t(at) * size_t(stride), sizeof p);
    std::memcpy(uv, vertices + size_t(at) * size_t(stride) + size_t(uvOffset), sizeof uv);
    if (p[3] > 0.0f && p[3] != 1.0f) return false;
    *out = V{p[0], p[1], uv[0] * texW, uv[1] * texH};
    return true;
  };
  // Squared lengths, in texels a position unit: one root at the end.
  const float stop = stopAbove * scale;
  const float stopSquared = std::isfinite(stop) ? stop * stop : kUnknown;
  float most = 0.0f;
  for (int t = 0; t < primitiveCount; ++t) {
    int i0, i1, i2;
    if (type == PrimitiveType::TriangleList)
      i0 = 3 * t, i1 = 3 * t + 1, i2 = 3 * t + 2;
    else if (type == PrimitiveType::TriangleStrip)
      i0 = t, i1 = t + 1, i2 = t + 2;
    else
      i0 = 0, i1 = t + 1, i2 = t + 2;
    V a, b, c;
    if (!fetch(i0, &a) || !fetch(i1, &b) || !fetch(i2, &c)) return kUnknown;
    const float dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    const float det = dx1 * dy2 - dx2 * dy1;
    if (!(std::fabs(det) > 1e-6f)) continue;  // no area, no pixels
    const float du1 = b.u - a.u, du2 = c.u - a.u, dv1 = b.v - a.v, dv2 = c.v - a.v;
    const float dudx = (du1 * dy2 - du2 * dy1) / det, dudy = (du2 * dx1 - du1 * dx2) / det;
    const float dvdx = (dv1 * dy2 - dv2 * dy1) / det, dvdy = (dv2 * dx1 - dv1 * dx2) / det;
    const float r = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    if (!std::isfinite(r)) return kUnknown;
    most = std::max(most, r);
    if (most > stopSquared) break;
  }
  return std::sqrt(most) / scale;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

Backend ResolveBackend(Backend backend) {
  if (backend != Backend::Auto) return backend;
  const char* g = std::getenv("ZENTRAK_GRAPHICS");
  if (g && std::strcmp(g, "null") == 0) return Backend::Null;
  if (g && std::strcmp(g, "opengl") == 0) return Backend::OpenGL;
  const char* v = std::getenv("SDL_VIDEODRIVER");
  if (v && std::strcmp(v, "dummy") == 0) return Backend::Null;
  return Backend::OpenGL;
}

std::unique_ptr<Direct3D> CreateDirect3D(Backend backend) {
  if (ResolveBackend(backend) == Backend::Null) return std::make_unique<NullDirect3D>();
  return CreateGLDirect3D();
}

uint32_t WindowFlagsForDevice() {
  if (ResolveBackend(Backend::Auto) != Backend::OpenGL) return 0;
  RequestGLPixelFormat();
  return SDL_WINDOW_OPENGL;
}

bool SaveImageFile(const std::string& path, ImageFileFormat format, int width, int height,
                   const std::vector<uint32_t>& argb) {
  return WriteImageFile(path, format, width, height, argb);
}

HRESULT SaveSurfaceToFile(Device& device, const std::string& path, ImageFileFormat format, Texture* source,
                          const Rect* rect) {
  Rect r;
  if (rect) {
    r = *rect;
  } else {
    r.right = source ? source->Width() : device.BackBufferWidth();
    r.bottom = source ? source->Height() : device.BackBufferHeight();
  }
  if (r.right <= r.left || r.bottom <= r.top) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> px;
  HRESULT hr = device.ReadPixels(source, r, &px);
  if (Failed(hr)) return hr;
  if (!SaveImageFile(path, format, r.right - r.left, r.bottom - r.top, px)) return E_FAIL;
  return D3D_OK;
}

HRESULT CreateTextureFromFile(Device& device, const std::string& path, bool fullMips,
                              std::unique_ptr<Texture>* out, std::string* error, bool keepBlocks) {
  out->reset();
  DecodedImage img;
  std::string reason;
  if (!LoadImageFile(path, &img, &reason, !fullMips && keepBlocks)) {
    if (error) *error = reason;
    return D3DERR_INVALIDCALL;
  }
  // Both back ends take any texture size, so nothing needs rounding up.
  int w = img.width, h = img.height;
  if (!img.blocks.empty()) {
    // Block-compressed art goes to the device as it is stored, where the device samples
    // it; otherwise it is decoded below like any other image.
    int levels = int(img.blocks.size());
    HRESULT hr = device.CreateTexture(w, h, levels, USAGE_NONE, img.sourceFormat, Pool::Managed, out);
    if (Succeeded(hr) && *out && (*out)->GetFormat() == img.sourceFormat && (*out)->Levels() == levels) {
      for (int l = 0; l < levels && Succeeded(hr); ++l)
        hr = (*out)->UploadCompressedLevel(l, std::max(1, w >> l), std::max(1, h >> l),
                                           img.blocks[size_t(l)].data(), img.blocks[size_t(l)].size());
      if (Succeeded(hr)) return D3D_OK;
    }
    out->reset();
    DecodeBlocks(&img);
  }
  if (fullMips) BuildMipChain(&img);
  int levels = int(img.levels.size());
  Format fmt = img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
  HRESULT hr = device.CreateTexture(w, h, levels, USAGE_NONE, fmt, Pool::Managed, out);
  if (Failed(hr) || !*out) return Failed(hr) ? hr : E_FAIL;
  for (int l = 0; l < levels; ++l) {
    int lw = w >> l, lh = h >> l;
    if (lw < 1) lw = 1;
    if (lh < 1) lh = 1;
    hr = (*out)->UploadLevel(l, lw, lh, img.levels[size_t(l)].data());
    if (Failed(hr)) {
      out->reset();
      return hr;
    }
  }
  return D3D_OK;
}

HRESULT CreateTextureFromFileAtSize(Device& device, const std::string& path, int width, int height,
                                    std::unique_ptr<Texture>* out, std::string* error,
                                    std::vector<uint32_t>* texels) {
  out->reset();
  if (texels) texels->clear();
  DecodedImage img;
  std::string reason;
  if (!LoadImageFileAtSize(path, width, height, &img, &reason)) {
    if (error) *error = reason;
    return D3DERR_INVALIDCALL;
  }
  const Format fmt = img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
  HRESULT hr = device.CreateTexture(img.width, img.height, 1, USAGE_NONE, fmt, Pool::Managed, out);
  if (Failed(hr) || !*out) return Failed(hr) ? hr : E_FAIL;
  hr = (*out)->UploadLevel(0, img.width, img.height, img.levels[0].data());
  if (Failed(hr))
    out->reset();
  else if (texels)
    *texels = std::move(img.levels[0]);
  return hr;
}

Rect DrawClipRect(const Viewport& vp, bool scissorOn, const Rect& scissor, int targetWidth,
                  int targetHeight) {
  int x0 = vp.x, y0 = vp.y, x1 = vp.x + vp.width, y1 = vp.y + vp.height;
  if (scissorOn) {
    x0 = std::max(x0, scissor.left);
    y0 = std::max(y0, scissor.top);
    x1 = std::min(x1, scissor.right);
    y1 = std::min(y1, scissor.bottom);
  }
  x0 = std::max(0, std::min(x0, targetWidth));
  x1 = std::max(x0, std::min(x1, targetWidth));
  y0 = std::max(0, std::min(y0, targetHeight));
  y1 = std::max(y0, std::min(y1, targetHeight));
  return Rect{x0, y0, x1, y1};
}

namespace {
struct Pt {
  double x, y;
};
// The edges of the clip in vertex space.
struct ClipBox {
  double x0, y0, x1, y1;
};
// One edge of the clip: keeps the side where 'inside' holds, cutting the polygon there.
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

// Twice the signed area of a polygon (the shoelace over its corners in order).
double TwiceArea(const Pt* p, int n) {
  double twice = 0.0;
  for (int i = 0; i < n; ++i) {
    const Pt& a = p[i];
    const Pt& b = p[i + 1 < n ? i + 1 : 0];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice;
}

// The area of a triangle that crosses an edge of the clip: the part inside, cut out edge
// by edge.
double CutTriangleArea(const Pt& a, const Pt& b, const Pt& c, const ClipBox& box) {
  Pt p[10] = {a, b, c}, q[10];
  int n = 3;
  auto atX = [](const Pt& u, const Pt& v, double x) {
    return Pt{x, u.y + (v.y - u.y) * (x - u.x) / (v.x - u.x)};
  };
  auto atY = [](const Pt& u, const Pt& v, double y) {
    return Pt{u.x + (v.x - u.x) * (y - u.y) / (v.y - u.y), y};
  };
  n = ClipEdge(
      p, n, q, [&](const Pt& u) { return u.x >= box.x0; },
      [&](const Pt& u, const Pt& v) { return atX(u, v, box.x0); });
  n = ClipEdge(
      q, n, p, [&](const Pt& u) { return u.x <= box.x1; },
      [&](const Pt& u, const Pt& v) { return atX(u, v, box.x1); });
  n = ClipEdge(
      p, n, q, [&](const Pt& u) { return u.y >= box.y0; },
      [&](const Pt& u, const Pt& v) { return atY(u, v, box.y0); });
  n = ClipEdge(
      q, n, p, [&](const Pt& u) { return u.y <= box.y1; },
      [&](const Pt& u, const Pt& v) { return atY(u, v, box.y1); });
  return std::fabs(TwiceArea(p, n)) * 0.5;
}

// The area of a triangle wholly inside the clip: the shoelace over its three corners, term
// by term as TwiceArea adds them.
inline double InsideTriangleArea(const Pt& a, const Pt& b, const Pt& c) {
  double twice = 0.0;
  twice += a.x * b.y - b.x * a.y;
  twice += b.x * c.y - c.x * b.y;
  twice += c.x * a.y - a.x * c.y;
  return std::fabs(twice) * 0.5;
}

// The area of a triangle inside the clip. Most triangles lie wholly inside or wholly
// outside it and are settled from their bounds alone.
inline double ClippedTriangleArea(const Pt& a, const Pt& b, const Pt& c, const ClipBox& box) {
  const double minX = std::min(std::min(a.x, b.x), c.x), maxX = std::max(std::max(a.x, b.x), c.x);
  const double minY = std::min(std::min(a.y, b.y), c.y), maxY = std::max(std::max(a.y, b.y), c.y);
  if (maxX <= box.x0 || minX >= box.x1 || maxY <= box.y0 || minY >= box.y1) return 0.0;
  if (minX < box.x0 || maxX > box.x1 || minY < box.y0 || maxY > box.y1) return CutTriangleArea(a, b, c, box);
  return InsideTriangleArea(a, b, c);
}

// Where the four corners of a quad lie: all strictly inside the clip, all beyond one of
// its edges, or neither. A position that is not a number is neither.
enum class QuadSide { Inside, Outside, Across };
inline QuadSide SideOf(const Pt& a, const Pt& b, const Pt& c, const Pt& d, const ClipBox& box) {
  auto in = [&](const Pt& p) { return p.x > box.x0 && p.x < box.x1 && p.y > box.y0 && p.y < box.y1; };
  if (in(a) && in(b) && in(c) && in(d)) return QuadSide::Inside;
  if ((a.x <= box.x0 && b.x <= box.x0 && c.x <= box.x0 && d.x <= box.x0) ||
      (a.x >= box.x1 && b.x >= box.x1 && c.x >= box.x1 && d.x >= box.x1) ||
      (a.y <= box.y0 && b.y <= box.y0 && c.y <= box.y0 && d.y <= box.y0) ||
      (a.y >= box.y1 && b.y >= box.y1 && c.y >= box.y1 && d.y >= box.y1))
    return QuadSide::Outside;
  return QuadSide::Across;
}

// Adds the areas of a quad's two triangles, (a, b, c) then (d, e, f), inside the clip:
// the same sums as clipping each one, but a quad wholly inside or wholly outside is
// settled from its corners once. 'q' is the corner not in the first triangle.
inline void AddQuadArea(const Pt& a, const Pt& b, const Pt& c, const Pt& d, const Pt& e, const Pt& f,
                        const Pt& q, const ClipBox& box, double* area) {
  switch (SideOf(a, b, c, q, box)) {
    case QuadSide::Inside:
      *area += InsideTriangleArea(a, b, c);
      *area += InsideTriangleArea(d, e, f);
      return;
    case QuadSide::Outside:
      return;
    case QuadSide::Across:
      *area += ClippedTriangleArea(a, b, c, box);
      *area += ClippedTriangleArea(d, e, f, box);
      return;
  }
}

// The pixels covered by the first 'n' vertices of a draw, vertex i at 'at(i)'. With
// 'quads', two triangles that make a quad (a strip's pairs, a list's pairs that repeat
// the shared edge) are taken together, which settles them sooner but sums the same.
template <typename At>
uint64_t CoveredPixelsOf(PrimitiveType type, int n, At at, const Rect& clip, bool quads) {
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 0;
  // Pixel i spans [i - 0.5, i + 0.5): the edges of the clip in vertex space.
  const ClipBox box{clip.left - 0.5, clip.top - 0.5, clip.right - 0.5, clip.bottom - 0.5};
  auto same = [](const Pt& u, const Pt& v) { return u.x == v.x && u.y == v.y; };
  double area = 0.0;
  switch (type) {
    case PrimitiveType::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) {
        const Pt a = at(i), b = at(i + 1), c = at(i + 2);
        if (quads && i + 5 < n) {
          // (a, b, c) then (c, b, d): the quad a, b, d, c.
          const Pt c2 = at(i + 3), b2 = at(i + 4);
          if (same(c2, c) && same(b2, b)) {
            const Pt d = at(i + 5);
            AddQuadArea(a, b, c, c2, b2, d, d, box, &area);
            i += 3;
            continue;
          }
        }
        area += ClippedTriangleArea(a, b, c, box);
      }
      break;
    case PrimitiveType::TriangleStrip: {
      // Triangle k is corners k, k + 1 and k + 2; each two in turn make a quad.
      const int triangles = n - 2;
      int k = 0;
      for (; quads && k + 1 < triangles; k += 2) {
        const Pt a = at(k), b = at(k + 1), c = at(k + 2), d = at(k + 3);
        AddQuadArea(a, b, c, b, c, d, d, box, &area);
      }
      for (; k < triangles; ++k) area += ClippedTriangleArea(at(k), at(k + 1), at(k + 2), box);
      break;
    }
    case PrimitiveType::TriangleFan:
      if (n >= 3) {
        const Pt centre = at(0);
        Pt b = at(1);
        for (int i = 2; i < n; ++i) {
          const Pt c = at(i);
          area += ClippedTriangleArea(centre, b, c, box);
          b = c;
        }
      }
      break;
    case PrimitiveType::LineList:
    case PrimitiveType::LineStrip: {
      const int step = type == PrimitiveType::LineList ? 2 : 1;
      for (int i = 0; i + 1 < n; i += step) {
        const Pt a = at(i), b = at(i + 1);
        area += std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)) + 1.0;
      }
      break;
    }
    case PrimitiveType::PointList:
      area = n;
      break;
  }
  // Positions that are not numbers cover nothing.
  if (!std::isfinite(area)) return 0;
  return static_cast<uint64_t>(area + 0.5);
}

// The pixels the first 'n' vertices of a draw cover, told cheaply: a triangle wholly
// inside the clip by its area, one wholly outside as none, one across its edge as half its
// bounds inside the clip (lines and points by their length and number).
template <typename At>
uint64_t EstimatedPixelsOf(PrimitiveType type, int n, At at, const Rect& clip) {
  if (clip.right <= clip.left || clip.bottom <= clip.top) return 0;
  const double l = clip.left - 0.5, t = clip.top - 0.5, r = clip.right - 0.5, b = clip.bottom - 0.5;
  double area = 0.0;
  auto add = [&](const Pt& p, const Pt& q, const Pt& u) {
    const double x0 = std::min({p.x, q.x, u.x}), x1 = std::max({p.x, q.x, u.x});
    const double y0 = std::min({p.y, q.y, u.y}), y1 = std::max({p.y, q.y, u.y});
    if (x0 >= l && x1 <= r && y0 >= t && y1 <= b) {
      area +=
          std::fabs((double(q.x) - p.x) * (double(u.y) - p.y) - (double(u.x) - p.x) * (double(q.y) - p.y)) *
          0.5;
      return;
    }
    const double w = std::min(x1, r) - std::max(x0, l), h = std::min(y1, b) - std::max(y0, t);
    // Also false for positions that are not numbers.
    if (w > 0.0 && h > 0.0) area += w * h * 0.5;
  };
  switch (type) {
    case PrimitiveType::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) add(at(i), at(i + 1), at(i + 2));
      break;
    case PrimitiveType::TriangleStrip:
      for (int k = 0; k + 2 < n; ++k) add(at(k), at(k + 1), at(k + 2));
      break;
    case PrimitiveType::TriangleFan:
      for (int i = 2; i < n; ++i) add(at(0), at(i - 1), at(i));
      break;
    case PrimitiveType::LineList:
    case PrimitiveType::LineStrip: {
      const int step = type == PrimitiveType::LineList ? 2 : 1;
      for (int i = 0; i + 1 < n; i += step) {
        const Pt a = at(i), c = at(i + 1);
        area += std::max(std::fabs(c.x - a.x), std::fabs(c.y - a.y)) + 1.0;
      }
      break;
    }
    case PrimitiveType::PointList:
      area = n;
      break;
  }
  if (!std::isfinite(area)) return 0;
  return static_cast<uint64_t>(area + 0.5);
}

// Marks the cells of 'grid' that each triangle of the first 'n' vertices reaches inside
// 'clip' (lines and points are not gathered off screen: left out). A row of cells is
// marked from the triangle's left to its right across that row, not across its bounds: a
// turned sprite's corners would otherwise mark the cells beside it, which are then laid
// over the scene for nothing.
template <typename At>
void MarkCoveredCells(PrimitiveType type, int n, At at, const Rect& clip, CoverageGrid* grid) {
  if (grid->columns <= 0 || grid->rows <= 0 || clip.right <= clip.left || clip.bottom <= clip.top) return;
  const float cell = float(grid->cell);
  auto mark = [&](const Pt& a, const Pt& b, const Pt& c) {
    // Pixel i spans [i - 0.5, i + 0.5).
    const double left = std::max<double>(clip.left, std::floor(std::min({a.x, b.x, c.x}) + 0.5));
    const double right = std::min<double>(clip.right, std::ceil(std::max({a.x, b.x, c.x}) + 0.5));
    const double top = std::max<double>(clip.top, std::floor(std::min({a.y, b.y, c.y}) + 0.5));
    const double bottom = std::min<double>(clip.bottom, std::ceil(std::max({a.y, b.y, c.y}) + 0.5));
    // Also false for positions that are not numbers.
    if (!(left < right && top < bottom)) return;
    const int c0 = std::max(0, int(left / cell)), c1 = std::min(grid->columns - 1, int((right - 1.0) / cell));
    const int r0 = std::max(0, int(top / cell)), r1 = std::min(grid->rows - 1, int((bottom - 1.0) / cell));
    const Pt v[3] = {a, b, c};
    for (int r = r0; r <= r1; ++r) {
      // The row's pixels span [y0, y1): the triangle's part there reaches from the least
      // to the greatest x of its corners inside and its edges' crossings of y0 and y1.
      const double y0 = double(r) * cell - 0.5, y1 = double(r + 1) * cell - 0.5;
      double lo = 0.0, hi = 0.0;
      bool reached = false;
      auto reach = [&](double x) {
        lo = reached ? std::min(lo, x) : x;
        hi = reached ? std::max(hi, x) : x;
        reached = true;
      };
      for (int k = 0; k < 3; ++k) {
        const Pt& p = v[k];
        const Pt& q = v[(k + 1) % 3];
        if (p.y >= y0 && p.y <= y1) reach(p.x);
        for (double y : {y0, y1})
          if ((p.y - y) * (q.y - y) < 0.0) reach(p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y));
      }
      if (!reached) continue;
      const double from = std::max(left, std::floor(lo + 0.5)), to = std::min(right, std::ceil(hi + 0.5));
      if (!(from < to)) continue;
      const int first = std::max(c0, int(from / cell)), last = std::min(c1, int((to - 1.0) / cell));
      if (first > last) continue;
      std::fill_n(grid->marked.begin() + std::ptrdiff_t(size_t(r) * size_t(grid->columns) + size_t(first)),
                  last - first + 1, uint8_t(1));
    }
  };
  switch (type) {
    case PrimitiveType::TriangleList:
      for (int i = 0; i + 2 < n; i += 3) mark(at(i), at(i + 1), at(i + 2));
      break;
    case PrimitiveType::TriangleStrip:
      for (int k = 0; k + 2 < n; ++k) mark(at(k), at(k + 1), at(k + 2));
      break;
    case PrimitiveType::TriangleFan:
      for (int i = 2; i < n; ++i) mark(at(0), at(i - 1), at(i));
      break;
    default:
      break;
  }
}
}  // namespace

uint64_t Device::CountDrawPixels(PrimitiveType type, int primitiveCount, const uint8_t* vertices,
                                 size_t vertexBytes, int stride, const uint8_t* indices, size_t indexBytes,
                                 int startIndex, int baseVertex, const Rect& clip, int targetWidth,
                                 int targetHeight) {
  const int count = VerticesForPrimitives(type, primitiveCount);
  if (!vertices || stride < 8 || count <= 0) return 0;
  // The vertices the draw can read, in order: the first index or vertex out of range
  // ends them. Positions are read where they lie, not copied.
  const size_t lastVertex = vertexBytes >= 8u ? (vertexBytes - 8u) / size_t(stride) : 0u;
  const bool anyVertex = vertexBytes >= 8u;
  const size_t firstIndexAt = size_t(std::max(0, startIndex)) * 2u;
  const uint8_t* firstIndex = indices ? indices + std::min(firstIndexAt, indexBytes) : nullptr;
  auto vertexOf = [&](int i) {
    uint16_t index;
    std::memcpy(&index, firstIndex + size_t(i) * 2u, 2);
    return static_cast<long long>(index) + baseVertex;
  };
  int n = 0;
  if (!indices) {
    n = anyVertex ? int(std::min<size_t>(size_t(count), lastVertex + 1u)) : 0;
  } else {
    const size_t readable = firstIndexAt + 2u <= indexBytes ? (indexBytes - firstIndexAt) / 2u : 0u;
    const int limit = int(std::min<size_t>(size_t(count), readable));
    while (n < limit) {
      const long long v = vertexOf(n);
      if (v < 0 || !anyVertex || size_t(v) > lastVertex) break;
      ++n;
    }
  }
  const float scale = countScale_;
  auto at = [&](int i) {
    const size_t v = indices ? size_t(vertexOf(i)) : size_t(i);
    float p[2];
    std::memcpy(p, vertices + v * size_t(stride), sizeof p);
    // Pixel centres sit on whole numbers: a scaled target keeps them there.
    if (scale != 1.0f) {
      p[0] = (p[0] + 0.5f) * scale - 0.5f;
      p[1] = (p[1] + 0.5f) * scale - 0.5f;
    }
    return Pt{p[0], p[1]};
  };
  if (coverageGrid_) MarkCoveredCells(type, n, at, clip, coverageGrid_);
  if (type == PrimitiveType::TriangleList || type == PrimitiveType::TriangleStrip ||
      type == PrimitiveType::TriangleFan)
    counters_->triangles += uint64_t(primitiveCount);
  if (!pixelCounting_) return EstimatedPixelsOf(type, n, at, clip);
  const uint64_t pixels = CoveredPixelsOf(type, n, at, clip, true);
  counters_->drawnPixels += pixels;
  for (int stage = 0; stage < kMaxStages; ++stage) {
    const Texture* t = GetTexture(stage);
    if (!t || t->Levels() <= 1) continue;
    const uint32_t mip = GetSamplerState(stage, SamplerState::MipFilter);
    if (mip == TEXF_LINEAR) {
      counters_->mipBlendedPixels += pixels;
      break;
    }
    if (mip == TEXF_NONE && GetSamplerState(stage, SamplerState::MaxMipLevel) > 0) {
      counters_->fixedLevelPixels += pixels;
      break;
    }
  }
  // One quad over (nearly) the whole target: a full-screen pass.
  const uint64_t whole = uint64_t(std::max(0, targetWidth)) * uint64_t(std::max(0, targetHeight));
  if (primitiveCount <= 2 && whole > 0 && pixels * 100 >= whole * 95) ++counters_->fullTargetPasses;
  return pixels;
}

uint64_t Texture::NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

void CoverageGrid::Reset(int width, int height, int cellPixels) {
  cell = std::max(1, cellPixels);
  columns = std::max(0, (width + cell - 1) / cell);
  rows = std::max(0, (height + cell - 1) / cell);
  marked.assign(size_t(columns) * size_t(rows), 0);
}

int ScaledPartExtent(int screen, float scale) {
  return scale >= 1.0f ? screen : std::min(screen, int(std::ceil(float(screen) * scale)) + 1);
}

uint64_t StretchPixels(const Rect& dest, int targetWidth, int targetHeight) {
  const Rect r = DrawClipRect(Viewport{dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top},
                              false, Rect(), targetWidth, targetHeight);
  return uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
}

void Device::CountClearPixels(const Rect& clip) {
  counters_->clearedPixels += uint64_t(clip.right - clip.left) * uint64_t(clip.bottom - clip.top);
  ++counters_->clears;
}

}  // namespace platform
