/*
 * The Online tab of the battle browser: a table of challenge records from the shared challenge
 * database that the player can sort and filter, and a details dialog for each challenge. The
 * dialog fetches the poster's profile and the comments, downloads and installs the challenge
 * package, and starts an attack or a defence through the browser's option dialogs. All server work
 * runs on workers started through ChallengeServerHooks. Each worker writes into a shared result
 * object and then sets an atomic flag; the owning window's Draw polls that flag and applies the
 * result on the interface thread. Three file-scope pointers let static button callbacks reach the
 * live windows: constructors set them, and destructors clear them only while they still point at
 * themselves. Table strips are rebuilt from a filtered, sorted list of record pointers whenever
 * the filters, the sort, the scroll position or the list change.
 */
#include "browser/OnlineBrowser.h"

#include <algorithm>
#include <cstdio>

#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/ChallengePackage.h"
#include "browser/GUI_BattleBrowser.h"
#include "engine/D3DEngine.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/MathHelpers.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "engine/Textures.h"
#include "engine/Tokenizer.h"
#include "gui/Buttons.h"
#include "gui/GuiDraw.h"
#include "gui/InfoWidgets.h"
#include "gui/MessageBox.h"
#include "gui/ScrollingWindow.h"
#include "gui/SharedTextures.h"
#include "gui/Tooltip.h"
#include "gui/WindowOrder.h"
#include "platform/Files.h"
#include "simdata/HighScores.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

using namespace gui_draw;

namespace {
// Set by the browser's constructor and cleared by its destructor. The filter, refresh, heading and
// strip callbacks all go through it and do nothing while it is null.
GUI_BB_OnlineBrowser* g_browser = nullptr;
// The one open details dialog. OpenChallengeDetails deletes the previous dialog before it builds a
// new one, so at most one exists at a time.
GUI_BB_ChallengeDetails* g_details = nullptr;
GUI_BB_ChallengeComments* g_comments = nullptr;

// Heading keys, one per column, in the column-index order that ChallengeColumnLess and
// ChallengeCellText switch on (0 to 9).
const char* const kColumnKeys[GUI_BB_OnlineBrowser::kColumns] = {
    "CDI_ZTKID", "CDI_NAME",   "CDI_RECIPIENT", "CDI_DESCRIPTION", "CDI_POSTER",
    "CDI_DATE",  "CDI_PLAYED", "CDI_BEATEN",    "CDI_DIFFICULTY",  "CDI_ENJOYMENT"};
// Share of the table width for each column; the ten shares add up to exactly 1.0. For a table 954
// wide, the description column gets 0.3 * 954 = 286.2.
const float kColumnShares[GUI_BB_OnlineBrowser::kColumns] = {0.075f, 0.1f,    0.1f,    0.3f,   0.1f,
                                                             0.1f,   0.0375f, 0.0375f, 0.075f, 0.075f};
// Label and element name of each filter check button, indexed the same way as the bar's flags and
// checks arrays.
const char* const kFilterKeys[GUI_BB_ChallengeFilters::kCount] = {
    "FILTER_ALL", "FILTER_POSTED", "FILTER_PERSONAL", "FILTER_DOWNLOADED", "FILTER_FRIENDS"};
// Option keys that store each filter's state as 1.0 or 0.0. The bar's constructor reads them and
// OnFilter writes all of them back together.
const char* const kFilterOptions[GUI_BB_ChallengeFilters::kCount] = {
    "OPTIONS_CFILTER_ALL", "OPTIONS_CFILTER_POSTED", "OPTIONS_CFILTER_PERSONAL", "OPTIONS_CFILTER_DOWNLOADED",
    "OPTIONS_CFILTER_FRIENDS"};

// Five stars of this size span 80 px, which is the cell width at which GUI_BB_RatingStars::Set
// switches from two lines of stars to one row.
constexpr float kStarSize = 16.0f;
// Vertical step between table rows. A strip fills y+1 to y+48 of its 50, which leaves a thin gap
// between rows.
constexpr float kRowPitch = 50.0f;

// Without a userName hook this is empty. Callers treat an empty name as no player, so the Posted
// and Personal filters and the Delete button never match it.
std::string PlayerName() {
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  return hooks.userName ? hooks.userName() : std::string();
}

// An empty name is never a friend, so a blank poster or recipient cannot match. Without an
// isFriend hook, nobody counts as a friend.
bool IsFriendName(const std::string& name) {
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  return !name.empty() && hooks.isFriend && hooks.isFriend(name);
}

void FillRect(float l, float t, float r, float b, uint32_t colour) {
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetNormalBlend();
  d3d.SetTexture(nullptr);
  d3d.DrawRect(l, t, r, b, colour);
}

// The float corners are truncated to integers for the device's integer rectangle.
void Outline(float l, float t, float r, float b, uint32_t colour) {
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetTexture(nullptr);
  d3d.DrawRectOutline(platform::Rect{static_cast<int32_t>(l), static_cast<int32_t>(t),
                                     static_cast<int32_t>(r), static_cast<int32_t>(b)},
                      colour);
}

// One of the strip's three state icons: a cell of the editor sheet, grey when off.
class ChallengeIcon : public GUI_ButtonBase {
 public:
  // frame_ indexes an 8x8 grid of cells on the sheet. The strip passes 56, 57 and 58, the first
  // three cells of the last row.
  explicit ChallengeIcon(int frame) : GUI_ButtonBase(nullptr, 0), frame_(frame) {
    sheet_ = FindOrLoadTexture("editor_buttons.dds");
  }
  // The icon only shows a state and a tooltip; a click on the row is handled by the strip's own
  // LeftClick.
  void Click() override {}
  void Draw() override {
    if (!visible) return;
    // Example: frame 57 gives u0 = 57 % 8 / 8 = 0.125 and v0 = 57 / 8 / 8 = 0.875, so the quad
    // samples u 0.125 to 0.25 and v 0.875 to 1.0.
    const float u0 = static_cast<float>(frame_ % 8) / 8.0f, v0 = static_cast<float>(frame_ / 8) / 8.0f;
    QueueQuad(sheet_, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
              static_cast<float>(bottom), u0, v0, u0 + 0.125f, v0 + 0.125f,
              enabled ? 0xFFFFFFFFu : 0x80606060u);
    GUI_ButtonBase::Draw();
  }

 private:
  int frame_ = 0;
  CLoadedTexture* sheet_ = nullptr;
};

// Registry of every live star pair. DrawAll uses it to draw all empty halves in one batch and then
// all full halves in a second, instead of switching textures row by row.
std::vector<GUI_BB_RatingStars*>& StarList() {
  // Never destroyed: stars owned by process-wide screens leave it during exit.
  static auto* const list = new std::vector<GUI_BB_RatingStars*>();
  return *list;
}
}  // namespace

// A server link fills in these function objects. Every member is tested before use, so an unset
// hook only turns off its feature (refresh, details, delete, download, badges, rank names).
ChallengeServerHooks& GetChallengeServerHooks() {
  static ChallengeServerHooks hooks;
  return hooks;
}

GUI_BB_OnlineBrowser* GetOnlineBrowser() { return g_browser; }
GUI_BB_ChallengeDetails* GetChallengeDetails() { return g_details; }

// ---------------------------------------------------------------- columns

bool ChallengeColumnLess(int column, const SIM_ChallengeInfo& a, const SIM_ChallengeInfo& b) {
  // Strict weak order on one column, used by the stable sort. Dates compare year, then month, then
  // day. An unknown column returns false for every pair, which leaves the order unchanged.
  switch (column) {
    case 0:
      return a.ztkid < b.ztkid;
    case 1:
      return a.name < b.name;
    case 2:
      return a.recipient < b.recipient;
    case 3:
      return a.description < b.description;
    case 4:
      return a.poster < b.poster;
    case 5:
      if (a.year != b.year) return a.year < b.year;
      if (a.month != b.month) return a.month < b.month;
      return a.day < b.day;
    case 6:
      return a.played < b.played;
    case 7:
      return a.beaten < b.beaten;
    case 8:
      return a.difficulty < b.difficulty;
    case 9:
      return a.enjoyment < b.enjoyment;
    default:
      return false;
  }
}

