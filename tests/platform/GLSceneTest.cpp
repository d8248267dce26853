// The OpenGL device under a real (virtual) display: a scene drawn through the game's own
// paths is saved as a screenshot, checked pixel by pixel where the answer is exact (pixel
// centres, render-target orientation, opaque X8 targets, blending), and compared with the
// reference picture within a tolerance. ZENTRAK_UPDATE_REFERENCE=1 rewrites the reference.
#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/D3DEngine.h"
#include "engine/ShaderEffects.h"
#include "engine/Sprites.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Device.h"
#include "platform/GLResources.h"
#include "platform/Image.h"
#include "support/EnvGuard.h"
#include "support/GLTestSupport.h"
#include "support/GraphicsTestSupport.h"

using namespace platform;
using namespace zt_graphics_test;
using zt_test::RgbAt;

namespace {

constexpr int kW = 640, kH = 480;

class GLSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { gl_.Open("Zentrak graphics test", kW, kH); }
  void TearDown() override {
    if (gl_.IsOpen()) {
      // Everything holding GL objects goes while the context still exists.
      GetTextRenderer().Release();
      GetGlobalVertexBuffer().Release();
      ReleaseAllEffects();
    }
    gl_.Close();
  }

  zt_test::GLWindow gl_;
};

// Test art made here, so the picture does not change when game art does.
void WriteArt(const std::string& folder) {
  std::vector<uint32_t> checker(64 * 64), glow(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      bool dark = ((x / 8) + (y / 8)) % 2;
      checker[size_t(y) * 64 + x] = dark ? 0xFF3A5A2Au : 0xFFC8B070u;
      float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32;
      float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      glow[size_t(y) * 64 + x] = uint32_t(a * 255) << 24 | 0xFF9040u;
    }
  }
  ASSERT_TRUE(WriteDdsFile(folder + "/checker.dds", 64, 64, {checker}));
  ASSERT_TRUE(WriteDdsFile(folder + "/glow.dds", 64, 64, {glow}));
}

