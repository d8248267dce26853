#include "battlehud/BattleMessages.h"

#include <algorithm>
#include <utility>

#include "app/Tutorial.h"
#include "battle/Battle.h"
#include "battlescreen/BattleMap.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Singletons.h"
#include "engine/TextRenderer.h"
#include "engine/Timer.h"
#include "gui/Buttons.h"
#include "gui/GuiDraw.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"

namespace {
// What a message keeps clear at each side of the screen, in pixels.
constexpr float kSideMargin = 16.0f;
// Where the dark copies of a message lie round its white words, in pixels.
constexpr std::pair<float, float> kRimOffsets[] = {{-2.0f, 0.0f}, {2.0f, 0.0f},   {0.0f, -2.0f},
                                                   {0.0f, 2.0f},  {-2.0f, -2.0f}, {2.0f, -2.0f},
                                                   {-2.0f, 2.0f}, {2.0f, 2.0f}};
}  // namespace

GUI_BS_MidBattleMessageManager& GUI_BS_MidBattleMessageManager::Instance() {
  return ProcessWide<GUI_BS_MidBattleMessageManager>();
}

void GUI_BS_MidBattleMessageManager::AddMessage(const std::string& text) {
  auto m = std::make_unique<MidBattleMessage>();
  m->text = text;
  m->startMs = ClockMilliseconds();
  messages_.push_back(std::move(m));
}

float GUI_BS_MidBattleMessageManager::AlphaAt(float t) {
  if (t > kLifeMs) return -1.0f;
  float a;
  if (t < 750.0f)
    a = t / kLifeMs;
  else if (t <= 2250.0f)
    a = 1.0f;
  else
    a = 1.0f - (t - 2250.0f) / 750.0f;
  return std::clamp(a, 0.0f, 1.0f);
}

void GUI_BS_MidBattleMessageManager::Update() {
  lastAlphas.clear();
  const uint64_t now = ClockMilliseconds();
  TextRenderer& text = GetTextRenderer();
  const float sw = static_cast<float>(gui_draw::ScreenWidth());
  const float y = static_cast<float>(gui_draw::ScreenHeight()) / 2 - 20;
  for (auto& m : messages_) {
    const float t = static_cast<float>(now - m->startMs);
    const float alpha = AlphaAt(t);
    if (alpha < 0.0f) {
      m->state = 3;
      continue;
    }
    lastAlphas.push_back(alpha);
    if (!text.IsInitialised()) continue;
    text.SetFont("mbm.dds", SizeAt(t));
    // The words grow as they fade; a long message would run off both sides of a narrow
    // screen, so it grows only as far as the screen leaves room.
    const float room = sw - 2.0f * kSideMargin;
    const float wide = static_cast<float>(text.TextWidth(m->text.c_str()));
    if (wide > room && room > 0.0f) text.SetFont("mbm.dds", SizeAt(t) * room / wide);
    // White words over snow, a white range cone or a blast would vanish: a dark rim round
    // every letter keeps them readable over any ground.
    const uint32_t rim = gui_draw::WithAlpha(0xFF000000u, static_cast<int>(alpha * 200));
    for (const auto& [dx, dy] : kRimOffsets) text.Print(2, m->text.c_str(), dx, y + dy, rim, sw);
    text.Print(2, m->text.c_str(), 0.0f, y, gui_draw::WithAlpha(0xFFFFFFFFu, static_cast<int>(alpha * 255)),
               sw);
    text.Flush();
  }
  messages_.remove_if([](const std::unique_ptr<MidBattleMessage>& m) { return m->state == 3; });
}

void GUI_BS_MidBattleMessageManager::Clear() { messages_.clear(); }

// ---------------------------------------------------------------- hints

BattleHintQueue& BattleHintQueue::Instance() { return ProcessWide<BattleHintQueue>(); }

void BattleHintQueue::Add(const std::string& name) {
  if (GetTutorial().IsSeen(name)) return;
  pending.push_back(name);
}

void BattleHintQueue::Remove(const std::string& name) { pending.remove(name); }

void GUI_BS_HintWindow::QueueBattleHints() {
  BattleHintQueue& q = BattleHintQueue::Instance();
  q.pending.clear();
  q.waitMs = 0.0f;
  SIM_Scenario* scenario = GetBattle().scenario;
  ZT_ASSERT(scenario != nullptr);
  if (!scenario) return;
  if (scenario->usingLightMap) q.Add("BATTLE_NIGHTVISION");
  if (GetBattle().PlayerDefends()) {
    // The computer attacker's supplies follow the defence, whatever the map gives it at
    // the start: a map maker who set them to 0 learns why it still deploys.
    if (GetBattle().aiUnitSource != AI_UNITS_SCRIPTED && GetBattle().aiUnitSource != AI_UNITS_NONE)
      q.Add("BATTLE_AI_SUPPLIES");
    q.Add("BATTLE_DEMOLITION");
    q.Add("BATTLE_VP_MOUSEOVER");
  } else {
    q.Add("BATTLE_ROUTE_ORDERS");
  }
  for (const char* name :
       {"BATTLE_SUPPORTICONS", "BATTLE_FIRE_ORDERS", "BATTLE_MULTIPLE_DEP", "BATTLE_FOV",
        "BATTLE_BONUS_RADIUS", "BATTLE_ROUTEHIGHLIGHT", "BATTLE_LASER_TIP", "BATTLE_RELOADING",
        "DIVISION_TABBING", "DIVISION_DOUBLECLICK", "AIRSTRIKE_FRIENDLYFIRE"})
    q.Add(name);
}

