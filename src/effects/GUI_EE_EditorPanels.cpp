// The effects editor's two slider panels: heat-particle configs (with the editor's test
// buttons) and particle configs. Slider changes go live in the edited config at once;
// only Save writes the file, atomically, into the running game's data folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "app/OptionsScreen.h"
#include "battlescreen/BattleSprites.h"
#include "effects/GUI_EE_Editor.h"
#include "effects/HeatEmitters.h"
#include "effects/ParticleSystem.h"
#include "engine/ErrorReporting.h"
#include "engine/Log.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/FileDialogs.h"
#include "gui/FilePicker.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"

using namespace gui_draw;

namespace {

// The heat panel's left column and stage grid step their rows by this height. The particle panel
// uses it as each slider's height but steps its rows by 42.
constexpr float kRowHeight = 40.0f;

// The label is also a key into the strings table, as MakeSlider shows.
struct SliderRow {
  const char* label;
  float minimum;
  float maximum;
};

// This table must stay in the same order as kHeatFields, because slider i edits field
// kHeatFields[i]. Reordering only one of the two tables writes values into the wrong fields.
const SliderRow kHeatRows[11] = {
    {"HPV_MINSIZE", 0.0f, 16.0f},     {"HPV_MAXSIZE", 0.0f, 16.0f},
    {"HPV_SPIN_SPEED", 0.0f, 1.0f},   {"HPV_CREATION_INTERVAL", 0.0001f, 100.0f},
    {"HPV_BASE_SPEED", 0.0f, 1.0f},   {"HPV_LIFETIME", 0.0f, 24000.0f},
    {"HPV_ALPHAFALLOFF", 0.0f, 1.0f}, {"HPV_MINANG", 0.0f, 360.0f},
    {"HPV_MAXANG", 0.0f, 360.0f},     {"Oscillation", 0.0f, 1.0f},
    {"Osc Interval", 0.0f, 4000.0f},
};
// These pointers to members let ShowValues and ApplySliders copy all eleven plain fields with one
// loop each, through config_->*kHeatFields[i].
float GUI_BS_HPConfig::*const kHeatFields[11] = {
    &GUI_BS_HPConfig::MinSize,
    &GUI_BS_HPConfig::MaxSize,
    &GUI_BS_HPConfig::SpinSpeed,
    &GUI_BS_HPConfig::CreationInterval,
    &GUI_BS_HPConfig::BaseSpeed,
    &GUI_BS_HPConfig::Lifetime,
    &GUI_BS_HPConfig::AlphaFalloff,
    &GUI_BS_HPConfig::MinAngle,
    &GUI_BS_HPConfig::MaxAngle,
    &GUI_BS_HPConfig::OscillationIntensity,
    &GUI_BS_HPConfig::OscillationInterval,
};
// These are the labels of the stage rows in stage order. All three stage columns reuse them, so
// only the headings printed in Draw tell the columns apart.
const char* const kStageNames[HS_COUNT] = {"HEA_WHITEHOT", "HEA_YELLOWHOT",  "HEA_REDHOT",
                                           "HEA_FLAMES",   "HEA_SOFTFLAMES", "HEA_SMOKE"};
// The maxima of the three stage columns: durations, size growths, speed falloffs.
constexpr float kStageMaximum[3] = {1.0f, 0.1f, 0.1f};

// Entry i here and entry i of kParticleFields describe the same slider.
const SliderRow kParticleRows[GUI_EE_ParticleControls::kSliders] = {
    {"PART_MIN_XVELOCITY", -8.0f, 8.0f}, {"PART_MAX_XVELOCITY", -8.0f, 8.0f},
    {"PART_MIN_YVELOCITY", -8.0f, 8.0f}, {"PART_MAX_YVELOCITY", -8.0f, 8.0f},
    {"PART_MIN_SIZE", 0.0f, 50.0f},      {"PART_MAX_SIZE", 0.0f, 50.0f},
    {"PART_ALPHA_FALLOFF", -1.0f, 1.0f}, {"PART_SIZE_FALLOFF", -1.0f, 1.0f},
    {"PART_SPEED_FALLOFF", -1.0f, 1.0f}, {"PART_XSCATTER", 0.0f, 30.0f},
    {"PART_YSCATTER", 0.0f, 30.0f},      {"PART_PARTICLES_PER_SECOND", 0.0f, 500.0f},
    {"PART_LIFETIME", 0.0f, 8000.0f},    {"PART_MAX_SPINSPEED", -1.0f, 1.0f},
    {"PART_MIN_SPINSPEED", -1.0f, 1.0f}, {"PART_INITIAL_PARTICLES", 0.0f, 100.0f},
};
// ShowValues reads through these in the order of kParticleRows, and ApplySliders writes through
// them in that order.
float GUI_ParticleConfig::*const kParticleFields[GUI_EE_ParticleControls::kSliders] = {
    &GUI_ParticleConfig::MinXVelocity, &GUI_ParticleConfig::MaxXVelocity,
    &GUI_ParticleConfig::MinYVelocity, &GUI_ParticleConfig::MaxYVelocity,
    &GUI_ParticleConfig::MinSize,      &GUI_ParticleConfig::MaxSize,
    &GUI_ParticleConfig::AlphaFalloff, &GUI_ParticleConfig::SizeFalloff,
    &GUI_ParticleConfig::SpeedFalloff, &GUI_ParticleConfig::XScatter,
    &GUI_ParticleConfig::YScatter,     &GUI_ParticleConfig::ParticlesPerSecond,
    &GUI_ParticleConfig::Lifetime,     &GUI_ParticleConfig::MaxSpinSpeed,
    &GUI_ParticleConfig::MinSpinSpeed, &GUI_ParticleConfig::InitialParticles,
};

// Labels are translated when the strings table has them; the plain ones show as written.
GUI_OptionsSlider* MakeSlider(const std::string& label, float minimum, float maximum,
                              GUI_OptionsSlider::Action action) {
  // The minimum is given to the constructor, and then both ends of the range are set on the
  // slider's fields.
  ZT_ASSERT(minimum <= maximum);
  auto* slider = new GUI_OptionsSlider(label, minimum, action);
  slider->minimum = minimum;
  slider->maximum = maximum;
  // A label with no entry in the table is shown as written, so "Oscillation" appears exactly as
  // spelled.
  slider->labelText = HasTranslation(label) ? GetTranslation(label) : label;
  slider->tooltipText.clear();
  return slider;
}

// Every failure in the editor is written to the error log and also shown in a box that has only a
// close button.
void EditorMessage(const std::string& text) {
  LogError(text);
  ShowMessage("EXPLOSIONEDITOR_TITLE", text, GUI_Message::kStyleClose, nullptr);
}

// Writes beside the file and renames over it, so a failed write leaves the old file
// whole. The full path is logged so the change can be copied to the source tree.
template <typename Writer>
bool SaveAtomically(const std::string& path, Writer write) {
  // The temporary file is the target path plus ".saving". A leftover from an earlier failed save
  // is removed before the writer runs.
  const std::string temp = path + ".saving";
  std::remove(temp.c_str());
  // The rename is tried only after the writer succeeds. On either failure the temporary file is
  // removed, and the target is never touched.
  if (!write(temp) || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    EditorMessage("Effects editor: " + path + " could not be written; the file is unchanged");
    return false;
  }
  // This overload of absolute() reports errors through the error code instead of throwing. If it
  // fails, the relative path is logged.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  DebugLogF("Effects editor saved %s", error ? path.c_str() : full.string().c_str());
  return true;
}

// The shared dialog texture fills the panel's rectangle. The sprites are flushed before the edited
// file's path is printed at the top left.
void DrawPanelFrame(const GUI_WindowBase& panel, const std::string& path) {
  const float l = static_cast<float>(panel.left), t = static_cast<float>(panel.top),
              r = static_cast<float>(panel.right), b = static_cast<float>(panel.bottom);
  DrawGUITexture(SHARED_DIALOG_CLIENT, 16.0f, 1.0f, true, l, t, r, b);
  FlushSprites();
  TextRenderer& text = GetTextRenderer();
  if (text.IsInitialised()) {
    UseFont();
    text.Print(0, path.c_str(), l + 10.0f, t, TextColour());
  }
}

// A translated button takes the label as a strings key. An untranslated one gets an empty key and
// its raw text, so "Muzzle Flash" shows exactly as written.
GUI_ButtonText* MakeButton(GUI_ButtonCallback callback, const char* label, bool translated) {
  auto* button = new GUI_ButtonText(callback, translated ? label : "", 0);
  if (!translated) button->SetRawLabel(label);
  return button;
}

// Button callbacks and slider actions have no panel pointer. They reach the live panel through the
// editor window, and both helpers give null when no window is open.
GUI_EE_Controls* HeatPanel() {
  GUI_EE_EditorWindow* w = EffectsEditorWindow();
  return w ? w->controls : nullptr;
}
GUI_EE_ParticleControls* ParticlePanel() {
  GUI_EE_EditorWindow* w = EffectsEditorWindow();
  return w ? w->particleControls : nullptr;
}

}  // namespace

