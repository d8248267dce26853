#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "app/Transition.h"
#include "app/Tutorial.h"
#include "battle/AirStrikes.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleHooks.h"
#include "battle/BattleOutcome.h"
#include "battle/BattleUnit.h"
#include "battle/ChallengeRecording.h"
#include "battle/Gameplay.h"
#include "battle/SupplyLimits.h"
#include "battlehud/AchievementsDialog.h"
#include "battlehud/AirStrikePlacement.h"
#include "battlehud/BattleHud.h"
#include "battlehud/BattleOverlays.h"
#include "battlehud/DeploymentDropper.h"
#include "battlehud/DivisionManager.h"
#include "battlehud/EndOfBattle.h"
#include "battlehud/HudArt.h"
#include "battlehud/HudPanelCache.h"
#include "battlehud/HudPanels.h"
#include "battlehud/MiniMap.h"
#include "battlehud/PostBattleUnlock.h"
#include "battlehud/RecordingSave.h"
#include "battlehud/StatsDialog.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/DesignSprite.h"
#include "battlescreen/ShownArt.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/MathHelpers.h"
#include "engine/Singletons.h"
#include "engine/Sprites.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "gui/Buttons.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/InfoWidgets.h"
#include "gui/ScrollingWindow.h"
#include "gui/SharedTextures.h"
#include "gui/SpriteSheet.h"
#include "gui/ToolkitHooks.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "simdata/Achievements.h"
#include "simdata/DataHooks.h"
#include "simdata/Divisions.h"
#include "simdata/ModuleType.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "simdata/Unlockable.h"

using namespace hud_art;

namespace {
// The line under the clock once the time limit has passed (under the dial, inside the strip).
constexpr float kOvertimeTop = 106.0f;

GUI_BS_TopStrip* g_topStrip = nullptr;

// The dark plate under the line that says the time is up, centred under the dial.
GUI_Tooltip::Area OvertimePlate() {
  const float cx = static_cast<float>(GUI_BaseElement::ScreenWidth()) / 2;
  TextRenderer& tr = GetTextRenderer();
  tr.SetFont("18.dds", 16.0f);
  const float half = static_cast<float>(tr.TextWidth(Translated("BS_TIMER_OVERTIME").c_str())) / 2.0f + 8.0f;
  return {cx - half, kOvertimeTop - 2.0f, cx + half, kOvertimeTop + 19.0f};
}

// Tests reset the process between cases: the open strip goes with it.
void RegisterTopStripReset() {
  static bool registered = (RegisterSingletonReset([] {
                              delete g_topStrip;
                              g_topStrip = nullptr;
                            }),
                            true);
  (void)registered;
}
}  // namespace

// ---------------------------------------------------------------- top strip

GUI_BS_TopStrip::GUI_BS_TopStrip() {
  RegisterTopStripReset();
  g_topStrip = this;
  const float sw = static_cast<float>(ScreenWidth()), cx = sw / 2;
  SetRect(cx - 400, 0, cx + 400, 128);
  claimsMouse = false;
  blocksClicks = false;
  startButton = new GUI_ButtonText(&GUI_BS_TopStrip::OnStart, "BS_TOP_START", 0);
  startButton->SetRect(cx - 120, 44, cx + 120, 76);
  startButton->SetName("START_BATTLE");
  startButton->SetTooltip("BS_TOP_START_TT", 60);
  AddButton(startButton);
  // The clock's square grown by 36, the two panels grown by 12.
  auto marker = [](const char* name, float l, float t, float r, float b, float grow) {
    auto e = std::make_unique<GUI_BaseElement>();
    e->SetRect(l - grow, t - grow, r + grow, b + grow);
    e->SetName(name);
    return e;
  };
  timerMarker = marker("TIMER_WINDOW", cx - 28, 33, cx + 28, 89, 36);
  suppliesMarker = marker("SUPPLIES_WINDOW", cx - 320, 18, cx - 166, 42, 12);
  scoreMarker = marker("SCORE_WINDOW", cx + 166, 18, cx + 320, 42, 12);
  timerTooltip = std::make_unique<GUI_Tooltip>(GetTranslation("BS_TIMER_TOOLTIP"), 30);
  overtimeTooltip = std::make_unique<GUI_Tooltip>(GetTranslation("BS_TIMER_OVERTIME_TT"), 30);
  suppliesTooltip = std::make_unique<GUI_Tooltip>(GetTranslation("BS_SUPPLIES_TOOLTIP"), 30);
  scoreTooltip = std::make_unique<GUI_Tooltip>(GetTranslation("BS_SCOREBOARD_TOOLTIP"), 30);
  clock = std::make_unique<GUI_ClockTimer>();
  const int a[4] = {226, 177, 1, 113}, b[4] = {0, 0, 0, 255};
  std::copy(a, a + 4, clock->colourA);
  std::copy(b, b + 4, clock->colourB);
  Update();
  RefreshPanels();
  Open();
}

void GUI_BS_PanelBlink::SetValue(float value, float fullAt) {
  if (fullAt <= value) {
    if (!full) {
      full = true;
      timer = 0.0f;
      blink = false;
    }
  } else {
    full = false;
  }
}

