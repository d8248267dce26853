/*
 * Runs the map designer mode and its editor window. The mode clears the screen, draws, and routes
 * keys, wheel and mouse to the window order, the tile menu and the placed-prop manager.
 * OpenMapDesignerFor switches to the mode, makes sure a fresh GUI_DS_Window exists and loads its
 * own scenario record into it. Build then lays out the map view, the three pickers, the control
 * panel and the close button, and SetEditMode decides which picker shows. Leaving asks first when
 * MapEditState differs from the snapshot MarkSaved took. Free functions and button callbacks reach
 * the window through g_window.
 */
#include "mapdesigner/GUI_DeploymentScreen.h"

#include <cctype>
#include <cstdio>

#include "app/Game.h"
#include "app/GameModes.h"
#include "app/Transition.h"
#include "app/Tutorial.h"
#include "app/TutorialScript.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "gui/ConfirmDialog.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/SharedTextures.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "mapdesigner/MapDesigner.h"
#include "simdata/MapSquare.h"
#include "simdata/PropType.h"
#include "simdata/Scenario.h"

namespace {
// The current editor window. The GUI_DS_Window constructor sets it, and the destructor clears it
// only while it still points at that window.
GUI_DS_Window* g_window = nullptr;

GUI_DeploymentScreen* DesignerMode() {
  return dynamic_cast<GUI_DeploymentScreen*>(GetGameModeObject(MODE_MAP_DESIGNER));
}

// A map saved by the player lives in "<scenarios folder>/<folder>/scenario.ini".
bool IsPlayerMap(const std::string& file) {
  const std::string root = GetUserFolder(USERFOLDER_SCENARIOS);
  return !root.empty() && file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0 &&
         file[root.size()] == '/';
}

// Confirm callback for saving a preset map. It opens the configuration dialog on the window's
// scenario and returns 0 like the other callbacks.
int SavePresetConfirmed(int) {
  GUI_DS_Window* window = GetDSWindow();
  ZT_ASSERT(window && window->scenario);
  if (window && window->scenario) OpenMapConfiguration(window->scenario);
  return 0;
}

int ClearConfirmed(int) {
  ClearMap();
  return 0;
}

// Runs only when the player confirms leaving with unsaved edits.
int LeaveConfirmed(int) {
  ReturnToBattleBrowser();
  return 0;
}
}  // namespace

// ---- the mode ------------------------------------------------------------------