std::string ChallengeCellText(int column, const SIM_ChallengeInfo& info) {
  // Used only for the two-decimal ratings; snprintf cuts anything past 63 characters instead of
  // overrunning.
  char buffer[64];
  switch (column) {
    case 0:
      return info.ztkid;
    case 1:
      return info.name;
    case 2:
      return info.recipient;
    case 3:
      return info.description;
    case 4:
      return info.poster;
    case 5: {
      const std::string date = info.DateText();
      // An empty date text shows the translated undated label, so the date cell is never blank.
      return date.empty() ? GetTranslation("CDI_UNDATED") : date;
    }
    case 6:
      return std::to_string(info.played);
    case 7:
      return std::to_string(info.beaten);
    case 8:
      // Difficulty and enjoyment show two decimals, for example 3.456 becomes "3.46". The strip
      // draws stars in these columns, so this text feeds only their tooltips.
      std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(info.difficulty));
      return buffer;
    case 9:
      std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(info.enjoyment));
      return buffer;
    default:
      return std::string();
  }
}

// Fraction of star number star (counted from 0) that a rating fills. Rating 2.4 gives 1 for stars
// 0 and 1, 0.4 for star 2, and 0 for stars 3 and 4. A negative rating gives all empty stars, and
// anything above 5 gives all full.
float StarFill(float rating, int star) {
  // A NaN from a hostile list shows empty stars.
  if (!(rating == rating)) return 0.0f;
  return std::clamp(rating - static_cast<float>(star), 0.0f, 1.0f);
}

// ---------------------------------------------------------------- stars

GUI_BB_RatingStars::GUI_BB_RatingStars() { StarList().push_back(this); }

