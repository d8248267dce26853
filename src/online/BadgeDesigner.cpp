/*
 * Runs the regiment badge designer. Three layer editors each page through a list of badge images
 * into one RegimentBadge record held by the designer; the crest and inset editors also have size
 * and position sliders and six colour swatches. Every arrow step, swatch click or slider move ends
 * in UpdateBadge, which copies all three editors into the layers and shows the composed badge,
 * while Browse shows a picture of the player's instead. Save renders whichever is showing off
 * screen, writes it as the player's badge file, refreshes the windows that show it and may start
 * an upload whose outcome Draw collects on a later frame.
 */
#include "online/BadgeDesigner.h"

#include <algorithm>
#include <cstdio>

#include "app/OptionsScreen.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "gui/Buttons.h"
#include "gui/FileDialogs.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"
#include "online/MessageDialogs.h"
#include "online/ProfileWindow.h"
#include "online/RegimentBadge.h"
#include "online/Server.h"
#include "online/ThreadManager.h"

using namespace gui_draw;

namespace {
// The open designer, set by its constructor and cleared by its destructor. The static button
// callbacks and free hooks carry no object, so they reach the dialog only through this pointer and
// do nothing while it is null.
GUI_OL_BadgeDesigner* g_badgeDesigner = nullptr;
// Name of the off-screen render target that WriteBadgeImage draws into and saves from.
constexpr const char* kComposeTarget = "badge_compose";

// Any move of a size or position slider re-reads all three editors, not just the moved one, so the
// slider's name and value are not needed here.
void SliderChanged(const std::string&, float) {
  if (g_badgeDesigner) g_badgeDesigner->UpdateBadge();
}

void PictureChosen(const std::string& path) {
  if (!g_badgeDesigner) return;
  // Both slash kinds are searched, and a path with neither is already a bare name. For example
  // "pics\me.jpg" gives "me.jpg", which ShowPicture then loads as a texture by name.
  const size_t slash = path.find_last_of("/\\");
  g_badgeDesigner->ShowPicture(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

std::string OwnBadgePath() { return GetUserFolder(USERFOLDER_BITMAPS) + "/" + kOwnBadgeName; }

// Registers the folders first so that the saved name can be found as a texture. When no badge file
// has been saved yet, the shipped default is named instead.
std::string OwnBadgeTexture() {
  RegisterOnlineTextureFolders();
  return FileExists(OwnBadgePath()) ? kOwnBadgeName : kDefaultBadgeName;
}

void RegisterOnlineTextureFolders() {
  for (int folder : {USERFOLDER_BITMAPS, USERFOLDER_BADGE_DATABASE}) {
    const std::string path = GetUserFolder(folder);
    // A folder with an empty path, or one that cannot be created, is skipped rather than
    // registered.
    if (!path.empty() && TryEnsureDirectoryExists(path)) RegisterTextureFolder(path);
  }
}

// ---------------------------------------------------------------------------
// Swatch

GUI_OL_BadgeColor::GUI_OL_BadgeColor(GUI_OL_BadgeLayerEditor* editor, int r, int g, int b, int a)
    : red(r), green(g), blue(b), alpha(a), editor_(editor) {
  // The frame sprite covers the whole swatch rect, and Draw fills the colour inside it, inset by
  // five pixels on each side.
  frame_.SetSpriteTexture("gui_square.dds");
  raisesOnClick = false;
}

// Packs the channels as ARGB with alpha in the top byte. The gold swatch {222, 189, 90, 255} gives
// 0xFFDEBD5A, the value DrawRect receives.
uint32_t GUI_OL_BadgeColor::Colour() const {
  return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
         (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
}

bool GUI_OL_BadgeColor::LeftClick(float x, float y) {
  if (!visible || !HitTest(x, y)) return false;
  // Copies all four channels into the editor's layer, if it has one. SelectCurrent then re-applies
  // the current texture and rebuilds the whole badge through the designer.
  if (RegimentBadge* layer = editor_->Layer()) {
    layer->red = red;
    layer->green = green;
    layer->blue = blue;
    layer->alpha = alpha;
  }
  editor_->SelectCurrent();
  return true;
}

void GUI_OL_BadgeColor::Draw() {
  if (!visible) return;
  // Anything queued earlier is flushed first so that it comes out before these direct draws.
  FlushAll();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  frame_.SetSize(static_cast<float>(right - left), static_cast<float>(bottom - top));
  frame_.SetPosition((left + right) / 2.0f, (top + bottom) / 2.0f);
  frame_.DrawDirect();
  // The texture is cleared so that the colour rect is drawn flat rather than with the frame's
  // texture.
  d3d.SetTexture(nullptr);
  d3d.DrawRect(left + 5.0f, top + 5.0f, right - 5.0f, bottom - 5.0f, Colour());
}

// ---------------------------------------------------------------------------
// Layer editor

const uint8_t GUI_OL_BadgeLayerEditor::kSwatches[6][4] = {{222, 189, 90, 255}, {66, 107, 66, 255},
                                                          {1, 38, 119, 255},   {37, 24, 18, 255},
                                                          {84, 16, 5, 255},    {204, 195, 197, 255}};

GUI_OL_BadgeLayerEditor::GUI_OL_BadgeLayerEditor() {
  raisesOnClick = false;
  sizeLabel_ = GetTranslation("BADGE_SIZE_SLIDER");
  positionLabel_ = GetTranslation("BADGE_POS_SLIDER");
  emptyText_ = GetTranslation("BADGE_NO_IMAGES");
}

GUI_OL_BadgeLayerEditor::~GUI_OL_BadgeLayerEditor() = default;

// The preview box and its sprite are plain members, not children, so they must be shifted by hand
// when the editor moves.
void GUI_OL_BadgeLayerEditor::OnMoved(int dx, int dy) {
  box_.left += dx;
  box_.right += dx;
  box_.top += dy;
  box_.bottom += dy;
  preview_.MoveBy(static_cast<float>(dx), static_cast<float>(dy));
}

// Must run after SetRect, because the box, arrows, sliders and swatches are all placed from the
// editor's rect. It also resets the cursor to the first image, and each call adds new buttons and
// children, so it is called once per editor.
void GUI_OL_BadgeLayerEditor::Setup(RegimentBadge* layer, const std::vector<std::string>& images,
                                    bool hasControls) {
  layer_ = layer;
  images_ = images;
  cursor_ = 0;
  current_ = images_.empty() ? std::string() : images_[0];
  // An empty folder leaves nothing to choose: no arrows, no controls.
  hasControls_ = hasControls && !images_.empty();
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right),
              b = static_cast<float>(bottom);
  const float cx = (l + r) / 2.0f;
  // Sliders on top, swatches below: the preview takes the height between them.
  const float swatch = static_cast<float>(static_cast<int>((r - l - 40.0f) / 6.0f));
  const float controlsTop = hasControls_ ? 96.0f : 0.0f;
  const float controlsBottom = hasControls_ ? swatch + 10.0f : 0.0f;
  // Worked for an editor 280 wide and 300 high with controls: swatch = int(240 / 6) = 40,
  // controlsTop = 96, controlsBottom = 50, side = min(200, 200, 300 - 96 - 50 - 8 = 146) = 146.
  // The 146-pixel box is then centred 96 + 73 + 4 = 173 below the top.
  const float side = std::min(200.0f, std::min(r - l - 80.0f, b - t - controlsTop - controlsBottom - 8.0f));
  // Without controls the box is centred vertically. With controls it sits 4 pixels under the
  // sliders.
  const float cy = hasControls_ ? t + controlsTop + side / 2.0f + 4.0f : (t + b) / 2.0f;
  box_ = GUI_Rect{static_cast<int>(cx - side / 2.0f), static_cast<int>(cy - side / 2.0f),
                  static_cast<int>(cx + side / 2.0f), static_cast<int>(cy + side / 2.0f)};
  preview_.SetSize(static_cast<float>(box_.Width()), static_cast<float>(box_.Height()));
  preview_.SetPosition((box_.left + box_.right) / 2.0f, (box_.top + box_.bottom) / 2.0f);
  if (!current_.empty()) preview_.SetTextureByName(current_);

  const float arrowsY = (box_.top + box_.bottom) / 2.0f;
  // The arrows get a raw glyph and no label key. The designer sets their userData to the editor's
  // index so that the shared static callbacks can tell the editors apart.
  previous_ = new GUI_ButtonText(&GUI_OL_BadgeLayerEditor::OnPrevious, std::string(), 0);
  previous_->SetRawLabel("<");
  previous_->SetRect(box_.left - 34.0f, arrowsY - 14.0f, box_.left - 4.0f, arrowsY + 14.0f);
  next_ = new GUI_ButtonText(&GUI_OL_BadgeLayerEditor::OnNext, std::string(), 0);
  next_->SetRawLabel(">");
  next_->SetRect(box_.right + 4.0f, arrowsY - 14.0f, box_.right + 34.0f, arrowsY + 14.0f);
  previous_->visible = next_->visible = !images_.empty();
  AddButton(previous_);
  AddButton(next_);

  if (hasControls_) {
    // The sliders start from the layer's current scale and offset, so the designer's preset crest
    // and inset show on them. Without a layer they start at 1 and 0.
    size_ = new GUI_OptionsSlider("BADGE_SIZE_SLIDER", layer ? layer->scale : 1.0f, &SliderChanged);
    // Size runs from a quarter to one and a quarter, and position from -0.5 to 0.5.
    size_->minimum = 0.25f;
    size_->maximum = 1.25f;
    size_->labelText = sizeLabel_;
    size_->SetRect(l + 20.0f, t + 4.0f, r - 20.0f, t + 4.0f + GUI_OptionsSlider::kHeight);
    AddChild(size_);
    position_ = new GUI_OptionsSlider("BADGE_POS_SLIDER", layer ? layer->offset : 0.0f, &SliderChanged);
    position_->minimum = -0.5f;
    position_->maximum = 0.5f;
    position_->labelText = positionLabel_;
    position_->SetRect(l + 20.0f, t + 48.0f, r - 20.0f, t + 48.0f + GUI_OptionsSlider::kHeight);
    AddChild(position_);
    for (int i = 0; i < 6; ++i) {
      auto* s =
          new GUI_OL_BadgeColor(this, kSwatches[i][0], kSwatches[i][1], kSwatches[i][2], kSwatches[i][3]);
      // The six swatches sit in a row starting 20 pixels in. Each is a `swatch`-sized square, and
      // the row sits 10 pixels below the preview box.
      const float x = l + 20.0f + swatch * i;
      s->SetRect(x, box_.bottom + 10.0f, x + swatch, box_.bottom + 10.0f + swatch);
      AddChild(s);
      swatches_.push_back(s);
    }
  }
}

// Without controls only the texture is copied, so the backdrop layer keeps whatever scale and
// offset it already has.
void GUI_OL_BadgeLayerEditor::Apply() {
  if (!layer_) return;
  layer_->texture = current_;
  if (hasControls_) {
    layer_->scale = size_->value;
    layer_->offset = position_->value;
  }
}

void GUI_OL_BadgeLayerEditor::SelectCurrent() {
  // A cursor past the end gives an empty texture. The preview sprite keeps its old texture then,
  // but Draw skips it because current_ is empty.
  current_ = cursor_ < images_.size() ? images_[cursor_] : std::string();
  if (!current_.empty()) preview_.SetTextureByName(current_);
  if (layer_) layer_->texture = current_;
  // UpdateBadge calls Apply on every editor, this one included, before redrawing the badge.
  if (g_badgeDesigner) g_badgeDesigner->UpdateBadge();
}

// With three images and the cursor on the last one (2), Step(1) finds 2 + 1 >= 3 and does nothing,
// while Step(-1) moves to 1 and reselects.
void GUI_OL_BadgeLayerEditor::Step(int delta) {
  if (images_.empty()) return;
  // No wrap-around: the ends of the list stop the arrows.
  if (delta < 0 && cursor_ == 0) return;
  if (delta > 0 && cursor_ + 1 >= images_.size()) return;
  // The cursor is cast through int so that a negative delta subtracts.
  cursor_ = static_cast<size_t>(static_cast<int>(cursor_) + delta);
  SelectCurrent();
}

int GUI_OL_BadgeLayerEditor::OnPrevious(int index) {
  // index is the editor position stored in each arrow's userData by the designer. Values outside 0
  // to 2 are ignored.
  if (g_badgeDesigner && index >= 0 && index < 3) g_badgeDesigner->Editor(index)->Step(-1);
  return 0;
}

int GUI_OL_BadgeLayerEditor::OnNext(int index) {
  if (g_badgeDesigner && index >= 0 && index < 3) g_badgeDesigner->Editor(index)->Step(1);
  return 0;
}

void GUI_OL_BadgeLayerEditor::Draw() {
  if (!visible) return;
  FlushAll();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  d3d.SetTexture(nullptr);
  d3d.DrawRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
               static_cast<float>(bottom), 0x08FFFFFFu);
  d3d.DrawRect(static_cast<float>(box_.left), static_cast<float>(box_.top), static_cast<float>(box_.right),
               static_cast<float>(box_.bottom), 0xFF000000u);
  if (!current_.empty()) {
    // The preview shows the layer in its colour.
    if (layer_) preview_.SetColour(layer_->alpha, layer_->red, layer_->green, layer_->blue);
    preview_.DrawDirect();
  }
  d3d.SetTexture(nullptr);
  d3d.DrawRectOutline(platform::Rect{box_.left, box_.top, box_.right, box_.bottom}, TextColour());
  // With no images, the translated notice is printed dimmed inside the empty black box in place of
  // a picture.
  if (images_.empty()) {
    UseFont();
    GetTextRenderer().PrintString(emptyText_, box_.left + 10.0f, box_.top + 10.0f, box_.Width() - 20.0f,
                                  DimTextColour());
    FlushAll();
  }
  // Children (sliders and swatches) are drawn before the buttons, so the arrows come out on top.
  DrawChildren();
  FlushAll();
  DrawButtons();
  FlushAll();
}

// ---------------------------------------------------------------------------
// Designer

GUI_OL_BadgeDesigner* OpenBadgeDesignerWindow() { return g_badgeDesigner; }

// Any open designer is deleted first. The new one then puts itself in g_badgeDesigner; the old
// one's destructor cleared the pointer only because it still pointed at itself.
GUI_OL_BadgeDesigner* OpenBadgeDesigner() {
  delete g_badgeDesigner;
  return new GUI_OL_BadgeDesigner();
}

GUI_OL_BadgeDesigner::GUI_OL_BadgeDesigner() : GUI_Dialog(true) {
  // Set first so that the SelectCurrent calls at the end of this constructor can already reach
  // UpdateBadge.
  g_badgeDesigner = this;
  RegisterOnlineTextureFolders();
  SetSize(kWidth, kHeight);
  CentreOnScreen();
  SetModal(true);
  SetTranslatedTitle("OL_BADGE_DESIGNER_TITLE");
  LayoutTitleBar();
  drawButtons = false;
  const GUI_Rect c = GetClientRect();
  const float L = static_cast<float>(c.left), T = static_cast<float>(c.top), R = static_cast<float>(c.right);
  // L, T and R are client coordinates, while C and OT come from the whole dialog, so the badge is
  // centred on the dialog and hangs from its outer top.
  const float C = (left + right) / 2.0f;
  const float OT = static_cast<float>(top);

  // The client width less 20 is split three ways, leaving 10 pixels at each side. The editors span
  // 300 to 600 below the client top.
  const int editorWidth = (c.Width() - 20) / 3;
  for (int i = 0; i < 3; ++i) {
    editors_[i] = new GUI_OL_BadgeLayerEditor();
    const float x = L + 10.0f + static_cast<float>(editorWidth * i);
    editors_[i]->SetRect(x, T + 300.0f, x + editorWidth, T + 600.0f);
    AddChild(editors_[i]);
  }
  badge_ = new GUI_RegimentBadge();
  badge_->SetRect(C - 128.0f, OT + 20.0f, C + 128.0f, OT + 276.0f);
  AddChild(badge_);
  // A first badge that reads at a glance: a gold crest with a small blue inset below its
  // centre on the plain backdrop (white layers on white would show nothing).
  layers_[1].scale = 0.8f;
  layers_[1].red = 222, layers_[1].green = 189, layers_[1].blue = 90;
  layers_[2].scale = 0.35f;
  layers_[2].offset = 0.2f;
  layers_[2].red = 1, layers_[2].green = 38, layers_[2].blue = 119;
  for (int i = 0; i < 3; ++i) {
    // Setup runs after the presets above so that the sliders open on them. The backdrop (index 0)
    // gets no sliders or swatches.
    editors_[i]->Setup(&layers_[i], BadgeLayerImages(i), i > 0);
    // This is the index that OnPrevious and OnNext use to pick the editor.
    editors_[i]->PreviousButton()->userData = static_cast<uint32_t>(i);
    editors_[i]->NextButton()->userData = static_cast<uint32_t>(i);
  }
  badge_->SetLayers(layers_);
  // The picture is drawn at the full badge image size, centred where the badge is: 148 below the
  // outer top, the middle of the 256-high badge that starts 20 down.
  pictureSprite_.SetSize(static_cast<float>(kBadgeImageSize), static_cast<float>(kBadgeImageSize));
  pictureSprite_.SetPosition(C, OT + 148.0f);

  const float badgeCentre = OT + 148.0f;
  browse_ = new GUI_ButtonText(&GUI_OL_BadgeDesigner::OnBrowse, "BADGE_EDIT_BROWSE", 0);
  browse_->SetTooltip("BADGE_EDIT_BROWSE_TT", 60);
  browse_->SetRect(C + 128.0f + 50.0f, badgeCentre - 10.0f, R - 20.0f, badgeCentre + 15.0f);
  AddButton(browse_);
  save_ = new GUI_ButtonText(&GUI_OL_BadgeDesigner::OnSave, "BADGE_EDIT_SAVE", 0);
  save_->SetTooltip("BADGE_EDIT_SAVE_TT", 60);
  save_->SetRect(L + 20.0f, badgeCentre - 10.0f, C - 128.0f - 50.0f, badgeCentre + 15.0f);
  AddButton(save_);
  content_ = GetTranslation("OL_BADGE_DESIGNER_CONTENT");
  hint_ = GetTranslation("OL_BADGE_DESIGNER_LOCTIP");
  // Puts each editor's first image into its layer and builds the first badge through UpdateBadge.
  for (GUI_OL_BadgeLayerEditor* editor : editors_) editor->SelectCurrent();
}

// The picture sprite is a member, not a child, so it is shifted here by hand.
void GUI_OL_BadgeDesigner::OnMoved(int dx, int dy) {
  pictureSprite_.MoveBy(static_cast<float>(dx), static_cast<float>(dy));
}

GUI_OL_BadgeDesigner::~GUI_OL_BadgeDesigner() {
  // The upload lambda holds its own share of the result bool, so it never writes into freed memory
  // after this dialog is gone.
  if (job_) GetThreadManager().Stop(job_);
  if (g_badgeDesigner == this) g_badgeDesigner = nullptr;
}

// This is also the way back from a picture: it shows the badge again and makes Save compose the
// layers.
void GUI_OL_BadgeDesigner::UpdateBadge() {
  for (GUI_OL_BadgeLayerEditor* editor : editors_)
    if (editor) editor->Apply();
  if (!badge_) return;
  badge_->SetLayers(layers_);
  badge_->visible = true;
  showLayers_ = true;
}

void GUI_OL_BadgeDesigner::ShowPicture(const std::string& textureName) {
  // The sprite loads by name from the texture folders, so a name with directory parts is refused,
  // and an empty one changes nothing.
  if (textureName.empty() || !IsPlainFileName(textureName)) return;
  picture_ = textureName;
  pictureSprite_.SetTextureByName(textureName);
  showLayers_ = false;
  badge_->visible = false;
}

bool GUI_OL_BadgeDesigner::WriteBadgeImage(const std::string& path) {
  D3DEngine& d3d = GetRenderDevice();
  // With no device nothing can be drawn, so this fails before the old file is touched.
  if (!d3d.Device()) return false;
  // A fresh target each time: it may not have survived a device reset.
  d3d.DeleteTexture(kComposeTarget);
  d3d.CreateRenderTarget(kComposeTarget, kBadgeImageSize, kBadgeImageSize, platform::Format::X8R8G8B8);
  FlushAll();
  d3d.BeginScene();
  // The screen's target is remembered so that it is put back on the failing path as well as the
  // succeeding one.
  d3d.RememberRenderTarget();
  if (!d3d.SetRenderTarget(kComposeTarget)) {
    LogError("Failed to set render target");
    d3d.RestoreRenderTarget();
    d3d.EndScene();
    return false;
  }
  // Cleared to opaque black, the colour Draw puts behind the badge, so transparent parts look the
  // same in the file as on screen.
  d3d.ClearTarget(0xFF000000u);
  d3d.SetNormalBlend();
  const float s = static_cast<float>(kBadgeImageSize);
  if (showLayers_) {
    // The on-screen badge is stretched to fill the target for this one draw and then put back at
    // its saved rect, leaving the dialog layout unchanged.
    const int l = badge_->left, t = badge_->top, r = badge_->right, b = badge_->bottom;
    badge_->SetRect(0.0f, 0.0f, s, s);
    badge_->Draw();
    badge_->SetRect(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r),
                    static_cast<float>(b));
  } else {
    // A local sprite is used because pictureSprite_ is placed in screen coordinates, not target
    // coordinates.
    CTexturedSprite picture;
    picture.SetTextureByName(picture_);
    picture.SetSize(s, s);
    picture.SetPosition(s / 2.0f, s / 2.0f);
    picture.DrawDirect();
  }
  FlushAll();
  d3d.SetTexture(nullptr);
  d3d.RestoreRenderTarget();
  d3d.EndScene();
  // Back on the screen's target, the viewport is set to cover it in full again.
  d3d.SetFullViewport();

  // Written beside the badge, checked, then put in its place in one step.
  const std::string part = path + ".part";
  // A leftover .part file is removed first so that a stale file cannot pass the check below.
  std::remove(part.c_str());
  const platform::Rect rect{0, 0, kBadgeImageSize, kBadgeImageSize};
  d3d.SaveTextureImage(kComposeTarget, part.c_str(), platform::ImageFileFormat::JPG, &rect);
  std::string bytes;
  // The saved image is read back whole, up to the binary reply cap. The temporary file is then
  // removed, and only these bytes go on to the badge path.
  ReadLocalFile(part, bytes, ReplyCap(ReplyKind::kBinary));
  std::remove(part.c_str());
  // A JPEG file starts with FF D8. A shorter or differently starting file means the save failed,
  // and the old badge file is left as it was.
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8) {
    LogErrorF("The regiment badge could not be written to %s", path.c_str());
    return false;
  }
  return WriteFileAtomic(path, bytes);
}

