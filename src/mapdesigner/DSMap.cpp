// The editable map view: squares, ground blocks, overlays, arrows, zoom and scroll.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "app/GUI_GameModeBase.h"
#include "app/Game.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/Textures.h"
#include "gui/GuiDraw.h"
#include "gui/SharedTextures.h"
#include "gui/WindowOrder.h"
#include "mapdesigner/MapDesigner.h"
#include "simdata/Emplacement.h"
#include "simdata/GroundTexture.h"
#include "simdata/MapSquare.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

using namespace gui_draw;

namespace {
// Set by the view's constructor and cleared by its destructor only while it still names that view,
// so an older view being destroyed does not clear the pointer to a newer one.
GUI_DS_Map* g_map = nullptr;

// A null scenario counts as not dark, and only the exact text "DARK" matches.
bool IsDark(const SIM_Scenario* scenario) { return scenario && scenario->timeOfDay == "DARK"; }

// A ground texture by name; unknown names are logged once per look-up and skipped.
const GroundTexture* FindGround(const std::string& name) {
  const GroundTexture* ground = SIM_GroundTextureManager::Get().TryFind(name);
  if (!ground) DebugLogF("Map designer: unknown ground texture [%s] skipped", name.c_str());
  return ground;
}

// A null ground clears the texture, so every draw path that checks the sprite's texture skips this
// square instead of showing a stale picture.
void SetGroundSprite(CTexturedSprite& sprite, const GroundTexture* ground) {
  if (!ground) {
    sprite.texture = nullptr;
    return;
  }
  // The UV rectangle comes from the ground entry, so several ground names can share one texture
  // sheet.
  sprite.SetTextureByName(ground->texture);
  sprite.SetUV(ground->left, ground->top, ground->right, ground->bottom);
}

// The sprite is drawn only when it has a texture, so a failed texture load draws nothing.
void DrawRotated(CTexturedSprite& sprite, float cx, float cy, float w, float h, float angle,
                 uint32_t colour) {
  sprite.SetSize(w, h);
  sprite.angle = angle;
  sprite.SetColour(colour);
  sprite.SetPosition(cx, cy);
  if (sprite.texture) sprite.DrawDirect();
}
}  // namespace

GUI_DS_Map* GetDSMap() { return g_map; }

// Gives DS_MODE_NONE when there is no editor window, so every mode-gated click and draw in this
// file does nothing.
int GUI_DS_Map::EditMode() const {
  GUI_DS_Window* window = GetDSWindow();
  return window ? window->editMode : DS_MODE_NONE;
}

// ---- squares ----------------------------------------------------------------------

GUI_DS_MapSquare::GUI_DS_MapSquare(GUI_DS_Map* view) : view(view) {
  // Squares are children of the view and turn off the same click and mouse flags that the view
  // turns off for itself.
  raisesOnClick = false;
  blocksClicks = false;
  claimsMouse = false;
  arrowSprite.SetTextureByName("arrow.dds");
  exitSprite.SetTextureByName("exit_square.dds");
  crosshatchSprite.SetTextureByName("crosshatch.dds");
  // This is the same colour that the view's zone overlay passes when it draws support squares.
  crosshatchSprite.SetColour(0x7864ff64u);
  // In a DARK scenario the arrow RGB becomes 0 and the selection RGB becomes 128. The selection
  // alpha, selectionColour[3], is not changed.
  if (IsDark(view ? view->scenario : nullptr)) {
    arrowColour[0] = arrowColour[1] = arrowColour[2] = 0;
    selectionColour[0] = selectionColour[1] = selectionColour[2] = 128;
  }
}

void GUI_DS_MapSquare::UpdateGround() {
  if (!square) return;
  // The centre is 200 world units per column plus half a square. For example, column 3 gives 700,
  // and the square spans 600..800. groundName is kept for Rebuild's sort.
  worldX = 200.0f * static_cast<float>(square->column) + 100.0f;
  worldY = 200.0f * static_cast<float>(square->row) + 100.0f;
  groundName = square->text;
  SetGroundSprite(groundSprite, FindGround(square->text));
}

