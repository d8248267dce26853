/*
 * Drives the battle screen's input and lifecycle: each Draw advances the shared SIM_Battle one
 * step and then draws it, while the key, mouse and wheel handlers turn input into orders for the
 * player's selected units, speed and pause changes, display-flag toggles or camera zoom. The
 * screen reaches the HUD only through BattleScreenHooks function pointers, each tested for null
 * before it is called, so an unregistered hook is simply skipped. Init runs at battle start once
 * the armies exist, ResetWorld empties the world's pools before new armies arrive, and Leave runs
 * Teardown. The display flags live in one process-wide BattleViewFlags, and three of them are
 * mirrored into the saved options.
 */
#include "battlescreen/BattleScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Game.h"
#include "app/GameModes.h"
#include "app/Sounds.h"
#include "app/Tutorial.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleHooks.h"
#include "battle/BattleUnit.h"
#include "battle/BattleUnitManager.h"
#include "battle/Module.h"
#include "battle/PathManager.h"
#include "battle/ProcessWide.h"
#include "battle/Squadron.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "battlescreen/AirDropCrates.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/Corpses.h"
#include "battlescreen/Craters.h"
#include "battlescreen/GroundCache.h"
#include "battlescreen/GroundLayers.h"
#include "battlescreen/Hulks.h"
#include "battlescreen/Searchlights.h"
#include "battlescreen/ShownArt.h"
#include "battlescreen/Snowfall.h"
#include "battlescreen/UnitVisuals.h"
#include "battlescreen/WorldDetails.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Timer.h"
#include "gui/ConfirmDialog.h"
#include "gui/MessageBox.h"
#include "gui/WindowOrder.h"
#include "simdata/MapSquare.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

namespace {
// Change per SpeedUp or SlowDown press, applied before the result is clamped to the battle's
// minimum or maximum speed.
constexpr float kSpeedStep = 0.2f;

// Sets the battle's speed rounded to tenths, then matches sound playback to the speed the battle
// holds afterwards (battle.speed, not the argument) and tells the HUD. Example: 1.0f + 0.2f comes
// out near 1.2000000477; times 10 that rounds to 12, which gives 1.2 again.
void ApplySpeed(float speed) {
  SIM_Battle& battle = GetBattle();
  // Whole tenths, so that repeated steps land exactly on the ends of the range.
  battle.SetSpeed(std::round(speed * 10.0f) / 10.0f);
  if (SoundsExist()) GetSounds().SetPlaybackSpeed(battle.speed);
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.speedChanged) h.speedChanged();
}

// Persists a display toggle at once: the option is written as 1 or 0 and the options are saved on
// every call, so Init reads the same value at the next battle start.
void StoreFlag(const char* option, bool on) {
  SIM_Options& o = SIM_Options::Get();
  o.SetFloat(option, on ? 1.0f : 0.0f);
  o.Save();
}

// Calls fn with the target selector of every weapon on each selected, living player unit. Weapons
// that are not SIM_TargetedComponent, or that have no selector, are skipped, and nothing happens
// when there is no player army.
template <typename Fn>
void ForSelectedSelectors(Fn fn) {
  SIM_Battle& battle = GetBattle();
  if (!battle.playerArmy) return;
  for (SIM_BattleUnit* u : battle.playerArmy->livingUnits) {
    if (!u->selected || !u->moduleManager) continue;
    for (SIM_Module* m : u->moduleManager->weapons)
      if (auto* w = dynamic_cast<SIM_TargetedComponent*>(m); w && w->selector) fn(*w->selector);
  }
}
}  // namespace

// One BattleViewFlags for the whole process, read by the HUD and written by this screen's toggles
// and Init.
BattleViewFlags& GetBattleViewFlags() { return ProcessWide<BattleViewFlags>(); }

// Function-local static: every hook starts null until registered, and each caller tests the hook
// before calling it.
BattleScreenHooks& GetBattleScreenHooks() {
  static BattleScreenHooks hooks;
  return hooks;
}

// Otherwise a process-wide GUI_BattleScreen is returned, so callers always get a usable reference.
GUI_BattleScreen& GetBattleScreen() {
  // The mode object when game mode 6 is this screen; our own otherwise.
  if (auto* mode = dynamic_cast<GUI_BattleScreen*>(FindGameModeObject(MODE_BATTLE_SCREEN))) return *mode;
  return ProcessWide<GUI_BattleScreen>();
}

