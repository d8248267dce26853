// Where the battle's words land, as a player reads them: each figure inside its own panel
// or card, the clock saying why the battle goes on past its limit, the supplies shown
// after the battle is decided, a space between "Speed" and its figure, the hint box clear
// of the supplies panel and the refusal message on a plate of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "app/Tutorial.h"
#include "battle/AirDrops.h"
#include "battle/Battle.h"
#include "battle/BattleHooks.h"
#include "battle/BattleOutcome.h"
#include "battle/Gameplay.h"
#include "battlehud/BattleHud.h"
#include "battlehud/BattleMessages.h"
#include "battlehud/DeploymentDropper.h"
#include "battlehud/HudPanelCache.h"
#include "battlehud/MiniMap.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleScreenFixture.h"
#include "engine/GUI_BaseElement.h"
#include "engine/InputManager.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Timer.h"
#include "gui/GuiDraw.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "platform/NullDevice.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "support/NullDeviceFixture.h"
#include "support/TestSupport.h"

namespace {

using battlescreen_test::StartShippedBattle;

// One printed text and the span it covers on the screen.
struct Words {
  std::string text;
  float left, right, y;
  uint32_t colour;
};

class HudWordsTest : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    LoadStringsTable();
    LoadStandardFonts();
    GetBattleViewFlags() = BattleViewFlags();
    scenario = StartShippedBattle("river_fords");
    ASSERT_NE(scenario, nullptr);
    cx = static_cast<float>(GUI_BaseElement::ScreenWidth()) / 2;
    GetTextRenderer().SetFont(gui_draw::kFont, gui_draw::kFontSize);
    ASSERT_GT(GetTextRenderer().TextWidth("W"), 0) << "no font to measure the words with";
  }
  void TearDown() override {
    GUI_Tooltip::ClearQueue();
    NullDeviceTest::TearDown();
  }
  // The words the call prints, with the spans the renderer gives them.
  static std::vector<Words> Printed(const std::function<void()>& draw) {
    TextRenderer& tr = GetTextRenderer();
    TextCapture capture;
    tr.SetCapture(&capture);
    draw();
    tr.SetCapture(nullptr);
    std::vector<Words> out;
    for (const LibTextChunk* c : capture.chunks) {
      tr.SetFont(c->font.c_str(), c->size);
      const float w = static_cast<float>(tr.TextWidth(c->text.c_str()));
      float l = c->x;
      if (c->alignment == 1) l = c->x + c->width - w;
      if (c->alignment == 2) l = c->x + c->width / 2 - w / 2;
      out.push_back({c->text, l, l + w, c->y, c->colour});
    }
    return out;
  }
  static const Words* Find(const std::vector<Words>& words, const std::string& text) {
    for (const Words& w : words)
      if (w.text == text) return &w;
    return nullptr;
  }
  SIM_Scenario* scenario = nullptr;
  float cx = 0;
};

TEST_F(HudWordsTest, TheTopStripsFiguresStayInsideTheirPanelsAndClearOfTheDial) {
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  GetBattle().state = BATTLE_RUNNING;
  // Below the cap (a full panel blinks), with a thousands separator to show.
  Gameplay& g = GetGameplay();
  ASSERT_GT(g.Classic().suppliesCap, 1100.0f);
  g.supplies = g.Classic().suppliesCap - 77.0f;
  const std::vector<Words> words = Printed([strip] { strip->Draw(); });
  struct Case {
    std::string text;
    float left, right;
  } cases[] = {
      {GetTranslation("BS_SUPPLIES"), cx - 320, cx - 166},
      {FormatScore(GetGameplay().supplies), cx - 320, cx - 166},
      {GetTranslation("BS_SCOREBOARD_VP"), cx + 166, cx + 320},
      {FormatScore(GetOutcomeManager().total) + " / " + FormatScore(GetOutcomeManager().target), cx + 166,
       cx + 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Words* w = Find(words, c.text);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->left, c.left);
    EXPECT_LE(w->right, c.right);
  }
  // Each panel's word and figure stay a space apart, the scoreboard even near its target
  // (at the target a full panel blinks).
  GetOutcomeManager().total = GetOutcomeManager().target - 1.0f;
  const std::vector<Words> full = Printed([strip] { strip->Draw(); });
  const float space = static_cast<float>(GetTextRenderer().TextWidth(" "));
  for (int panel = 0; panel < 2; ++panel) {
    const Words* word = Find(full, cases[panel * 2].text);
    const Words* figure = Find(full, panel == 0 ? cases[1].text
                                                : FormatScore(GetOutcomeManager().total) + " / " +
                                                      FormatScore(GetOutcomeManager().target));
    ASSERT_NE(word, nullptr);
    ASSERT_NE(figure, nullptr) << panel;
    EXPECT_GE(figure->left - word->right, space) << word->text << " | " << figure->text;
  }
  // The figures of the clock stand between the supplies panel and the dial (88 wide).
  bool clock = false;
  for (const Words& w : words)
    if (w.text.find(" / ") != std::string::npos && w.text.find(':') != std::string::npos) {
      clock = true;
      EXPECT_GE(w.left, cx - 166) << w.text;
      EXPECT_LE(w.right, cx - 44) << w.text;
    }
  EXPECT_TRUE(clock);
}

