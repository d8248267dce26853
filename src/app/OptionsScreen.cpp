/*
 * Runs the options screen, which has on/off boxes, value sliders and a list of display sizes, all
 * laid out inside one centred panel. Each box and slider reads its value from SIM_Options and
 * writes it back. Boxes are saved at once, while slider changes are saved when the screen is left.
 * A display size or full-screen choice is written to prefs.ini at once, but it takes effect only
 * after a restart, which the Apply button starts by shutting the game down and then calling the
 * restart function. Free callbacks reach the live screen through GetOptionsScreen.
 */
#include "app/OptionsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/CInput.h"
#include "app/Game.h"
#include "app/Sounds.h"
#include "app/TitleBackdrop.h"
#include "app/Transition.h"
#include "app/Tutorial.h"
#include "engine/D3DEngine.h"
#include "engine/Log.h"
#include "engine/Shell.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "gui/ConfirmDialog.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "simdata/Options.h"

using namespace gui_draw;

namespace {

constexpr int kTooltipDelay = 60;
constexpr float kBorder = 32.0f;
constexpr float kPanelWidth = 960.0f;
constexpr float kToggleWidth = 300.0f;
constexpr float kToggleHeight = 42.0f;
constexpr float kSliderWidth = 280.0f;
constexpr float kButtonHeight = 32.0f;

// Stores the value, then has the sounds reread their volumes so that the change is heard while the
// slider moves.
void ReloadVolumesAction(const std::string& key, float value) {
  SIM_Options::Get().SetFloat(key, value);
  GetSounds().ReloadVolumes();
}

// Only stores the value. Whatever reads graphics detail or scroll speed picks it up from
// SIM_Options.
void SetOptionAction(const std::string& key, float value) { SIM_Options::Get().SetFloat(key, value); }

struct SliderEntry {
  const char* key;
  GUI_OptionsSlider::Action action;
};
// Slider i on the screen is built from entry i. The keys here are listed in the same order as
// GUI_Options::kSliderKeys.
const SliderEntry kSliders[GUI_Options::kSliderCount] = {
    {"OPTIONS_SFX", ReloadVolumesAction},          {"OPTIONS_MUSIC", ReloadVolumesAction},
    {"OPTIONS_MASTERVOLUME", ReloadVolumesAction}, {"OPTIONS_INTERFACE_VOLUME", ReloadVolumesAction},
    {"OPTIONS_GRAPHICS_DETAIL", SetOptionAction},  {"OPTIONS_MAP_SCROLL_SPEED", SetOptionAction},
};

// Label i names the box for SIM_Options::ToggleNames[i], which is the name OnToggle and Enter
// store and read, so the two lists must keep the same order.
const char* const kToggleLabels[SIM_Options::kToggleCount] = {
    "OPTIONS_MOTIONBLUR", "OPTIONS_BLOOD",         "OPTIONS_CLOUDS",      "OPTIONS_INVERTZOOM",
    "OPTIONS_TRACKS",     "OPTIONS_DRIFTINGSMOKE", "OPTIONS_TRANSITIONS", "OPTIONS_SHADOWS",
    "OPTIONS_SHADOWMAPS", "OPTIONS_CAMERASHAKE",   "OPTIONS_DISTORTION",
};

}  // namespace

const char* const GUI_Options::kSliderKeys[GUI_Options::kSliderCount] = {
    "OPTIONS_SFX",
    "OPTIONS_MUSIC",
    "OPTIONS_MASTERVOLUME",
    "OPTIONS_INTERFACE_VOLUME",
    "OPTIONS_GRAPHICS_DETAIL",
    "OPTIONS_MAP_SCROLL_SPEED",
};

// ---- slider -----------------------------------------------------------------

GUI_OptionsSlider::GUI_OptionsSlider(const std::string& key, float initial, Action action)
    : value(initial), key_(key), action_(action) {
  labelText = GetTranslation(key);
  tooltipText = GetTranslation(TooltipKey(key));
  knob_.SetSpriteTexture("gui_checkbox_fill.dds");
  knob_.SetSize(kKnobSize, kKnobSize);
  // A stored value outside the slider's range is pulled inside it before anything is drawn.
  value = std::min(maximum, std::max(minimum, value));
}