// Removes every entry for this pair, so a deleted pair is never drawn. A strip deletes its two
// pairs in its destructor.
GUI_BB_RatingStars::~GUI_BB_RatingStars() {
  auto& list = StarList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<GUI_BB_RatingStars*>& GUI_BB_RatingStars::All() { return StarList(); }

// Lays out five stars in the cell: one centred row when the cell is at least 80 wide, otherwise
// three stars on an upper line at a third of the height and two on a lower line. With cx = 100 in
// a narrow cell, the upper stars start at x = 76, 92 and 108, and the lower ones at 84 and 100.
void GUI_BB_RatingStars::Set(float value, float l, float t, float r, float b) {
  SetRect(l, t, r, b);
  const float cx = (l + r) / 2.0f;
  for (int i = 0; i < 5; ++i) {
    float x = 0.0f, y = 0.0f;  // the star's left edge and vertical centre
    if (r - l >= 80.0f) {
      x = cx - 40.0f + kStarSize * static_cast<float>(i);
      y = (t + b) / 2.0f;
    } else if (i < 3) {
      x = cx - 24.0f + kStarSize * static_cast<float>(i);
      y = t + (b - t) / 3.0f;
    } else {
      x = cx - 16.0f + kStarSize * static_cast<float>(i - 3);
      y = b - (b - t) / 3.0f;
    }
    const float fill = StarFill(value, i);
    // Each star is split at this x into a full part (texture u 0 to fill) and an empty part (u
    // fill to 1), so one star can show partly filled.
    const float split = x + kStarSize * fill;
    // Example: fill 0.4 at x = 76 gives a full part from 76 to 82.4 with u 0 to 0.4 and an empty
    // part from 82.4 to 92 with u 0.4 to 1. A part of zero width is marked not shown and skipped.
    full[i] = Part{x, y - kStarSize / 2.0f, split, y + kStarSize / 2.0f, 0.0f, fill, fill > 0.0f};
    empty[i] =
        Part{split, y - kStarSize / 2.0f, x + kStarSize, y + kStarSize / 2.0f, fill, 1.0f, fill < 1.0f};
  }
}

// Draws every registered pair, not only this browser's. It first flushes whatever was queued
// earlier so that the stars land on top of the row backgrounds.
void GUI_BB_RatingStars::DrawAll(CLoadedTexture* emptyStar, CLoadedTexture* fullStar) {
  FlushAll();
  for (GUI_BB_RatingStars* stars : StarList())
    for (const Part& p : stars->empty)
      if (p.shown)
        QueueQuad(emptyStar, p.left, p.top, p.right, p.bottom, p.u0, 0.0f, p.u1, 1.0f, 0xFFFFFFFFu);
  FlushSprites();
  for (GUI_BB_RatingStars* stars : StarList())
    for (const Part& p : stars->full)
      if (p.shown) QueueQuad(fullStar, p.left, p.top, p.right, p.bottom, p.u0, 0.0f, p.u1, 1.0f, 0xFFFFFFFFu);
  FlushSprites();
}

// ---------------------------------------------------------------- headings

GUI_BB_ColumnSortButton::GUI_BB_ColumnSortButton(int c, const std::string& key)
    : GUI_ButtonBase(nullptr, static_cast<uint32_t>(c)), column(c), heading(GetTranslation(key)) {
  // The tooltip key is the heading key with "_TT" appended.
  SetTooltip(key + "_TT", 30);
}

// Sorting needs a live browser. A second click on the sorted column reverses it (see
// SortByColumn).
void GUI_BB_ColumnSortButton::Click() {
  GetSounds().PlayGuiSound(0);
  if (g_browser) g_browser->SortByColumn(column);
}

void GUI_BB_ColumnSortButton::Draw() {
  if (!visible) return;
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  FlushAll();
  // highlighted marks the column the rows are sorted by. SortByColumn sets it on exactly one
  // heading.
  const uint32_t fill = highlighted ? 0xC0506080u : (hover ? 0xA0404850u : 0x80303438u);
  FillRect(l + 1.0f, t, r - 1.0f, b, fill);
  Outline(l + 1.0f, t, r - 1.0f, b, 0xFF646464u);
  UseFont();
  // A heading wider than its narrow column steps down in size before it is cut.
  TextRenderer& text = GetTextRenderer();
  const float room = r - l - 4.0f;
  float size = text.Size();
  // Example: a heading 60 px wide in a 40 px room at size 16 steps through 15, 14 and so on, until
  // it fits or reaches kSmallestHeading. Whatever still overflows is cut by FitTextToWidth.
  while (size > kSmallestHeading && static_cast<float>(text.TextWidth(heading.c_str())) > room) {
    size -= 1.0f;
    text.SetFont("18.dds", size);
  }
  shownText = FitTextToWidth(heading, room);
  // The vertical offset scales with the font size: at size 16 the text starts 13 px above the
  // button's centre.
  text.Print(2, shownText.c_str(), l, (t + b) / 2.0f - 13.0f * size / 16.0f, 0xFFFFFFFFu, r - l);
  // Restores the standard font so the shrunken size does not carry over to later text.
  UseFont();
  GUI_ButtonBase::Draw();
}

// ---------------------------------------------------------------- filters

GUI_BB_ChallengeFilters::GUI_BB_ChallengeFilters() {
  SIM_Options& options = SIM_Options::Get();
  for (int i = 0; i < kCount; ++i) {
    // Any nonzero stored value counts as ticked.
    flags[i] = options.GetFloat(kFilterOptions[i]) != 0.0f;
    checks[i] =
        new GUI_CheckButton(&GUI_BB_ChallengeFilters::OnFilter, kFilterKeys[i], static_cast<uint32_t>(i));
    checks[i]->checked = flags[i];
    checks[i]->SetTooltip(std::string(kFilterKeys[i]) + "_TT", 30);
    checks[i]->SetName(kFilterKeys[i]);
    AddButton(checks[i]);
  }
}

void GUI_BB_ChallengeFilters::Layout() {
  // The width less 10 px margins on each side, split into equal slots. For 5 filters and width
  // 620, each check is 120 wide, starting at left + 10, 130, 250 and so on, and each is 34 px
  // tall.
  const float w = (static_cast<float>(width) - 20.0f) / kCount;
  for (int i = 0; i < kCount; ++i) {
    const float x = static_cast<float>(left) + 10.0f + w * static_cast<float>(i);
    checks[i]->SetRect(x, static_cast<float>(top), x + w, static_cast<float>(top) + 34.0f);
  }
}

void GUI_BB_ChallengeFilters::Draw() {
  if (!visible) return;
  UseFont();
  GUI_WindowBase::Draw();
}

int GUI_BB_ChallengeFilters::OnFilter(int index) {
  // Guards the static callback: no browser, no bar, or an index outside the filter range does
  // nothing.
  if (!g_browser || !g_browser->filters || index < 0 || index >= kCount) return 0;
  GUI_BB_ChallengeFilters* bar = g_browser->filters;
  // The check button flipped itself before calling back.
  bar->flags[index] = bar->checks[index]->checked;
  SIM_Options& options = SIM_Options::Get();
  // All five options are rewritten and saved on each click, so the set of ticked filters survives
  // a restart.
  for (int i = 0; i < kCount; ++i) options.SetFloat(kFilterOptions[i], bar->flags[i] ? 1.0f : 0.0f);
  options.Save();
  // Rebuilding also clears the selected row.
  g_browser->RebuildRows();
  return 0;
}

// ---------------------------------------------------------------- rows

GUI_BB_ChallengeStrip::GUI_BB_ChallengeStrip(SIM_ChallengeInfo* record) : info(record) {
  raisesOnClick = false;
  // Every cell starts with its full text. Layout replaces cells 0 to 7 with fitted versions; cells
  // 8 and 9 are drawn as stars.
  for (int i = 0; i < 10; ++i) cells[i] = ChallengeCellText(i, *info);
  // Tooltips only on the recipient, description, poster, difficulty and enjoyment cells. They are
  // built before Layout cuts the cells, so they keep the whole text.
  for (int i : {2, 3, 4, 8, 9}) tooltips[i] = std::make_unique<GUI_Tooltip>(cells[i], 20);
  friendPoster = IsFriendName(info->poster);
  friendIcon.SetTextureByName("online_friend.dds");
  // One star pair for difficulty and one for enjoyment, owned by the strip and deleted in its
  // destructor, which also takes them out of the registry.
  for (auto*& s : stars) s = new GUI_BB_RatingStars();
  const char* tips[3] = {"CHALLENGE_ICON_DOWNLOADED_TT", "CHALLENGE_ICON_CUSTOM_TT",
                         "CHALLENGE_ICON_BEATEN_TT"};
  for (int i = 0; i < 3; ++i) {
    icons[i] = new ChallengeIcon(56 + i);
    icons[i]->SetTooltip(tips[i], 20);
    AddButton(icons[i]);
  }
  // The three icons show downloaded, custom and beaten, greyed when off. They read the state when
  // the strip is built, and strips are rebuilt on every row layout.
  icons[0]->enabled = info->IsDownloaded();
  icons[1]->enabled = info->custom;
  icons[2]->enabled = SIM_HighScores::Get().IsChallengeBeaten(info->ztkid);
}

GUI_BB_ChallengeStrip::~GUI_BB_ChallengeStrip() {
  for (auto*& s : stars) {
    delete s;
    s = nullptr;
  }
}

void GUI_BB_ChallengeStrip::Layout(const float* widths) {
  // Walks the columns left to right, each cell inset 1 px on both sides. Cells 0 to 7 are fitted
  // to their width less 6, which leaves the 3 px text inset on each side.
  float x = static_cast<float>(left);
  for (int i = 0; i < 10; ++i) {
    cellRects[i] = GUI_Rect{static_cast<int>(x + 1.0f), top, static_cast<int>(x + widths[i] - 1.0f), bottom};
    x += widths[i];
    if (i < 8) cells[i] = FitTextToWidth(ChallengeCellText(i, *info), widths[i] - 6.0f);
    // A cell's tooltip is anchored at the cell's left edge, along the strip's bottom.
    if (tooltips[i]) tooltips[i]->MoveTo(static_cast<float>(cellRects[i].left), static_cast<float>(bottom));
  }
  friendIcon.SetSize(16.0f, 16.0f);
  // The friend marker sits in the poster cell below its text; Draw shows it only when the poster
  // is a friend.
  friendIcon.SetPosition(static_cast<float>(cellRects[4].left) + 12.0f + 8.0f,
                         static_cast<float>(cellRects[4].top) + 31.0f + 8.0f);
  for (int i = 0; i < 2; ++i) {
    const GUI_Rect& c = cellRects[8 + i];
    stars[i]->Set(i == 0 ? info->difficulty : info->enjoyment, static_cast<float>(c.left),
                  static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  }
  // The three 20 px state icons are centred under the id cell, 4 px above its bottom: left edges
  // at cx - 30, cx - 10 and cx + 10.
  const float cx = (cellRects[0].left + cellRects[0].right) / 2.0f;
  for (int i = 0; i < 3; ++i) {
    const float l = cx - 30.0f + 20.0f * static_cast<float>(i);
    icons[i]->SetRect(l, static_cast<float>(cellRects[0].bottom) - 24.0f, l + 20.0f,
                      static_cast<float>(cellRects[0].bottom) - 4.0f);
  }
}

bool GUI_BB_ChallengeStrip::LeftClick(float x, float y) {
  // A hit anywhere on the row selects it. The dialog copies the record, so later rebuilds of the
  // list do not affect it.
  if (!visible || !HitTest(x, y)) return false;
  GetSounds().PlayGuiSound(0);
  if (g_browser) g_browser->selected = this;
  OpenChallengeDetails(info);
  return true;
}

void GUI_BB_ChallengeStrip::Process() {
  GUI_WindowBase::Process();
  const float mx = MouseX(), my = MouseY();
  // Hover is worked out afresh each frame; Draw uses it and then clears it.
  hovered = HitTest(mx, my);
  for (int i = 0; i < 10; ++i) {
    if (!tooltips[i]) continue;
    const GUI_Rect& c = cellRects[i];
    // Cells are half-open on their right and bottom edges, so where two cells touch only one of
    // them shows its tooltip.
    if (mx >= c.left && mx < c.right && my >= c.top && my < c.bottom) {
      tooltips[i]->UpdateFade();
    } else {
      tooltips[i]->Hide();
    }
  }
}

void GUI_BB_ChallengeStrip::Draw() {
  if (!visible) return;
  FlushAll();
  const bool isSelected = g_browser && g_browser->selected == this;
  // Lit only when processed this frame: under a dialog the browser is not, and the row
  // beneath the dialog's mouse stays plain.
  const bool over = hovered;
  hovered = false;
  const uint32_t fill = isSelected ? 0xC0404C5Cu : (over ? 0xA0383C40u : 0x80202224u);
  FillRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
           static_cast<float>(bottom), fill);
  // Each cell is outlined on its own. Only columns 0 to 7 print text; the star columns are drawn
  // later by GUI_BB_RatingStars::DrawAll from the browser.
  for (const GUI_Rect& c : cellRects) Outline(c.left, c.top, c.right, c.bottom, 0xFF505050u);
  UseFont();
  TextRenderer& text = GetTextRenderer();
  for (int i = 0; i < 8; ++i)
    if (!cells[i].empty())
      text.Print(0, cells[i].c_str(), cellRects[i].left + 3.0f, static_cast<float>(cellRects[i].top),
                 TextColour());
  if (friendPoster) friendIcon.DrawDirect();
  GUI_WindowBase::Draw();
  // Tooltips come last, over the row's text and icons.
  for (auto& tip : tooltips)
    if (tip) tip->Draw();
}

// ---------------------------------------------------------------- browser

GUI_BB_OnlineBrowser::GUI_BB_OnlineBrowser() {
  g_browser = this;
  // The scroll bar's position is the index of the first row shown; LayoutRows reads it.
  scroll = new GUI_ScrollingWindow(GUI_ScrollingWindow::kVertical);
  AddChild(scroll);
  // The star textures are passed to GUI_BB_RatingStars::DrawAll in Draw.
  starEmpty = FindOrLoadTexture("star_empty.dds");
  starFull = FindOrLoadTexture("star_full.dds");
}

GUI_BB_OnlineBrowser::~GUI_BB_OnlineBrowser() {
  // A running refresh finishes on its own; its flag is shared, the tab is not.
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  // refreshDone is a shared pointer the worker also holds, so the worker can still set it after
  // the tab is gone.
  if (worker && hooks.releaseWorker) hooks.releaseWorker(worker);
  worker.reset();
  // Destroying the strips also deletes their star pairs and so takes them out of the registry.
  strips.clear();
  shown.clear();
  if (g_browser == this) g_browser = nullptr;
}

void GUI_BB_OnlineBrowser::Layout() {
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right);
  const float oldBottom = static_cast<float>(bottom);
  // The bottom 55 px are taken from the table for the filter bar and the refresh button, which sit
  // between the new bottom and the old one.
  const float b = oldBottom - 55.0f;
  SetRect(l, t, r, b);
  scroll->SetRect(r - 32.0f, t + 14.0f, r - 12.0f, b - 14.0f);
  // The refresh button, headings and filter bar are created on the first call and only
  // repositioned on later calls.
  if (!refreshButton) {
    refreshButton = new GUI_ButtonText(&GUI_BB_OnlineBrowser::OnRefresh, "ONLINEBROWSER_REFRESH", 0);
    refreshButton->SetTooltip("ONLINEBROWSER_REFRESH_TT", 30);
    refreshButton->SetName("ONLINEBROWSER_REFRESH");
    AddButton(refreshButton);
  }
  refreshButton->SetRect(r - 150.0f, b + 10.0f, r, b + 30.0f);
  // The table leaves 12 px on the left and room on the right for the scroll bar. Each column gets
  // its share of what remains, and its heading sits 14 to 34 px below the top.
  const float tableWidth = static_cast<float>(width) - 46.0f;
  float x = l + 12.0f;
  for (int i = 0; i < kColumns; ++i) {
    columnWidths[i] = kColumnShares[i] * tableWidth;
    if (!headings[i]) {
      headings[i] = new GUI_BB_ColumnSortButton(i, kColumnKeys[i]);
      AddButton(headings[i]);
    }
    headings[i]->SetRect(x, t + 14.0f, x + columnWidths[i], t + 34.0f);
    x += columnWidths[i];
  }
  if (!filters) {
    filters = new GUI_BB_ChallengeFilters();
    AddChild(filters);
  }
  filters->SetRect(l, b, r - 200.0f, oldBottom - 5.0f);
  filters->Layout();
  // The tab opens on the list held in memory; reading the file and asking the server
  // both happen on the worker, so neither a large list nor a planted file holds the
  // screen up. Without a worker (no server link) the file is read here.
  SIM_ChallengeDatabase& db = GetChallengeDatabase();
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  if (!db.loaded && (!hooks.startWorker || !hooks.fetchList)) db.Load();
  RebuildRows();
  // Pending when no worker could start and nothing is loaded yet. Draw then retries each frame
  // until a worker starts or a list is in.
  refreshPending = !StartRefresh(false) && !db.loaded;
}

