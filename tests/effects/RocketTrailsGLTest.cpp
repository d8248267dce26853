// A missile's smoke trail drawn by its manager on the OpenGL device under a virtual
// display, against every one of its puffs drawn whole: out beyond the default zoom the
// trail costs a fraction of the triangles and of the pixels and looks the same, with no
// gap in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "battle/Battle.h"
#include "battle/Gameplay.h"
#include "battle/MissileLauncher.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleScreenFixture.h"
#include "effects/RocketTrails.h"
#include "engine/D3DEngine.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "platform/Device.h"
#include "support/GLBattleScreenTest.h"
#include "support/GLTestSupport.h"

namespace {

// The brightest channel of each pixel.
std::vector<int> Brightness(const std::vector<uint32_t>& argb) {
  std::vector<int> out(argb.size());
  for (size_t i = 0; i < argb.size(); ++i)
    out[i] = std::max({int(argb[i] >> 16 & 0xFF), int(argb[i] >> 8 & 0xFF), int(argb[i] & 0xFF)});
  return out;
}

class RocketTrailsGLTest : public zt_test::GLBattleScreenTest {
 protected:
  void SetUp() override {
    zt_test::GLScreenSetup s;
    s.title = "Zentrak rocket trail test";
    s.ownClock = true;
    s.textureFolders = {"data/scenarios"};
    s.shaders = true;
    s.pinFrameRatio = true;
    // The test's clock stands still between frames: a paced present would wait on it.
    s.framePacing = false;
    OpenScreen(s);
  }
  void TearDown() override {
    if (trail) trail->missile = nullptr;  // the missile lives in the fixture
    for (auto& t : GUI_BS_RocketTrailManager::Instance().trails) t->missile = nullptr;
    GUI_BS_RocketTrailManager::Instance().Clear();
    GLBattleScreenTest::TearDown();
  }
  SIM_Missile missile;
  GUI_BS_RocketTrail* trail = nullptr;
  std::vector<SIM_Missile> flying;  // the battle-frame case's missiles
};

// The bench's fight is seen at zoom 0.653. A trail there is drawn with a third of the
// triangles or fewer, young, old or fading, shading half the pixels its whole puffs shade
// or fewer (a third, older), and every pixel its whole puffs light clearly is lit; the
// trail is as wide and as bright. From the default zoom in every puff is drawn whole, as
// before.
TEST_F(RocketTrailsGLTest, FarOutATrailCostsAFractionOfItsTrianglesAndLooksTheSame) {
  ZT_REQUIRE_GL(gl_);
  struct Case {
    float zoom;
    int frames;          // drawn after the missile's flight: the puffs age and fade
    double mostOfWhole;  // the game's triangles against its whole puffs'
    double mostPixels;   // the pixels it shades against its whole puffs'
  } cases[] = {
      {0.653f, 0, 0.3, 0.5},
      {0.653f, 90, 0.3, 0.35},
      // Fading, then all but gone.
      {0.653f, 130, 0.3, 0.35},
      {0.653f, 180, 0.3, 0.35},
      {1.0f, 30, 1.0, 1.0},
  };
  ASSERT_TRUE(battlescreen_test::StartShippedBattle("desert_pass"));
  GetBattle().frameStep = 16.0f;
  GetBattle().paused = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.frames << " frames later");
    GUI_BS_RocketTrailManager& manager = GUI_BS_RocketTrailManager::Instance();
    manager.Clear();
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = c.zoom;
    map.cameraX = map.centreX = 1000.0f;
    map.cameraY = map.centreY = 1000.0f;
    map.UpdateViewRect();
    // A missile flying left and a little down across the view, along a gentle curve.
    missile = SIM_Missile();
    missile.alive = true;
    missile.heading = 250.0f;
    missile.x = map.viewLeft + 0.85f * (map.viewRight - map.viewLeft);
    missile.y = map.viewTop + 0.35f * (map.viewBottom - map.viewTop);
    trail = manager.GetFreeTrail();
    trail->Start(&missile);
    uint64_t triangles = 0;
    for (int frame = 1; frame <= 30 + c.frames; ++frame) {
      if (frame <= 30) {
        const float h = missile.heading * 3.14159265f / 180.0f;
        missile.x += 12.0f * std::sin(h);
        missile.y -= 12.0f * std::cos(h);
        trail->Advance(12.0f);
        missile.heading += 1.0f;
      } else {
        missile.alive = false;
      }
      D3DEngine& e = GetRenderDevice();
      e.BeginScene();
      manager.Draw();
      e.EndScene();
      e.Flip();
    }
    // The frame as the game draws it, then every live puff in view drawn whole.
    const std::vector<uint32_t> game = zt_test::DrawOverBlack([&] { manager.Draw(); }, &triangles);
    const uint64_t pixels = GetRenderDevice().Device()->LastFrameCounters().drawnPixels;
    uint64_t wholeTriangles = 0;
    int shown = 0;
    const std::vector<uint32_t> whole = zt_test::DrawOverBlack(
        [&] {
          GVertexBuffer& vb = GetGlobalVertexBuffer();
          vb.SetTexture(manager.texture);
          for (const SmokePuff& p : trail->puffs) {
            if (!p.alive || !p.InView()) continue;
            SmokePuff own = p;
            GVertex q[4] = {p.quad[0], p.quad[1], p.quad[2], p.quad[3]};
            own.quad = q;
            own.spanX = own.spanY = 0.0f;
            own.Shape();
            vb.AddVertices(q, 4);
            ++shown;
          }
        },
        &wholeTriangles);
    const uint64_t wholePixels = GetRenderDevice().Device()->LastFrameCounters().drawnPixels;
    ASSERT_GT(shown, 60) << "the trail has its puffs";
    EXPECT_LE(double(triangles), c.mostOfWhole * double(wholeTriangles) + 1.0)
        << triangles << " triangles against " << wholeTriangles << " for its whole puffs";
    EXPECT_LE(double(pixels), c.mostPixels * double(wholePixels) + 1.0)
        << pixels << " pixels shaded against " << wholePixels << " for its whole puffs";
    const std::vector<int> g = Brightness(game), w = Brightness(whole);
    uint64_t litWhole = 0, litGame = 0, dark = 0;
    double sumWhole = 0.0, sumGame = 0.0;
    for (size_t i = 0; i < g.size(); ++i) {
      litWhole += w[i] > 24;
      litGame += g[i] > 24;
      sumWhole += w[i];
      sumGame += g[i];
      // Clearly lit by the whole puffs, all but black in the game's drawing: a gap.
      dark += w[i] > 64 && g[i] < 16;
    }
    ASSERT_GT(litWhole, 600u) << "the trail shows";
    // A few lumps of puffs standing out of the trail's side may be smoothed away.
    EXPECT_LE(dark, litWhole / 20) << "pixels of the trail left dark";
    EXPECT_NEAR(double(litGame) / double(litWhole), 1.0, 0.12) << "the trail as wide";
    EXPECT_NEAR(sumGame / sumWhole, 1.0, 0.12) << "the trail as bright";
    trail->missile = nullptr;
  }
}

