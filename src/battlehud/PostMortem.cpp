/*
 * Runs the dialog that closes a battle and the steps that follow it. The constructor shows a
 * random victory or defeat message, a list of scores after a victory, four action buttons and a
 * Continue button. The dialog registers itself in g_postMortem, so static button callbacks and
 * Open reach the one live instance. Continue hands a report to a worker. Draw polls that worker,
 * and once it has finished it schedules the dialog's deletion. It then runs RunContinueSequence,
 * which opens the unlock screen, then the achievements dialog, or goes back to the battle browser.
 */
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
// The one open dialog. The constructor sets it, Open deletes the previous one first, and the
// destructor clears it only while it still points at that object.
GUI_BS_PostMortem* g_postMortem = nullptr;

// Tests reset the process between cases: the open post-mortem goes with it.
void RegisterPostMortemReset() {
  // The function-local static runs the registration once per process, however many dialogs are
  // built. The comma expression yields true only so there is something to initialise.
  static bool registered = (RegisterSingletonReset([] {
                              delete g_postMortem;
                              g_postMortem = nullptr;
                            }),
                            true);
  (void)registered;
}
}  // namespace

// ---------------------------------------------------------------- post-mortem

PostMortemHooks& GetPostMortemHooks() {
  // A function-local static that lives for the process and is filled by other code. A null hook
  // greys the matching button in the constructor, and the callbacks call a hook only when it is
  // set.
  static PostMortemHooks hooks;
  return hooks;
}

GUI_BS_PostMortem::GUI_BS_PostMortem() : GUI_Dialog(false) {
  RegisterPostMortemReset();
  g_postMortem = this;
  SIM_Battle& battle = GetBattle();
  outcome = battle.outcome;
  const bool victory = outcome == OUTCOME_VICTORY;
  // A victory gets a taller box so the score lines fit below the message.
  SetSize(600, victory ? 300.0f : 200.0f);
  sideBorder = 12;
  topBorder = 12;
  // The 70-pixel bottom border holds the two button rows placed below the client rect: the action
  // row at bottom+6..32 and Continue at bottom+36..62.
  bottomBorder = 70;
  CentreOnScreen();
  SetTranslatedTitle(victory ? "BS_POSTMORTEM_TITLE_VICTORY" : "BS_POSTMORTEM_TITLE_DEFEAT");
  LayoutTitleBar();
  message = RandomTranslation(victory ? "victory_messages" : "defeat_messages");
  if (victory) {
    if (battle.playerDefends) {
      // The figures tallied when the battle was decided: the last one is the high score.
      const Gameplay& g = GetGameplay();
      // Defending a map gives four lines and attacking gives one. A defeat leaves scores empty, so
      // Draw prints no score lines.
      scores = {{Translated("PMS_UNITKILLS"), FormatScore(g.unitKillScore)},
                {Translated("PMS_SUPPLIES"), FormatScore(g.suppliesLeft)},
                {Translated("PMS_INTACTWORTH"), FormatScore(g.intactWorth)},
                {Translated("PMS_FINALDEFENDER"), FormatScore(g.finalDefenderScore)}};
    } else {
      scores = {{Translated("PMS_VICTORYPOINTS"), FormatScore(GetOutcomeManager().total)}};
    }
  }
  const GUI_Rect c = GetClientRect();
  // Four equal columns with integer truncation. For example, a client area 562 wide gives w = 140,
  // so the buttons start at left, left+140, left+280 and left+420.
  const int w = static_cast<int>(c.right - c.left) / 4;
  const char* keys[] = {"BS_POSTMORTEM_STATS", "BS_POSTMORTEM_CHALLENGE", "BS_POSTMORTEM_SAVERECORDING",
                        "BS_POSTMORTEM_RATE"};
  GUI_ButtonText** slots[] = {&statsButton, &challengeButton, &saveButton, &rateButton};
  for (int i = 0; i < 4; ++i) {
    // Only Rate gets its callback here. The other three are assigned below, once the slots hold
    // the buttons.
    auto* b = new GUI_ButtonText(i == 3 ? &GUI_BS_PostMortem::OnRate : nullptr, keys[i], 0);
    b->SetRect(c.left + w * i, c.bottom + 6, c.left + w * (i + 1), c.bottom + 32);
    b->SetTooltip(std::string(keys[i]) + "_TT", 60);
    AddButton(b);
    *slots[i] = b;
  }
  const SIM_Scenario* scenario = battle.scenario;
  // A battle without a scenario counts as campaign, which keeps Rate greyed and greys Challenge
  // when the player defends.
  const int origin = scenario ? scenario->origin : SIM_Scenario::ORIGIN_CAMPAIGN;
  statsButton->callback = &GUI_BS_PostMortem::OnStats;
  // Only a defence of a built-in map has nothing of the player's own to post.
  challengeButton->callback = &GUI_BS_PostMortem::OnChallenge;
  // Challenge needs its hook and is greyed only for the case of defending a campaign map.
  challengeButton->enabled = GetPostMortemHooks().openPostChallenge != nullptr &&
                             !(origin == SIM_Scenario::ORIGIN_CAMPAIGN && battle.playerDefends);
  // Only an attack records the player's deployments.
  saveButton->callback = &GUI_BS_PostMortem::OnSaveRecording;
  saveButton->enabled = !battle.playerDefends && !GetChallengeRecording().entries.empty();
  // A greyed button says why it is greyed.
  if (!saveButton->enabled)
    saveButton->SetTooltip(battle.playerDefends ? "BS_POSTMORTEM_SAVERECORDING_DEFENDED_TT"
                                                : "BS_POSTMORTEM_SAVERECORDING_EMPTY_TT",
                           60);
  // Rate needs its hook, an added scenario and a non-empty id. When no scenario exists, origin is
  // already campaign, so the check fails before the scenario is read.
  rateButton->enabled = GetPostMortemHooks().openRateChallenge != nullptr &&
                        origin == SIM_Scenario::ORIGIN_ADDED && scenario && !scenario->id.empty();
  // Centred on the dialog's outer rect rather than the client rect; the Continue button is 200
  // wide around that centre.
  const float cx = (left + right) / 2.0f;
  continueButton = new GUI_ButtonText(&GUI_BS_PostMortem::OnContinue, "BS_POSTMORTEM_CONTINUE", 0);
  continueButton->SetRect(cx - 100, c.bottom + 36, cx + 100, c.bottom + 62);
  continueButton->SetName("BS_POSTMORTEM_CONTINUE");
  continueButton->SetTooltip("BS_POSTMORTEM_CONTINUE_TT", 60);
  AddButton(continueButton);
  // A page the player has not yet closed (the unit details one, say) stays over the
  // result: it was asked for first, and its OK must still be reachable.
  GUI_TutorialWindow::BringAllToFront();
}