// ---- Heat-particle panel ----

GUI_EE_Controls::GUI_EE_Controls() {
  // Every heat slider shares this action, so moving any one slider copies all 29 values back into
  // the live config.
  const GUI_OptionsSlider::Action apply = [](const std::string&, float) {
    if (GUI_EE_Controls* panel = HeatPanel()) panel->ApplySliders();
  };
  for (int i = 0; i < 11; ++i)
    sliders_[i] = MakeSlider(kHeatRows[i].label, kHeatRows[i].minimum, kHeatRows[i].maximum, apply);
  // Stage sliders sit at index 11 + column * HS_COUNT + stage. For example, stage 2 has its
  // duration at slider 13, and its speed falloff at 11 + 2 * HS_COUNT + 2.
  for (int column = 0; column < 3; ++column)
    for (int stage = 0; stage < HS_COUNT; ++stage)
      sliders_[11 + column * HS_COUNT + stage] =
          MakeSlider(kStageNames[stage], 0.0f, kStageMaximum[column], apply);
  // This slider has no action and no config field. OnMuzzleFlash is the only code that reads it,
  // and it starts at 10.
  muzzleDamage_ = MakeSlider("Muzzle Damage", 1.0f, 80.0f, nullptr);
  muzzleDamage_->value = 10.0f;
  // muzzleDamage_ is not in sliders_, so it is added to the panel separately.
  for (GUI_OptionsSlider* s : sliders_) AddChild(s);
  AddChild(muzzleDamage_);
  buttons_[0] = MakeButton(&GUI_EE_Controls::OnLoad, "EE_LOAD", true);
  buttons_[1] = MakeButton(&GUI_EE_Controls::OnSave, "EE_SAVE", true);
  buttons_[2] = MakeButton(&GUI_EE_Controls::OnTrigger, "EE_TRIGGER", true);
  buttons_[3] = MakeButton(&GUI_EE_Controls::OnGround, "EE_GROUND", true);
  buttons_[4] = MakeButton(&GUI_EE_Controls::OnMuzzleFlash, "Muzzle Flash", false);
  buttons_[5] = MakeButton(&GUI_EE_Controls::OnFlamethrower, "Flamethrower", false);
  for (GUI_ButtonText* b : buttons_) AddButton(b);
}

