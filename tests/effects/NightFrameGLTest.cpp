// The night's light through the battle's own frame on the OpenGL device under a virtual
// display: the composite reads the distortion's offsets only where the distortion drew,
// with the same picture as reading them everywhere; a light placed at a point of the
// battlefield brightens that point of the composited screen, and only round it; and a
// frame of two passes makes the second scene target and keeps the one-pass picture; guns'
// muzzle flashes light the light map round the muzzle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Game.h"
#include "battle/Battle.h"
#include "battlehud/UnitOverlays.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleScreenFixture.h"
#include "battlescreen/Craters.h"
#include "battlescreen/LightMapHooks.h"
#include "battlescreen/Searchlights.h"
#include "battlescreen/UnitSceneFixture.h"
#include "effects/BattleEffects.h"
#include "effects/EffectsCommon.h"
#include "effects/LightMap.h"
#include "effects/PostProcessing.h"
#include "engine/D3DEngine.h"
#include "engine/InputManager.h"
#include "engine/Random.h"
#include "engine/RenderTargetMaker.h"
#include "simdata/Options.h"
#include "support/GLBattleScreenTest.h"
#include "support/GLTestSupport.h"

namespace {
constexpr int kW = 1024, kH = 768;
constexpr uint32_t kUnpainted = 0xFFFF00FFu;

class NightFrameGLTest : public zt_test::GLBattleScreenTest {
 public:
  void StillFrame() { Still(); }

 protected:
  void SetUp() override {
    zt_test::GLScreenSetup s;
    s.title = "Zentrak night frame test";
    s.ownClock = true;
    s.textureFolders = {"data/scenarios"};
    s.shaders = true;
    s.renderTargetWidth = s.renderTargetHeight = 1024;
    s.pinFrameRatio = true;
    OpenScreen(s);
  }
  void Step() {
    GetStepRateMeter().rate = 1.0f;
    GetBattle().frameStep = 16.0f;
    AdvanceClock(16'000'000);
    DrawMode();
  }
  // A frame in which the battle and its effects stand still: only the passes may differ
  // from the frame before.
  void Still() {
    GetStepRateMeter().rate = 1.0f;
    GetBattle().frameStep = 0.0f;
    AdvanceClock(16'000'000);
    DrawMode();
  }
  // Night Citadel seen at zoom 1.5 round (1000, 1000), the HUD closed, the battle's and
  // the effects' random streams seeded alike every time.
  void StartNight() {
    ASSERT_TRUE(battlescreen_test::StartShippedBattle("night_citadel"));
    if (BattleScreenHooks& h = GetBattleScreenHooks(); h.closeHud) h.closeHud();
    GetInputManager().x = kW / 2;  // away from the scroll edges
    GetInputManager().y = kH / 2;
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = 1.5f;
    map.centreX = map.cameraX = 1000.0f;
    map.centreY = map.cameraY = 1000.0f;
    map.ClampCentre();
    map.cameraX = map.centreX;
    map.cameraY = map.centreY;
    map.UpdateViewRect();
    FadeThreshold& threshold = FadeThreshold::Shared();
    threshold.frames = 0;
    threshold.current = threshold.target = 0.5f;
    Step();  // settles the camera
    EffectsSeedRandom(26);
    InitRandomWithSeed(26);
    ASSERT_EQ(GUI_BS_LightmapManager::Instance().mode, 1) << "the citadel is fought at night";
  }
  // The last frame's light-map composite drawn again into "rt_offscreen2" from the scene,
  // light map and offsets the frame left, through the post-processor's own operation.
  std::vector<uint32_t> Recomposite() {
    D3DEngine& e = GetRenderDevice();
    GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(pp.distortionInComposite) << "the frame composited without its distortion";
    e.BeginScene();
    e.RememberRenderTarget();
    // A lit frame without blur has one pass and no second target of its own.
    EXPECT_NE(ScreenTargetOnDemand("rt_offscreen2"), nullptr);
    EXPECT_TRUE(e.SetRenderTarget("rt_offscreen2"));
    e.ClearTarget(kUnpainted);
    pp.SetLightMapScale(GUI_BS_PostProcessor::kLightMapScale);
    e.SetPointFiltering(true, 0);
    e.SetTexture(e.FindNamedTexture("rt_offscreen1")->Get());
    pp.ExecuteOp(PP_COMPOSITE_LIGHTMAP);
    pp.SetLightMapScale(1.0f);
    e.SetPointFiltering(false, 0);  // as the frame leaves it
    e.SetTexture(nullptr);
    e.RestoreRenderTarget();
    e.EndScene();
    EXPECT_EQ(e.Device()->ReadPixels(e.FindNamedTexture("rt_offscreen2")->Get(), platform::Rect{0, 0, kW, kH},
                                     &pixels),
              platform::D3D_OK);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUnpainted), 0)
        << "the composite left pixels unpainted";
    return pixels;
  }
  std::vector<uint32_t> Screen() {
    std::vector<uint32_t> pixels;
    EXPECT_EQ(GetRenderDevice().Device()->ReadPixels(nullptr, platform::Rect{0, 0, kW, kH}, &pixels),
              platform::D3D_OK);
    return pixels;
  }
};

