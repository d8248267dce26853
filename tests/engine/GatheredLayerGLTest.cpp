// A layer of blended sprites gathered off screen and laid over the scene looks as the
// same sprites drawn straight onto the scene: normal and additive blends, a stack thick
// enough to hide the scene and an opaque sprite (where the layer's alpha is 0), at the
// screen's resolution exactly, at half of it away from the sprites' edges, and at a
// quarter of it, laid over from the nearest texel, exactly again (a sprite reaching past
// the screen's edges shows whole up to its last column and row). It is laid over only
// where it drew; the next frame through the same layer shows nothing of the last; and it
// leaves the device's states as it found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/D3DEngine.h"
#include "engine/GatheredLayer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "support/GLTestSupport.h"

namespace {

constexpr int kSize = 256;

struct Sprite {
  int left, top, right, bottom;
  uint32_t argb;
  bool additive;
};
// Edges on pixels a multiple of four, so that at half and a quarter of the resolution they
// fall on texel edges.
const std::vector<Sprite>& FirstFrame() {
  static const std::vector<Sprite> sprites = [] {
    std::vector<Sprite> s;
    for (int i = 0; i < 12; ++i) s.push_back({40, 40, 120, 120, 0x59808080u, false});  // thick smoke
    s.push_back({140, 40, 200, 100, 0xFF2040C0u, false});                              // opaque
    s.push_back({80, 80, 180, 160, 0x80FF8000u, true});                                // glow
    s.push_back({100, 140, 160, 200, 0x40FFFFFFu, false});                             // smoke over it
    s.push_back({216, 216, 300, 300, 0x80FFFFFFu, false});  // a cloud past the screen's corner
    return s;
  }();
  return sprites;
}
// The next frame: one glow, over part of what the first drew.
const std::vector<Sprite>& SecondFrame() {
  static const std::vector<Sprite> sprites = {{100, 60, 180, 140, 0x80FF8000u, true}};
  return sprites;
}

class GatheredLayerGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_.Open("Zentrak gathered layer", kSize, kSize, SDL_WINDOW_HIDDEN)) return;
    InitGlobalVertexBuffer();
  }
  void TearDown() override {
    if (gl_.IsOpen()) GetGlobalVertexBuffer().Release();
    gl_.Close();
  }
  // The scene (four bands), then the sprites, straight (no layer) or through the layer.
  std::vector<uint32_t> Draw(const std::vector<Sprite>& sprites, GatheredLayer* layer) {
    D3DEngine& e = GetRenderDevice();
    platform::Device* d = e.Device();
    e.BeginScene();
    e.ClearTarget(0xFF000000u);
    e.SetNormalBlend();
    const uint32_t bands[4] = {0xFF30A030u, 0xFFA08040u, 0xFF202060u, 0xFFD0D0D0u};
    for (int i = 0; i < 4; ++i)
      e.DrawRect(float(i * kSize / 4), 0.0f, float((i + 1) * kSize / 4), float(kSize), bands[i]);
    const bool gathered = layer && layer->Begin();
    EXPECT_EQ(gathered, layer != nullptr);
    for (const Sprite& s : sprites) {
      if (s.additive)
        e.SetAdditiveBlend();
      else
        e.SetNormalBlend();
      e.DrawRect(float(s.left), float(s.top), float(s.right), float(s.bottom), s.argb);
    }
    e.SetNormalBlend();
    if (gathered) {
      layer->End();
      EXPECT_EQ(d->GetRenderTarget(), nullptr) << "back to the scene";
      // Something drawn between, as the battle frame draws its layers.
      e.DrawRect(0.0f, 240.0f, 16.0f, 256.0f, 0xFFFFFFFFu);
      layer->LayOver();
    } else {
      e.DrawRect(0.0f, 240.0f, 16.0f, 256.0f, 0xFFFFFFFFu);
    }
    e.EndScene();
    std::vector<uint32_t> pixels;
    EXPECT_EQ(d->ReadPixels(nullptr, platform::Rect{0, 0, kSize, kSize}, &pixels), platform::D3D_OK);
    e.Flip();
    return pixels;
  }
  zt_test::GLWindow gl_;
};

int ChannelDifference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)));
  return most;
}