GUI_BS_PostMortem::~GUI_BS_PostMortem() {
  // After Open has registered a newer dialog, deleting the old one leaves the newer pointer in
  // place.
  if (g_postMortem == this) g_postMortem = nullptr;
}

void GUI_BS_PostMortem::Open() {
  // A card or an air strike still in hand when the battle ended would keep its placement
  // drawn over the result; it goes back, as a right click would have sent it.
  GUI_BS_DeploymentDropper& dropper = GUI_BS_DeploymentDropper::Instance();
  if (dropper.HoldsUnits()) dropper.CancelDrop();
  GUI_BS_AirStrikeManager::Instance().CancelPlacer();
  // The old dialog is unregistered before it is closed and deleted, so its destructor finds
  // another value and does not touch the global.
  if (g_postMortem) {
    GUI_BS_PostMortem* old = g_postMortem;
    g_postMortem = nullptr;
    old->Close();
    delete old;
  }
  // The constructor registers the new dialog in g_postMortem, so the result of new is not kept
  // here.
  new GUI_BS_PostMortem();
}

int GUI_BS_PostMortem::OnRate(int) {
  // Greyed after the first click, so this dialog opens the rating hook at most once.
  if (g_postMortem && g_postMortem->rateButton) g_postMortem->rateButton->enabled = false;
  if (const auto& open = GetPostMortemHooks().openRateChallenge) open();
  return 0;
}

int GUI_BS_PostMortem::OnChallenge(int) {
  if (const auto& open = GetPostMortemHooks().openPostChallenge) open();
  return 0;
}

int GUI_BS_PostMortem::OnSaveRecording(int) {
  new GUI_BS_RecordingSave();
  return 0;
}

int GUI_BS_PostMortem::OnStats(int) {
  // Any open stats dialog is closed first, so a click replaces it rather than stacking a second
  // one.
  CloseStatsDialog();
  new GUI_BS_Stats();
  return 0;
}