TEST_F(HudWordsTest, PastItsLimitTheClockSaysWhyTheBattleGoesOn) {
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  GetBattleScreen().StartFighting();
  ASSERT_EQ(GetBattle().state, BATTLE_RUNNING);
  Gameplay& g = GetGameplay();
  ASSERT_GT(g.Classic().timeLimit, 0.0f);
  const std::string overtime = GetTranslation("BS_TIMER_OVERTIME");
  ASSERT_FALSE(overtime.empty());
  GUI_InputManager& input = GetInputManager();
  auto hoverClock = [&] {
    input.x = static_cast<int>(cx);
    input.y = 61;
    input.stillCounter = 1000;
    for (int i = 0; i < 4; ++i) {
      GUI_Tooltip::ClearQueue();
      strip->Process();
    }
  };
  // Within the limit: the clock's own tooltip, no overtime line.
  g.supplyClock = g.Classic().timeLimit - 640.0f;
  g.CheckSupplyTime();
  EXPECT_EQ(Find(Printed([strip] { strip->Draw(); }), overtime), nullptr);
  hoverClock();
  EXPECT_GT(strip->timerTooltip->alpha, 0.0f);
  EXPECT_EQ(strip->overtimeTooltip->alpha, 0.0f);
  EXPECT_EQ(strip->timerTooltip->Lines().front().find("left"), std::string::npos)
      << "the clock counts up: it shows no time left";
  // The supply check passes the limit: the strip says so under the dial.
  for (int i = 0; i < 20 && !g.suppliesExhausted; ++i) g.CheckSupplyTime();
  ASSERT_TRUE(g.suppliesExhausted);
  ASSERT_EQ(GetBattle().state, BATTLE_RUNNING) << "the attacker still has supplies";
  const std::vector<Words> words = Printed([strip] { strip->Draw(); });
  const Words* line = Find(words, overtime);
  ASSERT_NE(line, nullptr);
  EXPECT_GE(line->left, cx - 400);
  EXPECT_LE(line->right, cx + 400);
  EXPECT_GE(line->y, 105.0f) << "below the dial";
  EXPECT_LE(line->y + 18.0f, 128.0f) << "inside the strip";
  hoverClock();
  EXPECT_GT(strip->overtimeTooltip->alpha, 0.0f);
  EXPECT_EQ(strip->timerTooltip->alpha, 0.0f);
  EXPECT_EQ(strip->overtimeTooltip->Lines().front(), GetTranslation("BS_TIMER_OVERTIME_TT"));
}