std::string GUI_OptionsSlider::FormatValue(float v) {
  char text[32];
  // Values below 1 get four decimals and the rest get two, so 0.05 shows as "0.0500" and 12.5 as
  // "12.50".
  std::snprintf(text, sizeof text, v < 1.0f ? "%.4f" : "%.2f", static_cast<double>(v));
  return text;
}

// The step is 5% of the value, but never less than a 2000th of the range. On a range of 0..1 a
// value of 0.4 steps by 0.02, and a value of 0 still moves by 0.0005 instead of sticking.
float GUI_OptionsSlider::WheelStep() const { return std::max(value * 0.05f, (maximum - minimum) / 2000.0f); }

// The value is clamped first. When it does not change, the action is not called, so nothing is
// stored or reloaded.
void GUI_OptionsSlider::Change(float newValue) {
  newValue = std::min(maximum, std::max(minimum, newValue));
  if (newValue == value) return;
  value = newValue;
  if (action_) action_(key_, value);
}

// A step up subtracts the step and a step down adds it.
void GUI_OptionsSlider::Step(bool up) {
  const float step = WheelStep();
  Change(up ? value - step : value + step);
}

void GUI_OptionsSlider::OnWheelUp() {
  if (HitTest(MouseX(), MouseY())) Step(true);
}

void GUI_OptionsSlider::OnWheelDown() {
  if (HitTest(MouseX(), MouseY())) Step(false);
}

// Gives 0 until the text renderer is ready. The width depends on the font, so the font is selected
// before measuring.
float GUI_OptionsSlider::WidestValueWidth() const {
  TextRenderer& text = GetTextRenderer();
  if (!text.IsInitialised()) return 0.0f;
  UseFont();
  float widest = 0.0f;
  // The candidates are both ends of the range and a negative value half the larger end's size. The
  // negative value prints with a minus sign and four decimals. The widest of the three is kept.
  for (float v : {minimum, maximum, -std::max(std::fabs(minimum), std::fabs(maximum)) * 0.5f})
    widest = std::max(widest, static_cast<float>(text.TextWidth(FormatValue(v).c_str())));
  return widest;
}

// The label and the widest value fit on one line when their widths plus a 4-pixel gap are no more
// than the slider's width. With no value shown, or no renderer yet, the answer is true.
bool GUI_OptionsSlider::LabelAndValueShareALine() const {
  TextRenderer& text = GetTextRenderer();
  if (!showValue || !text.IsInitialised()) return true;
  return static_cast<float>(text.TextWidth(labelText.c_str())) + WidestValueWidth() + 4.0f <=
         static_cast<float>(width);
}

// Gives how many pixels the track gives up at its right end so that the value can stand there.
// This is 0 when the value shares the label's line, unless valueBesideTrack forces it beside the
// track. Otherwise it is the larger of the widest value and valueRoomAtLeast, plus 6.
float GUI_OptionsSlider::ValueRoom() const {
  if (!showValue || !GetTextRenderer().IsInitialised()) return 0.0f;
  if (!valueBesideTrack && LabelAndValueShareALine()) return 0.0f;
  return std::max(WidestValueWidth(), valueRoomAtLeast) + 6.0f;
}

float GUI_OptionsSlider::KnobX() const {
  const float range = maximum - minimum;
  // A zero range puts the knob at the track's left end.
  const float f = range > 0.0f ? (value - minimum) / range : 0.0f;
  return TrackLeft() + (TrackRight() - TrackLeft()) * f;
}

// Does the reverse of KnobX. With a track from 100 to 300, a knob x of 250 gives f = 0.75, which
// on a range of 0..2 sets 1.5. An x past either end is clamped to that end.
void GUI_OptionsSlider::SetFromKnobX(float knobX) {
  const float length = TrackRight() - TrackLeft();
  float f = length > 0.0f ? (knobX - TrackLeft()) / length : 0.0f;
  f = std::min(1.0f, std::max(0.0f, f));
  Change(minimum + (maximum - minimum) * f);
}