int GUI_BS_PostMortem::OnContinue(int) {
  GUI_BS_PostMortem* pm = g_postMortem;
  // The callback is static and reaches the dialog through the global. The updating flag stops a
  // second worker from starting while one is running.
  if (!pm || pm->updating) return 0;
  PostBattleReport report;
  SIM_Battle& battle = GetBattle();
  report.outcome = battle.outcome;
  report.origin = battle.scenario ? battle.scenario->origin : 0;
  report.challengeId = battle.scenario ? battle.scenario->id : std::string();
  // The report is captured by value, so the worker sends its own copy of the outcome, origin and
  // id.
  auto body = [report] {
    if (const auto& send = GetPostMortemHooks().postBattleUpdates) send(report);
  };
  // Seen on the GUI thread once the worker ended and the runner is free again; the flag
  // is shared, so a late worker never writes into a closed dialog.
  std::shared_ptr<std::atomic<bool>> flag = pm->updatesDone;
  // Cleared before the start, so Draw cannot act on a true left over from an earlier run.
  flag->store(false);
  // When the worker cannot start, updating stays false and continueStarts is unchanged, so the
  // next click simply retries.
  if (!StartEndOfBattleWorker("PostBattleUpdates", body, [flag] { flag->store(true); }))
    return 0;  // another worker runs: a later click tries again
  pm->updating = true;
  // Counts each worker that has actually started.
  ++pm->continueStarts;
  return 0;
}

void GUI_BS_PostMortem::Draw() {
  PollEndOfBattleWorkers();
  // Once the worker's finish callback has set the flag, the dialog resets it and schedules its own
  // deletion. It then starts the next step and skips drawing for this frame.
  if (updatesDone->load(std::memory_order_acquire)) {
    updatesDone->store(false);
    updating = false;
    // Deletion is deferred, so this Draw call can return before the object goes away.
    GetWindowOrder().DeleteLater(this);
    RunContinueSequence();
    return;
  }
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  // A dark, translucent fill under the message and scores.
  FillRect(c.left, c.top, c.right, c.bottom, 0x60000000);
  gui_draw::FlushSprites();
  TextRenderer& tr = GetTextRenderer();
  tr.SetFont("18.dds", 16.0f);
  tr.PrintWrapped(message.c_str(), gui_draw::TextColour(), c.left + 10, c.top + 10, c.right - c.left - 20);
  for (size_t i = 0; i < scores.size(); ++i) {
    // The score lines are stacked 20 pixels apart from 95 above the client bottom. For example,
    // four lines sit at bottom-95, -75, -55 and -35, with labels at left+50 and values at
    // right-50.
    const float y = c.bottom - 100 + 5 + 20.0f * static_cast<float>(i);
    PrintAt(0, scores[i].first, c.left + 50, y, gui_draw::TextColour());
    PrintAt(2, scores[i].second, c.right - 50, y, gui_draw::TextColour());
  }
  gui_draw::FlushAll();
}

GUI_BS_PostMortem* GetOpenPostMortem() { return g_postMortem; }

void RunContinueSequence() {
  SIM_UnlocksManager& catalogue = SIM_UnlocksManager::Get();
  // The catalogue loads once per run, so unlocks taken since then are not offered again.
  catalogue.EnsureLoaded();  // once per run: what was taken since stays out
  // BattleExists guards the case where the sequence runs without a battle; that counts as no
  // victory and no scenario.
  const bool victory = BattleExists() && GetBattle().outcome == OUTCOME_VICTORY;
  // Free unlocks are offered after any outcome, while choices are offered only after a victory.
  const bool anything = !catalogue.Free().empty() || (victory && !catalogue.Choices().empty());
  const SIM_Scenario* scenario = BattleExists() ? GetBattle().scenario : nullptr;
  // Only the built-in campaign hands out unlocks.
  if (anything && scenario && scenario->origin == SIM_Scenario::ORIGIN_CAMPAIGN) {
    new GUI_BS_PostBattleUnlock();
    return;
  }
  RunAchievementsStep();
}

void RunAchievementsStep() {
  // New achievements are shown before leaving. Otherwise the transition starts and the game
  // switches to the battle browser.
  if (!SIM_AchievementList::Get().NewlyUnlocked().empty()) {
    GUI_BS_Achievements::Open();
    return;
  }
  GetTransition().Start();
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
}
