// The recording picker: which of the player's (or the scenario's own) recordings a
// scripted defence replays.
#include "battle/Battle.h"
#include "battle/ChallengeRecording.h"
#include "browser/GUI_BattleBrowser.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/Buttons.h"
#include "gui/FilePicker.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"
#include "simdata/Scenario.h"

namespace {
// Holds the open picker for the static button handler and for GetRecordingPicker. The constructor
// overwrites it, and the destructor clears it only while it still points at that dialog, so an
// older dialog going away never nulls a newer one.
GUI_BB_RecordingLoad*& PickerPointer() {
  static GUI_BB_RecordingLoad* dialog = nullptr;
  return dialog;
}

// Adapts DeleteRecording to the picker's afterDelete callback, which receives the deleted row's
// path.
void RecordingDeleted(const std::string& path) { DeleteRecording(path); }
}  // namespace

GUI_BB_RecordingLoad* GetRecordingPicker() { return PickerPointer(); }

GUI_BB_RecordingLoad::GUI_BB_RecordingLoad(SIM_Scenario* s) : GUI_Dialog(true), scenario(s) {
  PickerPointer() = this;
  SetSize(600.0f, 300.0f);
  // The bottom row holds the picked name and the load button, below the list.
  bottomBorder = 40.0f;
  CentreOnScreen();
  SetTranslatedTitle("BB_RECORDING_LOAD_TITLE");
  LayoutTitleBar();
  const GUI_Rect c = GetClientRect();
  // The same listing the defence options count, so the picker never opens empty.
  picker = new GUI_FilePicker(ScenarioRecordings(scenario));
  picker->afterDelete = RecordingDeleted;
  // The scenario's own recordings ship with the game: only the player's offer a delete.
  const std::string own = GetUserFolder(USERFOLDER_DEPLOYMENTS) + "/";
  // This is a prefix test on the full path. A path under the user's deployments folder plus "/"
  // matches at offset 0 and gets a delete, while scenario recordings elsewhere fail the compare.
  picker->rowDeletable = [own](const std::string& path) { return path.compare(0, own.size(), own) == 0; };
  picker->SetRect(static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
                  static_cast<float>(c.bottom));
  picker->Layout();
  AddChild(picker);
  // The handler takes no dialog pointer, so OnLoadRecording finds its dialog through
  // PickerPointer.
  loadButton = new GUI_ButtonText(&GUI_BB_RecordingLoad::OnLoadRecording, "BB_RECORDING_LOAD", 0);
  loadButton->SetRect(right - 180.0f, bottom - 30.0f, right - 10.0f, bottom - 10.0f);
  loadButton->SetName("BB_RECORDING_LOAD");
  AddButton(loadButton);
  // The name box runs from left+10 to right-200, which is 390 pixels on a 600-wide dialog. That
  // leaves a 20-pixel gap before the load button at right-180.
  nameBox = GUI_Rect{static_cast<int>(left) + 10, static_cast<int>(bottom) - 30,
                     static_cast<int>(right) - 200, static_cast<int>(bottom) - 10};
}

GUI_BB_RecordingLoad::~GUI_BB_RecordingLoad() {
  if (PickerPointer() == this) PickerPointer() = nullptr;
}

void GUI_BB_RecordingLoad::Draw() {
  if (!visible) return;
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, 32.0f, 1.0f, true, static_cast<float>(c.left),
                 static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  gui_draw::FlushAll();
  // This is recomputed from the dialog's current edges each frame, so the box follows the dialog
  // if it moves after construction.
  nameBox = GUI_Rect{static_cast<int>(left) + 10, static_cast<int>(bottom) - 30,
                     static_cast<int>(right) - 200, static_cast<int>(bottom) - 10};
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  d3d.DrawRect(static_cast<float>(nameBox.left), static_cast<float>(nameBox.top),
               static_cast<float>(nameBox.right), static_cast<float>(nameBox.bottom), 0xFF202020u);
  DrawChildren();
  TextRenderer& text = GetTextRenderer();
  // The selected name is printed only once the text renderer is ready and a row is picked, so an
  // empty selection leaves the dark box blank.
  if (text.IsInitialised() && picker && !picker->SelectedName().empty()) {
    gui_draw::UseFont();
    text.Print(0, picker->SelectedName().c_str(), nameBox.left + 6.0f, nameBox.top + 1.0f,
               gui_draw::TextColour());
  }
  gui_draw::FlushAll();
}

void OpenRecordingPicker(SIM_Scenario* scenario) {
  if (!scenario) return;
  // Deleting null does nothing. Otherwise the old dialog's destructor clears the pointer before
  // the new constructor registers itself, so only this slot keeps the new dialog.
  delete PickerPointer();
  new GUI_BB_RecordingLoad(scenario);
}

void DeleteRecording(const std::string& path) {
  // Only a recording's own designs folder ("<file without .txt>") may go.
  if (path.size() <= 4 || path.compare(path.size() - 4, 4, ".txt") != 0) return;
  const std::string folder = path.substr(0, path.size() - 4);
  if (DirectoryExists(folder)) DeleteFolderTree(folder);
}

bool StartRecordingDefence(SIM_Scenario* scenario, const std::string& path) {
  if (!scenario) return false;
  // On failure the battle is left unchanged, and OnLoadRecording keeps the dialog open so another
  // row can be picked.
  if (path.empty() || !FileExists(path)) {
    LogErrorF("Missing recording file: %s", path.c_str());
    ShowMessage("BB_RECORDING_LOAD_TITLE", GetTranslation("BB_RECORDING_MISSING"), GUI_Message::kStyleOK,
                nullptr);
    return false;
  }
  // The recording file is set before the battle receives its scenario and defence mode.
  GetChallengeRecording().SetFile(path);
  SIM_Battle& battle = GetBattle();
  battle.playerDefends = true;
  battle.SetScenario(scenario);
  // Set after the loading screen has started but before it runs the battle's set-up.
  battle.aiUnitSource = AI_UNITS_SCRIPTED;
  return true;
}

int GUI_BB_RecordingLoad::OnLoadRecording(int) {
  GUI_BB_RecordingLoad* dialog = PickerPointer();
  if (!dialog || !dialog->picker) return 0;
  const std::string path = dialog->picker->SelectedPath();
  SIM_Scenario* scenario = dialog->scenario;
  if (!StartRecordingDefence(scenario, path)) return 0;
  // The dialog is deleted only after a successful start. Its destructor resets PickerPointer to
  // null.
  delete dialog;
  return 0;
}