// Past the limit the dial's tooltip, hovered to read more about the line under the dial,
// opens clear of that line wherever the pointer rests on the dial; within the limit the
// clock's tooltip opens beside the pointer. Each frame as the game runs one: the pointer
// read, the battle screen's input pass, then its whole frame drawn.
TEST_F(HudWordsTest, TheDialsTooltipLeavesTheTimeIsUpLineReadable) {
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  GetBattleScreen().StartFighting();
  ASSERT_EQ(GetBattle().state, BATTLE_RUNNING);
  Gameplay& g = GetGameplay();
  ASSERT_GT(g.Classic().timeLimit, 0.0f);
  const int sw = GUI_BaseElement::ScreenWidth(), sh = GUI_BaseElement::ScreenHeight();
  const std::string overtime = GetTranslation("BS_TIMER_OVERTIME");
  ASSERT_FALSE(overtime.empty());
  // Paused, as with the minimap's button: the battle passes its limit only when the test says.
  GetBattle().SetPaused(true);
  // The pointer rests at the point for long enough that a tooltip fades in fully; the
  // words of the last frame.
  auto restAt = [](float x, float y) {
    GUI_InputManager::SetCursorReader([x, y](float& ox, float& oy) {
      ox = x;
      oy = y;
    });
    auto frame = [] {
      GetInputManager().Poll();
      GetGame().CurrentMode->Process();
      GetGame().DrawFrame();
    };
    for (int i = 0; i < 40; ++i) frame();
    // The strip's picture is held from the frame it last changed: this frame draws it again,
    // so its words can be read.
    HudPanelCache::Instance().Forget();
    return Printed(frame);
  };
  struct Box {
    float l, t, r, b;
  };
  auto boxOf = [](const GUI_Tooltip& tip) {
    return Box{tip.x - 6, tip.y - 4, tip.x + tip.textWidth + 10, tip.y + tip.textHeight + 4};
  };
  auto overlap = [](const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; };
  // Within the limit there is no line under the dial: the clock's tooltip stands at the pointer.
  g.supplyClock = g.Classic().timeLimit - 640.0f;
  g.CheckSupplyTime();
  ASSERT_FALSE(g.suppliesExhausted);
  std::vector<Words> words = restAt(cx, 61);
  EXPECT_EQ(Find(words, overtime), nullptr);
  ASSERT_FLOAT_EQ(strip->timerTooltip->alpha, 1.0f);
  EXPECT_FLOAT_EQ(strip->timerTooltip->y, 61.0f);
  // Past the limit, with supplies left: the battle goes on and the line says why.
  for (int i = 0; i < 20 && !g.suppliesExhausted; ++i) g.CheckSupplyTime();
  ASSERT_TRUE(g.suppliesExhausted);
  g.supplies = 20000.0f;
  const std::string tipText = GetTranslation("BS_TIMER_OVERTIME_TT");
  ASSERT_FALSE(tipText.empty());
  struct Spot {
    const char* name;
    float x, y;
  } spots[] = {
      {"the dial's middle", cx, 61},
      {"its top right", cx + 27, 34},
      {"its bottom left", cx - 27, 88},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.name);
    words = restAt(spot.x, spot.y);
    ASSERT_EQ(GetBattle().state, BATTLE_RUNNING);
    const Words* line = Find(words, overtime);
    ASSERT_NE(line, nullptr) << "the line under the dial is drawn in the frame";
    const Box lineBox{line->left - 2, line->y - 2, line->right + 2, line->y + 20};
    const GUI_Tooltip& tip = *strip->overtimeTooltip;
    ASSERT_FLOAT_EQ(tip.alpha, 1.0f) << "the dial's tooltip is shown";
    const Box box = boxOf(tip);
    EXPECT_FALSE(overlap(box, lineBox))
        << "tooltip " << box.l << "," << box.t << "-" << box.r << "," << box.b << " over the line "
        << lineBox.l << "," << lineBox.t << "-" << lineBox.r << "," << lineBox.b;
    EXPECT_GE(box.l, 0.0f);
    EXPECT_GE(box.t, 0.0f);
    EXPECT_LE(box.r, float(sw));
    EXPECT_LE(box.b, float(sh));
    // Its words were printed in that frame, inside its box.
    int printed = 0;
    for (const Words& w : words) {
      if (&w == line || w.text.empty() || tipText.find(w.text) == std::string::npos ||
          std::fabs(w.left - (tip.x + 2)) > 0.5f)
        continue;
      ++printed;
      EXPECT_FALSE(overlap(Box{w.left, w.y, w.right, w.y + 18}, lineBox)) << w.text;
      EXPECT_GE(w.left, box.l) << w.text;
      EXPECT_LE(w.right, box.r) << w.text;
      EXPECT_GE(w.y, box.t) << w.text;
      EXPECT_LE(w.y + 16, box.b) << w.text;
    }
    EXPECT_GE(printed, 2) << "the tooltip's lines";
  }
}

TEST_F(HudWordsTest, AFullSuppliesPanelStaysShownOnceTheBattleIsDecided) {
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  GetBattleScreen().StartFighting();
  Gameplay& g = GetGameplay();
  g.supplies = g.Classic().suppliesCap;
  ASSERT_GT(g.supplies, 0.0f);
  strip->Draw();  // full: the panel starts its blink off
  GetBattle().SetVictory();
  for (int frame = 0; frame < 5; ++frame) {
    const std::vector<Words> words = Printed([strip] { strip->Draw(); });
    EXPECT_NE(Find(words, GetTranslation("BS_SUPPLIES")), nullptr) << frame;
    EXPECT_NE(Find(words, FormatScore(g.supplies)), nullptr) << frame;
  }
}

TEST_F(HudWordsTest, EveryCostEndsInsideItsOwnCardAndOnlyWhatCannotBePaidIsRed) {
  GUI_BS_Deployment* window = GetOpenDeploymentWindow();
  ASSERT_NE(window, nullptr);
  // Enough for the cheapest design that costs anything, and not for the dearest.
  float cheapest = 1e9f, dearest = 0.0f;
  for (const GUI_BS_Deployment::Icon& icon : window->icons)
    if (icon.design && DesignDeploymentCost(icon.design) > 0.0f) {
      cheapest = std::min(cheapest, DesignDeploymentCost(icon.design));
      dearest = std::max(dearest, DesignDeploymentCost(icon.design));
    }
  ASSERT_LT(cheapest, dearest);
  GetGameplay().supplies = cheapest;
  window->RefreshIfChanged();
  const std::vector<Words> words = Printed([window] { window->Draw(); });
  const float t = window->top + 6.0f;
  int costs = 0, red = 0;
  for (int slot = 0; slot < window->VisibleCount(); ++slot) {
    const GUI_BS_Deployment::Icon& icon = window->icons[static_cast<size_t>(window->scroll + slot)];
    if (!icon.design) continue;
    const float l = window->left + 16.0f + GUI_BS_Deployment::kIconSize * static_cast<float>(slot);
    const std::string cost = GUI_BS_Deployment::CostText(icon.design);
    const Words* w = nullptr;
    for (const Words& x : words)
      if (x.text == cost && x.y == t + GUI_BS_Deployment::kIconSize - 22 && x.left >= l - 100 &&
          x.left < l + 92)
        w = &x;
    ASSERT_NE(w, nullptr) << icon.design->name;
    ++costs;
    EXPECT_GE(w->left, l + 2) << icon.design->name;
    EXPECT_LE(w->right, l + GUI_BS_Deployment::kIconSize - 2) << icon.design->name;
    const bool shownRed = w->colour != gui_draw::TextColour();
    EXPECT_EQ(shownRed, !CanAffordDesign(icon.design)) << icon.design->name;
    red += shownRed;
  }
  EXPECT_GE(costs, 3);
  EXPECT_GT(red, 0) << "the dearest design is out of reach";
}

