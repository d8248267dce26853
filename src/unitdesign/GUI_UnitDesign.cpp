/*
 * Runs the unit-design game mode and the single main designer window that holds the design being
 * edited. On Enter the mode replaces any previous window, and on Leave it deletes it; the window
 * registers itself in g_window, which every other designer part reaches through GetUDWindow. The
 * window points at a design that is either a manager's design edited in place or one it created
 * itself (owned). A backup re-read from the design's file lets RevertFromBackup restore the
 * manager's copy when edits are thrown away. The design and customise tabs each build their own
 * child windows and three title strips, and toggling deletes one set before building the other.
 */
#include "unitdesign/GUI_UnitDesign.h"

#include <cstdio>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "app/Transition.h"
#include "app/Tutorial.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Strings.h"
#include "gui/ConfirmDialog.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/TextEditWindow.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "simdata/ModuleType.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "simdata/UnitHullVariant.h"
#include "unitdesign/AugmentationFactors.h"
#include "unitdesign/UnitDesigner.h"

namespace {
// There is only one window at a time. The constructor sets this pointer and the destructor clears
// it, so it is null outside the mode.
GUI_UD_Window* g_window = nullptr;
}  // namespace

GUI_UD_Window* GetUDWindow() { return g_window; }

// ---------------------------------------------------------------------------------------
// The mode

GUI_UnitDesign::GUI_UnitDesign() {
  closeButton = new GUI_IconButton(&GUI_UnitDesign::RequestExit, "close_button.dds", 0, "close_button_h.dds");
  closeButton->SetTooltip("MAINMENU_TT", 60);
  AddButton(closeButton);
}

void GUI_UnitDesign::Draw() { DrawStandardMode(this); }

void GUI_UnitDesign::OnKeyDown(int key) {
  // A focused text field sees every key first; Escape still goes on to close a popup or leave.
  if (FocusedEdit) FocusedEdit->OnKeyDown(key);
  if (key != kKeyEscape) return;
  // Escape closes the topmost popup when there is one. Only with no popup open does it ask to
  // leave the designer.
  if (GetWindowOrder().IsAnyPopupOpen()) {
    GetWindowOrder().CloseTopmost();
  } else {
    RequestExit(0);
  }
}

void GUI_UnitDesign::Process() { ProcessStandardMode(this); }

void GUI_UnitDesign::OnLeftDown() {
  // The close button answers even over the main window, which covers most of the screen.
  if (GetWindowOrder().ModalWindows().empty() && OnClick()) return;
  GetWindowOrder().LeftClick();
}

void GUI_UnitDesign::OnRightDown() { GetWindowOrder().RightClick(); }
void GUI_UnitDesign::OnWheelUp() { StandardModeWheelUp(); }
void GUI_UnitDesign::OnWheelDown() { StandardModeWheelDown(); }

void GUI_UnitDesign::Enter() {
  const int w = gui_draw::ScreenWidth();
  SetRect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(gui_draw::ScreenHeight()));
  closeButton->SetRect(static_cast<float>(w - 36), 0.0f, static_cast<float>(w), 36.0f);
  // Any leftover window is deleted first. The result of new is not kept, because the constructor
  // stores itself in g_window.
  delete g_window;
  new GUI_UD_Window();
  // Augmentation factors are computed only when an opening design was found and loaded.
  if (g_window && g_window->design) ComputeAugmentationFactors();
}

void GUI_UnitDesign::Leave() {
  // Text focus is dropped before the window and its fields are deleted.
  GUI_TextEditWindow::KillFocusAll();
  FocusedEdit = nullptr;
  delete g_window;
}

SIM_UnitDesign* GUI_UnitDesign::ShownDesign() const { return g_window ? g_window->design : nullptr; }

int GUI_UnitDesign::RequestExit(int) {
  // With unsaved changes, leaving waits for the confirm dialog, which calls ExitToMainMenu only on
  // yes.
  if (g_window && g_window->HasUnsavedChanges()) {
    ShowConfirmDialog("UD_UNSAVED_CONFIRM_TITLE", "UD_UNSAVED_CONFIRM_TEXT", &GUI_UnitDesign::ExitToMainMenu);
  } else {
    ExitToMainMenu(0);
  }
  return 0;
}