// The simulation runs before drawing, so each frame shows the state after this step.
void GUI_BattleScreen::Draw() {
  GetBattle().Update();
  DrawBattle();
}

bool GUI_BattleScreen::CoversWholeScreen() const { return GUI_BS_Map::Instance().GroundCoversScreen(); }

// Letter shortcuts. An edit box with focus takes every character instead. Only the low byte is
// upper-cased, so 'p' and 'P' both toggle pause.
void GUI_BattleScreen::OnChar(int character) {
  if (FocusedEdit) {
    GUI_GameModeBase::OnChar(character);
    return;
  }
  SIM_Battle& battle = GetBattle();
  BattleViewFlags& flags = GetBattleViewFlags();
  BattleScreenHooks& hooks = GetBattleScreenHooks();
  switch (std::toupper(character & 0xFF)) {
    case 'F':
      // One frame, then paused again.
      if (battle.state == BATTLE_RUNNING) battle.RequestStepOnce();
      break;
    case 'H':
      ToggleShowHealth();
      break;
    case 'M':
      flags.showMinimap = !flags.showMinimap;
      break;
    case 'N':
      if (hooks.toggleNightVision) hooks.toggleNightVision();
      break;
    case 'P':
      // Pause shares the speed hook because the minimap label reflects both.
      battle.SetPaused(!battle.paused);
      if (hooks.speedChanged) hooks.speedChanged();
      break;
    case 'Q':
      // Does nothing once the battle is already running, because StartFighting returns early.
      StartFighting();
      break;
    case 'R':
      ToggleShowPaths();
      break;
    case 'U':
      flags.showHud = !flags.showHud;
      if (hooks.hudShown) hooks.hudShown(flags.showHud);
      break;
    default:
      break;
  }
}

// Virtual key codes from the header's constants. Keypad plus and minus zoom the map when Shift is
// held, and change the battle speed otherwise.
void GUI_BattleScreen::OnKeyDown(int key) {
  if (FocusedEdit) {
    GUI_GameModeBase::OnKeyDown(key);
    return;
  }
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  switch (key) {
    case kKeyTab:
      CycleDivision();
      break;
    case kKeyEscape:
      EscapeChain();
      break;
    case kKeyDelete:
      if (BattleScreenHooks& h = GetBattleScreenHooks(); h.cancelPlacement) h.cancelPlacement();
      break;
    case kKeyPadPlus:
      if (IsShiftDown())
        map.ZoomIn();
      else
        SpeedUp();
      break;
    case kKeyPadMinus:
      if (IsShiftDown())
        map.ZoomOut();
      else
        SlowDown();
      break;
    default:
      break;
  }
}

// Escape closes one thing per press, in order: an open message box (confirmed as OK), then the
// design loader, then any other open tool. Only when none was open and the battle is not over does
// it ask whether to quit. Example: with the loader and a tool both open, the first press closes
// the loader, the second the tool, the third asks.
void GUI_BattleScreen::EscapeChain() {
  if (OpenMessageBox()) {
    GUI_Message::OnOK(0);
    return;
  }
  BattleScreenHooks& hooks = GetBattleScreenHooks();
  if (hooks.closeDesignLoader && hooks.closeDesignLoader()) return;
  if (hooks.closeOpenTool && hooks.closeOpenTool()) return;
  if (GetBattle().state == BATTLE_OVER) return;
  ShowConfirmDialog("BATTLE_QUIT_TITLE", "BATTLE_QUIT_TEXT", &GUI_BattleScreen::OnQuitConfirmed);
}

// Callback for the quit dialog: switches to the battle browser mode, whose object is asserted to
// exist, and restarts the menu music. The int argument is unused and the result is always 0.
int GUI_BattleScreen::OnQuitConfirmed(int) {
  Game& game = GetGame();
  GUI_GameModeBase* browser = GetGameModeObject(MODE_BATTLE_BROWSER);
  ZT_ASSERT(browser != nullptr);
  game.SetGameMode(MODE_BATTLE_BROWSER);
  if (SoundsExist()) GetSounds().PlayMusic("ztk_menus.ogg", false, true);
  return 0;
}

// Runs every tick: once Ctrl is released, the next Ctrl+right-click starts a fresh path instead of
// appending to one.
void GUI_BattleScreen::Process() {
  GetWindowOrder().Process();
  if (!IsCtrlDown()) newPathOnCtrlOrder = true;
}