bool GUI_BB_OnlineBrowser::StartRefresh(bool pleaseWait) {
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  // Refused when there is no server link, while this tab's worker is still running, or while the
  // hooks report the runner busy.
  if (!hooks.startWorker || !hooks.fetchList || worker || (hooks.runnerBusy && hooks.runnerBusy()))
    return false;
  auto out = std::make_shared<RefreshResult>();
  const std::string path = GetChallengeDatabase().path;
  // pleaseWait is passed to the worker starter and kept as asked, so only a refresh the player
  // asked for reports being offline in a message box.
  out->asked = pleaseWait;
  auto fetch = hooks.fetchList;
  auto friends = hooks.refreshFriends;
  // The flag is cleared before the worker starts. The hooks and the path are copied into the
  // closure, so the worker touches no member of the tab.
  refreshDone->store(false);
  std::shared_ptr<std::atomic<bool>> flag = refreshDone;
  worker = hooks.startWorker(
      [out, flag, fetch, friends, path] {
        if (friends) friends();
        // A list of the worker's own: the tab keeps drawing the one it holds.
        SIM_ChallengeDatabase fetched;
        fetched.path = path;
        out->ok = fetched.Refresh(fetch);
        out->list = std::move(fetched.challenges);
        // Set only after the list and ok are written, so a Draw that sees true finds a complete
        // result.
        flag->store(true);
      },
      "RefreshChallengeThread", pleaseWait);
  // A result is kept only when a worker really started.
  if (worker) refreshResult = out;
  return worker != nullptr;
}

void GUI_BB_OnlineBrowser::ApplyRefresh(RefreshResult& fetched) {
  // A failed request still read the list file: the rows show what it holds.
  GetChallengeDatabase().Adopt(std::move(fetched.list));
  RebuildRows();
  // offline drives the red footer and the offline wording of the empty-table message.
  offline = !fetched.ok;
  if (offline && fetched.asked)
    ShowMessage("ERROR_TITLE",
                GetTranslation(shown.empty() ? "ONLINEBROWSER_OFFLINE_EMPTY" : "ONLINEBROWSER_OFFLINE"),
                GUI_Message::kStyleOK, nullptr);
}

int GUI_BB_OnlineBrowser::OnRefresh(int) {
  // Does nothing while a refresh is already running, because StartRefresh refuses.
  if (g_browser) g_browser->StartRefresh();
  return 0;
}

// Filters the database into shown. With no filter bar, or with All ticked, every record is taken;
// otherwise a record is taken when any ticked filter matches it. Example: with Posted and Friends
// ticked and the player named P, a record posted by P is taken, and so is one sent from a friend
// to someone else. Then it sorts, clears the selection and lays the rows out.
void GUI_BB_OnlineBrowser::RebuildRows() {
  shown.clear();
  const std::string player = PlayerName();
  const bool* f = filters ? filters->flags : nullptr;
  for (const auto& record : GetChallengeDatabase().challenges) {
    SIM_ChallengeInfo* info = record.get();
    bool take = false;
    if (!f || f[GUI_BB_ChallengeFilters::kAll]) {
      take = true;
    } else {
      take = (f[GUI_BB_ChallengeFilters::kDownloaded] && info->IsDownloaded()) ||
             (f[GUI_BB_ChallengeFilters::kPersonal] && !player.empty() && info->recipient == player) ||
             (f[GUI_BB_ChallengeFilters::kPosted] && !player.empty() && info->poster == player) ||
             (f[GUI_BB_ChallengeFilters::kFriends] &&
              (IsFriendName(info->poster) || IsFriendName(info->recipient)));
    }
    if (take) shown.push_back(info);
  }
  // The rows keep the order of the heading last clicked, whatever the filters took.
  SortShown();
  // The strips are about to be recreated, so the old selection pointer must not survive.
  selected = nullptr;
  LayoutRows();
}

void GUI_BB_OnlineBrowser::SortShown() {
  // A column outside the range leaves the database's order as it is.
  if (sortColumn < 0 || sortColumn >= kColumns) return;
  const int column = sortColumn;
  std::stable_sort(shown.begin(), shown.end(),
                   [column](const SIM_ChallengeInfo* a, const SIM_ChallengeInfo* b) {
                     return ChallengeColumnLess(column, *a, *b);
                   });
  // The sort is ascending and stable; reverse flips the whole result, so ties also come out in
  // reverse order.
  if (reverse) std::reverse(shown.begin(), shown.end());
}

// Builds strips only for the rows that fit, starting at the scroll position. Row k is placed at y
// = top + 36 + 50k, and building stops once y passes bottom - 50. Example: top 100, bottom 600
// gives rows at 136 through 536, nine rows, and fit = (600 - 50 - 100 - 36) / 50 + 1 = 9. With 20
// shown records the maximum position is 11.
void GUI_BB_OnlineBrowser::LayoutRows() {
  selected = nullptr;
  strips.clear();
  const int first = scroll ? scroll->Position() : 0;
  float y = static_cast<float>(top) + 36.0f;
  for (size_t i = static_cast<size_t>(std::max(0, first)); i < shown.size(); ++i) {
    if (y > static_cast<float>(bottom) - kRowPitch) break;
    auto strip = std::make_unique<GUI_BB_ChallengeStrip>(shown[i]);
    strip->SetRect(static_cast<float>(left) + 12.0f, y + 1.0f, static_cast<float>(right) - 36.0f, y + 48.0f);
    strip->Layout(columnWidths);
    strips.push_back(std::move(strip));
    y += kRowPitch;
  }
  // Rows that fit the table, whatever the position: the maximum lets the last row show.
  const int fit =
      std::max(0, static_cast<int>((static_cast<float>(bottom) - kRowPitch - top - 36.0f) / kRowPitch) + 1);
  const int total = static_cast<int>(shown.size());
  const int maximum = std::max(0, total - fit);
  if (scroll) {
    scroll->SetRange(static_cast<float>(total), static_cast<float>(std::max(1, std::min(fit, total))),
                     maximum);
    // Cleared so that Draw does not lay the rows out a second time because of the range change.
    scroll->changed = false;
    // When SetRange moved the position (for example a filter cut 20 rows to 5 while the bar stood
    // at 11), the rows are built again from the new position.
    if (scroll->Position() != first) LayoutRows();
  }
}