// Takes the click only on the knob's square plus 2 pixels round it. A click that starts a drag
// returns true, so the screen stops passing it on.
bool GUI_OptionsSlider::LeftClick(float x, float y) {
  if (sliding_) return false;
  const float kx = KnobX(), ky = top + kTrackFromTop;
  const float half = kKnobSize / 2.0f + 2.0f;
  if (x < kx - half || x > kx + half || y < ky - half || y > ky + half) return false;
  sliding_ = true;
  // The knob keeps its distance from the cursor instead of jumping its centre under it.
  grabOffset_ = kx - x;
  return true;
}

// Dragging ends on the first frame the left button is no longer held.
void GUI_OptionsSlider::UpdateDragging() {
  if (!sliding_) return;
  if (!LeftHeld()) {
    sliding_ = false;
    return;
  }
  SetFromKnobX(MouseX() + grabOffset_);
}

void GUI_OptionsSlider::Draw() {
  // The drag is updated before anything is drawn, so the knob and fill show this frame's value.
  UpdateDragging();
  const float l = static_cast<float>(left), r = static_cast<float>(right), t = static_cast<float>(top);
  const float trackY = t + kTrackFromTop;
  FlushSprites();
  const float room = ValueRoom();
  // The track stops room pixels short of the right edge, which leaves the value its space.
  DrawGUITexture(SHARED_DARK_CLIENT, 8.0f, 1.0f, true, l, trackY - 6.0f, r - room, trackY + 6.0f);
  // The filled part of the track up to the knob.
  FlushSprites();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  d3d.SetTexture(nullptr);
  d3d.DrawRect(l + 4.0f, trackY - 2.0f, KnobX(), trackY + 2.0f, 0xC0E2B101u);
  knob_.SetPosition(KnobX(), trackY);
  knob_.SetColour(sliding_ ? 0xFFFFFFFFu : 0xFFE0E0E0u);
  knob_.DrawDirect();
  TextRenderer& text = GetTextRenderer();
  if (text.IsInitialised()) {
    UseFont();
    std::string label = labelText;
    const std::string shown = showValue ? FormatValue(value) : std::string();
    // The value has its own spot at the track's end, so the label may take the whole width.
    if (room > 0.0f) {
      // The label has the line; the value stands at the end of the track.
      TruncateToWidth(label, r - l);
      text.Print(0, label.c_str(), l, t, TextColour());
      text.Print(1, shown.c_str(), r, trackY - 9.0f, DimTextColour());
    } else {
      // Label and value share the line; the value stays whole.
      if (showValue) TruncateToWidth(label, r - l - static_cast<float>(text.TextWidth(shown.c_str())) - 4.0f);
      text.Print(0, label.c_str(), l, t, TextColour());
      if (showValue) text.Print(1, shown.c_str(), r, t, DimTextColour());
    }
  }
}

// ---- resolution list ------------------------------------------------------

GUI_ResolutionStrip::GUI_ResolutionStrip(int w, int h) : modeWidth(w), modeHeight(h) {
  char text[48];
  // Gives text such as "1920 x 1080".
  std::snprintf(text, sizeof text, "%d x %d", w, h);
  label = text;
}

void GUI_ResolutionStrip::DrawStrip(bool chosen, bool hovered) {
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right),
              b = static_cast<float>(bottom);
  // The chosen strip is highlighted at full strength. A strip that is only under the cursor gets a
  // grey bar at half strength.
  if (chosen || hovered) {
    FlushSprites();
    DrawGUITexture(chosen ? SHARED_HIGHLIGHT_19 : SHARED_GREY_19, 8.0f, chosen ? 1.0f : 0.5f, true, l, t, r,
                   b);
    FlushSprites();
  }
  TextRenderer& text = GetTextRenderer();
  if (text.IsInitialised()) {
    UseFont();
    text.Print(0, label.c_str(), l + 10.0f, t + 1.0f, chosen ? 0xFFFFFFFFu : TextColour());
  }
}

GUI_ResolutionPicker::GUI_ResolutionPicker() = default;