// The distortion and motion-blur options for a test, as they were again after it.
struct PassOptions {
  PassOptions(bool distortion, bool blur) {
    options.SetFloat("DISTORTION", distortion ? 1.0f : 0.0f);
    options.SetFloat("MOTIONBLUR", blur ? 1.0f : 0.0f);
  }
  ~PassOptions() {
    options.SetFloat("DISTORTION", distortionWas);
    options.SetFloat("MOTIONBLUR", blurWas);
  }
  SIM_Options& options = SIM_Options::Get();
  const float distortionWas = options.GetFloat("DISTORTION"), blurWas = options.GetFloat("MOTIONBLUR");
};

// The largest difference of two pixels' colour channels.
int ChannelsApart(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return worst;
}
// How many pixels of two pictures differ by more than `most` in some colour channel.
size_t PixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int most) {
  size_t apart = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) apart += ChannelsApart(a[i], b[i]) > most ? 1 : 0;
  return apart;
}

// The scene and the light map as the frame hands them to its passes, read in the frame
// just before its post-process runs (from whichever target the world was drawn into).
struct BeforePasses {
  std::string sceneTarget;
  std::vector<uint32_t> scene, lightMap;
  int lightWidth = 0, lightHeight = 0;
};
BeforePasses g_beforePasses;
void (*g_gamePostProcess)() = nullptr;
void ReadThenPostProcess() {
  D3DEngine& e = GetRenderDevice();
  BeforePasses& b = g_beforePasses;
  b.sceneTarget = e.CurrentRenderTarget();
  const GTexture9* scene = b.sceneTarget.empty() ? nullptr : e.FindNamedTexture(b.sceneTarget.c_str());
  EXPECT_EQ(e.Device()->ReadPixels(scene ? scene->Get() : nullptr, platform::Rect{0, 0, kW, kH}, &b.scene),
            platform::D3D_OK);
  platform::Texture* light = e.FindNamedTexture("rt_lightmap")->Get();
  b.lightWidth = light->Width();
  b.lightHeight = light->Height();
  EXPECT_EQ(e.Device()->ReadPixels(light, platform::Rect{0, 0, b.lightWidth, b.lightHeight}, &b.lightMap),
            platform::D3D_OK);
  g_gamePostProcess();
}
// The frames drawn while it lives read their scene and light map before the passes.
struct ReadBeforePasses {
  ReadBeforePasses() {
    g_gamePostProcess = GetBattleFrameHooks().runPostProcess;
    GetBattleFrameHooks().runPostProcess = ReadThenPostProcess;
  }
  ~ReadBeforePasses() { GetBattleFrameHooks().runPostProcess = g_gamePostProcess; }
};

// The picture the light-map composite makes of a scene: each pixel times the light map,
// read at the pixel's centre at the light map's scale and filtered between its four
// nearest texels, times 1.25, clamped to white.
std::vector<uint32_t> LitByTheComposite(const BeforePasses& b) {
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  std::vector<uint32_t> out(b.scene.size());
  auto texel = [&](int x, int y, int shift) {
    x = std::clamp(x, 0, b.lightWidth - 1);
    y = std::clamp(y, 0, b.lightHeight - 1);
    return float(b.lightMap[size_t(y) * size_t(b.lightWidth) + size_t(x)] >> shift & 0xFF);
  };
  for (int py = 0; py < kH; ++py)
    for (int px = 0; px < kW; ++px) {
      const float ax = (float(px) + 0.5f) * ls - 0.5f, ay = (float(py) + 0.5f) * ls - 0.5f;
      const int x0 = int(std::floor(ax)), y0 = int(std::floor(ay));
      const float fx = ax - float(x0), fy = ay - float(y0);
      const size_t i = size_t(py) * kW + size_t(px);
      uint32_t lit = 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        const float light = (texel(x0, y0, shift) * (1 - fx) + texel(x0 + 1, y0, shift) * fx) * (1 - fy) +
                            (texel(x0, y0 + 1, shift) * (1 - fx) + texel(x0 + 1, y0 + 1, shift) * fx) * fy;
        const float scene = float(b.scene[i] >> shift & 0xFF);
        lit |= uint32_t(std::lround(std::min(255.0f, scene * light / 255.0f * 1.25f))) << shift;
      }
      out[i] = lit;
    }
  return out;
}

// Every box the distortion reports stands for the whole screen: the composite reads the
// offsets everywhere, the picture the split composite must give.
bool WholeScreenBox(int index, int box[4]) {
  if (index > 0) return false;
  box[0] = box[1] = 0;
  box[2] = kW;
  box[3] = kH;
  return true;
}