int GUI_UnitDesign::ExitToMainMenu(int) {
  GetTransition().Start();
  // The manager's copy is put back as its file before the mode changes, so unsaved edits do not
  // stay in memory.
  if (g_window) g_window->RevertFromBackup();
  GetGame().SetGameMode(MODE_MAIN_MENU);
  return 0;
}

GUI_UnitDesign* FindUnitDesignMode() {
  // Returns null when no object is registered for the mode or it is not a GUI_UnitDesign.
  return dynamic_cast<GUI_UnitDesign*>(FindGameModeObject(MODE_UNIT_DESIGN));
}

// ---------------------------------------------------------------------------------------
// The main window

GUI_UD_Window::GUI_UD_Window() : GUI_Dialog(false) {
  g_window = this;
  // Holding Shift while the window opens sets sampleFolder.
  sampleFolder = IsShiftDown();
  const int sw = gui_draw::ScreenWidth();
  const int sh = gui_draw::ScreenHeight();
  // Height below 810 or width below 1280 selects the 1024×700 layout with 420-pixel panels. For
  // example, 1366×768 counts as small because 768 < 810.
  smallScreen = sh < 810 || sw < 1280;
  panelWidth = smallScreen ? 420.0f : 512.0f;
  SetSize(smallScreen ? 1024.0f : 1280.0f, smallScreen ? 700.0f : 768.0f);
  sideBorder = topBorder = bottomBorder = 5.0f;
  raisesOnClick = false;
  CentreOnScreen();
  GetClientRect();
  // Build places everything from clientRect, which GetClientRect has just set.
  Open();
  Build();
  GetTutorial().Trigger("UNIT_DESIGN1");
}

GUI_UD_Window::~GUI_UD_Window() {
  // The hull picker is deleted and the carried-icon pointer cleared before the children they refer
  // to go.
  if (GetUDHullPicker()) delete GetUDHullPicker();
  if (CarriedModuleIcon()) CarriedModuleIcon() = nullptr;
  // Carried icons point at pickers and slots that go with this window.
  GUI_Cursor& cursor = GetGUICursor();
  while (cursor.IsCarrying()) {
    GUI_WindowBase* carried = cursor.ChildWindows().front();
    cursor.Release(carried);
    // Module icons on the cursor are queued with DeleteLater; other carried windows are only
    // released.
    if (dynamic_cast<GUI_UD_ModuleIcon*>(carried)) GetWindowOrder().DeleteLater(carried);
  }
  // Only a design the window created itself is deleted; a manager's design is just let go.
  if (owned) delete design;
  design = nullptr;
  strips.clear();
  ClearChildren();
  if (g_window == this) g_window = nullptr;
}

void GUI_UD_Window::AddStrip(const std::string& key, float l, float t, float r, float b) {
  TitleStrip strip;
  strip.key = key;
  // Each bar is held by a unique_ptr, so strips.clear() frees the bars.
  strip.bar = std::make_unique<GUI_TitleBar>();
  strip.bar->SetRect(l, t, r, b);
  strip.bar->SetText(GetTranslation(key));
  strips.push_back(std::move(strip));
}

// The window is removed from the children before it is deleted. The pointer is set to null, so the
// null checks in RefreshAll and elsewhere skip it.
void GUI_UD_Window::DeleteWindow(GUI_WindowBase*& window) {
  if (!window) return;
  RemoveChild(window);
  delete window;
  window = nullptr;
}

void GUI_UD_Window::Draw() {
  // The title bars sit from 39 pixels above the frame's top to 3 below it, and are drawn before
  // the frame and children.
  for (auto& s : strips) s.bar->Draw();
  GUI_Dialog::Draw();
  DrawChildren();
}

void GUI_UD_Window::Build() {
  const float W = panelWidth;
  const float cx = (left + right) * 0.5f;
  controlPanel = new GUI_UD_ControlPanel();
  AddChild(controlPanel);
  // The control panel is centred and 149 pixels high. The viewer below it is W×W: with W = 512 and
  // a centre of 640 it spans 384–896.
  controlPanel->SetRect(cx - W / 2, top + 5.0f, cx + W / 2, top + 5.0f + 149.0f);
  controlPanel->Layout();
  controlPanel->SetName("DESIGN_CONTROL_PANEL");
  viewer = new GUI_UD_UnitViewer();
  AddChild(viewer);
  viewer->SetRect(static_cast<float>(controlPanel->left), static_cast<float>(controlPanel->bottom),
                  static_cast<float>(controlPanel->right), controlPanel->bottom + W);
  viewer->Rebuild();
  BuildDesignTab();
  SIM_UnitDesignManager& manager = SIM_UnitDesignManager::Get();
  // The manager must be loaded before PickOpeningDesign reads its designs.
  manager.Load();
  if (SIM_UnitDesign* pick = PickOpeningDesign()) LoadDesign(pick);
}