bool GUI_OL_BadgeDesigner::Save() {
  const std::string path = OwnBadgePath();
  if (!WriteBadgeImage(path)) return false;
  // Every sprite showing the badge shows the new file.
  RegisterOnlineTextureFolders();
  ReloadTexture(kOwnBadgeName);
  // Open profile and inbox windows redraw the badge; either window may be closed.
  if (GUI_OL_Window* profile = OpenProfileWindowDialog()) profile->RefreshBadge();
  if (GUI_OL_Messages* inbox = OpenInbox()) inbox->RefreshProfile();
  // The save counts as done even when no upload starts: one is already running, the runner is
  // busy, or there is no user name file.
  if (job_ || GetThreadManager().Busy() || !UserNameFileExists()) return true;
  // The worker writes into a shared bool rather than into the dialog, and Draw reads it later
  // through uploadResult_.
  auto ok = std::make_shared<bool>(false);
  job_ = GetThreadManager().StartThread(
      [ok, path](SIM_WorkerJob& job) {
        job.SetStep("PLEASEWAIT_UPLOADBADGE");
        *ok = GetInternet().UploadRegimentLogo(path);
      },
      "SaveBadgeThread");
  // The result is kept only when a thread started. With no job, OnSave reports the badge as saved
  // but not sent.
  if (job_) uploadResult_ = ok;
  return true;
}

