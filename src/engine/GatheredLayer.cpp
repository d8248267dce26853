#include "engine/GatheredLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/D3DEngine.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

void MarkedCellRects(const platform::CoverageGrid& grid, int width, int height,
                     std::vector<platform::Rect>* out) {
  out->clear();
  // The rectangles that end at the row above, and those that end at this one (kept
  // between calls: one thread draws).
  static std::vector<size_t> open, nextOpen;
  open.clear();
  for (int row = 0; row < grid.rows; ++row) {
    nextOpen.clear();
    for (int column = 0; column < grid.columns;) {
      if (!grid.Marked(column, row)) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < grid.columns && grid.Marked(column, row)) ++column;
      const int left = first * grid.cell, right = std::min(width, column * grid.cell);
      const int bottom = std::min(height, (row + 1) * grid.cell);
      size_t at = out->size();
      for (size_t k : open)
        if ((*out)[k].left == left && (*out)[k].right == right) at = k;
      if (at == out->size())
        out->push_back(platform::Rect{left, row * grid.cell, right, bottom});
      else
        (*out)[at].bottom = bottom;
      nextOpen.push_back(at);
    }
    open.swap(nextOpen);
  }
}

GatheredLayer::GatheredLayer(const char* target, float scale)
    : target_(target ? target : ""), scale_(scale > 0.0f && scale <= 1.0f ? scale : kScale) {}

platform::Texture* GatheredLayer::Target() const {
  D3DEngine& e = GetRenderDevice();
  // The screen's part at the layer's scale: a quarter of a screen's memory at half scale.
  GTexture9* made =
      RenderTargetAtSize(target_.c_str(), platform::ScaledPartExtent(e.ScreenWidth(), scale_),
                         platform::ScaledPartExtent(e.ScreenHeight(), scale_), platform::Format::A8R8G8B8);
  return made ? made->Get() : nullptr;
}

GatheredLayer::~GatheredLayer() {
  if (active_) End();
}

bool GatheredLayer::Begin() {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  if (active_ || !d) return false;
  platform::Texture* target = Target();
  if (!target) return false;
  // What was queued belongs to the scene.
  GetGlobalVertexBuffer().Flush();
  target->SetDrawScale(scale_);
  target->SetGathersLayer(true);
  e.RememberRenderTarget();
  if (!e.SetRenderTarget(target_.c_str())) {
    e.RestoreRenderTarget();
    return false;
  }
  // The screen's part of the target at its scale (the target holds a texel more), clear:
  // nothing drawn yet, all of the scene shows through.
  platform::Viewport part;
  d->GetViewport(&part);
  part.width = std::min(part.width, int(std::ceil(float(e.ScreenWidth()) * scale_)));
  part.height = std::min(part.height, int(std::ceil(float(e.ScreenHeight()) * scale_)));
  // Nor below the rows the scene keeps to (the HUD's opaque floor covers them).
  if (e.SceneClip() > 0) part.height = std::min(part.height, int(std::ceil(float(e.SceneClip()) * scale_)));
  // The part and a texel past it, which the filtering up reads at the scene's right and
  // bottom edges: the layer draws there too, or its last column and row would show half
  // of what it drew.
  platform::Viewport margin = part;
  margin.width = std::min(part.width + 1, target->Width());
  margin.height = std::min(part.height + 1, target->Height());
  if (target->Serial() != heldTarget_ || part.width != heldPart_.width || part.height != heldPart_.height) {
    // A new target or part: all of it.
    d->SetViewport(margin);
    e.ClearTarget(0xFF000000u);
  } else if (heldDrawn_.right > heldDrawn_.left && heldDrawn_.bottom > heldDrawn_.top) {
    // Else only what the last gathering drew in (past the part where it reached its edge).
    const int right = heldDrawn_.right >= part.width ? margin.width : heldDrawn_.right;
    const int bottom = heldDrawn_.bottom >= part.height ? margin.height : heldDrawn_.bottom;
    d->SetViewport(platform::Viewport{heldDrawn_.left, heldDrawn_.top, right - heldDrawn_.left,
                                      bottom - heldDrawn_.top, 0.0f, 1.0f});
    e.ClearTarget(0xFF000000u);
  }
  d->SetViewport(margin);
  heldTarget_ = target->Serial();
  heldPart_ = part;
  heldScreenW_ = e.ScreenWidth();
  heldScreenH_ = e.ScreenHeight();
  heldClip_ = e.SceneClip();
  heldDrawn_ = platform::Rect{0, 0, 0, 0};
  grid_.Reset(part.width, part.height, kCellPixels);
  d->SetCoverageGrid(&grid_);
  active_ = true;
  return true;
}

