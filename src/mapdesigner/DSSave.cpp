// The map configuration dialog and the scenario writer of the map designer.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/SteamGlue.h"
#include "app/Tutorial.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsFile.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/Tokenizer.h"
#include "gui/ConfirmDialog.h"
#include "gui/DropDownList.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"
#include "gui/TextEditWindow.h"
#include "mapdesigner/MapDesigner.h"
#include "simdata/MapSquare.h"
#include "simdata/Scenario.h"

using namespace gui_draw;

namespace {
// Set by the dialog's constructor and cleared by its destructor only while it still names that
// dialog. SaveMapPressed and OverwriteConfirmed receive no dialog argument and find it here.
GUI_DS_MapConfiguration* g_config = nullptr;

// A reused folder prefix is this many characters long, and all of them must be digits.
// kMaxTypedInFolder keeps prefix plus typed name within kMaxNameLength.
constexpr size_t kPrefixLength = 31;
// The loader refuses names and ids longer than this, so the folder keeps what fits.
constexpr size_t kMaxTypedInFolder = SIM_Scenario::kMaxNameLength - kPrefixLength;

// Each row has a translation key, inclusive bounds, and one or two config keys. The second key is
// null when the row has only one, and when there are two, both get the same written value.
struct ValueRow {
  const char* label;
  int low, high;
  const char* keys[2];
};
// The row index doubles as the index into valueEdits, valueLabels and rangeLabels.
const ValueRow kValueRows[9] = {
    {"MAP_CONFIG_STARTSUP_ATTACK", 0, 100000, {"classic_startingsupplies_attacker", nullptr}},
    {"MAP_CONFIG_STARTSUP_DEFEND", 0, 100000, {"classic_startingsupplies_defender", nullptr}},
    {"MAP_CONFIG_TIMELIMIT", 10000, 600000, {"classic_timelimit", nullptr}},
    {"MAP_CONFIG_SUPPLIESCAP", 2000, 100000, {"classic_suppliescap", nullptr}},
    {"MAP_CONFIG_SPS_ATTACK",
     0,
     500,
     {"classic_suppliespersecond_attack_start", "classic_suppliespersecond_attack_end"}},
    {"MAP_CONFIG_SPS_DEFEND", 0, 500, {"classic_suppliespersecond_start", "classic_suppliespersecond_end"}},
    {"MAP_CONFIG_HPLEFTLIMIT", 1, 50000, {"classic_hpleftlimit", nullptr}},
    {"MAP_CONFIG_DIFFICULTY_ATTACKER", 0, 4, {"attacker_difficulty_adjuster", nullptr}},
    {"MAP_CONFIG_DIFFICULTY_DEFENDER", 0, 4, {"defender_difficulty_adjuster", nullptr}},
};

// Indices 0 and 1 label the name and description. Draw maps music, atmosphere, dust, daytime and
// ambience to 2, 4, 3, 5 and 6.
const char* const kListLabels[7] = {"MAP_CONFIGURATION_NAME",       "MAP_CONFIGURATION_DESC",
                                    "MAP_CONFIGURATION_MUSIC",      "MAP_CONFIGURATION_DUST",
                                    "MAP_CONFIGURATION_ATMOSPHERE", "MAP_CONFIGURATION_DAYTIME",
                                    "MAP_CONFIGURATION_AMBIENCE"};

std::vector<DayTime>& DayTimeTable() {
  static std::vector<DayTime> table;
  static bool loaded = false;
  // The flag is set before loading, so a missing or bad file is read once and the table stays as
  // it is. Entry keys are ignored and file order is kept.
  if (!loaded) {
    loaded = true;
    SettingsFile file;
    file.LoadSection("data/daytimes.txt", "times");
    std::string key, value;
    file.RewindEntries();
    while (file.GetEntry(key, value)) {
      DayTime time;
      if (ParseDayTime(value, time)) {
        table.push_back(time);
      } else {
        LogErrorF("data/daytimes.txt: unusable time of day [%s] skipped", value.c_str());
      }
    }
  }
  return table;
}

bool AllDigits(const std::string& text) {
  // An empty string is not all digits.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole numbers plainly, a fraction with its digits (a difficulty of 0.42 shown as 0 could
// not be told from 0, nor kept by a player who types 0).
std::string NumberText(double value) {
  char text[32];
  // Prints up to 7 significant digits: 0.42 gives "0.42", 600000 gives "600000", and 1234567.5
  // gives "1234568".
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// A value as its field shows it, within the row's bounds.
std::string ShownValue(float value, const ValueRow& row) {
  // A non-finite stored value is shown as the low bound, and an out-of-range one as the nearest
  // bound. For example, a time limit of 700000 shows as 600000.
  return NumberText(std::isfinite(value) ? std::clamp<double>(value, row.low, row.high) : row.low);
}

// What the player typed, within the row's bounds; an emptied field keeps the current value.
double ClampedValue(const std::string& typed, double current, int low, int high) {
  char* end = nullptr;
  // strtod reads a leading number, so "12abc" gives 12. "abc" or an empty field keeps current. The
  // result is clamped, so "-5" on a 0..100000 row gives 0.
  const double value = std::strtod(typed.c_str(), &end);
  const double chosen = (end == typed.c_str() || !std::isfinite(value)) ? current : value;
  return std::clamp<double>(chosen, low, high);
}

// A list shows one of its own entries: a stored value it does not offer (the shipped
// maps say "NONE") is read by the battle as the plain first entry, and shown as that.
const char* const kAtmospheres[3] = {"NORMAL", "DESERT", "SNOWING"};
const char* const kDusts[3] = {"DUST_NORMAL", "DUST_SNOW", "DUST_SAND"};
std::string OfferedOrFirst(const std::string& value, const char* const (&entries)[3]) {
  // The comparison is exact and case-sensitive, so "normal" also falls back to the first entry.
  for (const char* entry : entries)
    if (value == entry) return value;
  return entries[0];
}

int OverwriteConfirmed(int) {
  // Does nothing once the dialog is gone. The folder name was already stored on the dialog by
  // SaveMapPressed.
  if (g_config) WriteScenario(g_config);
  return 0;
}
}  // namespace

bool ParseDayTime(const std::string& value, DayTime& out) {
  Tokenizer tokens(value, ',');
  // Reset first so that a refused entry never leaves old colour values behind.
  out = DayTime();
  out.name = tokens.NextString();
  if (out.name.empty()) return false;
  const int first = tokens.NextInt();
  // A first number of -1 marks a time without a light colour. Otherwise four numbers are read and
  // each is clamped to 0..255, so 300,128,-4,255 becomes 255,128,0,255.
  if (first == -1) {
    out.hasLightColour = false;
    return true;
  }
  out.hasLightColour = true;
  out.r = std::clamp(first, 0, 255);
  out.g = std::clamp(tokens.NextInt(), 0, 255);
  out.b = std::clamp(tokens.NextInt(), 0, 255);
  out.a = std::clamp(tokens.NextInt(), 0, 255);
  return true;
}

const std::vector<DayTime>& DayTimes() { return DayTimeTable(); }

const DayTime* FindDayTime(const std::string& name) {
  // Returns the first entry with that exact name. The table is filled only on its first load, so
  // the returned pointer stays valid.
  for (const DayTime& time : DayTimeTable())
    if (time.name == name) return &time;
  return nullptr;
}

// Returns a translation key naming the problem, or an empty string when the name is accepted.
std::string MapNameProblem(const std::string& name) {
  if (name.empty()) return "MAPEDIT_NAME_EMPTY";
  // Any "..", slash, backslash, control character or DEL is refused, and so is a lone ".", while a
  // name such as "a.b" passes.
  if (name.find("..") != std::string::npos) return "MAPEDIT_NAME_BAD";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 32 || c == 127) return "MAPEDIT_NAME_BAD";
  }
  if (name == ".") return "MAPEDIT_NAME_BAD";
  return std::string();
}