bool GUI_BS_PanelBlink::Advance(float elapsedMs) {
  if (!full) return true;
  timer += std::max(0.0f, elapsedMs);
  // A long frame flips once per half period it covered.
  while (timer > kHalfPeriodMs) {
    timer -= kHalfPeriodMs;
    blink = !blink;
  }
  return blink;
}

void GUI_BS_TopStrip::RefreshPanels() {
  Gameplay& g = GetGameplay();
  SIM_BattleOutcomeManager& vp = GetOutcomeManager();
  suppliesBlink.SetValue(static_cast<float>(static_cast<int64_t>(g.supplies)), g.Classic().suppliesCap);
  scoreBlink.SetValue(vp.total, vp.target);
}

void GUI_BS_TopStrip::UpdateTooltips(float x, float y) {
  const float cx = static_cast<float>(ScreenWidth()) / 2;
  auto inside = [x, y](float l, float t, float r, float b) { return x >= l && x < r && y >= t && y < b; };
  struct Part {
    GUI_Tooltip* tooltip;
    bool over;
  } parts[] = {
      {timerTooltip.get(),
       inside(cx - 28, 33, cx + 28, 89) && GetBattle().state != BATTLE_DEPLOYMENT && !PastTimeLimit()},
      {overtimeTooltip.get(), inside(cx - 28, 33, cx + 28, 89) && PastTimeLimit()},
      {suppliesTooltip.get(), inside(cx - 320, 18, cx - 166, 42)},
      {scoreTooltip.get(), inside(cx + 166, 18, cx + 320, 42)},
  };
  // Each tooltip opens clear of the line under the dial once the time is up: it would
  // hide what the player hovered the clock to read about.
  const GUI_Tooltip::Area overtime = PastTimeLimit() ? OvertimePlate() : GUI_Tooltip::Area();
  for (const Part& p : parts) {
    if (!p.tooltip) continue;
    p.tooltip->keepClear = overtime;
    if (p.over) {
      p.tooltip->UpdateFade();
      p.tooltip->Draw();
    } else {
      p.tooltip->Hide();
    }
  }
}

bool GUI_BS_TopStrip::PastTimeLimit() {
  const SIM_Battle& battle = GetBattle();
  return battle.state == BATTLE_RUNNING && GetGameplay().suppliesExhausted != 0;
}

void GUI_BS_TopStrip::Process() {
  // Nothing of the strip shows while the interface is hidden or a unit is held.
  if (GetBattleViewFlags().showHud && !GUI_BS_DeploymentDropper::Instance().HoldsUnits()) {
    UpdateTooltips(gui_draw::MouseX(), gui_draw::MouseY());
  } else {
    UpdateTooltips(-1e9f, -1e9f);
  }
  GUI_WindowBase::Process();
}

GUI_BS_TopStrip::~GUI_BS_TopStrip() {
  if (g_topStrip == this) g_topStrip = nullptr;
}

void GUI_BS_TopStrip::Update() {
  const bool deploying = GetBattle().state == BATTLE_DEPLOYMENT;
  startButton->visible = deploying;
  startButton->enabled = deploying;
}

int GUI_BS_TopStrip::OnStart(int) {
  if (GetBattle().state != BATTLE_DEPLOYMENT) return 0;
  GetBattleScreen().StartFighting();
  return 0;
}

void GUI_BS_TopStrip::Draw() {
  switch (HudPanelCache::Instance().Take(this)) {
    case HudPanelCache::kPainted:
    case HudPanelCache::kHidden:
      return;
    case HudPanelCache::kKept:
      // Laid over as painted before: only the buttons' tooltips follow the mouse.
      for (GUI_ButtonBase* b : Buttons())
        if (b->visible) b->GUI_ButtonBase::Draw();
      return;
    case HudPanelCache::kNotCovered:
      break;
  }
  if (StepPanel().empty()) return;
  PaintPanel();
}

std::string GUI_BS_TopStrip::StepPanel() {
  if (!visible || !GetBattleViewFlags().showHud || GUI_BS_DeploymentDropper::Instance().HoldsUnits())
    return "";
  Update();
  RefreshPanels();
  // Battle time of this frame: nothing while paused.
  const float now = GetBattle().totalTime;
  const float elapsed = lastBattleTime < 0.0f ? 0.0f : std::max(0.0f, now - lastBattleTime);
  lastBattleTime = now;
  // A full panel blinks while the battle runs; once it is decided it stays lit.
  const bool over = GetBattle().state == BATTLE_OVER || GetBattle().outcome != OUTCOME_UNDECIDED;
  suppliesShown = suppliesBlink.Advance(elapsed) || over;
  scoreShown = scoreBlink.Advance(elapsed) || over;
  Gameplay& g = GetGameplay();
  SIM_BattleOutcomeManager& vp = GetOutcomeManager();
  const float limit = g.Classic().timeLimit;
  std::string key;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d %d|%d %d %u %u|%d %d|%a %a|%a %a|%a|", ScreenWidth(), ScreenHeight(),
                startButton->visible ? 1 : 0, startButton->enabled ? 1 : 0, startButton->hover,
                startButton->IsMouseInside() ? 1u : 0u, suppliesShown ? 1 : 0, scoreShown ? 1 : 0,
                FillRatio(g.supplies, g.Classic().suppliesCap), FillRatio(vp.total, vp.target), vp.total,
                vp.target, std::round(FillRatio(g.supplyClock, limit) * kDialSteps));
  key = buf;
  key += FormatScore(g.supplies) + "|" + Clock(g.supplyClock) + "|" + Clock(limit) + "|" +
         (PastTimeLimit() ? Translated("BS_TIMER_OVERTIME") : std::string()) + "|" + startButton->label +
         "|" + Translated("BS_SUPPLIES") + "|" + Translated("BS_SCOREBOARD_VP");
  std::snprintf(buf, sizeof buf, "|%08x", gui_draw::TextColour());
  key += buf;
  return key;
}