// The battle's own frame, seen as the bench's fight is (zoom 0.653): a dozen missiles fly
// gentle curves of different turns, and the rocket-trail layer draws their trails with a
// tenth of the triangles their puffs would take drawn whole, or fewer.
TEST_F(RocketTrailsGLTest, InTheBattlesFrameFarOutTrailsTakeATenthOfTheirPuffsTriangles) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_TRUE(battlescreen_test::StartShippedBattle("desert_pass"));
  GetBattle().paused = false;
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = map.targetZoom = 0.653f;
  map.cameraX = map.centreX = 1000.0f;
  map.cameraY = map.centreY = 1000.0f;
  map.UpdateViewRect();
  GUI_BS_RocketTrailManager& manager = GUI_BS_RocketTrailManager::Instance();
  manager.Clear();
  flying.assign(12, SIM_Missile());
  std::vector<GUI_BS_RocketTrail*> trails;
  for (size_t i = 0; i < flying.size(); ++i) {
    SIM_Missile& m = flying[i];
    m.alive = true;
    m.heading = 250.0f + 10.0f * float(i % 3);
    m.x = map.viewLeft + 0.85f * (map.viewRight - map.viewLeft);
    m.y = map.viewTop + (0.1f + 0.07f * float(i)) * (map.viewBottom - map.viewTop);
    trails.push_back(manager.GetFreeTrail());
    trails.back()->Start(&m);
  }
  BattleFrameTrace& trace = GetBattleFrameTrace();
  for (int frame = 1; frame <= 45; ++frame) {
    for (size_t i = 0; i < flying.size(); ++i) {
      SIM_Missile& m = flying[i];
      const float h = m.heading * 3.14159265f / 180.0f;
      m.x += 12.0f * std::sin(h);
      m.y -= 12.0f * std::cos(h);
      trails[i]->Advance(12.0f);
      m.heading += 0.25f * float(i % 5);
    }
    trace.enabled = frame == 45;
    ModeFrame(16'000'000);
  }
  trace.enabled = false;
  uint64_t triangles = 0;
  bool found = false;
  for (const BattleFrameTrace::Entry& entry : trace.entries)
    if (entry.name == "world 27 rocket trails") {
      triangles += entry.triangles;
      found = true;
    }
  ASSERT_TRUE(found) << "the frame drew its rocket-trail layer";
  int shown = 0;
  for (GUI_BS_RocketTrail* t : trails)
    for (const SmokePuff& p : t->puffs) shown += p.alive && p.InView() ? 1 : 0;
  ASSERT_GT(shown, 1000) << "the trails have their puffs in view";
  EXPECT_GT(triangles, 2u * flying.size()) << "every trail was drawn";
  EXPECT_LE(double(triangles), 0.1 * 2.0 * double(shown))
      << triangles << " triangles for " << flying.size() << " trails of " << shown << " puffs";
  // Each trail a few straight stretches: the width its groups wobble by breaks none.
  EXPECT_LE(double(triangles), 9.0 * double(flying.size()))
      << triangles << " triangles for " << flying.size() << " trails";
}

}  // namespace