TEST_F(HudWordsTest, TheSpeedFigureStandsASpaceAfterItsWord) {
  GUI_BS_MiniMap* mini = GetMiniMap();
  ASSERT_NE(mini, nullptr);
  TextRenderer& tr = GetTextRenderer();
  for (float speed : {0.2f, 1.0f, 2.4f, 4.0f}) {
    SCOPED_TRACE(speed);
    GetBattle().SetSpeed(speed);
    const std::vector<Words> words = Printed([mini] { mini->Draw(); });
    const Words* word = Find(words, mini->speedText);
    const Words* figure = Find(words, mini->speedValue);
    ASSERT_NE(word, nullptr);
    ASSERT_NE(figure, nullptr);
    tr.SetFont(gui_draw::kFont, gui_draw::kFontSize);
    EXPECT_GE(figure->left - word->right, static_cast<float>(tr.TextWidth(" ")));
    EXPECT_LE(figure->right, static_cast<float>(mini->labelRight));
  }
}

TEST_F(HudWordsTest, TheHintBoxLeavesTheSuppliesPanelReadable) {
  auto* hint = new GUI_BS_HintWindow("Hold the fords: the enemy must cross the river to reach you.");
  const float l = cx - 320 - 12, t = 18 - 12, r = cx - 166 + 12, b = 42 + 12;  // the panel and its marker
  const bool overlaps = hint->left < r && hint->right > l && hint->top < b && hint->bottom > t;
  EXPECT_FALSE(overlaps) << hint->left << "," << hint->top << " " << hint->right << "," << hint->bottom;
  EXPECT_GE(hint->top, 128) << "below the top strip";
  GUI_BS_HintWindow::CloseCurrent();
}

TEST_F(HudWordsTest, ARefusedSquareIsExplainedOnADarkPlate) {
  GUI_BS_DeploymentDropper& dropper = GUI_BS_DeploymentDropper::Instance();
  GetInputManager().x = 300;
  GetInputManager().y = 300;
  dropper.ShowRefusal(DeployRefusal::ILLEGAL_SQUARE);
  const std::string said = GetTranslation("DEPLOY_REFUSED_SQUARE");
  device->draws.clear();
  const std::vector<Words> words = Printed([&dropper] { dropper.DrawMessage(); });
  const Words* w = Find(words, said);
  ASSERT_NE(w, nullptr);
  dropper.DrawMessage();  // drawn for real this time, after the plate
  // A dark, mostly opaque quad covers the words.
  bool plate = false;
  for (const platform::DrawRecord& d : device->draws) {
    if (d.vertexCount < 4 || d.textures[0]) continue;
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (int i = 0; i < d.vertexCount; ++i) {
      l = std::min(l, d.X(i)), t = std::min(t, d.Y(i));
      r = std::max(r, d.X(i)), b = std::max(b, d.Y(i));
    }
    const uint32_t c = d.Colour(0);
    const bool dark = ((c >> 16) & 0xff) < 64 && ((c >> 8) & 0xff) < 64 && (c & 0xff) < 64;
    if (dark && (c >> 24) >= 0xa0 && l <= w->left && r >= w->right && t <= w->y && b >= w->y + 16)
      plate = true;
  }
  EXPECT_TRUE(plate);
  dropper.Reset();
}

// Where the refusal's words and their plate lie: the span the renderer gives the words,
// grown by the plate's margin.
struct Plate {
  float l, t, r, b;
};
Plate RefusalPlate(const Words& w) { return {w.left - 5, w.y - 5, w.right + 5, w.y + 18 + 5}; }