std::string MapFolderName(const SIM_Scenario& scenario, bool customMap, const std::string& typedName) {
  std::string prefix;
  if (customMap) {
    const std::string root = GetUserFolder(USERFOLDER_SCENARIOS) + "/";
    // For a custom map stored under the scenarios folder, the first 31 characters of its folder
    // are reused when they are all digits. Re-saving then keeps the same prefix, and only the
    // typed part of the folder name can change.
    if (scenario.file.compare(0, root.size(), root) == 0 &&
        scenario.file.size() >= root.size() + kPrefixLength) {
      const std::string candidate = scenario.file.substr(root.size(), kPrefixLength);
      if (AllDigits(candidate)) prefix = candidate;
    }
  }
  // Presets, and files outside that folder, get a fresh random prefix, so saving never writes into
  // the shipped map's folder.
  if (prefix.empty()) prefix = RandomString();
  // The typed name is cut to kMaxTypedInFolder characters.
  return prefix + typedName.substr(0, kMaxTypedInFolder);
}

// ---- the dialog ------------------------------------------------------------------------

GUI_DS_MapConfiguration* GetDSMapConfiguration() { return g_config; }

void OpenMapConfiguration(SIM_Scenario* scenario) {
  // The old dialog is deleted first, and its destructor clears g_config. The new dialog registers
  // itself in its constructor, and a null scenario leaves no dialog open.
  delete g_config;
  if (scenario) new GUI_DS_MapConfiguration(scenario);
}

