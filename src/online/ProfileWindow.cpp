/*
 * Builds the profile window, where the player edits the user, general and regiment names and sees
 * rank, experience and badge. At most one instance is tracked in g_profileWindow, and the static
 * button callbacks act through it. An edit enables Save. OnSaveChanges checks the names, converts
 * them to UTF-8 and sends them on a worker job. Draw polls that job every frame: only an accepted
 * save is stored and refreshes the inbox and the online screen, while a refusal or a cancellation
 * keeps the typed names marked as changed. FloatOverDialogs turns the window into a closable popup
 * that deletes itself after a successful save.
 */
#include "online/ProfileWindow.h"

#include "app/Tutorial.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/MathHelpers.h"
#include "engine/Random.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/Buttons.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/SharedTextures.h"
#include "gui/TextEditWindow.h"
#include "gui/WindowOrder.h"
#include "online/BadgeDesigner.h"
#include "online/GUI_Online.h"
#include "online/MessageDialogs.h"
#include "online/Messages.h"
#include "online/PlayerProfile.h"
#include "online/Server.h"
#include "online/ThreadManager.h"
#include "platform/Window.h"

using namespace gui_draw;

namespace {
// The constructor sets this pointer, and the destructor clears it only while it still points at
// that window.
GUI_OL_Window* g_profileWindow = nullptr;

// Nothing is printed for empty text or before the renderer is initialised.
void PrintAt(int alignment, const std::string& text, float x, float y, uint32_t colour, float width = 0.0f) {
  TextRenderer& renderer = GetTextRenderer();
  if (text.empty() || !renderer.IsInitialised()) return;
  renderer.Print(alignment, text.c_str(), x, y, colour, width);
}

// Only spaces are trimmed, so "  ab  " gives "ab" and a text of spaces only gives "".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A stored name as the field shows it ("notset" is no name yet).
std::string FieldText(const std::string& utf8) {
  // The stored names are UTF-8, while the edit fields hold the typed Windows-1252 bytes.
  if (utf8 == "notset") return std::string();
  return platform::Utf8ToWindows1252(utf8.c_str());
}

void DrawBox(const GUI_Rect& r) {
  DrawGUITexture(SHARED_DARK_CLIENT, 8.0f, 1.0f, true, static_cast<float>(r.left), static_cast<float>(r.top),
                 static_cast<float>(r.right), static_cast<float>(r.bottom));
}
}  // namespace

// draw is called exactly twice. For example, draws of 0.05 and 0.5 give "Sir <first> <last>", and
// draws of 0.5 and 0.2 give "<first> <last>-<last>". Passing the generator in lets a caller fix
// the outcome.
std::string MakeGeneralName(const std::function<float()>& draw) {
  std::string name;
  if (draw() < 0.1f) name = "Sir ";
  name += NextName(0) + " " + NextName(1);
  if (draw() < 0.25f) name += "-" + NextName(1);
  return name;
}

std::string MakeRegimentName() { return NextName(2); }

// Returns the strings key of the first check that fails, or "" when all pass. "notset" is refused
// because the profile uses it to mean "no name yet".
std::string CheckProfileNames(const std::string& user, const std::string& general,
                              const std::string& regiment) {
  if (user.empty()) return "OL_NAME_EMPTY";
  if (!IsPlainFileName(user, SIM_Server::kMaxUserName) || user == "notset") return "OL_NAME_UNSAFE";
  if (general.empty() || regiment.empty()) return "OL_NAMES_MISSING";
  return std::string();
}

GUI_OL_Window* OpenProfileWindowDialog() { return g_profileWindow; }

// Deleting the old window clears g_profileWindow through its destructor before the new constructor
// sets it again.
GUI_OL_Window* OpenProfileWindow(float left, float top) {
  delete g_profileWindow;
  return new GUI_OL_Window(left, top);
}

