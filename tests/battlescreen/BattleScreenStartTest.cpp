// The battle screen's own start and input, driven as the game drives it: the scenario's
// battle music, the defender's tutorial pages, the right click that reaches a building's
// menu, and the Escape chain through the design loader and the statistics dialog.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameModes.h"
#include "app/Sounds.h"
#include "app/Tutorial.h"
#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/CollisionGrid.h"
#include "battlehud/BattleHud.h"
#include "battlehud/BuildingMenu.h"
#include "battlehud/DeploymentDropper.h"
#include "battlehud/StatsDialog.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/UnitSceneFixture.h"
#include "engine/InputManager.h"
#include "gui/Buttons.h"
#include "gui/ConfirmDialog.h"
#include "gui/WindowOrder.h"
#include "simdata/MapSquare.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"
#include "support/FakeSoundEngine.h"
#include "support/NullDeviceFixture.h"
#include "support/Scenarios.h"
#include "unitdesign/UnitDesigner.h"

namespace {

using namespace battlescreen_test;

class BattleScreenStartTest : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    zt_test::NullDeviceTest::SetUp();
    auto engine = std::make_unique<FakeSoundEngine>();
    fake = engine.get();
    ReplaceSounds(std::make_unique<GUI_Sounds>(std::move(engine)));
    GetTutorial().Load();
  }
  void TearDown() override {
    GUI_TutorialWindow::CloseAll();
    CloseRCMenu();
    zt_test::NullDeviceTest::TearDown();
  }
  // The screen position of a unit at the current camera.
  static void MouseOver(const SIM_BattleUnit* u) {
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    GUI_InputManager& in = GetInputManager();
    in.x = static_cast<int>((u->x - map.viewLeft) * map.zoom);
    in.y = static_cast<int>((u->y - map.viewTop) * map.zoom);
  }
  bool Played(const std::string& file) const {
    for (const auto& kv : fake->sounds)
      if (kv.second.file == file) return true;
    return false;
  }
  FakeSoundEngine* fake = nullptr;
};

TEST_F(BattleScreenStartTest, TheScenariosBattleMusicPlaysWhenTheScreenStarts) {
  SIM_Scenario* scenario = StartShippedBattle("river_fords");
  ASSERT_NE(scenario, nullptr);
  ASSERT_EQ(scenario->music, "ztk_battle1.ogg");
  EXPECT_EQ(GetSounds().CurrentMusicName(), "battles/ztk_battle1.ogg");
  EXPECT_TRUE(Played("data/sounds/music/battles/ztk_battle1.ogg"));
  // Quitting to the browser goes back to the menu music.
  GUI_BattleScreen::OnQuitConfirmed(0);
  EXPECT_EQ(GetSounds().CurrentMusicName(), "ztk_menus.ogg");
}

TEST_F(BattleScreenStartTest, ADefenderIsShownTheDeploymentPagesAnAttackerIsNot) {
  for (const bool defends : {false, true}) {
    SCOPED_TRACE(defends ? "defending" : "attacking");
    ASSERT_NE(StartShippedBattle("river_fords", defends), nullptr);
    EXPECT_EQ(GetTutorial().IsSeen("BATTLE_DEFEND1"), defends);
    EXPECT_EQ(GUI_TutorialWindow::OpenWindows().empty(), !defends);
  }
}

