// A scripted moment of battle on Desert Pass on the OpenGL device under a virtual display:
// a kill's blasts with plumes, glare and debris, a medium hit, a row of small hits (rifle
// dust, shells, sparks, an incendiary), a shock wave and a missile's smoke trail, with a
// fixed seed, fixed 16 ms steps and the frame-rate ratio pinned at 1.0, compared with
// reference pictures early in the blast and once the smoke has spread. The same moment
// on Night Citadel, with burning ground and gunfire, is lit by the fires, the blasts and
// the muzzle flashes, then seen in night vision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Game.h"
#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/Gameplay.h"
#include "battle/MissileLauncher.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleScreenFixture.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/Craters.h"
#include "battlescreen/ShownArt.h"
#include "effects/AirStrikeTrails.h"
#include "effects/BattleEffects.h"
#include "effects/EffectsCommon.h"
#include "effects/Explosions.h"
#include "effects/HeatEmitters.h"
#include "effects/LightMap.h"
#include "effects/ParticleSystem.h"
#include "effects/PostProcessing.h"
#include "effects/RocketTrails.h"
#include "effects/Smoke.h"
#include "engine/D3DEngine.h"
#include "engine/GatheredLayer.h"
#include "engine/InputManager.h"
#include "engine/Random.h"
#include "engine/ShaderEffects.h"
#include "engine/Textures.h"
#include "engine/Timer.h"
#include "engine/VertexBuffer.h"
#include "platform/Device.h"
#include "simdata/Options.h"
#include "support/CoveredPixels.h"
#include "support/GLBattleScreenTest.h"
#include "support/GLTestSupport.h"
#include "support/TestSupport.h"

namespace {

// The light map's target on the 1024 x 768 screen: as large as the screen's part at its
// scale, and a texel more.
const int kLightMapWidth = int(std::ceil(1024.0f * GUI_BS_PostProcessor::kLightMapScale)) + 1;
const int kLightMapHeight = int(std::ceil(768.0f * GUI_BS_PostProcessor::kLightMapScale)) + 1;

// Pixels where a colour channel of one picture is more than `levels` off the other's.
size_t PixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int levels) {
  size_t differ = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > levels) {
        ++differ;
        break;
      }
  return differ;
}

// Pixels not black.
size_t LitPixels(const std::vector<uint32_t>& pixels) {
  size_t lit = 0;
  for (uint32_t p : pixels) lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
  return lit;
}

// Distortion on and motion blur off for a test, as they were again after it (also when an
// assertion ends it early, so no later test inherits them).
struct DistortionWithoutBlur {
  DistortionWithoutBlur() {
    options.SetFloat("DISTORTION", 1.0f);
    options.SetFloat("MOTIONBLUR", 0.0f);
  }
  ~DistortionWithoutBlur() {
    options.SetFloat("DISTORTION", distortionWas);
    options.SetFloat("MOTIONBLUR", blurWas);
  }
  SIM_Options& options = SIM_Options::Get();
  const float distortionWas = options.GetFloat("DISTORTION"), blurWas = options.GetFloat("MOTIONBLUR");
};

class BattleMomentGLTest : public zt_test::GLBattleScreenTest {
 protected:
  void SetUp() override {
    zt_test::GLScreenSetup s;
    s.title = "Zentrak effects test";
    // The battle's clock moves 16 ms a frame, so the picture does not depend on the machine.
    s.ownClock = true;
    s.textureFolders = {"data/scenarios"};
    s.shaders = true;
    s.renderTargetWidth = s.renderTargetHeight = 1024;
    s.pinFrameRatio = true;
    OpenScreen(s);
  }
  void TearDown() override {
    if (trail) trail->missile = nullptr;  // the missile lives in the fixture
    GLBattleScreenTest::TearDown();
  }
  void Step() {
    // The frame-rate ratio the fade threshold and the smoke read stays 1.0.
    GetStepRateMeter().rate = 1.0f;
    GetBattle().frameStep = 16.0f;
    AdvanceClock(16'000'000);
    DrawMode();
  }
  void Compare(const std::string& name) { ExpectScreen("effects", "effects", name); }
  // The desert battle seen from 'zoom' round the view's middle, one frame drawn.
  bool StartDesertAt(float zoom) {
    if (!StartAt("desert_pass")) return false;
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = zoom;
    map.UpdateViewRect();
    Step();
    return true;
  }
  // A large blast at the middle of the desert seen from out beyond the default zoom,
  // 'frames' frames on; null when the battle or the blast cannot start.
  GUI_ParticleEmmiterGroup* FarOutBlast(int frames) {
    if (!StartDesertAt(0.75f)) return nullptr;
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    GUI_ParticleEmmiterGroup* blast =
        CreateExplosionEmitterGroup("large_explosion", map.cameraX, map.cameraY);
    if (!blast) return nullptr;
    GUI_BS_EffectsManager::Instance().Add(blast);
    for (int frame = 0; frame < frames; ++frame) Step();
    return blast;
  }
  // Paints the target the distortion copies the picture into magenta, so what a bend
  // reads past its copies shows.
  bool PaintSceneCopyMagenta() {
    D3DEngine& e = GetRenderDevice();
    e.RememberRenderTarget();
    if (!e.SetRenderTarget("rt_offscreen1")) return false;
    e.BeginScene();
    e.ClearTarget(0xFFFF00FFu);
    e.EndScene();
    e.RestoreRenderTarget();
    return true;
  }
  // The copies a frame's layers took, but the still ground's (from its held picture).
  static uint64_t CopiesButTheGround(uint64_t frameCopies) {
    for (const BattleFrameTrace::Entry& entry : GetBattleFrameTrace().entries)
      if (entry.name == "world 1 map") frameCopies -= std::min(frameCopies, entry.copies);
    return frameCopies;
  }
  // Steps a frame over a magenta scene copy: the copies of the picture it took.
  uint64_t StepCountingCopies() {
    EXPECT_TRUE(PaintSceneCopyMagenta());
    platform::Device* d = GetRenderDevice().Device();
    const uint64_t before = d->Counters().copies;
    BattleFrameTrace& trace = GetBattleFrameTrace();
    trace.enabled = true;
    Step();
    trace.enabled = false;
    return CopiesButTheGround(d->Counters().copies - before);
  }
  // The shown frame's magenta pixels: what the bend read past its copies.
  size_t UncopiedPixels() {
    std::vector<uint32_t> shown;
    EXPECT_EQ(GetRenderDevice().Device()->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &shown),
              platform::D3D_OK);
    size_t uncopied = 0;
    for (uint32_t p : shown) uncopied += (p & 0xFFFFFFu) == 0xFF00FFu ? 1 : 0;
    return uncopied;
  }
  // A ground fire's pass (0 its hot looks, 1 its smoke) alone over black, as its whole
  // quads draw it and then as the game does: the game's cut loses no pixel of it by more
  // than a level, and at least 'lit' pixels show.
  void ExpectPassAsItsWholeQuads(GUI_BS_GroundHeatEmitter& heat, int pass, size_t lit, const char* what) {
    const std::vector<uint32_t> full =
        zt_test::DrawOverBlack([&] { DrawWhole([&] { heat.DrawPass(pass); }); });
    const std::vector<uint32_t> game = zt_test::DrawOverBlack([&] { heat.DrawPass(pass); });
    ASSERT_EQ(full.size(), game.size());
    EXPECT_GT(LitPixels(full), lit) << "the " << what << " shows";
    EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "pixels of the " << what << " lost with its cut";
  }
  // Draws through the camera with everything placed at zoom 1 in world units and scaled
  // onto the screen as the camera does: every quad whole, uncut by the zoom's outlines.
  template <typename Draw>
  void DrawWhole(Draw draw) {
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    const float zoom = map.zoom;
    map.zoom = 1.0f;
    SetCameraTransform(map);
    GetGlobalVertexBuffer().scale = zoom;
    draw();
    ClearCameraTransform();
    map.zoom = zoom;
  }
  // The battle on `scenario`, seen at zoom 1.5 around (1000, 1000) with the HUD closed.
  bool StartAt(const char* scenario) {
    if (!battlescreen_test::StartShippedBattle(scenario)) return false;
    if (BattleScreenHooks& h = GetBattleScreenHooks(); h.closeHud) h.closeHud();
    GetInputManager().x = 512;  // away from the scroll edges
    GetInputManager().y = 384;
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
    cx = map.cameraX;
    cy = map.cameraY;
    return true;
  }
  // A kill: two blasts, plumes, glare (also into the light map when lit) and debris; a
  // medium hit with its shock wave; a row of small hits (rifle dust, another rifle round, a
  // shell, a fiery shell, sparks, an incendiary round); a missile flying right to left
  // above the row.
  void Script() {
    SpawnExplosion(EXP_LARGE, 0, 0, 0, 0, 0, 0, cx - 120.0f, cy - 40.0f);
    SpawnExplosion(EXP_LARGE2, 0, 0, 0, 0, 0, 0, cx - 110.0f, cy - 30.0f);
    SpawnExplosion(EXP_PLUMES, 12, 16, 0.125f, 0, 0, 0, cx - 120.0f, cy - 40.0f);
    SpawnExplosion(EXP_DEBRIS, 32, 8, 0, 256, 128, 1, cx - 120.0f, cy - 40.0f);
    SpawnExplosion(EXP_BLASTGLARE, 64, 300, 0, 0, 0, 0, cx - 120.0f, cy - 40.0f);
    SpawnExplosion(EXP_MEDIUM, 0, 0, 0, 0, 0, 0, cx + 130.0f, cy - 90.0f);
    GUI_BS_ShockWave::Spawn(80.0f, 500.0f, "shockwave.dds", cx + 130.0f, cy - 90.0f);
    const int small[] = {EXP_BULLET_IN_DUST, EXP_BULLET_IN_DUST2, EXP_SMALL,
                         EXP_SMALL_FIERY,    EXP_SMALL_SPARKY,    EXP_INCENDIARY};
    for (int i = 0; i < 6; ++i)
      SpawnExplosion(small[i], 0, 0, 0, 0, 0, 0, cx - 150.0f + 60.0f * float(i), cy + 110.0f);
    missile.alive = true;
    missile.heading = 270.0f;
    missile.x = cx + 260.0f;
    missile.y = cy + 40.0f;
    trail = GUI_BS_RocketTrailManager::Instance().GetFreeTrail();
    trail->Start(&missile);
  }
  // Frames `from`..`to` of the moment: the missile flies for 30, a tank's exhaust drives
  // along under the trail, and with `gunfire` two guns fire every sixth frame.
  void Play(int from, int to, const char* exhaust, bool gunfire, int compareAt = 0, const char* name = "") {
    for (int frame = from; frame <= to; ++frame) {
      if (frame <= 30) {
        missile.x -= 12.0f;
        trail->Advance(12.0f);
        ExhaustRequest(exhaust, cx + 200.0f - 6.0f * float(frame), cy + 170.0f);
      } else {
        missile.alive = false;
      }
      if (gunfire && frame % 6 == 3)
        if (auto& flash = GetBattleHooks().weaponFlash) {
          flash(cx - 250.0f, cy - 130.0f, 90.0f);
          flash(cx + 250.0f, cy + 60.0f, 270.0f);
        }
      Step();
      if (frame == compareAt) Compare(name);
    }
  }
  enum class NameMatch { kWhole, kPart };
  // One more frame with the frame's record on: its entries.
  const std::vector<BattleFrameTrace::Entry>& RecordNextFrame() {
    BattleFrameTrace& trace = GetBattleFrameTrace();
    trace.enabled = true;
    Step();
    trace.enabled = false;
    return trace.entries;
  }
  // The pixels the next frame's entries of that name drew.
  // The pixels the clouds on screen draw, each queued by `queue` from the sky's sheet
  // with plain blending in a frame of its own; `shown` is how many were on screen.
  uint64_t PixelsOfCloudsQueued(const std::function<void(const GUI_BS_Cloud&)>& queue, int* shown) {
    D3DEngine& e = GetRenderDevice();
    platform::Device* d = e.Device();
    GVertexBuffer& vb = GetGlobalVertexBuffer();
    GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
    e.BeginScene();
    vb.blendMode = 0;
    vb.SetTexture(sky.texture);
    vb.Flush();
    const uint64_t before = d->Counters().drawnPixels;
    *shown = 0;
    for (const auto& c : sky.clouds)
      if (c->quad.IsOnScreen()) {
        ++*shown;
        queue(*c);
      }
    vb.Flush();
    const uint64_t pixels = d->Counters().drawnPixels - before;
    e.EndScene();
    e.Flip();
    return pixels;
  }
  uint64_t PixelsOfNextFrame(const std::string& name, NameMatch match = NameMatch::kWhole) {
    uint64_t drawn = 0;
    for (const BattleFrameTrace::Entry& entry : RecordNextFrame())
      if (match == NameMatch::kWhole ? entry.name == name : entry.name.find(name) != std::string::npos)
        drawn += entry.pixels;
    return drawn;
  }
  // The screen pixels a gathered layer of the next frame draws: it is drawn into a target
  // at its scale (a quarter of the pixels at half resolution), first cleared.
  // `triangles`, when given, gets the triangles it drew.
  uint64_t GatheredPixelsOfNextFrame(const std::string& layer, uint64_t* triangles = nullptr,
                                     float scale = GatheredLayer::kScale) {
    uint64_t drawn = 0;
    if (triangles) *triangles = 0;
    for (const BattleFrameTrace::Entry& entry : RecordNextFrame())
      if (entry.name == layer + ": gathered") {
        drawn += entry.pixels - entry.clearedPixels;
        if (triangles) *triangles += entry.triangles;
      }
    return uint64_t(double(drawn) / (double(scale) * scale) + 0.5);
  }
  uint64_t UpperEffectsPixelsOfNextFrame() { return GatheredPixelsOfNextFrame("world 24 effects upper"); }
  // While set, the clouds are gathered anew every frame, never laid over from an earlier
  // gathering.
  struct CloudsGatheredEachFrame {
    CloudsGatheredEachFrame() : held(SetBattleWorldLayerHeld(WL_ATMOSPHERE, nullptr)) {}
    ~CloudsGatheredEachFrame() { SetBattleWorldLayerHeld(WL_ATMOSPHERE, held); }
    BattleLayerShows held;
  };
  uint64_t CloudPixelsOfNextFrame(uint64_t* triangles = nullptr) {
    CloudsGatheredEachFrame gatheredNow;
    return GatheredPixelsOfNextFrame("world 34 atmosphere", triangles, GUI_BS_Atmosphere::kGatheredScale);
  }
  // The distortion target as the frame left it (`game`), then as the shock waves' whole
  // quads draw it into the target cleared to neutral grey (`full`).
  void ReadDistortionThenWholeQuads(std::vector<uint32_t>& game, std::vector<uint32_t>& full) {
    D3DEngine& e = GetRenderDevice();
    platform::Device* d = e.Device();
    const GTexture9* target = e.FindNamedTexture("rt_distortion");
    ASSERT_TRUE(target && target->Get());
    const platform::Rect screen{0, 0, target->Get()->Width(), target->Get()->Height()};
    ASSERT_EQ(d->ReadPixels(target->Get(), screen, &game), platform::D3D_OK);
    e.RememberRenderTarget();
    ASSERT_TRUE(e.SetRenderTarget("rt_distortion"));
    e.BeginScene();
    e.ClearTarget(0xFF808080u);
    e.SetNormalBlend();
    for (const auto& w : GUI_BS_DistortionManager::Instance().shockwaves)
      if (w->sprite.IsOnScreen()) w->sprite.DrawDirect();
    e.EndScene();
    ASSERT_EQ(d->ReadPixels(target->Get(), screen, &full), platform::D3D_OK);
    e.RestoreRenderTarget();
    ASSERT_EQ(game.size(), full.size());
    e.Flip();
  }
  // Night Citadel at the moment's start: fought at night, with burning ground beside it.
  void StartNightMoment() {
    ASSERT_TRUE(StartAt("night_citadel"));
    // The fires and the gunfire draw from the battle's stream: start it alike whatever
    // ran before.
    InitRandomWithSeed(26);
    ASSERT_EQ(GUI_BS_LightmapManager::Instance().mode, 1) << "the citadel is fought at night";
    GUI_BS_EffectsManager& fx = GUI_BS_EffectsManager::Instance();
    fx.Add(new GUI_BS_GroundEmitter(14.0f, -1.0f, "burning_ground", cx + 40.0f, cy - 150.0f));
    fx.Add(new GUI_BS_GroundEmitter(10.0f, -1.0f, "hulk_emitter", cx - 300.0f, cy + 150.0f));
    Script();
  }
  // The night moment with its light map made, drawn at the scale the battle's frames draw
  // it at.
  void StartLightMapMoment() {
    ASSERT_NO_FATAL_FAILURE(StartNightMoment());
    Step();
    D3DEngine& e = GetRenderDevice();
    ASSERT_TRUE(GUI_BS_LightmapManager::Instance().Active());
    ASSERT_TRUE(e.HasTexture("rt_lightmap"));
    e.FindNamedTexture("rt_lightmap")->Get()->SetDrawScale(GUI_BS_PostProcessor::kLightMapScale);
  }
  // A scene begun with the light map the target, cleared to black.
  void BeginDarkLightMap() {
    D3DEngine& e = GetRenderDevice();
    e.BeginScene();
    e.RememberRenderTarget();
    EXPECT_TRUE(e.SetRenderTarget("rt_lightmap"));
    e.ClearTarget(0xFF000000u);
  }
  // The light map's pixels; the scene ends.
  std::vector<uint32_t> EndWithLightMap() {
    D3DEngine& e = GetRenderDevice();
    std::vector<uint32_t> pixels;
    platform::Texture* lightMap = e.FindNamedTexture("rt_lightmap")->Get();
    EXPECT_EQ(e.Device()->ReadPixels(lightMap, platform::Rect{0, 0, lightMap->Width(), lightMap->Height()},
                                     &pixels),
              platform::D3D_OK);
    e.EndScene();
    e.Flip();
    return pixels;
  }

  SIM_Missile missile;
  GUI_BS_RocketTrail* trail = nullptr;
  float cx = 0.0f, cy = 0.0f;
};