namespace {
// Whether the player could build the design today: its hull and every fitted module.
bool BuildableNow(const SIM_UnitDesign& design) {
  // A design with no hull, or with any module slot holding no type, counts as not buildable.
  if (!design.hull || design.hull->unlockable.IsLocked()) return false;
  for (const DesignModule& m : design.modules)
    if (!m.type || m.type->unlockable.IsLocked()) return false;
  return true;
}
}  // namespace

SIM_UnitDesign* PickOpeningDesign() {
  SIM_UnitDesignManager& manager = SIM_UnitDesignManager::Get();
  // The first design a player sees is one of kit they have, not a promise of what is
  // earned later; only when no design is buildable does any design do.
  std::vector<SIM_UnitDesign*> buildable;
  for (const auto& design : manager.Designs())
    if (design && BuildableNow(*design)) buildable.push_back(design.get());
  // When no design is buildable, any design the manager offers is used.
  if (buildable.empty()) return manager.GetRandomDesign();
  // The random unit value scales to an index; for example, 5 designs and 0.93 give 4. The clamp
  // covers a product that reaches the size.
  size_t index = static_cast<size_t>(EngineRandUnit() * static_cast<float>(buildable.size()));
  if (index >= buildable.size()) index = buildable.size() - 1;
  return buildable[index];
}

void GUI_UD_Window::BuildDesignTab() {
  const float W = panelWidth;
  const GUI_Rect c = clientRect;
  const float pl = static_cast<float>(controlPanel->left);
  const float pr = static_cast<float>(controlPanel->right);
  const float pb = static_cast<float>(controlPanel->bottom);
  // An existing blueprint is reused and only shown again; otherwise a W×W blueprint is made below
  // the control panel.
  if (!blueprint) {
    blueprint = new GUI_UD_Blueprint();
    AddChild(blueprint);
    blueprint->SetRect(pl, pb, pr, pb + W);
  }
  blueprint->visible = true;
  componentsPicker = new GUI_UD_ModulePicker(1, smallScreen);
  AddChild(componentsPicker);
  // The pickers stop 300 pixels above the bottom, and the details panels fill those 300 pixels
  // below them.
  componentsPicker->SetRect(static_cast<float>(c.left), static_cast<float>(c.top), pl, bottom - 300.0f);
  componentsPicker->SetName("UNIT_DESIGN_COMPONENTS");
  AddStrip("DESIGN_MODULES", left + 20.0f, top - 39.0f, componentsPicker->right - 35.0f, top + 3.0f);
  augmentationsPicker = new GUI_UD_ModulePicker(0, smallScreen);
  AddChild(augmentationsPicker);
  augmentationsPicker->SetRect(pr, static_cast<float>(c.top), static_cast<float>(c.right), bottom - 300.0f);
  augmentationsPicker->SetName("UNIT_DESIGN_AUGMENTATIONS");
  AddStrip("DESIGN_AUGMENTATIONS", augmentationsPicker->left + 35.0f, top - 39.0f, right - 20.0f, top + 3.0f);
  AddStrip("DESIGN_DESIGNMODE", pl + 30.0f, top - 39.0f, pr - 30.0f, top + 3.0f);
  summary = new GUI_UD_Summary();
  AddChild(summary);
  summary->SetRect(static_cast<float>(blueprint->left), static_cast<float>(blueprint->bottom),
                   static_cast<float>(blueprint->right), static_cast<float>(bottom));
  summary->Layout();
  summary->SetName("UNIT_DESIGN_SUMMARY");
  componentDetails = new GUI_UD_ModuleDetails();
  AddChild(componentDetails);
  componentDetails->SetRect(static_cast<float>(componentsPicker->left),
                            static_cast<float>(componentsPicker->bottom),
                            static_cast<float>(componentsPicker->right), static_cast<float>(bottom));
  componentDetails->SetName("UNIT_DESIGN_COMPONENT_DETAILS");
  augmentationDetails = new GUI_UD_ModuleDetails();
  AddChild(augmentationDetails);
  augmentationDetails->SetRect(static_cast<float>(augmentationsPicker->left),
                               static_cast<float>(augmentationsPicker->bottom),
                               static_cast<float>(augmentationsPicker->right), static_cast<float>(bottom));
}