// The profile is reloaded from profile.ini before the fields are filled. Every position below is
// an offset from the client rectangle.
GUI_OL_Window::GUI_OL_Window(float l, float t) : GUI_Dialog(false) {
  g_profileWindow = this;
  SetRect(l, t, l + kWidth, t + kHeight);
  GetPlayerProfile().Load();
  SetTranslatedTitle("OL_TITLE");
  LayoutTitleBar();
  // The buttons lie on the client backdrop: Draw draws them after it.
  drawButtons = false;
  const GUI_Rect c = GetClientRect();
  const float L = static_cast<float>(c.left), T = static_cast<float>(c.top), R = static_cast<float>(c.right),
              B = static_cast<float>(c.bottom);
  // The Save button is centred on the whole window's left and right, not on the client rectangle.
  const float C = (left + right) / 2.0f;

  badge_.SetSize(200.0f, 200.0f);
  badge_.SetPosition(R - 110.0f, T + 110.0f);
  RefreshBadge();
  badgeArea_.SetRect(R - 210.0f, T + 10.0f, R - 10.0f, T + 210.0f);
  badgeArea_.SetName("PROFILE_BADGE");

  editBadge_ = new GUI_ButtonText(&GUI_OL_Window::OnEditBadge, "OL_EDITBADGE", 0);
  editBadge_->SetTooltip("OL_EDITBADGE_TT", 60);
  editBadge_->SetRect(R - 210.0f, T + 215.0f, R - 10.0f, T + 240.0f);
  AddButton(editBadge_);

  save_ = new GUI_ButtonText(&GUI_OL_Window::OnSaveChanges, "OL_SAVECHANGES", 0);
  save_->SetTooltip("OL_SAVECHANGES_TT", 60);
  save_->SetRect(C - 100.0f, B - 30.0f, C + 100.0f, B - 10.0f);
  save_->enabled = false;
  AddButton(save_);

  const char* labelKeys[3] = {"OL_USERNAME", "OL_GENERALNAME", "OL_REGIMENTNAME"};
  for (int i = 0; i < 3; ++i) {
    labels_[i] = GetTranslation(labelKeys[i]);
    fields_[i] = new GUI_TextEditWindow(std::string(), kMaxName);
    // The rows are 58 apart: field i spans T+30+58i to T+60+58i, and Draw prints its label at
    // T+10+58i, above the field.
    fields_[i]->SetRect(L + 10.0f, T + 30.0f + 58.0f * i, L + 410.0f, T + 60.0f + 58.0f * i);
    AddChild(fields_[i]);
  }
  // The user name names files and server addresses: no path characters.
  fields_[0]->fileNameSafe = true;
  fields_[1]->SetName("PROFILE_COMMANDER");

  randomGeneral_ = new GUI_ButtonText(&GUI_OL_Window::OnRandomGeneralName, "OL_RANDOM", 0);
  // The two Random buttons sit on the label lines of rows 1 and 2, in the right half of the field
  // width.
  randomGeneral_->SetRect(L + 210.0f, T + 10.0f + 58.0f, L + 410.0f, T + 30.0f + 58.0f);
  AddButton(randomGeneral_);
  randomRegiment_ = new GUI_ButtonText(&GUI_OL_Window::OnRandomRegimentName, "OL_RANDOM", 0);
  randomRegiment_->SetRect(L + 210.0f, T + 10.0f + 116.0f, L + 410.0f, T + 30.0f + 116.0f);
  AddButton(randomRegiment_);

  // Rank and experience side by side under the names, clear of the badge column.
  const int y = c.top + 10 + 58 * 3;
  rankBox_ = GUI_Rect{c.left + 10, y, c.left + 205, y + 30};
  xpBox_ = GUI_Rect{c.left + 215, y, c.left + 410, y + 30};
  rankArea_.SetRect(static_cast<float>(rankBox_.left), static_cast<float>(rankBox_.top),
                    static_cast<float>(rankBox_.right), static_cast<float>(rankBox_.bottom));
  rankArea_.SetName("PROFILE_RANK");
  rankLabel_ = GetTranslation("OL_RANK");
  xpLabel_ = GetTranslation("OL_EXPERIENCE");

  LoadFromProfile();
  for (GUI_TextEditWindow* field : fields_) field->changeCallback = &GUI_OL_Window::OnProfileFieldChanged;
  GetTutorial().Trigger("USER_PROFILE1");
}

// A save still running is stopped. The worker writes only into its own shared SaveResult, not into
// the window.
GUI_OL_Window::~GUI_OL_Window() {
  if (job_) GetThreadManager().Stop(job_);
  if (g_profileWindow == this) g_profileWindow = nullptr;
}