// The chosen file arrives later through PictureChosen, which also goes through g_badgeDesigner.
int GUI_OL_BadgeDesigner::OnBrowse(int) {
  if (!g_badgeDesigner) return 0;
  RegisterOnlineTextureFolders();
  ShowOpenFileDialog(GetUserFolder(USERFOLDER_BITMAPS) + "/*.jpg", "OL_BADGEDESIGN_BROWSE_TITLE",
                     &PictureChosen);
  return 0;
}

int GUI_OL_BadgeDesigner::OnSave(int) {
  GUI_OL_BadgeDesigner* designer = g_badgeDesigner;
  if (!designer) return 0;
  if (!designer->Save()) {
    ShowMessage("ERROR_TITLE", GetTranslation("BADGE_NOT_SAVED"), GUI_Message::kStyleOK, nullptr);
    return 0;
  }
  // A set job_ means Save has just started an upload, so the message waits until Draw sees the
  // worker finish.
  if (designer->job_) {
    // Said when HQ has answered.
    designer->announce_ = true;
  } else {
    ShowMessage("BADGE_SAVED_TITLE",
                GetTranslation(UserNameFileExists() ? "BADGE_SAVED_NOT_SENT" : "BADGE_SAVED_SIGN_UP"),
                GUI_Message::kStyleOK, nullptr);
  }
  return 0;
}