// Near the screen's right or bottom edge the refusal stays whole on the screen, and the
// tooltip of what is under the cursor (a unit, a card), drawn after it, never covers it.
TEST_F(HudWordsTest, ARefusalStaysWholeOnScreenAndClearOfTheTooltips) {
  GUI_BS_DeploymentDropper& dropper = GUI_BS_DeploymentDropper::Instance();
  const int sw = GUI_BaseElement::ScreenWidth(), sh = GUI_BaseElement::ScreenHeight();
  struct Case {
    const char* name;
    int x, y;
    bool tooltip;
  } cases[] = {
      {"held near x 1200", sw - 80, sh / 2, false},
      {"at the right edge", sw - 2, sh / 2, false},
      {"in the bottom right corner", sw - 2, sh - 2, false},
      {"over a unit, mid screen", sw / 2, sh / 2, true},
      {"over a unit, near x 1200", sw - 80, 300, true},
      {"over a card at the bottom", sw / 2, sh - 40, true},
      {"over a unit in the corner", sw - 2, sh - 2, true},
  };
  const DeployRefusal refusals[] = {DeployRefusal::ILLEGAL_SQUARE, DeployRefusal::SQUARE_TAKEN,
                                    DeployRefusal::NO_SUPPLIES, DeployRefusal::NO_CHARGE,
                                    DeployRefusal::LIMIT_REACHED};
  for (const Case& c : cases)
    for (DeployRefusal refusal : refusals) {
      SCOPED_TRACE(std::string(c.name) + " / " + DeployRefusalKey(refusal));
      GetInputManager().x = c.x;
      GetInputManager().y = c.y;
      GUI_Tooltip tip("Rifle Squad", 0);
      tip.AddLine("Riflemen with a light machine gun, good against infantry in the open.");
      tip.AddLine("Victory Points: 150");
      if (c.tooltip) {
        tip.UpdateFade();
        tip.alpha = 1.0f;
        tip.Draw();
      }
      dropper.ShowRefusal(refusal);
      const std::vector<Words> words = Printed([&dropper] { dropper.DrawMessage(); });
      GUI_Tooltip::ClearQueue();
      const Words* w = Find(words, GetTranslation(DeployRefusalKey(refusal)));
      ASSERT_NE(w, nullptr);
      const Plate p = RefusalPlate(*w);
      EXPECT_GE(p.l, 0.0f);
      EXPECT_GE(p.t, 0.0f);
      EXPECT_LE(p.r, float(sw));
      EXPECT_LE(p.b, float(sh));
      if (!c.tooltip) continue;
      tip.Layout();
      tip.PlaceAtMouse(float(c.x), float(c.y), sw, sh);
      const Plate t{tip.x - 6, tip.y - 4, tip.x + tip.textWidth + 10, tip.y + tip.textHeight + 4};
      const bool covered = p.l < t.r && t.l < p.r && p.t < t.b && t.t < p.b;
      EXPECT_FALSE(covered) << "words " << p.l << "," << p.t << "-" << p.r << "," << p.b << " tooltip " << t.l
                            << "," << t.t << "-" << t.r << "," << t.b;
    }
  dropper.Reset();
}

// A mid-battle message is white: over snow or a white range cone it shows only by the
// dark rim round its letters, printed first on every side of the words.
TEST_F(HudWordsTest, AMidBattleMessageHasADarkRimOnEverySide) {
  static int64_t clockNs = 0;
  clockNs = 5'000'000'000;
  SetClockSource([] { return clockNs; });
  GUI_BS_MidBattleMessageManager& mm = GUI_BS_MidBattleMessageManager::Instance();
  mm.Clear();
  const std::string said = GetTranslation("MBM_ATTACKER_VP_TARGET_REACHED");
  GetBattleHooks().midBattleMessage(said);
  ASSERT_EQ(mm.Messages().size(), 1u);
  // Halfway through its three seconds, at full brightness.
  clockNs += 1500 * 1'000'000LL;
  TextRenderer& tr = GetTextRenderer();
  TextCapture capture;
  tr.SetCapture(&capture);
  mm.Update();
  tr.SetCapture(nullptr);
  const LibTextChunk* white = nullptr;
  bool left = false, right = false, above = false, below = false;
  for (const LibTextChunk* c : capture.chunks) {
    ASSERT_EQ(c->text, said);
    EXPECT_EQ(c->font, "mbm.dds");
    if ((c->colour & 0x00FFFFFFu) == 0x00FFFFFFu) {
      EXPECT_EQ(white, nullptr) << "one white print";
      white = c;
      continue;
    }
    EXPECT_EQ(white, nullptr) << "the rim lies under the words";
    const uint32_t rgb = c->colour & 0x00FFFFFFu;
    EXPECT_LT(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff), 3u * 48u) << std::hex << c->colour;
    EXPECT_GE(c->colour >> 24, 0xA0u) << std::hex << c->colour;
  }
  ASSERT_NE(white, nullptr);
  for (const LibTextChunk* c : capture.chunks) {
    if (c == white) continue;
    EXPECT_LE(std::fabs(c->x - white->x), 3.0f);
    EXPECT_LE(std::fabs(c->y - white->y), 3.0f);
    left |= c->x < white->x;
    right |= c->x > white->x;
    above |= c->y < white->y;
    below |= c->y > white->y;
  }
  EXPECT_TRUE(left && right && above && below);
  mm.Clear();
  SetClockSource(nullptr);
}