void GUI_DS_MapSquare::UpdateLinks() {
  // Cleared first so that repeated calls (Rebuild runs this for every square) never duplicate
  // links.
  links.clear();
  if (!square) return;
  // Links are square numbers resolved through FindMapSquare. A number with no matching square is
  // dropped silently.
  for (int32_t id : square->links) {
    if (GUI_DS_MapSquare* other = view->FindMapSquare(id)) links.push_back(other);
  }
  showExit = square->IsExit();
  if (showExit) exitSprite.SetColour(0x80ffffffu);
  // Reset before the lookup, so a removed or unknown prop stops being drawn. The early return
  // below leaves it false.
  hasTileProp = false;
  if (!square->object.empty()) {
    const EmplacementType* type = SIM_EmplacementManager::Get().Find(square->object);
    if (!type) {
      DebugLogF("Map designer: unknown tile prop [%s] skipped", square->object.c_str());
      return;
    }
    hasTileProp = true;
    tilePropSprite.SetTextureByName(type->texture);
    tilePropSprite.SetUV(type->uvLeft, type->uvTop, type->uvRight, type->uvBottom);
    tilePropSprite.angle = square->angle;
  }
}

void GUI_DS_MapSquare::Draw() {
  // Recomputed every frame. The view's later loops (props, exits, arrows) read screenX and
  // screenY, so they must run after DrawChildren.
  screenX = view->ScreenX(worldX);
  screenY = view->ScreenY(worldY);
  // This is the half-size minus one pixel, which leaves a 2-pixel gap between neighbours. At zoom
  // 1, h is 99: a 198-pixel square on a 200-pixel pitch.
  const float h = 100.0f * view->zoom - 1.0f;
  SetRect(screenX - h, screenY - h, screenX + h, screenY + h);
  // Only horizontal culling is done here; the viewport set by the view cuts off anything above or
  // below. A culled square also skips the overlayKind update below.
  if (right < view->clipRect.left || left > view->clipRect.right) return;
  // In terrain mode the ground blocks draw the textures instead, so the squares leave them out.
  // v[0] and v[3] supply the two opposite UV corners.
  if (view->EditMode() != DS_MODE_TERRAIN && groundSprite.texture) {
    const GVertex* v = groundSprite.v;
    QueueQuad(groundSprite.texture, screenX - h, screenY - h, screenX + h, screenY + h, v[0].u, v[0].v,
              v[3].u, v[3].v, 0xFFFFFFFFu);
  }
  if (!square) return;
  // The view reads overlayKind as follows: 0 is a green fill, 1 is a red fill, 2 is a crosshatch
  // and 3 is nothing. The attacker flag is tested first, so a square flagged for both sides counts
  // as an attacker.
  if (square->attackerFlag) {
    overlayKind = 1;
  } else if (square->defenderFlag) {
    overlayKind = square->kind == SIM_MapSquare::KIND_SUPPORT ? 2 : 0;
  } else {
    overlayKind = 3;
  }
}

void GUI_DS_MapSquare::DrawArrows() {
  for (GUI_DS_MapSquare* link : links) {
    const float ox = screenX, oy = screenY;
    const float lx = view->ScreenX(link->worldX), ly = view->ScreenY(link->worldY);
    // The arrow length is the on-screen distance divided by 1.5, and the sprite is half as wide as
    // it is long. For example, neighbours 200 px apart give a sprite of 66.7 by 133.3 px.
    const float length = std::sqrt((lx - ox) * (lx - ox) + (ly - oy) * (ly - oy)) / 1.5f;
    // The angle is the screen direction in degrees, turned half a circle and shifted by -90, then
    // wrapped into 0..360. A link straight to the right gives (0+π)·57.3−90 = 90, and a link
    // straight below gives 270−90 = 180.
    float angle = (std::atan2(ly - oy, lx - ox) + 3.14159265f) * 57.295776f - 90.0f;
    if (angle < 0.0f) angle += 360.0f;
    const bool defender = square && square->defenderFlag;
    // A defender arrow is centred on its own square; any other arrow sits halfway along the link.
    const float px = defender ? ox : (ox + lx) * 0.5f, py = defender ? oy : (oy + ly) * 0.5f;
    arrowSprite.SetSize(length / 2.0f, length);
    arrowSprite.angle = angle;
    arrowSprite.SetPosition(px, py);
    bool visible = false;
    // The arrow is skipped only when none of its positioned vertices lies inside the clip rect, so
    // an arrow that crosses the edge is still drawn.
    for (const GVertex& v : arrowSprite.v) visible = visible || view->InClip(v.x, v.y);
    if (!visible) continue;
    // The alpha is stored on the square because the view reuses it for the exit marker. It keeps
    // the value from the last visible arrow.
    arrowAlpha = defender ? 120 : 240;
    arrowSprite.SetColour(arrowAlpha, arrowColour[0], arrowColour[1], arrowColour[2]);
    if (arrowSprite.texture) arrowSprite.DrawDirect();
  }
}

