/*
 * Keeps a registry of live windows keyed by address, each with a serial from a global counter.
 * Every walk over a child list takes a snapshot of Refs, skips any child a callback deleted or
 * re-parented, and stops once its own window's Ref dies. The destructor unhooks the window from
 * the registry, the window order, its parent and the input manager's under-mouse pointer, and
 * deletes its children. Dragging hands the window to the cursor on BeginDrag, moves it with its
 * buttons and children each frame while the left button is held, and releases it after OnDrop.
 */
#include "gui/WindowBase.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "gui/Cursor.h"
#include "gui/GuiDraw.h"
#include "gui/WindowOrder.h"

namespace {
// Every live window with its serial. Walks over window lists check entries against
// it, because a callback may delete windows (even the walking one) mid-walk.
// Deliberately never destroyed: windows may outlive static destruction order.
std::unordered_map<const GUI_WindowBase*, uint64_t>& LiveWindows() {
  static auto* live = new std::unordered_map<const GUI_WindowBase*, uint64_t>();
  return *live;
}
// Serials only grow, so a window built at a freed address gets a new serial and older Refs to that
// address stay dead.
uint64_t g_nextSerial = 1;

// A copy of the list, so callbacks that add or remove children during a walk cannot invalidate the
// iteration.
std::vector<GUI_WindowBase::Ref> Snapshot(const std::vector<GUI_WindowBase*>& list) {
  std::vector<GUI_WindowBase::Ref> refs;
  refs.reserve(list.size());
  for (GUI_WindowBase* w : list) refs.push_back(w->MakeRef());
  return refs;
}
}  // namespace

// Presence alone is not enough (that is IsAlive): the serial must match too, or a new window at a
// reused address would pass.
bool GUI_WindowBase::Ref::Alive() const {
  if (!window) return false;
  auto it = LiveWindows().find(window);
  return it != LiveWindows().end() && it->second == serial;
}

bool GUI_WindowBase::IsAlive(const GUI_WindowBase* window) {
  return window && LiveWindows().count(window) != 0;
}

GUI_WindowBase::GUI_WindowBase() {
  serial_ = g_nextSerial++;
  LiveWindows()[this] = serial_;
}

GUI_WindowBase::~GUI_WindowBase() {
  // Erased first, so Refs to this window already read dead during the teardown steps that follow.
  LiveWindows().erase(this);
  GUI_WindowOrder& order = GetWindowOrder();
  if (pendingDeletion_) order.RemoveDeleteLater(this);
  Close();
  if (parentWindow_) parentWindow_->RemoveChild(this);
  ClearChildren();
  if (modal_) order.RemoveModal(this);
  // Nothing may keep pointing at a deleted window.
  GUI_InputManager& input = GetInputManager();
  if (input.WindowUnderMouse == this) input.WindowUnderMouse = nullptr;
}

void GUI_WindowBase::Open() {
  // Removing first makes Open on an open window move it to the top instead of listing it twice.
  Close();
  GetWindowOrder().AddOpen(this);
  open_ = true;
}

void GUI_WindowBase::Close() {
  if (!open_) return;
  GetWindowOrder().RemoveOpen(this);
  open_ = false;
}

void GUI_WindowBase::SetModal(bool on) {
  modal_ = on;
  if (on) {
    GetWindowOrder().AddModal(this);
  } else {
    GetWindowOrder().RemoveModal(this);
  }
}

void GUI_WindowBase::AddChild(GUI_WindowBase* child) {
  // Null and self are ignored; a child with another parent leaves that parent's list first, so it
  // is listed under one parent only.
  if (!child || child == this) return;
  if (child->parentWindow_) child->parentWindow_->RemoveChild(child);
  childWindows_.push_back(child);
  child->parentWindow_ = this;
}

void GUI_WindowBase::RemoveChild(GUI_WindowBase* child) {
  if (!child) return;
  if (child->parentWindow_ == this) child->parentWindow_ = nullptr;
  childWindows_.erase(std::remove(childWindows_.begin(), childWindows_.end(), child), childWindows_.end());
}

void GUI_WindowBase::ClearChildren() {
  while (!childWindows_.empty()) {
    GUI_WindowBase* child = childWindows_.front();
    delete child;  // its destructor leaves our list
    // A child that somehow stayed listed must not stop the loop.
    if (!childWindows_.empty() && childWindows_.front() == child) childWindows_.erase(childWindows_.begin());
  }
}

void GUI_WindowBase::DrawChildren() {
  for (const Ref& r : Snapshot(childWindows_)) {
    if (r.Alive() && r.window->parentWindow_ == this && r.window->visible) r.window->Draw();
  }
}

void GUI_WindowBase::Draw() {
  if (visible) DrawButtons();
}

void GUI_WindowBase::AddButton(GUI_ButtonBase* button) {
  ZT_ASSERT(button != nullptr);
  if (!button) return;
  GUIButtonList::AddButton(button);
  button->owner = this;
}

