#pragma once
// The art that shows in a texture cell. A sprite whose cell is mostly transparent still
// costs the software rasteriser every pixel of its quad. These helpers measure, once per
// texture cell, the part whose texels show (alpha above a threshold) or are opaque, and
// queue only that part of a placed quad (a "tight" quad), with the texture coordinates to
// match, so the picture stays the same.
#include <cstdint>
#include <vector>

#include "engine/VertexBuffer.h"
#include "platform/Device.h"

class CLoadedTexture;
class CTexturedSprite;
namespace platform {
class Texture;
}

// The texels of the part 'cell' of a texture, alpha only (in the top byte, 0xAA000000),
// from a copy of its alpha read back once while its texels stay as they are: reading
// back art the frame is drawing with makes the renderer finish its queue first.
platform::HRESULT ReadArtAlpha(platform::Texture* texture, const platform::Rect& cell,
                               std::vector<uint32_t>* argb);

// The shown part of a cell as fractions of the cell (0..1 across, 0..1 down).
struct ShownPart {
  float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
  bool Whole() const { return left <= 0.0f && top <= 0.0f && right >= 1.0f && bottom >= 1.0f; }
};

// The part of the cell (u0, v0)-(u1, v1) of the texture whose texels have alpha above
// 'alphaAbove' (0..255), widened by 'margin' texels for filtering. The whole cell when
// the texture cannot be read (no device, or one that draws no pixels) or nothing in it shows.
ShownPart ShownPartOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int alphaAbove,
                      int margin);
// The placed quad's point at fractions (s, t) of its cell (any rotation: the quad is a
// parallelogram), texture coordinates to match.
GVertex QuadPointAt(const GVertex q[4], float s, float t);
// The four vertices of a placed quad (corners in BaseSprite order: u0v0, u1v0, u0v1, u1v1,
// any rotation) cut to the shown part.
void CutQuad(const GVertex in[4], const ShownPart& part, GVertex out[4]);
// Texels past the art that filtering carries it for a quad showing 'texelsPerPixel' texels
// a pixel with that mip LOD bias: one for plain bilinear sampling, else one texel of the
// coarsest mip level sampled (beyond it the art is averaged and weighted to a trace).
int FilterReach(float texelsPerPixel, float lodBias);
// The mip level nearest-level sampling picks for the whole placed quad with that LOD bias
// (the level of detail is the same all over a parallelogram): 0 to the texture's last.
int NearestMipLevel(const GVertex quad[4], const platform::Texture* texture, float lodBias);
// Queues the quad cut to the shown part of its cell (texels of alpha above 'alphaAbove'),
// with the filter's reach at the quad's size and 'lodBias'; the sprite's own vertices are
// left as placed.
void QueueTight(const CTexturedSprite& sprite, int alphaAbove, float lodBias = 0.0f);
// The same for a quad drawn with a texture it does not hold itself.
void QueueTight(const GVertex quad[4], platform::Texture* texture, int alphaAbove, float lodBias = 0.0f);
// The shown part of a cell with its corners cut: the shown rectangle less four right-
// angled triangles (legs in fractions of the cell's width and height) where no texel
// above the alpha reaches, for art that fills a round or blotchy part of its cell.
struct ShownOutline {
  ShownPart box;
  // The legs of the corner cuts in texels: top-left, top-right, bottom-left, bottom-right.
  float cut[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float texelsAcross = 1.0f, texelsDown = 1.0f;  // the cell's size in texels
};
ShownOutline ShownOutlineOf(platform::Texture* texture, float u0, float v0, float u1, float v1,
                            int alphaAbove, int margin);
// Queues the quad cut to the shown outline of its cell (three quads: the octagon's top,
// middle and bottom bands), texture coordinates to match, so every pixel drawn gets what
// the whole quad would have given it.
void QueueTightOctagon(const CTexturedSprite& sprite, int alphaAbove, float lodBias = 0.0f);
// The same for a quad drawn with a texture it does not hold itself.
void QueueTightOctagon(const GVertex quad[4], platform::Texture* texture, int alphaAbove,
                       float lodBias = 0.0f);
// The largest rectangle of the cell (u0, v0)-(u1, v1) whose texels are all opaque (alpha
// 255), shrunk by 'inset' texels on each side; empty (right <= left) when there is none
// or the texture cannot be read.
ShownPart OpaquePartOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int inset);
// The fraction of the cell (u0, v0)-(u1, v1), from its top, from which every texel row down
// to the cell's bottom edge is opaque (alpha 255) all the way across; 1 when its bottom row
// is not, the cell is upside down, or the texture cannot be read.
float OpaqueBottomFrom(platform::Texture* texture, float u0, float v0, float u1, float v1);
// A convex part of the screen (corners in order round its edge) that opaque art drawn
// later in the frame covers: whatever is drawn there first never shows.
struct CoveredPart {
  float x[4] = {0.0f, 0.0f, 0.0f, 0.0f}, y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool valid = false;
};
// The part of a placed quad that its cell's opaque texels cover once sampled without a
// bias, a pixel and a half inside its edge; not valid when the cell has none or cannot be
// read. The caller knows the quad is drawn later at full alpha over a normal blend.
CoveredPart CoveredPartOf(const GVertex quad[4], platform::Texture* texture);
// Queues the quad cut to the shown part of its cell less the covered parts, in the
// cheapest of these forms by pixels and triangles together: the shown box with the
// corner cuts that pay, the box less a covering rectangle of its own cell (a body over
// its shadow) as a ring, or the outline less every cover as convex pieces sharing their
// edges; texture coordinates to match.
// A cut that adds triangles is kept only where it leaves out more than 'trianglePixels'
// pixels for each one it adds.
// The answer for a quad with covers (up to kMostKeptCovers of them) is kept once the same
// quad and covers are asked again, from its first corner and to a 1024th of a pixel, and
// queued again, moved to its place, while they stay the same and its texture's content is
// unchanged.
void QueueTightLess(const GVertex quad[4], platform::Texture* texture, int alphaAbove, float lodBias,
                    const CoveredPart* covered, int coveredCount, float trianglePixels);