GUI_DS_MapConfiguration::GUI_DS_MapConfiguration(SIM_Scenario* scenario)
    : GUI_Dialog(true), scenario(scenario) {
  g_config = this;
  SetSize(600.0f, 545.0f + 30.0f);
  bottomBorder = 36.0f;
  CentreOnScreen();
  SetModal(true);
  const GUI_Rect c = GetClientRect();
  const float CL = static_cast<float>(c.left), CT = static_cast<float>(c.top),
              CR = static_cast<float>(c.right), CB = static_cast<float>(c.bottom);
  GUI_DS_Window* window = GetDSWindow();
  // Name and description are filled in only for custom maps. A preset starts empty, so Save stays
  // greyed until both are typed.
  const bool custom = window && window->customMap;

  saveButton = new GUI_ButtonText(&SaveMapPressed, "MAP_CONFIGURATION_SAVE", 0);
  saveButton->SetTooltip("MAP_CONFIGURATION_SAVE_TT", 60);
  saveButton->SetRect(CL, CB + 5.0f, CR, CB + 29.0f);
  // Draw enables the button each frame once both texts are present.
  saveButton->enabled = false;
  AddButton(saveButton);

  nameEdit = new GUI_TextEditWindow(custom ? scenario->guiName : std::string(), 128);
  nameEdit->SetRect(CL + 10.0f, CT + 27.0f, CR - 10.0f, CT + 52.0f);
  AddChild(nameEdit);
  descriptionEdit = new GUI_TextEditWindow(custom ? scenario->description : std::string(), 140);
  descriptionEdit->SetRect(CL + 10.0f, CT + 72.0f, CR - 10.0f, CT + 122.0f);
  AddChild(descriptionEdit);

  float y = CT + 137.0f;
  for (int i = 0; i < 9; ++i, y += 25.0f) {
    const ValueRow& row = kValueRows[i];
    // Only the first key is shown, so a start/end pair shows its start. A missing key shows the
    // low bound.
    const float current = scenario->Config().GetFloat(row.keys[0], static_cast<float>(row.low));
    auto* edit = new GUI_TextEditWindow(ShownValue(current, row), 32);
    edit->numeric = 1;
    edit->minValue = row.low;
    edit->maxValue = row.high;
    edit->SetRect(CL + 210.0f, y, CR - 10.0f, y + 25.0f);
    edit->SetTooltip(std::string(row.label) + "_TT");
    AddChild(edit);
    valueEdits[i] = edit;
    valueLabels[i] = GetTranslation(row.label);
    char range[48];
    // Produces, for example, "(10000 - 600000)".
    std::snprintf(range, sizeof range, "(%d - %d)", row.low, row.high);
    rangeLabels[i] = range;
  }
  for (int i = 0; i < 7; ++i) labels[i] = GetTranslation(kListLabels[i]);

  auto list = [this, CL, CR](float top) {
    auto* l = new GUI_DropDownList();
    l->SetRect(CL + 210.0f, top, CR - 10.0f, top + 20.0f);
    AddChild(l);
    return l;
  };
  // The lists start 10 px below the nine value rows, at CT+137+9·25+10 = CT+372, and are 25 px
  // apart.
  y += 10.0f;
  musicList = list(y);
  musicList->AddMatchingFiles("data/sounds/music/battles/*.*");
  musicList->SetSelectedText(scenario->music);
  atmosphereList = list(y + 25.0f);
  for (const char* e : kAtmospheres) atmosphereList->AddEntry(e);
  atmosphereList->SetSelectedText(OfferedOrFirst(scenario->Config().GetString("atmosphere"), kAtmospheres));
  dustList = list(y + 50.0f);
  dustList->showsTranslations = true;  // the scenario stores the key, the player reads its name
  for (const char* e : kDusts) dustList->AddEntry(e);
  dustList->SetSelectedText(OfferedOrFirst(scenario->Config().GetString("dust"), kDusts));
  timeOfDayList = list(y + 75.0f);
  for (const DayTime& time : DayTimes()) timeOfDayList->AddEntry(time.name);
  timeOfDayList->SetSelectedText(scenario->timeOfDay);
  ambienceList = list(y + 100.0f);
  ambienceList->AddMatchingFiles("data/sounds/ambience/*.*");
  // Only the file name is shown. WriteScenario puts the "data/sounds/ambience/" folder back in
  // front.
  const size_t slash = scenario->ambientSound.find_last_of('/');
  ambienceList->SetSelectedText(slash == std::string::npos ? scenario->ambientSound
                                                           : scenario->ambientSound.substr(slash + 1));
  SetTranslatedTitle("MAP_CONFIGURATION_TITLE");
  // Checked once, when the dialog opens, with the square's row and column in the message. Edits
  // made while the dialog is open do not refresh it.
  if (const SIM_MapSquare* stuck = scenario ? FindSquareWithoutExit(*scenario) : nullptr) {
    char line[256];
    std::snprintf(line, sizeof line, GetTranslation("MAPEDIT_NO_EXIT_ROUTE").c_str(), stuck->row,
                  stuck->column);
    routeWarning = line;
  }
  propsWarning = scenario ? TooManyPropsWarning(*scenario) : std::string();
  GetTutorial().Trigger("EDITOR_SAVE1");
}

