// What the online screens tell a player who has not signed up, and why a greyed option of
// the challenge poster is greyed: guidance reads as guidance, not as a fault.
#include "battle/Battle.h"
#include "engine/Strings.h"
#include "gui/MessageBox.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "online/ChallengeDialogs.h"
#include "online/Friends.h"
#include "online/OnlineFixture.h"
#include "simdata/Scenario.h"
#include "support/NullDeviceFixture.h"

using namespace zt_test;

namespace {

// Fixture for a player who has not signed up: the user-name file is removed and a local game
// server answers requests, while the campaign scenarios are loaded so a challenge can be posted
// against the first of them.
class GuidanceTextsTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    // A fatal failure in the base setup leaves the null device unusable, so the remaining steps
    // are skipped.
    if (HasFatalFailure()) return;
    UseTestUserFolders();
    LoadStringsTable();
    ASSERT_TRUE(server.Start()) << "the local game server did not start";
    setenv("ZENTRAK_SERVER", server.Base().c_str(), 1);
    // Removing this file is what makes the player count as not signed up, and the first test
    // asserts it is gone.
    std::remove(UserNameFilePath().c_str());
    SIM_ScenarioManager::Get().Load();
    ASSERT_FALSE(SIM_ScenarioManager::Get().Campaign().empty());
  }
  void TearDown() override {
    while (!GetWindowOrder().OpenWindows().empty()) delete GetWindowOrder().OpenWindows().back();
    GetWindowOrder().FlushDeleted();
    // Any worker threads are joined before the server stops, so none is still talking to it.
    if (SIM_ThreadManager* m = ProcessWideIfAlive<SIM_ThreadManager>()) m->JoinAll();
    GetBattle().scenario = nullptr;
    server.Stop();
    NullDeviceTest::TearDown();
  }
  // Joins the tooltip's lines with single spaces, e.g. lines "A" and "B" give "A B", which is how
  // the expected texts below are built from two translations.
  static std::string Joined(const GUI_Tooltip& tooltip) {
    std::string all;
    for (const std::string& line : tooltip.Lines()) all += (all.empty() ? "" : " ") + line;
    return all;
  }

  EnvGuard serverEnv{"ZENTRAK_SERVER"};
  LocalGameServer server;
};

TEST_F(GuidanceTextsTest, AskingToSignUpFirstIsNotCalledAFault) {
  ASSERT_FALSE(UserNameFileExists());
  // Adding a friend.
  GUI_OL_Friends::OnAdd(0);
  ASSERT_NE(OpenMessageBox(), nullptr);
  EXPECT_EQ(OpenMessageBox()->Title(), GetTranslation("OL_SIGN_UP_TITLE"));
  EXPECT_EQ(OpenMessageBox()->Text(), GetTranslation("OL_SIGN_UP_FIRST"));
  delete OpenMessageBox();

  // Posting a challenge.
  GetBattle().scenario = SIM_ScenarioManager::Get().Campaign().front();
  GetBattle().playerDefends = false;
  OpenPostChallenge();
  ASSERT_NE(GetPostChallengeDialog(), nullptr);
  GUI_PostChallenge::OnUpload(0);
  ASSERT_NE(OpenMessageBox(), nullptr);
  EXPECT_EQ(OpenMessageBox()->Title(), GetTranslation("OL_SIGN_UP_TITLE"));
  EXPECT_EQ(OpenMessageBox()->Text(), GetTranslation("POST_CHALLENGE_SIGN_UP"));
  // The sign-up title must differ from the error title, or the guidance would read as a fault.
  EXPECT_NE(GetTranslation("OL_SIGN_UP_TITLE"), GetTranslation("ERROR_TITLE"));
}

TEST_F(GuidanceTextsTest, AGreyedPostingOptionSaysWhyInItsTooltip) {
  GetBattle().scenario = SIM_ScenarioManager::Get().Campaign().front();
  GetBattle().playerDefends = true;  // a defence of a built-in map: two options greyed
  OpenPostChallenge();
  GUI_PostChallenge* post = GetPostChallengeDialog();
  ASSERT_NE(post, nullptr);
  // Row 0 is the map, row 1 the units and row 2 the deployment; a greyed row's tooltip is its
  // usual text followed by the reason it is greyed.
  const struct {
    int row;
    bool greyed;
    std::string tooltip;
  } rows[] = {
      {0, true, GetTranslation("POST_CHAL_MAP_TT") + " " + GetTranslation("POST_CHAL_MAP_DISABLED")},
      {1, false, GetTranslation("POST_CHAL_UNITS_TT")},
      {2, true,
       GetTranslation("POST_CHAL_DEPLOYMENT_TT") + " " + GetTranslation("POST_CHAL_DEPLOYMENT_DISABLED")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    GUI_PostChallengeOption* option = post->optionRows[r.row];
    // A greyed option is one whose check box is disabled.
    EXPECT_EQ(option->check->enabled, !r.greyed);
    EXPECT_EQ(Joined(*option->tooltip), r.tooltip);
  }
}

}  // namespace