// Shock waves at a few places of a lit battle drawn off screen (the camera moving, so a
// blur follows): the composite is one pass over the screen, of which only the waves' part
// reads the offsets, and the picture is the one reading them over the whole screen gives.
// With the camera still, the world is drawn on the back buffer, its light blended over it
// and the waves' part bent after: the same picture as the one pass over the screen.
TEST_F(NightFrameGLTest, TheCompositeReadsTheOffsetsOnlyWhereTheDistortionDrew) {
  ZT_REQUIRE_GL(gl_);
  const PassOptions distortionAndBlur(true, true);
  // Before a frame: the camera moving just enough to keep the scene off screen and blur it
  // by less than a texel (the map takes 0.05 off it as the camera stands).
  constexpr float kMoving = 0.0502f;
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> waves;  // from the view's middle, world units
    double mostBent;                             // of the screen
  };
  const Case cases[] = {
      {"one wave", {{-150.0f, -100.0f}}, 0.25},
      {"two waves apart", {{-200.0f, -120.0f}, {200.0f, 120.0f}}, 0.45},
      {"a wave at the screen's edge", {{-330.0f, 0.0f}}, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartNight());
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    for (const auto& [dx, dy] : c.waves)
      GUI_BS_DistortionManager::Instance().AddShockwave(map.cameraX + dx, map.cameraY + dy, 40.0f, 200.0f,
                                                        1000.0f, 1.0f);
    BattleFrameTrace& trace = GetBattleFrameTrace();
    for (int frame = 1; frame <= 4; ++frame) {
      trace.enabled = frame == 4;
      GUI_BS_Map::Instance().moveFade = kMoving;
      Step();
    }
    trace.enabled = false;
    ASSERT_TRUE(GUI_BS_DistortionManager::Instance().DrewThisFrame()) << "the waves were drawn";
    uint64_t composite = 0, bent = 0, post = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries) {
      if (entry.name == "pass light-map composite with distortion") composite += entry.pixels;
      if (entry.name == "pass light-map composite: the bent part") bent += entry.pixels;
      if (entry.name == "post-process") post += entry.pixels;
    }
    const uint64_t screen = uint64_t(kW) * kH;
    EXPECT_EQ(composite, screen) << "one pass over the screen";
    EXPECT_EQ(post, 2 * screen) << "and the blur, no other";
    EXPECT_GT(bent, 0u) << "the waves' part read no offsets";
    EXPECT_LT(double(bent), c.mostBent * double(screen)) << "the offsets were read far from the waves";
    GetRenderDevice().Flip();
    // The frame's composite again over the same scene, light and offsets: as the game
    // splits it, and read through the offsets everywhere.
    const std::vector<uint32_t> split = Recomposite();
    SetDistortionBoxQuery(WholeScreenBox);
    const std::vector<uint32_t> whole = Recomposite();
    ConnectBattleEffects();  // the game's own box query again
    ASSERT_EQ(split.size(), whole.size());
    ASSERT_EQ(split.size(), size_t(screen));
    size_t differ = 0;
    for (size_t i = 0; i < split.size(); ++i) differ += split[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "the split composite changed the picture";
    // The same moment off screen in one pass (the camera moving), on the back buffer with
    // the light blended over and the waves' part bent after (the camera still), and so
    // again without the waves' bend; each drawn a second time, as the frames after a
    // change of route draw it (the ground's cache takes a frame to follow the target).
    std::vector<uint32_t> pictures[3];
    for (int frame = 0; frame < 3; ++frame) {
      const bool still = frame > 0, bent = frame < 2;
      if (!bent) SetDistortionPendingQuery(nullptr);
      for (int again = 0; again < 2; ++again) {
        GUI_BS_Map::Instance().moveFade = still ? 0.0f : kMoving;
        trace.enabled = again == 1;
        Still();
        trace.enabled = false;
        if (again == 0) GetRenderDevice().Flip();
      }
      uint64_t fused = 0, over = 0, bentAfter = 0;
      for (const BattleFrameTrace::Entry& entry : trace.entries) {
        if (entry.name == "pass light-map composite with distortion") fused += entry.pixels;
        if (entry.name == "pass light-map composite") over += entry.pixels;
        if (entry.name == "pass distortion over its region") bentAfter += entry.pixels;
      }
      SCOPED_TRACE(frame);
      EXPECT_EQ(fused, still ? 0u : screen);
      EXPECT_EQ(over, still ? screen : 0u);
      EXPECT_EQ(bentAfter > 0, still && bent);
      EXPECT_LT(double(bentAfter), c.mostBent * double(screen)) << "bent far from the waves";
      pictures[frame] = Screen();
      GetRenderDevice().Flip();
    }
    ConnectBattleEffects();  // the game's own distortion query again
    // The bend on the back buffer moved pixels only round the waves.
    size_t moved = 0, movedAway = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = size_t(y) * kW + size_t(x);
        if (ChannelsApart(pictures[1][i], pictures[2][i]) <= 3) continue;
        ++moved;
        bool near = false;
        for (const GUI_BS_DistortionManager::Box& b : GUI_BS_DistortionManager::Instance().DrawnBoxes())
          near = near || (x >= b.left - 4 && x < b.right + 4 && y >= b.top - 4 && y < b.bottom + 4);
        movedAway += near ? 0 : 1;
      }
    EXPECT_GT(moved, 200u) << "the waves bent nothing on the back buffer";
    EXPECT_EQ(movedAway, 0u) << "pixels moved away from the waves";
    // Against the one pass off screen: the bend there reads the offsets through the fused
    // pass's own sampler, here through the distortion pass's as by day; within the
    // reference pictures' tolerance.
    double mean = 0.0;
    size_t far = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
      int worst = 0;
      for (int shift : {0, 8, 16})
        worst = std::max(worst,
                         std::abs(int(pictures[0][i] >> shift & 0xFF) - int(pictures[1][i] >> shift & 0xFF)));
      mean += worst;
      far += worst > 48 ? 1 : 0;
    }
    mean /= double(pictures[0].size());
    EXPECT_LT(mean, 1.5) << "mean channel difference from the one pass off screen";
    EXPECT_LT(far, size_t(screen / 1000)) << "pixels far from the one pass off screen";
    zt_test::KeepPictureOnFailure(pictures[0], kW, kH, zt_test::BuildDir() + "/night_waves_off_screen.png");
    zt_test::KeepPictureOnFailure(pictures[1], kW, kH,
                                  zt_test::BuildDir() + "/night_waves_on_back_buffer.png");
    zt_test::KeepPictureOnFailure(pictures[2], kW, kH, zt_test::BuildDir() + "/night_waves_unbent.png");
  }
}

