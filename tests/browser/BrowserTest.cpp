// The battle browser headless: window sizes, the campaign map's icons, locks and links,
// the custom-map list on a temporary folder with deletion, the details panel, the
// difficulty and high scores, and the attack and defence options that start a battle.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BrowserFixture.h"
#include "app/LoadingScreen.h"
#include "battle/Battle.h"
#include "battle/BattleAI.h"
#include "battle/BattleHooks.h"
#include "battle/BattleOutcome.h"
#include "battle/Gameplay.h"
#include "battlehud/BattleHud.h"
#include "battlehud/PostBattleUnlock.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/MathHelpers.h"
#include "engine/SettingsFile.h"
#include "engine/Strings.h"
#include "gui/Buttons.h"
#include "gui/InfoWidgets.h"
#include "gui/ScrollingWindow.h"
#include "gui/Tooltip.h"
#include "platform/NullDevice.h"
#include "simdata/HighScores.h"
#include "simdata/Options.h"
#include "simdata/PlayerFile.h"
#include "simdata/Scenario.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using browser_test::BrowserTest;

std::string ErrorLog() { return zt_test::ReadText(GetLogFolder() + "/errors.txt"); }

// ---------------------------------------------------------------- sizes and geometry

TEST(BrowserLayout, WindowAndPanelSizesFollowTheScreen) {
  EXPECT_EQ(GUI_BB_Window::WidthFor(1279), 1024);
  EXPECT_EQ(GUI_BB_Window::WidthFor(1280), 1280);
  EXPECT_EQ(GUI_BB_Window::HeightFor(768), 700);
  EXPECT_EQ(GUI_BB_Window::HeightFor(936), 868);
  EXPECT_EQ(GUI_BB_Window::HeightFor(1200), 868);
  struct Case {
    float w, h, side, details;
  };
  for (const Case& c : {Case{1024, 700, 650, 374}, Case{1024, 868, 724, 300}, Case{1280, 868, 818, 462}}) {
    float side = 0, details = 0;
    GUI_BB_Window::PanelSizes(c.w, c.h, side, details);
    EXPECT_FLOAT_EQ(side, c.side) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(details, c.details) << c.w << "x" << c.h;
  }
}

TEST(BrowserLayout, MapLinksRunBetweenIconCentres) {
  struct Case {
    float bx, by, length, angle, cx, cy;
  };
  for (const Case& c : {Case{100, 200, 100, 180, 100, 150}, Case{200, 100, 100, 90, 150, 100},
                        Case{0, 100, 100, 270, 50, 100}, Case{100, 0, 100, 0, 100, 50}}) {
    const GUI_BB_LinkGeometry g = MapLinkGeometry(100, 100, c.bx, c.by);
    EXPECT_NEAR(g.length, c.length, 1e-3) << c.bx << "," << c.by;
    EXPECT_NEAR(g.angle, c.angle, 1e-3) << c.bx << "," << c.by;
    EXPECT_GE(g.angle, 0.0f);
    EXPECT_LT(g.angle, 360.0f);
    EXPECT_FLOAT_EQ(g.x, c.cx);
    EXPECT_FLOAT_EQ(g.y, c.cy);
  }
}

// ---------------------------------------------------------------- campaign

TEST_F(BrowserTest, CampaignIconsSitOnThePictureByFractionsOfItsWidth) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  ASSERT_FALSE(scenarios.Campaign().empty());
  SIM_Scenario* first = scenarios.Campaign().front();
  first->mapIconX = 0.5f;
  first->mapIconY = 0.5f;
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Window* window = GetBrowserWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->width, 1024);
  EXPECT_EQ(window->height, 700);
  GUI_BB_OfflineCampaignMap* map = window->campaignMap;
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->width, 650);
  ASSERT_EQ(map->icons.size(), scenarios.Campaign().size());
  // A 650 map has a 600 picture: the middle is 300 from its left and top edges.
  GUI_BB_MapIcon* icon = FindMapIcon(first->name);
  ASSERT_NE(icon, nullptr);
  EXPECT_FLOAT_EQ(icon->CentreX() - map->pictureLeft, 300.0f);
  EXPECT_FLOAT_EQ(icon->CentreY() - map->pictureTop, 300.0f);
  EXPECT_EQ(icon->width, 60);
  for (GUI_BB_MapIcon* i : map->icons) {
    EXPECT_GE(i->CentreX(), map->pictureLeft) << i->scenario->name;
    EXPECT_LE(i->CentreX(), map->pictureLeft + map->pictureWidth) << i->scenario->name;
    EXPECT_GE(i->CentreY(), map->pictureTop) << i->scenario->name;
  }
  // The details show the first mission at once.
  ASSERT_NE(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetDetailsPanel()->scenario, first);
}