bool GUI_DS_MapSquare::LeftClick(float x, float y) {
  // Acts only in tile mode and only for a click that falls both inside the map's clip rect and
  // inside this square's rect.
  if (view->EditMode() != DS_MODE_TILE || !view->InClip(x, y) || !HitTest(x, y)) return false;
  if (IsCtrlDown()) {
    selected = !selected;
  } else {
    const bool was = selected;
    view->DeselectAllSquares();
    selected = !was;
  }
  return true;
}

bool GUI_DS_MapSquare::RightClick(float x, float y) {
  if (view->EditMode() != DS_MODE_TILE || !view->InClip(x, y) || !HitTest(x, y)) return false;
  // Adds this square to the current selection without clearing the others, then opens the tile
  // menu for it.
  selected = true;
  OpenTileMenu(this);
  return true;
}

GUI_DS_GroundSquare::GUI_DS_GroundSquare(GUI_DS_Map* view, int row, int column)
    : row(row), column(column), view(view) {
  raisesOnClick = false;
  blocksClicks = false;
  claimsMouse = false;
  // A block covers squares (row..row+1, column..column+1), so its centre lies one square in. For
  // column 2 that is 200·2+200 = 600, the middle of world x 400..800.
  worldX = 200.0f * static_cast<float>(column) + 200.0f;
  worldY = 200.0f * static_cast<float>(row) + 200.0f;
}

void GUI_DS_GroundSquare::RefreshQuadrants() {
  SIM_Scenario* scenario = view->scenario;
  // The pairs are (column, row) to match GetSquare's argument order. They run top-left, top-right,
  // bottom-left, bottom-right, which is the order used by Draw's centres and by SetTextures'
  // names.
  const int cells[4][2] = {{column, row}, {column + 1, row}, {column, row + 1}, {column + 1, row + 1}};
  for (int i = 0; i < 4; ++i) {
    // A block past an odd last row or column has no square for some quadrants.
    SIM_MapSquare* square = scenario ? scenario->GetSquare(cells[i][0], cells[i][1]) : nullptr;
    hasQuadrant[i] = square != nullptr;
    if (square) SetGroundSprite(quadrants[i], FindGround(square->text));
  }
}

// Each quadrant is written only when its square exists and the name is a known ground, and a
// refused name leaves that square's text unchanged. The map squares' own ground sprites change
// only when UpdateGround runs, for example in Rebuild.
void GUI_DS_GroundSquare::SetTextures(const std::string& topLeft, const std::string& topRight,
                                      const std::string& bottomLeft, const std::string& bottomRight) {
  SIM_Scenario* scenario = view->scenario;
  const std::string* names[4] = {&topLeft, &topRight, &bottomLeft, &bottomRight};
  const int cells[4][2] = {{column, row}, {column + 1, row}, {column, row + 1}, {column + 1, row + 1}};
  for (int i = 0; i < 4; ++i) {
    SIM_MapSquare* square = scenario ? scenario->GetSquare(cells[i][0], cells[i][1]) : nullptr;
    if (!square) continue;
    if (!SIM_GroundTextureManager::Get().TryFind(*names[i])) {
      LogErrorF("Map designer: unknown ground texture [%s] not painted", names[i]->c_str());
      continue;
    }
    square->text = *names[i];
  }
  RefreshQuadrants();
}