// Motion blur after night vision is two full-screen passes, the first into the second
// scene target, which only such a frame makes; after the light-map composite, blended over
// the scene's own target, the blur reads it there and no second target is made. A blur too
// short to move a texel shows the composite's picture of the same frame without it, within
// the reference pictures' tolerance (without the blur it is drawn on the back buffer).
TEST_F(NightFrameGLTest, AFrameOfTwoPassesMakesItsSecondTargetOnlyToPingPongAndShowsTheOnePassPicture) {
  ZT_REQUIRE_GL(gl_);
  const PassOptions blurWithoutDistortion(false, true);
  D3DEngine& e = GetRenderDevice();
  for (const bool nightVision : {false, true}) {
    SCOPED_TRACE(nightVision ? "night vision" : "the light-map composite");
    ASSERT_NO_FATAL_FAILURE(StartNight());
    if (nightVision) {
      GetBattleScreenHooks().toggleNightVision();  // the N key
      for (int i = 0; i < 10; ++i) Step();         // its flicker settles
      ASSERT_TRUE(GUI_BS_LightmapManager::Instance().nightVisionOverride);
    }
    // Settling the camera blurred a frame: the target is let go to be made again.
    e.DeleteTexture("rt_offscreen2");
    std::vector<uint32_t> pictures[2];
    BattleFrameTrace& trace = GetBattleFrameTrace();
    for (int blurred = 0; blurred < 2; ++blurred) {
      // The camera stands still, so the map takes 0.05 off the fade this frame; the battle
      // stands still between the two frames, so only the passes differ.
      GUI_BS_Map::Instance().moveFade = blurred ? 0.0502f : 0.0f;
      trace.enabled = true;
      Still();
      trace.enabled = false;
      int blurs = 0;
      for (const BattleFrameTrace::Entry& entry : trace.entries)
        blurs += entry.name == "pass motion blur" ? 1 : 0;
      EXPECT_EQ(blurs, blurred) << "the frame's passes";
      EXPECT_EQ(e.HasTexture("rt_offscreen2"), nightVision && blurred == 1);
      pictures[blurred] = Screen();
      e.Flip();
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    // Night vision's static moves on with the battle's clock from frame to frame.
    if (nightVision) continue;
    double mean = 0.0;
    size_t far = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
      const int worst = ChannelsApart(pictures[0][i], pictures[1][i]);
      mean += worst;
      far += worst > 48 ? 1 : 0;
    }
    EXPECT_LT(mean / double(pictures[0].size()), 1.5);
    EXPECT_LT(far, pictures[0].size() / 1000);
  }
}