void GUI_OL_BadgeDesigner::Draw() {
  // Polled every frame. Once the worker is done, the job is moved out of job_, which makes
  // Uploading() false, and handed to the thread manager's Stop.
  if (job_ && job_->Done()) {
    const std::shared_ptr<SIM_WorkerJob> job = std::move(job_);
    GetThreadManager().Stop(job);
    // Counts as uploaded only if the job was not cancelled and the worker set the shared bool to
    // true; a missing result counts as a failure.
    uploaded_ = !job->Cancelled() && uploadResult_ && *uploadResult_;
    if (!uploaded_) DebugLog("The regiment badge was kept here but not uploaded");
    uploadResult_.reset();
    if (announce_)
      ShowMessage("BADGE_SAVED_TITLE",
                  GetTranslation(uploaded_ ? "BADGE_SAVED_SENT" : "BADGE_SAVED_NOT_SENT"),
                  GUI_Message::kStyleOK, nullptr);
    announce_ = false;
  }
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DARK_CLIENT, 16.0f, 1.0f, true, static_cast<float>(c.left), static_cast<float>(c.top),
                 static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushSprites();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  d3d.SetTexture(nullptr);
  // Black backing under the badge area, the same colour WriteBadgeImage clears to.
  d3d.DrawRect(static_cast<float>(badge_->left), static_cast<float>(badge_->top),
               static_cast<float>(badge_->right), static_cast<float>(badge_->bottom), 0xFF000000u);
  // The picture is drawn here only in picture mode. In layer mode the badge child draws with the
  // other children.
  if (!showLayers_) pictureSprite_.DrawDirect();
  DrawButtons();
  FlushAll();
  DrawChildren();
  FlushAll();
  UseFont();
  TextRenderer& text = GetTextRenderer();
  if (text.IsInitialised()) {
    // The content text fills the space left of the badge and the hint fills the space right of it,
    // each kept 10 pixels from the edges.
    text.PrintString(content_, c.left + 10.0f, c.top + 10.0f, badge_->left - c.left - 20.0f, TextColour());
    text.PrintString(hint_, badge_->right + 10.0f, c.top + 10.0f, c.right - badge_->right - 20.0f,
                     TextColour());
  }
  FlushAll();
}
