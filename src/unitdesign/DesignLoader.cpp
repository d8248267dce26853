// The design loader: every design file of the sample folder and the player's folder in a
// sortable list; Open loads the chosen one into the designer, a strip's delete button
// removes a player's design from disk and from the design manager.
#include <algorithm>
#include <cstdio>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "app/SteamGlue.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/ConfirmDialog.h"
#include "gui/GuiDraw.h"
#include "gui/ScrollingWindow.h"
#include "gui/SharedTextures.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "unitdesign/UnitDesigner.h"

using namespace gui_draw;

namespace {
GUI_UD_DesignLoader* g_loader = nullptr;
GUI_UD_DesignLoaderStrip* g_pendingDelete = nullptr;
constexpr int kStripHeight = 24;

// Runs when the player confirms a delete. It takes the loader and strip, then clears the pending
// strip at once, so a second answer finds nothing to do. The strip's design is read before
// BuildStrips deletes every strip.
int OnDeleteConfirmed(int) {
  GUI_UD_DesignLoader* loader = g_loader;
  GUI_UD_DesignLoaderStrip* strip = g_pendingDelete;
  g_pendingDelete = nullptr;
  if (!loader || !strip) return 0;
  SIM_UnitDesign* design = strip->design;
  ZT_ASSERT(design != nullptr);
  if (!design) return 0;
  GUI_UD_Window* window = GetUDWindow();
  const std::string file = design->file;
  // When the open design is the one being deleted, the designer lets go of it first. This happens
  // before the manager removes the design, and the window then goes on with a blank design.
  if (file.rfind("data/sampleunits/", 0) != 0 && window && window->design == design)
    window->ResetAfterDelete();
  // Shipped samples have no bin; should one get here, its file stays.
  if (file.rfind("data/sampleunits/", 0) == 0) return 0;
  // The file goes from the disk, from the cloud copy and from the manager. BuildStrips then gives
  // a strip only to files the manager still finds, so the deleted design drops out of the list.
  std::remove(file.c_str());
  GetSteamData().CloudDelete(file.c_str());
  SIM_UnitDesignManager::Get().RemoveDesign(design);
  loader->BuildStrips();
  return 0;
}

// The bin's own callback does nothing. LeftClick hit-tests the bin before the button gets the
// click and asks for confirmation there.
int OnDeleteButton(int) { return 0; }
}  // namespace

GUI_UD_DesignLoader* GetUDDesignLoader() { return g_loader; }

void CloseDesignLoader() {
  // The destructor also clears g_loader when it points at this loader; the null here covers an
  // already empty pointer.
  delete g_loader;
  g_loader = nullptr;
}

// ---------------------------------------------------------------------------------------
// Strips

GUI_UD_DesignLoaderStrip::GUI_UD_DesignLoaderStrip(SIM_UnitDesign* d) : design(d) {
  GUI_UD_Window* window = GetUDWindow();
  nameText = design->guiName;
  // While the design is open with a backup, the strip shows the name as it was loaded from the
  // file, not the name being edited.
  if (window && window->design == design && window->backup) nameText = window->backup->guiName;
  // The class label is the translation of "UD_DESIGN_LDR_" plus the hull's module size, or of the
  // bare prefix when the design has no hull.
  classText = GetTranslation("UD_DESIGN_LDR_" + (design->hull ? design->hull->moduleSize : std::string()));
  // Shipped samples come back with every start of the game, so they offer no bin.
  const bool sample = design->file.rfind("data/sampleunits/", 0) == 0;
  // There is no bin on the battle screen or for samples. ClassRight and LayoutStrips check
  // deleteButton for null for that reason.
  if (GetGame().CurrentModeNumber != MODE_BATTLE_SCREEN && !sample) {
    deleteButton = new GUI_IconButton(&OnDeleteButton, "gui_file_delete.dds", 0, "gui_file_delete_h.dds");
    deleteButton->SetTooltip("UD_FILEPICKER_DELETE_TT", 60);
    AddButton(deleteButton);
  }
}

bool GUI_UD_DesignLoaderStrip::LeftClick(float x, float y) {
  // Strips scrolled out of view stay children of the loader, so a hidden strip has to refuse the
  // click here.
  if (!visible || !IsMouseOver()) return false;
  if (deleteButton && deleteButton->HitTest(x, y)) {
    // The strip is remembered for OnDeleteConfirmed. The translated text is the format and the
    // name is its argument; the result is cut to 511 characters.
    g_pendingDelete = this;
    char text[512];
    std::snprintf(text, sizeof text, GetTranslation("UD_FILEPICKER_CONFIRM_DELETE_TEXT").c_str(),
                  nameText.c_str());
    ShowConfirmDialog("UD_FILEPICKER_CONFIRM_DELETE_TITLE", text, &OnDeleteConfirmed);
    return true;
  }
  if (g_loader) {
    // Only one strip is selected at a time. Every strip is cleared before this one is marked and
    // stored as the loader's choice.
    for (GUI_UD_DesignLoaderStrip* s : g_loader->strips) s->selected = false;
    g_loader->selected = this;
  }
  selected = true;
  return true;
}

