// The post-processing list the frame builds from the passes it needs, and what running
// it does on the device.
#include <gtest/gtest.h>

#include <vector>

#include "battlescreen/BattleMap.h"
#include "effects/EffectsFixture.h"
#include "effects/PostProcessing.h"
#include "engine/ShaderEffects.h"
#include "simdata/Options.h"
#include "support/TestFiles.h"

namespace {
using effects_test::EffectsTest;

std::vector<int> Ops(const GUI_BS_PostProcessor& pp) {
  std::vector<int> out;
  for (int op : pp.ops)
    if (op != PP_NONE) out.push_back(op);
  return out;
}

// The distortion manager as it will be: something to draw on desert maps.
bool DesertHazeOnly(bool desert) { return desert; }

class PostProcessingTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    SetDistortionPendingQuery(DesertHazeOnly);
  }
  // Builds the list from the world's state rather than setting the pass flags by hand.
  std::vector<int> Build(bool lit, bool nightVision, bool distortionOn, bool desert, float moveFade,
                         bool paused = false, bool scrolled = false) {
    Light(lit);
    GUI_BS_LightmapManager& lm = GUI_BS_LightmapManager::Instance();
    lm.mode = lit ? (nightVision ? 2 : 1) : 0;
    lm.NightVisionFlags();
    SIM_Options::Get().SetFloat("DISTORTION", distortionOn ? 1.0f : 0.0f);
    SIM_Options::Get().SetFloat("MOTIONBLUR", 1.0f);
    scenario.atmosphere = desert ? SIM_Scenario::ATMOSPHERE_DESERT : SIM_Scenario::ATMOSPHERE_NONE;
    GetBattle().scenario = &scenario;
    GetBattle().paused = paused;
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.moveFade = moveFade;
    map.scrolledThisFrame = scrolled;
    GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
    pp.ChoosePasses();
    pp.BuildOps();
    GetBattle().scenario = nullptr;
    return Ops(pp);
  }
};

TEST_F(PostProcessingTest, TheOperationListFollowsThePassesChosen) {
  struct Case {
    const char* what;
    bool lit, nightVision, distortion, desert;
    float moveFade;
    bool paused, scrolled;
    std::vector<int> ops;
  } cases[] = {
      {"nothing: a plain copy", false, false, false, false, 0.0f, false, false, {2, 6, 8}},
      {"lit: the light-map composite alone", true, false, false, false, 0.0f, false, false, {2, 6, 4}},
      {"motion blur alone", false, false, false, false, 0.6f, false, false, {2, 6, 7}},
      {"desert heat haze: distortion", false, false, true, true, 0.0f, false, false, {2, 6, 11}},
      {"distortion option off: no haze", false, false, false, true, 0.0f, false, false, {2, 6, 8}},
      {"light map, distortion, blur",
       true,
       false,
       true,
       true,
       0.6f,
       false,
       false,
       {2, 1, 4, 3, 0, 11, 2, 6, 7}},
      {"night vision, distortion, blur: ten entries",
       true,
       true,
       true,
       true,
       0.6f,
       false,
       false,
       {10, 2, 1, 5, 3, 0, 11, 2, 6, 7}},
      {"paused: never blurs", false, false, false, false, 0.6f, true, false, {2, 6, 8}},
      {"scrolled this frame: no blur even while zooming",
       true,
       false,
       false,
       false,
       1.0f,
       false,
       true,
       {2, 6, 4}},
      {"night vision alone", true, true, false, false, 0.0f, false, false, {10, 2, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.lit, c.nightVision, c.distortion, c.desert, c.moveFade, c.paused, c.scrolled), c.ops);
    const GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
    EXPECT_FALSE(pp.nightVision && pp.compositeLightmap) << "never both in one frame";
  }
}

TEST_F(PostProcessingTest, AListLongerThanTwelveIsCutWithALoggedAssertion) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  pp.BuildOps();
  pp.opCount = 0;
  for (int i = 0; i < 14; ++i) pp.AddOp(PP_COPY);
  EXPECT_EQ(pp.opCount, GUI_BS_PostProcessor::kMaxOps);
}

TEST_F(PostProcessingTest, TheScreenQuadSamplesTheTargetOneToOne) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  pp.BuildOps();
  // 1024 x 768 of a 1024 x 1024 target: pixel centres on texel centres, no flip.
  EXPECT_FLOAT_EQ(pp.screenQuad[0].x, -0.5f);
  EXPECT_FLOAT_EQ(pp.screenQuad[0].y, -0.5f);
  EXPECT_FLOAT_EQ(pp.screenQuad[3].x, 1023.5f);
  EXPECT_FLOAT_EQ(pp.screenQuad[3].y, 767.5f);
  EXPECT_FLOAT_EQ(pp.screenQuad[0].u, 0.0f);
  EXPECT_FLOAT_EQ(pp.screenQuad[0].v, 0.0f);
  EXPECT_FLOAT_EQ(pp.screenQuad[3].u, 1.0f);
  EXPECT_FLOAT_EQ(pp.screenQuad[3].v, 0.75f);
}