GUI_EE_Controls::~GUI_EE_Controls() = default;

// The left half holds sliders 0 to 8, 40 apart from t + 30. The right half holds sliders 9 and 10
// and the damage slider, from t + 230. The stage grid starts at t + 460.
void GUI_EE_Controls::Layout() {
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right);
  const float mid = (l + r) / 2.0f;
  for (int i = 0; i < 9; ++i)
    sliders_[i]->SetRect(l, t + 30.0f + i * kRowHeight, mid - 10.0f, t + 70.0f + i * kRowHeight);
  GUI_OptionsSlider* right[3] = {sliders_[9], sliders_[10], muzzleDamage_};
  for (int i = 0; i < 3; ++i)
    right[i]->SetRect(mid + 10.0f, t + 230.0f + i * kRowHeight, r, t + 270.0f + i * kRowHeight);
  // For example, a panel 900 wide gives thirds of 300, so each stage slider is 290 wide with a
  // 10-pixel gap.
  const float third = (r - l) / 3.0f;
  for (int column = 0; column < 3; ++column)
    for (int stage = 0; stage < HS_COUNT; ++stage) {
      const float cl = l + column * third, y = t + 460.0f + stage * kRowHeight;
      sliders_[11 + column * HS_COUNT + stage]->SetRect(cl, y, cl + third - 10.0f, y + kRowHeight);
    }
  LayoutButtons();
}