// A message grows as it fades; at its largest every one the battle can post still fits
// the screen (the supplies message ran off both sides at 1024 wide).
TEST_F(HudWordsTest, EveryMidBattleMessageFitsTheScreenAtItsLargest) {
  static int64_t clockNs = 0;
  clockNs = 5'000'000'000;
  SetClockSource([] { return clockNs; });
  GUI_BS_MidBattleMessageManager& mm = GUI_BS_MidBattleMessageManager::Instance();
  TextRenderer& tr = GetTextRenderer();
  const float sw = static_cast<float>(GUI_BaseElement::ScreenWidth());
  bool shrunk = false;
  for (const char* key : {"MBM_SUPPLIES_EXHAUSTED", "MBM_SUPPLYCAP_REACHED", "MBM_ATTACKER_VP_TARGET_REACHED",
                          "MBM_ATTACKER_DEPLOYED_NOTHING"}) {
    SCOPED_TRACE(key);
    mm.Clear();
    const std::string said = GetTranslation(key);
    GetBattleHooks().midBattleMessage(said);
    ASSERT_EQ(mm.Messages().size(), 1u);
    clockNs += 2990 * 1'000'000LL;  // its last frame, at its largest
    TextCapture capture;
    tr.SetCapture(&capture);
    mm.Update();
    tr.SetCapture(nullptr);
    ASSERT_FALSE(capture.chunks.empty());
    for (const LibTextChunk* c : capture.chunks) {
      tr.SetFont("mbm.dds", c->size);
      EXPECT_LE(static_cast<float>(tr.TextWidth(said.c_str())), sw) << "at size " << c->size;
      shrunk |= c->size < GUI_BS_MidBattleMessageManager::SizeAt(2990.0f) - 0.5f;
    }
  }
  EXPECT_TRUE(shrunk) << "the longest message is wider than the screen at the full size";
  mm.Clear();
  SetClockSource(nullptr);
}

// A supply truck is not bought with supplies but comes with a collected air drop. On a
// map where no crate ever falls its card is off, says so, and a click on it says so too.
TEST_F(HudWordsTest, ATruckCardSaysWhyItCannotBeDeployed) {
  // Border Crossing has no square for a crate; Frozen Ridge has.
  for (const auto& [name, drops] : {std::pair{"border_crossing", false}, std::pair{"frozen_ridge", true}}) {
    SCOPED_TRACE(name);
    ASSERT_NE(StartShippedBattle(name), nullptr);
    ASSERT_EQ(!GetAirDropManager().sites.empty(), drops);
    GUI_BS_Deployment* window = GetOpenDeploymentWindow();
    ASSERT_NE(window, nullptr);
    int truck = -1;
    for (size_t k = 0; k < window->icons.size(); ++k)
      if (window->icons[k].design && IsSupplyCarrier(window->icons[k].design)) truck = static_cast<int>(k);
    ASSERT_GE(truck, 0) << "no truck among the cards";
    // The player's pointer on the card, and the card's tooltip.
    window->ScrollTo(truck);
    const float x = static_cast<float>(window->left) + 16 +
                    static_cast<float>(GUI_BS_Deployment::kIconSize * (truck - window->scroll)) + 46;
    const float y = static_cast<float>(window->top) + 6 + 46;
    GUI_InputManager& in = GetInputManager();
    in.x = static_cast<int>(x);
    in.y = static_cast<int>(y);
    in.WindowUnderMouse = window;
    window->Draw();
    in.WindowUnderMouse = nullptr;
    GUI_Tooltip::ClearQueue();
    // The popup over the card says it as well, after the design's own words.
    ASSERT_NE(window->popup, nullptr);
    const std::string said = window->popup->description;
    const std::string reason = GetTranslation(drops ? "DEPLOYMENT_ICON_TRUCKS" : "DEPLOYMENT_ICON_NO_DROPS");
    EXPECT_GE(said.size(), reason.size());
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), reason.size())), reason) << said;
    const GUI_BS_Deployment::Icon& icon = window->icons[static_cast<size_t>(truck)];
    EXPECT_FALSE(icon.enabled) << "no truck before a crate is collected";
    ASSERT_NE(icon.tooltip, nullptr);
    const std::string why = GetTranslation(drops ? "DEPLOYMENT_ICON_TRUCKS" : "DEPLOYMENT_ICON_NO_DROPS");
    const std::vector<std::string>& lines = icon.tooltip->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), why), lines.end()) << why;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), GetTranslation("DEPLOYMENT_ICON_TRUCKS")) +
                  std::count(lines.begin(), lines.end(), GetTranslation("DEPLOYMENT_ICON_NO_DROPS")),
              1);
    // The player's click on the card.
    GUI_BS_DeploymentDropper& dropper = GUI_BS_DeploymentDropper::Instance();
    dropper.Reset();
    EXPECT_TRUE(window->LeftClick(x, y));
    EXPECT_FALSE(dropper.HoldsUnits());
    EXPECT_EQ(dropper.lastRefusal, drops ? DeployRefusal::LIMIT_REACHED : DeployRefusal::NO_AIR_DROPS);
    EXPECT_EQ(dropper.message, GetTranslation(drops ? "DEPLOY_REFUSED_LIMIT" : "DEPLOY_REFUSED_NO_DROPS"));
    dropper.Reset();
  }
}