TEST_F(BrowserTest, CampaignLocksFollowTheUnlockLinks) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  ASSERT_GE(scenarios.Campaign().size(), 2u);
  SIM_Scenario* first = scenarios.Campaign().front();
  ASSERT_FALSE(first->unlockLinks.empty());
  const std::string next = first->unlockLinks.front();
  SpreadCampaignIcons();
  ASSERT_NE(OpenBrowser(), nullptr);
  // A new player: the first mission is open, the one it leads to is locked.
  GUI_BB_MapIcon* open = FindMapIcon(first->name);
  GUI_BB_MapIcon* locked = FindMapIcon(next);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(locked, nullptr);
  EXPECT_FALSE(open->locked);
  EXPECT_TRUE(locked->locked);
  EXPECT_EQ(locked->tooltip->Lines().front(), GetTranslation("BB_MISSION_LOCKED"));
  EXPECT_EQ(locked->icon.texture->name, "locked_mission.dds");
  EXPECT_EQ(locked->icon.v[0].colour, 0xFF000000u);
  // A locked mission neither grows under the mouse nor takes a click.
  GetDetailsPanel()->ShowScenario(first);
  MoveTo(locked->CentreX(), locked->CentreY());
  EXPECT_FLOAT_EQ(locked->icon.width, GUI_BB_MapIcon::kSize);
  EXPECT_FALSE(locked->LeftClick(locked->CentreX(), locked->CentreY()));
  EXPECT_EQ(GetDetailsPanel()->scenario, first);
  MoveTo(open->CentreX(), open->CentreY());
  EXPECT_FLOAT_EQ(open->icon.width, GUI_BB_MapIcon::kSize * 1.25f);

  // Every win opens exactly the missions its links name.
  for (SIM_Scenario* won : scenarios.Campaign()) {
    SIM_HighScores::Get().Unlock(*won);
    GUI_BB_Window::OnTabButton(GUI_BB_Window::kCustom);
    GUI_BB_Window::OnTabButton(GUI_BB_Window::kCampaign);
    for (const std::string& name : won->unlockLinks) {
      GUI_BB_MapIcon* icon = FindMapIcon(name);
      ASSERT_NE(icon, nullptr) << won->name << " links to a mission the map does not show: " << name;
      EXPECT_FALSE(icon->locked) << name << " stays locked after " << won->name;
    }
  }
  // Clicking an open mission shows it.
  GUI_BB_MapIcon* opened = FindMapIcon(next);
  ClickCentre(opened);
  EXPECT_EQ(GetDetailsPanel()->scenario, opened->scenario);
}

TEST_F(BrowserTest, TheBrowserComesBackToTheMissionItLeftAndRingsIt) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  SIM_Scenario* first = scenarios.Campaign().front();
  ASSERT_FALSE(first->unlockLinks.empty());
  // The first mission won: the next one is open.
  SIM_HighScores::Get().Unlock(*first);
  SpreadCampaignIcons();
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_MapIcon* next = FindMapIcon(first->unlockLinks.front());
  ASSERT_NE(next, nullptr);
  ASSERT_FALSE(next->locked);
  // Its upper left: the spread icons overlap, each under the next one's corner.
  MoveTo(next->left + 20.0f, next->top + 20.0f);
  EXPECT_TRUE(next->LeftClick(next->left + 20.0f, next->top + 20.0f));
  ASSERT_EQ(GetDetailsPanel()->scenario, next->scenario);
  // The ring is drawn round the selected mission only, centred on it.
  auto rings = [this](const GUI_BB_MapIcon* icon) {
    device->draws.clear();
    Frame();
    std::vector<std::pair<float, float>> centres;
    for (const platform::DrawRecord& d : device->draws)
      if (d.textures[0] && d.textures[0] == icon->selection.texture->texture && d.vertexCount >= 4) {
        float x = 0.0f, y = 0.0f, l = 1e9f, r = -1e9f;
        for (int i = 0; i < 4; ++i)
          x += d.X(i) / 4, y += d.Y(i) / 4, l = std::min(l, d.X(i)), r = std::max(r, d.X(i));
        EXPECT_NEAR(r - l, GUI_BB_MapIcon::kSize * GUI_BB_MapIcon::kSelectionScale, 1.0f);
        centres.emplace_back(x, y);
      }
    return centres;
  };
  ASSERT_NE(next->selection.texture, nullptr);
  ASSERT_NE(next->selection.texture->texture, nullptr) << "the ring's picture is missing";
  std::vector<std::pair<float, float>> drawn = rings(next);
  ASSERT_EQ(drawn.size(), 1u) << "one ring, round the selected mission only";
  EXPECT_NEAR(drawn[0].first, next->CentreX(), 1.0f);
  EXPECT_NEAR(drawn[0].second, next->CentreY(), 1.0f);
  // A battle (any other mode) and back: the same mission is shown and ringed.
  const std::string chosen = next->scenario->name;
  GetGame().SetGameMode(MODE_MAIN_MENU);
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  ASSERT_NE(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetDetailsPanel()->scenario->name, chosen);
  GUI_BB_MapIcon* again = FindMapIcon(chosen);
  drawn = rings(again);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].first, again->CentreX(), 1.0f);
  // A tab switch starts afresh, as before.
  GUI_BB_Window::OnTabButton(GUI_BB_Window::kCustom);
  GUI_BB_Window::OnTabButton(GUI_BB_Window::kCampaign);
  EXPECT_EQ(GetDetailsPanel()->scenario, first);
}