// The night's light laid over the world through the battle's own frame. With the camera
// still, the world is drawn on the back buffer and the light map blended over it: one
// screen of pixels, nothing copied. With the camera moving, the light is blended over the
// scene's own target and the blur carries it to the screen. Either way each pixel comes
// out as the composite lights it: the scene times the light map filtered up from its
// scale, times 1.25, clamped to white (a light at full strength takes the map past 0.8).
TEST_F(NightFrameGLTest, TheLightIsBlendedOverTheSceneAsTheCompositeLightsIt) {
  ZT_REQUIRE_GL(gl_);
  const PassOptions blurWithoutDistortion(false, true);
  struct Case {
    const char* name;
    float moveFade;  // before the frame: the map takes 0.05 off it as the camera stands
    const char* sceneTarget;
    uint64_t passScreens;
  };
  const Case cases[] = {
      {"a still camera: on the back buffer", 0.0f, "", 1},
      {"the camera moving: over the scene's target, then the blur", 0.0502f, "rt_offscreen1", 2},
  };
  const uint64_t screen = uint64_t(kW) * kH;
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartNight());
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    LightProjectile(map.viewLeft + 400.0f / map.zoom, map.viewTop + 300.0f / map.zoom, 0.0f, 40.0f, 1.0f);
    GUI_BS_Map::Instance().moveFade = c.moveFade;
    BattleFrameTrace& trace = GetBattleFrameTrace();
    {
      const ReadBeforePasses read;
      trace.enabled = true;
      Step();
      trace.enabled = false;
    }
    const std::vector<uint32_t> picture = Screen();
    GetRenderDevice().Flip();
    EXPECT_EQ(g_beforePasses.sceneTarget, c.sceneTarget) << "where the world was drawn";
    uint64_t composite = 0, passes = 0, copies = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries) {
      if (entry.name == "pass light-map composite") composite += entry.pixels;
      if (entry.name == "post-process") {
        passes += entry.pixels;
        copies += entry.copies;
      }
    }
    EXPECT_EQ(composite, screen) << "one screen blended over";
    EXPECT_EQ(passes, c.passScreens * screen) << "and no other pass";
    EXPECT_EQ(copies, 0u) << "the scene copied";
    int brightest = 0;
    for (int y = 0; y < int(float(kH) * ls); ++y)
      for (int x = 0; x < int(float(kW) * ls); ++x) {
        const uint32_t p = g_beforePasses.lightMap[size_t(y) * size_t(g_beforePasses.lightWidth) + size_t(x)];
        brightest = std::max({brightest, int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)});
      }
    EXPECT_GT(brightest, 204) << "no light past 0.8, where the composite's 1.25 clamps";
    const std::vector<uint32_t> lit = LitByTheComposite(g_beforePasses);
    ASSERT_EQ(picture.size(), lit.size());
    EXPECT_EQ(PixelsApart(picture, lit, 3), 0u) << "pixels lit other than the composite lights them";
  }
}

// A light where a unit stands at night, handed to the light map the way a bullet's or a
// missile's is: the composited screen is brighter round that point than the same frame
// without it, and no brighter far from it, wherever on the screen the point lies.
TEST_F(NightFrameGLTest, ALightBrightensTheCompositeWhereItsUnitStands) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    const char* name;
    float sx, sy;  // the point on the screen
  };
  const Case cases[] = {
      {"the middle", 512.0f, 384.0f},
      {"near the top left", 140.0f, 110.0f},
      {"near the bottom right", 880.0f, 650.0f},
  };
  constexpr float kRadius = 40.0f;  // world units
  auto brightness = [](const std::vector<uint32_t>& pixels, float x, float y, int half) {
    double sum = 0.0;
    int n = 0;
    for (int py = int(y) - half; py <= int(y) + half; ++py)
      for (int px = int(x) - half; px <= int(x) + half; ++px) {
        if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
        const uint32_t p = pixels[size_t(py) * kW + size_t(px)];
        sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
        ++n;
      }
    return n ? sum / n : 0.0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> pictures[2];
    for (int lit = 0; lit < 2; ++lit) {
      ASSERT_NO_FATAL_FAILURE(StartNight());
      Step();
      const GUI_BS_Map& map = GUI_BS_Map::Instance();
      const float wx = map.viewLeft + c.sx / map.zoom, wy = map.viewTop + c.sy / map.zoom;
      if (lit) LightProjectile(wx, wy, 0.0f, kRadius, 1.0f);
      Step();
      pictures[lit] = Screen();
      GetRenderDevice().Flip();
    }
    const float r = kRadius * GUI_BS_Map::Instance().zoom;  // on screen
    const double darkNear = brightness(pictures[0], c.sx, c.sy, 4);
    const double litNear = brightness(pictures[1], c.sx, c.sy, 4);
    EXPECT_GT(litNear, darkNear * 1.3 + 6.0) << "the light did not brighten its point";
    // Far from the light (on the screen's side away from it) nothing changed.
    const float fx = c.sx < kW / 2 ? c.sx + 3.0f * r : c.sx - 3.0f * r;
    EXPECT_NEAR(brightness(pictures[1], fx, c.sy, 4), brightness(pictures[0], fx, c.sy, 4), 2.0)
        << "the light landed away from its point";
  }
}
// Guns firing at night light the ground round their muzzles: flashes spawned where the
// weapons spawn them, at a few points of the screen, make the light map brighter round
// each point in the frame that draws them than the same frame without them, and no
// brighter far from them. Only the flashes light here: the weapons' timed glow is not
// asked for.
TEST_F(NightFrameGLTest, MuzzleFlashesLightTheLightMapRoundTheMuzzle) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    const char* name;
    float sx, sy;  // the muzzle on the screen
  };
  const Case cases[] = {
      {"the middle", 512.0f, 384.0f},
      {"near the top left", 150.0f, 120.0f},
      {"near the bottom right", 870.0f, 640.0f},
  };
  // The light map: the screen's part of it at its scale.
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  const int lw = int(float(kW) * ls), lh = int(float(kH) * ls);
  auto brightness = [&](const std::vector<uint32_t>& map, float x, float y, int half) {
    double sum = 0.0;
    int n = 0;
    for (int py = int(y) - half; py <= int(y) + half; ++py)
      for (int px = int(x) - half; px <= int(x) + half; ++px) {
        if (px < 0 || py < 0 || px >= lw || py >= lh) continue;
        const uint32_t p = map[size_t(py) * size_t(lw) + size_t(px)];
        sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
        ++n;
      }
    return n ? sum / n : 0.0;
  };
  const std::string flashEntry = "world " + std::to_string(WL_LIGHT_MAP) + " light map: muzzle flashes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> maps[2];
    for (int firing = 0; firing < 2; ++firing) {
      ASSERT_NO_FATAL_FAILURE(StartNight());
      GUI_BS_SearchlightManager::Instance().DeleteAll();  // the sweeping beams stay out of it
      Step();
      const GUI_BS_Map& map = GUI_BS_Map::Instance();
      if (firing) MuzzleFlashSpawn(6, map.viewLeft + c.sx / map.zoom, map.viewTop + c.sy / map.zoom, 90.0f);
      BattleFrameTrace& trace = GetBattleFrameTrace();
      trace.enabled = true;
      Step();
      trace.enabled = false;
      uint64_t flashTriangles = 0;
      for (const BattleFrameTrace::Entry& e : trace.entries)
        if (e.name == flashEntry) flashTriangles += e.triangles;
      EXPECT_EQ(flashTriangles > 0, firing == 1) << "the flashes' own draw into the light map";
      D3DEngine& e = GetRenderDevice();
      ASSERT_EQ(e.Device()->ReadPixels(e.FindNamedTexture("rt_lightmap")->Get(), platform::Rect{0, 0, lw, lh},
                                       &maps[firing]),
                platform::D3D_OK);
      ASSERT_EQ(maps[firing].size(), size_t(lw) * size_t(lh));
      e.Flip();
    }
    const float x = c.sx * ls, y = c.sy * ls;
    const double dark = brightness(maps[0], x, y, 2), lit = brightness(maps[1], x, y, 2);
    EXPECT_GT(lit, dark + 60.0) << "the flashes did not light round the muzzle";
    // Far from the muzzle (on the screen's side away from it) the night is as it was.
    const float fx = c.sx < kW / 2 ? x + 240.0f * ls : x - 240.0f * ls;
    EXPECT_NEAR(brightness(maps[1], fx, y, 3), brightness(maps[0], fx, y, 3), 1.0)
        << "the flashes lit away from the muzzle";
  }
}

