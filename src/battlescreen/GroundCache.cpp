#include "battlescreen/GroundCache.h"

#include <cmath>

#include "engine/D3DEngine.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Device.h"

GroundCache& GroundCache::Get() { return ProcessWide<GroundCache>(); }

namespace {
// The w x h pixels from (fromX, fromY) of the held picture over the whole target, each
// pixel its own texel, replacing what was there.
void CopyOpaque(platform::Texture* held, int fromX, int fromY, int w, int h) {
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  using platform::RenderState;
  using platform::SamplerState;
  const RenderState states[2] = {RenderState::AlphaTestEnable, RenderState::AlphaBlendEnable};
  const SamplerState samplers[4] = {SamplerState::AddressU, SamplerState::AddressV, SamplerState::MinFilter,
                                    SamplerState::MagFilter};
  uint32_t wasState[2], wasSampler[4];
  for (int i = 0; i < 2; ++i) wasState[i] = d->GetRenderState(states[i]);
  for (int i = 0; i < 4; ++i) wasSampler[i] = d->GetSamplerState(0, samplers[i]);
  for (RenderState s : states) d->SetRenderState(s, 0);
  e.SetTexture(held);
  e.SetPointFiltering(true, 0);
  e.SetAddressMode(platform::TADDRESS_CLAMP, 0);
  const float tw = float(held->Width()), th = float(held->Height());
  GVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    const float x = i % 2 ? float(w) : 0.0f, y = i / 2 ? float(h) : 0.0f;
    // Pixel edges on texel edges.
    quad[i].x = x - 0.5f;
    quad[i].y = y - 0.5f;
    quad[i].u = (x + float(fromX)) / tw;
    quad[i].v = (y + float(fromY)) / th;
  }
  e.DrawVertices(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(GVertex));
  for (int i = 0; i < 4; ++i) d->SetSamplerState(0, samplers[i], wasSampler[i]);
  for (int i = 0; i < 2; ++i) d->SetRenderState(states[i], wasState[i]);
  e.SetTexture(nullptr);
}
}  // namespace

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
  CopyOpaque(target, kMargin + int(shiftX), kMargin + int(shiftY), w, h);
  return true;
}

void GroundCache::Release() {
  held_ = false;
  last_ = Shown{};
  D3DEngine& e = GetRenderDevice();
  if (e.FindNamedTexture(kTarget)) e.DeleteTexture(kTarget);
}