void GUI_DS_GroundSquare::Draw() {
  if (view->EditMode() != DS_MODE_TERRAIN) return;
  screenX = view->ScreenX(worldX);
  screenY = view->ScreenY(worldY);
  // b is half the block's screen size: a block spans 400 world units, and each quadrant is b wide
  // and centred b/2 off the block's centre. At zoom 0.5, b is 100, so the block is 200 px and the
  // quadrant centres sit 50 px away from its middle.
  const float b = 200.0f * view->zoom;
  SetRect(screenX - b, screenY - b, screenX + b, screenY + b);
  if (right < view->clipRect.left || left > view->clipRect.right) return;
  const float h = b * 0.5f;
  const float centres[4][2] = {{screenX - h, screenY - h},
                               {screenX + h, screenY - h},
                               {screenX - h, screenY + h},
                               {screenX + h, screenY + h}};
  for (int i = 0; i < 4; ++i) {
    // Quadrants past an odd last row or column, and grounds that did not load, are skipped.
    if (!hasQuadrant[i] || !quadrants[i].texture) continue;
    const GVertex* v = quadrants[i].v;
    QueueCentred(quadrants[i].texture, centres[i][0], centres[i][1], b, b, v[0].u, v[0].v, v[3].u, v[3].v,
                 0xFFFFFFFFu);
  }
}

bool GUI_DS_GroundSquare::LeftClick(float x, float y) {
  // Follows the same selection rule as map squares, but acts in terrain mode and clears only the
  // ground blocks.
  if (view->EditMode() != DS_MODE_TERRAIN || !view->InClip(x, y) || !HitTest(x, y)) return false;
  if (IsCtrlDown()) {
    selected = !selected;
  } else {
    const bool was = selected;
    view->DeselectAllGroundSquares();
    selected = !was;
  }
  return true;
}

// ---- the view -----------------------------------------------------------------------

GUI_DS_Map::GUI_DS_Map() {
  g_map = this;
  raisesOnClick = false;
  // The view's rect reaches up under the control panel: outside the drawn map a click
  // must go on to the panel's mode, save and road buttons.
  blocksClicks = false;
  // Nor does it take the pointer from them: the panel is processed after the view, and
  // the buttons' hover and tooltips need the pointer unclaimed (the editor window claims
  // it once its children are done).
  claimsMouse = false;
  GUI_DS_Window* window = GetDSWindow();
  // With no scenario the view keeps no squares, and Draw returns at once.
  scenario = window ? window->scenario : nullptr;
  ZT_ASSERT(scenario != nullptr);
  if (!scenario) return;
  // Blocks sit on every second row and column. With 5 rows, blocks start at rows 0, 2 and 4, and
  // the last one has no row 5.
  for (int r = 0; r < scenario->maxRows; r += 2) {
    for (int c = 0; c < scenario->maxCols; c += 2) {
      auto* ground = new GUI_DS_GroundSquare(this, r, c);
      groundSquares.push_back(ground);
      AddChild(ground);
    }
  }
  for (int r = 0; r < scenario->maxRows; ++r) {
    for (int c = 0; c < scenario->maxCols; ++c) {
      auto* square = new GUI_DS_MapSquare(this);
      mapSquares.push_back(square);
      AddChild(square);
    }
  }
  // Filled in the same row-major order the squares were created in, so index i is r·maxCols+c.
  // Rebuild later re-sorts mapSquares, so this indexing holds only here.
  size_t i = 0;
  for (int r = 0; r < scenario->maxRows; ++r) {
    for (int c = 0; c < scenario->maxCols; ++c, ++i) {
      mapSquares[i]->square = scenario->GetSquare(c, r);
      ZT_ASSERT(mapSquares[i]->square != nullptr);
      mapSquares[i]->UpdateGround();
    }
  }
  for (GUI_DS_GroundSquare* ground : groundSquares) ground->RefreshQuadrants();
}

GUI_DS_Map::~GUI_DS_Map() {
  ClearChildren();
  mapSquares.clear();
  groundSquares.clear();
  // Cleared only when it still names this view, matching the constructor's assignment.
  if (g_map == this) g_map = nullptr;
}