TEST_F(BattleMomentGLTest, BlastsPlumesGlareSmokeAndARocketTrailOnDesertPass) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_TRUE(StartAt("desert_pass"));
  Script();
  Play(1, 45, "MEDIUM_SAND", false, 12, "moment_blast");
  Compare("moment_smoke");
}

// Burning ground's haze bends the picture around its own particles: the distortion pass
// covers the box their quads land in (every one of them inside it), not the screen. The
// fires' haze is drawn in one batch.
TEST_F(BattleMomentGLTest, BurningGroundBendsThePictureOnlyAroundItsHaze) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  InitRandomWithSeed(26);
  GUI_BS_EffectsManager& fx = GUI_BS_EffectsManager::Instance();
  auto* left = new GUI_BS_GroundEmitter(14.0f, -1.0f, "burning_ground", cx - 200.0f, cy - 100.0f);
  auto* right = new GUI_BS_GroundEmitter(14.0f, -1.0f, "burning_ground", cx + 150.0f, cy + 60.0f);
  fx.Add(left);
  fx.Add(right);
  ASSERT_TRUE(left->haze && right->haze);
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  int hazeFrames = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    SCOPED_TRACE(frame);
    Step();
    if (!distortion.DrewThisFrame()) continue;
    const GUI_BS_DistortionManager::Box box = distortion.DrawnBox();
    int quads = 0;
    for (const GUI_BS_GroundEmitter* fire : {left, right})
      for (int i = 0; i < fire->haze->highWater; ++i) {
        const GUI_BaseParticle& p = fire->haze->particles[size_t(i)];
        if (!p.drawn) continue;
        ++quads;
        for (int k = 0; k < 4; ++k) {
          const float x = (p.quad[k].x - map.viewLeft) * map.zoom, y = (p.quad[k].y - map.viewTop) * map.zoom;
          if (x < 0.0f || y < 0.0f || x > 1024.0f || y > 768.0f) continue;  // off screen
          EXPECT_TRUE(x >= float(box.left) - 1.0f && x <= float(box.right) + 1.0f &&
                      y >= float(box.top) - 1.0f && y <= float(box.bottom) + 1.0f)
              << "a haze particle's corner (" << x << ", " << y << ") outside the bent box";
        }
      }
    if (quads == 0) continue;
    ++hazeFrames;
    const uint64_t area = uint64_t(box.right - box.left) * uint64_t(box.bottom - box.top);
    EXPECT_LT(area, 1024u * 768u / 2u) << "two fires bend far less than the screen";
    uint64_t passPixels = 0, hazeDraws = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries) {
      if (entry.name == "pass distortion over its region") passPixels += entry.pixels;
      if (entry.name.rfind("world 33 ", 0) == 0) hazeDraws += entry.draws;
    }
    EXPECT_EQ(hazeDraws, 1u) << "both fires' haze goes out in one draw";
    EXPECT_GT(passPixels, 0u) << "the haze is bent";
    EXPECT_LT(passPixels, 1024u * 768u)
        << "the copy and the pass cover the box and its reach, not two screens";
  }
  trace.enabled = false;
  EXPECT_GT(hazeFrames, 20) << "the fires' haze was drawn";
}

// Two shock waves far apart are bent each in its own box: the pass copies and redraws the
// two boxes (and the reach round them), not the rectangle spanning both.
TEST_F(BattleMomentGLTest, FarApartShockWavesAreBentEachInItsOwnBox) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  // As two units' deaths leave them.
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  distortion.AddShockwave(cx - 250.0f, cy - 150.0f, 40.0f, 160.0f, 1000.0f, 1.0f);
  distortion.AddShockwave(cx + 250.0f, cy + 150.0f, 40.0f, 160.0f, 1000.0f, 1.0f);
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  int bent = 0;
  for (int frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    Step();
    if (!distortion.DrewThisFrame()) continue;
    ++bent;
    ASSERT_EQ(distortion.DrawnBoxes().size(), 2u) << "one box a wave";
    uint64_t boxes = 0;
    for (const GUI_BS_DistortionManager::Box& b : distortion.DrawnBoxes())
      boxes += uint64_t(b.right - b.left) * uint64_t(b.bottom - b.top);
    const GUI_BS_DistortionManager::Box all = distortion.DrawnBox();
    const uint64_t spanned = uint64_t(all.right - all.left) * uint64_t(all.bottom - all.top);
    uint64_t passPixels = 0, passDraws = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries)
      if (entry.name == "pass distortion over its region") {
        passPixels += entry.pixels;
        passDraws += entry.draws;
      }
    EXPECT_EQ(passDraws, 2u);
    EXPECT_GE(passPixels, 2 * boxes) << "each box copied and redrawn";
    EXPECT_LT(passPixels, spanned) << "the space between the waves was copied or redrawn";
  }
  trace.enabled = false;
  EXPECT_GT(bent, 5) << "the waves were drawn";
}