void GUI_DeploymentScreen::Draw() {
  // Clears to opaque black and far depth before anything is drawn. A failed clear is only logged,
  // and the frame is still drawn.
  D3DEngine& d3d = GetRenderDevice();
  if (platform::Device* device = d3d.Device()) {
    const platform::HRESULT hr =
        device->Clear(platform::CLEAR_TARGET | platform::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    if (platform::Failed(hr)) d3d.LogD3DError("ClearScreen()", hr);
  }
  // Draw order, back to front: mode buttons, windows, queued tooltips, cursor, then any transition
  // layer over everything.
  DrawButtons();
  GetWindowOrder().Draw();
  GUI_Tooltip::DrawQueued();
  GetGUICursor().Draw();
  if (StandardModeLayer transition = StandardModeTransition()) transition();
}

void GUI_DeploymentScreen::OnChar(int character) {
  // The focused edit box sees the character first, but there is no return, so Ctrl+A still selects
  // below.
  if (FocusedEdit) FocusedEdit->OnChar(character);
  // Ctrl+A arrives as character 1 from the keyboard layer, or as 'a' from elsewhere.
  const bool isA = character == 1 || std::toupper(character) == 'A';
  // Needs a built map: map stays null until Build, and Build is skipped when a load leaves the
  // grid empty.
  if (!isA || !IsCtrlDown() || !window || !window->map) return;
  // Select-all depends on the mode: map squares in tile mode, ground squares in terrain mode,
  // placed props in props mode. DS_MODE_NONE does nothing.
  switch (window->editMode) {
    case DS_MODE_TILE:
      window->map->SelectAllSquares();
      break;
    case DS_MODE_TERRAIN:
      window->map->SelectAllGroundSquares();
      break;
    case DS_MODE_PROPS:
      GetDSPropManager().SelectAll();
      break;
    default:
      break;
  }
}

void GUI_DeploymentScreen::OnKeyDown(int key) {
  if (FocusedEdit) FocusedEdit->OnKeyDown(key);
  // Escape closes the topmost popup first. Only with no popup open does it start leaving, and
  // leaving may still ask about unsaved edits.
  if (key == kKeyEscape) {
    GUI_WindowOrder& order = GetWindowOrder();
    if (order.IsAnyPopupOpen()) {
      order.CloseTopmost();
    } else {
      CloseMapDesigner(0);
    }
    return;
  }
  // Key code 46 deletes the selected props, but only when no edit box has focus, so typing is not
  // affected.
  if (key == 46 && !FocusedEdit) GetDSPropManager().DeleteSelected();
}

void GUI_DeploymentScreen::Process() { ProcessStandardMode(this); }

namespace {
void CloseTileMenuUnlessUnderMouse() {
  GUI_DS_RCDialog* menu = GetDSTileMenu();
  // The tile menu closes on a press anywhere outside it, except over a tutorial window.
  if (menu && !menu->IsMouseOver() && !GUI_TutorialWindow::IsMouseOverAny()) CloseTileMenu();
}
}  // namespace

void GUI_DeploymentScreen::OnLeftDown() {
  CloseTileMenuUnlessUnderMouse();
  // A press handled by a window stops here; only unhandled presses reach the mode's own OnClick.
  if (GetWindowOrder().LeftClick()) return;
  OnClick();
}

void GUI_DeploymentScreen::OnRightDown() {
  CloseTileMenuUnlessUnderMouse();
  GUI_DS_PropManager& props = GetDSPropManager();
  // While props are held, a right press deletes them and goes no further, so no window sees that
  // click.
  if (!props.held.empty()) {
    props.DeleteSelected();
    return;
  }
  GetWindowOrder().RightClick();
}

void GUI_DeploymentScreen::Enter() {
  SetRect(0.0f, 0.0f, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight()));
  InitRandom();
  // The old window's destructor clears g_window before the new constructor sets it again.
  delete window;
  window = new GUI_DS_Window();
}

void GUI_DeploymentScreen::Leave() {
  CloseTileMenu();
  // Closes the configuration dialog if one is open; deleting null does nothing.
  delete GetDSMapConfiguration();
  delete window;
  window = nullptr;
  // Lifts the tutorial's button lock and awaited button, and closes every tutorial window.
  GUI_Tutorial& tutorial = GetTutorial();
  tutorial.AllowButtons();
  tutorial.SetAwaitedButton("");
  GUI_TutorialWindow::CloseAll();
}

void GUI_DeploymentScreen::OnWheelUp() { StandardModeWheelUp(); }
void GUI_DeploymentScreen::OnWheelDown() { StandardModeWheelDown(); }

// ---- entry and exit ----------------------------------------------------------------

void ReturnToBattleBrowser() {
  // Starts the transition before the mode switch, so the switch happens under it.
  GetTransition().Start();
  GetGame().SetGameMode(MODE_BATTLE_BROWSER);
  ZT_ASSERT(GetGame().CurrentMode != nullptr);
}

int CloseMapDesigner(int) {
  (void)DesignerMode();
  const GUI_DS_Window* window = GetDSWindow();
  // With no window or no unsaved edits the designer leaves at once. Otherwise LeaveConfirmed
  // leaves only after the player agrees.
  if (window && window->HasUnsavedEdits()) {
    ShowConfirmDialog("MAPEDIT_UNSAVED_CONFIRM_TITLE", "MAPEDIT_UNSAVED_CONFIRM_TEXT", &LeaveConfirmed);
  } else {
    ReturnToBattleBrowser();
  }
  return 0;
}

