#include "battlehud/HudPanelCache.h"

#include <algorithm>
#include <memory>

#include "engine/D3DEngine.h"
#include "engine/GatheredLayer.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"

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

namespace {
bool Overlap(const platform::CoverageGrid& a, const platform::CoverageGrid& b) {
  if (a.marked.size() != b.marked.size()) return true;
  for (size_t k = 0; k < a.marked.size(); ++k)
    if (a.marked[k] && b.marked[k]) return true;
  return false;
}
}  // namespace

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
  std::vector<const Panel*> painters;
  for (const Panel& p : panels)
    if (p.window && p.step && p.paint) painters.push_back(&p);
  const int gw = std::min(sw, target->Width()), gh = std::min(sh, target->Height());
  // A new target, screen or set of panels: the target is drawn anew from nothing.
  bool anew =
      target->Serial() != targetSerial_ || sw != width_ || sh != height_ || now.size() != held_.size();
  for (size_t i = 0; !anew && i < now.size(); ++i) anew = now[i].window != held_[i].window;
  std::vector<bool> changed(now.size(), anew);
  bool any = anew;
  for (size_t i = 0; !anew && i < now.size(); ++i) {
    changed[i] = now[i].key != held_[i].key;
    any = any || changed[i];
  }
  if (!anew)
    for (size_t i = 0; i < now.size(); ++i) now[i].cells = std::move(held_[i].cells);
  // Only the changed panels are drawn again, unless one of them shares cells with another:
  // clearing and drawing them would then take the other's pixels there with them.
  bool all = anew;
  for (size_t i = 0; !all && i < now.size(); ++i)
    for (size_t k = 0; !all && changed[i] && k < now.size(); ++k)
      all = !changed[k] && Overlap(now[i].cells, now[k].cells);
  if (any) {
    GetGlobalVertexBuffer().Flush();
    target->SetGathersLayer(true);
    e.RememberRenderTarget();
    if (!e.SetRenderTarget(kTarget)) {
      e.RestoreRenderTarget();
      Forget();
      return;
    }
    const platform::Viewport whole{0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    std::vector<platform::Rect> rects;
    // Clears (all of the scene shows through there) what the panels drew, and draws them.
    auto redraw = [&](bool every) {
      if (anew) {
        d->SetViewport(whole);
        e.ClearTarget(0xFF000000u);
      } else {
        for (size_t i = 0; i < now.size(); ++i) {
          if (!every && !changed[i]) continue;
          if (now[i].cells.marked.empty()) continue;
          MarkedCellRects(now[i].cells, gw, gh, &rects);
          for (const platform::Rect& r : rects) {
            d->SetViewport(platform::Viewport{r.left, r.top, r.right - r.left, r.bottom - r.top, 0.0f, 1.0f});
            e.ClearTarget(0xFF000000u);
          }
        }
      }
      d->SetViewport(whole);
      for (size_t i = 0; i < now.size(); ++i) {
        if (!every && !changed[i]) continue;
        now[i].cells.Reset(gw, gh, kCellPixels);
        if (now[i].key.empty()) continue;
        d->SetCoverageGrid(&now[i].cells);
        painters[i]->paint(painters[i]->window);
        GetGlobalVertexBuffer().Flush();
        d->SetCoverageGrid(nullptr);
        now[i].cover = kPainted;
        ++paints;
      }
    };
    redraw(all);
    // A changed panel that now reaches into another's cells: all of them again.
    bool reaches = false;
    for (size_t i = 0; !all && !reaches && i < now.size(); ++i)
      for (size_t k = 0; !reaches && changed[i] && k < now.size(); ++k)
        reaches = !changed[k] && Overlap(now[i].cells, now[k].cells);
    if (reaches) redraw(true);
    e.RestoreRenderTarget();
  }
  for (Held& h : now)
    if (h.cover == kNotCovered) h.cover = h.key.empty() ? kHidden : kKept;
  // A panel that shows nothing is not drawn by its window either.
  for (Held& h : now)
    if (h.key.empty()) h.cover = kHidden;
  targetSerial_ = target->Serial();
  width_ = sw;
  height_ = sh;
  held_ = std::move(now);
  // The cells any panel drew, laid over once each.
  grid_.Reset(gw, gh, kCellPixels);
  for (const Held& h : held_)
    for (size_t k = 0; k < h.cells.marked.size() && k < grid_.marked.size(); ++k)
      grid_.marked[k] = uint8_t(grid_.marked[k] | h.cells.marked[k]);
  MarkedCellRects(grid_, gw, gh, &drawn_);
  LayOver(target);
}

void HudPanelCache::LayOver(platform::Texture* target) {
  if (drawn_.empty()) return;
  GetGlobalVertexBuffer().Flush();
  static std::vector<GVertex> vertices;  // one thread draws
  vertices.clear();
  // Pixel edges on texel edges: each pixel takes its own texel.
  for (const platform::Rect& r : drawn_)
    AppendLayOverRect(r, 1.0f, target->Width(), target->Height(), &vertices);
  LayPremultipliedOver(target, vertices, true);
}