inline constexpr int kMostKeptCovers = 3;
// How many QueueTightLess calls with covers were answered from what was kept, and how
// many worked out.
struct TightLessStats {
  uint64_t kept = 0, workedOut = 0;
};
TightLessStats TightLessStatsSoFar();
// What a triangle costs the software rasteriser in pixels. Each costs the drawing thread its
// set-up and binning before any pixel, while the pixels are shared by the rasteriser's
// threads: the same pixels cut into more triangles cost about half a microsecond a
// triangle with the threads on, where four threads fill a screen's worth of plain art in
// about 2.4 ms (under 2 ns a pixel). A layer's art is dearer a pixel (its mip level worked
// out pixel by pixel) than a shadow's, which reads one level and only its alpha.
inline constexpr float kLayerTrianglePixels = 120.0f;
inline constexpr float kShadowTrianglePixels = 250.0f;
// Queues the quad cut into 'bands' bands across its cell (top to bottom), each cut to the
// span of the cell its texels of alpha above 'alphaAbove' reach in it (with the filter's
// reach), texture coordinates to match: for wide panel art whose outline is no octagon.
void QueueTightBands(const GVertex quad[4], platform::Texture* texture, int alphaAbove, int bands);
// The convex outline round a cell's texels of alpha above 'alphaAbove' (each widened by
// 'margin' texels for filtering) with at most 'corners' corners, inside the cell: corners
// as fractions of the cell (s across, t down, along increasing texels), and its area as a
// fraction of the cell. No corners when the texture cannot be read or nothing shows.
struct ShownHull {
  static constexpr int kMost = 32;
  float s[kMost] = {}, t[kMost] = {};
  int n = 0;
  float area = 1.0f;
};
ShownHull ShownHullOf(platform::Texture* texture, float u0, float v0, float u1, float v1, int alphaAbove,
                      int margin, int corners);
// Queues the quad cut to the convex outline of its cell's shown texels (alpha above
// 'alphaAbove', with the filter's reach at the quad's size and 'lodBias'), texture
// coordinates to match: for large soft art (clouds, glare) whose round edge the octagon
// follows loosely. Of the octagon and outlines of more corners the one cheapest in pixels
// and triangles together is drawn, so a small quad keeps its octagon.
void QueueTightHull(const GVertex quad[4], platform::Texture* texture, int alphaAbove, float lodBias = 0.0f);
// The texel alpha (of 255) at and below which art drawn at 'shownAlpha' (0..1, the quad's
// own alpha) over a normal blend moves no pixel by more than 'levels' (of 255); 255 when
// none of its texels would show. Stepped, so a cell is measured at few alphas.
int UnseenTexelAlpha(float shownAlpha, float levels);
// Where QueueTightLess puts a unit layer's quads instead of the batch, while one is set.
class LayerQuadSink {
 public:
  virtual ~LayerQuadSink() = default;
  virtual void Add(CLoadedTexture* texture, const GVertex* v, int n) = 0;
};
// While set, QueueTightLess adds to the sink instead of the batch; returns the one set before.
LayerQuadSink* SetLayerQuadSink(LayerQuadSink* sink);
// Forgets every measured cell (textures reloaded or the device reset).
void ForgetShownParts();
