// The browser's texts as the player reads them: option descriptions stop short of their
// buttons, a greyed option says why, an empty custom tab says how to make a map, and an
// undated challenge is shown and kept as undated.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BrowserFixture.h"
#include "browser/ChallengeList.h"
#include "browser/OnlineBrowser.h"
#include "engine/Folders.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/Buttons.h"
#include "gui/Tooltip.h"
#include "simdata/Scenario.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using browser_test::BrowserTest;

// What a draw printed, as the text renderer was asked to print it.
class PrintedTexts {
 public:
  PrintedTexts() { GetTextRenderer().SetCapture(&capture_); }
  ~PrintedTexts() { GetTextRenderer().SetCapture(nullptr); }
  const std::vector<LibTextChunk*>& Chunks() const { return capture_.chunks; }
  // The right end of a chunk, measured in the font and size it was printed with.
  static float RightOf(const LibTextChunk& chunk) {
    TextRenderer& text = GetTextRenderer();
    text.SetFont(chunk.font.c_str(), chunk.size);
    return chunk.x + static_cast<float>(text.TextWidth(chunk.text.c_str()));
  }

 private:
  TextCapture capture_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += (all.empty() ? "" : " ") + line;
  return all;
}

TEST_F(BrowserTest, OptionDescriptionsStopShortOfTheirButtons) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* first = SIM_ScenarioManager::Get().Campaign().front();
  ASSERT_NE(OpenBrowser(), nullptr);
  OpenDefenseOptions(first);
  GUI_BB_DefenseOptions* defence = GetDefenseOptions();
  ASSERT_NE(defence, nullptr);
  defence->Draw();  // the buttons take their places
  {
    PrintedTexts printed;
    defence->Draw();
    int lines = 0;
    for (GUI_BB_Option* option : defence->options) {
      for (const LibTextChunk* chunk : printed.Chunks()) {
        if (chunk->y < option->top || chunk->y >= option->bottom || chunk->x >= option->button->left)
          continue;
        SCOPED_TRACE(chunk->text);
        EXPECT_LT(PrintedTexts::RightOf(*chunk), static_cast<float>(option->button->left));
        ++lines;
      }
    }
    EXPECT_GE(lines, 3) << "no description was printed";
  }
  delete defence;

  OpenAttackOptions(first);
  GUI_BB_AttackOptions* attack = GetAttackOptions();
  ASSERT_NE(attack, nullptr);
  attack->Draw();
  PrintedTexts printed;
  attack->Draw();
  for (GUI_BB_Option* option : attack->options)
    for (const LibTextChunk* chunk : printed.Chunks())
      if (chunk->x >= option->left && chunk->x < option->button->left && chunk->y >= option->top &&
          chunk->y < option->bottom)
        EXPECT_LT(PrintedTexts::RightOf(*chunk), static_cast<float>(option->button->left)) << chunk->text;
}

// Each attack option's description reads in lines of a sentence's length, not in a
// column of a word or two: two lines at most, all of it inside its row.
TEST_F(BrowserTest, AttackOptionDescriptionsReadInWideLines) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* first = SIM_ScenarioManager::Get().Campaign().front();
  ASSERT_NE(OpenBrowser(), nullptr);
  OpenAttackOptions(first);
  GUI_BB_AttackOptions* attack = GetAttackOptions();
  ASSERT_NE(attack, nullptr);
  attack->Draw();
  PrintedTexts printed;
  attack->Draw();
  for (GUI_BB_Option* option : attack->options) {
    SCOPED_TRACE(option->description);
    std::vector<std::string> lines;
    for (const LibTextChunk* chunk : printed.Chunks()) {
      if (chunk->x < option->left || chunk->x >= option->button->left || chunk->y < option->top ||
          chunk->y >= option->bottom)
        continue;
      lines.push_back(chunk->text);
      EXPECT_LE(chunk->y + 20.0f, static_cast<float>(option->bottom)) << "a line runs out of its row";
    }
    EXPECT_EQ(Joined(lines), option->description) << "the description is not printed whole";
    EXPECT_LE(lines.size(), 2u) << "the description is squeezed into a narrow column";
  }
  delete attack;
}