void GUI_BB_OnlineBrowser::SortByColumn(int column) {
  if (column < 0 || column >= kColumns) return;
  // Only a second click on the same column flips the direction; a different column keeps the
  // current one.
  if (column == sortColumn) reverse = !reverse;
  sortColumn = column;
  // Lights the chosen heading and clears the rest.
  for (int i = 0; i < kColumns; ++i)
    if (headings[i]) headings[i]->highlighted = i == column;
  SortShown();
  LayoutRows();
}

bool GUI_BB_OnlineBrowser::LeftClick(float x, float y) {
  if (!visible) return false;
  // A row's click may rebuild the rows (a details dialog opening): walk a copy.
  std::vector<GUI_BB_ChallengeStrip*> rows;
  for (auto& strip : strips) rows.push_back(strip.get());
  for (GUI_BB_ChallengeStrip* strip : rows)
    if (strip->LeftClick(x, y)) return true;
  return GUI_WindowBase::LeftClick(x, y);
}

void GUI_BB_OnlineBrowser::Process() {
  // The strips are not children of the browser, so their Process is called here, which keeps hover
  // and tooltips working.
  GUI_WindowBase::Process();
  for (auto& strip : strips) strip->Process();
}

void GUI_BB_OnlineBrowser::OnWheelUp() {
  // One row per wheel notch; Draw lays the rows out again when the bar reports a change.
  if (scroll) scroll->ScrollBy(-1);
}

void GUI_BB_OnlineBrowser::OnWheelDown() {
  if (scroll) scroll->ScrollBy(1);
}

// Each frame, in this order: reap a finished worker, apply a delivered result, retry a pending
// refresh, relay the rows after scrolling, and honour a reload from the details dialog, all on
// this thread. Drawing follows.
void GUI_BB_OnlineBrowser::Draw() {
  if (!visible) return;
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  if (worker && hooks.workerDone && hooks.workerDone(worker)) {
    if (hooks.releaseWorker) hooks.releaseWorker(worker);
    worker.reset();
  }
  // exchange reads and clears the flag in one step, so each result is applied once. The result is
  // moved out, so a flag with no result behind it does nothing.
  if (refreshDone->exchange(false) && refreshResult) {
    std::shared_ptr<RefreshResult> fetched = std::move(refreshResult);
    ApplyRefresh(*fetched);
  }
  if (refreshPending && !worker) refreshPending = !StartRefresh(false) && !GetChallengeDatabase().loaded;
  if (scroll && scroll->changed) LayoutRows();
  // Set by the details dialog after a successful delete, so the next frame rereads the list if it
  // is not loaded.
  if (reload) {
    reload = false;
    SIM_ChallengeDatabase& db = GetChallengeDatabase();
    if (!db.loaded) db.Load();
    RebuildRows();
  }
  DrawGUITexture(SHARED_DARK_CLIENT, 32.0f, 1.0f, true, static_cast<float>(left), static_cast<float>(top),
                 static_cast<float>(right), static_cast<float>(bottom));
  FlushSprites();
  // While the list is first read the table stays blank rather than claiming it is empty.
  if (shown.empty() && GetChallengeDatabase().loaded) {
    UseFont();
    GetTextRenderer().Print(
        2, GetTranslation(offline ? "ONLINEBROWSER_OFFLINE_EMPTY" : "ONLINEBROWSER_EMPTY").c_str(),
        static_cast<float>(left), static_cast<float>(top) + 60.0f, DimTextColour(),
        static_cast<float>(width));
    FlushAll();
  } else if (offline) {
    // The rows held here stay, with the reason they may be out of date along the list's foot.
    const float y = static_cast<float>(bottom) - 26.0f;
    FillRect(static_cast<float>(left) + 12.0f, y - 2.0f, static_cast<float>(right) - 34.0f, y + 22.0f,
             0xE0101010u);
    UseFont();
    GetTextRenderer().Print(2, GetTranslation("ONLINEBROWSER_OFFLINE").c_str(), static_cast<float>(left), y,
                            0xFFFF8060u, static_cast<float>(width));
    FlushAll();
  }
  // Children (scroll bar, headings, filter bar) first, then the strips, then every star over them.
  UseFont();
  DrawChildren();
  for (auto& strip : strips) strip->Draw();
  FlushAll();
  GUI_BB_RatingStars::DrawAll(starEmpty, starFull);
  UseFont();
  GUI_WindowBase::Draw();
  FlushAll();
}

// ---------------------------------------------------------------- details reply

namespace {
// Strips spaces, tabs and carriage returns from both ends, so CRLF replies parse like LF ones. A
// line of blanks comes back empty.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Printable bytes only, at most max: a hostile reply cannot draw control characters.
std::string Clean(const std::string& s, size_t max) {
  std::string out;
  for (char c : s) {
    // The unsigned cast keeps bytes of 128 and above whatever the sign of char; only control bytes
    // and 127 are dropped.
    if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    if (out.size() >= max) break;
  }
  return out;
}
}  // namespace

// Reads a reply made of [section] headers. In [comments], each line is "commenter, text"; in
// [profile], each line is "key = value". Lines in other sections are ignored. Limits: 500
// comments, 32 profile pairs, names of 64 bytes, comment texts of 256 and profile values of 128.
ChallengeDetailsReply ParseChallengeDetails(const std::string& text) {
  ChallengeDetailsReply out;
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    // The last line needs no newline: end becomes the text size, and start then passes it.
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (section == "comments") {
      // Comments past 500 are skipped, but the rest of the reply is still read for a later profile
      // section.
      if (out.comments.size() >= 500) continue;
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      ChallengeComment c;
      c.commenter = Clean(Trim(line.substr(0, comma)), 64);
      std::string rest = Trim(line.substr(comma + 1));
      // The quotes group the text's own commas; they are not part of it.
      if (!rest.empty() && rest.front() == '"') {
        const size_t close = rest.rfind('"');
        // Example: the rest "good, hard", 5 (with the quotes) has its last quote at index 11,
        // giving good, hard. When the only quote is the opening one (close is 0), everything after
        // it is kept.
        rest = close > 0 ? rest.substr(1, close - 1) : rest.substr(1);
      } else {
        const size_t next = rest.find(',');
        // An unquoted text ends at the next comma: fine, 5 gives fine.
        if (next != std::string::npos) rest = rest.substr(0, next);
      }
      c.text = Clean(rest, 256);
      // A line without a commenter is dropped.
      if (!c.commenter.empty()) out.comments.push_back(std::move(c));
    } else if (section == "profile") {
      const size_t eq = line.find('=');
      if (eq == std::string::npos || out.profile.size() >= 32) continue;
      out.profile.emplace_back(Clean(Trim(line.substr(0, eq)), 64), Clean(Trim(line.substr(eq + 1)), 128));
    }
  }
  return out;
}

// ---------------------------------------------------------------- comments

GUI_BB_ChallengeComment::GUI_BB_ChallengeComment(const ChallengeComment& comment, bool isFriend)
    : text(comment.text), commenter(comment.commenter), friendIcon(isFriend) {
  raisesOnClick = false;
}

float GUI_BB_ChallengeComment::HeightFor(float w) const {
  TextRenderer& renderer = GetTextRenderer();
  // The wrapped text at the row width less 20 px padding, plus 30 px for the name line and the
  // gaps. Before the renderer is up, one 16 px line is assumed.
  const float wrapped = renderer.IsInitialised() ? renderer.GetWrappedHeight(text.c_str(), w - 20.0f) : 16.0f;
  return wrapped + 30.0f;
}