// The close button is added only once, even if this is called again.
void GUI_OL_Window::FloatOverDialogs() {
  overDialogs_ = true;
  closesOnEscape = true;
  if (!closeButton_) {
    closeButton_ = new GUI_CloseButton();
    AddButton(closeButton_);
  }
  BringToFront();
}

// The boxes, the badge sprite and the hit areas are not children, so they are moved here by hand:
// the boxes in whole pixels and the rest in floats.
void GUI_OL_Window::OnMoved(int dx, int dy) {
  const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
  for (GUI_Rect* box : {&rankBox_, &xpBox_}) {
    box->left += dx;
    box->right += dx;
    box->top += dy;
    box->bottom += dy;
  }
  badge_.MoveBy(fx, fy);
  for (GUI_BaseElement* area : {&badgeArea_, &rankArea_}) area->MoveTo(area->left + fx, area->top + fy);
}

void GUI_OL_Window::RefreshBadge() { badge_.SetTextureByName(OwnBadgeTexture()); }

// A rank outside 0..8 shows an empty value. Loading clears changed_ and disables Save.
void GUI_OL_Window::LoadFromProfile() {
  SIM_PlayerProfile& profile = GetPlayerProfile();
  fields_[0]->SetText(FieldText(profile.GetUserName()));
  fields_[1]->SetText(FieldText(profile.GetGeneralName()));
  fields_[2]->SetText(FieldText(profile.GetRegimentName()));
  rankValue_ = profile.GetRankName(profile.GetRank());
  xpValue_ = FormatThousands(profile.GetXp());
  changed_ = false;
  save_->enabled = false;
}

// Save stays disabled while a save job is running. Draw calls this again once the job is over.
void GUI_OL_Window::MarkChanged() {
  changed_ = true;
  save_->enabled = !Saving();
}

// The callbacks are static, so they reach the window only through g_profileWindow.
int GUI_OL_Window::OnProfileFieldChanged(int) {
  if (g_profileWindow) g_profileWindow->MarkChanged();
  return 0;
}

// Does nothing while a save is running, so the fields keep the names that were sent.
int GUI_OL_Window::OnRandomGeneralName(int) {
  GUI_OL_Window* w = g_profileWindow;
  if (!w || w->Saving()) return 0;
  // The suggestion is UTF-8, and the field holds Windows-1252.
  w->fields_[1]->SetText(platform::Utf8ToWindows1252(MakeGeneralName(RandomFloat).c_str()));
  w->MarkChanged();
  return 0;
}

int GUI_OL_Window::OnRandomRegimentName(int) {
  GUI_OL_Window* w = g_profileWindow;
  if (!w || w->Saving()) return 0;
  w->fields_[2]->SetText(platform::Utf8ToWindows1252(MakeRegimentName().c_str()));
  w->MarkChanged();
  return 0;
}

int GUI_OL_Window::OnEditBadge(int) {
  OpenBadgeDesigner();
  return 0;
}

// Does nothing without changes, while this window is saving or while the thread manager is busy.
// Trimming happens before the conversion, and a refusal is shown without sending anything.
int GUI_OL_Window::OnSaveChanges(int) {
  GUI_OL_Window* w = g_profileWindow;
  if (!w || !w->changed_ || w->Saving() || GetThreadManager().Busy()) return 0;
  const std::string user = Windows1252ToUtf8(Trim(w->fields_[0]->GetText()));
  const std::string general = Windows1252ToUtf8(Trim(w->fields_[1]->GetText()));
  const std::string regiment = Windows1252ToUtf8(Trim(w->fields_[2]->GetText()));
  const std::string refusal = CheckProfileNames(user, general, regiment);
  if (!refusal.empty()) {
    ShowMessage("ERROR_TITLE", GetTranslation(refusal), GUI_Message::kStyleOK, nullptr);
    return 0;
  }
  auto result = std::make_shared<SaveResult>();
  w->job_ = GetThreadManager().StartThread(
      [result, user, general, regiment](SIM_WorkerJob& job) {
        job.SetStep("PLEASEWAIT_SAVEPROFILE");
        result->accepted = GetInternet().UpdateProfile(user, general, regiment, result->why);
      },
      "save profile changes");
  // If no job started, nothing is marked, so Save stays enabled for another try.
  if (!w->job_) return 0;
  w->result_ = result;
  // The sent names are kept apart from the fields because the fields may change before the answer
  // arrives, and only the sent names may be stored.
  w->sentUser_ = user;
  w->sentGeneral_ = general;
  w->sentRegiment_ = regiment;
  w->changed_ = false;
  w->save_->enabled = false;
  return 0;
}