void OpenMapDesignerFor(const SIM_Scenario& source) {
  GetTransition().Start();
  Game& game = GetGame();
  game.SetGameMode(MODE_MAP_DESIGNER);
  GUI_DeploymentScreen* mode = DesignerMode();
  // If the designer mode object is missing or of another type, nothing is loaded.
  if (!mode) return;
  // The first mode made current gets no Enter: make sure the window exists. A window
  // already showing a map (Edit pressed again) is replaced, not built twice.
  if (!mode->window || mode->window->map) mode->Enter();
  GUI_DS_Window::LoadScenario(mode->window, &source);
}

// ---- the editor window ------------------------------------------------------------

GUI_DS_Window* GetDSWindow() { return g_window; }

GUI_DS_SheetButton::GUI_DS_SheetButton(GUI_ButtonCallback callback, int frame, uint32_t userData)
    : GUI_IconButton(callback, "editor_buttons.dds", userData), frame(frame) {}

void GUI_DS_SheetButton::Draw() {
  // Example: frame 4 under the mouse uses cell 12, giving u = 4/8 = 0.5 and v = 1/8 = 0.125. Each
  // cell spans 0.125 of the sheet in both directions. Disabled buttons never show the hover cell
  // and are drawn grey.
  const int cell = enabled && IsMouseInside() ? frame + 8 : frame;
  const float u = static_cast<float>(cell % 8) / 8.0f, v = static_cast<float>(cell / 8) / 8.0f;
  gui_draw::QueueQuad(normal_, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                      static_cast<float>(bottom), u, v, u + 0.125f, v + 0.125f,
                      enabled ? 0xFFFFFFFFu : 0x80808080u);
  GUI_ButtonBase::Draw();
}

GUI_DS_Window::GUI_DS_Window() {
  // g_window is set before anything else, so code run during construction already finds this
  // window.
  g_window = this;
  const int w = ScreenWidth(), h = ScreenHeight();
  int height = 600;
  // Example: a 1280 x 1024 screen gives min(1024, 990) = 990. Screens under 768 high always get
  // 600. The window spans the full screen width.
  if (h >= 768) height = std::min(h, w - 290);
  SetSize(static_cast<float>(w), static_cast<float>(height));
  CentreOnScreen();
  Open();
  draggable = false;
  raisesOnClick = false;
  GetTutorial().Trigger("MAPDESIGN1");
}

GUI_DS_Window::~GUI_DS_Window() {
  // Tears down in order: tile menu, configuration dialog, prop sprites, then children. The
  // scenario is deleted only when this window owns it.
  CloseTileMenu();
  delete GetDSMapConfiguration();
  GetDSPropManager().DeleteAll();
  ClearChildren();
  map = nullptr;
  if (g_window == this) g_window = nullptr;
  if (ownsScenario) delete scenario;
  scenario = nullptr;
}

bool GUI_DS_Window::LeftClick(float x, float y) { return GUI_WindowBase::LeftClick(x, y); }
void GUI_DS_Window::Process() { GUI_WindowBase::Process(); }

void GUI_DS_Window::Draw() {
  DrawWindowBackground(SHARED_WINDOW_OVERLAY, 32.0f, static_cast<float>(left), static_cast<float>(top),
                       static_cast<float>(right), static_cast<float>(bottom));
  DrawButtons();
  DrawChildren();
  gui_draw::FlushAll();
}

void GUI_DS_Window::OnWheelUp() {
  // While props are held, the wheel turns or scales them (up passes true) instead of scrolling.
  if (!GetDSPropManager().held.empty()) {
    GetDSPropManager().TurnOrScale(true);
    return;
  }
  GUI_WindowBase::OnWheelUp();
}

void GUI_DS_Window::OnWheelDown() {
  if (!GetDSPropManager().held.empty()) {
    GetDSPropManager().TurnOrScale(false);
    return;
  }
  GUI_WindowBase::OnWheelDown();
}