TEST_F(BrowserTest, ALockedMissionShowsAPadlockNotADisc) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  SpreadCampaignIcons();
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_MapIcon* locked = FindMapIcon(scenarios.Campaign().front()->unlockLinks.front());
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(locked->locked);
  // The icon is drawn in black: only the picture's coverage tells a padlock from a disc.
  auto* art = dynamic_cast<platform::NullTexture*>(locked->icon.texture->texture);
  ASSERT_NE(art, nullptr);
  const int w = art->Width(), h = art->Height();
  ASSERT_EQ(w, h);
  auto alpha = [&](float fx, float fy) {
    return art->pixels[static_cast<size_t>(fy * h) * static_cast<size_t>(w) + static_cast<size_t>(fx * w)] >>
           24;
  };
  EXPECT_EQ(alpha(0.02f, 0.02f), 0u) << "outside the disc";
  EXPECT_GE(alpha(0.36f, 0.72f), 0xf0u) << "the padlock's body";
  EXPECT_GE(alpha(0.5f, 0.07f), 0xa0u) << "the rim";
  for (auto [x, y] : {std::pair{0.19f, 0.5f}, std::pair{0.5f, 0.14f}, std::pair{0.5f, 0.6f}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_GT(alpha(x, y), 0u) << "the shadow disc";
    EXPECT_LT(alpha(x, y), 0x80u) << "the disc around the padlock (and its keyhole) is see-through";
  }
}

TEST_F(BrowserTest, HoverSoundPlaysOncePerChangeOfIcon) {
  SIM_ScenarioManager::Get().Load();
  for (SIM_Scenario* s : SIM_ScenarioManager::Get().Campaign()) SIM_HighScores::Get().Unlock(*s);
  SpreadCampaignIcons();
  ASSERT_NE(OpenBrowser(), nullptr);
  std::vector<GUI_BB_MapIcon*>& icons = GetBrowserWindow()->campaignMap->icons;
  ASSERT_GE(icons.size(), 2u);
  const char* kHover = "data/sounds/gui_mouseover.ogg";
  const int before = Played(kHover);
  MoveTo(icons[0]->CentreX(), icons[0]->CentreY());
  MoveTo(icons[0]->CentreX() + 1, icons[0]->CentreY());
  EXPECT_EQ(Played(kHover), before + 1);
  MoveTo(icons[1]->CentreX(), icons[1]->CentreY());
  EXPECT_EQ(Played(kHover), before + 2);
  MoveTo(icons[1]->CentreX() + 200, icons[1]->CentreY() + 30);
  MoveTo(icons[1]->CentreX(), icons[1]->CentreY());
  EXPECT_EQ(Played(kHover), before + 2) << "back onto the last icon plays nothing";
  // Resting on a mission shows its name.
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_GT(icons[1]->tooltip->alpha, 0.5f);
  EXPECT_EQ(icons[0]->tooltip->alpha, 0.0f);
}

TEST_F(BrowserTest, ALinkToAnUnknownMissionIsReportedAndSkipped) {
  SIM_ScenarioManager::Get().Load();
  SIM_ScenarioManager::Get().Campaign().front()->unlockLinks.push_back("no_such_mission");
  ASSERT_NE(OpenBrowser(), nullptr);
  Frame();
  EXPECT_NE(ErrorLog().find("Failed to find no_such_mission"), std::string::npos);
}

// ---------------------------------------------------------------- tabs and Escape

TEST_F(BrowserTest, TabsRebuildOnlyOnChangeAndEscapeClosesADialogFirst) {
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Window* window = GetBrowserWindow();
  GUI_BB_OfflineCampaignMap* map = window->campaignMap;
  ClickCentre(window->tabButtons[GUI_BB_Window::kCampaign]);
  EXPECT_EQ(window->campaignMap, map) << "the shown tab was rebuilt";
  ClickCentre(window->tabButtons[GUI_BB_Window::kOnline]);
  EXPECT_EQ(window->campaignMap, nullptr);
  EXPECT_EQ(window->details, nullptr);
  ASSERT_NE(window->onlineBrowser, nullptr);
  ClickCentre(window->tabButtons[GUI_BB_Window::kCampaign]);
  ASSERT_NE(window->campaignMap, nullptr);

  ClickCentre(GetDetailsPanel()->attackButton);
  ASSERT_NE(GetAttackOptions(), nullptr);
  GetGame().CurrentMode->OnKeyDown(kKeyEscape);
  EXPECT_EQ(GetAttackOptions(), nullptr);
  EXPECT_EQ(GetGame().CurrentModeNumber, MODE_BATTLE_BROWSER);
  GetGame().CurrentMode->OnKeyDown(kKeyEscape);
  EXPECT_EQ(GetGame().CurrentModeNumber, MODE_MAIN_MENU);
  EXPECT_EQ(GetBrowserWindow(), nullptr);
}

TEST_F(BrowserTest, APageLeftOpenOnTheMainMenuStillTakesItsClickInTheBrowser) {
  GetGame().SetGameMode(MODE_MAIN_MENU);
  GetTutorial().Load();
  // The player has met the browser's own pages before; a reminder is still open.
  for (const char* seen : {"BATTLE_BROWSER1", "BATTLE_BROWSER2"}) GetTutorial().MarkSeen(seen);
  ASSERT_TRUE(GetTutorial().ShowPage("reminder_ENTERUSERNAME"));
  ASSERT_EQ(GUI_TutorialWindow::OpenWindows().size(), 1u);
  const GUI_TutorialWindow* page = GUI_TutorialWindow::OpenWindows().front();
  const float okX = (page->left + page->right) / 2.0f, okY = page->bottom - 22.0f;
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  ASSERT_NE(GetBrowserWindow(), nullptr);
  const GUI_BB_Window* window = GetBrowserWindow();
  ASSERT_TRUE(okX > window->left && okX < window->right && okY > window->top && okY < window->bottom)
      << "the page lies over the browser";
  ASSERT_EQ(GUI_TutorialWindow::OpenWindows().size(), 1u);
  Click(okX, okY);
  EXPECT_TRUE(GUI_TutorialWindow::OpenWindows().empty()) << "the page's OK was not heard";
  EXPECT_EQ(GetGame().CurrentModeNumber, MODE_BATTLE_BROWSER);
}