TEST_F(BrowserTest, AGreyedOptionSaysWhyAndAnOpenOneIsLeftAlone) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* first = SIM_ScenarioManager::Get().Campaign().front();
  ASSERT_NE(OpenBrowser(), nullptr);
  OpenAttackOptions(first);
  ASSERT_TRUE(GetAttackOptions()->options[0]->button->enabled);
  EXPECT_EQ(GetAttackOptions()->options[0]->button->Tooltip(), nullptr);
  // A map that asks for no force of its own, as a custom map does.
  for (const char* key : {"composition_emplace", "composition_turret", "composition_support"})
    first->Config().Set(key, "0");
  OpenAttackOptions(first);
  GUI_ButtonBase* scen = GetAttackOptions()->options[0]->button;
  ASSERT_FALSE(scen->enabled);
  ASSERT_NE(scen->Tooltip(), nullptr) << "a greyed button without a reason";
  EXPECT_EQ(Joined(scen->Tooltip()->Lines()), GetTranslation("ATTOPT_SCEN_DISABLED_TT"));
  EXPECT_EQ(GetAttackOptions()->options[1]->button->Tooltip(), nullptr);
  delete GetAttackOptions();

  // No AI designs and no recordings: both greyed defence options say why.
  const std::string folder = zt_test::UserRoot() + "/bare";
  fs::create_directories(folder);
  std::ofstream(folder + "/scenario.ini") << "[config]\nname = bare\nmaxcols = 2\nmaxrows = 2\n";
  SIM_Scenario bare;
  ASSERT_TRUE(bare.Load(folder + "/scenario.ini"));
  OpenDefenseOptions(&bare);
  GUI_BB_DefenseOptions* defence = GetDefenseOptions();
  ASSERT_NE(defence, nullptr);
  const struct {
    int option;
    const char* reason;
  } greyed[] = {{0, "DEFOPT_SCRIPTED_DISABLED_TT"}, {1, "DEFOPT_ADAPTIVE_DISABLED_TT"}};
  for (const auto& g : greyed) {
    GUI_ButtonBase* button = defence->options[g.option]->button;
    SCOPED_TRACE(g.reason);
    ASSERT_FALSE(button->enabled);
    ASSERT_NE(button->Tooltip(), nullptr);
    EXPECT_EQ(Joined(button->Tooltip()->Lines()), GetTranslation(g.reason));
  }
  EXPECT_TRUE(defence->options[2]->button->enabled);
  EXPECT_EQ(defence->options[2]->button->Tooltip(), nullptr);
  delete defence;
}

TEST_F(BrowserTest, AnEmptyCustomTabSaysHowToMakeAMap) {
  fs::create_directories(GetUserFolder(USERFOLDER_SCENARIOS));
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Window::OnTabButton(GUI_BB_Window::kCustom);
  GUI_BB_CustomBrowser* list = GetCustomBrowser();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->rows.empty());
  std::string shown;
  {
    PrintedTexts printed;
    list->Draw();
    for (const LibTextChunk* chunk : printed.Chunks()) {
      shown += (shown.empty() ? "" : " ") + chunk->text;
      EXPECT_LT(PrintedTexts::RightOf(*chunk), static_cast<float>(list->scrollBar->left)) << chunk->text;
      EXPECT_GT(chunk->x, static_cast<float>(list->left));
    }
  }
  EXPECT_EQ(shown, GetTranslation("BB_CUSTOM_EMPTY"));

  // With a map listed the hint is gone.
  const std::string dir = GetUserFolder(USERFOLDER_SCENARIOS) + "/1_mine";
  fs::create_directories(dir);
  std::ofstream(dir + "/scenario.ini") << "[config]\nname = mine\nguiname = mine\nmaxcols = 3\nmaxrows = 3\n";
  list->RefreshCustomMaps();
  ASSERT_EQ(list->rows.size(), 1u);
  PrintedTexts printed;
  list->Draw();
  for (const LibTextChunk* chunk : printed.Chunks())
    EXPECT_EQ(GetTranslation("BB_CUSTOM_EMPTY").find(chunk->text), std::string::npos) << chunk->text;
}

TEST(ChallengeDates, AnUndatedChallengeIsShownAndKeptUndated) {
  LoadStringsTable();
  const struct {
    std::string date;  // as the list row carries it
    std::string shown, written;
  } rows[] = {
      {"", "Undated", ""},
      {"2012-11-30", "2012-11-30", "2012-11-30"},
      {"2005-3-5", "2005-3-5", "2005-3-5"},
      {"2012-0-0", "Undated", ""},
      {"2012-13-1", "Undated", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.date);
    SIM_ChallengeInfo info;
    ASSERT_TRUE(info.Parse("##,id1,n,All,\"d\",p," + r.date + ",1,2,3.5,4.5,5,6,7,8,9,0"));
    const std::string cell = ChallengeCellText(5, info);
    EXPECT_EQ(cell, r.shown == "Undated" ? GetTranslation("CDI_UNDATED") : r.shown);
    const std::string line = info.Write();
    EXPECT_NE(line.find(",p," + r.written + ",1,2,"), std::string::npos) << line;
    // Read back, it is the same record.
    SIM_ChallengeInfo again;
    ASSERT_TRUE(again.Parse(line));
    EXPECT_EQ(ChallengeCellText(5, again), cell);
    EXPECT_EQ(again.played, 1);
  }
}

}  // namespace