// A lit battle with shock waves: the world is drawn on the back buffer, the light map
// blended over it (one screen of pixels) and only the waves' part bent after it, instead of
// a second pass over the whole screen.
TEST_F(BattleMomentGLTest, ALitBattleBendsOnlyItsWavesPartAfterItsLight) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("night_citadel"));
  ASSERT_EQ(GUI_BS_LightmapManager::Instance().mode, 1);
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  distortion.AddShockwave(cx - 150.0f, cy - 100.0f, 40.0f, 200.0f, 1000.0f, 1.0f);
  distortion.AddShockwave(cx + 200.0f, cy + 120.0f, 40.0f, 200.0f, 1000.0f, 1.0f);
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  int bent = 0;
  constexpr uint64_t kScreen = 1024u * 768u;
  for (int frame = 1; frame <= 8; ++frame) {
    SCOPED_TRACE(frame);
    Step();
    if (!distortion.DrewThisFrame()) continue;
    ++bent;
    uint64_t compositePixels = 0, bentPixels = 0, postPixels = 0, wholePasses = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries) {
      if (entry.name == "pass light-map composite") compositePixels += entry.pixels;
      if (entry.name == "pass distortion over its region") bentPixels += entry.pixels;
      if (entry.name == "post-process") postPixels += entry.pixels;
      if (entry.name == "pass distortion" || entry.name == "pass light-map composite with distortion")
        ++wholePasses;
    }
    EXPECT_EQ(compositePixels, kScreen) << "the light over the screen";
    EXPECT_GT(bentPixels, 0u) << "the waves were not bent";
    EXPECT_EQ(postPixels, compositePixels + bentPixels) << "and nothing else";
    EXPECT_LT(bentPixels, kScreen / 4) << "the waves' part, not the screen";
    EXPECT_EQ(wholePasses, 0u);
  }
  trace.enabled = false;
  EXPECT_GT(bent, 5) << "the waves were drawn";
}

// Pixels a placed quad covers (two triangles, as the vertex buffer draws it) on screen.
uint64_t QuadPixels(const GVertex q[4]) {
  std::vector<float> xy;
  for (int i : {0, 1, 2, 2, 1, 3}) {
    xy.push_back(q[i].x);
    xy.push_back(q[i].y);
  }
  return zt_test::CoveredPixels(platform::PrimitiveType::TriangleList, xy, platform::Rect{0, 0, 1024, 768});
}

// Pixels a placed quad covers in the distortion target, drawn there at the target's scale
// (a fraction of the screen's resolution).
uint64_t QuadPixelsInDistortionTarget(const GVertex q[4]) {
  const GTexture9* target = GetRenderDevice().FindNamedTexture("rt_distortion");
  const float scale = target && target->Get() ? target->Get()->DrawScale() : 1.0f;
  GVertex scaled[4];
  for (int i = 0; i < 4; ++i) {
    scaled[i] = q[i];
    scaled[i].x = (q[i].x + 0.5f) * scale - 0.5f;
    scaled[i].y = (q[i].y + 0.5f) * scale - 0.5f;
  }
  return QuadPixels(scaled);
}

// Zoomed out, the clouds drift over the battle: each puff is drawn over its outline, the
// rectangle round its texels with the empty corners cut off, and the picture is the one
// its whole quad gives.
TEST_F(BattleMomentGLTest, CloudsDrawTheirPuffsWithoutTheEmptyCornersOfTheirCells) {
  ZT_REQUIRE_GL(gl_);
  SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.55f;
  Step();
  const uint64_t drawn = CloudPixelsOfNextFrame();
  GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
  ASSERT_TRUE(sky.texture && sky.texture->Texture());
  platform::Texture* sheet = sky.texture->Texture();
  // What the puffs' rectangles alone would cost (magnified art: a texel of filter reach).
  uint64_t rectangles = 0;
  int shown = 0;
  for (const auto& c : sky.clouds) {
    if (!c->quad.IsOnScreen()) continue;
    ++shown;
    const GVertex* q = c->quad.v;
    GVertex cut[4];
    CutQuad(q, ShownPartOf(sheet, q[0].u, q[0].v, q[3].u, q[3].v, 3, 1), cut);
    rectangles += QuadPixels(cut);
  }
  ASSERT_GT(shown, 3);
  EXPECT_GT(drawn, rectangles / 2) << "the clouds were drawn";
  EXPECT_LT(double(drawn), double(rectangles) * 0.92) << "the puffs' empty corners were drawn";
  // Each cloud alone, its whole quad and the game's outline, at full strength over black
  // so that every texel above the rim's alpha shows by more than the rim's levels.
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  auto draw = [&](const CTexturedSprite& cloud, bool whole) {
    return zt_test::DrawOverBlack([&] {
      vb.SetTexture(sky.texture);
      CTexturedSprite q = cloud;
      q.SetColour(0xFFFFFFFFu);
      if (whole)
        vb.AddVertices(q.v, 4);
      else
        QueueTightOctagon(q, 3);
    });
  };
  for (const auto& c : sky.clouds) {
    if (!c->quad.IsOnScreen()) continue;
    SCOPED_TRACE("a cloud turned " + std::to_string(c->quad.angle));
    const std::vector<uint32_t> whole = draw(c->quad, true), outlined = draw(c->quad, false);
    ASSERT_EQ(whole.size(), outlined.size());
    // The rim of alpha 3 of 255 and less is left out: up to three levels where it ends.
    const size_t differ = PixelsDiffering(whole, outlined, 3);
    EXPECT_EQ(differ, 0u) << "pixels of the cloud lost with a corner";
  }
}

// Fainter clouds (further in, less of them shows) hide more of their puffs' soft rims:
// what the game draws is less than the outline of the rim drawn at full strength, and
// each cloud looks, at its own strength, as its whole quad draws it.
TEST_F(BattleMomentGLTest, FaintCloudsLeaveOutTheWiderRimTheirStrengthHides) {
  ZT_REQUIRE_GL(gl_);
  SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.65f;
  Step();
  const uint64_t drawn = CloudPixelsOfNextFrame();
  GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
  ASSERT_TRUE(sky.texture && sky.texture->Texture());
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // The puffs' outlines round every texel above alpha 3, as drawn at full strength.
  int shown = 0;
  const uint64_t fullRims =
      PixelsOfCloudsQueued([](const GUI_BS_Cloud& c) { QueueTightOctagon(c.quad, 3); }, &shown);
  ASSERT_GT(shown, 3);
  EXPECT_GT(drawn, fullRims / 2) << "the clouds were drawn";
  EXPECT_LT(double(drawn), double(fullRims) * 0.95) << "the rims their strength hides were drawn";
  // Each cloud alone at the strength the game gives it over black: the game's own (placed
  // and queued by its update), then its whole quad as placed.
  const float strength = 1.0f - map.zoom;
  auto draw = [&](GUI_BS_Cloud& cloud, bool whole) {
    e.BeginScene();
    e.ClearTarget(0xFF000000u);
    e.SetNormalBlend();
    vb.blendMode = 0;
    vb.SetTexture(sky.texture);
    {
      // Both from the level the game reads the cloud from.
      GroundMipLevels levels(1.0f);
      if (whole) {
        levels.ChooseEach(cloud.quad);
        vb.AddVertices(cloud.quad.v, 4);
      } else {
        cloud.Update(strength, 0.0f, levels);
      }
      vb.Flush();
    }
    e.EndScene();
    std::vector<uint32_t> pixels;
    d->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &pixels);
    e.Flip();
    return pixels;
  };
  size_t lit = 0;
  for (const auto& c : sky.clouds) {
    if (!c->quad.IsOnScreen()) continue;
    SCOPED_TRACE("a cloud turned " + std::to_string(c->quad.angle));
    const std::vector<uint32_t> game = draw(*c, false), full = draw(*c, true);
    ASSERT_EQ(full.size(), game.size());
    for (size_t i = 0; i < full.size(); ++i) lit += (full[i] & 0xFFu) > 4 ? 1 : 0;
    const size_t differ = PixelsDiffering(full, game, 3);
    EXPECT_EQ(differ, 0u) << "pixels of the cloud lost with its rim";
  }
  EXPECT_GT(lit, 20000u) << "the clouds show";
}

// The clouds cover most of the screen zoomed out, so the layer draws no more than the
// texels that move a pixel by three levels or more: at the fight's zoom and further out,
// its pixels are at most those of the outlines round those texels.
TEST_F(BattleMomentGLTest, CloudsDrawOnlyTheTexelsThatMoveAPixelByThreeLevels) {
  ZT_REQUIRE_GL(gl_);
  SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  for (float zoom : {0.55f, 0.653f}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    map.zoom = map.targetZoom = zoom;
    Step();
    const uint64_t drawn = CloudPixelsOfNextFrame();
    GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
    ASSERT_TRUE(sky.texture && sky.texture->Texture());
    int shown = 0;
    const uint64_t visible = PixelsOfCloudsQueued(
        [&](const GUI_BS_Cloud& c) {
          const float strength = float(c.quad.v[0].colour >> 24) / 255.0f;
          QueueTightHull(c.quad.v, sky.texture->Texture(), UnseenTexelAlpha(strength, 3.0f));
        },
        &shown);
    ASSERT_GT(shown, 3);
    EXPECT_GT(drawn, visible / 2) << "the clouds were drawn";
    EXPECT_LE(double(drawn), 1.01 * double(visible))
        << "texels that move no pixel by three levels were drawn";
  }
}

// Zoomed out, the clouds are drawn at a quarter of the resolution into a target of their
// own at the frame's start and laid over the scene at their place: the picture is, within
// a few levels, the one they give drawn straight onto the scene at full resolution, the
// gathering changes target only into its own and back, and at their place the layer draws
// the gathered target alone.
TEST_F(BattleMomentGLTest, GatheredCloudsLookAsTheCloudsDrawnStraightOntoTheScene) {
  ZT_REQUIRE_GL(gl_);
  SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
  ASSERT_TRUE(StartAt("river_fords"));
  CloudsGatheredEachFrame gatheredNow;
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
  // The game's clouds drawn straight while set.
  struct Straight {
    Straight() : shows(SetBattleWorldLayerGathered(WL_ATMOSPHERE, nullptr, 1.0f)) {}
    ~Straight() { SetBattleWorldLayerGathered(WL_ATMOSPHERE, shows, GUI_BS_Atmosphere::kGatheredScale); }
    BattleLayerShows shows;
  };
  // Thick clouds at the farthest zoom (the puffs smallest on screen), thinner further in.
  for (const float zoom : {map.minZoom, 0.45f}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
    map.zoom = map.targetZoom = zoom;
    Step();
    Step();  // the ground settles at the new zoom
    ASSERT_FALSE(sky.clouds.empty());
    // Each frame starts from the same sky: a frame drifts the clouds.
    std::vector<std::pair<float, float>> places;
    for (const auto& c : sky.clouds) places.emplace_back(c->world.worldX, c->world.worldY);
    struct Drawn {
      std::vector<uint32_t> pixels;
      const BattleFrameTrace::Entry* gathered = nullptr;
      const BattleFrameTrace::Entry* atPlace = nullptr;
    };
    auto frame = [&] {
      for (size_t i = 0; i < places.size(); ++i) {
        sky.clouds[i]->world.worldX = places[i].first;
        sky.clouds[i]->world.worldY = places[i].second;
      }
      Drawn drawn;
      RecordNextFrame();
      for (const BattleFrameTrace::Entry& entry : GetBattleFrameTrace().entries) {
        if (entry.name == "world 34 atmosphere: gathered") drawn.gathered = &entry;
        if (entry.name == "world 34 atmosphere") drawn.atPlace = &entry;
      }
      GetRenderDevice().Device()->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &drawn.pixels);
      GetRenderDevice().Flip();
      return drawn;
    };
    const Drawn gathered = frame();
    ASSERT_NE(gathered.gathered, nullptr) << "the clouds were not gathered";
    ASSERT_NE(gathered.atPlace, nullptr);
    EXPECT_GT(gathered.gathered->pixels - gathered.gathered->clearedPixels, 0u) << "nothing gathered";
    EXPECT_EQ(gathered.gathered->targetSwitches, 2u) << "into the clouds' target and back";
    EXPECT_EQ(gathered.atPlace->triangles, 2u * gathered.atPlace->draws) << "only the target laid over";
    EXPECT_GT(gathered.atPlace->pixels, 1024u * 768u / 2);
    EXPECT_EQ(gathered.atPlace->targetSwitches, 0u);
    const std::vector<uint32_t> gatheredPixels = gathered.pixels;

    std::vector<uint32_t> straightPixels;
    {
      Straight straight;
      ASSERT_NE(straight.shows, nullptr) << "the game gathers its clouds";
      const Drawn drawn = frame();
      EXPECT_EQ(drawn.gathered, nullptr);
      straightPixels = drawn.pixels;
    }
    SIM_Options::Get().SetFloat("CLOUDS", 0.0f);
    const std::vector<uint32_t> noClouds = frame().pixels;
    ASSERT_EQ(gatheredPixels.size(), size_t(1024 * 768));
    ASSERT_EQ(straightPixels.size(), gatheredPixels.size());
    ASSERT_EQ(noClouds.size(), gatheredPixels.size());
    EXPECT_GT(PixelsDiffering(noClouds, straightPixels, 3), gatheredPixels.size() / 3) << "the clouds show";
    // Laid over from the nearest texel, the haze steps by what it changes over a texel
    // (four pixels): a level or three where it is steepest, on top of rounding.
    EXPECT_LT(PixelsDiffering(gatheredPixels, straightPixels, 3), gatheredPixels.size() / 500)
        << "the gathered clouds look other than the clouds drawn straight";
    EXPECT_EQ(PixelsDiffering(gatheredPixels, straightPixels, 8), 0u)
        << "the gathered clouds look other than the clouds drawn straight";
    zt_test::KeepPictureOnFailure(gatheredPixels, 1024, 768, "clouds_gathered_actual.png");
    zt_test::KeepPictureOnFailure(straightPixels, 1024, 768, "clouds_straight_actual.png");
  }
}