// Words with every run of spaces made one, without spaces at the ends.
std::string OneSpaced(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The popup over a hovered card names the design whole and gives its description in full
// inside the popup, and it goes with the strip's pointer when the battle is decided.
TEST_F(HudWordsTest, TheDesignPopupShowsItsWholeTitleAndDescriptionAndGoesWithTheBattle) {
  GUI_BS_Deployment* window = GetOpenDeploymentWindow();
  ASSERT_NE(window, nullptr);
  GUI_InputManager& in = GetInputManager();
  in.WindowUnderMouse = window;
  int checked = 0;
  for (int k = 0; k < window->VisibleCount(); ++k) {
    const GUI_BS_Deployment::Icon& icon = window->icons[static_cast<size_t>(window->scroll + k)];
    if (!icon.design) continue;
    const SIM_UnitDesign* d = icon.design;
    const std::string title = d->guiName.empty() ? d->name : d->guiName;
    SCOPED_TRACE(title);
    in.x = window->left + 16 + GUI_BS_Deployment::kIconSize * k + 46;
    in.y = window->top + 6 + 46;
    const std::vector<Words> words = Printed([window] { window->Draw(); });
    ASSERT_NE(window->popup, nullptr);
    const GUI_BS_DesignPopup& popup = *window->popup;
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const Words& w) {
      return OneSpaced(w.text) == OneSpaced(title);
    })) << "the title is cut";
    std::string described;
    for (const Words& w : words) {
      if (w.y < popup.descTop || w.y >= popup.descBottom || w.left < popup.left || w.right > popup.right)
        continue;
      EXPECT_LE(w.right, static_cast<float>(popup.descRight)) << w.text;
      described += w.text + " ";
    }
    EXPECT_EQ(OneSpaced(described), OneSpaced(popup.description));
    EXPECT_EQ(OneSpaced(popup.description).rfind(OneSpaced(d->description), 0), 0u)
        << "not all the description";
    // The picture and the slots stay below the description.
    EXPECT_GE(popup.gridY - 48, static_cast<float>(popup.descBottom) - 0.5f);
    ++checked;
  }
  EXPECT_GT(checked, 3);
  // Decided: the post-mortem opens over the strip, and the popup is gone from it.
  GetBattle().state = BATTLE_OVER;
  window->Draw();
  EXPECT_EQ(window->popup, nullptr);
  in.WindowUnderMouse = nullptr;
}

// The pages that open during a battle without stopping it lie clear of the console at the
// bottom (the cards) and of the top strip, and take only the clicks on their own buttons:
// a click on a page's body, or on a hint's, reaches the battle under it.
TEST_F(HudWordsTest, BattlePagesLieClearOfTheCardsAndLeaveTheirClicksToTheBattle) {
  GUI_Tutorial& tutorial = GetTutorial();
  tutorial.Load();
  GUI_BS_Deployment* strip = GetOpenDeploymentWindow();
  ASSERT_NE(strip, nullptr);
  const float sh = static_cast<float>(GUI_BaseElement::ScreenHeight());
  GUI_InputManager& in = GetInputManager();
  auto clickAt = [&in](float x, float y) {
    in.x = static_cast<int>(x);
    in.y = static_cast<int>(y);
    return GetWindowOrder().LeftClick();
  };
  for (const char* name : {"BATTLE_DEFEND3", "BATTLE_SUPPLYDROP", "BATTLE_DOGTAGS"}) {
    SCOPED_TRACE(name);
    TutorialPage* page = tutorial.FindPage(name);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->modal);
    auto* window = new GUI_TutorialWindow(page);
    EXPECT_LE(window->bottom, sh - 160) << "over the console and its cards";
    EXPECT_LE(window->bottom, strip->top);
    EXPECT_GE(window->top - 37, 128) << "its title bar over the top strip";
    EXPECT_FALSE(clickAt(window->left + 30.0f, window->top + 30.0f)) << "the page swallowed the click";
    ASSERT_EQ(GUI_TutorialWindow::OpenWindows().size(), 1u);
    GUI_TutorialWindow::CloseAll();
  }
  auto* hint =
      new GUI_BS_HintWindow("Right-click a square on a marked route to send the selected units along it.");
  EXPECT_FALSE(clickAt(hint->left + 30.0f, hint->top + 40.0f)) << "the hint swallowed the click";
  EXPECT_EQ(BattleHintQueue::Instance().window, hint);
  ASSERT_NE(hint->closeButton, nullptr);
  EXPECT_TRUE(clickAt((hint->closeButton->left + hint->closeButton->right) / 2.0f,
                      (hint->closeButton->top + hint->closeButton->bottom) / 2.0f));
  GetWindowOrder().Process();
  EXPECT_EQ(BattleHintQueue::Instance().window, nullptr) << "its close button still closes it";
  // A page opened over a hint: the hint steps aside until the page is closed.
  auto* aside = new GUI_BS_HintWindow("Hold Ctrl to add squares.");
  new GUI_TutorialWindow(tutorial.FindPage("BATTLE_DEFEND3"));
  EXPECT_EQ(Find(Printed([aside] { aside->Draw(); }), "Hold Ctrl to add squares."), nullptr);
  clickAt((aside->closeButton->left + aside->closeButton->right) / 2.0f,
          (aside->closeButton->top + aside->closeButton->bottom) / 2.0f);
  GetWindowOrder().Process();
  EXPECT_EQ(BattleHintQueue::Instance().window, aside) << "closed from under the page";
  GUI_TutorialWindow::CloseAll();
  EXPECT_NE(Find(Printed([aside] { aside->Draw(); }), "Hold Ctrl to add squares."), nullptr);
  GUI_BS_HintWindow::CloseCurrent();
}

