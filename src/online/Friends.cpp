/*
 * Implements the online friends feature: a process-wide list of friend names loaded from
 * downloaded web files, a scrolling dialog with one row per received invite, sent invite and
 * friend, and a modal dialog for inviting a new friend. A row button's static callback gets an
 * index, finds its row through StripOf and asks the open friends dialog to StartUpdate. That
 * starts a worker job whose RunUpdate calls the server, refreshes the files and fills a shared
 * result, and the dialog's Draw applies the result on the UI thread once the job reports done. The
 * add dialog follows the same job pattern and pushes its fresh rows into the friends dialog if one
 * is open. Each dialog registers itself in a file-scope pointer, which static callbacks use to
 * reach it and which its destructor clears.
 */
#include "online/Friends.h"

#include <algorithm>

#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Singletons.h"
#include "engine/Spreadsheet.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Tokenizer.h"
#include "gui/Buttons.h"
#include "gui/GuiDraw.h"
#include "gui/MessageBox.h"
#include "gui/ScrollingWindow.h"
#include "gui/SharedTextures.h"
#include "gui/TextEditWindow.h"
#include "gui/WindowOrder.h"
#include "online/MessageDialogs.h"
#include "online/Messages.h"
#include "online/ProfileCompare.h"
#include "online/Server.h"
#include "online/ThreadManager.h"
#include "platform/Window.h"

using namespace gui_draw;

namespace {
// Set by the GUI_OL_Friends constructor and cleared by its destructor only while it still points
// at that instance.
GUI_OL_Friends* g_friendsDialog = nullptr;
// Same rule for GUI_OL_AddFriend; its static OnAdd reaches the dialog only through this pointer.
GUI_OL_AddFriend* g_addFriend = nullptr;

// Skips empty text and an uninitialised renderer, so callers may pass labels before fonts are
// ready.
void PrintText(const std::string& text, float x, float y, uint32_t colour) {
  TextRenderer& renderer = GetTextRenderer();
  if (text.empty() || !renderer.IsInitialised()) return;
  renderer.Print(0, text.c_str(), x, y, colour);
}

std::string WebFile(const char* name) { return GetUserFolder(USERFOLDER_WEB) + "/" + name; }

// The row whose button was clicked: the button's owner.
GUI_OL_FriendStrip* StripOf(int index) {
  GUI_OL_Friends* dialog = g_friendsDialog;
  if (!dialog || index < 0 || index >= static_cast<int>(dialog->Rows().size())) return nullptr;
  return dialog->Rows()[static_cast<size_t>(index)].get();
}
}  // namespace

// Skips the first comma-separated field, keeps the second, drops bytes below 32 and 127, then cuts
// to kMaxUserName bytes. For example "7,Bo\x01b" gives "Bob".
std::string ServerNameField(const std::string& line) {
  Tokenizer tok(line, ',');
  tok.Next();
  std::string name = tok.NextString();
  std::string out;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
  if (out.size() > SIM_Server::kMaxUserName) out.resize(SIM_Server::kMaxUserName);
  return out;
}

// One entry per spreadsheet line, in file order; duplicates and empty names are kept.
std::vector<std::string> ReadNameList(const std::string& file) {
  std::vector<std::string> names;
  for (const std::string& line : LoadSpreadsheet(file)) names.push_back(ServerNameField(line));
  return names;
}

// Removes duplicates, keeping each name's first occurrence. The list is built outside the lock, so
// the mutex is held only for the swap and readers see either the old list or the new one whole.
void SIM_FriendsList::LoadFrom(const std::string& file) {
  std::vector<std::string> names;
  for (const std::string& name : ReadNameList(file))
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::lock_guard<std::mutex> lock(mutex_);
  names_.swap(names);
}

bool SIM_FriendsList::IsFriend(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// Returns a copy under the lock so callers can iterate without holding the mutex.
std::vector<std::string> SIM_FriendsList::Names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return names_;
}

// One instance shared by the UI thread and worker jobs, hence the mutex in each member.
SIM_FriendsList& GetFriendsList() { return ProcessWide<SIM_FriendsList>(); }