TEST_F(GLSceneTest, SceneMatchesReference) {
  D3DEngine& e = GetRenderDevice();
  std::string art = zt_test::UserRoot() + "/art";
  std::filesystem::create_directories(art);
  WriteArt(art);
  RegisterTextureFolder(art);
  RegisterTextureFolder("data/bitmaps");
  InitGlobalVertexBuffer();
  LoadStandardFonts();
  GetShaderManager().LoadAll();
  e.CreateRenderTarget("rt_test_a", 256, 256, Format::A8R8G8B8);
  e.CreateRenderTarget("rt_test_x", 64, 64, Format::X8R8G8B8);
  e.CreateRenderTarget("rt_test_copy", 64, 64, Format::A8R8G8B8);

  e.BeginScene();
  // Into a render target: red top half, blue bottom half, a checker in the middle.
  e.RememberRenderTarget();
  ASSERT_TRUE(e.SetRenderTarget("rt_test_a"));
  e.ClearTarget(0x00000000u);
  e.DrawRect(0, 0, 256, 128, 0xFFE03020u);
  e.DrawRect(0, 128, 256, 256, 0xFF2040E0u);
  CTexturedSprite inner("checker.dds");
  inner.width = inner.height = 96;
  inner.SetPosition(128, 128);
  inner.DrawDirect();
  // An X8 target cleared with alpha 0 still samples as opaque.
  ASSERT_TRUE(e.SetRenderTarget("rt_test_x"));
  e.ClearTarget(0x0000C000u);
  e.RestoreRenderTarget();

  e.DrawRect(0, 0, kW, kH, 0xFF101820u);
  e.DrawRect(10, 10, 20, 20, 0xFFFF0000u);  // exactly pixels 10..19

  // Batched sprites, normal blending.
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  CTexturedSprite tile("checker.dds");
  tile.width = tile.height = 120;
  tile.angle = 20;
  tile.SetPosition(110, 120);
  vb.blendMode = 0;
  vb.SetTexture(tile.texture);
  tile.Queue();
  vb.Flush();
  // Additive glows over it.
  CTexturedSprite glow("glow.dds");
  glow.width = glow.height = 110;
  vb.blendMode = 1;
  vb.SetTexture(glow.texture);
  for (int i = 0; i < 3; ++i) {
    glow.SetPosition(70.0f + 40 * i, 120.0f);
    glow.Queue();
  }
  vb.Flush();
  vb.blendMode = 0;
  e.SetNormalBlend();

  // The render targets composited back, unflipped.
  CTexturedSprite rt("rt_test_a");
  rt.width = rt.height = 160;
  rt.SetPosition(320, 120);
  rt.DrawDirect();
  CTexturedSprite rtx("rt_test_x");
  rtx.width = rtx.height = 40;
  rtx.SetPosition(430, 60);
  rtx.DrawDirect();

  // A second texture stage with the second coordinate set.
  GCompositeSprite comp;
  for (int i = 0; i < 4; ++i) {
    comp.v[i].x = i % 2 ? 584.0f : 456.0f;
    comp.v[i].y = i / 2 ? 194.0f : 66.0f;
    comp.v[i].u2 *= 2;
    comp.v[i].v2 *= 2;
  }
  e.SetStage1Texture(FindTexture("checker.dds"));
  FindOrLoadTexture("glow.dds")->Bind();
  comp.Draw();
  e.SetStage1Texture(nullptr);

  // An effect pass.
  GShaderEffect* locked = GetShaderManager().GetShader("data/shaders/achievement_locked.fx");
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(locked->effect, nullptr);
  locked->Begin();
  CTexturedSprite grey("checker.dds");
  grey.width = grey.height = 60;
  grey.SetPosition(600, 40);
  grey.DrawDirect();
  locked->End();

  // A copy of the back buffer's top-left corner (with the red square) drawn back.
  ASSERT_TRUE(e.CopyBackBufferTo("rt_test_copy"));
  Rect corner{0, 0, 64, 64};
  ASSERT_TRUE(e.CopyBackBufferTo("rt_test_copy", &corner, &corner));
  CTexturedSprite copy("rt_test_copy");
  copy.width = copy.height = 64;
  copy.SetPosition(470, 230);  // covers 438..502 by 198..262
  copy.DrawDirect();

  // Primitives.
  GVertex line[2];
  line[0].x = 20;
  line[1].x = 620;
  line[0].y = line[1].y = 460;
  line[0].colour = line[1].colour = 0xFF80FF80u;
  e.SetTexture(nullptr);
  e.DrawVertices(PrimitiveType::LineList, 1, line, sizeof(GVertex));
  e.DrawCircle(560, 380, 60, 48);
  e.DrawRectOutline(Rect{460, 300, 500, 340}, 0xFFFFFF00u);

  // Wrapped text in two fonts.
  TextRenderer& t = GetTextRenderer();
  t.SetFont("mbm.dds", 40);
  t.Print(2, "ZENTRAK", 0, 230, 0xFFE2B101u, kW);
  t.SetFont("18.dds", 16);
  t.PrintWrapped(
      "Tanks roll over the ridge at dawn. Deploy your units by spending supplies, then watch the "
      "battle fight itself out. Costs: 100% of \xA3"
      "250, \x80"
      "300.",
      0xFFE2B101u, 20, 300, 400);
  t.SetFont("22.dds", 16);
  t.Print(0, "Armour  Shields  Engines", 20, 420, 0xFFFFFFFFu);
  t.Flush();
  e.EndScene();

  DecodedImage img = zt_test::TakeScreenshot("scene");
  e.Flip();
  ASSERT_EQ(img.width, kW);
  ASSERT_EQ(img.height, kH);

  // Exact answers first: each names a fault the comparison alone would blur.
  EXPECT_EQ(RgbAt(img, 10, 10), 0xFF0000u) << "top-left pixel of the rectangle";
  EXPECT_EQ(RgbAt(img, 19, 19), 0xFF0000u) << "bottom-right pixel of the rectangle";
  EXPECT_EQ(RgbAt(img, 9, 10), 0x101820u) << "the rectangle bleeds left (pixel centres)";
  EXPECT_EQ(RgbAt(img, 20, 20), 0x101820u) << "the rectangle bleeds down (pixel centres)";
  uint32_t rtTop = RgbAt(img, 320, 50), rtBottom = RgbAt(img, 320, 190);
  EXPECT_GT((rtTop >> 16) & 0xFF, 0xC0u) << "render target drawn upside down";
  EXPECT_GT(rtBottom & 0xFF, 0xC0u) << "render target drawn upside down";
  EXPECT_EQ(RgbAt(img, 430, 60), 0x00C000u) << "an X8 target must sample as opaque";
  EXPECT_EQ(RgbAt(img, 438 + 15, 198 + 15), 0xFF0000u) << "back-buffer copy lost or flipped";
  EXPECT_EQ(RgbAt(img, 438 + 15, 198 + 64 - 15), 0x101820u) << "back-buffer copy flipped";

  zt_test::ExpectMatchesReference(img.levels[0], kW, kH,
                                  zt_test::TestSourceDir() + "/platform/reference/scene.png",
                                  zt_test::BuildDir() + "/graphics_scene_actual.png");
}

}  // namespace