// Replaces every strip and scrolls back to the first row.
void GUI_ResolutionPicker::SetModes(const std::vector<std::pair<int, int>>& modes) {
  ClearChildren();
  for (const auto& m : modes) AddChild(new GUI_ResolutionStrip(m.first, m.second));
  firstRow_ = 0;
  LayOutStrips();
}

int GUI_ResolutionPicker::VisibleRows() const {
  // Counts whole rows only, and never goes below 0.
  return std::max(0, static_cast<int>((bottom - top) / kRowHeight));
}

void GUI_ResolutionPicker::LayOutStrips() {
  const int count = static_cast<int>(ChildWindows().size());
  // Clamps the scroll so the last page is full. With 20 modes and 14 visible rows, firstRow_ goes
  // no higher than 6. With fewer modes than rows it stays 0.
  firstRow_ = std::max(0, std::min(firstRow_, count - VisibleRows()));
  for (int i = 0; i < count; ++i) {
    GUI_WindowBase* strip = ChildWindows()[i];
    const int row = i - firstRow_;
    // Strips outside the window are still placed, at rows above or below it, but they are hidden.
    // StripAt and Draw skip hidden strips.
    strip->visible = row >= 0 && row < VisibleRows();
    const float y = top + row * kRowHeight;
    strip->SetRect(static_cast<float>(left), y, static_cast<float>(right), y + kRowHeight);
  }
}

GUI_ResolutionStrip* GUI_ResolutionPicker::StripAt(float x, float y) {
  for (GUI_WindowBase* w : ChildWindows()) {
    // The cast holds because SetModes adds only resolution strips.
    if (w->visible && w->HitTest(x, y)) return static_cast<GUI_ResolutionStrip*>(w);
  }
  return nullptr;
}

void GUI_ResolutionPicker::OnWheelUp() {
  if (!HitTest(MouseX(), MouseY())) return;
  // The wheel may push firstRow_ out of range. LayOutStrips pulls it back.
  --firstRow_;
  LayOutStrips();
}

void GUI_ResolutionPicker::OnWheelDown() {
  if (!HitTest(MouseX(), MouseY())) return;
  ++firstRow_;
  LayOutStrips();
}

void GUI_ResolutionPicker::Draw() {
  // Layout runs every frame, so a changed rect or scroll shows at once.
  LayOutStrips();
  const bool over = HitTest(MouseX(), MouseY());
  for (GUI_WindowBase* w : ChildWindows()) {
    if (!w->visible) continue;
    auto* strip = static_cast<GUI_ResolutionStrip*>(w);
    // A strip counts as chosen by size alone, so the first choice is the device's current size.
    const bool chosen = strip->modeWidth == chosenWidth && strip->modeHeight == chosenHeight;
    strip->DrawStrip(chosen, over && strip->HitTest(MouseX(), MouseY()));
  }
  FlushAll();
}

// ---- the screen -----------------------------------------------------------

GUI_Options::GUI_Options() {
  // These buttons go to the screen's button list. The sliders do not: the screen draws, processes
  // and deletes them itself.
  close_ = new GUI_IconButton(OnClose, "close_button.dds", 0, "close_button_h.dds");
  close_->SetTooltip("MAINMENU_TT", kTooltipDelay);
  AddButton(close_);
  for (int i = 0; i < SIM_Options::kToggleCount; ++i) {
    // The number passed is the box's index into ToggleNames, which OnToggle range-checks.
    toggles_[i] = new GUI_CheckButton(OnToggle, kToggleLabels[i], static_cast<uint32_t>(i));
    toggles_[i]->SetTooltip(TooltipKey(kToggleLabels[i]), kTooltipDelay);
    AddButton(toggles_[i]);
  }
  SIM_Options& options = SIM_Options::Get();
  for (int i = 0; i < kSliderCount; ++i)
    sliders_[i] =
        new GUI_OptionsSlider(kSliders[i].key, options.GetFloat(kSliders[i].key), kSliders[i].action);
  fullScreen_ = new GUI_CheckButton(OnFullScreen, "OPTIONS_FULLSCREEN", 0);
  fullScreen_->SetTooltip("OPTIONS_FULLSCREEN_TT", kTooltipDelay);
  AddButton(fullScreen_);
  resetTutorial_ = new GUI_ButtonText(OnResetTutorial, "OPTIONS_RESET_TUTORIAL", 0);
  resetTutorial_->SetTooltip("OPTIONS_RESET_TUTORIAL_TT", kTooltipDelay);
  AddButton(resetTutorial_);
  apply_ = new GUI_ButtonText(OnApplyChanges, "OPTIONS_APPLY_CHANGES", 0);
  apply_->SetTooltip("OPTIONS_APPLY_CHANGES_TT", kTooltipDelay);
  // Apply stays hidden and disabled until a display change shows it.
  apply_->visible = false;
  apply_->enabled = false;
  AddButton(apply_);

  // The picker and the full-screen box start from the device's present state, so nothing counts as
  // changed yet.
  D3DEngine& d3d = GetRenderDevice();
  picker_.chosenWidth = d3d.ScreenWidth();
  picker_.chosenHeight = d3d.ScreenHeight();
  windowed_ = d3d.Windowed();
  // The title is fitted to its bar in LayOut, once the bar has a width.
}