// With the camera still the clouds drift less than a pixel a frame: they are laid over
// from their last gathering until one has moved two pixels, then gathered again, drifting
// on all the while by one frame's drift a frame. A frame laid over from an earlier
// gathering looks, within a few levels, as the clouds drawn straight then; a camera that
// moves has them gathered at once.
TEST_F(BattleMomentGLTest, StillCloudsAreLaidOverFromTheirLastGatheringUntilOneDriftsTwoPixels) {
  ZT_REQUIRE_GL(gl_);
  SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.653f;
  Step();
  Step();
  GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
  ASSERT_FALSE(sky.clouds.empty());
  struct Frame {
    bool gathered = false, laid = false;
    std::vector<uint32_t> pixels;
  };
  auto frame = [&] {
    Frame f;
    for (const BattleFrameTrace::Entry& entry : RecordNextFrame()) {
      f.gathered = f.gathered || entry.name == "world 34 atmosphere: gathered";
      f.laid = f.laid || (entry.name == "world 34 atmosphere" && entry.pixels > 1024u * 768u / 2);
    }
    GetRenderDevice().Device()->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &f.pixels);
    GetRenderDevice().Flip();
    return f;
  };
  std::vector<std::pair<float, float>> start;
  for (const auto& c : sky.clouds) start.emplace_back(c->world.worldX, c->world.worldY);
  constexpr int kFrames = 40;
  int gathered = 0, held = 0;
  std::vector<uint32_t> heldPixels;
  std::vector<std::pair<float, float>> beforeHeld;
  for (int i = 0; i < kFrames; ++i) {
    std::vector<std::pair<float, float>> before;
    for (const auto& c : sky.clouds) before.emplace_back(c->world.worldX, c->world.worldY);
    Frame f = frame();
    EXPECT_TRUE(f.laid) << "frame " << i << ": the clouds were not laid over the scene";
    if (f.gathered) {
      ++gathered;
    } else {
      ++held;
      heldPixels = std::move(f.pixels);
      beforeHeld = before;
    }
  }
  EXPECT_GT(held, 2 * gathered) << "still clouds gathered again before they drifted two pixels";
  EXPECT_GT(gathered, 0) << "the clouds drifted pixels and were never gathered again";
  // Each frame drifted every cloud once (none wraps round the map this soon).
  for (size_t i = 0; i < sky.clouds.size(); ++i) {
    const GUI_BS_Cloud& c = *sky.clouds[i];
    EXPECT_NEAR(c.world.worldX - start[i].first, c.driftX * 16.0f * kFrames, 0.01f) << "cloud " << i;
    EXPECT_NEAR(c.world.worldY - start[i].second, c.driftY * 16.0f * kFrames, 0.01f) << "cloud " << i;
  }
  // The last held frame against the same moment drawn straight, at full resolution.
  ASSERT_FALSE(heldPixels.empty());
  std::vector<uint32_t> straightPixels;
  {
    CloudsGatheredEachFrame gatheredNow;
    const BattleLayerShows shows = SetBattleWorldLayerGathered(WL_ATMOSPHERE, nullptr, 1.0f);
    for (size_t i = 0; i < beforeHeld.size(); ++i) {
      sky.clouds[i]->world.worldX = beforeHeld[i].first;
      sky.clouds[i]->world.worldY = beforeHeld[i].second;
    }
    const Frame f = frame();
    SetBattleWorldLayerGathered(WL_ATMOSPHERE, shows, GUI_BS_Atmosphere::kGatheredScale);
    EXPECT_FALSE(f.gathered);
    straightPixels = f.pixels;
  }
  ASSERT_EQ(straightPixels.size(), heldPixels.size());
  EXPECT_LT(PixelsDiffering(heldPixels, straightPixels, 3), heldPixels.size() / 500)
      << "the clouds laid over from an earlier gathering look other than the clouds then";
  EXPECT_EQ(PixelsDiffering(heldPixels, straightPixels, 8), 0u)
      << "the clouds laid over from an earlier gathering look other than the clouds then";
  zt_test::KeepPictureOnFailure(heldPixels, 1024, 768, "clouds_held_actual.png");
  // The next frame gathers them: it follows a frame drawn straight. The one after is held;
  // then the camera moves and they are gathered again.
  EXPECT_TRUE(frame().gathered);
  EXPECT_FALSE(frame().gathered);
  const float left = map.viewLeft;
  map.centreX = map.cameraX = map.cameraX - 40.0f;
  const Frame moved = frame();
  ASSERT_NE(map.viewLeft, left) << "the camera did not move";
  EXPECT_TRUE(moved.gathered) << "the camera moved and the clouds were laid over where they were";
}

// A blast's glare is a disc drawn as four mirrored quarters: each quarter is drawn over
// its outline (the empty far corner of its cell left out, and the wider rim a fading
// glare hides), and each glare looks as its whole quads draw it.
TEST_F(BattleMomentGLTest, GlaresLeaveOutTheEmptyCornersAndTheRimTheirFadeHides) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_TRUE(StartAt("river_fords"));
  // One glare late in its fade, one at full strength, one growing.
  GUI_BS_BlastGlare::Spawn(90.0f, 500.0f, 0, cx - 220.0f, cy - 60.0f);
  for (int i = 0; i < 18; ++i) Step();
  GUI_BS_BlastGlare::Spawn(70.0f, 600.0f, 0, cx + 180.0f, cy + 40.0f);
  for (int i = 0; i < 8; ++i) Step();
  GUI_BS_BlastGlare::Spawn(60.0f, 600.0f, 0, cx, cy - 180.0f);
  Step();
  const uint64_t drawn = UpperEffectsPixelsOfNextFrame();
  std::vector<GUI_BS_BlastGlare*> glares;
  for (GUI_BS_RenderObject* o : GUI_BS_EffectsManager::Instance().allEffects)
    if (auto* g = dynamic_cast<GUI_BS_BlastGlare*>(o)) glares.push_back(g);
  ASSERT_EQ(glares.size(), 3u);
  uint64_t whole = 0;
  bool fading = false, full = false;
  for (GUI_BS_BlastGlare* g : glares) {
    fading = fading || (g->shownAlpha > 0 && g->shownAlpha < 128);
    full = full || g->shownAlpha >= 200;
    for (const CTexturedSprite& q : g->sprite.quads)
      if (q.IsOnScreen()) whole += QuadPixels(q.v);
  }
  ASSERT_TRUE(fading && full) << "a fading and a full-strength glare are in the frame";
  EXPECT_GT(drawn, whole / 2) << "the glares were drawn";
  EXPECT_LT(double(drawn), double(whole) * 0.9) << "the glares' empty corners and hidden rims were drawn";
  // Each glare alone over black: the game's own draw (the next frame of it), then the
  // whole quads that draw placed.
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  auto read = [&] {
    vb.Flush();
    e.EndScene();
    std::vector<uint32_t> pixels;
    d->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &pixels);
    e.Flip();
    return pixels;
  };
  size_t lit = 0;
  for (GUI_BS_BlastGlare* g : glares) {
    SCOPED_TRACE("a glare at alpha " + std::to_string(g->shownAlpha));
    e.BeginScene();
    e.ClearTarget(0xFF000000u);
    e.SetNormalBlend();
    g->Draw();
    const std::vector<uint32_t> game = read();
    e.BeginScene();
    e.ClearTarget(0xFF000000u);
    e.SetNormalBlend();
    vb.blendMode = 0;
    vb.SetTexture(g->sprite.texture);
    for (const CTexturedSprite& q : g->sprite.quads) vb.AddVertices(q.v, 4);
    const std::vector<uint32_t> quads = read();
    ASSERT_EQ(game.size(), quads.size());
    for (size_t i = 0; i < quads.size(); ++i) lit += (quads[i] >> 16 & 0xFFu) > 8 ? 1 : 0;
    const size_t differ = PixelsDiffering(quads, game, 2);
    EXPECT_EQ(differ, 0u) << "pixels of the glare lost with its corners or rim";
  }
  EXPECT_GT(lit, 20000u) << "the glares show";
}

// A shock wave is a ring: the pass draws it over its outline, not its whole cell (whose
// corners bend nothing), and the distortion target holds what the whole quad gives.
TEST_F(BattleMomentGLTest, ShockWavesAreDrawnOverTheirRingsOutline) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  distortion.AddShockwave(cx - 150.0f, cy, 40.0f, 200.0f, 1000.0f, 1.0f);
  distortion.AddShockwave(cx + 200.0f, cy + 60.0f, 60.0f, 160.0f, 800.0f, 0.8f);
  ASSERT_TRUE(GetRenderDevice().HasTexture("rt_distortion"));
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  int drawnFrames = 0;
  // The layer also clears what the frame before drew (its boxes), once that is known.
  int64_t heldPixels = -1;
  for (int frame = 1; frame <= 12; ++frame) {
    SCOPED_TRACE(frame);
    Step();
    if (!distortion.DrewThisFrame()) {
      heldPixels = -1;
      continue;
    }
    ++drawnFrames;
    int64_t drawn = 0, whole = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries)
      if (entry.name == "world 33 distortion") drawn += int64_t(entry.pixels);
    for (const auto& w : distortion.shockwaves)
      if (w->sprite.IsOnScreen()) whole += int64_t(QuadPixelsInDistortionTarget(w->sprite.v));
    ASSERT_GT(whole, 0);
    if (heldPixels >= 0) {
      drawn -= heldPixels;
      EXPECT_GT(drawn, whole / 2) << "the waves were drawn";
      EXPECT_LT(double(drawn), double(whole) * 0.9) << "the rings' empty corners were drawn";
    }
    heldPixels = 0;
    // What the next frame clears, in the target's own pixels.
    for (const GUI_BS_DistortionManager::Box& b : distortion.heldBoxes)
      heldPixels += int64_t(b.right - b.left) * int64_t(b.bottom - b.top);
    std::vector<uint32_t> game, full;
    ASSERT_NO_FATAL_FAILURE(ReadDistortionThenWholeQuads(game, full));
    EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "pixels of a ring lost with a corner";
  }
  trace.enabled = false;
  EXPECT_GT(drawnFrames, 5) << "the waves were drawn";
}