namespace {

TEST_F(GLSceneTest, SamplerAddressModesOnTheDevice) {
  D3DEngine& e = GetRenderDevice();
  std::string art = zt_test::UserRoot() + "/art";
  std::filesystem::create_directories(art);
  WriteArt(art);  // 64x64 checker of 8-pixel cells, light in the top-left cell
  RegisterTextureFolder(art);
  e.CreateRenderTarget("rt_test_modes", 128, 64, Format::A8R8G8B8);
  Texture* target = e.FindNamedTexture("rt_test_modes")->Get();
  const uint32_t light = 0xC8B070u, dark = 0x3A5A2Au;
  struct Case {
    const char* mode;
    uint32_t address;
    uint32_t at67, at124;  // pixels in the second copy of the texture (u from 1 to 2)
  } cases[] = {{"wrap", TADDRESS_WRAP, light, dark},
               {"clamp", TADDRESS_CLAMP, dark, dark},
               {"mirror", TADDRESS_MIRROR, dark, light}};
  for (const Case& c : cases) {
    e.BeginScene();
    ASSERT_TRUE(e.SetRenderTarget("rt_test_modes"));
    e.ClearTarget(0);
    e.SetPointFiltering(true);
    e.SetAddressMode(c.address);
    CTexturedSprite s("checker.dds");
    s.width = 128;
    s.height = 64;
    s.SetPosition(64, 32);
    s.MoveBy(-0.5f, -0.5f);  // texel centres on pixel centres
    s.SetUV(0, 0, 2, 1);
    s.DrawDirect();
    e.SetAddressMode(TADDRESS_CLAMP);
    e.SetPointFiltering(false);
    e.SetBackBufferTarget();
    e.EndScene();
    std::vector<uint32_t> px;
    ASSERT_EQ(e.Device()->ReadPixels(target, Rect{0, 0, 128, 64}, &px), D3D_OK);
    EXPECT_EQ(px[3] & 0xFFFFFF, light) << c.mode;
    EXPECT_EQ(px[3 * 128 + 67] & 0xFFFFFF, c.at67) << c.mode;
    EXPECT_EQ(px[3 * 128 + 124] & 0xFFFFFF, c.at124) << c.mode;
  }
}

}  // namespace

namespace {

TEST_F(GLSceneTest, EveryShippedEffectCompilesOnTheDevice) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator("data/shaders"))
    if (entry.path().extension() == ".fx") files.push_back(entry.path().string());
  ASSERT_GE(files.size(), 8u);
  for (const std::string& path : files) {
    std::unique_ptr<Effect> fx;
    std::string errors;
    EXPECT_EQ(GetRenderDevice().Device()->CreateEffectFromFile(path, &fx, &errors), D3D_OK) << errors;
    int technique = -1;
    if (fx) {
      EXPECT_EQ(fx->FindNextValidTechnique(0, &technique), D3D_OK) << path;
    }
  }
  // A GLSL fault is reported against the effect file's own line.
  std::string bad = zt_test::UserRoot() + "/bad.fx";
  std::ofstream(bad)
      << "@technique t\n@pass p\n@fragment\nvoid main() {\n  fragColour = nonsense;\n}\n@end\n";
  std::unique_ptr<Effect> fx;
  std::string errors;
  EXPECT_NE(GetRenderDevice().Device()->CreateEffectFromFile(bad, &fx, &errors), D3D_OK);
  EXPECT_NE(errors.find(bad), std::string::npos) << errors;
  // Drivers word it "0:5(17)" (Mesa), "0(5)" or "0:5:": any of them names line 5.
  bool line5 = errors.find(":5(") != std::string::npos || errors.find("(5)") != std::string::npos ||
               errors.find(":5:") != std::string::npos;
  EXPECT_TRUE(line5) << errors;
}

}  // namespace