void GUI_BS_TopStrip::PaintPanel() {
  const float cx = static_cast<float>(ScreenWidth()) / 2;
  // Edge lines out to the screen's sides, then the two halves of the centre panel.
  const float sw = static_cast<float>(ScreenWidth()), edge = std::max(0.0f, sw / 2 - 400);
  CLoadedTexture* art = FindOrLoadTexture("top_panel.dds");
  gui_draw::QueueQuad(art, 0, 0, edge, 8, 0, 0, 0.21875f, 0.0625f, kWhite);
  gui_draw::QueueQuad(art, sw - edge, 0, sw, 8, 0.21875f, 0, 0, 0.0625f, kWhite);
  QueueBanded(art, cx - 400, 0, cx, 128, 0.21875f, 0, 1, 1, kWhite);
  QueueBanded(art, cx, 0, cx + 400, 128, 1, 0, 0.21875f, 1, kWhite);
  gui_draw::FlushSprites();
  // Supplies against the cap, victory points against the target.
  Gameplay& g = GetGameplay();
  SIM_BattleOutcomeManager& vp = GetOutcomeManager();
  const float cap = g.Classic().suppliesCap;
  const float sRatio = FillRatio(g.supplies, cap);
  const float vRatio = FillRatio(vp.total, vp.target);
  FillRect(cx - 320, 45, cx - 166, 47, kGrey);
  FillRect(cx + 166, 45, cx + 320, 47, kGrey);
  if (suppliesShown) FillRect(cx - 320, 45, cx - 320 + 154 * sRatio, 47, gui_draw::TextColour());
  if (scoreShown) FillRect(cx + 166, 45, cx + 166 + 154 * vRatio, 47, gui_draw::TextColour());
  // The clock: a ring filling with the time limit.
  const float limit = g.Classic().timeLimit;
  const float tRatio = std::round(FillRatio(g.supplyClock, limit) * kDialSteps) / kDialSteps;
  gui_draw::FlushSprites();
  // The clock dial sweeps round with the time limit, centred in the timer's square.
  clock->Draw(cx, 61.0f, 32.0f, tRatio);
  gui_draw::FlushAll();
  gui_draw::QueueQuad(art, cx - 44, 61 - 44, cx + 44, 61 + 44, 0, 0.25f, 0.1875f, 1, kWhite);
  gui_draw::QueueQuad(art, cx - 4, 61 - 4, cx + 4, 61 + 4, 0, 0.125f, 0.03125f, 0.25f, kWhite);
  gui_draw::FlushSprites();
  const uint32_t text = gui_draw::TextColour();
  if (suppliesShown) {
    PrintAt(0, Translated("BS_SUPPLIES"), cx - 320, 18, text);
    PrintAt(1, FormatScore(g.supplies), cx - 166, 18, text);
  }
  if (scoreShown) {
    PrintAt(0, Translated("BS_SCOREBOARD_VP"), cx + 166, 18, text);
    PrintAt(1, FormatScore(vp.total) + " / " + FormatScore(vp.target), cx + 320, 18, text);
  }
  // The time in figures beside the dial, clear of its face.
  PrintAt(1, Clock(g.supplyClock) + " / " + Clock(limit), cx - 62, 20, text);
  // Past the limit the clock stays full: say why the battle goes on.
  if (PastTimeLimit()) {
    // Below the strip's art it stands over the map: a dark plate keeps it readable.
    const GUI_Tooltip::Area plate = OvertimePlate();
    FillRect(plate.left, plate.top, plate.right, plate.bottom, 0xc0101214);
    PrintAt(2, Translated("BS_TIMER_OVERTIME"), cx, kOvertimeTop, text);
  }
  gui_draw::FlushAll();
  GUI_WindowBase::Draw();
  GetTextRenderer().Flush();
}

GUI_BS_TopStrip* GetOpenTopStrip() { return g_topStrip; }
void OpenTopStrip() {
  CloseTopStrip();
  new GUI_BS_TopStrip();
}
void CloseTopStrip() {
  if (!g_topStrip) return;
  GUI_BS_TopStrip* s = g_topStrip;
  g_topStrip = nullptr;
  s->Close();
  delete s;
}