void GatheredLayer::End() {
  if (!active_) return;
  active_ = false;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GetGlobalVertexBuffer().Flush();
  if (!d) return;
  d->SetCoverageGrid(nullptr);
  e.RestoreRenderTarget();
  MarkedCellRects(grid_, grid_.columns * grid_.cell, grid_.rows * grid_.cell, &gathered_);
  // Draws keep to the part: the cells' bounds inside it are all they can have reached.
  heldDrawn_ = platform::Rect{heldPart_.width, heldPart_.height, 0, 0};
  for (const platform::Rect& r : gathered_)
    heldDrawn_ = platform::Rect{std::min(heldDrawn_.left, r.left), std::min(heldDrawn_.top, r.top),
                                std::max(heldDrawn_.right, std::min(r.right, heldPart_.width)),
                                std::max(heldDrawn_.bottom, std::min(r.bottom, heldPart_.height))};
}

bool GatheredLayer::HoldsGathering() const {
  if (active_ || heldTarget_ == 0) return false;
  D3DEngine& e = GetRenderDevice();
  const GTexture9* made = e.FindNamedTexture(target_.c_str());
  const platform::Texture* target = made ? made->Get() : nullptr;
  return target && target->Serial() == heldTarget_ && heldScreenW_ == e.ScreenWidth() &&
         heldScreenH_ == e.ScreenHeight() && heldClip_ == e.SceneClip();
}

void GatheredLayer::LayOver() {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  if (!d || active_) return;
  GetGlobalVertexBuffer().Flush();
  GTexture9* made = e.FindNamedTexture(target_.c_str());
  platform::Texture* layer = made ? made->Get() : nullptr;
  laidOver_.clear();
  if (!layer) {
    gathered_.clear();
    return;
  }
  // Target pixels to scene pixels, inside the scene.
  const int sceneW = d->GetRenderTarget() ? d->GetRenderTarget()->Width() : d->BackBufferWidth();
  const int sceneH = d->GetRenderTarget() ? d->GetRenderTarget()->Height() : d->BackBufferHeight();
  static std::vector<GVertex> vertices;  // one thread draws; kept so a frame allocates nothing
  vertices.clear();
  for (const platform::Rect& cells : gathered_) {
    const platform::Rect r{std::min(sceneW, int(float(cells.left) / scale_)),
                           std::min(sceneH, int(float(cells.top) / scale_)),
                           std::min(sceneW, int(float(cells.right) / scale_)),
                           std::min(sceneH, int(float(cells.bottom) / scale_))};
    if (r.right <= r.left || r.bottom <= r.top) continue;
    laidOver_.push_back(r);
    AppendLayOverRect(r, scale_, layer->Width(), layer->Height(), &vertices);
  }
  if (vertices.empty()) return;
  // Where it is thickest the layer's alpha is near 0: no alpha test may drop those pixels.
  LayPremultipliedOver(layer, vertices, scale_ <= kNearestScale);
}

void AppendLayOverRect(const platform::Rect& scene, float scale, int width, int height,
                       std::vector<GVertex>* vertices) {
  const float tw = float(width), th = float(height);
  const float xs[4] = {float(scene.left), float(scene.right), float(scene.left), float(scene.right)};
  const float ys[4] = {float(scene.top), float(scene.top), float(scene.bottom), float(scene.bottom)};
  GVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i].x = xs[i] - 0.5f;
    quad[i].y = ys[i] - 0.5f;
    quad[i].u = xs[i] * scale / tw;
    quad[i].v = ys[i] * scale / th;
  }
  for (int v : {0, 1, 2, 2, 1, 3}) vertices->push_back(quad[v]);
}

void LayPremultipliedOver(platform::Texture* target, const std::vector<GVertex>& vertices,
                          bool pointFiltering) {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  if (!d || !target || vertices.empty()) return;
  // The target's colour is already weighted by its alpha; its alpha is how much of the
  // scene shows through, which no alpha test may drop.
  const uint32_t alphaTest = d->GetRenderState(platform::RenderState::AlphaTestEnable);
  d->SetRenderState(platform::RenderState::AlphaTestEnable, 0);
  d->SetRenderState(platform::RenderState::AlphaBlendEnable, 1);
  d->SetRenderState(platform::RenderState::SrcBlend, platform::BLEND_ONE);
  d->SetRenderState(platform::RenderState::DestBlend, platform::BLEND_SRCALPHA);
  using platform::SamplerState;
  const SamplerState kept[4] = {SamplerState::AddressU, SamplerState::AddressV, SamplerState::MinFilter,
                                SamplerState::MagFilter};
  uint32_t was[4];
  for (int i = 0; i < 4; ++i) was[i] = d->GetSamplerState(0, kept[i]);
  e.SetTexture(target);
  e.SetPointFiltering(pointFiltering, 0);
  e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
  e.DrawVertices(platform::PrimitiveType::TriangleList, int(vertices.size() / 3), vertices.data(),
                 sizeof(GVertex));
  for (int i = 0; i < 4; ++i) d->SetSamplerState(0, kept[i], was[i]);
  d->SetRenderState(platform::RenderState::AlphaTestEnable, alphaTest);
  e.SetTexture(nullptr);
  e.MarkBlendDirty();
  e.SetNormalBlend();
}