namespace {

TEST_F(GLSceneTest, FullScreenModeOtherThanTheWindowIsScaledOnPresent) {
  D3DEngine& e = GetRenderDevice();
  e.ReleaseD3D();
  ASSERT_TRUE(e.InitD3D(320, 240, false));
  EXPECT_EQ(e.ScreenWidth(), 320);  // the game keeps its chosen size
  EXPECT_EQ(e.ScreenHeight(), 240);
  e.BeginScene();
  e.DrawRect(10, 10, 20, 20, 0xFFFF0000u);
  e.EndScene();
  std::vector<uint32_t> px;
  ASSERT_EQ(e.Device()->ReadPixels(nullptr, Rect{0, 0, 320, 240}, &px), D3D_OK);
  EXPECT_EQ(px[10 * 320 + 10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[9 * 320 + 10] & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(px[20 * 320 + 20] & 0xFFFFFF, 0x000000u);
  e.Flip();  // scaled onto the 640x480 window
  EXPECT_EQ(e.TestCooperativeLevel(), D3D_OK);
}

}  // namespace

namespace {

// Sprites reaching past a target's edges are the common case in a battle (units and
// smoke half off the screen). However the device widens what it clips against, each
// pixel inside must still show the texel it showed before: checked exactly with a
// texture whose every texel differs, point-sampled, on the back buffer and on targets
// small and wider than the device's widest clip area.
TEST_F(GLSceneTest, SpritesReachingPastTheTargetShowEveryTexelOnItsPixel) {
  D3DEngine& e = GetRenderDevice();
  const std::string art = zt_test::UserRoot() + "/art";
  std::filesystem::create_directories(art);
  std::vector<uint32_t> ramp(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ramp[size_t(y) * 64 + x] = 0xFF000080u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8;
  ASSERT_TRUE(WriteDdsFile(art + "/ramp.dds", 64, 64, {ramp}));
  RegisterTextureFolder(art);
  InitGlobalVertexBuffer();
  e.CreateRenderTarget("rt_edges_small", 96, 72, Format::A8R8G8B8);
  e.CreateRenderTarget("rt_edges_wide", 4200, 100, Format::A8R8G8B8);
  struct Target {
    const char* name;  // nullptr: the back buffer
    int w, h;
  } targets[] = {{nullptr, kW, kH}, {"rt_edges_small", 96, 72}, {"rt_edges_wide", 4200, 100}};
  struct Placed {
    float left, top;  // the sprite's top-left corner (whole pixels)
    int scale;        // screen pixels a texel
  };
  for (const Target& t : targets) {
    const std::string what = t.name ? t.name : "back buffer";
    // Past the top-left corner, past the bottom-right one (the screen's right edge: a
    // sprite beyond the screen is not drawn), and one so large it reaches far beyond
    // every side.
    const Placed placed[] = {{-20, -24, 1},
                             {float(std::min(t.w, kW) - 40), float(t.h - 44), 1},
                             {float(-64 * 80 + 37), float(-64 * 80 + 29), 160}};
    for (const Placed& p : placed) {
      e.BeginScene();
      if (t.name)
        ASSERT_TRUE(e.SetRenderTarget(t.name));
      else
        e.SetBackBufferTarget();
      e.ClearTarget(0xFF000000u);
      e.SetPointFiltering(true);
      CTexturedSprite s("ramp.dds");
      s.width = s.height = float(64 * p.scale);
      s.SetPosition(p.left + s.width / 2, p.top + s.height / 2);
      s.MoveBy(-0.5f, -0.5f);  // texel centres on pixel centres
      s.DrawDirect();
      // The clip area reaches a target's size past it on every side (twice past its far
      // edges), where the driver allows a viewport that large.
      GLint viewport[4] = {0, 0, 0, 0}, largest[2] = {0, 0};
      glGetIntegerv(GL_VIEWPORT, viewport);
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
      const bool widened = 4 * t.w <= largest[0] && 4 * t.h <= largest[1];
      EXPECT_EQ(widened, t.w < 4096) << what << ": the test's targets are sized either side of 4096";
      const std::array<GLint, 4> expected =
          widened ? std::array<GLint, 4>{-t.w, -t.h, 4 * t.w, 4 * t.h} : std::array<GLint, 4>{0, 0, t.w, t.h};
      EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}), expected) << what;
      e.SetPointFiltering(false);
      e.SetBackBufferTarget();
      e.EndScene();
      std::vector<uint32_t> px;
      Texture* source = t.name ? e.FindNamedTexture(t.name)->Get() : nullptr;
      ASSERT_EQ(e.Device()->ReadPixels(source, Rect{0, 0, t.w, t.h}, &px), D3D_OK) << what;
      int wrong = 0, first = -1;
      for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
          const int u = int(std::floor((x - p.left) / p.scale)), v = int(std::floor((y - p.top) / p.scale));
          const uint32_t want = u >= 0 && u < 64 && v >= 0 && v < 64 ? ramp[size_t(v) * 64 + u] : 0xFF000000u;
          if ((px[size_t(y) * t.w + x] & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ == 0) first = y * t.w + x;
        }
      EXPECT_EQ(wrong, 0) << what << ", sprite at " << p.left << "," << p.top << " x" << p.scale
                          << ": first wrong pixel " << (first >= 0 ? first % t.w : -1) << ","
                          << (first >= 0 ? first / t.w : -1);
    }
  }
}

// Draws the whole of the bound texture over the w x h pixels from the target's corner, in
// the diffuse colour given.
HRESULT DrawTextureOver(Device* d, float w, float h, uint32_t diffuse = 0xFFFFFFFFu) {
  GVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i].x = (i % 2 ? w : 0.0f) - 0.5f;
    quad[i].y = (i / 2 ? h : 0.0f) - 0.5f;
    quad[i].u = i % 2 ? 1.0f : 0.0f;
    quad[i].v = i / 2 ? 1.0f : 0.0f;
    quad[i].colour = diffuse;
  }
  return d->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(GVertex));
}