GUI_Options::~GUI_Options() {
  // Only the sliders are freed here, because the screen allocated them apart from its buttons.
  for (GUI_OptionsSlider*& s : sliders_) {
    delete s;
    s = nullptr;
  }
}

// Gives null when the options mode object is not a GUI_Options. The static callbacks check for
// that.
GUI_Options* GetOptionsScreen() { return dynamic_cast<GUI_Options*>(GetGameModeObject(MODE_OPTIONS)); }

// Drops sizes below the game's minimum, or below 1024 by 768 when no game exists. The rest are
// sorted and each size is kept once, so a size the adapter lists three times shows in one row.
std::vector<std::pair<int, int>> GUI_Options::OfferedModes(
    const std::vector<std::pair<int, int>>& adapterModes) {
  const Game* game = GameExists() ? &GetGame() : nullptr;
  const int minW = game ? static_cast<int>(game->MinScreenWidth) : 1024;
  const int minH = game ? static_cast<int>(game->MinScreenHeight) : 768;
  std::vector<std::pair<int, int>> modes;
  for (const auto& m : adapterModes)
    if (m.first >= minW && m.second >= minH) modes.push_back(m);
  std::sort(modes.begin(), modes.end());
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}

void GUI_Options::LayOut() {
  D3DEngine& d3d = GetRenderDevice();
  const float w = static_cast<float>(d3d.ScreenWidth()), h = static_cast<float>(d3d.ScreenHeight());
  SetRect(0.0f, 0.0f, w, h);
  // The panel is 960 pixels wide, centred and clamped to the screen.
  panelLeft_ = std::max(0.0f, w / 2.0f - kPanelWidth / 2.0f);
  panelRight_ = std::min(w, w / 2.0f + kPanelWidth / 2.0f);
  panelTop_ = 80.0f;
  // The bottom is 40 pixels above the screen's bottom but between 560 and 600 below panelTop_. A
  // 768-high screen gives 680, and a 600-high screen still gives 640.
  panelBottom_ = std::max(panelTop_ + 560.0f, std::min(h - 40.0f, panelTop_ + 600.0f));
  titleBar_.SetRect(panelLeft_ + 40.0f, panelTop_ - 37.0f, panelRight_ - 40.0f, panelTop_ + 5.0f);
  titleBar_.SetText(GetTranslation("OPTIONS_TITLE"));
  const float bl = static_cast<float>(titleBar_.right), bt = static_cast<float>(titleBar_.top);
  close_->SetRect(bl - 76.0f, bt + 10.0f, bl - 54.0f, bt + 32.0f);

  // There are three columns: the boxes, the sliders, and the display area with its buttons under
  // it.
  const float top = panelTop_ + 36.0f;
  const float col1 = panelLeft_ + 28.0f;
  for (int i = 0; i < SIM_Options::kToggleCount; ++i) {
    const float y = top + i * kToggleHeight;
    toggles_[i]->SetRect(col1, y, col1 + kToggleWidth, y + kToggleHeight);
  }
  const float col2 = col1 + kToggleWidth + 34.0f;
  for (int i = 0; i < kSliderCount; ++i) {
    const float y = top + 8.0f + i * (GUI_OptionsSlider::kHeight + 30.0f);
    sliders_[i]->SetRect(col2, y, col2 + kSliderWidth, y + GUI_OptionsSlider::kHeight);
  }
  const float col3 = col2 + kSliderWidth + 34.0f;
  const float col3Right = panelRight_ - 28.0f;
  modeAreaLeft_ = col3;
  modeAreaRight_ = col3Right;
  modeAreaTop_ = top;
  // The display area is 14 picker rows tall plus 16-pixel margins above and below. The picker sits
  // inside those margins.
  modeAreaBottom_ = top + 16.0f + 14.0f * GUI_ResolutionPicker::kRowHeight + 16.0f;
  picker_.SetRect(col3 + 16.0f, top + 16.0f, col3Right - 16.0f, modeAreaBottom_ - 16.0f);
  // The strips are placed again because the picker's rect may have just changed.
  picker_.LayOutStrips();
  float y = modeAreaBottom_ + 10.0f;
  fullScreen_->SetRect(col3 - 8.0f, y, col3Right, y + kToggleHeight);
  y += kToggleHeight + 16.0f;
  apply_->SetRect(col3, y, col3Right, y + kButtonHeight);
  y += kButtonHeight + 24.0f;
  resetTutorial_->SetRect(col3, y, col3Right, y + kButtonHeight);

  const float midX = (panelLeft_ + panelRight_) / 2.0f;
  // Each half of the panel gets its own sprite of half the panel's width, centred in that half.
  for (int i = 0; i < 2; ++i) {
    background_[i].SetSpriteTexture("ui_deployment_bg.dds");
    background_[i].SetSize(midX - panelLeft_, panelBottom_ - panelTop_);
    background_[i].SetPosition(i == 0 ? (panelLeft_ + midX) / 2.0f : (midX + panelRight_) / 2.0f,
                               (panelTop_ + panelBottom_) / 2.0f);
  }
  // The plain steel plate of the atlas (448-576 x 0-96, kept clear of its neighbours),
  // one half of it under each half of the panel.
  background_[0].SetUV(452.0f / 1024.0f, 4.0f / 256.0f, 0.5f, 92.0f / 256.0f);
  background_[1].SetUV(0.5f, 4.0f / 256.0f, 572.0f / 1024.0f, 92.0f / 256.0f);
}

