#include "battlescreen/GroundCache.h"

#include <algorithm>
#include <cmath>

#include "engine/D3DEngine.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Device.h"

GroundCache& GroundCache::Get() { return ProcessWide<GroundCache>(); }

bool GroundCache::Show(uint64_t key, bool covers, float shakeX, float shakeY,
                       const std::function<void(int)>& draw) {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  if (!d) return false;
  // Where the ground goes: the same ground into another target or under another clip is
  // another picture.
  platform::Texture* current = d->GetRenderTarget();
  const int w = current ? current->Width() : e.ScreenWidth();
  const int h = current ? current->Height() : e.ScreenHeight();
  const int clip = e.SceneClip();
  const Shown now{key, current, w, h, clip};
  const bool still = now == last_;
  last_ = now;
  if (!still) held_ = false;
  const long shiftX = std::lround(shakeX), shiftY = std::lround(shakeY);
  // A target larger than the screen has parts the ground does not cover.
  if (!still || !covers || w != e.ScreenWidth() || h != e.ScreenHeight() || w <= 0 || h <= 0 ||
      !(std::labs(shiftX) <= kMargin && std::labs(shiftY) <= kMargin))
    return false;
  GTexture9* made = RenderTargetAtSize(kTarget, w + 2 * kMargin, h + 2 * kMargin, platform::Format::A8R8G8B8);
  platform::Texture* target = made ? made->Get() : nullptr;
  if (!target) {
    held_ = false;
    return false;
  }
  if (!held_ || heldSerial_ != target->Serial()) {
    GVertexBuffer& vb = GetGlobalVertexBuffer();
    vb.Flush();
    e.RememberRenderTarget();
    if (!e.SetRenderTarget(kTarget)) {
      e.RestoreRenderTarget();
      held_ = false;
      return false;
    }
    // Only the rows a copy can take below the scene's clip are drawn.
    if (clip > 0) {
      d->SetScissorRect(platform::Rect{0, 0, target->Width(), clip + 2 * kMargin});
      d->SetRenderState(platform::RenderState::ScissorTestEnable, 1);
    }
    // No clear: the ground covers all a copy can take (the view is clamped to it).
    draw(kMargin);
    vb.Flush();
    e.RestoreRenderTarget();
    held_ = true;
    heldSerial_ = target->Serial();
  }
  GetGlobalVertexBuffer().Flush();
  // A framebuffer copy, not a textured quad: the software renderer copies the rows as
  // they are, a small part of the price of shading each pixel. A copy ignores the scissor,
  // so where the scene's clip holds on this target only the rows above it are copied.
  const int fromX = kMargin + int(shiftX), fromY = kMargin + int(shiftY);
  const bool clipped = clip > 0 && d->GetRenderState(platform::RenderState::ScissorTestEnable) != 0;
  const int rows = clipped ? std::min(h, clip) : h;
  const platform::Rect from{fromX, fromY, fromX + w, fromY + rows}, to{0, 0, w, rows};
  return platform::Succeeded(d->StretchRect(target, &from, current, &to));
}

void GroundCache::Release() {
  held_ = false;
  last_ = Shown{};
  D3DEngine& e = GetRenderDevice();
  if (e.FindNamedTexture(kTarget)) e.DeleteTexture(kTarget);
}