// Within 'reach' pixels of a sprite's edge.
bool NearAnEdge(const std::vector<Sprite>& sprites, int x, int y, int reach) {
  for (const Sprite& s : sprites) {
    const bool nearX = x >= s.left - reach && x < s.right + reach;
    const bool nearY = y >= s.top - reach && y < s.bottom + reach;
    const bool inX = x >= s.left + reach && x < s.right - reach;
    const bool inY = y >= s.top + reach && y < s.bottom - reach;
    if (nearX && nearY && !(inX && inY)) return true;
  }
  return false;
}

TEST_F(GatheredLayerGLTest, LooksAsTheSpritesDrawnStraightOntoTheScene) {
  ZT_REQUIRE_GL(gl_);
  platform::Device* d = GetRenderDevice().Device();
  ASSERT_EQ(d->GetRenderState(platform::RenderState::AlphaTestEnable), 1u)
      << "the game draws with its alpha test on, which must not drop the layer's covered pixels";
  struct Case {
    float scale;
    int edgeReach;  // pixels round the sprites' edges left out of the comparison
    // Off as in the game: the cells the layer is laid over by come from the draws
    // whether their pixels are counted or not.
    bool pixelCounting;
  } cases[] = {{1.0f, 0, true},
               {GatheredLayer::kScale, 2, true},
               {GatheredLayer::kScale, 2, false},
               // Coarse enough to be laid over from the nearest texel: each texel covers its
               // own pixels, so with the sprites' edges on texel edges the picture is the
               // straight one right up to them (blending four texels would blur them).
               {GatheredLayer::kNearestScale, 0, false}};
  for (const Case& c : cases) {
    GatheredLayer layer("rt_layer_test", c.scale);
    d->SetPixelCounting(c.pixelCounting);
    int frame = 0;
    for (const std::vector<Sprite>* sprites : {&FirstFrame(), &SecondFrame()}) {
      SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", frame " << ++frame << ", pixels "
                                      << (c.pixelCounting ? "counted" : "not counted"));
      const std::vector<uint32_t> straight = Draw(*sprites, nullptr);
      const std::vector<uint32_t> gathered = Draw(*sprites, &layer);
      ASSERT_EQ(straight.size(), size_t(kSize * kSize));
      ASSERT_EQ(gathered.size(), straight.size());
      int differing = 0, compared = 0;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          if (c.edgeReach > 0 && NearAnEdge(*sprites, x, y, c.edgeReach)) continue;
          ++compared;
          const size_t i = size_t(y) * kSize + size_t(x);
          if (ChannelDifference(straight[i], gathered[i]) > 3) ++differing;
        }
      EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
      zt_test::KeepPictureOnFailure(gathered, kSize, kSize, "gathered_layer_actual.png");
      // Laid over the sprites' cells only.
      const std::vector<platform::Rect>& laidOver = layer.LaidOver();
      int64_t area = 0;
      for (const platform::Rect& r : laidOver) area += int64_t(r.right - r.left) * (r.bottom - r.top);
      EXPECT_GT(area, 0);
      EXPECT_LT(area, int64_t(kSize) * kSize / 2) << "laid over more than where it drew";
      int uncovered = 0;
      for (const Sprite& s : *sprites)
        for (int y = s.top; y < std::min(s.bottom, kSize); ++y)
          for (int x = s.left; x < std::min(s.right, kSize); ++x)
            uncovered += std::none_of(laidOver.begin(), laidOver.end(), [&](const platform::Rect& r) {
              return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            });
      EXPECT_EQ(uncovered, 0) << "sprite pixels the layer was not laid over";
    }
    // Its target holds only its part of the screen (and a texel past it), a quarter of a
    // screen's memory at half scale; the full-scale case's target was made again.
    const GTexture9* target = GetRenderDevice().FindNamedTexture("rt_layer_test");
    ASSERT_TRUE(target && target->Get());
    const int side = c.scale >= 1.0f ? kSize : int(std::ceil(float(kSize) * c.scale)) + 1;
    EXPECT_EQ(target->Get()->Width(), side);
    EXPECT_EQ(target->Get()->Height(), side);
  }
  d->SetPixelCounting(true);
  // The device as the layer found it.
  EXPECT_EQ(d->GetRenderState(platform::RenderState::AlphaTestEnable), 1u);
  EXPECT_EQ(d->GetRenderState(platform::RenderState::SrcBlend), uint32_t(platform::BLEND_SRCALPHA));
  EXPECT_EQ(d->GetRenderState(platform::RenderState::DestBlend), uint32_t(platform::BLEND_INVSRCALPHA));
  EXPECT_EQ(d->GetRenderTarget(), nullptr);
}

}  // namespace