void GUI_EE_Controls::LayoutButtons() {
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right);
  const float mid = (l + r) / 2.0f;
  // The buttons fill the free top of the right half: two to a row where the longest text
  // has room inside a button's ends, else one to a row, above the sliders there.
  float widest = 0.0f;
  TextRenderer& text = GetTextRenderer();
  // Without an initialised text renderer the widest width stays 0, so the buttons are laid out in
  // pairs.
  if (text.IsInitialised()) {
    UseFont();
    for (const GUI_ButtonText* b : buttons_)
      widest = std::max(widest, static_cast<float>(text.TextWidth(b->label.c_str())));
  }
  // This is the width of a paired button. For example, if r - mid is 450, each button is 215 wide
  // and the buttons are paired only when the widest text plus kButtonEnds fits in 215.
  const float half = (r - mid - 20.0f) / 2.0f;
  const bool paired = widest + kButtonEnds <= half;
  for (int i = 0; i < 6; ++i) {
    if (paired) {
      // Paired buttons form three rows, 56 apart and 36 high, at mid + 10 and mid + 235 when half
      // is 215.
      const float bl = mid + 10.0f + (i % 2) * (half + 10.0f), bt = t + 40.0f + (i / 2) * 56.0f;
      buttons_[i]->SetRect(bl, bt, bl + half, bt + 36.0f);
    } else {
      // Single buttons form six rows from t + 36, 31 apart and 27 high, reaching the panel's right
      // edge.
      const float bt = t + 36.0f + i * 31.0f;
      buttons_[i]->SetRect(mid + 10.0f, bt, r, bt + 27.0f);
    }
  }
}

void GUI_EE_Controls::Draw() {
  // The fonts may have come after the layout: the buttons follow their texts' widths.
  LayoutButtons();
  // Where one slider of a column puts its value beside the track, all of them do, and
  // their tracks end alike.
  const auto align = [](std::initializer_list<GUI_OptionsSlider*> column) {
    // If any slider in the group cannot fit its label and value on one line, all of them put the
    // value beside the track and reserve the widest value's width. Otherwise none of them reserves
    // room.
    bool beside = false;
    float widest = 0.0f;
    for (GUI_OptionsSlider* s : column) {
      beside = beside || !s->LabelAndValueShareALine();
      widest = std::max(widest, s->WidestValueWidth());
    }
    for (GUI_OptionsSlider* s : column) {
      s->valueBesideTrack = beside;
      s->valueRoomAtLeast = beside ? widest : 0.0f;
    }
  };
  align({sliders_[0], sliders_[1], sliders_[2], sliders_[3], sliders_[4], sliders_[5], sliders_[6],
         sliders_[7], sliders_[8]});
  // The right-hand column is sliders 9 and 10 plus the damage slider, matching Layout.
  align({sliders_[9], sliders_[10], muzzleDamage_});
  for (int column = 0; column < 3; ++column) {
    // s points to the first slider of one stage column, so s[0] to s[5] are its stages in order.
    GUI_OptionsSlider* const* s = &sliders_[11 + column * HS_COUNT];
    align({s[0], s[1], s[2], s[3], s[4], s[5]});
  }
  DrawPanelFrame(*this, path);
  TextRenderer& text = GetTextRenderer();
  if (text.IsInitialised()) {
    const float third = (right - left) / 3.0f;
    // The headings are printed at top + 428, 32 pixels above the first stage row at top + 460.
    // Each heading sits over its third of the panel.
    const std::string headings[3] = {GetTranslation("EE_DURATIONS"), GetTranslation("EE_SIZEGROWTHS"),
                                     "Speed Falloffs"};
    for (int column = 0; column < 3; ++column)
      text.Print(0, headings[column].c_str(), left + column * third, top + 460.0f - 32.0f, TextColour());
  }
  // The buttons are drawn first and the child sliders after them, so the sliders appear on top.
  DrawButtons();
  DrawChildren();
}

