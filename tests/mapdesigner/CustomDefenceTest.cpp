// A short defence of a map made in the map designer: the computer attacker must get to
// deploy before the clock runs out, or the player wins a battle nobody fought.
#include <memory>
#include <vector>

#include "MapDesignerFixture.h"
#include "battle/Battle.h"
#include "battle/BattleAI.h"
#include "battle/BattleArmy.h"
#include "battle/BattleOutcome.h"
#include "battle/Gameplay.h"
#include "battlehud/BattleMessages.h"
#include "engine/SettingsFile.h"
#include "gui/ConfirmDialog.h"
#include "gui/MessageBox.h"
#include "gui/TextEditWindow.h"
#include "simdata/UnitDesign.h"

namespace {

using mapdesigner_test::MapDesignerTest;

class CustomDefenceTest : public MapDesignerTest {
 protected:
  // Empties a numeric field key by key and types the text, as the player does; the field
  // clamps what it holds after every key.
  static void Retype(GUI_TextEditWindow* edit, const std::string& typed) {
    edit->SetFocus();
    edit->OnKeyDown(GUI_TextEditWindow::kKeyEnd);
    for (int i = 0; i < 40; ++i) edit->OnKeyDown(GUI_TextEditWindow::kKeyBackspace);
    for (char c : typed) edit->OnChar(c);
  }
};

TEST_F(CustomDefenceTest, TheComputerAttackerDeploysBeforeATenSecondLimitRunsOut) {
  const struct {
    const char* map;
    const char* attackerSupplies;  // typed into the field; empty leaves the map's
  } cases[] = {{"border_crossing", "0"}, {"border_crossing", ""}, {"river_fords", "0"}};
  // The maps outlive their battles: the screens still read the last one.
  std::vector<std::unique_ptr<SIM_ScenarioManager>> managers;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.map << " attacker supplies [" << c.attackerSupplies << "]");
    GUI_DS_Window* window = Open(c.map);
    ASSERT_NE(window, nullptr);
    const float adjuster = window->scenario->classic.defenderDifficultyAdjuster;
    DSSaveButton(0);
    if (OpenConfirmDialog()) GUI_ConfirmDialog::OnYes(0);  // save the shipped map as the player's
    GUI_DS_MapConfiguration* dialog = GetDSMapConfiguration();
    ASSERT_NE(dialog, nullptr);
    dialog->nameEdit->SetText("Quick");
    dialog->descriptionEdit->SetText("Ten seconds to hold");
    // An emptied time limit stops at its lowest, ten seconds.
    Retype(dialog->valueEdits[2], "");
    if (*c.attackerSupplies) Retype(dialog->valueEdits[0], c.attackerSupplies);
    SaveMapPressed(0);
    delete OpenMessageBox();
    const std::string file = window->scenario->file;
    GetGame().SetGameMode(MODE_BATTLE_BROWSER);

    managers.push_back(std::make_unique<SIM_ScenarioManager>());
    SIM_Scenario* map = managers.back()->AddScenario(file);
    ASSERT_NE(map, nullptr);
    ASSERT_FLOAT_EQ(map->classic.timeLimit, 10000.0f);
    // The difficulty the map came with, not its whole part (0.9 read back as 0).
    EXPECT_FLOAT_EQ(map->classic.defenderDifficultyAdjuster, adjuster);

    SIM_UnitDesignManager::Get().Load();
    SIM_Battle& battle = GetBattle();
    battle.playerDefends = true;
    battle.aiUnitSource = AI_UNITS_ALL;
    battle.useFixedSeed = true;
    battle.fixedSeed = 3;
    battle.SetScenario(map);
    battle.Start();
    // The defence is laid out by the defender AI in the player's seat, as in the match runner.
    SIM_ClassicDefenderAI& defence = GetDefenderAI();
    defence.Reset(battle.playerArmy, true);
    defence.PrepareBattleStart(SIM_Battle::kMaxPreparePasses);
    for (int i = 0; i < 40; ++i) battle.Update();
    ASSERT_GT(battle.playerArmy->LivingCount(), 0);
    battle.Begin();
    size_t deployedInTime = 0;
    for (int frame = 0; frame < 20000 && battle.outcome == OUTCOME_UNDECIDED; ++frame) {
      battle.Update();
      if (!GetGameplay().suppliesExhausted) deployedInTime = battle.opponentArmy->allUnits.size();
    }
    EXPECT_GT(deployedInTime, 0u) << "the computer attacker deployed nothing in the time limit";
    EXPECT_NE(battle.outcome, OUTCOME_UNDECIDED);
  }
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
}

// A defence the computer could not afford to attack at all (the lowest defender
// difficulty, no starting supplies) is still won, and the player is told why.
TEST_F(CustomDefenceTest, AnAttackerThatCouldAffordNothingIsNamedWhenTheDefenceIsWon) {
  GUI_DS_Window* window = Open("river_fords");
  ASSERT_NE(window, nullptr);
  DSSaveButton(0);
  if (OpenConfirmDialog()) GUI_ConfirmDialog::OnYes(0);
  GUI_DS_MapConfiguration* dialog = GetDSMapConfiguration();
  ASSERT_NE(dialog, nullptr);
  dialog->nameEdit->SetText("Empty");
  dialog->descriptionEdit->SetText("Nobody comes");
  Retype(dialog->valueEdits[2], "");
  Retype(dialog->valueEdits[0], "0");     // the attacker starts with nothing
  Retype(dialog->valueEdits[1], "1000");  // a small defence
  Retype(dialog->valueEdits[8], "0");     // the lowest difficulty: a tenth of the defence's worth
  SaveMapPressed(0);
  delete OpenMessageBox();
  const std::string file = window->scenario->file;
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  // The map outlives the battle: the screens still read it.
  static SIM_ScenarioManager custom;
  SIM_Scenario* map = custom.AddScenario(file);
  ASSERT_NE(map, nullptr);
  ASSERT_FLOAT_EQ(map->classic.defenderDifficultyAdjuster, 0.1f);

  SIM_UnitDesignManager::Get().Load();
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = true;
  battle.aiUnitSource = AI_UNITS_ALL;
  battle.useFixedSeed = true;
  battle.fixedSeed = 3;
  battle.SetScenario(map);
  battle.Start();
  SIM_ClassicDefenderAI& defence = GetDefenderAI();
  defence.Reset(battle.playerArmy, true);
  defence.PrepareBattleStart(SIM_Battle::kMaxPreparePasses);
  for (int i = 0; i < 40; ++i) battle.Update();
  battle.Begin();
  GUI_BS_MidBattleMessageManager& messages = GUI_BS_MidBattleMessageManager::Instance();
  messages.Clear();
  for (int frame = 0; frame < 20000 && battle.outcome == OUTCOME_UNDECIDED; ++frame) battle.Update();
  ASSERT_EQ(battle.outcome, OUTCOME_VICTORY);
  EXPECT_TRUE(battle.opponentArmy->allUnits.empty());
  std::vector<std::string> shown;
  for (const auto& m : messages.Messages()) shown.push_back(m->text);
  EXPECT_EQ(shown, std::vector<std::string>{GetTranslation("MBM_ATTACKER_DEPLOYED_NOTHING")});
  EXPECT_NE(shown.empty() ? std::string() : shown.front(), "MBM_ATTACKER_DEPLOYED_NOTHING")
      << "a text of its own";
}

}  // namespace