// On the customise tab, the layer picker goes under the viewer out to the right edge, colours take
// the left column, and variants take the right column down to the viewer's bottom.
void GUI_UD_Window::BuildCustomiseTab() {
  const float pl = static_cast<float>(controlPanel->left);
  const float pr = static_cast<float>(controlPanel->right);
  layerPicker = new GUI_UD_LayerPicker();
  AddChild(layerPicker);
  layerPicker->SetRect(static_cast<float>(viewer->left), static_cast<float>(viewer->bottom),
                       static_cast<float>(right), static_cast<float>(bottom));
  layerPicker->Build();
  layerPicker->SetName("DESIGN_UNIT_LAYERS");
  colour = new GUI_UD_Color();
  AddChild(colour);
  colour->SetRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(viewer->left),
                  static_cast<float>(bottom));
  colour->Layout();
  colour->SetName("DESIGN_UNIT_COLORS");
  AddStrip("DESIGN_COLORS", left + 20.0f, top - 39.0f, colour->right - 35.0f, top + 3.0f);
  variantPicker = new GUI_UD_VariantPicker();
  AddChild(variantPicker);
  variantPicker->SetRect(pr, static_cast<float>(top), static_cast<float>(right),
                         static_cast<float>(viewer->bottom));
  variantPicker->Build();
  AddStrip("DESIGN_VARIANTS", variantPicker->left + 35.0f, top - 39.0f, right - 20.0f, top + 3.0f);
  AddStrip("DESIGN_CUSTOMISE", pl + 30.0f, top - 39.0f, pr - 30.0f, top + 3.0f);
}

void GUI_UD_Window::ToggleCustomise() {
  // Each tab adds its own three title strips, so the old ones are dropped first.
  strips.clear();
  if (tab == 0) {
    tab = 1;
    DeleteWindow(componentsPicker);
    DeleteWindow(augmentationsPicker);
    DeleteWindow(componentDetails);
    DeleteWindow(augmentationDetails);
    DeleteWindow(summary);
    // The blueprint is only hidden for the customise tab. Going back deletes it and BuildDesignTab
    // makes a fresh one.
    if (blueprint) blueprint->visible = false;
    BuildCustomiseTab();
  } else {
    tab = 0;
    DeleteWindow(layerPicker);
    DeleteWindow(colour);
    DeleteWindow(variantPicker);
    DeleteWindow(blueprint);
    BuildDesignTab();
  }
  RefreshAll(false);
}

void GUI_UD_Window::RefreshAll(bool full) {
  // A full refresh also updates the control panel and shows the first icon of each picker in its
  // details panel.
  if (full && controlPanel) controlPanel->Refresh();
  if (blueprint) blueprint->Refresh(full);
  if (viewer) viewer->Rebuild();
  if (layerPicker) layerPicker->Rebuild();
  if (variantPicker) variantPicker->Rebuild();
  if (summary) summary->Refresh();
  if (componentsPicker) componentsPicker->Rebuild();
  if (augmentationsPicker) augmentationsPicker->Rebuild();
  const std::pair<GUI_UD_ModuleDetails*, GUI_UD_ModulePicker*> pairs[] = {
      {componentDetails, componentsPicker}, {augmentationDetails, augmentationsPicker}};
  for (const auto& [details, picker] : pairs) {
    if (!details) continue;
    // The module already shown is set again so its numbers follow the design. A full refresh then
    // replaces it with the picker's first icon.
    if (details->type) details->SetModule(details->type);
    if (full && picker && !picker->icons.empty()) details->SetModule(picker->icons.front()->type);
  }
}

void GUI_UD_Window::NewDesignForHull(SIM_UnitHull* hull) {
  ZT_ASSERT(hull != nullptr);
  if (!hull) return;
  // Without a design, the window makes its own and owns it. Otherwise the current design object is
  // cleared and reused.
  if (!design) {
    design = new SIM_UnitDesign();
    owned = true;
  }
  design->modules.clear();
  // A new design on another hull is no longer the old one: it starts without its texts.
  design->guiName.clear();
  design->description.clear();
  design->hull = hull;
  // The hull's first variant is used, or none when the hull has no variants.
  design->SetVariant(hull->variants.empty() ? nullptr : hull->variants.front());
  // The fresh design counts as unsaved until it is saved. ResetAfterDelete clears this again.
  unsaved = true;
  RefreshAll(true);
  if (augmentationsPicker) augmentationsPicker->UpdateAvailability();
  if (blueprint) {
    blueprint->WriteSlotsToDesign();
    blueprint->RebuildSlots();
  }
  ComputeAugmentationFactors();
}