// The game draws with the alpha test on ("greater than 0"): a texel with no alpha leaves
// its pixel as it was whatever the blend, and one with some alpha draws as the blend says.
// (Where the blend is weighted by the source's alpha the device may leave the test out,
// which must not show; premultiplied and unblended draws must still be cut.)
TEST_F(GLSceneTest, TheAlphaTestCutsTexelsWithNoAlphaWhateverTheBlend) {
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  std::unique_ptr<Texture> owned;
  ASSERT_EQ(d->CreateTexture(2, 1, 1, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &owned), D3D_OK);
  Texture* tex = owned.get();
  // Left: colour with no alpha; right: the same colour at half alpha.
  const uint32_t texels[2] = {0x00C08040u, 0x80C08040u};
  ASSERT_EQ(tex->UploadLevel(0, 2, 1, texels), D3D_OK);
  const uint32_t grey = 0xFF404040u;
  struct Case {
    const char* what;
    bool blend, test;
    uint32_t src, dest;
    uint32_t none, half;  // the pixel under each texel afterwards (RGB)
  } cases[] = {
      {"over, tested", true, true, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0x404040u, 0x806040u},
      {"over, untested", true, false, BLEND_SRCALPHA, BLEND_INVSRCALPHA, 0x404040u, 0x806040u},
      {"added, tested", true, true, BLEND_SRCALPHA, BLEND_ONE, 0x404040u, 0xA08060u},
      {"premultiplied, tested", true, true, BLEND_ONE, BLEND_INVSRCALPHA, 0x404040u, 0xE0A060u},
      {"premultiplied, untested", true, false, BLEND_ONE, BLEND_INVSRCALPHA, 0xFFC080u, 0xE0A060u},
      {"unblended, tested", false, true, BLEND_ONE, BLEND_ZERO, 0x404040u, 0xC08040u},
      {"unblended, untested", false, false, BLEND_ONE, BLEND_ZERO, 0xC08040u, 0xC08040u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.BeginScene();
    e.SetBackBufferTarget();
    e.ClearTarget(grey);
    e.SetPointFiltering(true, 0);
    d->SetTexture(0, tex);
    d->SetRenderState(RenderState::AlphaBlendEnable, c.blend ? 1 : 0);
    d->SetRenderState(RenderState::AlphaTestEnable, c.test ? 1 : 0);
    d->SetRenderState(RenderState::SrcBlend, c.src);
    d->SetRenderState(RenderState::DestBlend, c.dest);
    // 20 x 10 pixels, each texel over a 10 x 10 square.
    ASSERT_EQ(DrawTextureOver(d, 20.0f, 10.0f), D3D_OK);
    d->SetTexture(0, nullptr);
    e.SetPointFiltering(false, 0);
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::AlphaTestEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, BLEND_SRCALPHA);
    d->SetRenderState(RenderState::DestBlend, BLEND_INVSRCALPHA);
    e.EndScene();
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 20, 10}, &px), D3D_OK);
    // Within a level of the exact blend.
    auto near = [](uint32_t got, uint32_t want) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1) return false;
      return true;
    };
    EXPECT_PRED2(near, px[5 * 20 + 5], c.none) << "under the texel with no alpha";
    EXPECT_PRED2(near, px[5 * 20 + 15], c.half) << "under the texel at half alpha";
    e.Flip();
  }
}