TEST_F(PostProcessingTest, TheFrameEndsOnTheBackBufferWithTheSceneCopied) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  pp.LoadShaders();
  Light(true);
  engine().BeginScene();
  pp.PrepareFrame();
  EXPECT_EQ(engine().CurrentRenderTarget(), "rt_offscreen1") << "the world is drawn off screen";
  const uint64_t draws = dev().Counters().draws;
  pp.RunCommandList();
  EXPECT_EQ(engine().CurrentRenderTarget(), "") << "the HUD draws on the back buffer";
  EXPECT_EQ(dev().Counters().draws, draws + 1) << "one full-screen pass";
  engine().EndScene();
}

// The second scene target is a screen of memory held for good: only a frame whose passes
// ping-pong (two full-screen passes) makes it. Where it cannot be made, the scene is
// still shown, without its passes.
TEST_F(PostProcessingTest, TheSecondSceneTargetComesOnlyWithAFrameOfTwoPasses) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  pp.LoadShaders();
  engine().DeleteTexture("rt_offscreen2");
  SIM_Options::Get().SetFloat("MOTIONBLUR", 1.0f);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  struct Case {
    const char* what;
    float moveFade;
    bool createFails;
    uint64_t draws;
    bool made;
  } cases[] = {
      {"the light map's composite alone", 0.0f, false, 1, false},
      {"the composite then motion blur", 0.6f, false, 2, true},
      {"no second target to be had: the plain copy", 0.6f, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine().DeleteTexture("rt_offscreen2");
    Light(true);
    map.moveFade = c.moveFade;
    map.scrolledThisFrame = false;
    dev().failCreateTexture = c.createFails ? 1 : 0;
    engine().BeginScene();
    pp.PrepareFrame();
    const uint64_t draws = dev().Counters().draws;
    pp.RunCommandList();
    EXPECT_EQ(dev().Counters().draws, draws + c.draws);
    EXPECT_EQ(engine().CurrentRenderTarget(), "") << "the frame ends on the back buffer";
    const GTexture9* second = engine().FindNamedTexture("rt_offscreen2");
    EXPECT_EQ(second && second->Get(), c.made);
    engine().EndScene();
  }
  const std::string errors = zt_test::ReadText(zt_test::ErrorLogPath());
  EXPECT_NE(errors.find("no second scene target"), std::string::npos) << errors;
  map.moveFade = 0.0f;
}

// Light is drawn at half resolution only where the passes reading it have their shaders,
// which sample it at its scale; the plain fallback copy modulates by the light map at the
// screen's own coordinates, so without them the map stays full size (else a night scene
// comes out lit from a magnified quarter of its lights).
TEST_F(PostProcessingTest, TheLightMapIsSmallerOnlyWhenItsShadersReadItAtItsScale) {
  struct Case {
    const char* what;
    bool listed, supported;
    float scale;
  } cases[] = {
      {"both passes have their shaders", true, true, GUI_BS_PostProcessor::kLightMapScale},
      {"the effect files are not listed: the plain copy", false, true, 1.0f},
      {"a device without shaders: the plain copy", true, false, 1.0f},
  };
  ASSERT_LT(GUI_BS_PostProcessor::kLightMapScale, 1.0f);
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  const bool deviceShaders = dev().SupportsShaders(), engineShaders = engine().ShaderSupport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetShaderManager().Effects().clear();
    if (c.listed) GetShaderManager().LoadAll();
    dev().SetShaderSupport(c.supported);
    engine().SetShaderSupport(c.supported);
    pp.LoadShaders();
    Light(true);
    engine().BeginScene();
    pp.PrepareFrame();
    // Made again at the scale's size when it changes.
    platform::Texture* lightMap = engine().FindNamedTexture("rt_lightmap")->Get();
    ASSERT_NE(lightMap, nullptr);
    EXPECT_EQ(lightMap->Width(), platform::ScaledPartExtent(engine().ScreenWidth(), c.scale));
    EXPECT_EQ(lightMap->Height(), platform::ScaledPartExtent(engine().ScreenHeight(), c.scale));
    EXPECT_FLOAT_EQ(lightMap->DrawScale(), c.scale);
    EXPECT_FLOAT_EQ(pp.lightMapScale, c.scale);
    pp.RunCommandList();
    EXPECT_FLOAT_EQ(lightMap->DrawScale(), 1.0f) << "full size again outside the battle frame";
    engine().EndScene();
  }
  GetShaderManager().Effects().clear();
  dev().SetShaderSupport(deviceShaders);
  engine().SetShaderSupport(engineShaders);
  pp.LoadShaders();
}