void GUI_BB_ChallengeComment::Draw() {
  if (!visible) return;
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  FlushAll();
  // The box stops 2 px short of the bottom, which leaves a gap between comments. The name starts
  // 32 px in, clear of the friend icon.
  FillRect(l, t, static_cast<float>(right), static_cast<float>(bottom) - 2.0f, 0x60202020u);
  Outline(l, t, static_cast<float>(right), static_cast<float>(bottom) - 2.0f, 0xFF505050u);
  if (friendIcon)
    QueueQuad(FindOrLoadTexture("online_friend.dds"), l + 10.0f, t + 4.0f, l + 26.0f, t + 20.0f, 0.0f, 0.0f,
              1.0f, 1.0f, 0xFFFFFFFFu);
  FlushSprites();
  UseFont();
  TextRenderer& renderer = GetTextRenderer();
  renderer.Print(0, commenter.c_str(), l + 32.0f, t + 2.0f, 0xFFFFFFFFu);
  renderer.PrintString(text, l + 10.0f, t + 24.0f, static_cast<float>(width) - 20.0f, TextColour());
}

GUI_BB_ChallengeComments::GUI_BB_ChallengeComments() {
  g_comments = this;
  // The scroll position is the index of the first comment shown.
  scroll = new GUI_ScrollingWindow(GUI_ScrollingWindow::kVertical);
  AddChild(scroll);
}

GUI_BB_ChallengeComments::~GUI_BB_ChallengeComments() {
  rows.clear();
  if (g_comments == this) g_comments = nullptr;
}

void GUI_BB_ChallengeComments::SetComments(const std::vector<ChallengeComment>& comments) {
  rows.clear();
  for (const ChallengeComment& c : comments)
    rows.push_back(std::make_unique<GUI_BB_ChallengeComment>(c, IsFriendName(c.commenter)));
  // A new set of comments always starts at the top.
  scroll->SetPosition(0);
  LayoutRows();
}

// Hides every row, then shows rows from the scroll position on while they start above the bottom;
// the last one may run past the bottom and is clipped by Draw's viewport. whole counts rows that
// start at least 5 px above the bottom. Example: ten rows 60 high in a 200 px box give rows at 0,
// 60, 120 and 180, whole = 4, and a maximum position of 6.
void GUI_BB_ChallengeComments::LayoutRows() {
  scroll->SetRect(static_cast<float>(right) - 20.0f, static_cast<float>(top), static_cast<float>(right),
                  static_cast<float>(bottom));
  const int first = scroll->Position();
  float y = static_cast<float>(top);
  int whole = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    GUI_BB_ChallengeComment* row = rows[i].get();
    row->visible = false;
    if (static_cast<int>(i) < first || y >= static_cast<float>(bottom)) continue;
    const float w = static_cast<float>(width) - 25.0f;
    const float h = row->HeightFor(w);
    row->SetRect(static_cast<float>(left), y, static_cast<float>(left) + w, y + h);
    row->visible = true;
    if (y < static_cast<float>(bottom) - 5.0f) ++whole;
    y += h;
  }
  const int total = static_cast<int>(rows.size());
  scroll->SetRange(static_cast<float>(total), static_cast<float>(std::max(1, whole)),
                   std::max(0, total - whole));
  scroll->changed = false;
}

void GUI_BB_ChallengeComments::OnWheelUp() {
  // The rows are laid out again only when the position really moved.
  if (scroll->ScrollBy(-1)) LayoutRows();
}

void GUI_BB_ChallengeComments::OnWheelDown() {
  if (scroll->ScrollBy(1)) LayoutRows();
}

void GUI_BB_ChallengeComments::Draw() {
  if (!visible) return;
  if (scroll->changed) LayoutRows();
  FlushAll();
  D3DEngine& d3d = GetRenderDevice();
  // Clips rows and text to the list's box; the scroll bar is drawn after the full viewport
  // returns, so it is not clipped.
  d3d.SetViewport(left, top, right, bottom);
  if (rows.empty()) {
    UseFont();
    // emptyKey is set by the details dialog: the no-comments text after a good reply, or the
    // offline text after a failed one.
    GetTextRenderer().Print(0, GetTranslation(emptyKey).c_str(), left + 10.0f, top + 4.0f, DimTextColour());
  }
  for (auto& row : rows) row->Draw();
  FlushAll();
  d3d.SetFullViewport();
  DrawChildren();
}

std::string GUI_BB_PosterProfile::ValueText(const std::string& key, const std::string& value) {
  // xp is parsed from at most 63 characters and grouped in thousands. A rank goes through the
  // rankName hook; any other key is shown as sent.
  if (key == "xp") return FormatThousands(ParseInt(value.substr(0, 63)));
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  if (key != "rank" || !hooks.rankName) return value;
  // A rank the table does not know keeps the number the server sent.
  const std::string name = hooks.rankName(ParseInt(value.substr(0, 63)));
  return name.empty() ? value : name;
}

void GUI_BB_PosterProfile::SetValues(const std::vector<std::pair<std::string, std::string>>& profile) {
  values = profile;
  // Any previous badge goes first, so a second reply does not stack badges.
  delete badge;
  badge = nullptr;
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  if (!hooks.makeBadge) return;
  badge = hooks.makeBadge(poster, values);
  if (!badge) return;
  AddChild(badge);
  const float r = static_cast<float>(right) - 10.0f, t = static_cast<float>(top) + 10.0f;
  // The badge is a kBadgeSide square 10 px in from the top-right corner.
  badge->SetRect(r - kBadgeSide, t, r, t + kBadgeSide);
}

void GUI_BB_PosterProfile::Draw() {
  if (!visible) return;
  FlushAll();
  FillRect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
           static_cast<float>(bottom), 0x60202020u);
  Outline(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom), 0xFF505050u);
  UseFont();
  TextRenderer& text = GetTextRenderer();
  // The texts keep clear of the badge in the right-hand corner.
  const float textWidth = static_cast<float>(width) - 30.0f - kBadgeSide;
  float y = static_cast<float>(top) + 6.0f;
  text.Print(0, FitTextToWidth(GetTranslation("BB_DETAILS_POSTER") + " " + poster, textWidth).c_str(),
             left + 10.0f, y, 0xFFFFFFFFu);
  // The reason the profile is missing is wrapped over up to three lines, not cut.
  std::string rest = status;
  // At most three lines of status. On the third, any remaining text is appended and the line cut
  // at the width, so the end is shortened, never dropped without trace.
  for (int line = 0; line < 3 && !rest.empty(); ++line) {
    y += 20.0f;
    std::string next;
    std::string shown = text.NextLineString(rest, textWidth, &next);
    if (line == 2 && !next.empty()) {
      shown += " " + next;
      TruncateToWidth(shown, textWidth);
    }
    text.Print(0, shown.c_str(), left + 10.0f, y, 0xFFFF8060u);
    rest = next;
  }
  static const char* const kShown[][2] = {{"general_name", "BB_DETAILS_GENERAL"},
                                          {"regiment_name", "BB_DETAILS_REGIMENT"},
                                          {"rank", "BB_DETAILS_RANK"},
                                          {"xp", "BB_DETAILS_XP"}};
  // Only these four keys are shown, always in this order and using the first pair for each key;
  // other profile keys are ignored.
  for (const auto& shownKey : kShown) {
    for (const auto& kv : values) {
      if (kv.first != shownKey[0]) continue;
      y += 20.0f;
      const std::string line = GetTranslation(shownKey[1]) + " " + ValueText(kv.first, kv.second);
      text.Print(0, FitTextToWidth(line, textWidth).c_str(), left + 10.0f, y, TextColour());
      break;
    }
  }
  FlushAll();
  DrawChildren();
}

// ---------------------------------------------------------------- package

std::string ChallengeFolder(const std::string& ztkid) {
  // Every challenge gets its own folder under the web user folder. FetchAndInstallChallenge checks
  // the id with IsValidChallengeId before a folder is made from it.
  return GetUserFolder(USERFOLDER_WEB) + "/challenges/" + ztkid;
}