void GUI_WindowBase::Process() {
  if (!visible) return;
  GUI_InputManager& input = GetInputManager();
  // Once a window processed earlier this frame claimed the mouse, this one and its children skip
  // processing, dragging included.
  if (input.MouseClaimed) return;
  const Ref self = MakeRef();
  if (draggable) {
    UpdateDrag();
    if (!self.Alive()) return;
  }
  for (const Ref& r : Snapshot(childWindows_)) {
    // A child moved to another parent by an earlier callback in this walk is skipped.
    if (!r.Alive() || r.window->parentWindow_ != this) continue;
    r.window->Process();
    if (!self.Alive()) return;
  }
  ProcessButtons();
  // The claim is made after children and buttons ran, so it only holds back windows processed
  // later in the frame.
  if (claimsMouse && IsMouseOver()) {
    input.MouseClaimed = true;
    input.WindowUnderMouse = this;
  }
}

bool GUI_WindowBase::LeftClick(float x, float y) {
  if (!visible) return false;
  const bool inside = HitTest(x, y);
  const Ref self = MakeRef();
  if (inside && raisesOnClick) BringToFront();
  // A true answer may come from a callback that deleted this window: return at once.
  if (OnClick()) return true;
  if (!self.Alive()) return true;
  for (const Ref& r : Snapshot(childWindows_)) {
    if (!r.Alive() || r.window->parentWindow_ != this) continue;
    if (r.window->LeftClick(x, y)) return true;
    if (!self.Alive()) return true;
  }
  // A click inside stops here only if the window blocks or raises on click; a window with neither
  // flag lets it through to windows below.
  return (blocksClicks || raisesOnClick) && inside;
}

bool GUI_WindowBase::RightClick(float x, float y) {
  if (!visible) return false;
  const Ref self = MakeRef();
  for (const Ref& r : Snapshot(childWindows_)) {
    if (!r.Alive() || r.window->parentWindow_ != this) continue;
    if (r.window->RightClick(x, y)) return true;
    if (!self.Alive()) return true;
  }
  return false;
}

bool GUI_WindowBase::IsMouseOver() { return HitTest(gui_draw::MouseX(), gui_draw::MouseY()); }

void GUI_WindowBase::OnWheelUp() {
  const Ref self = MakeRef();
  for (const Ref& r : Snapshot(childWindows_)) {
    // Checked before each child, since the previous child's handler may have deleted this window.
    if (!self.Alive()) return;
    if (r.Alive() && r.window->parentWindow_ == this && r.window->visible) r.window->OnWheelUp();
  }
}

void GUI_WindowBase::OnWheelDown() {
  const Ref self = MakeRef();
  for (const Ref& r : Snapshot(childWindows_)) {
    if (!self.Alive()) return;
    if (r.Alive() && r.window->parentWindow_ == this && r.window->visible) r.window->OnWheelDown();
  }
}

void GUI_WindowBase::BringToFront() { GetWindowOrder().BringToFront(this); }

void GUI_WindowBase::BeginDrag() {
  GUI_Cursor& cursor = GetGUICursor();
  ZT_ASSERT(!cursor.IsCarrying());
  dragging_ = true;
  cursor.AddChild(this);
  dragOffsetX = gui_draw::MouseX() - left;
  dragOffsetY = gui_draw::MouseY() - top;
}

namespace {
// Buttons and child windows travel with their window.
void ShiftContents(GUI_WindowBase* window, int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  for (GUI_ButtonBase* b : window->Buttons()) {
    b->SetRect(static_cast<float>(b->left + dx), static_cast<float>(b->top + dy),
               static_cast<float>(b->right + dx), static_cast<float>(b->bottom + dy));
  }
  // Each child is moved, then its own buttons and children by the same recursion, and OnMoved runs
  // for every window in the tree.
  for (GUI_WindowBase* c : window->ChildWindows()) {
    c->MoveTo(static_cast<float>(c->left + dx), static_cast<float>(c->top + dy));
    ShiftContents(c, dx, dy);
  }
  window->OnMoved(dx, dy);
}
}  // namespace

void GUI_WindowBase::MoveWithContents(float x, float y) {
  const int l = static_cast<int>(x), t = static_cast<int>(y);
  // The distance comes from the truncated position: a window at left 100 moved to x = 130.9 gets l
  // = 130 and dx = 30, so contents move by whole pixels.
  const int dx = l - left, dy = t - top;
  left = l;
  top = t;
  right = l + width;
  bottom = t + height;
  ShiftContents(this, dx, dy);
}

void GUI_WindowBase::UpdateDrag() {
  const Ref self = MakeRef();
  if (dragging_) {
    if (gui_draw::LeftHeld()) {
      int l = static_cast<int>(gui_draw::MouseX() - dragOffsetX);
      // Keeps the window on screen: on an 800-wide screen a 200-wide window gets a left edge from
      // 0 to 600.
      if (l < 0) l = 0;
      if (l > gui_draw::ScreenWidth() - width) l = gui_draw::ScreenWidth() - width;
      int t = static_cast<int>(gui_draw::MouseY() - dragOffsetY);
      if (t < 0) t = 0;
      if (t > gui_draw::ScreenHeight() - height) t = gui_draw::ScreenHeight() - height;
      MoveWithContents(static_cast<float>(l), static_cast<float>(t));
    } else {
      // OnDrop may delete the window, so the cursor's Release runs only if it is still alive.
      dragging_ = false;
      OnDrop();
      if (!self.Alive()) return;
      GetGUICursor().Release(this);
    }
  } else if (gui_draw::LeftHeld() && IsMouseOver() && !GetGUICursor().IsCarrying()) {
    BeginDrag();
  }
}
