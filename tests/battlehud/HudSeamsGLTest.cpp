// The HUD as the player reaches it through the battle screen under a (virtual) display:
// U hides the deployment strip and a hidden strip takes no clicks; a unit under the
// resting mouse shows its tooltip, fading in over the frames; a burst of damage numbers on
// one unit stands in lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleUnit.h"
#include "battle/Gameplay.h"
#include "battlehud/BattleHud.h"
#include "battlehud/DeploymentDropper.h"
#include "battlehud/UnitOverlays.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleScreenFixture.h"
#include "battlescreen/UnitSceneFixture.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/InputManager.h"
#include "gui/Tooltip.h"
#include "platform/Image.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "support/GLBattleScreenTest.h"
#include "support/GLTestSupport.h"
#include "support/TestSupport.h"

namespace {

class HudSeamsGLTest : public zt_test::GLBattleScreenTest {
 protected:
  void SetUp() override {
    zt_test::GLScreenSetup s;
    s.title = "Zentrak HUD test";
    s.ownClock = true;
    const std::string pictures = zt_test::UserDir() + "/designtextures";
    std::filesystem::create_directories(pictures);
    UserFolders()[USERFOLDER_DESIGNTEXTURES] = pictures;
    s.textureFolders = {pictures};
    s.fontsAndFrames = true;
    s.seedRandom = true;
    OpenScreen(s);
  }
  void TearDown() override {
    GetBattleViewFlags().showHud = true;
    zt_test::GLBattleScreenTest::TearDown();
  }
  void Frame() { ModeFrame(20'000'000); }
  void MouseAt(float x, float y) {
    GetInputManager().x = static_cast<int>(x);
    GetInputManager().y = static_cast<int>(y);
  }
  void Click(float x, float y) {
    MouseAt(x, y);
    Frame();  // the windows see the mouse first
    GetGame().CurrentMode->OnLeftDown();
  }
  // One traced frame: the pixels the tooltip pass drew.
  uint64_t TooltipPixels() {
    BattleFrameTrace& trace = GetBattleFrameTrace();
    trace.enabled = true;
    Frame();
    trace.enabled = false;
    uint64_t pixels = 0;
    for (const BattleFrameTrace::Entry& e : trace.entries)
      if (e.name.find("tooltips") != std::string::npos) pixels += e.pixels;
    return pixels;
  }
  // The frame as the player sees it, kept for looking at.
  void Keep(const std::string& name) {
    DrawMode();
    std::vector<uint32_t> pixels;
    ASSERT_EQ(GetRenderDevice().Device()->ReadPixels(nullptr, platform::Rect{0, 0, 1024, 768}, &pixels),
              platform::D3D_OK);
    platform::WriteImageFile(zt_test::BuildDir() + "/hudseams_" + name + ".png",
                             platform::ImageFileFormat::PNG, 1024, 768, pixels);
    GetRenderDevice().Flip();
  }
};

TEST_F(HudSeamsGLTest, UHidesTheDeploymentStripAndAHiddenStripTakesNoClicks) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NE(battlescreen_test::StartShippedBattle("river_fords"), nullptr);
  GetGameplay().supplies = 20000.0f;
  MouseAt(512, 300);
  Frame();
  GUI_BS_Deployment* window = GetOpenDeploymentWindow();
  ASSERT_NE(window, nullptr);
  int enabled = -1;
  for (size_t i = 0; i < window->icons.size() && enabled < 0; ++i)
    if (window->icons[i].enabled && window->icons[i].design) enabled = static_cast<int>(i);
  ASSERT_GE(enabled, 0);
  ASSERT_LT(enabled, window->VisibleCount());
  const float ix = window->left + 16.0f + GUI_BS_Deployment::kIconSize * (enabled + 0.5f);
  const float iy = window->top + 6.0f + GUI_BS_Deployment::kIconSize * 0.5f;
  GUI_BS_DeploymentDropper& dropper = GUI_BS_DeploymentDropper::Instance();
  const float supplies = GetGameplay().supplies;

  GetGame().CurrentMode->OnChar('u');
  ASSERT_FALSE(GetBattleViewFlags().showHud);
  EXPECT_FALSE(window->visible) << "U hides the strip itself, not only its drawing";
  Click(ix, iy);
  EXPECT_FALSE(dropper.HoldsUnits()) << "a click where a hidden icon was started a placement";
  EXPECT_EQ(GetGameplay().supplies, supplies) << "nothing was bought";
  MouseAt(512, 300);
  Frame();
  Keep("hud_hidden");

  GetGame().CurrentMode->OnChar('U');
  ASSERT_TRUE(GetBattleViewFlags().showHud);
  EXPECT_TRUE(window->visible);
  Click(ix, iy);
  EXPECT_TRUE(dropper.HoldsUnits()) << "the shown strip takes the click again";
  dropper.CancelDrop();
}