void GUI_DS_Map::ComputeViewRect() {
  // The view rect is the window rect inset by the margins, and the clip rect sits 5 px further
  // inside. For example, left 0, right 800 and sideMargin 25 give a view of 25..775 and a clip of
  // 30..770. The clip rect is both the drawing viewport and the culling bounds.
  viewRect.left = static_cast<int>(left + sideMargin);
  viewRect.right = static_cast<int>(right - sideMargin);
  viewRect.top = static_cast<int>(top + topMargin);
  viewRect.bottom = static_cast<int>(bottom - bottomMargin);
  clipRect = {viewRect.left + 5, viewRect.top + 5, viewRect.right - 5, viewRect.bottom - 5};
}

void GUI_DS_Map::Layout() {
  sideMargin = 25.0f;
  ComputeViewRect();
  // minZoom fits the whole map along its tighter axis. For example, a 740×500 clip and a 4000×2000
  // map give min(0.25, 740/4000 = 0.185), so 0.185. Without a positive map size the zoom is left
  // unchanged.
  if (scenario && scenario->width > 0.0f && scenario->height > 0.0f) {
    zoom = minZoom = std::min(static_cast<float>(clipRect.Height()) / scenario->height,
                              static_cast<float>(clipRect.Width()) / scenario->width);
  }
  scrollX = scrollY = 0.0f;
  // Zoom is already at minZoom, so ZoomOut only recomputes the scroll and clamps it, which also
  // centres a map smaller than the view.
  ZoomOut();
  Rebuild();
  GetDSPropManager().RebuildFromScenario();
}

void GUI_DS_Map::Rebuild() {
  for (GUI_DS_MapSquare* square : mapSquares) {
    square->UpdateGround();
    square->UpdateLinks();
  }
  // Children are removed and re-added in ground-name order. stable_sort keeps squares that share a
  // name in their previous order.
  for (GUI_DS_MapSquare* square : mapSquares) RemoveChild(square);
  std::stable_sort(
      mapSquares.begin(), mapSquares.end(),
      [](const GUI_DS_MapSquare* a, const GUI_DS_MapSquare* b) { return a->groundName < b->groundName; });
  for (GUI_DS_MapSquare* square : mapSquares) AddChild(square);
  for (GUI_DS_GroundSquare* ground : groundSquares) ground->RefreshQuadrants();
  hasLightOverlay = false;
  // A shadow map is loaded only when it is longer than one character and not "procedural". The
  // overlay stays off if its texture fails to load.
  if (scenario && scenario->shadowMap.size() > 1 && scenario->shadowMap != "procedural") {
    lightOverlay.SetSpriteTexture(scenario->shadowMap);
    hasLightOverlay = lightOverlay.texture != nullptr;
  }
}

void GUI_DS_Map::ClampScroll() {
  if (!scenario) return;
  // Held between 10 short of the map's near edge and 10 past its far edge; a map smaller
  // than the view along an axis sits in the middle of it, not against its far side.
  auto clamp = [this](float& scroll, float extent, int viewPixels) {
    const float view = static_cast<float>(viewPixels) / zoom;
    const float low = -10.0f, high = extent - view + 10.0f;
    // For example, a 4000-unit map with a 740 px view at zoom 0.5 sees 1480 units, so scroll is
    // held to -10..2530. A 1000-unit map gives high = -470 < low, so scroll becomes (1000−1480)/2
    // = -240, centring the map.
    scroll = high < low ? (extent - view) * 0.5f : std::clamp(scroll, low, high);
  };
  clamp(scrollX, scenario->width, clipRect.Width());
  clamp(scrollY, scenario->height, clipRect.Height());
}

void GUI_DS_Map::ZoomIn() {
  const float mx = MouseX(), my = MouseY();
  mouseWorldX = WorldX(mx);
  mouseWorldY = WorldY(my);
  zoom = std::min(zoom + 0.1f, 2.0f);
  // scroll is the world coordinate at clipRect's edge, solved so that the world point under the
  // cursor stays under it. For example, a cursor 200 px in, world x 1000 and a new zoom of 0.5
  // give 1000−400 = 600. ClampScroll may then move it.
  scrollX = mouseWorldX - (mx - clipRect.left) / zoom;
  scrollY = mouseWorldY - (my - clipRect.top) / zoom;
  ClampScroll();
}

