#include "battlehud/HudPanelCache.h"

#include <algorithm>
#include <memory>

#include "engine/D3DEngine.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

namespace {
// The marked cells as rectangles of target pixels: runs along a row, a run spanning the
// same columns as one ending in the row above extending it.
void MarkedRects(const platform::CoverageGrid& grid, int width, int height,
                 std::vector<platform::Rect>* out) {
  out->clear();
  std::vector<size_t> open, nextOpen;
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
}  // namespace

HudPanelCache& HudPanelCache::Instance() {
  static std::unique_ptr<HudPanelCache> s;
  static bool registered = (RegisterSingletonReset([] { s.reset(); }), true);
  (void)registered;
  if (!s) s = std::make_unique<HudPanelCache>();
  return *s;
}

void HudPanelCache::Forget() {
  held_.clear();
  drawn_.clear();
  targetSerial_ = 0;
}

HudPanelCache::Cover HudPanelCache::Take(const GUI_WindowBase* window) {
  for (Held& h : held_)
    if (h.window == window) {
      const Cover c = h.cover;
      h.cover = kNotCovered;
      return c;
    }
  return kNotCovered;
}

void HudPanelCache::Refresh(const std::vector<Panel>& panels) {
  for (Held& h : held_) h.cover = kNotCovered;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  const int sw = e.ScreenWidth(), sh = e.ScreenHeight();
  GTexture9* made =
      d && sw > 0 && sh > 0 ? RenderTargetAtSize(kTarget, sw, sh, platform::Format::A8R8G8B8) : nullptr;
  platform::Texture* target = made ? made->Get() : nullptr;
  if (!target) {
    // No target: every panel draws itself, as it would without the cache.
    Forget();
    return;
  }
  // Each panel steps once a frame, here; what it shows now against what the target holds.
  std::vector<Held> now;
  now.reserve(panels.size());
  for (const Panel& p : panels) {
    if (!p.window || !p.step || !p.paint) continue;
    Held h;
    h.window = p.window;
    h.key = p.step(p.window);
    now.push_back(std::move(h));
  }
  bool changed =
      target->Serial() != targetSerial_ || sw != width_ || sh != height_ || now.size() != held_.size();
  for (size_t i = 0; !changed && i < now.size(); ++i)
    changed = now[i].window != held_[i].window || now[i].key != held_[i].key;
  if (changed) {
    GetGlobalVertexBuffer().Flush();
    target->SetGathersLayer(true);
    e.RememberRenderTarget();
    if (!e.SetRenderTarget(kTarget)) {
      e.RestoreRenderTarget();
      Forget();
      return;
    }
    // Clear (all of the scene shows through) what the target held: all of it when new.
    const platform::Viewport whole{0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    if (target->Serial() != targetSerial_ || sw != width_ || sh != height_) {
      d->SetViewport(whole);
      e.ClearTarget(0xFF000000u);
    } else {
      for (const platform::Rect& r : drawn_) {
        d->SetViewport(platform::Viewport{r.left, r.top, r.right - r.left, r.bottom - r.top, 0.0f, 1.0f});
        e.ClearTarget(0xFF000000u);
      }
    }
    d->SetViewport(whole);
    grid_.Reset(std::min(sw, target->Width()), std::min(sh, target->Height()), kCellPixels);
    d->SetCoverageGrid(&grid_);
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i].key.empty()) continue;
      panels[i].paint(panels[i].window);
      now[i].cover = kPainted;
      ++paints;
    }
    GetGlobalVertexBuffer().Flush();
    d->SetCoverageGrid(nullptr);
    e.RestoreRenderTarget();
    MarkedRects(grid_, std::min(sw, target->Width()), std::min(sh, target->Height()), &drawn_);
    targetSerial_ = target->Serial();
    width_ = sw;
    height_ = sh;
    held_ = std::move(now);
  } else {
    for (Held& h : held_) h.cover = h.key.empty() ? kNotCovered : kKept;
  }
  // A panel that shows nothing is not drawn by its window either.
  for (Held& h : held_)
    if (h.key.empty()) h.cover = kHidden;
  LayOver(target);
}

void HudPanelCache::LayOver(platform::Texture* target) {
  if (drawn_.empty()) return;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GetGlobalVertexBuffer().Flush();
  const float tw = float(target->Width()), th = float(target->Height());
  static std::vector<GVertex> vertices;  // one thread draws
  vertices.clear();
  for (const platform::Rect& r : drawn_) {
    const float xs[4] = {float(r.left), float(r.right), float(r.left), float(r.right)};
    const float ys[4] = {float(r.top), float(r.top), float(r.bottom), float(r.bottom)};
    GVertex quad[4];
    for (int i = 0; i < 4; ++i) {
      // Pixel edges on texel edges: each pixel takes its own texel.
      quad[i].x = xs[i] - 0.5f;
      quad[i].y = ys[i] - 0.5f;
      quad[i].u = xs[i] / tw;
      quad[i].v = ys[i] / th;
      quad[i].colour = 0xFFFFFFFFu;
    }
    for (int v : {0, 1, 2, 2, 1, 3}) vertices.push_back(quad[v]);
  }
  // The target's colour is already weighted by the panels' alpha; its alpha is how much
  // of the scene shows through, which no alpha test may drop.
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
  e.SetPointFiltering(true, 0);
  e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
  e.DrawVertices(platform::PrimitiveType::TriangleList, int(vertices.size() / 3), vertices.data(),
                 sizeof(GVertex));
  for (int i = 0; i < 4; ++i) d->SetSamplerState(0, kept[i], was[i]);
  d->SetRenderState(platform::RenderState::AlphaTestEnable, alphaTest);
  e.SetTexture(nullptr);
  e.MarkBlendDirty();
  e.SetNormalBlend();
}