// Scouts with two headlamps and two searchlights each, placed at night alone, in a row far
// apart and in a pack whose back row shines over the front one: the lamps' glow costs the
// light map two triangles and each beam four, the lights take few draws however they lie, and
// the light lands round its tank: ahead of each tank as far as its beams reach, and
// nowhere farther from every tank.
TEST_F(NightFrameGLTest, EachLightCostsTheLightMapAFewTrianglesAndLandsRoundItsTank) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    const char* name;
    int columns, rows;
    float across, down;  // world units between tanks
    uint64_t mostDraws;  // the lights' draws over those of the view without the tanks
  };
  const Case cases[] = {
      {"one tank", 1, 1, 0.0f, 0.0f, 2},
      {"a row far apart", 3, 1, 160.0f, 0.0f, 2},
      {"a pack of two rows", 3, 2, 110.0f, 150.0f, 4},
  };
  constexpr uint64_t kTrianglesPerTank = 2 + 2 * 4;  // the lamps' glow and two beams
  constexpr float kReach = 420.0f;                   // a scout's beams end 410 world units ahead of it
  const std::string lightsEntry = "world " + std::to_string(WL_LIGHT_MAP) + " light map: world lights";
  struct Lights {
    uint64_t triangles = 0, draws = 0;
    std::vector<uint32_t> map;  // the light map's part of the screen, at its scale
  };
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  const int lw = int(float(kW) * ls), lh = int(float(kH) * ls);
  // Counts of light-map pixels, told for the half-size map: this many for its size.
  const float perHalfPixels = (ls / 0.5f) * (ls / 0.5f), perHalfRow = ls / 0.5f;
  auto frame = [&]() {
    Lights out;
    BattleFrameTrace& trace = GetBattleFrameTrace();
    trace.enabled = true;
    Step();
    trace.enabled = false;
    for (const BattleFrameTrace::Entry& e : trace.entries)
      if (e.name == lightsEntry) {
        out.triangles += e.triangles;
        out.draws += e.draws;
      }
    D3DEngine& e = GetRenderDevice();
    EXPECT_EQ(e.Device()->ReadPixels(e.FindNamedTexture("rt_lightmap")->Get(), platform::Rect{0, 0, lw, lh},
                                     &out.map),
              platform::D3D_OK);
    EXPECT_EQ(out.map.size(), size_t(lw) * size_t(lh)) << "the light map is the screen at its scale";
    GetRenderDevice().Flip();
    return out;
  };
  auto brightest = [](uint32_t p) {
    return std::max({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartNight());
    GUI_BS_SearchlightManager::Instance().DeleteAll();  // only the tanks' lights come and go
    const Lights dark = frame();
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    // The back row low on the screen, facing up it.
    const float left = map.viewLeft + 512.0f / map.zoom - 0.5f * c.across * float(c.columns - 1);
    const float back = map.viewTop + 720.0f / map.zoom;
    std::vector<SIM_BattleUnit*> tanks;
    for (int row = 0; row < c.rows; ++row)
      for (int column = 0; column < c.columns; ++column)
        tanks.push_back(battlescreen_test::PlaceUnit(battlescreen_test::PlayerDesign("Jackal Scout"),
                                                     GetBattle().playerArmy, left + c.across * float(column),
                                                     back - c.down * float(row), 0.0f));
    for (SIM_BattleUnit* t : tanks) ASSERT_NE(t, nullptr) << "the sample scout is shipped";
    Step();  // the tanks' sprites and lights are made
    const Lights lit = frame();
    ASSERT_EQ(lit.map.size(), dark.map.size());
    EXPECT_EQ(lit.triangles - dark.triangles, kTrianglesPerTank * tanks.size())
        << "two triangles for the lamps' glow, four a beam";
    EXPECT_LE(lit.draws, dark.draws + c.mostDraws) << "the lamps and beams drawn in few draws";
    // Where the light map changed, against the world point of each of its pixels.
    std::vector<int> aheadLit(tanks.size(), 0);
    int litAway = 0;
    for (int py = 0; py < lh; ++py)
      for (int px = 0; px < lw; ++px) {
        const size_t i = size_t(py) * size_t(lw) + size_t(px);
        const int rise = brightest(lit.map[i]) - brightest(dark.map[i]);
        const float wx = map.viewLeft + (float(px) + 0.5f) / ls / map.zoom;
        const float wy = map.viewTop + (float(py) + 0.5f) / ls / map.zoom;
        float nearest = 1e9f;
        for (size_t t = 0; t < tanks.size(); ++t) {
          const float dx = wx - tanks[t]->x, dy = wy - tanks[t]->y;
          nearest = std::min(nearest, std::hypot(dx, dy));
          // Ahead of this tank, past its body and the tank ahead of it.
          if (rise >= 40 && std::fabs(dx) < 80.0f && dy < -160.0f && dy > -kReach) ++aheadLit[t];
        }
        if (nearest > kReach + 20.0f && std::abs(rise) > 3) ++litAway;
      }
    for (size_t t = 0; t < tanks.size(); ++t)
      EXPECT_GT(aheadLit[t], 20.0f * perHalfPixels) << "tank " << t << ": nothing lit ahead of it";
    // The scout's lamps and beams are mirror images either side of it: so is the light
    // ahead of a tank facing straight up the screen, row by row.
    if (tanks.size() == 1) {
      const float axis = (tanks[0]->x - map.viewLeft) * map.zoom * ls;
      int rows = 0, lopsided = 0;
      for (int py = 0; py < lh; ++py) {
        const float wy = map.viewTop + (float(py) + 0.5f) / ls / map.zoom;
        if (wy - tanks[0]->y > -160.0f || wy - tanks[0]->y < -kReach) continue;
        double sides[2] = {0.0, 0.0};
        for (int px = 0; px < lw; ++px) {
          const float off = float(px) + 0.5f - axis;
          if (std::fabs(off) > 120.0f * ls) continue;
          const size_t i = size_t(py) * size_t(lw) + size_t(px);
          sides[off < 0.0f ? 0 : 1] += std::max(0, brightest(lit.map[i]) - brightest(dark.map[i]));
        }
        if (sides[0] + sides[1] < 200.0 * perHalfRow) continue;
        ++rows;
        if (std::fabs(sides[0] - sides[1]) > 0.15 * (sides[0] + sides[1]) + 40.0 * perHalfRow) ++lopsided;
      }
      EXPECT_GT(rows, 20.0f * perHalfRow) << "no light ahead of the tank";
      EXPECT_EQ(lopsided, 0) << "of " << rows << " rows, the light ahead of the tank leans to one side";
    }
    EXPECT_EQ(litAway, 0) << "light landed away from every tank";
  }
}
// The light a frame puts into the light map's own layer, in triangles, drawn with the
// battle standing still (only what the test changes differs from frame to frame); the
// light map's pixels when `map` is given.
uint64_t LightMapTrianglesOfStillFrame(NightFrameGLTest* t, std::vector<uint32_t>* map, const char* list) {
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  t->StillFrame();
  trace.enabled = false;
  const std::string layer = "world " + std::to_string(WL_LIGHT_MAP) + " light map";
  const std::string name = list ? layer + ": " + list : layer;
  uint64_t triangles = 0;
  for (const BattleFrameTrace::Entry& e : trace.entries)
    if (e.name == name) triangles += e.triangles;
  D3DEngine& e = GetRenderDevice();
  if (map) {
    const float ls = GUI_BS_PostProcessor::kLightMapScale;
    EXPECT_EQ(e.Device()->ReadPixels(e.FindNamedTexture("rt_lightmap")->Get(),
                                     platform::Rect{0, 0, int(float(kW) * ls), int(float(kH) * ls)}, map),
              platform::D3D_OK);
  }
  e.Flip();
  return triangles;
}

