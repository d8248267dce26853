// The post-mortem's five buttons as the player meets them: which of them answer for the
// side played and the kind of map, Rate answering once, and the tooltip each shows under
// a still pointer (the top strip's Start button too).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleFixture.h"
#include "battle/ChallengeRecording.h"
#include "battlehud/BattleHud.h"
#include "battlehud/EndOfBattleFixture.h"
#include "battlescreen/BattleScreen.h"
#include "engine/InputManager.h"
#include "engine/Strings.h"
#include "gui/Buttons.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "simdata/Scenario.h"
#include "support/NullDeviceFixture.h"

namespace {

using namespace battle_test;

// Fixture that borrows the first non-null campaign scenario and rewrites its origin and id for
// each case. TearDown puts both back, so later tests see the scenario as it was loaded.
class PostMortemButtons : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    LoadStringsTable();
    GUI_Tooltip::ClearQueue();
    // Every test starts with the HUD shown, whatever an earlier test left in the shared view
    // flags.
    GetBattleViewFlags().showHud = true;
    SIM_ScenarioManager::Get().Load();
    // The loop stops at the first non-null entry. If there is none, the ASSERT below fails the
    // test and scenario stays null.
    for (SIM_Scenario* s : SIM_ScenarioManager::Get().Campaign())
      if (s) {
        scenario = s;
        break;
      }
    ASSERT_NE(scenario, nullptr);
    // Finish overwrites origin and id on this shared scenario object, so the loaded values are
    // kept here for TearDown.
    keptOrigin = scenario->origin;
    keptId = scenario->id;
  }
  void TearDown() override {
    // The guard covers a SetUp that failed before a scenario was found.
    if (scenario) {
      scenario->origin = keptOrigin;
      scenario->id = keptId;
    }
    GUI_Tooltip::ClearQueue();
    NullDeviceTest::TearDown();
  }
  // A finished battle on the map as that kind of map, the post-mortem open over it.
  GUI_BS_PostMortem* Finish(int origin, bool defends, bool deployed) {
    scenario->origin = origin;
    // Only an online challenge gets a non-empty id. Every other origin clears it, so an id left by
    // an earlier case never carries over.
    scenario->id = origin == SIM_Scenario::ORIGIN_ADDED ? "c-4411" : "";
    StartScenarioBattle(scenario, defends, AI_UNITS_NONE);
    SIM_ChallengeRecording& rec = GetChallengeRecording();
    // The recording ends up with zero or one entry. That single default-made entry is all that
    // marks the player as having deployed.
    rec.entries.clear();
    if (deployed) rec.entries.push_back(std::make_unique<SIM_RecordingEntry>());
    // The outcome is set before Open, so the post-mortem opens on a decided battle.
    GetBattle().outcome = OUTCOME_VICTORY;
    GUI_BS_PostMortem::Open();
    return GetOpenPostMortem();
  }
  // A few frames of the window order with the pointer still over the element.
  template <typename Element>
  void HoverFrames(const Element* e) {
    GUI_InputManager& in = GetInputManager();
    // The pointer goes to the element's centre. For example, left 100 and right 300 give x 200.
    in.x = (e->left + e->right) / 2;
    in.y = (e->top + e->bottom) / 2;
    // A large still count makes the pointer read as resting well past any hover delay.
    in.stillCounter = 1000;
    for (int i = 0; i < 4; ++i) {
      // What each frame's input poll does before the windows are processed.
      in.MouseClaimed = false;
      in.WindowUnderMouse = nullptr;
      // The queue is cleared at the start of each pass, so after the loop it holds only the last
      // frame's tooltips.
      GUI_Tooltip::ClearQueue();
      GetWindowOrder().Process();
    }
  }
  static const GUI_Tooltip* ShownTooltip() {
    for (GUI_Tooltip* t : GUI_Tooltip::Queue())
      if (t->alpha > 0.0f) return t;
    return nullptr;
  }
  SIM_Scenario* scenario = nullptr;
  int keptOrigin = 0;
  std::string keptId;
};

TEST_F(PostMortemButtons, WhichButtonsAnswerFollowsTheSideAndTheKindOfMap) {
  struct Case {
    const char* what;
    int origin;
    bool defends, deployed;
    bool challenge, save, rate;
  } cases[] = {
      {"campaign attack", SIM_Scenario::ORIGIN_CAMPAIGN, false, true, true, true, false},
      {"campaign defence", SIM_Scenario::ORIGIN_CAMPAIGN, true, true, false, false, false},
      {"own map, defence", SIM_Scenario::ORIGIN_CUSTOM, true, true, true, false, false},
      {"own map, attack", SIM_Scenario::ORIGIN_CUSTOM, false, true, true, true, false},
      {"online challenge, attack", SIM_Scenario::ORIGIN_ADDED, false, true, true, true, true},
      {"online challenge, defence", SIM_Scenario::ORIGIN_ADDED, true, true, true, false, true},
      {"attack without a deployment", SIM_Scenario::ORIGIN_CAMPAIGN, false, false, true, false, false},
  };
  // All cases reuse one scenario. Finish resets origin, id and recording entries each time, so no
  // case depends on the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GUI_BS_PostMortem* pm = Finish(c.origin, c.defends, c.deployed);
    ASSERT_NE(pm, nullptr);
    // Stats and Continue answer in every row. Only the three middle buttons vary with side and map
    // kind.
    EXPECT_TRUE(pm->statsButton->enabled);
    EXPECT_EQ(pm->challengeButton->enabled, c.challenge);
    EXPECT_EQ(pm->saveButton->enabled, c.save);
    EXPECT_EQ(pm->rateButton->enabled, c.rate);
    EXPECT_TRUE(pm->continueButton->enabled);
  }
}