// The distortion's target comes with a battle's frame, only while the option is on, and
// only as large as the part its passes read (half the screen's resolution, with their
// shaders; the screen's without).
TEST_F(PostProcessingTest, TheDistortionTargetComesWithTheFrameAtItsScaleWhileTheOptionIsOn) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  const bool deviceShaders = dev().SupportsShaders(), engineShaders = engine().ShaderSupport();
  GetShaderManager().Effects().clear();
  GetShaderManager().LoadAll();
  Light(false);
  engine().DeleteTexture("rt_distortion");
  struct Case {
    const char* what;
    bool optionOn, shaders, made;
    float scale;
  } cases[] = {
      {"the option off: none", false, true, false, 0.0f},
      {"on: at half resolution", true, true, true, GUI_BS_PostProcessor::kDistortionScale},
      {"without shaders: the screen's size", true, false, true, 1.0f},
      {"off again: the one made stays", false, true, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_Options::Get().SetFloat("DISTORTION", c.optionOn ? 1.0f : 0.0f);
    dev().SetShaderSupport(c.shaders);
    engine().SetShaderSupport(c.shaders);
    pp.LoadShaders();
    ASSERT_EQ(pp.DistortionShadersReady(), c.shaders);
    engine().BeginScene();
    pp.PrepareFrame();
    const GTexture9* target = engine().FindNamedTexture("rt_distortion");
    ASSERT_EQ(target != nullptr, c.made);
    if (c.made) {
      ASSERT_NE(target->Get(), nullptr);
      EXPECT_EQ(target->Get()->Width(), platform::ScaledPartExtent(engine().ScreenWidth(), c.scale));
      EXPECT_EQ(target->Get()->Height(), platform::ScaledPartExtent(engine().ScreenHeight(), c.scale));
    }
    pp.RunCommandList();
    engine().EndScene();
  }
  GetShaderManager().Effects().clear();
  dev().SetShaderSupport(deviceShaders);
  engine().SetShaderSupport(engineShaders);
  pp.LoadShaders();
}

// The frame's cost when little or nothing needs compositing: a day battle with a still
// camera draws its world on the back buffer (no off-screen clear, no copy), a moving
// camera keeps the chain for the blur, and distortion bends only the part it covers.
bool g_distortionDrawn = false;
bool DistortionDrawn(bool) { return g_distortionDrawn; }
bool SmallDistortionBox(int index, int box[4]) {
  if (index > 0) return false;
  box[0] = 100;
  box[1] = 200;
  box[2] = 300;
  box[3] = 250;
  return true;
}

TEST_F(PostProcessingTest, AFrameWithNothingToCompositeIsDrawnOnTheBackBuffer) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  pp.LoadShaders();
  SetDistortionPendingQuery(DistortionDrawn);
  SetDistortionBoxQuery(SmallDistortionBox);
  SIM_Options::Get().SetFloat("DISTORTION", 1.0f);
  SIM_Options::Get().SetFloat("MOTIONBLUR", 1.0f);
  Light(false);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  struct Case {
    const char* what;
    float moveFade;
    bool distortionDrawn;
    const char* worldTarget;
    uint64_t maxPixels;  // what preparing and finishing the frame may touch
  } cases[] = {
      {"still camera, nothing distorting", 0.0f, false, "", 0},
      {"a shock wave: its box and the reach around it, not the screen", 0.0f, true, "",
       (200 + 64) * (50 + 64) + 200 * 50},
      {"the camera moving: the chain, cleared and blurred", 0.6f, false, "rt_offscreen1", 3 * 1024 * 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    map.moveFade = c.moveFade;
    map.scrolledThisFrame = false;
    g_distortionDrawn = c.distortionDrawn;
    engine().BeginScene();
    const platform::FrameCounters before = dev().Counters();
    pp.PrepareFrame();
    EXPECT_EQ(engine().CurrentRenderTarget(), c.worldTarget);
    pp.RunCommandList();
    EXPECT_EQ(engine().CurrentRenderTarget(), "") << "the HUD draws on the back buffer";
    const platform::FrameCounters after = dev().Counters();
    EXPECT_LE(after.PixelsTouched() - before.PixelsTouched(), c.maxPixels);
    if (c.maxPixels == 0) {
      EXPECT_EQ(after.draws, before.draws);
    }
    if (c.distortionDrawn) {
      ASSERT_FALSE(dev().draws.empty());
      const platform::DrawRecord& pass = dev().draws.back();
      EXPECT_EQ(pass.textures[1], engine().FindNamedTexture("rt_distortion")->Get())
          << "drawn through the offsets";
      EXPECT_FLOAT_EQ(pass.X(0), 99.5f);
      EXPECT_FLOAT_EQ(pass.Y(3), 249.5f);
      EXPECT_EQ(after.draws - before.draws, 1u);
      EXPECT_GE(after.PixelsTouched() - before.PixelsTouched(), 200u * 50u);
    }
    engine().EndScene();
  }
  map.moveFade = 0.0f;
}