void GUI_EE_Controls::LoadConfig(const std::string& file) {
  // The path is kept even when the lookup fails. With config_ null, Save then returns false and
  // the slider refreshes do nothing.
  path = file;
  // config_ is not owned. It points to the manager's record, so slider moves change the same
  // record that running emitters read.
  config_ = GUI_BS_HPConfigManager::Instance().FindByFile(file);
  if (!config_) {
    ZT_ASSERT(!"heat particle config is not loaded");
    // An empty name means the ground and muzzle-flash tests look up an empty config name.
    name.clear();
    return;
  }
  name = config_->name;
  ShowValues();
}

void GUI_EE_Controls::ShowValues() {
  if (!config_) return;
  // The sliders take the stored values even when they lie outside the sliders' ranges.
  for (int i = 0; i < 11; ++i) sliders_[i]->value = config_->*kHeatFields[i];
  for (int stage = 0; stage < HS_COUNT; ++stage) {
    sliders_[11 + stage]->value = config_->duration[stage];
    sliders_[11 + HS_COUNT + stage]->value = config_->sizeGrowth[stage];
    sliders_[11 + 2 * HS_COUNT + stage]->value = config_->speedFalloff[stage];
  }
}

void GUI_EE_Controls::ApplySliders() {
  if (!config_) return;
  // Every field is written, not only the moved slider's field. The sliders are then refreshed from
  // the record.
  for (int i = 0; i < 11; ++i) config_->*kHeatFields[i] = sliders_[i]->value;
  for (int stage = 0; stage < HS_COUNT; ++stage) {
    config_->duration[stage] = sliders_[11 + stage]->value;
    config_->sizeGrowth[stage] = sliders_[11 + HS_COUNT + stage]->value;
    config_->speedFalloff[stage] = sliders_[11 + 2 * HS_COUNT + stage]->value;
  }
  ShowValues();
}

bool GUI_EE_Controls::Save() {
  if (!config_) return false;
  ApplySliders();
  // The file gets the values exactly as they stood right after ApplySliders.
  const GUI_BS_HPConfig edited = *config_;
  if (!SaveAtomically(path, [&](const std::string& temp) { return GUI_BS_HPConfig::Write(edited, temp); }))
    return false;
  // Nothing that draws may hold a config while they are read again.
  if (GUI_EE_EditorWindow* w = EffectsEditorWindow()) {
    w->ClearTestObjects();
  } else {
    EditorClearEffects();
  }
  // Reload rereads each record in place and renormalises the durations. For example, saving
  // durations of 0.5, 0.5, 0.5, 0.5, 0 and 0 reloads them as 0.25 each, and LoadConfig then shows
  // those values.
  GUI_BS_HPConfigManager::Instance().Reload();
  if (GUI_EE_EditorWindow* w = EffectsEditorWindow()) w->DropFlamethrower();
  // The record is looked up again by path and the sliders are refreshed from what was written,
  // with values rounded to four decimals.
  config_ = nullptr;
  LoadConfig(path);
  return true;
}