float GUI_UD_DesignLoaderStrip::ClassRight() const {
  // The class column ends 4 pixels left of the bin, or 8 pixels inside the strip. For example, a
  // bin at 560 gives a column from 376 to 556.
  return deleteButton ? deleteButton->left - 4.0f : right - 8.0f;
}

float GUI_UD_DesignLoaderStrip::ClassLeft() const { return ClassRight() - kClassWidth; }

namespace {
// The text cut with "..." to the width, or whole when it fits.
std::string CutToWidth(const std::string& text, float width) {
  TextRenderer& renderer = GetTextRenderer();
  UseFont();
  std::string shown = FitTextToWidth(text, width);
  // When the first fit still comes out wider than the room, a second fit is made with the width of
  // "..." taken off the room.
  if (renderer.IsInitialised() && renderer.TextWidth(shown.c_str()) > width)
    shown = FitTextToWidth(text, width - static_cast<float>(renderer.TextWidth("...")));
  return shown;
}
}  // namespace

std::string GUI_UD_DesignLoaderStrip::ShownName() const {
  // The name gets the room between the strip's left edge and the class column, with 10 pixels
  // padding on each side. With left 10 and ClassLeft 376 that is 346 pixels.
  return CutToWidth(nameText, ClassLeft() - 10.0f - (left + 10.0f));
}

std::string GUI_UD_DesignLoaderStrip::ShownClass() const { return CutToWidth(classText, kClassWidth); }

void GUI_UD_DesignLoaderStrip::Draw() {
  // Texture 6 is drawn when the strip is selected or hovered, texture 7 otherwise. The text is
  // printed later, in the loader's Draw.
  DrawGUITexture(selected || IsMouseOver() ? 6 : 7, 8.0f, 0.2f, true, static_cast<float>(left),
                 static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom));
  FlushAll();
  DrawButtons();
}

// ---------------------------------------------------------------------------------------
// Loader

GUI_UD_DesignLoader::GUI_UD_DesignLoader(const std::vector<std::string>& filePatterns)
    : GUI_Dialog(true), patterns(filePatterns) {
  // Set first, because the static button callbacks and the strips reach the loader only through
  // g_loader.
  g_loader = this;
  SetTranslatedTitle("UD_DESIGNLOADER_TITLE");
  for (const std::string& p : patterns)
    for (const std::string& f : ListFiles(p, true)) files.push_back(f);
  const int n = static_cast<int>(files.size());
  int h = 296;
  const int limit = std::max(296, ScreenHeight() - 100);
  // The height is 296 pixels for up to 9 files, plus 24 for each file beyond that, capped at the
  // larger of 296 and the screen height less 100. For example, 15 files on a 768-pixel screen give
  // 296 + 6 × 24 = 440.
  for (int i = 9; i < n && h < limit; ++i) h += kStripHeight;
  SetSize(600.0f, static_cast<float>(std::min(h, limit)));
  CentreOnScreen();
  GetClientRect();
  const GUI_Rect c = clientRect;
  scroll = new GUI_ScrollingWindow(GUI_ScrollingWindow::kVertical);
  AddChild(scroll);
  // The caption and Open share the bottom row inside the frame, below the last strip.
  scroll->SetRect(c.right - 27.0f, c.top + 28.0f, c.right - 12.0f, c.bottom - 28.0f);
  openButton = new GUI_ButtonText(&GUI_UD_DesignLoader::OnOpen, "UD_FILE_OPEN", 0);
  openButton->SetTooltip("UD_FILE_OPEN_TT", 60);
  openButton->SetRect(c.right - 128.0f, c.bottom - 25.0f, c.right - 6.0f, c.bottom - 3.0f);
  AddButton(openButton);
  sortName = new GUI_ButtonText(&GUI_UD_DesignLoader::OnSort, "UD_DESIGN_SORT_NAME", 0);
  sortName->SetRect(c.left + 12.0f, c.top + 4.0f, c.right - 200.0f, c.top + 26.0f);
  AddButton(sortName);
  // The sort buttons pass 0 for name and 1 for class as the key that OnSort hands to Sort.
  sortClass = new GUI_ButtonText(&GUI_UD_DesignLoader::OnSort, "UD_DESIGN_SORT_CLASS", 1);
  sortClass->SetRect(c.right - 200.0f, c.top + 4.0f, c.right - 30.0f, c.top + 26.0f);
  AddButton(sortClass);
  SetModal(true);
  // The manager is loaded before BuildStrips, which looks up each listed file in it.
  SIM_UnitDesignManager::Get().Load();
  BuildStrips();
  // sortKey starts at 2, so this first call sorts by name ascending instead of reversing.
  Sort(0);
}

GUI_UD_DesignLoader::~GUI_UD_DesignLoader() {
  // A confirm dialog still open would otherwise hand OnDeleteConfirmed one of this loader's strips
  // after the loader is gone.
  if (g_pendingDelete && std::find(strips.begin(), strips.end(), g_pendingDelete) != strips.end())
    g_pendingDelete = nullptr;
  if (g_loader == this) g_loader = nullptr;
}