// A lit frame with the composite's shaders draws its world on the back buffer and lays
// the light map over it in one blended draw (the target times the light twice over), the
// light map filtered up from its scale; night vision and the plain copy without shaders
// read the scene off screen, and a moving camera has the light blended over the scene's
// own target before the blur carries it on.
TEST_F(PostProcessingTest, ALitFrameBlendsItsLightOverTheSceneWhereItLies) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  const bool deviceShaders = dev().SupportsShaders(), engineShaders = engine().ShaderSupport();
  SIM_Options::Get().SetFloat("DISTORTION", 0.0f);
  SIM_Options::Get().SetFloat("MOTIONBLUR", 1.0f);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  struct Case {
    const char* what;
    bool shaders, nightVision;
    float moveFade;
    const char* worldTarget;
    const char* overTarget;  // where the light is blended over the scene; null: not blended
    uint64_t draws;
  } cases[] = {
      {"the composite's shaders: on the back buffer", true, false, 0.0f, "", "", 1},
      {"the camera moving: over the scene's target, then the blur", true, false, 0.6f, "rt_offscreen1",
       "rt_offscreen1", 2},
      {"night vision reads the scene, the static in its own pass", true, true, 0.0f, "rt_offscreen1", nullptr,
       1},
      {"no shaders: the plain copy reads the scene", false, false, 0.0f, "rt_offscreen1", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetShaderManager().Effects().clear();
    GetShaderManager().LoadAll();
    dev().SetShaderSupport(c.shaders);
    engine().SetShaderSupport(c.shaders);
    pp.LoadShaders();
    Light(true);
    GUI_BS_LightmapManager& lm = GUI_BS_LightmapManager::Instance();
    lm.mode = c.nightVision ? 2 : 1;
    lm.NightVisionFlags();
    map.moveFade = c.moveFade;
    map.scrolledThisFrame = false;
    engine().BeginScene();
    pp.PrepareFrame();
    EXPECT_EQ(engine().CurrentRenderTarget(), c.worldTarget);
    const float scale = pp.lightMapScale;
    dev().draws.clear();
    pp.RunCommandList();
    EXPECT_EQ(engine().CurrentRenderTarget(), "") << "the HUD draws on the back buffer";
    ASSERT_EQ(dev().draws.size(), c.draws);
    const platform::Texture* lightMap = engine().FindNamedTexture("rt_lightmap")->Get();
    const platform::DrawRecord& first = dev().draws.front();
    if (c.overTarget) {
      const GTexture9* over = *c.overTarget ? engine().FindNamedTexture(c.overTarget) : nullptr;
      EXPECT_EQ(first.renderTarget, over ? over->Get() : nullptr);
      EXPECT_EQ(first.textures[0], lightMap) << "the light map, and no copy of the scene";
      EXPECT_EQ(first.textures[1], nullptr);
      EXPECT_TRUE(first.blendEnabled);
      EXPECT_EQ(first.srcBlend, uint32_t(platform::BLEND_DESTCOLOR));
      EXPECT_EQ(first.destBlend, uint32_t(platform::BLEND_SRCCOLOR));
      EXPECT_NE(first.effect.find("composite_lightmap_over"), std::string::npos) << first.effect;
      EXPECT_EQ(first.magFilter, uint32_t(platform::TEXF_LINEAR)) << "filtered up from its scale";
      // Corner to corner over the screen, reading the light map's part of it.
      EXPECT_FLOAT_EQ(first.X(0), -0.5f);
      EXPECT_FLOAT_EQ(first.Y(3), float(engine().ScreenHeight()) - 0.5f);
      EXPECT_FLOAT_EQ(first.U(3), float(engine().ScreenWidth()) * scale / float(lightMap->Width()));
      EXPECT_FLOAT_EQ(first.V(3), float(engine().ScreenHeight()) * scale / float(lightMap->Height()));
    } else {
      for (const platform::DrawRecord& draw : dev().draws)
        EXPECT_FALSE(draw.blendEnabled && draw.srcBlend == platform::BLEND_DESTCOLOR) << "blended over";
    }
    // What the HUD draws with next: normal alpha blending.
    EXPECT_EQ(dev().GetRenderState(platform::RenderState::SrcBlend), uint32_t(platform::BLEND_SRCALPHA));
    EXPECT_EQ(dev().GetRenderState(platform::RenderState::DestBlend), uint32_t(platform::BLEND_INVSRCALPHA));
    engine().EndScene();
  }
  GetShaderManager().Effects().clear();
  dev().SetShaderSupport(deviceShaders);
  engine().SetShaderSupport(engineShaders);
  pp.LoadShaders();
  map.moveFade = 0.0f;
}