// Lays the screen out and reloads every box and slider from the stored options on each entry. The
// display list is read from the adapter again each time.
void GUI_Options::Enter() {
  LayOut();
  SIM_Options& options = SIM_Options::Get();
  for (int i = 0; i < SIM_Options::kToggleCount; ++i) {
    toggles_[i]->checked = options.GetFloat(SIM_Options::ToggleNames[i]) != 0.0f;
  }
  for (int i = 0; i < kSliderCount; ++i) sliders_[i]->value = options.GetFloat(kSliders[i].key);
  // windowed_ is not reread from the device here. It keeps the last choice made on this screen.
  fullScreen_->checked = !windowed_;

  std::vector<platform::DisplayMode> adapter;
  GetRenderDevice().EnumDisplayModes(adapter);
  std::vector<std::pair<int, int>> sizes;
  for (const platform::DisplayMode& m : adapter) sizes.emplace_back(m.width, m.height);
  picker_.SetModes(OfferedModes(sizes));
  GetTutorial().Trigger("OPTIONS");
}

// Slider moves are only stored in memory, so leaving the screen is what saves them.
void GUI_Options::Leave() { SIM_Options::Get().Save(); }

void GUI_Options::DrawPanel() {
  D3DEngine& d3d = GetRenderDevice();
  const float l = panelLeft_, t = panelTop_, r = panelRight_, b = panelBottom_;
  // The shadow is drawn only above half graphics detail.
  if (SIM_Options::Get().GetFloat("OPTIONS_GRAPHICS_DETAIL") > 0.5f) {
    d3d.SetNormalBlend();
    d3d.SetTexture(nullptr);
    // A shadow, not a slab: 32 pixels that fade from the panel's edge to nothing, in rings
    // that do not overlap (so no band is darker than the one inside it).
    constexpr int kRings = 8;
    constexpr float kRing = 32.0f / kRings;
    for (int i = 0; i < kRings; ++i) {
      // Each ring fades by integer division. With 8 rings, ring 0 gets 0x60*8/9 = 85 and ring 7
      // gets 0x60*1/9 = 10.
      const uint32_t alpha = static_cast<uint32_t>(0x60 * (kRings - i) / (kRings + 1));
      const uint32_t colour = alpha << 24;
      const float in = kRing * i, out = kRing * (i + 1);
      // The top and bottom bands span the full width including the corners. The side strips run
      // only between t - in and b + in, so no pixel is darkened twice.
      d3d.DrawRect(l - out, t - out, r + out, t - in, colour);
      d3d.DrawRect(l - out, b + in, r + out, b + out, colour);
      d3d.DrawRect(l - out, t - in, l - in, b + in, colour);
      d3d.DrawRect(r + in, t - in, r + out, b + in, colour);
    }
  }
  d3d.SetNormalBlend();
  background_[0].DrawDirect();
  background_[1].DrawDirect();
  titleBar_.Draw();
  FlushAll();
  // The window frame is drawn over the steel plates, and the darker display area is drawn over
  // both.
  DrawGUITexture(SHARED_WINDOW_BACKGROUND, kBorder, 1.0f, false, l, t, r, b);
  DrawGUITexture(SHARED_DARK_CLIENT, kBorder, 1.0f, true, modeAreaLeft_, modeAreaTop_, modeAreaRight_,
                 modeAreaBottom_);
  FlushAll();
}