void GUI_DS_Window::LoadScenario(GUI_DS_Window* window, const SIM_Scenario* source) {
  ZT_ASSERT(source != nullptr);
  ZT_ASSERT(window != nullptr);
  if (!source || !window) return;
  // The new record is built before the old owned one is deleted. Only origin is copied from
  // source; everything else is read again from source's file.
  auto* scenario = new SIM_Scenario();
  if (window->ownsScenario) delete window->scenario;
  window->scenario = scenario;
  window->ownsScenario = true;
  scenario->origin = source->origin;
  // A failed scenario or map read is logged but not fatal. The empty-grid test below decides
  // whether editing goes on.
  if (!scenario->Load(std::string(source->file))) {
    LogErrorF("Map designer: scenario [%s] could not be opened", source->file.c_str());
  } else if (!scenario->LoadMap()) {
    LogErrorF("Map designer: map of [%s] could not be read", source->file.c_str());
  }
  // ClearMap keeps placed props apart from the grid, so they are read here too.
  scenario->LoadProps();
  window->customMap = IsPlayerMap(scenario->file);
  if (scenario->grid.empty()) {
    // Nothing to edit: back out rather than show an empty grid that could be saved.
    LogErrorF("Map designer: nothing to edit in [%s]", source->file.c_str());
    // Returns without Build: map stays null, so HasUnsavedEdits is false and leaving never asks.
    return;
  }
  window->Build();
  // Called after Build, so the freshly loaded map becomes the baseline for unsaved-edit checks.
  window->MarkSaved();
}

// Writes each square's ToLine followed by a newline, then each typed prop as "name=x,y,w,h,angle "
// with two decimals. Example: prop "rock" at (12.5, 3), size 1 x 1, angle 90 gives
// "rock=12.50,3.00,1.00,1.00,90.00 ". Props with no type are skipped, and changes that round to
// the same two decimals do not count as edits.
std::string MapEditState(const SIM_Scenario& scenario) {
  std::string state;
  for (const auto& square : scenario.grid) {
    state += square->ToLine();
    state += '\n';
  }
  char line[160];
  for (const auto& prop : scenario.placedProps) {
    if (!prop || !prop->type) continue;
    std::snprintf(line, sizeof line, "%.2f,%.2f,%.2f,%.2f,%.2f ", static_cast<double>(prop->x),
                  static_cast<double>(prop->y), static_cast<double>(prop->width),
                  static_cast<double>(prop->height), static_cast<double>(prop->angle));
    state += prop->type->name + "=" + line;
  }
  return state;
}

void GUI_DS_Window::MarkSaved() { savedState = scenario ? MapEditState(*scenario) : std::string(); }

bool GUI_DS_Window::HasUnsavedEdits() const {
  // Without a scenario or a built map, there are never unsaved edits.
  return scenario && map && MapEditState(*scenario) != savedState;
}

void GUI_DS_Window::Build() {
  const float L = static_cast<float>(left), T = static_cast<float>(top), R = static_cast<float>(right),
              B = static_cast<float>(bottom), W = static_cast<float>(width);
  map = new GUI_DS_Map();
  AddChild(map);
  // The map takes everything left of a 330-pixel strip on the right. Example: at W = 1280 its
  // right edge is L + 950, and the pickers fill from there to R - 10.
  map->SetRect(L, T + 10.0f, L + W - 330.0f, B - 10.0f);

  emplacementPicker = new GUI_DS_EmplacementPicker();
  AddChild(emplacementPicker);
  emplacementPicker->SetRect(static_cast<float>(map->right), map->top + 45.0f, R - 10.0f, B - 10.0f);
  emplacementPicker->Layout();

  tilePicker = new GUI_DS_TilePicker();
  AddChild(tilePicker);
  // The tile picker uses the same column as the emplacement picker and starts hidden.
  tilePicker->SetRect(static_cast<float>(map->right), map->top + 45.0f,
                      static_cast<float>(emplacementPicker->right), B - 10.0f);
  tilePicker->visible = false;
  tilePicker->Layout();

  propPicker = new GUI_DS_PropPicker();
  AddChild(propPicker);
  // The prop picker ends 10 pixels higher than the other two pickers, at B - 20.
  propPicker->SetRect(static_cast<float>(emplacementPicker->left), map->top + 45.0f,
                      static_cast<float>(emplacementPicker->right), B - 20.0f);
  propPicker->Layout();

  // Lays out the map last, after the pickers beside it are placed.
  map->Layout();

  controlPanel = new GUI_DS_ControlPanel();
  AddChild(controlPanel);
  // A 1000-wide panel centred horizontally along the window's top edge.
  controlPanel->SetRect((L + R) / 2 - 500.0f, T + 5.0f, (L + R) / 2 + 500.0f, T + 45.0f);
  controlPanel->Layout();

  // editMode starts as DS_MODE_NONE, so the first Build runs this. That hides the prop picker,
  // which was visible since it was made.
  if (editMode != DS_MODE_TILE) SetEditMode(DS_MODE_TILE);

  closeButton = new GUI_IconButton(&CloseMapDesigner, "close_button.dds", 0, "close_button_h.dds");
  // It leads back to the battle browser, and says so.
  closeButton->SetTooltip("MAPEDIT_CLOSE_TT", 60);
  AddButton(closeButton);
  closeButton->SetRect(R - 46.0f, T + 10.0f, R - 10.0f, T + 46.0f);
}