void GUI_DS_Map::ZoomOut() {
  const float mx = MouseX(), my = MouseY();
  mouseWorldX = WorldX(mx);
  mouseWorldY = WorldY(my);
  // Never below the minZoom set by Layout, so zooming out stops when the whole map fits.
  zoom = std::max(zoom - 0.1f, minZoom);
  scrollX = mouseWorldX - (mx - clipRect.left) / zoom;
  scrollY = mouseWorldY - (my - clipRect.top) / zoom;
  ClampScroll();
}

void GUI_DS_Map::OnWheelUp() {
  if (!IsMouseOver()) return;
  // With INVERTZOOM at 0, the wheel turned up zooms out; any other value swaps the direction.
  // OnWheelDown mirrors this.
  if (SIM_Options::Get().GetFloat("INVERTZOOM") == 0.0f) {
    ZoomOut();
  } else {
    ZoomIn();
  }
}

void GUI_DS_Map::OnWheelDown() {
  if (!IsMouseOver()) return;
  if (SIM_Options::Get().GetFloat("INVERTZOOM") == 0.0f) {
    ZoomIn();
  } else {
    ZoomOut();
  }
}

void GUI_DS_Map::SelectAllSquares() {
  for (GUI_DS_MapSquare* s : mapSquares) s->selected = true;
}
void GUI_DS_Map::DeselectAllSquares() {
  for (GUI_DS_MapSquare* s : mapSquares) s->selected = false;
}
void GUI_DS_Map::SelectAllGroundSquares() {
  for (GUI_DS_GroundSquare* s : groundSquares) s->selected = true;
}
void GUI_DS_Map::DeselectAllGroundSquares() {
  for (GUI_DS_GroundSquare* s : groundSquares) s->selected = false;
}

// This is a linear search by square number and returns the first match. UpdateLinks calls it once
// for each link of each square.
GUI_DS_MapSquare* GUI_DS_Map::FindMapSquare(int id) const {
  for (GUI_DS_MapSquare* s : mapSquares)
    if (s->square && s->square->number == id) return s;
  return nullptr;
}

bool GUI_DS_Map::LeftClick(float x, float y) {
  // A hidden view, or a click outside the map's clip, goes to the base handler, which lets panel
  // buttons under the view's rect answer.
  if (!visible || !InClip(x, y)) return GUI_WindowBase::LeftClick(x, y);
  GUI_DS_PropManager& props = GetDSPropManager();
  // While props are held, the click only drops them and is consumed.
  if (!props.held.empty()) {
    props.Drop();
    return true;
  }
  if (EditMode() == DS_MODE_PROPS) props.PickUnderMouse();
  // Squares are selected when the button comes up: a click by their own rule, a drag by
  // the rectangle's (see DSSelectionBox::Finish).
  if (props.held.empty()) GetDSSelectionBox().Start();
  // Returns false even when a selection box starts, so the click is still offered to later
  // handlers.
  return false;
}