// Left press, first taker wins: the deployment tools, then the windows, then a Shift
// drag-selection, then the map hook. Only when all of them pass does the map get its press and a
// unit get selected.
void GUI_BattleScreen::OnLeftDown() {
  BattleScreenHooks& hooks = GetBattleScreenHooks();
  if (hooks.leftPressTaken && hooks.leftPressTaken()) return;
  if (GetWindowOrder().LeftClick()) return;
  if (hooks.beginDragSelect && IsShiftDown()) {
    hooks.beginDragSelect();
    return;
  }

  if (hooks.mapLeftPress && hooks.mapLeftPress()) return;
  GUI_BS_Map::Instance().OnMousePress();
  SelectUnitUnderMouse();
}

// Without Ctrl the old selection is dropped first, so Ctrl+click adds to it. Only player units can
// be picked here.
void GUI_BattleScreen::SelectUnitUnderMouse() {
  if (!IsCtrlDown()) {
    GetBattleUnitManager().ClearSelection();
    if (BattleScreenHooks& h = GetBattleScreenHooks(); h.selectionCleared) h.selectionCleared();
  }
  if (GUI_BS_Unit* unit = GUI_BS_UnitManager::Instance().PickUnit(GUI_BS_UnitManager::SIDE_PLAYER))
    unit->OnLeftClick();
}

void GUI_BattleScreen::OnRightDown() {
  BattleScreenHooks& hooks = GetBattleScreenHooks();
  const BattleFrameHooks& frame = GetBattleFrameHooks();
  // A design in hand is only put away; a cancelled strike or an order still reaches the
  // unit under the mouse (a building's menu).
  const bool dropping = frame.dropperHoldsDesign && frame.dropperHoldsDesign();
  if (hooks.rightPressTaken && hooks.rightPressTaken()) {
    if (!dropping) RightClickUnitUnderMouse();
    return;
  }
  // Tries an attack order on an enemy under the mouse, then a move order to the square under the
  // mouse; when neither acts, forced targets are cleared. Either way, the unit under the mouse
  // then gets its right click.
  if (!OrderAttackUnitUnderMouse() && !OrderMoveToMouse()) ClearForcedTargets();
  RightClickUnitUnderMouse();
}

void GUI_BattleScreen::RightClickUnitUnderMouse() {
  if (GUI_BS_Unit* unit = GUI_BS_UnitManager::Instance().PickUnit(GUI_BS_UnitManager::SIDE_BOTH))
    unit->OnRightClick();
}

// An enemy in a squadron is targeted as the whole squadron, cast to SIM_BattleUnit. Each selected
// weapon's selector takes it as the ordered target and retargets at once. Returns false only when
// no enemy unit is under the mouse.
bool GUI_BattleScreen::OrderAttackUnitUnderMouse() {
  GUI_BS_Unit* picked = GUI_BS_UnitManager::Instance().PickUnit(GUI_BS_UnitManager::SIDE_OTHER);
  SIM_BattleUnit* enemy = picked ? picked->unit : nullptr;
  if (!enemy) return false;
  SIM_BattleUnit* target = enemy->squadron ? static_cast<SIM_BattleUnit*>(enemy->squadron) : enemy;
  ForSelectedSelectors([&](SIM_TargetSelector& s) {
    s.orderedTarget = target;
    s.Retarget();
  });
  return true;
}

// Sets every selected weapon's ordered target to null. Unlike the attack order, no Retarget call
// is made here.
void GUI_BattleScreen::ClearForcedTargets() {
  ForSelectedSelectors([](SIM_TargetSelector& s) { s.orderedTarget = nullptr; });
}

// Move order, unavailable while the player defends. With Ctrl held, the first order starts a new
// path and later ones append, because append is true only while newPathOnCtrlOrder is false.
// Example: Ctrl down, click A gives a new path and clears the flag; click B appends; releasing
// Ctrl lets Process set the flag again. Units and squadrons both get FindPath.
bool GUI_BattleScreen::OrderMoveToMouse() {
  SIM_Battle& battle = GetBattle();
  if (battle.playerDefends || !battle.playerArmy) return false;
  const bool append = !newPathOnCtrlOrder && IsCtrlDown();
  SIM_MapSquare* square = GUI_BS_Map::Instance().SquareUnderMouse();
  // No square under the mouse counts as not acting, so OnRightDown clears the forced targets.
  if (!square) return false;
  for (SIM_BattleUnit* u : battle.playerArmy->livingUnits)
    if (u->selected && u->pathManager) u->pathManager->FindPath(square, append);
  for (SIM_BattleUnit* s : battle.playerArmy->squadrons)
    if (s->selected && s->pathManager) s->pathManager->FindPath(square, append);
  if (IsCtrlDown()) newPathOnCtrlOrder = false;
  return true;
}