// The texture stages the game sets draw the colours they name, whichever program the
// device runs them with: a texel times the diffuse colour, the diffuse colour through the
// texel's alpha (shadows, the units' light-map copies), and a stage the device leaves to
// its general program.
TEST_F(GLSceneTest, EachTextureStageSetupDrawsTheColourItNames) {
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  std::unique_ptr<Texture> owned;
  ASSERT_EQ(d->CreateTexture(1, 1, 1, USAGE_NONE, Format::A8R8G8B8, Pool::Managed, &owned), D3D_OK);
  const uint32_t texel = 0x80C08040u;  // half alpha
  ASSERT_EQ(owned->UploadLevel(0, 1, 1, &texel), D3D_OK);
  const uint32_t diffuse = 0xFF2060A0u;
  struct Case {
    const char* what;
    uint32_t colorOp, arg1, arg2;
    uint32_t want;  // the pixel over black, blended by the source's alpha (RGB)
  } cases[] = {
      // texel x diffuse = (C0*20, 80*60, 40*A0) / 255 = (18, 30, 28), at half alpha
      {"modulate", TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0x0C1814u},
      {"the diffuse colour, first argument", TOP_SELECTARG1, TA_DIFFUSE, TA_TEXTURE, 0x103050u},
      {"the diffuse colour, second argument", TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0x103050u},
      {"the texel's colour", TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE, 0x604020u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.BeginScene();
    e.SetBackBufferTarget();
    e.ClearTarget(0xFF000000u);
    d->SetTexture(0, owned.get());
    d->SetTextureStageState(0, StageState::ColorOp, c.colorOp);
    d->SetTextureStageState(0, StageState::ColorArg1, c.arg1);
    d->SetTextureStageState(0, StageState::ColorArg2, c.arg2);
    ASSERT_EQ(DrawTextureOver(d, 8.0f, 8.0f, diffuse), D3D_OK);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, StageState::ColorOp, TOP_MODULATE);
    d->SetTextureStageState(0, StageState::ColorArg1, TA_TEXTURE);
    d->SetTextureStageState(0, StageState::ColorArg2, TA_DIFFUSE);
    e.EndScene();
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, 8, 8}, &px), D3D_OK);
    const uint32_t got = px[4 * 8 + 4];
    for (int shift : {0, 8, 16})
      EXPECT_LE(std::abs(int((got >> shift) & 0xFF) - int((c.want >> shift) & 0xFF)), 1)
          << std::hex << "got " << (got & 0xFFFFFF) << ", want " << c.want;
    e.Flip();
  }
}

// The sprite queue's screen-aligned quads (text, icons, panels) reach the software
// renderer as a plain list of corners in runs it fills as rectangles, with every texel on
// its pixel as the indexed draw gives it; a queue whose first quad is turned keeps its
// indices.
TEST_F(GLSceneTest, ScreenAlignedQuadsFromTheSpriteQueueShowEveryTexelOnItsPixel) {
  D3DEngine& e = GetRenderDevice();
  Device* d = e.Device();
  const std::string art = zt_test::UserRoot() + "/art";
  std::filesystem::create_directories(art);
  std::vector<uint32_t> ramp(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ramp[size_t(y) * 16 + x] = 0xFF000080u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
  ASSERT_TRUE(WriteDdsFile(art + "/quadramp.dds", 16, 16, {ramp}));
  RegisterTextureFolder(art);
  InitGlobalVertexBuffer();
  GVertexBuffer& queue = GetGlobalVertexBuffer();
  CLoadedTexture* texture = FindOrLoadTexture("quadramp.dds");
  ASSERT_NE(texture, nullptr);
  // 300 quads of 16 x 16 pixels (1800 corners as a list: several of the renderer's runs),
  // 20 pixels apart in rows 24 apart, a texel a pixel; the first leans when asked.
  auto queueQuads = [&](bool firstTurned) {
    for (int q = 0; q < 300; ++q) {
      const float left = float(q % 30 * 20 + 10), top = float(q / 30 * 24 + 10);
      GVertex c[4];
      for (int k = 0; k < 4; ++k) {
        c[k].x = left + float(k % 2 * 16) - 0.5f;
        c[k].y = top + float(k / 2 * 16) - 0.5f;
        c[k].u = float(k % 2);
        c[k].v = float(k / 2);
      }
      if (firstTurned && q == 0) c[1].y += 3.0f;
      queue.AddVertices(c, 4);
    }
  };
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "first quad turned" : "all screen-aligned");
    e.BeginScene();
    e.SetBackBufferTarget();
    e.ClearTarget(0xFF000000u);
    e.SetPointFiltering(true);
    queue.SetTexture(texture);
    const uint64_t before = d->Counters().quadLists;
    queueQuads(turned);
    queue.Flush();
    EXPECT_EQ(d->Counters().quadLists - before, turned ? 0u : 1u);
    e.SetPointFiltering(false);
    e.EndScene();
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, kW, kH}, &px), D3D_OK);
    e.Flip();
    int wrong = 0, first = -1;
    for (int y = 0; y < 250; ++y)
      for (int x = 0; x < kW; ++x) {
        const int col = (x - 10) / 20, row = (y - 10) / 24, u = (x - 10) % 20, v = (y - 10) % 24;
        const bool inside = x >= 10 && y >= 10 && col < 30 && row < 10 && u < 16 && v < 16;
        if (turned && col == 0 && row == 0) continue;  // the leaning quad
        const uint32_t want = inside ? ramp[size_t(v) * 16 + size_t(u)] : 0xFF000000u;
        if ((px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) != (want & 0xFFFFFFu) && wrong++ == 0)
          first = y * kW + x;
      }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << (first >= 0 ? first % kW : -1) << ","
                        << (first >= 0 ? first / kW : -1);
  }
}