// ---------------------------------------------------------------- custom maps

class CustomMapsTest : public BrowserTest {
 protected:
  std::string Folder() const { return GetUserFolder(USERFOLDER_SCENARIOS); }
  std::string AddMap(const std::string& folder, const std::string& name, bool canDefend = true) {
    const std::string dir = Folder() + "/" + folder;
    fs::create_directories(dir);
    std::ofstream(dir + "/scenario.ini")
        << "[config]\nname = " << name << "\nguiname = " << name
        << "\ndescription = Made in the designer.\nmaxcols = 3\nmaxrows = 3\n"
        << "mode_classic_attack = 1\nmode_classic_defend = " << (canDefend ? 1 : 0) << "\n";
    return dir;
  }
  GUI_BB_CustomBrowser* ShowCustomTab() {
    if (!OpenBrowser()) return nullptr;
    GUI_BB_Window::OnTabButton(GUI_BB_Window::kCustom);
    return GetCustomBrowser();
  }
};

TEST_F(CustomMapsTest, EveryFolderWithAScenarioIsARowAndDeletingTheSelectedRowKeepsTheRest) {
  AddMap("3141_alpha", "alpha");
  const std::string bravo = AddMap("3141_bravo", "bravo", false);
  AddMap("3141_charlie", "charlie");
  fs::create_directories(Folder() + "/3141_empty");    // no scenario.ini: not listed
  AddMap(".3141_hidden", "hidden");                    // dot-names are skipped
  std::ofstream(Folder() + "/notes.txt") << "a file";  // not a folder
  GUI_BB_CustomBrowser* list = ShowCustomTab();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows.size(), 3u);
  EXPECT_EQ(list->rows[0]->scenario->name, "alpha");
  EXPECT_EQ(list->rows[1]->scenario->name, "bravo");
  EXPECT_EQ(list->rows[2]->scenario->name, "charlie");
  EXPECT_EQ(list->rows[0]->scenario->origin, SIM_Scenario::ORIGIN_CUSTOM);
  ASSERT_NE(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetDetailsPanel()->scenario->name, "alpha");

  // Selecting bravo: its defend button is greyed, as its map forbids defending.
  ClickCentre(list->rows[1]);
  EXPECT_EQ(GetDetailsPanel()->scenario->name, "bravo");
  EXPECT_TRUE(GetDetailsPanel()->attackButton->enabled);
  EXPECT_FALSE(GetDetailsPanel()->defendButton->enabled);

  // Its delete button removes the folder at once; the row that was clicked lives until
  // the list rebuilds before the next frame (it must not be deleted under its own click).
  GUI_IconButton* del = list->rows[1]->deleteButton;
  ClickCentre(del);
  EXPECT_FALSE(fs::exists(bravo));
  EXPECT_TRUE(list->RefreshPending());
  Frame();
  ASSERT_EQ(list->rows.size(), 2u);
  EXPECT_EQ(list->rows[0]->scenario->name, "alpha");
  EXPECT_EQ(list->rows[1]->scenario->name, "charlie");
  EXPECT_EQ(GetDetailsPanel()->scenario->name, "alpha") << "the selection returns to the first map";
  EXPECT_TRUE(fs::exists(Folder() + "/3141_alpha/scenario.ini"));
  EXPECT_TRUE(fs::exists(Folder() + "/notes.txt"));
}

// A shipped picture holds its map in its middle band, which the details show; a player's
// map is baked over the whole square, and shown whole, or its first and last rows go.
TEST_F(CustomMapsTest, DetailsShowABakedPictureWholeAndAShippedOneByItsMiddleBand) {
  AddMap("3141_alpha", "alpha");
  ASSERT_NE(OpenBrowser(), nullptr);
  const CTexturedSprite& shipped = GetDetailsPanel()->picture;
  EXPECT_GT(shipped.v[0].v, 0.1f);
  EXPECT_LT(shipped.v[3].v, 0.9f);
  EXPECT_NEAR(shipped.v[0].v + shipped.v[3].v, 1.0f, 1e-5f) << "the middle band";
  ASSERT_NE(ShowCustomTab(), nullptr);
  ASSERT_EQ(GetDetailsPanel()->scenario->name, "alpha");
  const CTexturedSprite& baked = GetDetailsPanel()->picture;
  EXPECT_FLOAT_EQ(baked.v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(baked.v[0].v, 0.0f);
  EXPECT_FLOAT_EQ(baked.v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(baked.v[3].v, 1.0f);
}

TEST_F(CustomMapsTest, DeletionNeverLeavesTheScenariosFolder) {
  AddMap("3141_alpha", "alpha");
  GUI_BB_CustomBrowser* list = ShowCustomTab();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows.size(), 1u);
  // A scenario whose file names no folder, or a folder elsewhere, is never deleted.
  const std::string outside = zt_test::UserRoot() + "/keep_me";
  fs::create_directories(outside);
  for (const std::string& file : {std::string("scenario.ini"), outside + "/scenario.ini",
                                  Folder() + "/../keep_me/scenario.ini", Folder() + "/scenario.ini"}) {
    SCOPED_TRACE(file);
    list->rows[0]->scenario->file = file;
    list->DeleteScenarioFolder(list->rows[0]->scenario);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(Folder()));
    EXPECT_NE(ErrorLog().find("not deleted"), std::string::npos);
    Frame();
    ASSERT_EQ(list->rows.size(), 1u);
  }
}