void GUI_DS_Map::Draw() {
  if (!scenario) return;
  // Keyboard scrolling: arrows, or else W A S D; not while the letters are being typed
  // into a field or a dialog holds the keyboard.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const GUI_GameModeBase* current = GameExists() ? GetGame().CurrentMode : nullptr;
  const bool typing = (current && current->FocusedEdit) || !GetWindowOrder().ModalWindows().empty();
  if (keys && !typing) {
    // Scrolling happens once per drawn frame. The step is 64 screen pixels at any zoom; at zoom
    // 0.5 that is 128 world units.
    const float step = 64.0f / zoom;
    auto held = [keys](SDL_Scancode a, SDL_Scancode b) { return keys[a] || keys[b]; };
    // The comma operator clamps after each axis move, so holding two keys cannot push the scroll
    // past the limits.
    if (held(SDL_SCANCODE_LEFT, SDL_SCANCODE_A)) scrollX -= step, ClampScroll();
    if (held(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D)) scrollX += step, ClampScroll();
    if (held(SDL_SCANCODE_UP, SDL_SCANCODE_W)) scrollY -= step, ClampScroll();
    if (held(SDL_SCANCODE_DOWN, SDL_SCANCODE_S)) scrollY += step, ClampScroll();
  }
  D3DEngine& d3d = GetRenderDevice();
  if (visible) DrawButtons();
  ComputeViewRect();
  DrawGUITexture(SHARED_DIALOG_CLIENT, 32.0f, 1.0f, true, static_cast<float>(viewRect.left),
                 static_cast<float>(viewRect.top), static_cast<float>(viewRect.right),
                 static_cast<float>(viewRect.bottom));
  // The panel's queued quads are flushed while the full viewport is still set, and only then is
  // drawing narrowed to the clip rect.
  FlushAll();
  d3d.SetViewport(clipRect.left, clipRect.top, clipRect.right, clipRect.bottom);

  // DrawChildren refreshes every square's screen position, rect and overlayKind, which all the
  // loops below read. FlushSprites puts the queued ground under the overlays.
  DrawChildren();
  FlushSprites();

  if (hasLightOverlay && SIM_Options::Get().IsOn("SHADOWMAPS")) {
    d3d.SetMultiplyBlend();
    // The shadow picture is stretched over the whole map at its centre with multiply blend, and
    // the blend is then restored.
    DrawRotated(lightOverlay, ScreenX(scenario->width * 0.5f), ScreenY(scenario->height * 0.5f),
                scenario->width * zoom, scenario->height * zoom, 0.0f, 0xFFFFFFFFu);
    d3d.SetNormalBlend();
  }
  for (GUI_DS_MapSquare* s : mapSquares) {
    if (s->hasTileProp)
      DrawRotated(s->tilePropSprite, s->screenX, s->screenY, 200.0f * zoom, 200.0f * zoom, s->square->angle,
                  0xFFFFFFFFu);
  }
  const int mode = EditMode();
  if (mode == DS_MODE_TERRAIN) {
    for (GUI_DS_GroundSquare* g : groundSquares) {
      platform::Rect r{g->left, g->top, g->right, g->bottom};
      // In terrain mode a selected block is filled, and any other block gets a faint outline 1 px
      // inside its rect.
      if (g->selected) {
        d3d.DrawRect(r, 0x80ffffffu);
      } else {
        platform::Rect inner{g->left + 1, g->top + 1, g->right - 1, g->bottom - 1};
        d3d.DrawRectOutline(inner, 0x20ffffffu);
      }
    }
  }
  // Props are drawn above the ground highlights but below the zones, selection, exits and arrows.
  GetDSPropManager().Draw();
  for (GUI_DS_MapSquare* s : mapSquares) {
    platform::Rect r{s->left, s->top, s->right, s->bottom};
    if (showZones) {
      if (s->overlayKind == 0) d3d.DrawRect(r, 0x7864ff64u);
      if (s->overlayKind == 1) d3d.DrawRect(r, 0x78ff6464u);
      if (s->overlayKind == 2)
        DrawRotated(s->crosshatchSprite, s->screenX, s->screenY, static_cast<float>(s->width),
                    static_cast<float>(s->height), 0.0f, 0x7864ff64u);
    }
    if (s->selected) {
      const int* c = s->selectionColour;
      // The colour is packed as ARGB, with alpha from selectionColour[3] and RGB from entries
      // 0..2.
      d3d.DrawRect(r, (static_cast<uint32_t>(c[3]) << 24) | (static_cast<uint32_t>(c[0]) << 16) |
                          (static_cast<uint32_t>(c[1]) << 8) | static_cast<uint32_t>(c[2]));
    }
  }
  for (GUI_DS_MapSquare* s : mapSquares) {
    if (!s->showExit) continue;
    const int* c = s->arrowColour;
    // The exit marker is three quarters of a square, tinted with the arrow colour and the square's
    // last arrow alpha.
    DrawRotated(s->exitSprite, s->screenX, s->screenY, s->width * 0.75f, s->height * 0.75f, 0.0f,
                (static_cast<uint32_t>(s->arrowAlpha) << 24) | (static_cast<uint32_t>(c[0]) << 16) |
                    (static_cast<uint32_t>(c[1]) << 8) | static_cast<uint32_t>(c[2]));
  }
  if (showPaths) {
    for (GUI_DS_MapSquare* s : mapSquares) s->DrawArrows();
  }
  DSSelectionBox& box = GetDSSelectionBox();
  // The selection box is updated on every frame while it is active. The final flush happens before
  // the viewport is reset, so everything stays clipped.
  if (box.active) box.Update();
  FlushAll();
  d3d.SetFullViewport();
}