void GUI_BS_HintWindow::Show() {
  BattleHintQueue& q = BattleHintQueue::Instance();
  if (q.pending.empty() || q.window || !GUI_TutorialWindow::OpenWindows().empty()) return;
  q.waitMs += BattleHintQueue::kCheckMs;
  if (q.waitMs <= BattleHintQueue::kGapMs) return;
  // A name without a page stays first and is looked up again at every check.
  TutorialPage* page = GetTutorial().FindPage(q.pending.front());
  if (!page) return;
  const std::string name = q.pending.front();
  new GUI_BS_HintWindow(page->text);
  GetTutorial().MarkSeen(name);
  q.Remove(name);
  q.waitMs = 0.0f;
}

void GUI_BS_HintWindow::CloseCurrent() {
  BattleHintQueue& q = BattleHintQueue::Instance();
  if (q.window) delete q.window;
}

GUI_BS_HintWindow::GUI_BS_HintWindow(const std::string& hint) : text(hint) {
  BattleHintQueue& q = BattleHintQueue::Instance();
  if (q.window) delete q.window;
  q.window = this;
  // A hint stays until it is closed: over the map, it takes only the click on its close
  // button, and the battle under it gets the rest (the squares it lies on stay in play).
  blocksClicks = false;
  raisesOnClick = false;
  closeButton = new GUI_CloseButton();
  AddButton(closeButton);
  Open();
  BringToFront();
  float textHeight = 0.0f;
  TextRenderer& tr = GetTextRenderer();
  if (tr.IsInitialised()) {
    tr.SetFont(gui_draw::kFont, gui_draw::kFontSize);
    textHeight = tr.GetWrappedHeight(text.c_str(), 338.0f);
  }
  const float h = static_cast<float>(static_cast<int>(std::max(textHeight, 80.0f) + 20.0f));
  const auto [x, y] = PlaceClearOfTheSquares(h);
  SetRect(x, y, x + kWidth, y + h);
  const float r = static_cast<float>(right), t = static_cast<float>(top);
  closeButton->SetRect(r - 20, t, r, t + 20);
}

std::pair<float, float> GUI_BS_HintWindow::PlaceClearOfTheSquares(float h) {
  // Below the top strip on the left, else on the right, else low on either side above the
  // console: the first spot where the hint covers the least of the squares the player
  // deploys on, as the camera shows them now.
  const float sw = static_cast<float>(gui_draw::ScreenWidth()),
              sh = static_cast<float>(gui_draw::ScreenHeight());
  const std::pair<float, float> spots[] = {
      {10.0f, kTop},
      {sw - kWidth - 10.0f, kTop},
      {10.0f, std::max(kTop, sh - kConsoleTop - h - 10.0f)},
      {sw - kWidth - 10.0f, std::max(kTop, sh - kConsoleTop - h - 10.0f)}};
  SIM_Battle& battle = GetBattle();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  auto covered = [&](float l, float t) {
    float area = 0.0f;
    if (!battle.scenario) return area;
    const float half = kSquareSize / 2.0f * map.zoom;
    for (const auto& sq : battle.scenario->grid) {
      if (!sq || !(battle.PlayerDefends() ? sq->defenderFlag : sq->attackerFlag)) continue;
      const float cx = (sq->centreX - map.viewLeft) * map.zoom, cy = (sq->centreY - map.viewTop) * map.zoom;
      const float w = std::min(l + kWidth, cx + half) - std::max(l, cx - half);
      const float v = std::min(t + h, cy + half) - std::max(t, cy - half);
      if (w > 0.0f && v > 0.0f) area += w * v;
    }
    return area;
  };
  std::pair<float, float> best = spots[0];
  float least = covered(best.first, best.second);
  for (const auto& spot : spots) {
    if (least <= 0.0f) break;
    const float a = covered(spot.first, spot.second);
    if (a < least) {
      least = a;
      best = spot;
    }
  }
  return best;
}

GUI_BS_HintWindow::~GUI_BS_HintWindow() {
  BattleHintQueue& q = BattleHintQueue::Instance();
  if (q.window == this) q.window = nullptr;
}

bool GUI_BS_HintWindow::LeftClick(float x, float y) {
  if (!GUI_TutorialWindow::OpenWindows().empty()) return false;
  return GUI_WindowBase::LeftClick(x, y);
}

void GUI_BS_HintWindow::Draw() {
  // A tutorial page says more than a hint: while one is open the hint steps aside (new
  // hints wait for it too) rather than lie under or over it.
  if (!GUI_TutorialWindow::OpenWindows().empty()) return;
  GetRenderDevice().DrawRect(float(left), float(top), float(right), float(bottom), 0x802020C8u);
  GUI_WindowBase::Draw();
  TextRenderer& tr = GetTextRenderer();
  if (!tr.IsInitialised()) return;
  tr.SetFont(gui_draw::kFont, gui_draw::kFontSize);
  tr.PrintWrapped(text.c_str(), 0xFFFFFFFFu, float(left + 10), float(top + 10), float(right - left - 20));
  tr.Flush();
}