std::string TooManyPropsWarning(const SIM_Scenario& scenario) {
  // Empty at or under the limit. The count is capped at INT_MAX so it fits %d.
  if (scenario.placedProps.size() <= SIM_Scenario::kMaxBattleProps) return std::string();
  char line[256];
  std::snprintf(line, sizeof line, GetTranslation("MAPEDIT_TOO_MANY_PROPS").c_str(),
                static_cast<int>(std::min<size_t>(scenario.placedProps.size(), INT_MAX)),
                static_cast<int>(SIM_Scenario::kMaxBattleProps));
  return line;
}

GUI_DS_MapConfiguration::~GUI_DS_MapConfiguration() {
  if (g_config == this) g_config = nullptr;
}

const SIM_MapSquare* FindSquareWithoutExit(const SIM_Scenario& scenario) {
  for (const auto& owned : scenario.grid) {
    const SIM_MapSquare* start = owned.get();
    // Only squares with links that are not defender squares are tested, so a square without links
    // is never reported.
    if (start->links.empty() || start->defenderFlag) continue;
    // seen is indexed by square number, so numbers outside 0..grid.size()−1, and links with no
    // square, are skipped. Each start runs its own walk, which costs up to grid size squared
    // overall.
    std::vector<char> seen(scenario.grid.size(), 0);
    std::vector<const SIM_MapSquare*> open{start};
    bool out = false;
    while (!open.empty() && !out) {
      const SIM_MapSquare* square = open.back();
      open.pop_back();
      // For example, with A→B→C where C is an exit, starting at A pushes B, then C, and popping C
      // sets out. A start that is itself an exit passes at once.
      if (square->IsExit()) out = true;
      for (int32_t link : square->links) {
        const SIM_MapSquare* next = scenario.GetSquareByNumber(link);
        if (!next || link < 0 || static_cast<size_t>(link) >= seen.size() || seen[static_cast<size_t>(link)])
          continue;
        seen[static_cast<size_t>(link)] = 1;
        open.push_back(next);
      }
    }
    // Returns the first start from which no exit can be reached, or null when every start reaches
    // one.
    if (!out) return start;
  }
  return nullptr;
}