// The file picker's rows cannot be deleted.
int GUI_EE_Controls::OnLoad(int) {
  // The game's own configuration files are edited, never deleted, from here.
  ShowOpenFileDialog("data/heatparticles/*.txt", "EE_LOAD_DIALOG",
                     [](const std::string& file) {
                       if (GUI_EE_Controls* panel = HeatPanel()) panel->LoadConfig(file);
                     })
      ->Picker()
      ->SetRowsDeletable(false);
  return 0;
}

int GUI_EE_Controls::OnSave(int) {
  if (GUI_EE_Controls* panel = HeatPanel()) panel->Save();
  return 0;
}

int GUI_EE_Controls::OnTrigger(int) {
  // The trigger does not depend on the panel or its config.
  HeatTrigger();
  return 0;
}

int GUI_EE_Controls::OnGround(int) {
  // The ground test takes the config's name, not its file path.
  if (GUI_EE_Controls* panel = HeatPanel()) GroundTest(panel->name);
  return 0;
}

int GUI_EE_Controls::OnMuzzleFlash(int) {
  if (GUI_EE_Controls* panel = HeatPanel())
    MuzzleFlashTest(panel->name, static_cast<int>(panel->muzzleDamage_->value));
  return 0;
}

int GUI_EE_Controls::OnFlamethrower(int) {
  FlamethrowerTest();
  return 0;
}

// ---- Particle panel ----

GUI_EE_ParticleControls::GUI_EE_ParticleControls() {
  // As in the heat panel, moving any slider copies all sliders back into the edited config.
  const GUI_OptionsSlider::Action apply = [](const std::string&, float) {
    if (GUI_EE_ParticleControls* panel = ParticlePanel()) panel->ApplySliders();
  };
  for (int i = 0; i < kSliders; ++i) {
    sliders_[i] =
        MakeSlider(kParticleRows[i].label, kParticleRows[i].minimum, kParticleRows[i].maximum, apply);
    AddChild(sliders_[i]);
  }
  buttons_[0] = MakeButton(&GUI_EE_ParticleControls::OnLoad, "EE_LOAD", true);
  buttons_[1] = MakeButton(&GUI_EE_ParticleControls::OnSave, "EE_SAVE", true);
  buttons_[2] = MakeButton(&GUI_EE_ParticleControls::OnTrigger, "Trigger", false);
  for (GUI_ButtonText* b : buttons_) AddButton(b);
}

// Edited() gives null when nothing is edited or the list no longer holds the config, and deleting
// null does nothing.
GUI_EE_ParticleControls::~GUI_EE_ParticleControls() { delete Edited(); }

// config_ is returned only while the folder's list still holds it. Every caller therefore treats a
// config removed by a reload as nothing being edited.
GUI_ParticleConfig* GUI_EE_ParticleControls::Edited() const {
  // A reload of the folder deletes every config, the edited one too.
  const std::vector<GUI_ParticleConfig*>& list = ParticleConfigList();
  return config_ && std::find(list.begin(), list.end(), config_) != list.end() ? config_ : nullptr;
}

// This drops the pointer without deleting the config. Save calls it before the folder reload
// deletes the record.
void GUI_EE_ParticleControls::Forget() { config_ = nullptr; }

void GUI_EE_ParticleControls::Layout() {
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right);
  const float mid = (l + r) / 2.0f;
  for (int i = 0; i < kSliders; ++i) {
    // Sliders go two to a row, even indexes on the left and odd ones on the right, with rows 42
    // apart.
    const float y = t + 30.0f + (i / 2) * 42.0f;
    if (i % 2 == 0)
      sliders_[i]->SetRect(l, y, mid - 10.0f, y + kRowHeight);
    else
      sliders_[i]->SetRect(mid, y, r, y + kRowHeight);
  }
  // With 16 sliders the buttons start at t + 30 + 8 * 42 + 16, which is t + 382.
  const float y = t + 30.0f + (kSliders / 2) * 42.0f + 16.0f;
  // Three buttons share the width minus four 10-pixel gaps. For example, a panel 640 wide gives
  // buttons 200 wide.
  const float width = (r - l - 40.0f) / 3.0f;
  for (int i = 0; i < 3; ++i) {
    const float bl = l + 10.0f + i * (width + 10.0f);
    buttons_[i]->SetRect(bl, y, bl + width, y + 36.0f);
  }
}