// A new player's route network starts hidden (the option is off until toggled), so the
// first deployment page, which tells the defender to place guns by the routes, names the
// key that shows them; that key, pressed once the page is read, shows them.
TEST_F(BattleScreenStartTest, TheFirstDeploymentPageNamesTheKeyThatShowsTheRoutes) {
  GetTutorial().Reset();
  SIM_Options::Get().SetFloat("OPTIONS_SHOW_PATHS", 0.0f);
  const TutorialPage* page = GetTutorial().FindPage("BATTLE_DEFEND1");  // not yet seen
  ASSERT_NE(page, nullptr);
  const std::string text = page->text;
  const size_t at = text.find("Press ");
  ASSERT_NE(at, std::string::npos) << "the page names no key: " << text;
  const char key = text[at + 6];
  ASSERT_EQ(text.find(" to show the routes", at), at + 7) << text;
  ASSERT_NE(StartShippedBattle("river_fords", true), nullptr);
  GUI_BattleScreen& screen = GetBattleScreen();
  ASSERT_FALSE(GetBattleViewFlags().showPaths) << "a new player's routes are hidden";
  bool read = false;
  for (GUI_TutorialWindow* w : GUI_TutorialWindow::OpenWindows())
    if (w->Page() == page && w->OKButton()) {
      w->OKButton()->Click();
      read = true;
      break;
    }
  ASSERT_TRUE(read) << "the page did not show";
  GetWindowOrder().FlushDeleted();
  screen.OnChar(key);
  EXPECT_TRUE(GetBattleViewFlags().showPaths) << "key " << key;
  screen.OnChar(key);  // and the option is left as the player found it
}

// Each deployment page of a defence shows once, however the player holds, drops and
// puts back units before, during and after it, and fighting the same battle again does
// not bring it back.
TEST_F(BattleScreenStartTest, EachDeploymentPageShowsOnceWhileUnitsAreHeldAndDropped) {
  GetTutorial().Reset();
  SIM_Scenario* scenario = zt_test::FindScenario("river_fords");
  ASSERT_NE(scenario, nullptr);
  std::map<std::string, std::set<int>> shown;  // page name -> the windows that showed it
  GUI_BattleScreen& screen = GetBattleScreen();
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      screen.Process();
      screen.Draw();
      GetWindowOrder().FlushDeleted();
      for (GUI_TutorialWindow* w : GUI_TutorialWindow::OpenWindows())
        if (w->visible && w->Page()) shown[w->Page()->name].insert(w->Id());
    }
  };
  auto start = [&] {
    ASSERT_NE(StartShippedBattle("river_fords", true), nullptr);
    frames(3);
  };
  auto ok = [&](const char* page) {
    for (GUI_TutorialWindow* w : GUI_TutorialWindow::OpenWindows())
      if (w->Page() && w->Page()->name == page && w->OKButton()) {
        w->OKButton()->Click();
        break;
      }
    frames(2);
  };
  // The player's hand: a card of the strip picked, a drop on a defender square, a right
  // click that puts the unit back.
  auto hold = [&] {
    GUI_BS_Deployment* strip = GetOpenDeploymentWindow();
    ASSERT_NE(strip, nullptr);
    for (size_t i = 0; i < strip->icons.size(); ++i) {
      if (!strip->icons[i].design) continue;
      strip->ScrollTo(static_cast<int>(i));
      const int at = static_cast<int>(i) - strip->scroll;
      const float x = strip->left + 16 + (at + 0.5f) * GUI_BS_Deployment::kIconSize;
      const float y = strip->top + 6 + GUI_BS_Deployment::kIconSize / 2.0f;
      GetInputManager().x = x;
      GetInputManager().y = y;
      screen.OnLeftDown();
      break;
    }
    frames(3);
  };
  size_t next = 0;
  auto drop = [&] {
    std::vector<SIM_MapSquare*> squares;
    for (const auto& sq : scenario->grid)
      if (sq && sq->defenderFlag && sq->kind != SIM_MapSquare::KIND_EMPLACEMENT &&
          (!sq->occupant || !sq->occupant->occupant))
        squares.push_back(sq.get());
    ASSERT_FALSE(squares.empty());
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    SIM_MapSquare* sq = squares[next++ % squares.size()];
    GetInputManager().x = (sq->centreX - map.viewLeft) * map.zoom;
    GetInputManager().y = (sq->centreY - map.viewTop) * map.zoom;
    screen.OnLeftDown();
    frames(3);
  };
  auto putBack = [&] {
    screen.OnRightDown();
    frames(3);
  };

  start();
  ASSERT_EQ(shown["BATTLE_DEFEND1"].size(), 1u);
  const size_t units = GetBattle().playerArmy->allUnits.size();
  hold();
  EXPECT_FALSE(GUI_BS_DeploymentDropper::Instance().HoldsUnits()) << "the first page holds every button";
  ok("BATTLE_DEFEND1");
  ASSERT_EQ(shown["BATTLE_DEFEND3"].size(), 1u);
  // Asked for again (by a second event) a seen page stays where it is.
  EXPECT_FALSE(GetTutorial().Trigger("BATTLE_DEFEND3"));
  hold();
  EXPECT_TRUE(GUI_BS_DeploymentDropper::Instance().HoldsUnits());
  drop();
  EXPECT_GT(GetBattle().playerArmy->allUnits.size(), units) << "nothing was dropped";
  hold();
  putBack();
  hold();
  drop();
  hold();
  ok("BATTLE_DEFEND3");  // closed while a unit is held
  drop();
  hold();
  putBack();
  start();  // the same battle fought again
  hold();
  drop();
  GetBattle().Begin();
  hold();
  drop();
  frames(20);
  EXPECT_EQ(shown["BATTLE_DEFEND1"].size(), 1u);
  EXPECT_EQ(shown["BATTLE_DEFEND3"].size(), 1u);
  EXPECT_TRUE(GUI_TutorialWindow::OpenWindows().empty());
}