void GUI_DS_MapConfiguration::Draw() {
  // Save is enabled only while both name and description have text.
  const bool ready = !nameEdit->GetText().empty() && !descriptionEdit->GetText().empty();
  saveButton->enabled = ready;
  // A greyed Save says what it waits for.
  const std::string waiting = GetTranslation("MAPEDIT_SAVE_NEEDS_TEXT");
  // The waiting text is set only over an empty message, so a save-failure or name message is not
  // overwritten. It is cleared only while it is still exactly the waiting text.
  if (!ready && message.empty()) message = waiting;
  if (ready && message == waiting) message.clear();
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, 16.0f, 1.0f, true, static_cast<float>(c.left),
                 static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushAll();
  DrawChildren();
  DrawButtons();
  UseFont();
  TextRenderer& text = GetTextRenderer();
  const uint32_t colour = TextColour();
  const float CL = static_cast<float>(c.left);
  text.Print(0, labels[0].c_str(), CL + 10.0f, c.top + 7.0f, colour);
  text.Print(0, labels[1].c_str(), CL + 10.0f, c.top + 52.0f, colour);
  for (int i = 0; i < 9; ++i) {
    text.Print(0, valueLabels[i].c_str(), CL + 10.0f, static_cast<float>(valueEdits[i]->top), colour);
    // The range is printed dimmer, 200 px left of the field's right edge.
    text.Print(0, rangeLabels[i].c_str(), valueEdits[i]->right - 200.0f,
               static_cast<float>(valueEdits[i]->top), 0x80ffffffu);
  }
  const GUI_DropDownList* lists[5] = {musicList, atmosphereList, dustList, timeOfDayList, ambienceList};
  const int labelIndex[5] = {2, 4, 3, 5, 6};
  for (int i = 0; i < 5; ++i)
    text.Print(0, labels[labelIndex[i]].c_str(), CL + 10.0f, static_cast<float>(lists[i]->top), colour);
  // The warnings stack up from above the message line.
  float warningY = c.bottom - 44.0f;
  for (const std::string* warning : {&routeWarning, &propsWarning}) {
    if (warning->empty()) continue;
    text.Print(0, warning->c_str(), CL + 10.0f, warningY, 0xFFFFC040u);
    warningY -= 22.0f;
  }
  if (!message.empty()) text.Print(0, message.c_str(), CL + 10.0f, c.bottom - 22.0f, 0xFFFF8060u);
  FlushAll();
}

int SaveMapPressed(int) {
  GUI_DS_MapConfiguration* dialog = g_config;
  if (!dialog || !dialog->scenario) return 0;
  const std::string typed = dialog->nameEdit->GetText();
  // Draw keeps the button disabled in this case, but a call made without the button is refused
  // here too.
  if (typed.empty() || dialog->descriptionEdit->GetText().empty()) return 0;
  // The typed name becomes part of a folder name: nothing that leaves the folder.
  const std::string problem = MapNameProblem(typed);
  if (!problem.empty()) {
    LogErrorF("Map designer: map name [%s] refused", typed.c_str());
    // The reason is shown both on the dialog and in a message box.
    dialog->message = GetTranslation(problem);
    ShowMessage("MAPEDIT_NAME_TITLE", GetTranslation(problem), GUI_Message::kStyleClose, nullptr);
    return 0;
  }
  GUI_DS_Window* window = GetDSWindow();
  // The folder name is kept on the dialog because the overwrite confirmation reaches WriteScenario
  // only through g_config.
  dialog->pendingFolderName = MapFolderName(*dialog->scenario, window && window->customMap, typed);
  const std::string path =
      GetUserFolder(USERFOLDER_SCENARIOS) + "/" + dialog->pendingFolderName + "/scenario.ini";
  // Nothing changes in the record until the write: declining the overwrite leaves it.
  if (FileExists(path)) {
    ShowConfirmDialog("CUSTOM_SAVE_OVERWRITE_TITLE", "CUSTOM_SAVE_OVERWRITE_TEXT", &OverwriteConfirmed);
  } else {
    WriteScenario(dialog);
  }
  return 0;
}