void GUI_BattleScreen::CycleDivision() {
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.cycleDivision) h.cycleDivision(IsShiftDown());
}

// The windows see the wheel first; if one claimed the mouse, the map does not zoom. With
// INVERTZOOM at 0, wheel up zooms out.
void GUI_BattleScreen::OnWheelUp() {
  GetWindowOrder().OnWheelUp();
  if (GetInputManager().MouseClaimed) return;
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  if (SIM_Options::Get().GetFloat("INVERTZOOM") == 0.0f)
    map.ZoomOut();
  else
    map.ZoomIn();
}

// Mirror of OnWheelUp: with INVERTZOOM at 0, wheel down zooms in.
void GUI_BattleScreen::OnWheelDown() {
  GetWindowOrder().OnWheelDown();
  if (GetInputManager().MouseClaimed) return;
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  if (SIM_Options::Get().GetFloat("INVERTZOOM") == 0.0f)
    map.ZoomIn();
  else
    map.ZoomOut();
}

void GUI_BattleScreen::Enter() {
  // The first frame after loading builds what needs the device (composites, minimap).
  firstFramePending = true;
}

void GUI_BattleScreen::Leave() { Teardown(); }

// The stepped speed is clamped to kMaxSpeed first, and ApplySpeed then rounds it to tenths.
void GUI_BattleScreen::SpeedUp() {
  ApplySpeed(std::min(GetBattle().speed + kSpeedStep, SIM_Battle::kMaxSpeed));
}

void GUI_BattleScreen::SlowDown() {
  ApplySpeed(std::max(GetBattle().speed - kSpeedStep, SIM_Battle::kMinSpeed));
}

// Each toggle flips the shared flag and saves it straight away through StoreFlag.
void GUI_BattleScreen::ToggleShowHealth() {
  BattleViewFlags& f = GetBattleViewFlags();
  f.showHealth = !f.showHealth;
  StoreFlag("OPTIONS_SHOW_HEALTH", f.showHealth);
}

void GUI_BattleScreen::ToggleShowPaths() {
  BattleViewFlags& f = GetBattleViewFlags();
  f.showPaths = !f.showPaths;
  StoreFlag("OPTIONS_SHOW_PATHS", f.showPaths);
}

void GUI_BattleScreen::ToggleShowDamage() {
  BattleViewFlags& f = GetBattleViewFlags();
  f.showDamage = !f.showDamage;
  StoreFlag("OPTIONS_SHOW_DAMAGE", f.showDamage);
}

// Ends deployment: begins and unpauses the battle, resets the speed and sound playback to 1.0, and
// restarts fightingFrames at 0 (it is -1 before the first fight). Ignored while the battle is
// already running.
void GUI_BattleScreen::StartFighting() {
  SIM_Battle& battle = GetBattle();
  if (battle.state == BATTLE_RUNNING) return;
  battle.Begin();
  battle.SetPaused(false);
  battle.SetSpeed(1.0f);
  if (SoundsExist()) GetSounds().SetPlaybackSpeed(1.0f);
  DebugLog("Start Fighting");
  fightingFrames = 0;
  ResetVoiceCooldown();
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.fightingStarted) h.fightingStarted();
  if (SoundsExist()) {
    GUI_Sounds& s = GetSounds();
    s.PlaySoundFile("data/sounds/start.ogg", false, s.InterfaceVolume() * s.MasterVolume(), 0);
  }
}