// Makes sure the challenge is installed, downloading it when needed. Each failure sets a short
// reason in error when a pointer is given and returns false. The temporary download file is
// removed on every path that downloads.
bool FetchAndInstallChallenge(const std::string& ztkid,
                              const std::function<bool(const std::string&, const std::string&)>& download,
                              std::string* error) {
  if (!IsValidChallengeId(ztkid)) {
    if (error) *error = "bad challenge id";
    return false;
  }
  const std::string folder = ChallengeFolder(ztkid);
  // An installed challenge (its scenario.txt present) needs no server.
  if (FileExists(folder + "/scenario.txt")) return true;
  if (!download) {
    if (error) *error = "no server";
    return false;
  }
  if (!TryEnsureDirectoryExists(GetUserFolder(USERFOLDER_WEB) + "/challenges")) {
    if (error) *error = "no folder for challenges";
    return false;
  }
  // Downloaded beside the folder, never into it: only a whole, checked package gets in.
  const std::string temp = folder + ".download";
  // Clears a leftover temporary file from an earlier, interrupted attempt.
  std::remove(temp.c_str());
  if (!download(ztkid, temp)) {
    std::remove(temp.c_str());
    // A failed download also removes a partial folder, so the next attempt starts fresh.
    if (DirectoryExists(folder)) DeleteFolderTree(folder);
    LogErrorF("Challenge %s could not be downloaded", ztkid.c_str());
    if (error) *error = "download failed";
    return false;
  }
  const bool installed = InstallChallengePackage(temp, folder, error);
  std::remove(temp.c_str());
  return installed;
}

// ---------------------------------------------------------------- details dialog

GUI_BB_ChallengeDetails* OpenChallengeDetails(SIM_ChallengeInfo* record) {
  if (!record) return nullptr;
  // Deleting the old dialog clears g_details through its destructor; the new constructor sets it
  // again.
  delete g_details;
  return new GUI_BB_ChallengeDetails(record);
}

GUI_BB_ChallengeDetails::GUI_BB_ChallengeDetails(SIM_ChallengeInfo* record)
    : GUI_Dialog(true), info(*record) {
  g_details = this;
  SetSize(720.0f, 620.0f);
  sideBorder = 12.0f;
  topBorder = 12.0f;
  bottomBorder = 48.0f;
  CentreOnScreen();
  SetTitle(info.name);
  LayoutTitleBar();
  const GUI_Rect c = GetClientRect();
  const float cl = static_cast<float>(c.left), ct = static_cast<float>(c.top);
  const float cr = static_cast<float>(c.right), cb = static_cast<float>(c.bottom);

  // The poster across the top, their badge in its corner and the battle's values under
  // their names; then the poster's text, then the comments.
  profile = new GUI_BB_PosterProfile();
  profile->poster = info.poster;
  // The profile box is kBadgeSide + 20 px tall, enough for the badge with 10 px of margin above
  // and below.
  profile->SetRect(cl + 10.0f, ct + 10.0f, cr - 10.0f, ct + 30.0f + GUI_BB_PosterProfile::kBadgeSide);
  AddChild(profile);
  data = new GUI_ScenarioData();
  data->SetRect(cl + 15.0f, ct + 120.0f, cr - 30.0f - GUI_BB_PosterProfile::kBadgeSide, ct + 212.0f);
  data->attackSupplyPerSec = static_cast<float>(info.attackerSupplies);
  data->defenceSupplyPerSec = static_cast<float>(info.defenderSupplies);
  data->timeLimit = static_cast<float>(info.timeLimit) / 1000.0f;  // sent in milliseconds
  data->escapeLimit = static_cast<float>(info.escapeLimit);
  // Built after its four values are set.
  data->Build();
  AddChild(data);
  // The text takes the lines it needs, up to four; the comments get the rest. The room
  // is a few pixels taller than the lines, for the last line's descenders.
  const float textTop = static_cast<float>(profile->bottom) + 8.0f;
  TextRenderer& renderer = GetTextRenderer();
  float line = 16.0f, textHeight = line;
  if (renderer.IsInitialised()) {
    UseFont();
    line = renderer.GetWrappedHeight("X", cr - cl);
    textHeight = renderer.GetWrappedHeight(info.description.c_str(), cr - cl - 20.0f);
  }
  // Example: with 16 px lines, a text 80 px tall is capped at 64 and becomes 70, and a one-word
  // text gets 22.
  textHeight = std::min(std::max(textHeight, line), 4.0f * line) + 6.0f;
  descriptionRect.left = static_cast<int>(cl + 10.0f);
  descriptionRect.top = static_cast<int>(textTop);
  descriptionRect.right = static_cast<int>(cr - 10.0f);
  descriptionRect.bottom = static_cast<int>(textTop + textHeight);
  comments = new GUI_BB_ChallengeComments();
  comments->SetRect(cl + 10.0f, descriptionRect.bottom + 8.0f, cr - 10.0f, cb - 10.0f);
  // Laid out while still empty, so the scroll range is set before any reply arrives.
  comments->LayoutRows();
  AddChild(comments);

  const float bt = static_cast<float>(bottom) - 38.0f, bb = static_cast<float>(bottom) - 14.0f;
  const float bl = static_cast<float>(left) + 30.0f, br = static_cast<float>(right) - 30.0f;
  attackButton = new GUI_ButtonText(&GUI_BB_ChallengeDetails::OnAttack, "BB_DETAILS_ATTACK", 0);
  attackButton->SetName("CHALLENGE_ATTACK");
  defendButton = new GUI_ButtonText(&GUI_BB_ChallengeDetails::OnDefend, "BB_DETAILS_DEFEND", 0);
  defendButton->SetName("CHALLENGE_DEFEND");
  defendButton->SetTooltip("BB_DETAILS_DEFEND_TT", 60);
  AddButton(attackButton);
  AddButton(defendButton);
  const std::string player = PlayerName();
  // Delete is offered only when the player's non-empty name is the poster or the recipient; the
  // buttons then take thirds of the width, otherwise halves. For the 660 px between the margins,
  // each third is 220.
  if (!player.empty() && (info.poster == player || info.recipient == player)) {
    deleteButton = new GUI_ButtonText(&GUI_BB_ChallengeDetails::OnDelete, "BB_DETAILS_DELETE", 0);
    deleteButton->SetName("CHALLENGE_DELETE");
    deleteButton->SetTooltip("BB_DETAILS_DELETE_TT", 60);
    AddButton(deleteButton);
    const float third = (br - bl) / 3.0f;
    attackButton->SetRect(bl, bt, bl + third - 10.0f, bb);
    defendButton->SetRect(bl + third + 5.0f, bt, bl + 2.0f * third - 5.0f, bb);
    deleteButton->SetRect(bl + 2.0f * third + 10.0f, bt, br, bb);
  } else {
    attackButton->SetRect(bl, bt, (bl + br) / 2.0f - 10.0f, bb);
    defendButton->SetRect((bl + br) / 2.0f + 10.0f, bt, br, bb);
  }
  if (info.custom) {
    attackButton->SetTooltip("BB_DETAILS_ATTACK_TT", 60);
  } else {
    // A built-in map has no map of the poster's to attack: only the defence is shared.
    attackButton->enabled = false;
    attackButton->SetTooltip("BB_DETAILS_ATTACK_DISABLED_TT", 60);
  }

  // Asks for the profile and comments at once; when that cannot start now, Draw retries each
  // frame.
  StartDetails();
}

void GUI_BB_ChallengeDetails::StartDetails() {
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  // A dialog asks once (detailsAsked). Nothing starts while a worker runs, without a link, or
  // while the runner is busy.
  if (detailsAsked || worker || !hooks.startWorker || !hooks.fetchDetails ||
      (hooks.runnerBusy && hooks.runnerBusy()))
    return;
  auto out = std::make_shared<Result>();
  auto fetch = hooks.fetchDetails;
  const std::string ztkid = info.ztkid, poster = info.poster;
  worker = hooks.startWorker(
      [out, fetch, ztkid, poster] {
        std::string reply;
        out->ok = fetch(ztkid, poster, &reply);
        // The reply is parsed on the worker; done is set last, after ok and the details are
        // written.
        if (out->ok) out->details = ParseChallengeDetails(reply);
        out->done.store(true);
      },
      "GetChallengeDetailsThread", true);
  if (worker) {
    result = out;
    detailsAsked = true;
  }
}