TEST_F(BattleScreenStartTest, ARightClickOnAFinishedOwnBuildingOpensItsMenu) {
  ASSERT_NE(StartShippedBattle("river_fords"), nullptr);
  SIM_Battle& battle = GetBattle();
  battle.Begin();
  UnitScene scene = PlaceBothSides(1150.0f, 600.0f);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.zoom = 1.0f;
  map.cameraX = 1150.0f;
  map.cameraY = 600.0f;
  map.UpdateViewRect();
  SIM_BattleUnit* tower = scene.player[2];
  SIM_BattleUnit* enemyTower = scene.enemy[2];
  ASSERT_NE(tower, nullptr);
  ASSERT_NE(enemyTower, nullptr);
  GUI_BattleScreen& screen = GetBattleScreen();
  struct Case {
    const char* what;
    SIM_BattleUnit* unit;
    int state;
    bool opens;
  } cases[] = {
      {"own building, finished", tower, US_ACTIVE, true},
      {"own building being built", tower, US_UNDER_CONSTRUCTION, false},
      {"own building being taken down", tower, US_DEMOLISHING, false},
      {"the enemy's building", enemyTower, US_ACTIVE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseRCMenu();
    GetWindowOrder().FlushDeleted();
    c.unit->state = c.state;
    MouseOver(c.unit);
    screen.OnRightDown();
    EXPECT_EQ(GetOpenRCMenu() != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(GetOpenRCMenu()->building, c.unit);
    }
    c.unit->state = US_ACTIVE;
  }
}

TEST_F(BattleScreenStartTest, EscapeClosesTheDesignLoaderThenTheStatisticsBeforeAskingToQuit) {
  ASSERT_NE(StartShippedBattle("river_fords"), nullptr);
  GUI_BattleScreen& screen = GetBattleScreen();
  new GUI_BS_Stats();
  new GUI_UD_DesignLoader({"*.txt"});
  ASSERT_NE(GetOpenStatsDialog(), nullptr);
  ASSERT_NE(GetUDDesignLoader(), nullptr);
  screen.OnKeyDown(GUI_BattleScreen::kKeyEscape);
  GetWindowOrder().FlushDeleted();
  EXPECT_EQ(GetUDDesignLoader(), nullptr);
  EXPECT_NE(GetOpenStatsDialog(), nullptr) << "one thing closes per press";
  EXPECT_EQ(OpenConfirmDialog(), nullptr);
  screen.OnKeyDown(GUI_BattleScreen::kKeyEscape);
  GetWindowOrder().FlushDeleted();
  EXPECT_EQ(GetOpenStatsDialog(), nullptr);
  EXPECT_EQ(OpenConfirmDialog(), nullptr);
  screen.OnKeyDown(GUI_BattleScreen::kKeyEscape);
  EXPECT_NE(OpenConfirmDialog(), nullptr) << "nothing left open: the quit question";
}

}  // namespace