TEST_F(HudSeamsGLTest, AUnitUnderTheRestingMouseShowsItsTooltipFadingIn) {
  ZT_REQUIRE_GL(gl_);
  SIM_Scenario* scenario = battlescreen_test::StartShippedBattle("river_fords");
  ASSERT_NE(scenario, nullptr);
  SIM_Battle& battle = GetBattle();
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float cx = map.mapWidth / 2, cy = map.mapHeight / 2;
  map.zoom = map.targetZoom = std::max(map.minZoom, 1.0f);
  map.centreX = cx;
  map.centreY = cy;
  SIM_UnitDesign* tank = battlescreen_test::PlayerDesign("Bulwark Battle Tank");
  ASSERT_NE(tank, nullptr);
  SIM_BattleUnit* own = battlescreen_test::PlaceUnit(tank, battle.playerArmy, cx - 150, cy, 90);
  ASSERT_NE(own, nullptr);
  own->damageReduction = 0.25f;  // dug in: the cover line
  // An attacker's unit shows the victory points it is worth.
  SIM_BattleUnit* enemy = battlescreen_test::PlaceUnit(tank, battle.opponentArmy, cx + 150, cy, 270);
  ASSERT_NE(enemy, nullptr);
  const int32_t enemySide = battle.opponentArmy->side;
  battle.opponentArmy->side = SIDE_ATTACKER;
  MouseAt(20, 300);
  Frame();
  battle.playerDefends = false;
  GetBattleScreen().StartFighting();
  Frame();
  battle.SetPaused(true);

  struct Case {
    const char* name;
    SIM_BattleUnit* unit;
    const char* line;  // a line the tooltip must hold
  } cases[] = {{"own tank", own, "25%"}, {"enemy attacker", enemy, "Victory Points: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* visual = dynamic_cast<GUI_BS_Unit*>(c.unit->visual.get());
    ASSERT_NE(visual, nullptr);
    MouseAt((c.unit->x - map.viewLeft) * map.zoom, (c.unit->y - map.viewTop) * map.zoom);
    // The mouse has only just come: nothing yet.
    GetInputManager().stillCounter = 0;
    EXPECT_EQ(TooltipPixels(), 0u) << "the tooltip showed before the mouse rested";
    // Rested past the delay: it fades in over four frames.
    GetInputManager().stillCounter = GUI_BS_Unit::kTooltipDelay + 1;
    const uint64_t first = TooltipPixels();
    EXPECT_GT(first, 0u) << "the hovered unit's tooltip is not drawn";
    ASSERT_NE(visual->tooltip, nullptr);
    EXPECT_FLOAT_EQ(visual->tooltip->alpha, 0.25f);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FLOAT_EQ(visual->tooltip->alpha, 1.0f);
    EXPECT_EQ(visual->tooltip->Lines(), visual->tooltipLines);
    ASSERT_GE(visual->tooltipLines.size(), 2u);
    EXPECT_EQ(visual->tooltipLines.front(), tank->guiName);
    bool found = false;
    for (const std::string& line : visual->tooltipLines)
      found = found || line.find(c.line) != std::string::npos;
    EXPECT_TRUE(found) << c.line;
    Keep(std::string("tooltip_") + (c.unit == own ? "own" : "enemy"));
    // With the HUD hidden no tooltip is drawn; the mouse moved off, it is gone.
    GetBattleViewFlags().showHud = false;
    EXPECT_EQ(TooltipPixels(), 0u);
    GetBattleViewFlags().showHud = true;
    MouseAt(20, 300);
    EXPECT_EQ(TooltipPixels(), 0u) << "the tooltip stayed after the mouse left";
  }
  battle.opponentArmy->side = enemySide;
}

// Four hits on one tank in one frame (a burst, and the shares of a hit) stand one line
// apart over it instead of one unreadable pile; kept as a picture to look at.
TEST_F(HudSeamsGLTest, ABurstOfDamageNumbersStandsInLinesOverItsUnit) {
  ZT_REQUIRE_GL(gl_);
  ASSERT_NE(battlescreen_test::StartShippedBattle("river_fords"), nullptr);
  SIM_Battle& battle = GetBattle();
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float cx = map.mapWidth / 2, cy = map.mapHeight / 2;
  map.zoom = map.targetZoom = std::max(map.minZoom, 1.0f);
  map.centreX = cx;
  map.centreY = cy;
  SIM_BattleUnit* tank = battlescreen_test::PlaceUnit(battlescreen_test::PlayerDesign("Bulwark Battle Tank"),
                                                      battle.playerArmy, cx, cy, 90);
  ASSERT_NE(tank, nullptr);
  BattleViewFlags& flags = GetBattleViewFlags();
  flags.showDamage = true;
  MouseAt(20, 300);
  Frame();
  GetBattleScreen().StartFighting();
  Frame();
  battle.SetPaused(true);
  GUI_BS_DamageFeedbackPool& pool = GUI_BS_DamageFeedbackPool::Instance();
  pool.Clear();
  for (int k = 0; k < 4; ++k) pool.Add(tank, 5.0f + 7.0f * float(k), k % 3, 0.0f, 0.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(pool.records[size_t(k)].lane, k);
  Frame();
  Keep("damage_burst");
  pool.Clear();
  flags.showDamage = false;
}

}  // namespace