// Shock waves and shield hits are rings whose middles bend nothing: the pass draws the
// ring less its empty middle, and a fading wave leaves out the faint texels that move no
// offset by a level; the distortion target holds what the whole quads give.
TEST_F(BattleMomentGLTest, DistortionRingsLeaveOutTheirEmptyMiddles) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  // A unit's death: a strong wave and a faint one round it; a second death apart.
  distortion.AddShockwave(cx - 150.0f, cy, 60.0f, 240.0f, 1000.0f, 1.0f);
  distortion.AddShockwave(cx - 150.0f, cy, 45.0f, 180.0f, 1000.0f, 0.2f);
  distortion.AddShockwave(cx + 220.0f, cy + 80.0f, 50.0f, 200.0f, 800.0f, 0.8f);
  ASSERT_TRUE(GetRenderDevice().HasTexture("rt_distortion"));
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  int measured = 0;
  int64_t heldPixels = -1;
  for (int frame = 1; frame <= 12; ++frame) {
    SCOPED_TRACE(frame);
    Step();
    if (!distortion.DrewThisFrame()) {
      heldPixels = -1;
      continue;
    }
    int64_t drawn = 0, whole = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries)
      if (entry.name == "world 33 distortion") drawn += int64_t(entry.pixels);
    for (const auto& w : distortion.shockwaves)
      if (w->sprite.IsOnScreen()) whole += int64_t(QuadPixelsInDistortionTarget(w->sprite.v));
    ASSERT_GT(whole, 0);
    if (heldPixels >= 0) {
      ++measured;
      drawn -= heldPixels;
      EXPECT_GT(drawn, whole / 3) << "the rings were drawn";
      // Drawn at the target's half resolution, where the art's filtering reaches further
      // in its pixels: the octagon round these rings is 0.88 of their cells, less their
      // middles 0.77.
      EXPECT_LT(double(drawn), double(whole) * 0.8) << "the rings' empty middles were drawn";
    }
    heldPixels = 0;
    // What the next frame clears, in the target's own pixels.
    for (const GUI_BS_DistortionManager::Box& b : distortion.heldBoxes)
      heldPixels += int64_t(b.right - b.left) * int64_t(b.bottom - b.top);
    std::vector<uint32_t> game, full;
    ASSERT_NO_FATAL_FAILURE(ReadDistortionThenWholeQuads(game, full));
    // Each wave may leave out texels worth under a level; two overlap here.
    EXPECT_EQ(PixelsDiffering(full, game, 2), 0u) << "pixels of a ring lost with its middle";
  }
  trace.enabled = false;
  EXPECT_GT(measured, 5) << "the waves were drawn";
}

// The pass bends only where this frame's waves are: a wave that has played out leaves no
// box behind for a later wave elsewhere.
TEST_F(BattleMomentGLTest, APlayedOutWaveLeavesNoBoxToBend) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  distortion.AddShockwave(cx - 250.0f, cy - 150.0f, 40.0f, 120.0f, 100.0f, 1.0f);
  int drawn = 0;
  for (int frame = 1; frame <= 20 && !distortion.shockwaves.empty(); ++frame) {
    Step();
    drawn += distortion.DrewThisFrame() ? 1 : 0;
  }
  ASSERT_TRUE(distortion.shockwaves.empty());
  ASSERT_GT(drawn, 0) << "the first wave was drawn";
  distortion.AddShockwave(cx + 250.0f, cy + 150.0f, 40.0f, 120.0f, 1000.0f, 1.0f);
  Step();
  ASSERT_TRUE(distortion.DrewThisFrame());
  // Other drawers (burning ground) may add boxes of their own; none may be the old wave's.
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const int oldX = int((cx - 250.0f - map.viewLeft) * map.zoom),
            oldY = int((cy - 150.0f - map.viewTop) * map.zoom);
  for (const GUI_BS_DistortionManager::Box& b : distortion.DrawnBoxes())
    EXPECT_FALSE(oldX >= b.left && oldX < b.right && oldY >= b.top && oldY < b.bottom)
        << "a box is left round the played-out wave";
}

// A shock wave and a shield hit in a day battle (drawn straight onto the back buffer): the
// offsets are drawn at half the screen's resolution and the bend over the rings alone,
// yet the picture is the one that full-resolution offsets from the whole quads, bent
// over whole boxes, give; and the distortion's pixels are a fraction of that.
TEST_F(BattleMomentGLTest, HalfResolutionRingsBendThePictureAsFullResolutionWholeQuadsDo) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  // A unit's death: a wave, and two more where the blast's parts land (the bend is fitted
  // to the cells they cover, not drawn over each ring where they overlap).
  distortion.AddShockwave(cx - 170.0f, cy - 60.0f, 60.0f, 240.0f, 1000.0f, 1.0f);
  distortion.AddShockwave(cx - 140.0f, cy - 40.0f, 60.0f, 220.0f, 1000.0f, 0.8f);
  distortion.AddShockwave(cx - 190.0f, cy - 30.0f, 50.0f, 200.0f, 1000.0f, 0.9f);
  // A small one bends the picture furthest past its box.
  distortion.AddShockwave(cx + 60.0f, cy - 170.0f, 6.0f, 8.0f, 1000.0f, 1.0f);
  SIM_BattleUnit unit;
  unit.x = cx + 200.0f;
  unit.y = cy + 90.0f;
  GUI_BS_ShieldDistortion shield;
  shield.unit = &unit;
  shield.size = 45.0f;
  shield.sprite.SetTextureByName("shield_distortion2.dds");
  distortion.AddShieldDistortion(&shield);
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  const GTexture9* scene = e.FindNamedTexture("rt_offscreen1");
  const GTexture9* offsets = e.FindNamedTexture("rt_distortion");
  ASSERT_TRUE(scene && scene->Get() && offsets && offsets->Get());
  // The offsets' target is only as large as the part of it they are drawn in.
  EXPECT_EQ(offsets->Get()->Width(), 1024 / 2 + 1);
  EXPECT_EQ(offsets->Get()->Height(), 768 / 2 + 1);
  const int tw = scene->Get()->Width(), th = scene->Get()->Height();
  // The full-resolution offsets the rings are compared with are drawn in a target of
  // the screen's size.
  e.CreateRenderTarget("rt_distortion_full", 1024, 768, platform::Format::X8R8G8B8);
  ASSERT_TRUE(e.HasTexture("rt_distortion_full"));
  BattleFrameTrace& trace = GetBattleFrameTrace();
  int measured = 0;
  for (int frame = 1; frame <= 9; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(PaintSceneCopyMagenta());
    std::vector<GUI_BS_DistortionManager::Box> held = distortion.heldBoxes;
    trace.enabled = true;
    const uint64_t copiesBefore = d->Counters().copies;
    Step();
    const uint64_t frameCopies = CopiesButTheGround(d->Counters().copies - copiesBefore);
    trace.enabled = false;
    ASSERT_TRUE(distortion.DrewThisFrame());
    if (frame < 4) continue;  // the shield's hit grows in
    ++measured;
    const std::vector<GUI_BS_DistortionManager::Box> boxes = distortion.DrawnBoxes();
    ASSERT_EQ(boxes.size(), 3u) << "the waves and the shield apart";
    uint64_t world = 0, pass = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries) {
      if (entry.name == "world 33 distortion") world += entry.pixels;
      if (entry.name == "pass distortion over its region") pass += entry.pixels;
    }
    // The picture the frame left, and the scene it bent (copied aside inside the boxes).
    std::vector<uint32_t> shown, copied, full;
    const platform::Rect screen{0, 0, 1024, 768};
    ASSERT_EQ(d->ReadPixels(nullptr, screen, &shown), platform::D3D_OK);
    ASSERT_EQ(d->ReadPixels(scene->Get(), screen, &copied), platform::D3D_OK);
    // Full-resolution offsets from the whole quads.
    e.RememberRenderTarget();
    ASSERT_TRUE(e.SetRenderTarget("rt_distortion_full"));
    e.BeginScene();
    e.ClearTarget(0xFF808080u);
    e.SetNormalBlend();
    uint64_t wholeQuads = 0;
    for (const auto& w : distortion.shockwaves)
      if (w->sprite.IsOnScreen()) {
        w->sprite.DrawDirect();
        wholeQuads += QuadPixels(w->sprite.v);
      }
    shield.sprite.DrawDirect();
    wholeQuads += QuadPixels(shield.sprite.v);
    e.EndScene();
    ASSERT_EQ(d->ReadPixels(e.FindNamedTexture("rt_distortion_full")->Get(), screen, &full),
              platform::D3D_OK);
    e.RestoreRenderTarget();
    e.Flip();
    // Each box bent whole from the full-resolution offsets, as distortion.fx reads them.
    auto inBox = [&boxes](int x, int y) {
      for (const GUI_BS_DistortionManager::Box& b : boxes)
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
      return false;
    };
    size_t boxPixels = 0, differing = 0, bent = 0, uncopied = 0;
    for (const GUI_BS_DistortionManager::Box& b : boxes)
      for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
          const uint32_t o = full[size_t(y) * 1024 + size_t(x)];
          const float ox = (float(o >> 16 & 0xFF) / 255.0f - 0.5f) * 0.04f;
          const float oy = (float(o >> 8 & 0xFF) / 255.0f - 0.5f) * 0.04f;
          const int sx = std::clamp(int(std::floor((float(x) + 0.5f) + ox * float(tw))), 0, 1023);
          const int sy = std::clamp(int(std::floor((float(y) + 0.5f) + oy * float(th))), 0, 767);
          const size_t at = size_t(sy) * 1024 + size_t(sx);
          // Inside a box the scene is its copy; outside the boxes nothing was bent.
          const uint32_t want = inBox(sx, sy) ? copied[at] : shown[at];
          const uint32_t got = shown[size_t(y) * 1024 + size_t(x)];
          ++boxPixels;
          uncopied += (got & 0xFFFFFFu) == 0xFF00FFu ? 1 : 0;
          bent += (sx != x || sy != y) ? 1 : 0;
          differing += PixelsDiffering({want}, {got}, 24);
        }
    EXPECT_GT(bent, boxPixels / 4) << "the rings bend much of their boxes";
    EXPECT_EQ(uncopied, 0u) << "the bend read past the copy";
    EXPECT_LT(differing, boxPixels / 100) << "the bent picture is not the full-resolution one";
    // The target's pixels: last frame's boxes cleared, then the rings at half resolution.
    uint64_t heldPixels = 0;
    for (const GUI_BS_DistortionManager::Box& b : held)
      heldPixels += uint64_t(b.right - b.left) * uint64_t(b.bottom - b.top);
    EXPECT_LT(double(world - std::min(world, heldPixels)), 0.3 * double(wholeQuads))
        << "the rings are drawn at the screen's resolution";
    // The copies: at most the rectangle round the boxes and exactly the reach of the
    // offsets round them (close boxes are copied in one, each copy being a wait for the
    // renderer); the bend: less than the boxes.
    const int reachX = int(std::floor(0.02f * float(tw) + 0.5f)),
              reachY = int(std::floor(0.02f * float(th) + 0.5f));
    uint64_t boxArea = 0;
    platform::Rect around{1024, 768, 0, 0};
    for (const GUI_BS_DistortionManager::Box& b : boxes) {
      around = platform::Rect{std::min(around.left, std::max(0, b.left - reachX)),
                              std::min(around.top, std::max(0, b.top - reachY)),
                              std::max(around.right, std::min(1024, b.right + reachX)),
                              std::max(around.bottom, std::min(768, b.bottom + reachY))};
      boxArea += uint64_t(b.right - b.left) * uint64_t(b.bottom - b.top);
    }
    const uint64_t copies = uint64_t(around.right - around.left) * uint64_t(around.bottom - around.top);
    EXPECT_LE(frameCopies, boxes.size()) << "more copies than boxes";
    EXPECT_LT(pass, copies + boxArea * 9 / 10) << "the bend was drawn over the whole boxes";
    EXPECT_GT(pass, boxArea / 3) << "the rings were bent";
  }
  distortion.RemoveShieldDistortion(&shield);
  e.DeleteTexture("rt_distortion_full");
  EXPECT_EQ(measured, 6);
}