TEST_F(PostMortemButtons, RateAnswersOncePerPostMortem) {
  GUI_BS_PostMortem* pm = Finish(SIM_Scenario::ORIGIN_ADDED, false, true);
  ASSERT_NE(pm, nullptr);
  PostMortemHooks& hooks = GetPostMortemHooks();
  // The real hooks are copied so the counting stub can be swapped out again at the end.
  const PostMortemHooks wired = hooks;
  int rated = 0;
  hooks.openRateChallenge = [&] { ++rated; };
  ASSERT_TRUE(pm->rateButton->enabled);
  zt_test::ClickOn(pm->rateButton);
  EXPECT_EQ(rated, 1);
  EXPECT_FALSE(pm->rateButton->enabled);
  // A second click on the greyed button must not reach the hook, so the count stays at 1.
  zt_test::ClickOn(pm->rateButton);
  EXPECT_EQ(rated, 1);
  // A new battle's post-mortem offers it again.
  pm = Finish(SIM_Scenario::ORIGIN_ADDED, false, true);
  EXPECT_TRUE(pm->rateButton->enabled);
  // Restores the wired hooks for later tests that open a post-mortem.
  hooks = wired;
}

TEST_F(PostMortemButtons, EachButtonShowsItsTooltipUnderAStillPointer) {
  GUI_BS_PostMortem* pm = Finish(SIM_Scenario::ORIGIN_ADDED, false, true);
  ASSERT_NE(pm, nullptr);
  const std::pair<GUI_ButtonText*, const char*> buttons[] = {
      {pm->statsButton, "BS_POSTMORTEM_STATS_TT"},        {pm->challengeButton, "BS_POSTMORTEM_CHALLENGE_TT"},
      {pm->saveButton, "BS_POSTMORTEM_SAVERECORDING_TT"}, {pm->rateButton, "BS_POSTMORTEM_RATE_TT"},
      {pm->continueButton, "BS_POSTMORTEM_CONTINUE_TT"},
  };
  for (const auto& [button, key] : buttons) {
    SCOPED_TRACE(key);
    // A missing translation would make the expected text empty. Asserting it is non-empty keeps an
    // empty tooltip from matching.
    ASSERT_FALSE(GetTranslation(key).empty());
    HoverFrames(button);
    const GUI_Tooltip* shown = ShownTooltip();
    ASSERT_NE(shown, nullptr);
    // Only the first line is compared, so extra lines in a tooltip don't affect the check.
    EXPECT_EQ(shown->Lines().front(), GetTranslation(key));
  }
}

// A greyed Save recording says why, under a still pointer as any tooltip: a defence keeps
// no deployments of the player's, an attack without a deployment has none to keep.
TEST_F(PostMortemButtons, AGreyedSaveRecordingSaysWhyItIsGreyed) {
  const struct {
    const char* what;
    bool defends, deployed;
    const char* key;
  } cases[] = {
      {"defence", true, true, "BS_POSTMORTEM_SAVERECORDING_DEFENDED_TT"},
      {"attack without a deployment", false, false, "BS_POSTMORTEM_SAVERECORDING_EMPTY_TT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(HasTranslation(c.key));
    // A custom map is used because its attack with a deployment enables Save. The greying then
    // comes only from the side played or the empty recording.
    GUI_BS_PostMortem* pm = Finish(SIM_Scenario::ORIGIN_CUSTOM, c.defends, c.deployed);
    ASSERT_NE(pm, nullptr);
    // Asserting the button is greyed ensures the tooltip checked is the greyed one, not the normal
    // Save text.
    ASSERT_FALSE(pm->saveButton->enabled);
    HoverFrames(pm->saveButton);
    const GUI_Tooltip* shown = ShownTooltip();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Lines().front(), GetTranslation(c.key));
  }
}

TEST_F(PostMortemButtons, TheStartButtonExplainsItself) {
  // The battle is started but not finished, so the top strip's Start button is offered.
  StartScenarioBattle(scenario, false, AI_UNITS_NONE);
  OpenTopStrip();
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->startButton->visible);
  HoverFrames(strip->startButton);
  const GUI_Tooltip* shown = ShownTooltip();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Lines().front(), GetTranslation("BS_TOP_START_TT"));
  // The strip is closed so it does not stay open over the next test's windows.
  CloseTopStrip();
}

}  // namespace