// Each health disc also lights the ground round its unit: a white polygon in the light
// map. The light map is a third of the screen's size, where a disc is a few of its pixels
// across and its polygon a square: two triangles a disc, the square drawn whole (not as
// two halves, as the disc's coloured arcs are on the screen).
TEST_F(NightFrameGLTest, EachSmallHealthDiscLightsTheMapForTwoTriangles) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NO_FATAL_FAILURE(StartNight());
  GUI_BS_SearchlightManager::Instance().DeleteAll();
  // Seen from as far off as a big fight is.
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.6f;
  map.UpdateViewRect();
  Step();
  std::vector<SIM_BattleUnit*> tanks;
  for (int i = 0; i < 3; ++i)
    tanks.push_back(battlescreen_test::PlaceUnit(
        battlescreen_test::PlayerDesign("Jackal Scout"), GetBattle().playerArmy,
        map.viewLeft + (256.0f + 256.0f * float(i)) / map.zoom, map.viewTop + 384.0f / map.zoom, 0.0f));
  for (SIM_BattleUnit* t : tanks) ASSERT_NE(t, nullptr) << "the sample scout is shipped";
  Step();  // the tanks' sprites and lights are made
  BattleViewFlags& flags = GetBattleViewFlags();
  const BattleViewFlags was = flags;
  flags.showHud = true;
  flags.showHealth = false;
  std::vector<uint32_t> dark, lit;
  const uint64_t without = LightMapTrianglesOfStillFrame(this, &dark, nullptr);
  flags.showHealth = true;
  const uint64_t with = LightMapTrianglesOfStillFrame(this, &lit, nullptr);
  flags = was;
  EXPECT_EQ(with - without, 2u * tanks.size()) << "two triangles a disc";
  // Each disc lit the light map round its tank.
  ASSERT_EQ(lit.size(), dark.size());
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  const int lw = int(float(kW) * ls), lh = int(float(kH) * ls);
  for (size_t i = 0; i < tanks.size(); ++i) {
    const float cx = (tanks[i]->x - map.viewLeft) * map.zoom * ls,
                cy = (tanks[i]->y - map.viewTop) * map.zoom * ls;
    const float r = GUI_BS_HealthDisc(tanks[i]).radius * map.zoom * ls;
    int risen = 0;
    for (int py = std::max(0, int(cy - r)); py < std::min(lh, int(cy + r) + 1); ++py)
      for (int px = std::max(0, int(cx - r)); px < std::min(lw, int(cx + r) + 1); ++px) {
        const size_t at = size_t(py) * size_t(lw) + size_t(px);
        risen += (lit[at] & 0xFF) > (dark[at] & 0xFF) ? 1 : 0;
      }
    EXPECT_GT(risen, 0) << "tank " << i << ": its disc did not light the map";
  }
}