// Many small waves across the view (a salvo's deaths): each copy of the picture aside
// makes the renderer finish it first, so the bend's copies are a few rectangles round
// them, not one for every wave; and the bend still reads only what was copied.
TEST_F(BattleMomentGLTest, ScatteredShockWavesAreCopiedAsideInAFewCopies) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 5; ++column)
      distortion.AddShockwave(cx - 240.0f + 120.0f * float(column), cy - 60.0f + 120.0f * float(row), 20.0f,
                              30.0f, 1000.0f, 1.0f);
  int measured = 0;
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    const uint64_t copies = StepCountingCopies();
    ASSERT_TRUE(distortion.DrewThisFrame());
    const size_t boxes = distortion.DrawnBoxes().size();
    ASSERT_GE(boxes, 8u) << "the waves apart";
    ++measured;
    EXPECT_GE(copies, 1u) << "nothing was copied aside";
    EXPECT_LE(copies, 2u) << "a copy for each of " << boxes << " boxes";
    EXPECT_EQ(UncopiedPixels(), 0u) << "the bend read past the copies";
  }
  EXPECT_EQ(measured, 4);
}

// Two lines of waves far apart (two salvos' deaths down two slopes): what their bends
// read cuts into more bands than copies are allowed, and the bands of each line are
// joined first, so the picture is copied aside line by line, not as one rectangle round
// both.
TEST_F(BattleMomentGLTest, TwoLinesOfShockWavesAreCopiedAsideLineByLine) {
  ZT_REQUIRE_GL(gl_);
  const DistortionWithoutBlur distortionOn;
  ASSERT_TRUE(StartAt("river_fords"));
  GUI_BS_DistortionManager& distortion = GUI_BS_DistortionManager::Instance();
  for (int i = 0; i < 20; ++i) {
    const float x = 14.0f * float(i), y = 12.0f * float(i);
    distortion.AddShockwave(cx - 440.0f + x, cy - 280.0f + y, 20.0f, 30.0f, 1000.0f, 1.0f);
    distortion.AddShockwave(cx + 140.0f + x, cy - 40.0f + y, 20.0f, 30.0f, 1000.0f, 1.0f);
  }
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  int measured = 0;
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    const uint64_t copies = StepCountingCopies();
    ASSERT_TRUE(distortion.DrewThisFrame());
    const std::vector<GUI_BS_DistortionManager::Box>& boxes = distortion.DrawnBoxes();
    ASSERT_GE(boxes.size(), 2u) << "the lines apart";
    platform::Rect around{1024, 768, 0, 0};
    for (const GUI_BS_DistortionManager::Box& b : boxes)
      around = platform::Rect{std::min(around.left, b.left), std::min(around.top, b.top),
                              std::max(around.right, b.right), std::max(around.bottom, b.bottom)};
    const uint64_t aroundArea = uint64_t(around.right - around.left) * uint64_t(around.bottom - around.top);
    uint64_t pass = 0;
    for (const BattleFrameTrace::Entry& entry : trace.entries)
      if (entry.name == "pass distortion over its region") pass += entry.pixels;
    ++measured;
    EXPECT_GE(copies, 2u) << "one copy round both lines";
    EXPECT_LE(copies, 32u);
    EXPECT_LT(pass, aroundArea / 2) << "copied and bent the screen between the lines";
    EXPECT_EQ(UncopiedPixels(), 0u) << "the bend read past the copies";
  }
  trace.enabled = false;
  EXPECT_EQ(measured, 3);
}

// A missile's smoke trail: a small puff is drawn as its whole quad (its soft corners hold
// too little to pay for the seams of a cut outline), a large faded one is cut to its
// outline; either way the trail looks as the whole quads draw it.
TEST_F(BattleMomentGLTest, RocketTrailPuffsAreCutToTheirOutlineOnlyWhereTheCornersPay) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    float zoom;
    int frames;  // drawn after the missile's flight: the puffs age and fade
    bool cut;
  };
  const Case cases[] = {{1.5f, 0, false}, {4.0f, 160, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.frames << " frames later");
    ASSERT_TRUE(StartAt("desert_pass"));
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = c.zoom;
    map.UpdateViewRect();
    Step();
    missile.alive = true;
    missile.heading = 270.0f;
    missile.x = map.cameraX + 260.0f;
    missile.y = map.cameraY + 20.0f;
    trail = GUI_BS_RocketTrailManager::Instance().GetFreeTrail();
    trail->Start(&missile);
    for (int frame = 1; frame <= 30; ++frame) {
      missile.x -= 12.0f;
      trail->Advance(12.0f);
      Step();
    }
    missile.alive = false;
    for (int frame = 0; frame < c.frames; ++frame) Step();
    const uint64_t drawn = PixelsOfNextFrame("rocket trails", NameMatch::kPart);
    CLoadedTexture* sheet = GUI_BS_RocketTrailManager::Instance().texture;
    ASSERT_TRUE(sheet && sheet->Texture());
    uint64_t whole = 0;
    int shown = 0;
    for (const SmokePuff& p : trail->puffs) {
      if (!p.alive || !p.InView() || (p.quad[0].colour >> 24) == 0) continue;
      whole += QuadPixels(p.quad);
      ++shown;
    }
    ASSERT_GT(shown, 20) << "the trail has its puffs";
    if (c.cut) {
      EXPECT_GT(drawn, whole / 3) << "the puffs were drawn";
      EXPECT_LT(double(drawn), double(whole) * 0.95) << "the large puffs' empty corners were drawn";
    } else {
      EXPECT_GE(double(drawn), double(whole) * 0.999) << "small puffs cut into bands";
      EXPECT_LE(double(drawn), double(whole) * 1.001) << "the puffs were drawn once";
    }
    // The whole trail, its whole quads then the game's own puffs, white over black.
    GVertexBuffer& vb = GetGlobalVertexBuffer();
    auto draw = [&](bool wholeQuads) {
      return zt_test::DrawOverBlack([&] {
        vb.SetTexture(sheet);
        for (SmokePuff& p : trail->puffs) {
          if (!p.alive || !p.InView()) continue;
          if (wholeQuads)
            vb.AddVertices(p.quad, 4);
          else
            p.Draw();
        }
      });
    };
    const std::vector<uint32_t> full = draw(true), game = draw(false);
    ASSERT_EQ(full.size(), game.size());
    EXPECT_GT(LitPixels(full), 2000u) << "the trail shows";
    EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "pixels of the trail lost with a corner";
    trail->missile = nullptr;  // the next battle start empties the trail pool
  }
}

TEST_F(BattleMomentGLTest, TheSameMomentLightsNightCitadelThenNightVisionFlickersIn) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NO_FATAL_FAILURE(StartNightMoment());
  Play(1, 12, "MEDIUM_DUST", true, 12, "moment_night_lit");
  NightVisionToggle();
  Play(13, 14, "MEDIUM_DUST", true);  // 32 ms: still flickering in
  ASSERT_EQ(GUI_BS_LightmapManager::Instance().transitionTarget, 1) << "night vision flickers in";
  Play(15, 24, "MEDIUM_DUST", true, 24, "moment_night_vision");
  ASSERT_TRUE(GUI_BS_LightmapManager::Instance().nightVisionOverride);
}

// Lamps and searchlight beams go into the light map through its list of lights: each is
// drawn within the outline of its glow (a tank's two lamps fill a corner of their quad),
// and the light map holds what the whole quad gives it.
TEST_F(BattleMomentGLTest, LightsAreDrawnIntoTheLightMapWithinTheirOutline) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NO_FATAL_FAILURE(StartLightMapMoment());
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  struct Case {
    const char* texture;
    float width, height;
    double mostDrawn;  // of the whole quad's pixels
  } cases[] = {{"light_tank_lamps.dds", 160.0f, 160.0f, 0.25}, {"searchlight.dds", 140.0f, 420.0f, 0.95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    CTexturedSprite glow(c.texture);
    ASSERT_TRUE(glow.texture && glow.texture->Texture());
    glow.SetSize(c.width, c.height);
    glow.angle = 35.0f;
    glow.SetPosition(400.0f, 330.0f);
    glow.SetColour(0xFFFFFFFFu);
    // The light map after the glow alone, and the pixels its drawing covered.
    auto light = [&](bool wholeQuad, uint64_t* covered) {
      BeginDarkLightMap();
      const uint64_t before = d->Counters().drawnPixels;
      if (wholeQuad) {
        SetBatchBlend(0);
        vb.SetTexture(glow.texture);
        vb.AddVertices(glow.v, 4);
        vb.Flush();
      }
      e.RestoreRenderTarget();
      if (!wholeQuad) {
        EXPECT_TRUE(DrawListAdd(0, &glow));
        LightmapDrawLists::Instance().RenderWorldList(true);
      }
      *covered = d->Counters().drawnPixels - before;
      return EndWithLightMap();
    };
    uint64_t whole = 0, drawn = 0;
    const std::vector<uint32_t> full = light(true, &whole), game = light(false, &drawn);
    ASSERT_EQ(full.size(), game.size());
    EXPECT_GT(LitPixels(full), 250u) << "the glow lights the map";
    EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "light lost with a corner";
    EXPECT_GT(drawn, whole / 10) << "the glow was drawn";
    EXPECT_LT(double(drawn), double(whole) * c.mostDrawn) << "the glow's empty corners were drawn";
  }
}