void WriteScenario(GUI_DS_MapConfiguration* dialog) {
  // Needs the folder name chosen by SaveMapPressed; without it nothing is written.
  if (!dialog || !dialog->scenario || dialog->pendingFolderName.empty()) return;
  SIM_Scenario& scenario = *dialog->scenario;
  SettingsFile& config = scenario.Config();
  const std::string folderName = dialog->pendingFolderName;
  const std::string folder = GetUserFolder(USERFOLDER_SCENARIOS) + "/" + folderName;
  // A folder that cannot be made stops the save before anything in the record changes.
  if (!TryEnsureDirectoryExists(folder)) {
    LogErrorF("Map designer: folder [%s] could not be made; map not saved", folder.c_str());
    dialog->message = GetTranslation("MAPEDIT_SAVE_FAILED");
    return;
  }
  // The display name, name, id and file path all move to the new folder before the write.
  scenario.SetGuiName(dialog->nameEdit->GetText());
  scenario.SetName(folderName);
  scenario.id = folderName;
  config.Set("id", folderName);
  scenario.file = folder + "/scenario.ini";

  const std::string timeName = dialog->timeOfDayList->SelectedText();
  // An unknown time name, for example when the daytime table is empty, leaves the lightmap keys
  // and timeOfDay as they were.
  if (const DayTime* time = FindDayTime(timeName)) {
    if (time->hasLightColour) {
      config.Set("using_lightmap", "1");
      char colour[64];
      // Stored as four comma-separated numbers, for example "255,200,150,255".
      std::snprintf(colour, sizeof colour, "%d,%d,%d,%d", time->r, time->g, time->b, time->a);
      config.Set("lightmap_color", colour);
    } else {
      config.Set("using_lightmap", "0");
    }
    config.Set("timeofday", time->name);
    scenario.timeOfDay = time->name;
  }

  // Every save bakes its picture under a new random name. The previous picture is removed only
  // after a successful write.
  const std::string imageName = RandomString() + ".jpg";
  const std::string bitmaps = scenario.Folder() + "/bitmaps";
  TryEnsureDirectoryExists(bitmaps);
  RegisterTextureFolder(bitmaps);
  const std::string oldImage = config.GetString("texture");
  bool baked = false;
  if (GetDSMap()) {
    BakeMapImage(bitmaps + "/" + imageName);
    // The map names its picture only when there is one to show.
    baked = FileExists(bitmaps + "/" + imageName);
    if (baked) config.Set("texture", imageName);
  }

  for (int i = 0; i < 9; ++i) {
    const ValueRow& row = kValueRows[i];
    const float stored = config.GetFloat(row.keys[0], static_cast<float>(row.low));
    const std::string typed = dialog->valueEdits[i]->GetText();
    // A value left as shown keeps the map's own text (a rewrite must read back the same).
    if (!row.keys[1] && std::isfinite(stored) && stored >= row.low && stored <= row.high &&
        typed == ShownValue(stored, row))
      continue;
    const double current = std::isfinite(stored) ? stored : row.low;
    const double value = ClampedValue(typed, current, row.low, row.high);
    for (const char* key : row.keys) {
      if (!key) continue;
      // A whole value is stored as an integer. Anything else goes through NumberText, so 2.5 is
      // stored as "2.5".
      if (value == std::floor(value))
        config.SetInt(key, static_cast<int>(value));
      else
        config.Set(key, NumberText(value));
    }
  }
  // Both classic modes are switched on for every saved map.
  config.SetInt("mode_classic_attack", 1);
  config.SetInt("mode_classic_defend", 1);
  config.Set("music", dialog->musicList->SelectedText());
  // An empty ambience selection leaves the stored ambient sound unchanged.
  if (!dialog->ambienceList->SelectedText().empty())
    config.Set("ambient_sound", "data/sounds/ambience/" + dialog->ambienceList->SelectedText());
  config.Set("atmosphere", dialog->atmosphereList->SelectedText());
  config.Set("dust", dialog->dustList->SelectedText());
  scenario.SetDescription(dialog->descriptionEdit->GetText());
  scenario.SetShadowMap("procedural");
  // On failure the new picture is removed, the old texture key comes back, and the dialog stays
  // open with the message.
  if (!scenario.WriteMap(scenario.file)) {
    // The picture of a map that was not written would lie in its folder unused.
    if (baked) {
      std::remove((bitmaps + "/" + imageName).c_str());
      config.Set("texture", oldImage);
    }
    dialog->message = GetTranslation("MAPEDIT_SAVE_FAILED");
    return;
  }
  // The picture this save replaced is no longer named by the map.
  if (baked && !oldImage.empty() && oldImage != imageName && IsPlainFileName(oldImage))
    std::remove((bitmaps + "/" + oldImage).c_str());
  GetSteamData().CloudSynchTo(scenario.file.c_str());
  // The editor window is told the map was saved, and the success message also repeats any
  // too-many-props warning.
  if (GUI_DS_Window* window = GetDSWindow()) window->MarkSaved();
  {
    char line[512];
    std::snprintf(line, sizeof line, GetTranslation("MAPEDIT_SAVED").c_str(), scenario.guiName.c_str());
    std::string said = line;
    const std::string props = TooManyPropsWarning(scenario);
    if (!props.empty()) said += " " + props;
    ShowMessage("MAP_CONFIGURATION_TITLE", said, GUI_Message::kStyleOK, nullptr);
  }
  // The record stays the window's to delete (nothing else owns it); it stays a preset
  // map until it is opened again from the browser.
  delete dialog;
}