void RefreshFriendsList() {
  // A failed or refused download keeps the previous file, which is read all the same.
  GetInternet().GetFriends();
  GetFriendsList().LoadFrom(WebFile("friends_list.txt"));
}

bool IsFriend(const std::string& name) { return GetFriendsList().IsFriend(name); }

// Invite rows come straight from the files on disk, but friends come from the in-memory list, so
// they reflect the last LoadFrom rather than the file.
FriendRows ReadFriendRows() {
  FriendRows rows;
  rows.received = ReadNameList(WebFile("invites_recvd.txt"));
  rows.sent = ReadNameList(WebFile("invites_sent.txt"));
  rows.friends = GetFriendsList().Names();
  return rows;
}

// Returns true after showing the sign-up message, meaning the caller must stop; returns false only
// when a stored, non-empty user name exists.
bool RefuseBeforeSignUp() {
  if (UserNameFileExists() && !ReadStoredUserName().empty()) return false;
  ShowMessage("OL_SIGN_UP_TITLE", GetTranslation("OL_SIGN_UP_FIRST"), GUI_Message::kStyleOK, nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Rows

GUI_OL_FriendStrip::GUI_OL_FriendStrip(const std::string& name, int kind) : name_(name), kind_(kind) {
  raisesOnClick = false;
  // shown_ holds the display form, while name_ keeps the raw name that is sent to the server.
  const std::string shownName = MessageDisplayText(name);
  struct Spec {
    const char* key;
    GUI_ButtonCallback callback;
  };
  std::vector<Spec> specs;
  // The kind picks the buttons: three for a friend, one for a sent invite, and two for anything
  // else, so any unknown kind is treated as received.
  if (kind == kFriend) {
    shown_ = shownName;
    specs = {{"FRIEND_DELETE", OnDelete}, {"FRIEND_COMPARE", OnCompare}, {"FRIEND_MESSAGE", OnMessage}};
  } else if (kind == kSent) {
    shown_ = GetTranslation("FRIEND_PREFIX_SENT") + " " + shownName;
    specs = {{"FRIEND_CANCEL", OnCancel}};
  } else {
    shown_ = GetTranslation("FRIEND_PREFIX_RECVD") + " " + shownName;
    specs = {{"FRIEND_ACCEPT", OnAccept}, {"FRIEND_REJECT", OnReject}};
  }
  // buttons_ keeps the buttons in creation order so LayoutButtons can place them by index.
  for (const Spec& spec : specs) {
    auto* button = new GUI_ButtonText(spec.callback, spec.key, 0);
    AddButton(button);
    buttons_.push_back(button);
  }
}

GUI_OL_FriendStrip::~GUI_OL_FriendStrip() = default;

// Overridden so the buttons follow every move or resize of the row.
void GUI_OL_FriendStrip::SetRect(float l, float t, float r, float b) {
  GUI_WindowBase::SetRect(l, t, r, b);
  LayoutButtons();
}

// Buttons sit 27 to 47 px below the inset top. For friends each width is floored: r-l=298 gives
// (298-10)/3=96, placing buttons at l+5, l+101 and l+197, ending at l+293. Received rows split at
// the centre with a 10 px gap.
void GUI_OL_FriendStrip::LayoutButtons() {
  const float l = left + 2.0f, t = top + 2.0f, r = right - 2.0f;
  const float y0 = t + 27.0f, y1 = t + 47.0f;
  if (kind_ == kFriend && buttons_.size() == 3) {
    const float w = static_cast<float>(static_cast<int>(r - l - 10.0f) / 3);
    for (size_t i = 0; i < 3; ++i) buttons_[i]->SetRect(l + 5.0f + w * i, y0, l + 5.0f + w * (i + 1), y1);
  } else if (kind_ == kSent && buttons_.size() == 1) {
    buttons_[0]->SetRect(l + 5.0f, y0, l + 105.0f, y1);
  } else if (buttons_.size() == 2) {
    const float centre = (left + right) / 2.0f;
    buttons_[0]->SetRect(l + 5.0f, y0, centre - 5.0f, y1);
    buttons_[1]->SetRect(centre + 5.0f, y0, r - 5.0f, y1);
  }
}

void GUI_OL_FriendStrip::Draw() {
  if (!visible) return;
  const float l = left + 2.0f, t = top + 2.0f, r = right - 2.0f, b = bottom - 2.0f;
  FlushAll();
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  // Hovered rows are drawn lighter: level 56 gives fill 0xFF383838, and 32 gives 0xFF202020.
  const int level = HitTest(MouseX(), MouseY()) ? 56 : 32;
  const uint32_t fill = 0xFF000000u | (level << 16) | (level << 8) | level;
  d3d.SetTexture(nullptr);
  d3d.DrawRect(l, t, r, b, fill);
  d3d.SetTexture(nullptr);
  d3d.DrawRectOutline(platform::Rect{static_cast<int32_t>(l), static_cast<int32_t>(t),
                                     static_cast<int32_t>(r), static_cast<int32_t>(b)},
                      0xFF646464u);
  UseFont();
  PrintText(shown_, l + 10.0f, t + 3.0f, TextColour());
  // Drawn after the background and label so the row's buttons appear on top.
  GUI_WindowBase::Draw();
}

// Accept, Reject, Delete and Cancel all return 0 whether or not StartUpdate managed to start a
// job.
int GUI_OL_FriendStrip::OnAccept(int index) {
  if (GUI_OL_FriendStrip* strip = StripOf(index)) g_friendsDialog->StartUpdate(kFriendAccept, strip->Name());
  return 0;
}
int GUI_OL_FriendStrip::OnReject(int index) {
  if (GUI_OL_FriendStrip* strip = StripOf(index)) g_friendsDialog->StartUpdate(kFriendReject, strip->Name());
  return 0;
}
int GUI_OL_FriendStrip::OnDelete(int index) {
  if (GUI_OL_FriendStrip* strip = StripOf(index)) g_friendsDialog->StartUpdate(kFriendDelete, strip->Name());
  return 0;
}
int GUI_OL_FriendStrip::OnCancel(int index) {
  if (GUI_OL_FriendStrip* strip = StripOf(index)) g_friendsDialog->StartUpdate(kFriendCancel, strip->Name());
  return 0;
}
// The send dialog takes the name in Windows-1252, so the stored UTF-8 name is converted first.
int GUI_OL_FriendStrip::OnMessage(int index) {
  GUI_OL_FriendStrip* strip = StripOf(index);
  if (!strip || RefuseBeforeSignUp()) return 0;
  ShowSendMessage(platform::Utf8ToWindows1252(strip->Name().c_str()));
  return 0;
}
int GUI_OL_FriendStrip::OnCompare(int index) {
  GUI_OL_FriendStrip* strip = StripOf(index);
  if (!strip || RefuseBeforeSignUp()) return 0;
  OpenProfileComparison(strip->Name());
  return 0;
}

// ---------------------------------------------------------------------------
// Friends dialog

GUI_OL_Friends* OpenFriendsDialogWindow() { return g_friendsDialog; }

// Deleting first lets the old destructor clear g_friendsDialog before the new constructor
// registers itself. Rows are built on the first Draw, because Layout only sets rebuildRows_.
GUI_OL_Friends* OpenFriendsDialog(float left, float top, float right, float bottom) {
  delete g_friendsDialog;
  auto* dialog = new GUI_OL_Friends();
  dialog->Layout(left, top, right, bottom);
  return dialog;
}

GUI_OL_Friends::GUI_OL_Friends() : GUI_Dialog(false) {
  g_friendsDialog = this;
  scrollBar_ = new GUI_ScrollingWindow(GUI_ScrollingWindow::kVertical);
  AddChild(scrollBar_);
  add_ = new GUI_ButtonText(&GUI_OL_Friends::OnAdd, "FRIEND_ADD", 0);
  add_->SetTooltip("FRIEND_ADD_TT", 30);
  AddButton(add_);
}

// Stops any running job, then detaches the rows before rows_ destroys them, so the window does not
// keep pointers to freed children.
GUI_OL_Friends::~GUI_OL_Friends() {
  if (job_) GetThreadManager().Stop(job_);
  for (auto& row : rows_) RemoveChild(row.get());
  rows_.clear();
  if (g_friendsDialog == this) g_friendsDialog = nullptr;
}

void GUI_OL_Friends::Layout(float l, float t, float r, float b) {
  SetRect(l, t, r, b);
  // Room under the title for the add button.
  topBorder = 6.0f + 30.0f;
  // Titled once it has its width: the title is cut to fit the bar.
  SetTranslatedTitle("OL_FRIENDS_TITLE");
  // The client rect is valid only after SetRect and the border change above. listArea_ stops 13 px
  // above the client bottom and clips the rows.
  const GUI_Rect c = GetClientRect();
  listArea_ = c;
  listArea_.bottom = c.bottom - 13;
  // The add button sits in the 30 px added to the top border, above the client area.
  add_->SetRect(c.left + 10.0f, c.top - 28.0f, c.right - 10.0f, c.top - 4.0f);
  scrollBar_->SetRect(c.right - 30.0f, c.top + 15.0f, c.right - 10.0f, c.bottom - 15.0f);
  rebuildRows_ = true;
}

void GUI_OL_Friends::RebuildRows() { SetRows(ReadFriendRows()); }

// Rows are ordered received, sent, friends. Every button in row i gets userData i, which StripOf
// relies on.
void GUI_OL_Friends::SetRows(const FriendRows& rows) {
  for (auto& row : rows_) RemoveChild(row.get());
  rows_.clear();
  for (const std::string& name : rows.received)
    rows_.push_back(std::make_unique<GUI_OL_FriendStrip>(name, GUI_OL_FriendStrip::kReceived));
  for (const std::string& name : rows.sent)
    rows_.push_back(std::make_unique<GUI_OL_FriendStrip>(name, GUI_OL_FriendStrip::kSent));
  for (const std::string& name : rows.friends)
    rows_.push_back(std::make_unique<GUI_OL_FriendStrip>(name, GUI_OL_FriendStrip::kFriend));
  for (size_t i = 0; i < rows_.size(); ++i)
    for (GUI_ButtonText* button : rows_[i]->RowButtons()) button->userData = static_cast<uint32_t>(i);
  LayoutRows();
}

// Detaches every row, then re-adds only rows from the scroll position onward that start above the
// client bottom. visibleRows counts rows ending more than 20 px above the bottom. For example, 10
// rows with 4 counted give a maximum scroll of 6.
void GUI_OL_Friends::LayoutRows() {
  for (auto& row : rows_) {
    if (row->ParentWindow() == this) RemoveChild(row.get());
    row->visible = false;
  }
  const GUI_Rect c = GetClientRect();
  const int first = scrollBar_->Position();
  float y = c.top + 17.0f;
  int visibleRows = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (static_cast<int>(i) < first || y >= c.bottom) continue;
    GUI_OL_FriendStrip* row = rows_[i].get();
    row->SetRect(c.left + 17.0f, y, c.right - 32.0f, y + GUI_OL_FriendStrip::kHeight);
    row->visible = true;
    AddChild(row);
    y += GUI_OL_FriendStrip::kHeight;
    if (y < c.bottom - 20) ++visibleRows;
  }
  const int total = static_cast<int>(rows_.size());
  const int maximum = std::max(0, total - visibleRows);
  scrollBar_->SetRange(static_cast<float>(total), static_cast<float>(std::max(1, visibleRows)), maximum);
  // Cleared so that Draw does not redo the layout every frame.
  scrollBar_->changed = false;
}

void GUI_OL_Friends::OnWheelUp() { scrollBar_->ScrollBy(-1); }
void GUI_OL_Friends::OnWheelDown() { scrollBar_->ScrollBy(1); }

int GUI_OL_Friends::OnAdd(int) {
  if (RefuseBeforeSignUp()) return 0;
  ShowAddFriendDialog();
  return 0;
}

// Writes only into out: sent marks that the server was asked, accepted holds its answer and
// message its text. An unknown action skips the server call but still refreshes. Cancellation is
// checked only after the server call, and a cancelled run leaves rows empty.
void GUI_OL_Friends::RunUpdate(int action, const std::string& name, UpdateResult& out,
                               const SIM_WorkerJob* job) {
  SIM_Server& server = GetInternet();
  if (job) job->SetStep("PLEASEWAIT_UPDATEFRIENDS");
  switch (action) {
    case kFriendAccept:
      out.sent = true;
      out.accepted = server.AcceptFriendshipInvite(name, out.message);
      break;
    case kFriendReject:
      out.sent = true;
      out.accepted = server.RejectFriendshipInvite(name, out.message);
      break;
    case kFriendDelete:
      out.sent = true;
      out.accepted = server.DeleteFriend(name, out.message);
      break;
    case kFriendCancel:
      out.sent = true;
      out.accepted = server.DeleteFriendshipInvite(name, out.message);
      break;
    default:
      break;
  }
  if (job && job->Cancelled()) return;
  if (job) job->SetStep("PLEASEWAIT_GETFRIENDS");
  RefreshFriendsList();
  if (job) job->SetStep("PLEASEWAIT_GETINVITES");
  server.GetInvitesSent();
  server.GetInvitesReceived();
  out.rows = ReadFriendRows();
}

// Records the pending action even when it returns false, which happens while a job runs or when no
// thread could start. The lambda captures the shared result and copies of action and name, not the
// dialog, and the destructor stops the job.
bool GUI_OL_Friends::StartUpdate(int action, const std::string& name) {
  pendingAction_ = action;
  pendingName_ = name;
  if (job_ || GetThreadManager().Busy()) return false;
  auto result = std::make_shared<UpdateResult>();
  job_ = GetThreadManager().StartThread(
      [result, action, name](SIM_WorkerJob& job) { RunUpdate(action, name, *result, &job); },
      "UpdateFriendsThread");
  if (!job_) return false;
  result_ = result;
  return true;
}

void GUI_OL_Friends::Draw() {
  // The job and result are moved out, so each completion is handled once. A cancelled job's result
  // is dropped, and an error box appears only when the server answered no. Any pending rebuild is
  // also dropped.
  if (job_ && job_->Done()) {
    const std::shared_ptr<SIM_WorkerJob> job = std::move(job_);
    GetThreadManager().Stop(job);
    std::shared_ptr<UpdateResult> result = std::move(result_);
    pendingAction_ = kFriendNone;
    if (job->Cancelled()) result.reset();
    if (result && result->sent && !result->accepted) {
      DebugLogF("Friends request refused: %.200s", result->message.c_str());
      ShowMessage("ERROR_TITLE", MessageDisplayText(result->message), GUI_Message::kStyleOK, nullptr);
    }
    if (result) SetRows(result->rows);
    rebuildRows_ = false;
  }
  // The first Draw after Layout reads the rows synchronously from the files.
  if (rebuildRows_) {
    RebuildRows();
    rebuildRows_ = false;
  }
  if (scrollBar_->changed) LayoutRows();
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DARK_CLIENT, 32.0f, 1.0f, true, static_cast<float>(c.left), static_cast<float>(c.top),
                 static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushSprites();
  // Placeholder text is shown when there are no rows at all.
  if (rows_.empty()) {
    UseFont();
    GetTextRenderer().PrintString(GetTranslation("FRIEND_NONE"), c.left + 17.0f, c.top + 17.0f,
                                  c.Width() - 50.0f, DimTextColour());
    FlushAll();
  }
  D3DEngine& d3d = GetRenderDevice();
  FlushAll();
  // The viewport clips a partly visible last row at the bottom of listArea_.
  d3d.SetViewport(listArea_.left, listArea_.top, listArea_.right, listArea_.bottom);
  UseFont();
  DrawChildren();
  FlushAll();
  d3d.SetFullViewport();
}

// ---------------------------------------------------------------------------
// Add a friend

GUI_OL_AddFriend* OpenAddFriendDialog() { return g_addFriend; }

// Replaces any open add dialog; the constructor registers the new one.
GUI_OL_AddFriend* ShowAddFriendDialog() {
  delete g_addFriend;
  return new GUI_OL_AddFriend();
}

GUI_OL_AddFriend::GUI_OL_AddFriend() : GUI_Dialog(true) {
  g_addFriend = this;
  SetModal(true);
  bottomBorder += 34.0f;
  // The height is the two borders plus 48 px of client area. The extra 34 px of bottom border
  // holds the button, which is placed 6 to 32 px below the client bottom.
  SetSize(460.0f, topBorder + bottomBorder + 48.0f);
  CentreOnScreen();
  SetTranslatedTitle("ADD_FRIEND_TITLE");
  LayoutTitleBar();
  const GUI_Rect c = GetClientRect();
  label_ = GetTranslation("ADD_FRIEND_USERNAME");
  // Input is limited to kMaxUserName characters and file-name-safe characters.
  name_ = new GUI_TextEditWindow(std::string(), static_cast<int>(SIM_Server::kMaxUserName));
  name_->fileNameSafe = true;
  name_->SetRect(c.left + 130.0f, c.top + 10.0f, c.right - 10.0f, c.top + 36.0f);
  AddChild(name_);
  button_ = new GUI_ButtonText(&GUI_OL_AddFriend::OnAdd, "ADD_FRIEND_BUTTON", 0);
  button_->SetRect(c.right - 180.0f, c.bottom + 6.0f, static_cast<float>(c.right), c.bottom + 32.0f);
  AddButton(button_);
  name_->SetFocus();
}

GUI_OL_AddFriend::~GUI_OL_AddFriend() {
  if (job_) GetThreadManager().Stop(job_);
  if (g_addFriend == this) g_addFriend = nullptr;
}

// Refreshes the lists only after a successful invite, but always reads the rows, so a failed
// invite still returns the current lists from disk.
void GUI_OL_AddFriend::RunAdd(const std::string& target, AddResult& out, const SIM_WorkerJob* job) {
  if (job) job->SetStep("PLEASEWAIT_ADDFRIEND");
  out.invited = GetInternet().InviteFriend(target, out.message);
  if (job && job->Cancelled()) return;
  if (out.invited) {
    RefreshFriendsList();
    GetInternet().GetInvitesSent();
    GetInternet().GetInvitesReceived();
  }
  out.rows = ReadFriendRows();
}

// Ignored while a job runs. Only spaces are trimmed, so "  Ann " becomes "Ann" and all spaces
// become empty. The name is converted to UTF-8 before the plain-name check, which the empty string
// must also pass.
int GUI_OL_AddFriend::OnAdd(int) {
  GUI_OL_AddFriend* dialog = g_addFriend;
  if (!dialog || dialog->Busy() || GetThreadManager().Busy()) return 0;
  std::string target = dialog->name_->GetText();
  const size_t first = target.find_first_not_of(' ');
  target = first == std::string::npos ? std::string()
                                      : target.substr(first, target.find_last_not_of(' ') - first + 1);
  target = Windows1252ToUtf8(target);
  if (!IsPlainFileName(target, SIM_Server::kMaxUserName)) {
    ShowMessage("ERROR_TITLE", GetTranslation("ADD_FRIEND_BAD_NAME"), GUI_Message::kStyleOK, nullptr);
    return 0;
  }
  auto result = std::make_shared<AddResult>();
  dialog->job_ = GetThreadManager().StartThread(
      [result, target](SIM_WorkerJob& job) { RunAdd(target, *result, &job); }, "AddFriendThread");
  if (dialog->job_) dialog->result_ = result;
  return 0;
}

// When not cancelled, the friends dialog gets the new rows either way. On failure this dialog
// stays open with the error; on success it is deleted later rather than during its own Draw.
void GUI_OL_AddFriend::Draw() {
  if (job_ && job_->Done()) {
    const std::shared_ptr<SIM_WorkerJob> job = std::move(job_);
    GetThreadManager().Stop(job);
    std::shared_ptr<AddResult> result = std::move(result_);
    // Cancelled: nothing is known of the invitation; the dialog stays for another try.
    if (!job->Cancelled()) {
      if (GUI_OL_Friends* friends = g_friendsDialog) friends->SetRows(result->rows);
      if (!result->invited)
        ShowMessage("ERROR_TITLE", MessageDisplayText(result->message), GUI_Message::kStyleOK, nullptr);
      else
        GetWindowOrder().DeleteLater(this);
    }
  }
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, GUI_Dialog::kFrameSize, 1.0f, true, static_cast<float>(c.left),
                 static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushSprites();
  UseFont();
  // The label sits left of the edit box, which starts at client left + 130.
  PrintText(label_, c.left + 10.0f, c.top + 12.0f, DimTextColour());
  FlushAll();
  DrawChildren();
  FlushAll();
}