// A scout's two beams in the light map, far away and close up: each beam's light is cut
// to the outline of what shows, four triangles, only where that saves more of the light
// map's pixels than two more triangles cost; the light map being a third of the screen's
// size, a beam seen from far off is drawn as its box's two triangles.
TEST_F(NightFrameGLTest, ABeamIsCutToItsOutlineOnlyWhereTheLightMapsPixelsPayForIt) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    float zoom;
    uint64_t beamTriangles;
  } cases[] = {{1.5f, 4}, {0.6f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("zoom " + std::to_string(c.zoom));
    ASSERT_NO_FATAL_FAILURE(StartNight());
    GUI_BS_SearchlightManager::Instance().DeleteAll();
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = c.zoom;
    map.UpdateViewRect();
    Step();
    const uint64_t dark = LightMapTrianglesOfStillFrame(this, nullptr, "world lights");
    ASSERT_NE(
        battlescreen_test::PlaceUnit(battlescreen_test::PlayerDesign("Jackal Scout"), GetBattle().playerArmy,
                                     map.viewLeft + 512.0f / map.zoom, map.viewTop + 600.0f / map.zoom, 0.0f),
        nullptr);
    Step();  // the tank's sprites and lights are made
    const uint64_t lit = LightMapTrianglesOfStillFrame(this, nullptr, "world lights");
    EXPECT_EQ(lit - dark, 2 + 2 * c.beamTriangles) << "two for the lamps' glow, then the beams";
  }
}
}  // namespace