void GUI_DS_Window::SetEditMode(int mode) {
  // Every switch clears the square selection and hides all pickers, then shows at most one. Any
  // other mode leaves all three hidden and the zone and path overlays unchanged.
  if (map) map->DeselectAllSquares();
  if (emplacementPicker) emplacementPicker->visible = false;
  if (tilePicker) tilePicker->visible = false;
  if (propPicker) propPicker->visible = false;
  editMode = mode;
  if (mode == DS_MODE_TILE) {
    if (emplacementPicker) emplacementPicker->visible = true;
    if (map) map->showZones = map->showPaths = true;
  } else if (mode == DS_MODE_TERRAIN || mode == DS_MODE_PROPS) {
    if (mode == DS_MODE_TERRAIN && tilePicker) tilePicker->visible = true;
    if (mode == DS_MODE_PROPS && propPicker) propPicker->visible = true;
    if (map) map->showZones = map->showPaths = false;
  }
}

// ---- control panel ------------------------------------------------------------------

GUI_DS_ControlPanel::GUI_DS_ControlPanel() {
  raisesOnClick = false;
  // Mode buttons carry their mode as user data for DSModeButton. Each tooltip key is the label key
  // plus "_TT".
  auto text = [](const char* key, int value, const char* element) {
    auto* b = new GUI_ButtonText(&DSModeButton, key, static_cast<uint32_t>(value));
    b->SetName(element);
    b->SetTooltip(std::string(key) + "_TT", 60);
    return b;
  };
  tileButton = text("EDIT_TILEMODE", DS_MODE_TILE, "TILE_BUTTON");
  propsButton = text("EDIT_PROPSMODE", DS_MODE_PROPS, "PROP_BUTTON");
  terrainButton = text("EDIT_TERRAINMODE", DS_MODE_TERRAIN, "TERRAIN_BUTTON");
  auto icon = [](GUI_ButtonCallback callback, int frame, uint32_t value, const char* tooltip) {
    auto* b = new GUI_DS_SheetButton(callback, frame, value);
    b->SetTooltip(tooltip, 60);
    return b;
  };
  clearButton = icon(&DSClearButton, 2, 0, "GUI_DS_CLEAR_TT");
  saveButton = icon(&DSSaveButton, 4, 0, "GUI_DS_SAVE_TT");
  saveButton->SetName("MAPEDIT_SAVE_BUTTON");
  autoPathButton = icon(&DSAutoPathButton, 33, 0, "GUI_DS_AUTOPATH_TT");
  // Both auto-path buttons share one callback; user data 1 selects rocky paths.
  autoRockyPathButton = icon(&DSAutoPathButton, 34, 1, "GUI_DS_AUTOROCKYPATH_TT");
  // Not added as a button: a named region spanning the two auto-path buttons (sized in Layout),
  // owned and deleted by the panel.
  autoPathGroup = new GUI_BaseElement();
  autoPathGroup->SetName("AUTOPATH_BUTTONS");
  for (GUI_ButtonBase* b :
       {static_cast<GUI_ButtonBase*>(tileButton), static_cast<GUI_ButtonBase*>(propsButton),
        static_cast<GUI_ButtonBase*>(terrainButton), static_cast<GUI_ButtonBase*>(clearButton),
        static_cast<GUI_ButtonBase*>(saveButton), static_cast<GUI_ButtonBase*>(autoPathButton),
        static_cast<GUI_ButtonBase*>(autoRockyPathButton)})
    AddButton(b);
}