void GUI_Options::Draw() {
  // Drawing goes from back to front: the backdrop, the panel, the sliders, the list and the
  // buttons first, then popups, tooltips, the cursor and the transition on top.
  GetTitleBackdrop().Draw(false);
  DrawPanel();
  for (GUI_OptionsSlider* s : sliders_) s->Draw();
  FlushAll();
  picker_.Draw();
  DrawButtons();
  GetWindowOrder().Draw();
  GUI_Tooltip::DrawQueued();
  GetGUICursor().Draw();
  GetTransition().Draw();
}

// A focused edit gets every key first. Escape then closes the topmost popup when one is open, and
// otherwise goes back to the main menu.
void GUI_Options::OnKeyDown(int key) {
  if (FocusedEdit) FocusedEdit->OnKeyDown(key);
  if (key != kKeyEscape) return;
  GUI_WindowOrder& order = GetWindowOrder();
  if (order.IsAnyPopupOpen()) {
    order.CloseTopmost();
  } else {
    ReturnToMainMenu();
  }
}

void GUI_Options::Process() {
  // A box flips itself before the tutorial may refuse the click: show what is stored.
  SIM_Options& options = SIM_Options::Get();
  for (int i = 0; i < SIM_Options::kToggleCount; ++i)
    toggles_[i]->checked = options.GetFloat(SIM_Options::ToggleNames[i]) != 0.0f;
  fullScreen_->checked = !windowed_;
  // Popups are processed before the screen's own controls.
  GetWindowOrder().Process();
  resetTutorial_->Process();
  picker_.Process();
  for (GUI_OptionsSlider* s : sliders_) s->Process();
  ProcessButtons();
}

// The click is offered in turn to popups, then buttons, then display strips, then sliders. The
// first one that takes it ends the search.
void GUI_Options::OnLeftDown() {
  GetWindowOrder().LeftClick();
  // A modal tutorial page takes every click.
  if (!GetWindowOrder().ModalWindows().empty()) return;
  if (OnClick()) return;
  const float x = MouseX(), y = MouseY();
  if (GUI_ResolutionStrip* strip = picker_.StripAt(x, y)) {
    ChooseDisplay(strip->modeWidth, strip->modeHeight);
    return;
  }
  for (GUI_OptionsSlider* s : sliders_)
    if (s->LeftClick(x, y)) return;
}

