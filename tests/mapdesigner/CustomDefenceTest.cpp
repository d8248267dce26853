// A short defence of a map made in the map designer: the computer attacker must get to
// deploy before the clock runs out, or the player wins a battle nobody fought.
#include <memory>
#include <string>
#include <utility>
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
  // The shipped map saved in the designer as the player's own, named and described, with
  // the map configuration's fields retyped (by index; an empty text empties the field),
  // then read from its file as the battle browser lists it. *adjuster: the defender
  // difficulty the map came with. Null when it could not be saved or read.
  SIM_Scenario* SaveAsPlayersMap(const std::string& shipped, const std::string& name,
                                 const std::string& description,
                                 const std::vector<std::pair<int, std::string>>& fields,
                                 float* adjuster = nullptr) {
    GUI_DS_Window* window = Open(shipped);
    if (!window) return nullptr;
    if (adjuster) *adjuster = window->scenario->classic.defenderDifficultyAdjuster;
    DSSaveButton(0);
    if (OpenConfirmDialog()) GUI_ConfirmDialog::OnYes(0);  // save the shipped map as the player's
    GUI_DS_MapConfiguration* dialog = GetDSMapConfiguration();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    dialog->nameEdit->SetText(name);
    dialog->descriptionEdit->SetText(description);
    for (const auto& field : fields) Retype(dialog->valueEdits[field.first], field.second);
    SaveMapPressed(0);
    delete OpenMessageBox();
    const std::string file = window->scenario->file;
    GetGame().SetGameMode(MODE_BATTLE_BROWSER);
    // The maps outlive their battles, to the end of the test: the screens still read the last one.
    maps_.push_back(std::make_unique<SIM_ScenarioManager>());
    return maps_.back()->AddScenario(file);
  }
  // The player defends the map with a defence the defender AI lays out in his seat, as in
  // the match runner, against the computer attacker; the fighting has begun.
  static void DefendWithTheComputersDefence(SIM_Scenario* map) {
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
    ASSERT_GT(battle.playerArmy->LivingCount(), 0) << "the defence was laid out";
    battle.Begin();
  }

 private:
  std::vector<std::unique_ptr<SIM_ScenarioManager>> maps_;
};

// Field indexes of the map configuration.
constexpr int kAttackerSupplies = 0, kDefenderSupplies = 1, kTimeLimit = 2, kDifficulty = 8;

TEST_F(CustomDefenceTest, TheComputerAttackerDeploysBeforeATenSecondLimitRunsOut) {
  const struct {
    const char* map;
    const char* attackerSupplies;  // typed into the field; empty leaves the map's
  } cases[] = {{"border_crossing", "0"}, {"border_crossing", ""}, {"river_fords", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.map << " attacker supplies [" << c.attackerSupplies << "]");
    // An emptied time limit stops at its lowest, ten seconds.
    std::vector<std::pair<int, std::string>> fields = {{kTimeLimit, ""}};
    if (*c.attackerSupplies) fields.emplace_back(kAttackerSupplies, c.attackerSupplies);
    float adjuster = 0.0f;
    SIM_Scenario* map = SaveAsPlayersMap(c.map, "Quick", "Ten seconds to hold", fields, &adjuster);
    ASSERT_NE(map, nullptr);
    ASSERT_FLOAT_EQ(map->classic.timeLimit, 10000.0f);
    // The difficulty the map came with, not its whole part (0.9 read back as 0).
    EXPECT_FLOAT_EQ(map->classic.defenderDifficultyAdjuster, adjuster);

    ASSERT_NO_FATAL_FAILURE(DefendWithTheComputersDefence(map));
    SIM_Battle& battle = GetBattle();
    size_t deployedInTime = 0;
    for (int frame = 0; frame < 20000 && battle.outcome == OUTCOME_UNDECIDED; ++frame) {
      battle.Update();
      if (!GetGameplay().suppliesExhausted) deployedInTime = battle.opponentArmy->allUnits.size();
    }
    EXPECT_GT(deployedInTime, 0u) << "the computer attacker deployed nothing in the time limit";
    EXPECT_NE(battle.outcome, OUTCOME_UNDECIDED);
  }
}

// A defence the computer could not afford to attack at all (the lowest defender
// difficulty, no starting supplies) is still won, and the player is told why.
TEST_F(CustomDefenceTest, AnAttackerThatCouldAffordNothingIsNamedWhenTheDefenceIsWon) {
  SIM_Scenario* map = SaveAsPlayersMap("river_fords", "Empty", "Nobody comes",
                                       {{kTimeLimit, ""},
                                        {kAttackerSupplies, "0"},     // the attacker starts with nothing
                                        {kDefenderSupplies, "1000"},  // a small defence
                                        {kDifficulty, "0"}});  // the lowest: a tenth of the defence's worth
  ASSERT_NE(map, nullptr);
  ASSERT_FLOAT_EQ(map->classic.defenderDifficultyAdjuster, 0.1f);

  ASSERT_NO_FATAL_FAILURE(DefendWithTheComputersDefence(map));
  SIM_Battle& battle = GetBattle();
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