// A rectangle copied between a target and the back buffer lands the right way up, texel
// for pixel, and only where it was asked to: the still ground is copied onto the back
// buffer this way every frame. Both ways, on the window's own back buffer and on the
// scaled one a screen mode other than the window's draws into.
TEST_F(GLSceneTest, RectanglesCopyBetweenATargetAndTheBackBufferTexelForPixel) {
  struct Screen {
    const char* what;
    int w, h;
  } screens[] = {{"the window's back buffer", kW, kH}, {"a scaled back buffer", 320, 240}};
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.what);
    D3DEngine& e = GetRenderDevice();
    if (screen.w != kW) {
      e.ReleaseD3D();
      ASSERT_TRUE(e.InitD3D(screen.w, screen.h, false));
    }
    InitGlobalVertexBuffer();
    constexpr int kTW = 96, kTH = 72;
    e.CreateRenderTarget("rt_copied", kTW, kTH, Format::A8R8G8B8);
    ASSERT_NE(e.FindNamedTexture("rt_copied"), nullptr);
    // Every pixel of the target differs from its neighbours; the back buffer is black.
    auto colourAt = [](int x, int y) {
      return 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40u;
    };
    e.BeginScene();
    ASSERT_TRUE(e.SetRenderTarget("rt_copied"));
    for (int y = 0; y < kTH; ++y)
      for (int x = 0; x < kTW; ++x)
        e.DrawRect(float(x), float(y), float(x + 1), float(y + 1), colourAt(x, y));
    e.SetBackBufferTarget();
    e.ClearTarget(0xFF000000u);
    e.EndScene();
    Device* d = e.Device();
    Texture* target = e.FindNamedTexture("rt_copied")->Get();
    const Rect from{8, 6, 48, 36}, to{100, 50, 140, 80};
    ASSERT_EQ(d->StretchRect(target, &from, nullptr, &to), D3D_OK);
    std::vector<uint32_t> px;
    ASSERT_EQ(d->ReadPixels(nullptr, Rect{0, 0, screen.w, screen.h}, &px), D3D_OK);
    int wrong = 0;
    for (int y = 0; y < screen.h; ++y)
      for (int x = 0; x < screen.w; ++x) {
        const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
        const uint32_t want = inside ? colourAt(x - to.left + from.left, y - to.top + from.top) : 0xFF000000u;
        if ((px[size_t(y) * screen.w + x] & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ < 3)
          ADD_FAILURE() << "target to back buffer: pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    // And back: the copied rectangle into the target's top-left corner.
    const Rect back{0, 0, 40, 30};
    ASSERT_EQ(d->StretchRect(nullptr, &to, target, &back), D3D_OK);
    ASSERT_EQ(d->ReadPixels(target, Rect{0, 0, kTW, kTH}, &px), D3D_OK);
    wrong = 0;
    for (int y = 0; y < kTH; ++y)
      for (int x = 0; x < kTW; ++x) {
        const bool inside = x < back.right && y < back.bottom;
        const uint32_t want = inside ? colourAt(x + from.left, y + from.top) : colourAt(x, y);
        if ((px[size_t(y) * kTW + x] & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ < 3)
          ADD_FAILURE() << "back buffer to target: texel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(d->StretchRect(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << "neither a target";
    e.Flip();
    e.DeleteTexture("rt_copied");
  }
}

// Art and targets are made with the layout left to the driver, given the order the
// device uploads in, so a software renderer keeps them in that order and fills a 64-pixel
// tile one rectangle covers through its fast 8-bit path (a textured, blended screen
// costs it about half). Whatever layout the driver picks, each keeps eight bits a
// channel, as the game's art and the targets' copies need.
TEST_F(GLSceneTest, ArtAndTargetsKeepEightBitsAChannel) {
  Device* d = GetRenderDevice().Device();
  ASSERT_NE(d, nullptr);
  struct Made {
    const char* what;
    uint32_t usage;
    Format format;
    int levels;
  } made[] = {{"art with its mip levels", USAGE_NONE, Format::A8R8G8B8, 3},
              {"a target", USAGE_RENDERTARGET, Format::A8R8G8B8, 1},
              {"an opaque target", USAGE_RENDERTARGET, Format::X8R8G8B8, 1}};
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE7);  // a unit the device never draws with
  for (const Made& m : made) {
    SCOPED_TRACE(m.what);
    std::unique_ptr<Texture> owned;
    ASSERT_EQ(d->CreateTexture(16, 16, m.levels, m.usage, m.format,
                               m.usage == USAGE_RENDERTARGET ? Pool::Default : Pool::Managed, &owned),
              D3D_OK);
    auto* gl = dynamic_cast<platform::gl::GLTexture*>(owned.get());
    ASSERT_NE(gl, nullptr);
    glBindTexture(GL_TEXTURE_2D, gl->id);
    for (int level = 0; level < m.levels; ++level)
      for (GLenum size :
           {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
        GLint bits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, size, &bits);
        EXPECT_EQ(bits, 8) << "level " << level << ", channel query 0x" << std::hex << size;
      }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GLenum(unit));
}

// Nothing the game draws tests depth or stencil, so its window and device have neither:
// a software renderer would clear and carry them through every frame for nothing. The
// format is asked for as the game's window is made (its flags come with it), and again
// by the device before its context, for a window made with SDL's defaults (16-bit depth).
TEST(GLPixelFormatTest, NeitherTheGamesWindowNorItsDeviceHasADepthOrStencilBuffer) {
  if (!std::getenv("DISPLAY")) ZT_CANNOT_DRAW("no X display (run under xvfb-run)");
  zt_test::EnvGuard driver("SDL_VIDEODRIVER");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) ZT_CANNOT_DRAW(std::string("no video: ") + SDL_GetError());
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // the GL driver's own allocations, as for every GL window of the tests
#endif
  // What the current context's back buffer has at an attachment point.
  auto attached = [](GLenum attachment) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    return type;
  };
  for (const bool gamesWindow : {true, false}) {
    SCOPED_TRACE(gamesWindow ? "the game's window, a plain context"
                             : "a window made with SDL's defaults, the device");
    SDL_GL_ResetAttributes();
    const uint32_t flags = gamesWindow ? platform::WindowFlagsForDevice() : uint32_t(SDL_WINDOW_OPENGL);
    EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    SDL_Window* window =
        SDL_CreateWindow("Zentrak pixel format test", 0, 0, 320, 240, flags | SDL_WINDOW_HIDDEN);
    if (!window) {
      ADD_FAILURE() << "no OpenGL window: " << SDL_GetError();
      continue;
    }
    D3DEngine& e = GetRenderDevice();
    SDL_GLContext context = nullptr;
    bool drawing = false;
    if (gamesWindow) {
      context = SDL_GL_CreateContext(window);
      drawing = context && SDL_GL_MakeCurrent(window, context) == 0;
    } else {
      e.SetMainWindow(window);
      e.SetBackend(Backend::OpenGL);
      drawing = e.InitD3D(320, 240, true);
    }
    if (drawing) {
      EXPECT_EQ(attached(GL_BACK_LEFT), GL_FRAMEBUFFER_DEFAULT);
      EXPECT_EQ(attached(GL_DEPTH), GL_NONE) << "the back buffer has a depth buffer";
      EXPECT_EQ(attached(GL_STENCIL), GL_NONE) << "the back buffer has a stencil buffer";
    } else {
      ADD_FAILURE() << "no OpenGL 3.3 context on this display: " << SDL_GetError();
    }
    if (context) SDL_GL_DeleteContext(context);
    if (!gamesWindow) e.ReleaseD3D();
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

}  // namespace
