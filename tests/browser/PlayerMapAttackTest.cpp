// A player's map as an attack loads it: its first load makes the shadow map and writes
// the map back, and that rewrite keeps every entry the file held, while the battle
// places a bounded number of props. The next attack changes the file no more.
#include <string>

#include "BrowserFixture.h"
#include "app/LoadingScreen.h"
#include "battle/Battle.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/GroundLayers.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"
#include "support/TestFiles.h"

namespace {

using browser_test::BrowserTest;
using zt_test::ReadText;
using zt_test::WriteText;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The map designer's renderer draws and saves the picture; on the null device it stands
// in by naming one.
std::string NameAShadowMap(SIM_Scenario&, const std::string&) { return "made_shadow.jpg"; }

class PlayerMapAttack : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    if (HasFatalFailure()) return;
    SIM_Options::Get().SetFloat("TRANSITIONS", 0.0f);
    SIM_Scenario::SetShadowMapGenerator(&NameAShadowMap);
  }
  // The shipped border crossing as a player's map saved by the designer, with more props.
  std::string WritePlayerMap(const std::string& props) {
    std::string text = ReadText("data/scenarios/01_border_crossing/scenario.txt");
    text = Replaced(text, "name = border_crossing", "name = 3141_big");
    text = Replaced(text, "id = 1\n", "id = 3141_big\n");
    text = Replaced(text, "\nshadowmap\n", "\nshadowmap = procedural\n");
    const std::string path = GetUserFolder(USERFOLDER_SCENARIOS) + "/3141_big/scenario.ini";
    WriteText(path, text + "\n" + props);
    return path;
  }
  // Battles, the custom tab, Attack, through the load.
  void Attack() {
    ASSERT_NE(OpenBrowser(), nullptr);
    GUI_BB_Window* window = GetBrowserWindow();
    ASSERT_NE(window, nullptr);
    ClickCentre(window->tabButtons[GUI_BB_Window::kCustom]);
    GUI_BB_Details* d = GetDetailsPanel();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->scenario->name, "3141_big");
    ClickCentre(d->attackButton);
    ASSERT_NE(GetAttackOptions(), nullptr);
    Frame();
    // A player's map brings no designs of its own: the computer picks from all designs.
    ASSERT_TRUE(GetAttackOptions()->options[1]->button->enabled);
    ClickCentre(GetAttackOptions()->options[1]->button);
    ASSERT_EQ(GetGame().CurrentModeNumber, MODE_LOADING_SCREEN);
    GUI_LoadingScreen* loading = GetLoadingScreen();
    loading->Draw();  // the battle's whole set-up
    ASSERT_EQ(loading->GetState(), GUI_LoadingScreen::kDone);
    loading->OnKeyDown(32);
    ASSERT_EQ(GetGame().CurrentModeNumber, MODE_BATTLE_SCREEN);
  }
  // The map's props placed in the battle (not those the units lay, as wrecks do).
  static size_t PropsInBattle() {
    const GroundLayers& layers = GetGroundLayers();
    size_t placed = 0;
    for (const auto* list : {&layers.allProps, &layers.removedProps})
      for (const GUI_BS_GroundProp* p : *list) placed += !p->ownedByUnit;
    return placed;
  }
};

std::string Bushes(int count, int from) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::to_string(i) + " = " + std::to_string(100 + (from + i) % 1400) + ",300,40,40,0\n";
  return text;
}

// A section the game does not read, with a value longer than any the game writes, and
// values only quotes keep as they are.
const std::string kNotes =
    "[notes]\nnote = 1," + std::string(3000, '5') + ".25,3,4,5\nwho = \" spaced \"\nbare key\n\n";

TEST_F(PlayerMapAttack, TheFirstAttackKeepsEveryPropAndPlacesABattlesWorth) {
  const std::string path = WritePlayerMap("[prop_bush]\n" + Bushes(4100, 0) +
                                          "\n[prop_rock_small]\n0 = 500,500,30,30,2076\n"
                                          "1 = 520,500,30,30,359.7\n2\n3 = \n\n"
                                          "[PROP_BUSH]\n0 = 1.5,2.5,3,4,725\n\n"
                                          "[prop_" +
                                          std::string(300, 'n') + "]\n0 = 7,8,9,10,11\n\n" + kNotes);
  Attack();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(PropsInBattle(), SIM_Scenario::kMaxBattleProps);
  EXPECT_NE(ReadText(GetLogFolder() + "/debug.txt").find("4000 of its "), std::string::npos);
  const std::string written = ReadText(path);
  SettingsFile config;
  ASSERT_TRUE(config.LoadSection(path, "config"));
  ASSERT_EQ(config.GetString("shadowmap"), "made_shadow.jpg") << "the first load writes the map back";
  // The shipped map's own bushes come first, then the 4100 added to the same section.
  SettingsFile bushes;
  ASSERT_TRUE(bushes.LoadSection(path, "prop_bush"));
  SettingsFile shipped;
  ASSERT_TRUE(shipped.LoadSection("data/scenarios/01_border_crossing/scenario.txt", "prop_bush"));
  EXPECT_EQ(bushes.Count(), shipped.Count() + 4100u) << "every prop entry stays in the player's file";
  SettingsFile rocks;
  ASSERT_TRUE(rocks.LoadSection(path, "prop_rock_small"));
  SettingsFile shippedRocks;
  shippedRocks.LoadSection("data/scenarios/01_border_crossing/scenario.txt", "prop_rock_small");
  ASSERT_EQ(rocks.Count(), shippedRocks.Count() + 2u) << "entries without numbers place nothing";
  EXPECT_EQ(rocks.Entries()[rocks.Count() - 2].second, "500,500,30,30,276");
  EXPECT_EQ(rocks.Entries()[rocks.Count() - 1].second, "520,500,30,30,0");
  EXPECT_NE(written.find("[PROP_BUSH]\n0 = 1.5,2.5,3,4,725\n"), std::string::npos);
  EXPECT_NE(written.find("[prop_" + std::string(300, 'n') + "]\n0 = 7,8,9,10,11\n"), std::string::npos);
  EXPECT_NE(written.find(kNotes), std::string::npos) << "kept as read";
  GUI_BattleScreen::OnQuitConfirmed(0);

  // The second attack finds the named shadow map and the same props.
  Attack();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(PropsInBattle(), SIM_Scenario::kMaxBattleProps);
  EXPECT_EQ(ReadText(path), written);
  GUI_BattleScreen::OnQuitConfirmed(0);
  GetBattle().scenario = nullptr;
}

}  // namespace