void GUI_UD_DesignLoader::BuildStrips() {
  for (GUI_UD_DesignLoaderStrip* s : strips) {
    RemoveChild(s);
    delete s;
  }
  strips.clear();
  // The selection pointed into the strips just deleted.
  selected = nullptr;
  for (const std::string& f : files) {
    if (SIM_UnitDesign* d = SIM_UnitDesignManager::Get().FindDesignByFile(f)) {
      auto* strip = new GUI_UD_DesignLoaderStrip(d);
      strips.push_back(strip);
      AddChild(strip);
    }
  }
  LayoutStrips();
}

void GUI_UD_DesignLoader::Sort(int key) {
  if (key == sortKey) {
    // Pressing the same key again reverses the list. Because stable_sort was used, strips with
    // equal keys also swap their order.
    std::reverse(strips.begin(), strips.end());
    descending = !descending;
  } else {
    sortKey = key;
    descending = false;
    std::stable_sort(strips.begin(), strips.end(),
                     [key](const GUI_UD_DesignLoaderStrip* a, const GUI_UD_DesignLoaderStrip* b) {
                       // The name sort uses the design's current name, not the strip's shown
                       // nameText.
                       return key == 0 ? a->design->guiName < b->design->guiName
                                       : a->classText < b->classText;
                     });
  }
  LayoutStrips();
}

void GUI_UD_DesignLoader::LayoutStrips() {
  const GUI_Rect c = clientRect;
  // The scroll position is the index of the first strip shown. Strips before it, and those that
  // would reach into the 28-pixel bottom row, are hidden.
  const int first = scroll->Position();
  float y = c.top + 28.0f;
  int shown = 0;
  for (int i = 0; i < static_cast<int>(strips.size()); ++i) {
    GUI_UD_DesignLoaderStrip* s = strips[static_cast<size_t>(i)];
    s->visible = false;
    if (i < first || y + kStripHeight > c.bottom - 28.0f) continue;
    s->visible = true;
    s->SetRect(c.left + 10.0f, y, scroll->left - 5.0f, y + kStripHeight);
    if (s->deleteButton)
      s->deleteButton->SetRect(s->right - 22.0f, s->top + 2.0f, s->right - 4.0f, s->bottom - 2.0f);
    y += kStripHeight;
    ++shown;
  }
  const int n = static_cast<int>(strips.size());
  // The scrollbar gets the strip count, the number shown, and n − shown, never below zero. For
  // example, 20 strips with 12 shown give 8.
  scroll->SetRange(static_cast<float>(n), static_cast<float>(shown), std::max(n - shown, 0));
}

int GUI_UD_DesignLoader::OnSort(int key) {
  if (g_loader) g_loader->Sort(key);
  return 0;
}

int GUI_UD_DesignLoader::OnOpen(int) {
  GUI_UD_DesignLoader* loader = g_loader;
  if (!loader) return 0;
  GUI_UD_Window* window = GetUDWindow();
  // The file is copied before CloseDesignLoader deletes the strips. With no selection, Open only
  // closes the loader.
  const std::string file = loader->selected ? loader->selected->design->file : std::string();
  CloseDesignLoader();
  if (window && !file.empty()) window->AskToLoadDesign(file);
  return 0;
}

void GUI_UD_DesignLoader::OnWheelUp() { scroll->ScrollBy(-1); }
void GUI_UD_DesignLoader::OnWheelDown() { scroll->ScrollBy(1); }

void GUI_UD_DesignLoader::Draw() {
  // Scrolling only marks the scrollbar as changed; the strips are placed again here, before they
  // are drawn.
  if (scroll->changed) {
    LayoutStrips();
    scroll->changed = false;
  }
  GUI_Dialog::Draw();
  const GUI_Rect& c = clientRect;
  DrawGUITexture(3, 32.0f, 1.0f, true, static_cast<float>(c.left), static_cast<float>(c.top),
                 static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushAll();
  DrawChildren();
  DrawButtons();
  UseFont();
  TextRenderer& text = GetTextRenderer();
  // Names and classes are printed after the children, so the text lies over the strip backgrounds.
  for (const GUI_UD_DesignLoaderStrip* s : strips) {
    if (!s->visible) continue;
    text.Print(0, s->ShownName().c_str(), s->left + 10.0f, static_cast<float>(s->top), TextColour());
    text.Print(0, s->ShownClass().c_str(), s->ClassLeft(), static_cast<float>(s->top), TextColour());
  }
  std::string caption = GetTranslation("UD_FILEOPEN_FILENAME");
  if (selected) caption += " " + selected->nameText;
  // The caption is fitted to the room left of the Open button.
  caption = FitTextToWidth(caption, openButton->left - c.left - 24.0f);
  text.Print(0, caption.c_str(), c.left + 12.0f, c.bottom - 22.0f, TextColour());
  FlushAll();
}