TEST_F(CustomMapsTest, AnEmptyFolderShowsNoRowsAndNoDetails) {
  fs::create_directories(Folder());
  GUI_BB_CustomBrowser* list = ShowCustomTab();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->rows.empty());
  EXPECT_EQ(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetBrowserWindow()->details, nullptr);
  Frame();
}

TEST_F(CustomMapsTest, MoreRowsThanFitScrollByOne) {
  for (int i = 0; i < 15; ++i)
    AddMap("map" + std::string(1, static_cast<char>('a' + i)), "map" + std::to_string(i));
  GUI_BB_CustomBrowser* list = ShowCustomTab();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->rows.size(), 15u);
  // A 650 list holds rows from top + 20 while bottom - 60 >= y: 10 rows.
  const int shown = static_cast<int>(list->scrollBar->Visible());
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(list->scrollBar->Maximum(), 15 - shown);
  EXPECT_EQ(list->rows[0]->ParentWindow(), list);
  list->scrollBar->ScrollBy(1);
  Frame();
  EXPECT_EQ(list->rows[0]->ParentWindow(), nullptr);
  EXPECT_EQ(list->rows[1]->ParentWindow(), list);
  EXPECT_EQ(list->rows[1]->top, list->top + 20);
}

TEST_F(CustomMapsTest, ACustomMapInBattleOutlivesTheListAndTheBrowser) {
  AddMap("3141_alpha", "alpha");
  GUI_BB_CustomBrowser* list = ShowCustomTab();
  ASSERT_NE(list, nullptr);
  SIM_Scenario* scenario = list->rows[0]->scenario;
  GetBattle().scenario = scenario;
  GetGame().SetGameMode(MODE_MAIN_MENU);
  ShowCustomTab();
  // The record the battle holds is still the one it was given (ASan would see a free).
  EXPECT_EQ(GetBattle().scenario->name, "alpha");
  EXPECT_EQ(GetBattle().scenario, scenario);
  GetBattle().scenario = nullptr;
}

// ---------------------------------------------------------------- details, difficulty, scores

TEST_F(BrowserTest, DetailsLayOutFromThePanelAndDifficultyAndScoresShow) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* first = SIM_ScenarioManager::Get().Campaign().front();
  SIM_HighScores::Get().SetScore(first->name, 2, false, 1234567.0f);
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Details* d = GetDetailsPanel();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->scenario, first);
  EXPECT_EQ(d->highScores[1]->bottom, d->content.bottom - 18) << "the column ends 18 above the content";
  const int w3 = d->width / 3;
  EXPECT_EQ(d->attackButton->right - d->attackButton->left, w3);
  EXPECT_EQ(d->editButton->right, d->left + 3 * w3);
  EXPECT_TRUE(d->editButton->enabled) << "the map designer edits the shown map";
  EXPECT_FLOAT_EQ(d->data->timeLimit, first->classic.timeLimit / 1000.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->highScores[0]->scores[i]->text, "0");
    EXPECT_EQ(d->highScores[1]->scores[i]->text, i == 2 ? "1,234,567" : "0");
  }
  EXPECT_EQ(d->highScores[0]->titleText, GetTranslation("BB_HIGHSCORES_ATTACKER"));

  GetGameplay().Difficulty = 1;
  ClickCentre(d->difficulty->options[2]);
  EXPECT_EQ(GetGameplay().Difficulty, 2);
  ClickCentre(d->difficulty->options[0]);
  EXPECT_EQ(GetGameplay().Difficulty, 0);
}