GUI_BB_ChallengeDetails::~GUI_BB_ChallengeDetails() {
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  // The result is shared, so a worker still running can finish writing into it after the dialog is
  // gone.
  if (worker && hooks.releaseWorker) hooks.releaseWorker(worker);
  worker.reset();
  if (g_details == this) g_details = nullptr;
}

void GUI_BB_ChallengeDetails::Draw() {
  if (!visible) return;
  // A finished result is handled once: the worker is released, and the result is moved out before
  // it is read.
  if (result && result->done.load()) {
    const ChallengeServerHooks& hooks = GetChallengeServerHooks();
    if (worker && hooks.releaseWorker) hooks.releaseWorker(worker);
    worker.reset();
    std::shared_ptr<Result> finished = std::move(result);
    if (deleting) {
      deleting = false;
      // On a successful delete the record leaves the database, which is saved, and the browser
      // rebuilds and reloads. The dialog is then deleted later, not while it is being drawn.
      if (finished->ok) {
        // Removed on this thread: the table holds pointers into the list.
        SIM_ChallengeDatabase& db = GetChallengeDatabase();
        if (db.RemoveChallenge(info.ztkid)) db.Save();
        if (GUI_BB_OnlineBrowser* browser = g_browser) {
          browser->RebuildRows();
          browser->reload = true;
        }
        GetWindowOrder().DeleteLater(this);
        return;
      }
      // A refused delete keeps the dialog open, with a message.
      ShowMessage("ERROR_TITLE", GetTranslation("BB_DETAILS_DELETE_FAILED"), GUI_Message::kStyleOK, nullptr);
    } else if (finished->ok) {
      profile->status.clear();
      comments->emptyKey = "BB_DETAILS_NO_COMMENTS";
      profile->SetValues(finished->details.profile);
      comments->SetComments(finished->details.comments);
    } else {
      // Nothing came back: the blank profile and the empty comments are not the poster's.
      profile->status = GetTranslation("BB_DETAILS_OFFLINE");
      comments->emptyKey = "BB_DETAILS_OFFLINE";
    }
  }
  // Retries a details request that could not start, but never while a delete is in progress.
  if (!detailsAsked && !deleting) StartDetails();
  GUI_Dialog::Draw();
  const GUI_Rect c = GetClientRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, 16.0f, 1.0f, true, static_cast<float>(c.left),
                 static_cast<float>(c.top), static_cast<float>(c.right), static_cast<float>(c.bottom));
  FlushSprites();
  // A text longer than its room is cut at the room's edge, never drawn over the comments.
  D3DEngine& d3d = GetRenderDevice();
  d3d.SetViewport(descriptionRect.left, descriptionRect.top, descriptionRect.right, descriptionRect.bottom);
  UseFont();
  GetTextRenderer().PrintString(info.description, static_cast<float>(descriptionRect.left),
                                static_cast<float>(descriptionRect.top),
                                static_cast<float>(descriptionRect.Width()), TextColour());
  FlushAll();
  d3d.SetFullViewport();
  DrawChildren();
  FlushAll();
}

// Readies the challenge for a battle. Install it; when its config names a proxy_scenario,
// overwrite the challenge's scenario.txt with the built-in campaign scenario of that name; then
// find or add the scenario record for that file. Each failure shows a message and returns null.
SIM_Scenario* GUI_BB_ChallengeDetails::PrepareChallenge() {
  scenario = nullptr;
  std::string why;
  if (!FetchAndInstallChallenge(info.ztkid, GetChallengeServerHooks().download, &why)) {
    ShowMessage("ERROR_TITLE", GetTranslation("BB_DETAILS_DOWNLOAD_FAILED"), GUI_Message::kStyleOK, nullptr);
    return nullptr;
  }
  const std::string folder = ChallengeFolder(info.ztkid);
  const std::string file = folder + "/scenario.txt";
  SettingsFile config;
  config.Load("config", file);
  const std::string proxy = config.GetString("proxy_scenario");
  SIM_ScenarioManager& manager = SIM_ScenarioManager::Get();
  if (!proxy.empty()) {
    // The campaign list is loaded before it is searched by name.
    manager.Load();
    SIM_Scenario* builtIn = nullptr;
    // When several campaign scenarios share the name, the last one in the list is used.
    for (SIM_Scenario* s : manager.Campaign())
      if (s->name == proxy) builtIn = s;
    if (!builtIn) {
      DebugLog("Proxy scenario not found on local machine");
      LogErrorF("Challenge %s names scenario %s, which is not on this machine", info.ztkid.c_str(),
                proxy.c_str());
      ShowMessage("ERROR_TITLE", GetTranslation("BB_DETAILS_PROXY_MISSING"), GUI_Message::kStyleOK, nullptr);
      return nullptr;
    }
    std::string contents;
    std::string why;
    if (!platform::ReadRegularFile(builtIn->file, &contents, platform::kMaxWholeFileBytes, &why))
      LogErrorF("%s refused: %s", builtIn->file.c_str(), why.c_str());
    // An empty read or a failed write removes the whole folder, so the next attempt downloads
    // again.
    if (contents.empty() || !WriteFileAtomic(file, contents)) {
      LogErrorF("Error copying proxy scenario %s", proxy.c_str());
      DeleteFolderTree(folder);
      ShowMessage("ERROR_TITLE", GetTranslation("BB_DETAILS_DOWNLOAD_FAILED"), GUI_Message::kStyleOK,
                  nullptr);
      return nullptr;
    }
  }
  // The same challenge opened again reuses its record.
  for (SIM_Scenario* s : manager.Added())
    if (s->file == file) scenario = s;
  if (!scenario) scenario = manager.AddScenario(file);
  if (!scenario) {
    // Not a scenario this game can load: the folder goes, so the next try downloads again.
    DeleteFolderTree(folder);
    ShowMessage("ERROR_TITLE", GetTranslation("BB_DETAILS_DOWNLOAD_FAILED"), GUI_Message::kStyleOK, nullptr);
    return nullptr;
  }
  // The scenario carries the challenge's id, and downloadedState is set to 0 on every database
  // record with that id and on the dialog's own copy.
  scenario->id = info.ztkid;
  for (auto& record : GetChallengeDatabase().challenges)
    if (record->ztkid == info.ztkid) record->downloadedState = 0;
  info.downloadedState = 0;
  return scenario;
}

// Attack and Defend alike: the challenge is made ready, then that side's options open.
int GUI_BB_ChallengeDetails::StartAs(bool defend) {
  // A static button callback, so it reaches the open dialog through g_details.
  GUI_BB_ChallengeDetails* dialog = g_details;
  if (!dialog) return 0;
  SIM_Scenario* prepared = dialog->PrepareChallenge();
  if (!prepared) return 0;
  // The side is recorded on the battle before that side's option dialog opens.
  GetBattle().playerDefends = defend;
  GetSounds().PlayGuiSound(0);
  if (defend)
    OpenDefenseOptions(prepared);
  else
    OpenAttackOptions(prepared);
  return 0;
}

int GUI_BB_ChallengeDetails::OnAttack(int) { return StartAs(false); }

int GUI_BB_ChallengeDetails::OnDefend(int) { return StartAs(true); }

int GUI_BB_ChallengeDetails::OnDelete(int) {
  GUI_BB_ChallengeDetails* dialog = g_details;
  const ChallengeServerHooks& hooks = GetChallengeServerHooks();
  // Refused while any of the dialog's workers runs (a details request included), without a link,
  // or while the runner is busy.
  if (!dialog || dialog->worker || !hooks.startWorker || !hooks.deleteChallenge ||
      (hooks.runnerBusy && hooks.runnerBusy()))
    return 0;
  auto out = std::make_shared<Result>();
  auto remove = hooks.deleteChallenge;
  const std::string ztkid = dialog->info.ztkid;
  dialog->worker = hooks.startWorker(
      [out, remove, ztkid] {
        // Only the server's yes removes it here; otherwise it would come back on the
        // next refresh while the player believes it gone.
        out->ok = remove(ztkid);
        out->done.store(true);
      },
      "DeleteChallengeThread", true);
  // deleting is set only when a worker started; Draw then acts on its result.
  if (dialog->worker) {
    dialog->result = out;
    dialog->deleting = true;
  }
  return 0;
}