void GUI_EE_ParticleControls::Draw() {
  DrawPanelFrame(*this, path);
  DrawButtons();
  DrawChildren();
}

void GUI_EE_ParticleControls::LoadConfig(const std::string& file) {
  // The previous config is deleted before the folder load, which could otherwise delete it first.
  delete Edited();
  // The folder first: loading it later would delete the edited config, and the folder's
  // copy of a name is the one the preview plays.
  if (!ParticleConfigsLoaded()) ParticleConfigsLoad();
  // A fresh config is read from the file and never copied from the folder's list.
  config_ = new GUI_ParticleConfig();
  if (!GUI_ParticleConfig::Read(config_, file)) {
    // Saving defaults over an unreadable file would lose it: nothing is edited.
    delete config_;
    config_ = nullptr;
    EditorMessage("Particle config " + file + " could not be read");
    return;
  }
  ShowValues();
  // The path is set only after a successful read, so a failed load leaves the old path with no
  // config, and Save returns false.
  path = file;
}

void GUI_EE_ParticleControls::ShowValues() {
  GUI_ParticleConfig* c = Edited();
  if (!c) return;
  // Shown as the file has them, even outside a slider's range, until that slider moves.
  for (int i = 0; i < kSliders; ++i) sliders_[i]->value = c->*kParticleFields[i];
}

void GUI_EE_ParticleControls::ApplySliders() {
  GUI_ParticleConfig* c = Edited();
  if (!c) return;
  // Unlike the heat panel, this does not refresh the sliders afterwards.
  for (int i = 0; i < kSliders; ++i) c->*kParticleFields[i] = sliders_[i]->value;
}

bool GUI_EE_ParticleControls::Save() {
  GUI_ParticleConfig* c = Edited();
  if (!c) return false;
  ApplySliders();
  if (!SaveAtomically(path, [&](const std::string& temp) { return GUI_ParticleConfig::Write(c, temp); }))
    return false;
  // Every group and emitter goes before the configs they point at are deleted.
  Forget();
  if (GUI_EE_EditorWindow* w = EffectsEditorWindow()) {
    w->ClearTestObjects();
  } else {
    EditorClearEffects();
  }
  // This reloads the whole folder so the saved file is read again. LoadConfig then reads its own
  // copy, because the folder is already loaded.
  ParticleConfigsLoad();
  LoadConfig(path);
  return true;
}

void GUI_EE_ParticleControls::Trigger() {
  GUI_ParticleConfig* c = Edited();
  if (!c) return;
  // Found by name, the folder's copy first: it plays what was last saved.
  const std::string name = c->name;
  TriggerParticleConfig(name);
}

int GUI_EE_ParticleControls::OnLoad(int) {
  // As with heat configs, the picker's rows cannot be deleted.
  ShowOpenFileDialog("data/particleconfigs/*.txt", "EE_LOAD_DIALOG",
                     [](const std::string& file) {
                       if (GUI_EE_ParticleControls* panel = ParticlePanel()) panel->LoadConfig(file);
                     })
      ->Picker()
      ->SetRowsDeletable(false);
  return 0;
}

int GUI_EE_ParticleControls::OnSave(int) {
  if (GUI_EE_ParticleControls* panel = ParticlePanel()) panel->Save();
  return 0;
}

int GUI_EE_ParticleControls::OnTrigger(int) {
  if (GUI_EE_ParticleControls* panel = ParticlePanel()) panel->Trigger();
  return 0;
}