// The difficulty picked stays picked after a restart: the click keeps it in the user
// folder, and the next browser of a fresh start (difficulty back at medium) shows it
// again. An unusable file leaves the current choice and says why.
TEST_F(BrowserTest, TheChosenDifficultyIsKeptAcrossARestart) {
  UserFolders()[USERFOLDER_ROOT] = zt_test::UserRoot();
  EnsureDirectoryExists(zt_test::UserRoot());
  const struct { int option; } cases[] = {{2}, {0}, {1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_NE(OpenBrowser(), nullptr);
    GUI_BB_Details* d = GetDetailsPanel();
    ASSERT_NE(d, nullptr);
    ClickCentre(d->difficulty->options[c.option]);
    EXPECT_EQ(GetGameplay().Difficulty, c.option);
    SettingsFile kept;
    ASSERT_TRUE(kept.LoadSection(DifficultyChoiceFile(), "difficulty"));
    EXPECT_EQ(kept.GetInt("level", -1), c.option);
    // A fresh start: the gameplay record begins at medium again.
    GetGame().SetGameMode(MODE_MAIN_MENU);
    GetGameplay().Difficulty = c.option == 1 ? 0 : 1;
    ASSERT_NE(OpenBrowser(), nullptr);
    EXPECT_EQ(GetGameplay().Difficulty, c.option);
  }
  for (const char* bad : {"[difficulty]\nlevel = 7\n", "[difficulty]\nlevel = hard\n", "garbage"}) {
    SCOPED_TRACE(bad);
    std::ofstream(DifficultyChoiceFile(), std::ios::trunc) << bad;
    GetGame().SetGameMode(MODE_MAIN_MENU);
    GetGameplay().Difficulty = 2;
    ASSERT_NE(OpenBrowser(), nullptr);
    EXPECT_EQ(GetGameplay().Difficulty, 2) << "an unusable file keeps the current choice";
  }
  EXPECT_NE(ErrorLog().find("difficulty.ini"), std::string::npos);
}

// A user folder that takes no file (read-only, full): the choice cannot be kept for the
// next start, so it is logged, but it holds for this session. Every tab change builds a
// new details panel, which reads the file the game could not write.
TEST_F(CustomMapsTest, AChoiceTheFolderWillNotTakeHoldsForTheSession) {
  AddMap("3141_alpha", "alpha");
  UserFolders()[USERFOLDER_ROOT] = zt_test::UserRoot();
  EnsureDirectoryExists(zt_test::UserRoot());
  std::ofstream(DifficultyChoiceFile(), std::ios::trunc) << "[difficulty]\nlevel = 0\n";
  GUI_BattleBrowser* browser = OpenBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(GetGameplay().Difficulty, 0) << "the kept choice is read";
  zt_test::BlockTemporaryFiles readOnly;
  ClickCentre(GetDetailsPanel()->difficulty->options[2]);
  ASSERT_EQ(GetGameplay().Difficulty, 2);
  EXPECT_NE(ErrorLog().find("The difficulty could not be kept in [" + DifficultyChoiceFile() + "]"),
            std::string::npos)
      << ErrorLog();
  GUI_BB_Window* window = GetBrowserWindow();
  ASSERT_NE(window, nullptr);
  for (int tab :
       {GUI_BB_Window::kCustom, GUI_BB_Window::kCampaign, GUI_BB_Window::kCustom, GUI_BB_Window::kCampaign}) {
    ClickCentre(window->tabButtons[tab]);
    ASSERT_NE(GetDetailsPanel(), nullptr);
    EXPECT_EQ(GetGameplay().Difficulty, 2) << "tab " << tab;
  }
  // Back from the main menu (a battle, or a look at the options) it still holds.
  ASSERT_NE(OpenBrowser(), nullptr);
  EXPECT_EQ(GetGameplay().Difficulty, 2);
  EXPECT_NE(GetDetailsPanel(), nullptr);
}

// ---------------------------------------------------------------- attack and defence

TEST_F(BrowserTest, OptionsSetTheBattlesModeAndFlagsAndStartTheLoad) {
  struct Case {
    bool defend;
    int index;
    int unitSource;
    int designSource;  // -1: untouched
  };
  for (const Case& c : {Case{false, 0, AI_UNITS_SCENARIO, 0}, Case{false, 1, AI_UNITS_ALL, 1},
                        Case{true, 0, AI_UNITS_SCENARIO, -1}, Case{true, 1, AI_UNITS_ALL, -1}}) {
    SCOPED_TRACE(testing::Message() << (c.defend ? "defend " : "attack ") << c.index);
    ASSERT_NE(OpenBrowser(), nullptr);
    GUI_BB_Details* d = GetDetailsPanel();
    ASSERT_NE(d, nullptr);
    SIM_Scenario* scenario = d->scenario;
    GetAIDesignList().source = 7;
    GetBattle().aiUnitSource = AI_UNITS_NONE;
    GetBattle().playerDefends = !c.defend;
    ClickCentre(c.defend ? d->defendButton : d->attackButton);
    EXPECT_EQ(GetBattle().playerDefends, c.defend);
    GUI_BB_Option* option = nullptr;
    if (c.defend) {
      ASSERT_NE(GetDefenseOptions(), nullptr);
      option = GetDefenseOptions()->options[c.index + 1];
    } else {
      ASSERT_NE(GetAttackOptions(), nullptr);
      option = GetAttackOptions()->options[c.index];
    }
    EXPECT_EQ(GetBattle().aiUnitSource, AI_UNITS_NONE) << "nothing is recorded before a button is pressed";
    ASSERT_TRUE(option->button->enabled);
    Frame();
    ClickCentre(option->button);
    EXPECT_EQ(GetBattle().aiUnitSource, c.unitSource);
    if (c.designSource >= 0) {
      EXPECT_EQ(GetAIDesignList().source, c.designSource);
    }
    EXPECT_EQ(GetBattle().scenario, scenario);
    EXPECT_EQ(GetGame().CurrentModeNumber, MODE_LOADING_SCREEN);
    EXPECT_EQ(GetAttackOptions(), nullptr);
    EXPECT_EQ(GetDefenseOptions(), nullptr);
    GetBattle().scenario = nullptr;
  }
}

// The campaign map and the loading screen's pictures are drawn nowhere in a battle: from
// the browser through the load into the battle screen they are let go, and the next visit
// draws them again at the size they had.
TEST_F(BrowserTest, ABattleHoldsNeitherTheCampaignMapNorTheLoadingPictures) {
  SIM_Options::Get().SetFloat("TRANSITIONS", 0.0f);
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Details* d = GetDetailsPanel();
  ASSERT_NE(d, nullptr);
  const char* kMap = GUI_BB_OfflineCampaignMap::kPicture;
  const char* kSides = GUI_LoadingScreen::kSidesTexture;
  ASSERT_TRUE(engine().HasTexture(kMap));
  const int mapWidth = FindTexture(kMap)->Width();
  GetBattle().useFixedSeed = true;
  GetBattle().fixedSeed = 3;
  ClickCentre(d->attackButton);
  ASSERT_NE(GetAttackOptions(), nullptr);
  Frame();
  ClickCentre(GetAttackOptions()->options[0]->button);
  ASSERT_EQ(GetGame().CurrentModeNumber, MODE_LOADING_SCREEN);
  GUI_LoadingScreen* loading = GetLoadingScreen();
  const std::string picture = loading->CurrentPicture();
  ASSERT_FALSE(picture.empty());
  // The loader (the battle's whole set-up) runs in the screen's draw; a key goes on.
  device->ClearRecord();
  loading->Draw();
  ASSERT_EQ(loading->GetState(), GUI_LoadingScreen::kDone);
  // (The sides lie off a 1024-wide screen: held, not drawn.)
  EXPECT_TRUE(engine().HasTexture(kSides));
  EXPECT_GT(DrawsWith(picture), 0);
  loading->OnKeyDown(32);
  ASSERT_EQ(GetGame().CurrentModeNumber, MODE_BATTLE_SCREEN);
  for (const std::string& name : {std::string(kMap), std::string(kSides), picture})
    EXPECT_FALSE(engine().HasTexture(name.c_str())) << name << " is held through the battle";

  // Back in the browser the map is drawn again; the next load shows its sides again.
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  device->ClearRecord();
  Frame();
  ASSERT_TRUE(engine().HasTexture(kMap));
  EXPECT_EQ(FindTexture(kMap)->Width(), mapWidth);
  EXPECT_GT(DrawsWith(kMap), 0);
  loading->BeginLoad(nullptr, MODE_BATTLE_BROWSER, false);
  device->ClearRecord();
  loading->Draw();
  EXPECT_TRUE(engine().HasTexture(kSides));
  EXPECT_GT(DrawsWith(loading->CurrentPicture()), 0);
  GetBattle().scenario = nullptr;
}

TEST_F(BrowserTest, OptionsAreGreyedWhenTheScenarioLacksWhatTheyNeed) {
  SIM_ScenarioManager::Get().Load();
  SIM_Scenario* first = SIM_ScenarioManager::Get().Campaign().front();
  ASSERT_NE(OpenBrowser(), nullptr);
  OpenAttackOptions(first);
  GUI_BB_AttackOptions* attack = GetAttackOptions();
  ASSERT_NE(attack, nullptr);
  EXPECT_TRUE(attack->options[0]->button->enabled) << "a campaign map has its own designs";
  EXPECT_TRUE(attack->options[1]->button->enabled);
  // A mark a fresh dialog has not: opening again builds the dialog anew (its address may
  // be the old one's, freed and reused).
  attack->options[1]->button->enabled = false;
  OpenAttackOptions(first);
  ASSERT_NE(GetAttackOptions(), nullptr);
  EXPECT_TRUE(GetAttackOptions()->options[1]->button->enabled) << "the dialog was not built again";
  int open = 0;
  for (GUI_WindowBase* w : GetWindowOrder().OpenWindows())
    open += dynamic_cast<GUI_BB_AttackOptions*>(w) != nullptr;
  EXPECT_EQ(open, 1) << "opening twice leaves one dialog";

  // Without composition keys the map asks for nothing its designs could fill.
  for (const char* key : {"composition_emplace", "composition_turret", "composition_support"})
    first->Config().Set(key, "0");
  OpenAttackOptions(first);
  EXPECT_FALSE(GetAttackOptions()->options[0]->button->enabled);
  EXPECT_TRUE(GetAttackOptions()->options[1]->button->enabled);

  // A scenario folder without AI designs or recordings: only "all units" defends.
  const std::string folder = zt_test::UserRoot() + "/bare";
  fs::create_directories(folder);
  std::ofstream(folder + "/scenario.ini") << "[config]\nname = bare\nmaxcols = 2\nmaxrows = 2\n";
  SIM_Scenario bare;
  ASSERT_TRUE(bare.Load(folder + "/scenario.ini"));
  OpenDefenseOptions(&bare);
  GUI_BB_DefenseOptions* defence = GetDefenseOptions();
  ASSERT_NE(defence, nullptr);
  EXPECT_FALSE(defence->options[0]->button->enabled);
  EXPECT_FALSE(defence->options[1]->button->enabled);
  EXPECT_TRUE(defence->options[2]->button->enabled);
  delete defence;
  // A recording in the player's deployments folder is found for the scripted defence.
  const std::string recordings = GetUserFolder(USERFOLDER_DEPLOYMENTS) + "/bare/recordings";
  fs::create_directories(recordings);
  std::ofstream(recordings + "/r1.txt") << "[deployment_record]\n";
  std::ofstream(recordings + "/.hidden.txt") << "";
  EXPECT_EQ(ScenarioRecordings(&bare).size(), 1u);
  // A null scenario opens nothing.
  delete GetAttackOptions();
  OpenAttackOptions(nullptr);
  EXPECT_EQ(GetAttackOptions(), nullptr);
}

}  // namespace