// A night battle lists a beam and lamps per unit, their textures alternating. The list
// is drawn in runs of one texture, never moving a light past another that overlaps it:
// the light map holds, pixel for pixel, what drawing each light alone in list order
// gives, in a few draws instead of one a light.
TEST_F(BattleMomentGLTest, ListedLightsDrawInRunsOfATextureAsTheListOrdersThem) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NO_FATAL_FAILURE(StartLightMapMoment());
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  // Rows of tanks, each listing its beam then its lamps, in half-strength colours, so
  // where two lights meet their order shows. In the first row a beam reaches back over
  // the lamps of the tank listed before it; in the others the beams reach ahead.
  std::vector<std::unique_ptr<CTexturedSprite>> lights;
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < (row == 0 ? 4 : 8); ++k) {
      const float x = 90.0f + 110.0f * float(k), y = 110.0f + 130.0f * float(row);
      auto beam = std::make_unique<CTexturedSprite>("searchlight.dds");
      auto lamps = std::make_unique<CTexturedSprite>("light_tank_lamps.dds");
      ASSERT_TRUE(beam->texture && beam->texture->Texture() && lamps->texture && lamps->texture->Texture());
      beam->SetSize(70.0f, 260.0f);
      beam->angle = 80.0f + 5.0f * float(k % 3);
      beam->SetPosition(row == 0 ? x - 60.0f : x + 120.0f, y);
      beam->SetColour(0x90A0C0FFu);
      lamps->SetSize(90.0f, 90.0f);
      lamps->angle = 90.0f;
      lamps->SetPosition(x, y);
      lamps->SetColour(0xA0FFC040u);
      lights.push_back(std::move(beam));
      lights.push_back(std::move(lamps));
    }
  // The light map after the listed lights, drawn as the order gives ('apart': each
  // listed and drawn alone).
  auto light = [&](const std::vector<CTexturedSprite*>& order, bool apart, uint64_t* draws) {
    BeginDarkLightMap();
    e.RestoreRenderTarget();
    const uint64_t before = d->Counters().draws;
    for (CTexturedSprite* s : order) {
      EXPECT_TRUE(DrawListAdd(0, s));
      if (apart) LightmapDrawLists::Instance().RenderWorldList(true);
    }
    LightmapDrawLists::Instance().RenderWorldList(true);
    *draws = d->Counters().draws - before;
    return EndWithLightMap();
  };
  std::vector<CTexturedSprite*> listed, byTexture;
  for (auto& s : lights) listed.push_back(s.get());
  for (const char* name : {"searchlight.dds", "light_tank_lamps.dds"})
    for (CTexturedSprite* s : listed)
      if (s->texture->Name() == name) byTexture.push_back(s);
  uint64_t aloneDraws = 0, listDraws = 0, sortedDraws = 0;
  const std::vector<uint32_t> alone = light(listed, true, &aloneDraws);
  const std::vector<uint32_t> drawn = light(listed, false, &listDraws);
  const std::vector<uint32_t> sorted = light(byTexture, false, &sortedDraws);
  ASSERT_EQ(alone.size(), drawn.size());
  EXPECT_GT(LitPixels(alone), 5000u) << "the lights light the map";
  // 500 pixels of a light map half the screen's size, as many of the screen at its scale.
  const float ls = GUI_BS_PostProcessor::kLightMapScale;
  EXPECT_GT(PixelsDiffering(alone, sorted, 2), size_t(500.0f * (ls / 0.5f) * (ls / 0.5f)))
      << "the lights overlap: drawn by texture, the map differs";
  EXPECT_EQ(PixelsDiffering(alone, drawn, 0), 0u) << "a light was moved past one it overlaps";
  EXPECT_GE(aloneDraws, listed.size());
  EXPECT_LE(listDraws * 4, aloneDraws) << "the list was not drawn in runs of a texture";
}

// The light map's target holds its pixels in memory: a night battle's frames make it,
// only as large as their part of it, and light it; a day battle, blasts and gunfire
// included, never makes it.
TEST_F(BattleMomentGLTest, OnlyANightBattleMakesAndDrawsTheLightMapTarget) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  ASSERT_FALSE(e.HasTexture("rt_lightmap")) << "made before any battle";
  // The light map (the screen at its scale): how many pixels are darker than the night's
  // own colour, and how many lit well above it.
  struct Light {
    size_t dark = 0, lit = 0, all = 0;
  };
  auto readLightMap = [&e](Light& light) {
    const GTexture9* lightMap = e.FindNamedTexture("rt_lightmap");
    ASSERT_TRUE(lightMap && lightMap->Get()) << "the night battle has no light map";
    std::vector<uint32_t> pixels;
    ASSERT_EQ(e.Device()->ReadPixels(lightMap->Get(),
                                     platform::Rect{0, 0, kLightMapWidth - 1, kLightMapHeight - 1}, &pixels),
              platform::D3D_OK);
    const int32_t* night = GetBattle().scenario->lightMapColour;  // red, green, blue, alpha
    light = Light();
    light.all = pixels.size();
    for (uint32_t p : pixels) {
      bool dark = false, lit = false;
      for (int channel = 0; channel < 3; ++channel) {
        const int level = int(p >> (16 - 8 * channel) & 0xFF);
        dark = dark || level < night[channel] - 16;
        lit = lit || level > night[channel] + 16;
      }
      light.dark += dark;
      light.lit += lit;
    }
  };
  ASSERT_NO_FATAL_FAILURE(StartNightMoment());
  // Its first frame: the target made before anything draws into it, and cleared to the
  // night's colour.
  Light first;
  ASSERT_NO_FATAL_FAILURE(readLightMap(first));
  EXPECT_LT(first.dark, first.all / 10) << "the first frame's light map was not cleared to the night";
  Play(1, 12, "MEDIUM_DUST", true, 12, "moment_night_lit");
  // Only as large as its part of the screen, and a texel more.
  const GTexture9* lightMap = e.FindNamedTexture("rt_lightmap");
  ASSERT_NE(lightMap, nullptr);
  EXPECT_EQ(lightMap->Width(), kLightMapWidth);
  EXPECT_EQ(lightMap->Height(), kLightMapHeight);
  EXPECT_EQ(lightMap->format, platform::Format::X8R8G8B8);
  // The fires, blasts and flashes add light above the night's own colour.
  Light lit;
  ASSERT_NO_FATAL_FAILURE(readLightMap(lit));
  EXPECT_GT(lit.lit, 2000u) << "nothing was lit in the light map";
  EXPECT_LT(lit.dark, lit.all / 10);

  // As a fresh start of the game: no light map, then a day battle.
  e.DeleteTexture("rt_lightmap");
  ASSERT_TRUE(StartAt("desert_pass"));
  Script();
  Play(1, 12, "MEDIUM_DUST", true);
  EXPECT_FALSE(e.HasTexture("rt_lightmap")) << "a day battle made the light map's target";
}

// A lost device takes every target with it, the light map's too, and the game's reset
// does not make it again: the night battle's next frame does, and lights it as before.
TEST_F(BattleMomentGLTest, ANightBattleLightsItsFramesAgainAfterADeviceReset) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  ASSERT_NO_FATAL_FAILURE(StartNightMoment());
  Play(1, 6, "MEDIUM_DUST", true);
  ASSERT_TRUE(e.HasTexture("rt_lightmap"));
  ASSERT_TRUE(GetGame().ResetDevice());
  EXPECT_FALSE(e.HasTexture("rt_lightmap")) << "the reset kept a target of the lost device";
  // The rest of the moment, compared with the picture of the moment played without a reset
  // (the HUD, built again by the first frame after the reset, closed as before).
  Play(7, 7, "MEDIUM_DUST", true);
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.closeHud) h.closeHud();
  Play(8, 12, "MEDIUM_DUST", true, 12, "moment_night_lit");
  const GTexture9* lightMap = e.FindNamedTexture("rt_lightmap");
  ASSERT_TRUE(lightMap && lightMap->Get()) << "the night's frames after the reset have no light map";
  EXPECT_EQ(lightMap->Width(), kLightMapWidth);
  EXPECT_EQ(lightMap->Height(), kLightMapHeight);
}

// A ground blast's smoke, seen from the default zoom in, is drawn whole, as it always
// was. Out beyond it each puff is cut to its cell's shown part, a puff large on screen to
// the outline of it (about half a smoke cell is empty), and the picture stays the same.
TEST_F(BattleMomentGLTest, FarOutLargeSmokePuffsLeaveOutTheEmptyPartOfTheirCells) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    float zoom;
    bool cut;
  };
  const Case cases[] = {{1.5f, false}, {1.0f, false}, {0.75f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    ASSERT_TRUE(StartDesertAt(c.zoom));
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    auto* fire = new GUI_BS_GroundEmitter(12.0f, -1.0f, "groundblast", map.cameraX, map.cameraY);
    GUI_BS_EffectsManager::Instance().Add(fire);
    // A second and a half: the first puffs have turned to smoke and grown.
    for (int frame = 0; frame < 90; ++frame) Step();
    // The smoke quads the next frame draws, whole, on screen: a frame draws the upper
    // effects first, as the last frame left them.
    GUI_BS_GroundHeatEmitter& heat = *fire->heat;
    auto onScreen = [&](const GUI_BS_HeatParticle& p, GVertex q[4]) {
      for (int i = 0; i < 4; ++i) {
        q[i] = p.v[i];
        q[i].x = (p.v[i].x - map.viewLeft) * map.zoom;
        q[i].y = (p.v[i].y - map.viewTop) * map.zoom;
      }
    };
    uint64_t whole = 0, large = 0;
    int smoke = 0;
    for (const GUI_BS_HeatParticle& p : heat.particles) {
      if (!p.alive || !p.visible) continue;
      // The soft glow and the smoke are drawn over the picture, a look and the next
      // cross-fading at either end of a look.
      auto over = [](int stage) { return stage >= HS_SOFT && stage < HS_COUNT ? 1 : 0; };
      const float pr = p.stageProgress;
      const int looks = p.stage == HS_SMOKE ? 1
                        : pr > 0.7f         ? over(p.stage) + over(p.stage + 1)
                        : pr < 0.3f         ? over(p.stage - 1) + over(p.stage)
                                            : over(p.stage);
      if (looks == 0) continue;
      GVertex q[4];
      onScreen(p, q);
      const uint64_t pixels = QuadPixels(q) * uint64_t(looks);
      whole += pixels;
      if (std::hypot(q[1].x - q[0].x, q[1].y - q[0].y) >= 48.0f) large += pixels;
      ++smoke;
    }
    ASSERT_GT(smoke, 20) << "the blast smokes";
    const uint64_t drawn = UpperEffectsPixelsOfNextFrame();
    if (c.cut) {
      ASSERT_GT(large, whole / 2) << "the smoke has large puffs at this zoom";
      EXPECT_GT(drawn, whole / 3) << "the smoke was drawn";
      EXPECT_LT(double(drawn), double(whole - large) + 0.85 * double(large))
          << "the large puffs' empty parts were drawn";
    } else {
      EXPECT_GE(double(drawn), double(whole) * 0.99) << "puffs cut short";
      EXPECT_LE(double(drawn), double(whole) * 1.001) << "the puffs were drawn once";
    }
    // The smoke pass alone, white over black.
    ExpectPassAsItsWholeQuads(heat, 1, 5000, "smoke");
  }
}

// An explosion's smoke puffs, seen from out beyond the default zoom, cover less than
// their whole quads.
TEST_F(BattleMomentGLTest, FarOutBlastSmokeLeavesOutTheEmptyPartOfItsCells) {
  ZT_REQUIRE_GL(gl_);
  GUI_ParticleEmmiterGroup* blast = FarOutBlast(20);
  ASSERT_NE(blast, nullptr);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  const uint64_t drawn = UpperEffectsPixelsOfNextFrame();
  uint64_t whole = 0, puffs = 0;
  for (GUI_ParticleEmmiter* e : blast->emitters) {
    if (!e) continue;
    for (const GUI_BaseParticle& p : e->particles) {
      if (!p.drawn || (p.quad[0].colour >> 24) == 0) continue;
      GVertex q[4];
      for (int i = 0; i < 4; ++i) {
        q[i] = p.quad[i];
        q[i].x = (p.quad[i].x - map.viewLeft) * map.zoom;
        q[i].y = (p.quad[i].y - map.viewTop) * map.zoom;
      }
      whole += QuadPixels(q);
      if (e->blending == 0) puffs += QuadPixels(q);
    }
  }
  ASSERT_GT(puffs, whole / 4) << "the blast smokes";
  EXPECT_GT(drawn, whole / 3) << "the blast was drawn";
  EXPECT_LT(double(drawn), double(whole - puffs) + 0.9 * double(puffs))
      << "the puffs' empty parts were drawn";
}