void GUI_UD_Window::LoadDesign(SIM_UnitDesign* newDesign) {
  ZT_ASSERT(newDesign != nullptr);
  if (!newDesign) return;
  // Loading the design already open throws the edits away. The design is restored from its backup,
  // then a new backup is read from the file.
  if (newDesign == design) {
    // Loading the open design again throws the edits away: the board shows the file.
    if (backup) RevertFromBackup();
    unsaved = false;
    MakeBackup();
    RefreshAll(true);
    if (augmentationsPicker) augmentationsPicker->UpdateAvailability();
    if (blueprint) {
      blueprint->WriteSlotsToDesign();
      blueprint->RebuildSlots();
    }
    ComputeAugmentationFactors();
    return;
  }
  // A design the window made is deleted. A manager's design with unsaved edits is reverted before
  // the window moves to the new design.
  if (owned) {
    delete design;
    owned = false;
  } else if (design && unsaved) {
    // The manager's copy must not keep changes the player never saved.
    RevertFromBackup();
  }
  design = newDesign;
  RefreshAll(true);
  unsaved = false;
  // The backup is made only after design points at the new design, because MakeBackup reads
  // design->file.
  MakeBackup();
  if (augmentationsPicker) augmentationsPicker->UpdateAvailability();
  if (blueprint) {
    blueprint->WriteSlotsToDesign();
    blueprint->RebuildSlots();
  }
  ComputeAugmentationFactors();
}

void GUI_UD_Window::LoadDesignByName(const std::string& file) {
  if (SIM_UnitDesign* found = SIM_UnitDesignManager::Get().FindDesignByFile(file)) LoadDesign(found);
}

namespace {
std::string g_pendingLoad;

int LoadPendingDesign(int) {
  // The name is copied and cleared before loading; with no window open, nothing is loaded.
  const std::string file = g_pendingLoad;
  g_pendingLoad.clear();
  if (GUI_UD_Window* window = GetUDWindow()) window->LoadDesignByName(file);
  return 0;
}
}  // namespace

void GUI_UD_Window::AskToLoadDesign(const std::string& file) {
  // Without changes there is nothing to lose, so the design loads at once.
  if (!HasUnsavedChanges()) {
    LoadDesignByName(file);
    return;
  }
  g_pendingLoad = file;
  // The question names what comes instead: this design's file, or the design picked.
  const bool sameDesign = design && design->file == file;
  ShowConfirmDialog("UD_UNSAVED_CONFIRM_TITLE",
                    sameDesign ? "UD_UNSAVED_LOAD_CONFIRM_TEXT" : "UD_UNSAVED_LOAD_OTHER_CONFIRM_TEXT",
                    &LoadPendingDesign);
}

bool GUI_UD_Window::HasUnsavedChanges() const {
  if (!design) return false;
  if (unsaved) return true;
  // A name or description typed but not saved is a change too.
  return controlPanel && controlPanel->TextsTyped();
}

void GUI_UD_Window::MakeBackup() {
  ZT_ASSERT(design != nullptr);
  backup.reset();
  // A design with no file gets no backup, so RevertFromBackup then leaves it as it is.
  if (!design || design->file.empty()) return;
  auto copy = std::make_unique<SIM_UnitDesign>();
  if (copy->Load(design->file, false)) {
    backup = std::move(copy);
  } else {
    LogErrorF("Unit designer: no backup of [%s]: the file did not load", design->file.c_str());
  }
}

// Returns true when there is nothing to revert. The backup is written to design.tmp in the user
// folder and read back into the same design object, so every pointer to it stays valid.
bool GUI_UD_Window::RevertFromBackup() {
  if (!backup || !design) return true;
  const std::string path = GetUserFolder(0) + "/design.tmp";
  bool ok = backup->Save(path);
  if (ok) {
    const std::string keep = backup->file;
    ok = design->Load(path, false);
    // The backup's file name is set again after the load, whatever name Load gave the design.
    design->file = keep;
    if (!ok) LogErrorF("Unit designer: could not read back [%s]", path.c_str());
  } else {
    LogErrorF("Unit designer: could not write [%s]; the design keeps its changes until it is reloaded",
              path.c_str());
  }
  // The temporary file and the backup go in every case, so a second revert does nothing.
  std::remove(path.c_str());
  backup.reset();
  return ok;
}