void GUI_OL_Window::Draw() {
  if (job_ && job_->Done()) {
    // Moving job_ out makes Saving() false from here on, so MarkChanged below can enable Save
    // again.
    const std::shared_ptr<SIM_WorkerJob> job = std::move(job_);
    GetThreadManager().Stop(job);
    std::shared_ptr<SaveResult> result = std::move(result_);
    if (job->Cancelled()) {
      // Cancelled: kept as not saved, to be saved again.
      MarkChanged();
    } else if (result->accepted) {
      // Only an accepted sign-up or change is kept.
      GetInternet().WriteStoredUserName(sentUser_);
      SIM_PlayerProfile& profile = GetPlayerProfile();
      profile.SetUserName(sentUser_);
      profile.SetGeneralName(sentGeneral_);
      profile.SetRegimentName(sentRegiment_);
      if (!profile.Save()) {
        ShowMessage("ERROR_TITLE", GetTranslation("OL_PROFILE_NOT_WRITTEN"), GUI_Message::kStyleOK, nullptr);
      } else {
        std::string text = GetTranslation("OL_PROFILE_SAVED");
        // Only the first "%s" is replaced; a translation without one is shown as it is.
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, MessageDisplayText(sentUser_));
        ShowMessage("OL_PROFILE_SAVED_TITLE", text, GUI_Message::kStyleOK, nullptr);
      }
      // A new name has its own friends and messages.
      if (GUI_OL_Messages* inbox = OpenInbox()) inbox->RefreshProfile();
      // Refreshes the online screen only when one is active.
      if (GUI_Online* screen = ActiveOnlineScreen()) screen->StartRefresh();
      // Opened to sign up before a post: signed up, the player goes back to the post.
      if (overDialogs_) GetWindowOrder().DeleteLater(this);
    } else {
      DebugLogF("Profile not saved: %.200s", result->why.c_str());
      ShowMessage("ERROR_TITLE", MessageDisplayText(result->why), GUI_Message::kStyleOK, nullptr);
      // The typed names stay in the fields, still to be saved.
      MarkChanged();
    }
  }
  // Draw order: the dialog, the client backdrop, the boxes, then the sprites flushed before the
  // text, the labels and values, the badge and its outline, and the buttons and children last so
  // they lie on top.
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, 32.0f, 1.0f, true, static_cast<float>(c.left),
                 static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  DrawBox(rankBox_);
  DrawBox(xpBox_);
  FlushSprites();
  UseFont();
  for (int i = 0; i < 3; ++i) PrintAt(0, labels_[i], c.left + 10.0f, c.top + 10.0f + 58.0f * i, TextColour());
  PrintAt(0, rankLabel_, rankBox_.left + 10.0f, rankBox_.top + 4.0f, TextColour());
  PrintAt(1, rankValue_, rankBox_.left, rankBox_.top + 4.0f, DimTextColour(), rankBox_.Width() - 10.0f);
  PrintAt(0, xpLabel_, xpBox_.left + 10.0f, xpBox_.top + 4.0f, TextColour());
  PrintAt(1, xpValue_, xpBox_.left, xpBox_.top + 4.0f, DimTextColour(), xpBox_.Width() - 10.0f);
  FlushAll();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  // Normal blending is set before the badge is drawn directly.
  badge_.DrawDirect();
  d3d.DrawRectOutline(
      platform::Rect{static_cast<int32_t>(badgeArea_.left), static_cast<int32_t>(badgeArea_.top),
                     static_cast<int32_t>(badgeArea_.right), static_cast<int32_t>(badgeArea_.bottom)},
      0xFF646464u);
  DrawButtons();
  DrawChildren();
  FlushAll();
}