// Seen from out beyond the default zoom, a blast's hot looks (light added to the picture)
// are cut to the part of their cells that shows, as its smoke is: the lower effects layer
// draws fewer pixels and adds the same light.
TEST_F(BattleMomentGLTest, FarOutFireAddsItsLightOnlyWhereItsArtShows) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_TRUE(StartDesertAt(0.75f));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  auto* fire = new GUI_BS_GroundEmitter(12.0f, -1.0f, "groundblast", map.cameraX, map.cameraY);
  GUI_BS_EffectsManager::Instance().Add(fire);
  for (int frame = 0; frame < 45; ++frame) Step();
  const uint64_t drawn = PixelsOfNextFrame("world 16 effects lower");
  // The hot looks of the frame just drawn, whole, on screen: a look and the next
  // cross-fading at either end of a look.
  GUI_BS_GroundHeatEmitter& heat = *fire->heat;
  uint64_t whole = 0;
  int hot = 0;
  for (const GUI_BS_HeatParticle& p : heat.particles) {
    if (!p.alive || !p.visible) continue;
    auto glows = [](int stage) { return stage >= HS_WHITE && stage <= HS_FLAMES ? 1 : 0; };
    const float pr = p.stageProgress;
    const int looks = p.stage == HS_SMOKE ? 0
                      : pr > 0.7f         ? glows(p.stage) + glows(p.stage + 1)
                      : pr < 0.3f         ? glows(p.stage - 1) + glows(p.stage)
                                          : glows(p.stage);
    if (looks == 0) continue;
    GVertex q[4];
    for (int i = 0; i < 4; ++i) {
      q[i] = p.v[i];
      q[i].x = (p.v[i].x - map.viewLeft) * map.zoom;
      q[i].y = (p.v[i].y - map.viewTop) * map.zoom;
    }
    whole += QuadPixels(q) * uint64_t(looks);
    ++hot;
  }
  ASSERT_GT(hot, 10) << "the blast burns";
  EXPECT_GT(drawn, whole / 4) << "the fire was drawn";
  EXPECT_LT(double(drawn), 0.85 * double(whole)) << "the hot looks' empty parts were drawn";
  // The hot pass alone over black.
  ExpectPassAsItsWholeQuads(heat, 0, 3000, "fire");
}

// A blast's burning particles, seen from out beyond the default zoom, add their light
// only over the part of their cells that shows: fewer pixels, the same light.
TEST_F(BattleMomentGLTest, FarOutBurningBlastParticlesAddTheirLightOnlyWhereTheirArtShows) {
  ZT_REQUIRE_GL(gl_);
  GUI_ParticleEmmiterGroup* blast = FarOutBlast(6);
  ASSERT_NE(blast, nullptr);
  // Held still: each draw below places the same particles.
  GetBattle().paused = true;
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  uint64_t pixels[2] = {0, 0};
  // The group's burning emitters over black: as the game draws them, then whole (at zoom 1
  // in world units scaled onto the screen as the camera does).
  auto read = [&](bool whole) {
    return zt_test::DrawOverBlack([&] {
      const uint64_t before = d->Counters().drawnPixels;
      auto burning = [&] {
        for (GUI_ParticleEmmiter* emitter : blast->emitters)
          if (emitter && emitter->blending == 1) emitter->Draw();
        vb.Flush();
      };
      if (whole)
        DrawWhole(burning);
      else
        burning();
      pixels[whole ? 1 : 0] = d->Counters().drawnPixels - before;
    });
  };
  const std::vector<uint32_t> game = read(false), full = read(true);
  GetBattle().paused = false;
  ASSERT_EQ(full.size(), game.size());
  EXPECT_GT(LitPixels(full), 2000u) << "the blast burns";
  EXPECT_GT(pixels[0], pixels[1] / 4) << "the burning particles were drawn";
  EXPECT_LT(double(pixels[0]), 0.8 * double(pixels[1])) << "the burning particles' empty parts were drawn";
  // Each rim left out adds less than the half level the sum rounds away: however many
  // pile up in the core, a pixel moves by a level at most.
  EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "light of the blast lost with its cut";
}

// Clouds and blast glare are large soft discs: each is drawn over an outline of more
// corners than the octagon round the same texels, which leaves out far more pixels than
// its few more triangles cost. (The pictures are checked against the whole quads above.)
TEST_F(BattleMomentGLTest, CloudsAndGlareFollowTheirRoundEdgesCloserThanAnOctagon) {
  ZT_REQUIRE_GL(gl_);
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // The pixels and triangles of quads queued over their octagons.
  struct Cost {
    uint64_t pixels = 0, triangles = 0;
  };
  auto octagons = [&](CLoadedTexture* texture, const std::vector<std::pair<const GVertex*, int>>& quads) {
    e.BeginScene();
    vb.blendMode = 0;
    vb.SetTexture(texture);
    vb.Flush();
    const platform::FrameCounters before = d->Counters();
    for (const auto& [q, rim] : quads) QueueTightOctagon(q, texture->Texture(), rim);
    vb.Flush();
    const Cost cost{d->Counters().drawnPixels - before.drawnPixels,
                    d->Counters().triangles - before.triangles};
    e.EndScene();
    e.Flip();
    return cost;
  };
  {
    SCOPED_TRACE("clouds over the fight's zoom");
    SIM_Options::Get().SetFloat("CLOUDS", 1.0f);
    ASSERT_TRUE(StartAt("river_fords"));
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = 0.65f;
    Step();
    Cost drawn;
    drawn.pixels = CloudPixelsOfNextFrame(&drawn.triangles);
    GUI_BS_Atmosphere& sky = GUI_BS_Atmosphere::Instance();
    ASSERT_TRUE(sky.texture && sky.texture->Texture());
    // Each cloud's octagon round the texels its strength shows (the rim of 2.4 levels).
    std::vector<std::pair<const GVertex*, int>> quads;
    for (const auto& c : sky.clouds)
      if (c->quad.IsOnScreen())
        quads.emplace_back(c->quad.v, UnseenTexelAlpha(float(c->quad.v[0].colour >> 24) / 255.0f, 2.4f));
    ASSERT_GT(quads.size(), 3u);
    const Cost octagon = octagons(sky.texture, quads);
    EXPECT_GT(drawn.pixels, octagon.pixels / 2) << "the clouds were drawn";
    EXPECT_LT(double(drawn.pixels), 0.97 * double(octagon.pixels)) << "the clouds' octagons were drawn";
    EXPECT_LE(drawn.triangles, octagon.triangles + 20 * quads.size()) << "too many corners";
  }
  {
    SCOPED_TRACE("glares at full strength and fading");
    ASSERT_TRUE(StartAt("river_fords"));
    GUI_BS_BlastGlare::Spawn(90.0f, 500.0f, 0, cx - 220.0f, cy - 60.0f);
    for (int i = 0; i < 18; ++i) Step();
    GUI_BS_BlastGlare::Spawn(70.0f, 600.0f, 0, cx + 180.0f, cy + 40.0f);
    for (int i = 0; i < 8; ++i) Step();
    Cost drawn;
    drawn.pixels = UpperEffectsPixelsOfNextFrame();
    for (const BattleFrameTrace::Entry& entry : GetBattleFrameTrace().entries)
      if (entry.name == "world 24 effects upper: gathered") drawn.triangles += entry.triangles;
    std::vector<std::pair<const GVertex*, int>> quads;
    CLoadedTexture* texture = nullptr;
    for (GUI_BS_RenderObject* o : GUI_BS_EffectsManager::Instance().allEffects)
      if (auto* g = dynamic_cast<GUI_BS_BlastGlare*>(o)) {
        texture = g->sprite.texture;
        // The rim a glare of its strength hides (a level).
        const int rim = UnseenTexelAlpha(float(g->shownAlpha) / 255.0f, 1.0f);
        for (const CTexturedSprite& q : g->sprite.quads)
          if (q.IsOnScreen()) quads.emplace_back(q.v, rim);
      }
    ASSERT_TRUE(texture && texture->Texture());
    ASSERT_EQ(quads.size(), 8u) << "two glares of four quarters on screen";
    const Cost octagon = octagons(texture, quads);
    EXPECT_GT(drawn.pixels, octagon.pixels / 2) << "the glares were drawn";
    EXPECT_LT(double(drawn.pixels), 0.95 * double(octagon.pixels)) << "the glares' octagons were drawn";
    EXPECT_LE(drawn.triangles, octagon.triangles + 20 * quads.size()) << "too many corners";
  }
}

// Drifting smoke, strong and faint: each puff and its shadow leave out the rim their
// strength hides, and the picture is the one their whole quads give.
TEST_F(BattleMomentGLTest, FaintDriftingSmokeLeavesOutTheRimItsStrengthHides) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_TRUE(StartAt("desert_pass"));
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.65f;
  map.UpdateViewRect();
  Step();
  SIM_Options::Get().SetFloat("SHADOWS", 1.0f);
  GUI_BS_DriftingSmoke& smoke = GUI_BS_DriftingSmoke::Instance();
  smoke.Clear();
  // A row of puffs from strong to faint, still (no drift, no growth).
  const float strengths[] = {1.0f, 0.6f, 0.3f, 0.15f, 0.08f};
  for (int i = 0; i < 5; ++i) {
    GUI_BS_HeatParticle p;
    p.x = map.cameraX - 400.0f + 200.0f * float(i);
    p.y = map.cameraY;
    p.size = 90.0f;
    p.lifeAlpha = strengths[i];
    p.lifetime = 1000.0f;
    p.angle = 30.0f * float(i);
    p.smokeCell = 8 + 2 * i;
    ASSERT_TRUE(smoke.AddFromParticle(p, 0.0f));
  }
  const uint64_t drawn = PixelsOfNextFrame("world 31 drifting smoke");
  ASSERT_TRUE(smoke.texture && smoke.texture->Texture());
  platform::Texture* sheet = smoke.texture->Texture();
  D3DEngine& e = GetRenderDevice();
  platform::Device* d = e.Device();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Every puff and shadow over the octagon round all its texels (no rim left out), or
  // whole, as placed by the frame just drawn.
  auto queue = [&](bool whole) {
    vb.SetTexture(smoke.texture);
    vb.Flush();
    d->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(1.8f));
    for (const GUI_BS_DriftingSmokeSprite& s : smoke.sprites)
      if (s.active) whole ? vb.AddVertices(s.shadow.v, 4) : QueueTightOctagon(s.shadow.v, sheet, 0, 1.8f);
    vb.Flush();
    d->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(0.0f));
    for (const GUI_BS_DriftingSmokeSprite& s : smoke.sprites)
      if (s.active) whole ? vb.AddVertices(s.smoke.v, 4) : QueueTightOctagon(s.smoke.v, sheet, 0);
    vb.Flush();
  };
  e.BeginScene();
  vb.blendMode = 0;
  const uint64_t before = d->Counters().drawnPixels;
  queue(false);
  const uint64_t outlines = d->Counters().drawnPixels - before;
  e.EndScene();
  e.Flip();
  EXPECT_GT(drawn, outlines / 2) << "the smoke was drawn";
  EXPECT_LT(double(drawn), 0.95 * double(outlines)) << "the rims the smoke's strength hides were drawn";
  // The game's pass, then the whole quads, over grey: the white smoke lightens it and
  // the black shadow darkens it.
  const std::vector<uint32_t> game = zt_test::DrawOver(0xFF808080u, [&] { smoke.Draw(); });
  const std::vector<uint32_t> full = zt_test::DrawOver(0xFF808080u, [&] { queue(true); });
  ASSERT_EQ(full.size(), game.size());
  size_t lighter = 0, darker = 0;
  for (uint32_t p : full) {
    lighter += (p & 0xFFu) > 0x84u ? 1 : 0;
    darker += (p & 0xFFu) < 0x7Cu ? 1 : 0;
  }
  EXPECT_GT(lighter, 4000u) << "the smoke shows";
  EXPECT_GT(darker, 2000u) << "the shadows show";
  EXPECT_EQ(PixelsDiffering(full, game, 1), 0u) << "pixels of the smoke or its shadow lost with a rim";
  smoke.Clear();
}

}  // namespace