void GUI_UD_Window::ResetAfterDelete() {
  // The hull is kept before the design is dropped. The design is not deleted, and with no backup
  // left, nothing writes the deleted file back.
  SIM_UnitHull* hull = design ? design->hull : nullptr;
  design = nullptr;
  owned = false;
  backup.reset();
  tab = 0;
  // Every tab's windows are deleted, whichever tab was open, and the design tab is rebuilt.
  strips.clear();
  DeleteWindow(componentsPicker);
  DeleteWindow(augmentationsPicker);
  DeleteWindow(blueprint);
  DeleteWindow(componentDetails);
  DeleteWindow(augmentationDetails);
  DeleteWindow(summary);
  DeleteWindow(layerPicker);
  DeleteWindow(colour);
  DeleteWindow(variantPicker);
  if (viewer) viewer->Rebuild();
  BuildDesignTab();
  // The board goes on with a new, empty design on the same hull, ready to save or paint.
  if (hull) {
    NewDesignForHull(hull);
    // The blank design has nothing to lose, so it does not count as unsaved.
    unsaved = false;
  }
  if (GUI_UD_ControlPanel* panel = controlPanel) {
    // The customise button is set back to its design-tab label and tooltip.
    panel->customiseButton->SetLabel("DESIGN_CUSTOMISE");
    panel->customiseButton->SetTooltip("DESIGN_CUSTOMISE_TT", 60);
  }
}

void GUI_UD_Window::ShowModuleDetails(const SIM_ModuleType* type) {
  if (!type) return;
  // Augmentations show in the right-hand details panel, and everything else in the left one.
  GUI_UD_ModuleDetails* details = type->IsAugmentation() ? augmentationDetails : componentDetails;
  if (details) details->SetModule(type);
}

void GUI_UD_Window::SelectModuleIcon(GUI_UD_ModuleIcon* icon) {
  if (!design || !icon) return;
  ShowModuleDetails(icon->type);
  GUI_UD_ModulePicker* picker =
      icon->type && icon->type->IsAugmentation() ? augmentationsPicker : componentsPicker;
  // Only an icon that belongs to that picker becomes its selection.
  if (picker && icon->owner == picker) picker->selected = icon;
}

void GUI_UD_Window::OnDesignChanged() {
  // The slots are written into the design first, so the factors and the summary see the new
  // fitting.
  if (blueprint) blueprint->WriteSlotsToDesign();
  ComputeAugmentationFactors();
  if (summary) summary->Refresh();
  // Only the component details are refreshed here; RefreshStats refreshes both panels.
  if (componentDetails && componentDetails->type) componentDetails->SetModule(componentDetails->type);
}

void GUI_UD_Window::RefreshStats() {
  if (summary) summary->Refresh();
  for (GUI_UD_ModuleDetails* details : {componentDetails, augmentationDetails}) {
    if (details && details->type) details->SetModule(details->type);
  }
}

GUI_UD_ModulePicker* GUI_UD_Window::GetComponentsPicker(const SIM_ModuleType* type) {
  ZT_ASSERT(type != nullptr);
  // The type is only checked for null; the one components picker is returned for any type.
  return componentsPicker;
}

void GUI_UD_Window::RememberLayerColours() {
  // The list is rebuilt from scratch, one entry per layer with its four colour values.
  remembered.clear();
  if (!design) return;
  for (const DesignLayer& layer : design->layers) {
    RememberedColour r;
    r.layer = layer.name;
    for (int k = 0; k < 4; ++k) r.colour[k] = layer.colour[k];
    remembered.push_back(r);
  }
}

void GUI_UD_Window::RestoreLayerColours() {
  if (!design) return;
  // Colours are matched by layer name. Layers with no match keep theirs, and when names repeat,
  // the last match wins.
  for (DesignLayer& layer : design->layers) {
    for (const RememberedColour& r : remembered) {
      if (r.layer != layer.name) continue;
      for (int k = 0; k < 4; ++k) layer.colour[k] = r.colour[k];
    }
  }
}