// Night vision reads the scene, so its frame is drawn off screen; with the distortion its
// only other pass, night vision writes the back buffer and the bend is drawn over the part
// the distortion covers there (its box and the reach round it copied aside), not passed over
// the whole screen again.
TEST_F(PostProcessingTest, NightVisionThenDistortionBendsOnlyTheBentPartOfTheBackBuffer) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  const bool deviceShaders = dev().SupportsShaders(), engineShaders = engine().ShaderSupport();
  GetShaderManager().Effects().clear();
  GetShaderManager().LoadAll();
  dev().SetShaderSupport(true);
  engine().SetShaderSupport(true);
  pp.LoadShaders();
  SetDistortionPendingQuery(DistortionDrawn);
  SetDistortionBoxQuery(SmallDistortionBox);
  g_distortionDrawn = true;
  SIM_Options::Get().SetFloat("DISTORTION", 1.0f);
  SIM_Options::Get().SetFloat("MOTIONBLUR", 1.0f);
  GUI_BS_Map::Instance().moveFade = 0.0f;
  Light(true);
  GUI_BS_LightmapManager& lm = GUI_BS_LightmapManager::Instance();
  lm.mode = 2;
  lm.NightVisionFlags();
  engine().BeginScene();
  pp.PrepareFrame();
  EXPECT_EQ(engine().CurrentRenderTarget(), "rt_offscreen1") << "night vision reads the scene";
  dev().draws.clear();
  const platform::FrameCounters before = dev().Counters();
  pp.RunCommandList();
  const platform::FrameCounters after = dev().Counters();
  EXPECT_EQ(engine().CurrentRenderTarget(), "");
  ASSERT_EQ(dev().draws.size(), 2u) << "night vision with its static, then the bend";
  const platform::DrawRecord& vision = dev().draws[0];
  EXPECT_NE(vision.effect.find("nightvision"), std::string::npos) << vision.effect;
  EXPECT_EQ(vision.renderTarget, nullptr) << "night vision writes the back buffer";
  const platform::DrawRecord& bend = dev().draws[1];
  EXPECT_NE(bend.effect.find("distortion"), std::string::npos) << bend.effect;
  EXPECT_EQ(bend.renderTarget, nullptr);
  EXPECT_EQ(bend.textures[1], engine().FindNamedTexture("rt_distortion")->Get())
      << "drawn through the offsets";
  EXPECT_FLOAT_EQ(bend.X(0), 99.5f);
  EXPECT_FLOAT_EQ(bend.Y(3), 249.5f);
  EXPECT_LT(after.PixelsTouched() - before.PixelsTouched(), uint64_t(1024 * 768) + 2 * 264 * 114)
      << "a screen for night vision and the box with its reach for the bend";
  engine().EndScene();
  GetShaderManager().Effects().clear();
  dev().SetShaderSupport(deviceShaders);
  engine().SetShaderSupport(engineShaders);
  pp.LoadShaders();
}

TEST_F(PostProcessingTest, PausedNightVisionFreezesTheStatic) {
  GUI_BS_PostProcessor& pp = GUI_BS_PostProcessor::Instance();
  GetBattle().paused = true;
  pp.noiseU = 0.25f;
  pp.noiseTimer = 60.0f;
  for (int i = 0; i < 10; ++i) pp.ExecuteOp(PP_STATIC_NOISE);
  EXPECT_FLOAT_EQ(pp.noiseU, 0.25f);
  GetBattle().paused = false;
  pp.ExecuteOp(PP_STATIC_NOISE);
  EXPECT_NE(pp.noiseU, 0.25f) << "64 ms passed: the pattern jumps";
}

}  // namespace