void GUI_Options::OnWheelUp() {
  picker_.OnWheelUp();
  for (GUI_OptionsSlider* s : sliders_) s->OnWheelUp();
}

void GUI_Options::OnWheelDown() {
  picker_.OnWheelDown();
  for (GUI_OptionsSlider* s : sliders_) s->OnWheelDown();
}

void GUI_Options::WritePrefs() {
  // Without a game object nothing is written.
  if (GameExists()) GetGame().WritePrefs(picker_.chosenWidth, picker_.chosenHeight, windowed_);
}

void GUI_Options::ShowApply() {
  apply_->visible = true;
  apply_->enabled = true;
}

// prefs.ini is written even when the same size is chosen again, but Apply is shown only for a
// different size.
void GUI_Options::ChooseDisplay(int width, int height) {
  if (width != picker_.chosenWidth || height != picker_.chosenHeight) {
    picker_.chosenWidth = width;
    picker_.chosenHeight = height;
    // Nothing changes on screen until the game starts again.
    ShowApply();
  }
  WritePrefs();
}

int GUI_Options::OnToggle(int index) {
  // An index outside the boxes is ignored.
  if (index < 0 || index >= SIM_Options::kToggleCount) return 0;
  SIM_Options& options = SIM_Options::Get();
  const char* name = SIM_Options::ToggleNames[index];
  // Any non-zero stored value counts as on and becomes 0. Zero becomes 1. Unlike a slider, a box
  // is saved at once.
  const float value = options.GetFloat(name) == 0.0f ? 1.0f : 0.0f;
  options.SetFloat(name, value);
  options.Save();
  // The box shows what was stored, whatever it showed before.
  if (GUI_Options* screen = GetOptionsScreen()) screen->toggles_[index]->checked = value != 0.0f;
  return 0;
}

// Being a static callback, it reaches the screen through GetOptionsScreen and does nothing when
// there is none.
int GUI_Options::OnFullScreen(int) {
  GUI_Options* screen = GetOptionsScreen();
  if (!screen) return 0;
  // The box has flipped itself already.
  screen->ShowApply();
  // Full screen checked means not windowed. The choice takes effect only after a restart.
  screen->windowed_ = !screen->fullScreen_->checked;
  screen->WritePrefs();
  return 0;
}

int GUI_Options::OnResetTutorial(int) {
  // The reset waits for the player to confirm.
  ShowConfirmDialog("OPTIONS_RESET_TUTORIAL_TITLE", "OPTIONS_RESET_TUTORIAL_CONFIRM",
                    &GUI_Options::OnResetTutorialConfirmed);
  return 0;
}

int GUI_Options::OnResetTutorialConfirmed(int) {
  // A failed reset is reported to the player.
  if (!GetTutorial().Reset())
    ShowMessage("ERROR_TITLE", GetTranslation("OPTIONS_RESET_TUTORIAL_FAILED"), GUI_Message::kStyleOK,
                nullptr);
  return 0;
}

namespace {
// The new start waits until this run has ended and everything it built is gone.
bool RestartAfterExit() {
  // Always reports success. The new start itself happens after this run ends.
  RequestRestartAfterExit();
  return true;
}

// The default restart function lives in one place for the whole program, and SetRestartFunction
// replaces it there.
GUI_Options::RestartFunction& Restarter() {
  static GUI_Options::RestartFunction restart = RestartAfterExit;
  return restart;
}
}  // namespace

void GUI_Options::SetRestartFunction(RestartFunction restart) {
  // A null function puts back the default.
  Restarter() = restart ? restart : RestartAfterExit;
}

// Shuts the game down first, then calls the restart function. When that returns false, the error
// is logged and no restart follows.
int GUI_Options::OnApplyChanges(int) {
  // Everything the player has is saved by the shutdown before the new start reads prefs.ini.
  GetGame().Shutdown();
  if (!Restarter()()) LogError("The game could not start again; start it by hand to use the new display");
  return 0;
}

int GUI_Options::OnClose(int) {
  // Closing leaves by the same way as Escape with no popup open.
  ReturnToMainMenu();
  return 0;
}
