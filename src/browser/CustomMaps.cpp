// The custom tab: one row per scenario the player built, each with a delete button.
#include <algorithm>

#include "app/Sounds.h"
#include "app/SteamGlue.h"
#include "app/Tutorial.h"
#include "battle/Battle.h"
#include "browser/GUI_BattleBrowser.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Singletons.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/Buttons.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/ScrollingWindow.h"
#include "gui/SharedTextures.h"
#include "simdata/Scenario.h"

namespace {
// Function-local static holding the browser that rows reach through GetCustomBrowser. It is
// returned by reference so the constructor can set it and the destructor can clear it.
GUI_BB_CustomBrowser*& ListPointer() {
  static GUI_BB_CustomBrowser* list = nullptr;
  return list;
}
// Fill of an unselected row that the mouse is not over. kRowHoverColour is used when the row is
// selected or hovered.
constexpr uint32_t kRowColour = 0xC0202830u;
constexpr uint32_t kRowHoverColour = 0xC0304050u;

// Normalizes the separators and drops trailing slashes, but keeps a lone "/" because of the size
// check. For example, "U:/sc//" becomes "U:/sc". This lets a parent path compare equal to it
// character for character.
std::string StripSlashes(std::string path) {
  path = NormalizeSlashes(path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

GUI_BB_CustomBrowser* GetCustomBrowser() { return ListPointer(); }

// ---------------------------------------------------------------- the records

GUI_BB_CustomScenarios& GetCustomScenarios() { return ProcessWide<GUI_BB_CustomScenarios>(); }

// Drops every record except the one the running battle points at, since that pointer must stay
// valid. It then loads a record from each entry holding a scenario.ini. Only the new records are
// returned, so a kept battle record never appears in the list. With no battle, fighting is null
// and every record is removed.
std::vector<SIM_Scenario*> GUI_BB_CustomScenarios::Reload(const std::string& folder) {
  // A battle on a custom map keeps its record; the rest are read again.
  const SIM_Scenario* fighting = BattleExists() ? GetBattle().scenario : nullptr;
  records_.erase(
      std::remove_if(records_.begin(), records_.end(),
                     [fighting](const std::unique_ptr<SIM_Scenario>& s) { return s.get() != fighting; }),
      records_.end());
  std::vector<SIM_Scenario*> loaded;
  FileList list;
  list.usePrefix = true;
  // Each entry is joined directly with "/scenario.ini". Entries without that file, such as plain
  // files, are skipped.
  ListFiles(list, folder + "/*.*");
  for (const std::string& entry : list.files) {
    const std::string path = entry + "/scenario.ini";
    if (!FileExists(path)) continue;
    auto scenario = std::make_unique<SIM_Scenario>();
    scenario->origin = SIM_Scenario::ORIGIN_CUSTOM;
    // A failed load is logged, and the unique_ptr frees the half-built record.
    if (!scenario->Load(path)) {
      LogErrorF("Custom map not listed: %s", path.c_str());
      continue;
    }
    // The raw pointer is taken before the move. Moving the unique_ptr keeps the address, so it
    // stays valid until the next Reload clears records_.
    loaded.push_back(scenario.get());
    records_.push_back(std::move(scenario));
  }
  return loaded;
}

// ---------------------------------------------------------------- the list

GUI_BB_CustomBrowser::GUI_BB_CustomBrowser() {
  scrollBar = new GUI_ScrollingWindow(GUI_ScrollingWindow::kVertical);
  AddChild(scrollBar);
  // The latest browser replaces any earlier one as the target of row clicks.
  ListPointer() = this;
}

GUI_BB_CustomBrowser::~GUI_BB_CustomBrowser() {
  // Rows are deleted here because only the visible ones are children at any time (see LayOutRows).
  for (GUI_BB_CustomMap* row : rows) delete row;
  rows.clear();
  // Clears the slot only if a newer browser has not already taken it.
  if (ListPointer() == this) ListPointer() = nullptr;
}

void GUI_BB_CustomBrowser::ShowCustomTab() {
  // The scrollbar sits 10–30 px in from the right edge. This must come before RefreshCustomMaps,
  // because LayOutRows sizes rows up to scrollBar->left.
  scrollBar->SetRect(static_cast<float>(right) - 30.0f, static_cast<float>(top) + 15.0f,
                     static_cast<float>(right) - 10.0f, static_cast<float>(bottom) - 15.0f);
  RefreshCustomMaps();
  GetTutorial().Trigger("CUSTOM_MAP");
}

void GUI_BB_CustomBrowser::RefreshCustomMaps() {
  refreshPending_ = false;
  // Rows hold raw pointers into the records that Reload destroys, so they are discarded before the
  // reload and rebuilt after it.
  for (GUI_BB_CustomMap* row : rows) delete row;
  rows.clear();
  const std::vector<SIM_Scenario*> scenarios =
      GetCustomScenarios().Reload(GetUserFolder(USERFOLDER_SCENARIOS));
  for (SIM_Scenario* scenario : scenarios) rows.push_back(new GUI_BB_CustomMap(scenario));
  rowCount = static_cast<int>(rows.size());
  LayOutRows();
  GUI_BB_Window* window = GetBrowserWindow();
  if (!scenarios.empty()) {
    // Back from a battle the list shows the map the player left, when it is still there.
    SIM_Scenario* shown = scenarios.front();
    if (window && !window->reopenScenario.empty())
      for (SIM_Scenario* scenario : scenarios)
        if (scenario->name == window->reopenScenario) shown = scenario;
    if (GUI_BB_Details* details = GetDetailsPanel()) details->ShowScenario(shown);
  } else if (window && window->details) {
    // An empty list shows no details.
    delete window->details;
    window->details = nullptr;
  }
}

void GUI_BB_CustomBrowser::LayOutRows() {
  // Every row is detached first, then only those that fit are re-attached from the scroll
  // position. Rows above the window are never children.
  for (GUI_BB_CustomMap* row : rows) RemoveChild(row);
  const int first = scrollBar->Position();
  float y = static_cast<float>(top) + 20.0f;
  int shown = 0;
  for (int i = first; i < static_cast<int>(rows.size()); ++i) {
    // With top 0 and bottom 300, rows start at y 20 and one is added while y is at most 240.
    if (static_cast<float>(bottom) - 60.0f < y) break;
    GUI_BB_CustomMap* row = rows[static_cast<size_t>(i)];
    AddChild(row);
    row->SetRect(static_cast<float>(left) + 10.0f, y, static_cast<float>(scrollBar->left) - 10.0f,
                 y + kRowHeight);
    row->UpdateRowText();
    y += kRowHeight;
    ++shown;
  }
  const int total = static_cast<int>(rows.size());
  // The last value is total minus shown, never below zero. For example, 12 rows with 8 fitting
  // gives 4, the last start index that still fills the panel.
  scrollBar->SetRange(static_cast<float>(total), static_cast<float>(shown), std::max(0, total - shown));
}

void GUI_BB_CustomBrowser::DeleteScenarioFolder(SIM_Scenario* scenario) {
  if (!scenario) return;
  const std::string file = NormalizeSlashes(scenario->file);
  const size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
  const std::string scenarios = StripSlashes(GetUserFolder(USERFOLDER_SCENARIOS));
  // Example: file "U:/sc/abc/scenario.ini" with scenarios "U:/sc/". This gives folder "U:/sc/abc",
  // whose parent "U:/sc" matches and whose name "abc" is checked with IsPlainFileName.
  const size_t parentEnd = folder.find_last_of('/');
  // Only a map's own folder directly inside the scenarios folder is ever deleted.
  const bool safe = !folder.empty() && !scenarios.empty() && parentEnd != std::string::npos &&
                    folder.substr(0, parentEnd) == scenarios && IsPlainFileName(folder.substr(parentEnd + 1));
  if (!safe) {
    LogErrorF("Custom map [%s] is not in the scenarios folder; not deleted", scenario->file.c_str());
  } else {
    // The cloud copy is removed before the local tree.
    GetSteamData().CloudDeleteTree(folder.c_str());
    DeleteFolderTree(folder);
  }
  // The rows are rebuilt before the next frame, not under the row that asked.
  refreshPending_ = true;
  GetSounds().PlayGuiSound(0);
}

void GUI_BB_CustomBrowser::RunPendingRefresh() {
  // Called from both Process and Draw, so whichever runs first after a click does the rebuild.
  if (refreshPending_) RefreshCustomMaps();
}

void GUI_BB_CustomBrowser::Process() {
  RunPendingRefresh();
  GUI_WindowBase::Process();
}

void GUI_BB_CustomBrowser::Draw() {
  if (!visible) return;
  RunPendingRefresh();
  DrawGUITexture(SHARED_DARK_CLIENT, 32.0f, 1.0f, true, static_cast<float>(left), static_cast<float>(top),
                 static_cast<float>(right), static_cast<float>(bottom));
  // Moving the scrollbar only sets a flag; the visible rows are re-picked here.
  if (scrollBar->changed) {
    scrollBar->changed = false;
    LayOutRows();
  }
  GetTextRenderer().SetFont("18.dds", 16.0f);
  if (rows.empty()) {
    // No map yet: say how one is made rather than show an empty panel.
    GetTextRenderer().PrintWrapped(GetTranslation("BB_CUSTOM_EMPTY").c_str(), gui_draw::TextColour(),
                                   static_cast<float>(left) + 20.0f, static_cast<float>(top) + 20.0f,
                                   static_cast<float>(scrollBar->left - left) - 40.0f);
  }
  DrawChildren();
  gui_draw::FlushAll();
  GUI_WindowBase::Draw();
}

// ---------------------------------------------------------------- a row

GUI_BB_CustomMap::GUI_BB_CustomMap(SIM_Scenario* s) : scenario(s) {
  GetTextRenderer().SetFont("18.dds", 16.0f);
  deleteButton = new GUI_IconButton(nullptr, "gui_file_delete.dds", 0, "gui_file_delete_h.dds");
  deleteButton->SetTooltip("BB_CUSTOM_DELETE_TT", 60);
  AddButton(deleteButton);
}

GUI_BB_CustomMap::~GUI_BB_CustomMap() = default;

void GUI_BB_CustomMap::UpdateRowText() {
  GetTextRenderer().SetFont("18.dds", 16.0f);
  // The name the player typed, not the folder name with its 31-digit prefix.
  const std::string shown =
      scenario ? GetTranslation(scenario->guiName.empty() ? scenario->name : scenario->guiName)
               : std::string();
  // The fit uses the row width set by LayOutRows just before, leaving 30 px for the delete button.
  displayedName = FitTextToWidth(shown, static_cast<float>(width) - 30.0f);
}

void GUI_BB_CustomMap::Process() {
  GUI_WindowBase::Process();
  if (IsMouseOver()) GUI_Cursor::SetHandCursor();
}

void GUI_BB_CustomMap::Draw() {
  if (!visible) return;
  // A row counts as selected when the details panel shows the same scenario object.
  const bool selected = GetDetailsPanel() && GetDetailsPanel()->scenario == scenario;
  gui_draw::FlushAll();
  GetRenderDevice().DrawRect(static_cast<float>(left) + 2.0f, static_cast<float>(top) + 2.0f,
                             static_cast<float>(right) - 2.0f, static_cast<float>(bottom) - 2.0f,
                             selected || IsMouseOver() ? kRowHoverColour : kRowColour);
  // Placed every frame because LayOutRows moves the row as the list scrolls.
  deleteButton->SetRect(static_cast<float>(right) - 18.0f, static_cast<float>(top) + 2.0f,
                        static_cast<float>(right) - 2.0f, static_cast<float>(top) + 18.0f);
  GetTextRenderer().Print(0, displayedName.c_str(), static_cast<float>(left) + 7.0f,
                          static_cast<float>(top) + 7.0f, gui_draw::TextColour());
  GUI_WindowBase::Draw();
}

bool GUI_BB_CustomMap::LeftClick(float x, float y) {
  if (!visible || !HitTest(x, y)) return false;
  // The delete button is tested first, so a click on it never also selects the map.
  if (deleteButton->HitTest(x, y)) {
    // With no browser registered, the click is consumed and does nothing.
    if (GUI_BB_CustomBrowser* list = GetCustomBrowser()) list->DeleteScenarioFolder(scenario);
    return true;
  }
  if (GUI_BB_Details* details = GetDetailsPanel()) details->ShowScenario(scenario);
  return true;
}