namespace {

// A won battle writes its score once: the frames after the outcome, the post-mortem and
// the way back to the browser never write it again, and the browser shows it.
TEST_F(BrowserTest, AWinWritesItsHighScoreOnceAndTheBrowserShowsIt) {
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Details* d = GetDetailsPanel();
  ASSERT_NE(d, nullptr);
  SIM_Scenario* scenario = d->scenario;
  const int difficulty = GetGameplay().Difficulty;
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = false;
  battle.aiUnitSource = AI_UNITS_ALL;
  battle.scenario = scenario;
  battle.useFixedSeed = true;
  battle.fixedSeed = 3;
  battle.Start();
  battle.Begin();
  // Time is up, nothing is left to spend or in the field, and the points are past the target.
  SIM_BattleOutcomeManager& outcome = GetOutcomeManager();
  outcome.total = outcome.target + 250.0f;
  GetGameplay().suppliesExhausted = true;
  GetGameplay().supplies = 0.0f;
  outcome.TestIfUndecided();
  ASSERT_EQ(battle.outcome, OUTCOME_VICTORY);
  EXPECT_EQ(SIM_HighScores::Get().GetScore(scenario->name, difficulty, true), outcome.total);
  const std::string scores = UserFilePath("hs.dat");
  ASSERT_TRUE(fs::exists(scores));
  fs::remove(scores);

  PostMortemHooks& hooks = GetPostMortemHooks();
  auto postBattleUpdates = hooks.postBattleUpdates;
  hooks.postBattleUpdates = nullptr;  // no server here: the worker has nothing to send
  for (int i = 0; i < 400 && !GetOpenPostMortem(); ++i) {
    outcome.TestIfUndecided();
    AdvanceMs(20);
    battle.Update();
  }
  ASSERT_NE(GetOpenPostMortem(), nullptr);
  GUI_BS_PostMortem::OnContinue(0);
  // The worker ends on its own thread; the dialog sees that at a later draw (the deadline
  // is for a loaded machine).
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       GetOpenPostMortem() && !GetOpenPostBattleUnlock() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GetOpenPostMortem()->Draw();
  }
  hooks.postBattleUpdates = postBattleUpdates;
  // A campaign victory offers its reward before the browser comes back; the reward is
  // not what this test is about, so the dialog is closed and the browser opened again.
  ASSERT_NE(GetOpenPostBattleUnlock(), nullptr);
  CloseUnlockDialog();
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  ASSERT_EQ(GetGame().CurrentModeNumber, MODE_BATTLE_BROWSER);
  EXPECT_FALSE(fs::exists(scores)) << "the score was written a second time";
  ASSERT_NE(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetDetailsPanel()->highScores[0]->scores[difficulty]->text,
            FormatThousands(static_cast<int>(outcome.total)));
  battle.scenario = nullptr;
}