// The page that tells a defender how to begin names the button as the top strip writes it:
// "press Start" sent a new player looking for a button of that name.
TEST_F(HudWordsTest, TheStartPageNamesTheStartButtonAsTheStripWritesIt) {
  GUI_Tutorial& tutorial = GetTutorial();
  tutorial.Load();
  GUI_BS_TopStrip* strip = GetOpenTopStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(strip->startButton, nullptr);
  ASSERT_TRUE(strip->startButton->visible) << "the battle has not begun";
  std::string button;
  for (const Words& w : Printed([strip] { strip->startButton->Draw(); })) button += w.text + " ";
  ASSERT_FALSE(OneSpaced(button).empty());
  TutorialPage* page = tutorial.FindPage("BATTLE_DEFEND3");
  ASSERT_NE(page, nullptr);
  auto* window = new GUI_TutorialWindow(page);
  std::string said;
  for (const Words& w : Printed([window] { window->Draw(); })) said += w.text + " ";
  GUI_TutorialWindow::CloseAll();
  EXPECT_NE(OneSpaced(said).find("press " + OneSpaced(button)), std::string::npos)
      << "the button reads \"" << OneSpaced(button) << "\"; the page says: " << OneSpaced(said);
}

// The minimap's panel art frames the speed strip and the picture at fixed places over the
// screen's bottom-left corner (its 282 rows end at the screen's bottom): on a map of any
// shape the strip and the picture lie in those frames, and no frame stands empty.
TEST_F(HudWordsTest, TheMinimapsStripAndPictureFillThePanelsFramesOnMapsOfAnyShape) {
  int shapes = 0;
  float lastAspect = 0.0f;
  for (const char* name :
       {"border_crossing", "river_fords", "desert_pass", "frozen_ridge", "capital_gates"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(StartShippedBattle(name), nullptr);
    OpenMiniMap();
    const GUI_BS_MiniMap* mini = GetMiniMap();
    ASSERT_NE(mini, nullptr);
    const float aspect = GetBattle().mapHeight / GetBattle().mapWidth;
    if (std::fabs(aspect - lastAspect) > 0.01f) ++shapes;
    lastAspect = aspect;
    const int art = GUI_BaseElement::ScreenHeight() - 282;  // the art's top row
    // The art's strip frame spans rows 27 to 54 of the panel, its picture frame 54 to 210.
    EXPECT_GE(mini->labelTop, art + 27);
    EXPECT_LE(mini->labelBottom, art + 54);
    EXPECT_GE(mini->areaTop, art + 54);
    EXPECT_LE(mini->areaBottom, art + 210);
    EXPECT_LE(art + 54 - mini->labelBottom + mini->labelTop - (art + 27), 6)
        << "an empty band in the strip frame";
  }
  EXPECT_GE(shapes, 2) << "the maps all have one shape";
}

// A hint stays until it is closed: it opens where it covers none of the squares the player
// deploys on, as the camera shows them (Border Crossing's top road starts at the top left,
// where the first hint used to lie).
TEST_F(HudWordsTest, AHintOpensClearOfThePlayersSquares) {
  SIM_Scenario* crossing = StartShippedBattle("border_crossing");
  ASSERT_NE(crossing, nullptr);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  float top = 1e9f, left = 1e9f;
  for (const auto& sq : crossing->grid)
    if (sq && sq->attackerFlag) {
      top = std::min(top, sq->centreY);
      left = std::min(left, sq->centreX);
    }
  ASSERT_LT(top, 1e9f);
  // The camera at the top road's first squares, as the battle opens on them.
  map.zoom = map.targetZoom = 1.0f;
  map.centreX = map.cameraX = left - 100.0f + GUI_BaseElement::ScreenWidth() / 2.0f;
  map.centreY = map.cameraY = top - 100.0f - 110.0f + GUI_BaseElement::ScreenHeight() / 2.0f;
  map.UpdateViewRect();
  int onScreen = 0;
  auto* hint =
      new GUI_BS_HintWindow("Right-click a square on a marked route to send the selected units along it.");
  for (const auto& sq : crossing->grid) {
    if (!sq || !sq->attackerFlag) continue;
    const float l = (sq->centreX - 100.0f - map.viewLeft) * map.zoom,
                t = (sq->centreY - 100.0f - map.viewTop) * map.zoom;
    const float r = l + 200.0f * map.zoom, b = t + 200.0f * map.zoom;
    if (r <= 0 || b <= 0 || l >= GUI_BaseElement::ScreenWidth() || t >= GUI_BaseElement::ScreenHeight())
      continue;
    ++onScreen;
    const bool covers = l < hint->right && hint->left < r && t < hint->bottom && hint->top < b;
    EXPECT_FALSE(covers) << "the square at " << sq->column << "," << sq->row;
  }
  EXPECT_GT(onScreen, 0) << "no square of the player's in view";
  EXPECT_GE(hint->top, GUI_BS_HintWindow::kTop) << "over the top strip";
  GUI_BS_HintWindow::CloseCurrent();
}

}  // namespace