GUI_DS_ControlPanel::~GUI_DS_ControlPanel() { delete autoPathGroup; }

void GUI_DS_ControlPanel::Layout() {
  const float cy = (top + bottom) * 0.5f;
  float x = left + 10.0f;
  // Icons are 32 wide on a 37-pixel step. Example: with left 0 they sit at 10, 47, 84 and 121, so
  // the last ends at 153 and the mode buttons start at 183.
  for (GUI_DS_SheetButton* b : {clearButton, saveButton, autoPathButton, autoRockyPathButton}) {
    b->SetRect(x, cy - 16.0f, x + 32.0f, cy + 16.0f);
    x += 37.0f;
  }
  x = autoRockyPathButton->right + 30.0f;
  // Each mode button is an eighth of the panel width less 20.
  const float w = static_cast<float>((width - 20) / 8);
  for (GUI_ButtonText* b : {tileButton, propsButton, terrainButton}) {
    b->SetRect(x, cy - 15.0f, x + w, cy + 15.0f);
    x += w;
  }
  autoPathGroup->SetRect(static_cast<float>(autoPathButton->left), static_cast<float>(autoPathButton->top),
                         static_cast<float>(autoRockyPathButton->right),
                         static_cast<float>(autoRockyPathButton->bottom));
}

int DSModeButton(int mode) {
  GUI_DS_Window* window = GetDSWindow();
  // Pressing the current mode's button does nothing, so it does not clear the selection.
  if (window && window->editMode != mode) window->SetEditMode(mode);
  return 0;
}

int DSClearButton(int) {
  ShowConfirmDialog("MAPEDIT_CONFIRM_CLEAR_TITLE", "MAPEDIT_CONFIRM_CLEAR_DESC", &ClearConfirmed);
  return 0;
}

int DSSaveButton(int) {
  GUI_DS_Window* window = GetDSWindow();
  if (!window || !window->scenario) return 0;
  // A player's own map goes straight to the configuration dialog; a preset map asks first.
  if (window->customMap) {
    OpenMapConfiguration(window->scenario);
  } else {
    ShowConfirmDialog("SAVEPRESETMAP_TITLE", "SAVEPRESETMAP_TEXT", &SavePresetConfirmed);
  }
  return 0;
}

int DSAutoPathButton(int rocky) {
  GUI_DS_Window* window = GetDSWindow();
  if (!window || !window->scenario) return 0;
  // Any nonzero user data builds rocky paths. The view is rebuilt afterwards so the new path tiles
  // show.
  window->scenario->BuildPathTiles(rocky != 0);
  if (window->map) window->map->Rebuild();
  return 0;
}

void ClearMap() {
  GUI_DS_Window* window = GetDSWindow();
  ZT_ASSERT(window && window->scenario);
  if (!window || !window->scenario) return;
  SIM_Scenario& scenario = *window->scenario;
  // Keeps every square, so the ground stays. Each square is reset to KIND_OTHER with no object, no
  // angle, no zone flags, no links and notExit set.
  for (const auto& square : scenario.grid) {
    square->kind = SIM_MapSquare::KIND_OTHER;
    square->object.clear();
    square->angle = 0.0f;
    square->attackerFlag = square->defenderFlag = false;
    square->links.clear();
    square->notExit = true;
  }
  // The scenario's Clear empties the grid, not the props: the props go here, the
  // ground stays so the map can still be saved.
  scenario.placedProps.clear();
  scenario.unknownProps.clear();
  // Drops the sprites as well as the scenario's prop lists.
  GetDSPropManager().DeleteAll();
  scenario.routeStartSquares.clear();
  scenario.attackerSquares.clear();
  scenario.defenderSquares.clear();
  scenario.exitSquares.clear();
  // The view is rebuilt so the cleared squares and props disappear from the screen.
  if (window->map) window->map->Rebuild();
}