// Battle start: plays music and a looping ambient sound from the scenario (startSound keeps the
// ambient handle, or -1 when there is none), reads the display flags back from the options, resets
// ground layers and pools, centres the camera for an attacker, opens the HUD and restarts frame
// timing.
void GUI_BattleScreen::Init() {
  // Art measured for tight quads may have been reloaded (an editor) since the last battle.
  ForgetShownParts();
  SIM_Battle& battle = GetBattle();
  SIM_Scenario* scenario = battle.scenario;
  ZT_ASSERT(scenario != nullptr);
  if (scenario && !scenario->music.empty() && SoundsExist())
    GetSounds().PlayMusic(("battles/" + scenario->music).c_str(), false, true);
  startSound = -1;
  if (scenario && !scenario->ambientSound.empty() && SoundsExist()) {
    GUI_Sounds& s = GetSounds();
    startSound =
        s.PlaySoundFile(scenario->ambientSound.c_str(), true, s.InterfaceVolume() * s.MasterVolume(), 0);
  }
  SIM_Options& o = SIM_Options::Get();
  BattleViewFlags& f = GetBattleViewFlags();
  f.showPaths = o.IsOn("OPTIONS_SHOW_PATHS");
  f.showDamage = o.IsOn("OPTIONS_SHOW_DAMAGE");
  f.showHealth = o.IsOn("OPTIONS_SHOW_HEALTH");

  GUI_BS_DistortionManager::Instance().Reset();
  // Ground layers are built only when there is a scenario; after a failed assert above, the rest
  // of Init still runs.
  if (scenario) BuildGroundLayers();
  BloodSplatLayer::Get().Init();
  GUI_BS_AirDropManager::Instance().DeleteAll();

  GUI_BS_Map& map = GUI_BS_Map::Instance();
  // Only an attacker with a first route start square gets the camera moved. Centre and camera are
  // set to the square, the centre is clamped to the map, and the camera is copied from the clamped
  // centre so both agree before the view rect is computed.
  if (scenario && !battle.playerDefends && !scenario->routeStartSquares.empty() &&
      scenario->routeStartSquares.front()) {
    const SIM_MapSquare* start = scenario->routeStartSquares.front();
    map.centreX = map.cameraX = start->centreX;
    map.centreY = map.cameraY = start->centreY;
    map.ClampCentre();
    map.cameraX = map.centreX;
    map.cameraY = map.centreY;
    map.UpdateViewRect();
  }
  WorldDetailsBattleStart();
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.effectsBattleStart) h.effectsBattleStart();
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.openHud) h.openHud();
  // A defender is walked through deploying (the pages chain on to each other).
  if (battle.playerDefends) GetTutorial().Trigger("BATTLE_DEFEND1");
  // Timing restarts here, so AverageFrameMs covers only this battle's frames.
  lastFrameMs = ClockMilliseconds();
  elapsedMs = 0.0f;
  frameCount = 0;
}

// The ground layers are constructed before anything is cleared out of them.
void GUI_BattleScreen::ResetWorld() {
  ConstructGroundLayers();
  // The craters leave the ground layers as they go, so before the layers are emptied.
  GUI_BS_Crater::Clear();
  ClearGroundLayers();
  GUI_BS_Hulk::Clear();
  GUI_BS_BreakupCollection::Clear();
  // Bodies take their splats with them, so before the blood layer is emptied.
  ClearCorpses();
  BloodSplatLayer::Get().Clear();
  GUI_BS_UnitManager::Instance().Clear();
  GUI_BS_EffectsManager::Instance().Clear();
}

// Leaving the screen: sets the recording mode to 1, clears effects before their HUD hook ends,
// closes the HUD, and resets lights, distortion, camera shake and the ground cache. Each of these
// is touched only if its process-wide object is still alive. Finally every sound is stopped and
// playback speed is returned to 1.0.
void GUI_BattleScreen::Teardown() {
  BattleHooks& battleHooks = GetBattleHooks();
  if (battleHooks.recordingSetMode) battleHooks.recordingSetMode(1);
  if (GUI_BS_EffectsManager* effects = ProcessWideIfAlive<GUI_BS_EffectsManager>()) effects->Clear();
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.effectsBattleEnd) h.effectsBattleEnd();
  if (BattleScreenHooks& h = GetBattleScreenHooks(); h.closeHud) h.closeHud();
  if (auto* lights = ProcessWideIfAlive<GUI_BS_SearchlightManager>()) lights->DeleteAll();
  if (auto* distortion = ProcessWideIfAlive<GUI_BS_DistortionManager>()) distortion->Reset();
  if (auto* shake = ProcessWideIfAlive<CameraShake>()) *shake = CameraShake();
  if (auto* ground = ProcessWideIfAlive<GroundCache>()) ground->Release();
  SquadSoundStop();
  if (GUI_BS_UnitManager* units = ProcessWideIfAlive<GUI_BS_UnitManager>()) units->StopEngineSounds();
  if (SoundsExist()) {
    GetSounds().StopAllSounds();
    GetSounds().SetPlaybackSpeed(1.0f);
  }
  startSound = -1;
}