TEST_F(BrowserTest, ADefenceWinShowsTheFinalScoreThatTheBrowserRecords) {
  ASSERT_NE(OpenBrowser(), nullptr);
  GUI_BB_Details* d = GetDetailsPanel();
  ASSERT_NE(d, nullptr);
  SIM_Scenario* scenario = d->scenario;
  const int difficulty = GetGameplay().Difficulty;
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = true;
  battle.aiUnitSource = AI_UNITS_NONE;
  battle.scenario = scenario;
  battle.useFixedSeed = true;
  battle.fixedSeed = 3;
  battle.Start();
  battle.Begin();
  // Attackers were destroyed and supplies are left when the defence holds.
  Gameplay& g = GetGameplay();
  g.valueLost = 850.0f;
  g.supplies = 1234.7f;
  GetOutcomeManager().DefenderWins();
  ASSERT_EQ(battle.outcome, OUTCOME_VICTORY);
  const float recorded = SIM_HighScores::Get().GetScore(scenario->name, difficulty, false);
  EXPECT_EQ(recorded, 850.0f + 1234.7f);

  PostMortemHooks& hooks = GetPostMortemHooks();
  auto postBattleUpdates = hooks.postBattleUpdates;
  hooks.postBattleUpdates = nullptr;
  for (int i = 0; i < 400 && !GetOpenPostMortem(); ++i) {
    AdvanceMs(20);
    battle.Update();
  }
  hooks.postBattleUpdates = postBattleUpdates;
  GUI_BS_PostMortem* pm = GetOpenPostMortem();
  ASSERT_NE(pm, nullptr);
  ASSERT_EQ(pm->scores.size(), 4u);
  EXPECT_EQ(pm->scores[0].second, "850");
  // Income went on through the delay: the supplies as the battle left them.
  EXPECT_GE(g.supplies, 1234.7f);
  EXPECT_EQ(pm->scores[1].second, FormatThousands(static_cast<int>(g.supplies)));
  EXPECT_EQ(pm->scores[2].second, "0");
  // The dialog's last line and the browser's defender score are one figure.
  const std::string shown = pm->scores[3].second;
  EXPECT_EQ(shown, FormatThousands(
                       static_cast<int>(SIM_HighScores::Get().GetScore(scenario->name, difficulty, false))));
  GUI_BS_PostMortem::Open();  // a fresh dialog reads the same tally
  EXPECT_EQ(GetOpenPostMortem()->scores[3].second, shown);
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  ASSERT_NE(GetDetailsPanel(), nullptr);
  EXPECT_EQ(GetDetailsPanel()->highScores[1]->scores[difficulty]->text, shown);
  battle.scenario = nullptr;
}

}  // namespace
