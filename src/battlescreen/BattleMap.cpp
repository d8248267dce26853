/*
 * Builds the battle map's ground tiles from a scenario and drives its camera. UpdateCamera gathers
 * drag, edge and key scrolling into centreX/centreY, clamps them, applies a pending zoom toward
 * the mouse, and lets UpdateViewRect turn the camera point plus any shake into the view rectangle
 * that the world-to-screen conversion reads. DrawGround then draws tiles, edge tiles, shadow map
 * and tile props in world mode, either straight to the frame or through the ground cache keyed by
 * GroundKey. GroundMipLevels pins one mip level per ground texture during that draw. Init must run
 * before the frame's camera and draw calls, since it sets the map size, the zoom limits and the
 * owned tile vectors that ClearTiles frees.
 */
#include "battlescreen/BattleMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Game.h"
#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/Emplacements.h"
#include "battlescreen/GroundCache.h"
#include "battlescreen/GroundLayers.h"
#include "battlescreen/MapTiles.h"
#include "battlescreen/Snowfall.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/MathHelpers.h"
#include "engine/Sprites.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "gui/SharedTextures.h"
#include "platform/Device.h"
#include "platform/Window.h"
#include "simdata/GroundTexture.h"
#include "simdata/MapSquare.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"

namespace {
constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// A query set by tests lives in this function-local static. While it is empty, KeyHeld reads the
// platform's virtual-key state instead.
GUI_BS_Map::KeyQuery& Keys() {
  static GUI_BS_Map::KeyQuery query;
  return query;
}
bool KeyHeld(int key) { return Keys() ? Keys()(key) : platform::IsVirtualKeyDown(key); }

float ScreenW() { return static_cast<float>(GetRenderDevice().ScreenWidth()); }
float ScreenH() { return static_cast<float>(GetRenderDevice().ScreenHeight()); }
}  // namespace

CameraShake& CameraShake::Instance() { return ProcessWide<CameraShake>(); }

GUI_BS_Map& GUI_BS_Map::Instance() { return ProcessWide<GUI_BS_Map>(); }

GUI_BS_Map::~GUI_BS_Map() { ClearTiles(); }

void GUI_BS_Map::SetKeyQuery(KeyQuery query) { Keys() = std::move(query); }

// With a null scenario the map is empty: its size is 0, the zoom limits stay at 1, and there are
// no tiles or shadow map. The scroll option is scaled by 20 and falls back to 8 when the product
// is not finite.
void GUI_BS_Map::Init(SIM_Scenario* s) {
  scenario = s;
  const float sw = ScreenW(), sh = ScreenH();
  const float speed = SIM_Options::Get().GetFloat("OPTIONS_MAP_SCROLL_SPEED") * 20.0f;
  scrollSpeed = std::isfinite(speed) ? speed : 8.0f;
  dragging = false;
  dragMouseX = dragMouseY = dragCameraX = dragCameraY = 0.0f;

  mapWidth = s ? s->maxCols * kSquareSize : 0.0f;
  mapHeight = s ? s->maxRows * kSquareSize : 0.0f;
  // The whole width of the map fits the screen at the smallest zoom (both sides are
  // measured against the screen's width).
  minZoom = 1.0f;
  // Example: a 1024-pixel screen on an 8000 x 6000 map gives min(1024/8000, 1024/6000) = 0.128.
  // The starting zoom takes minZoom only when it is below 1.
  if (mapWidth > 0.0f && mapHeight > 0.0f) minZoom = std::min(sw / mapWidth, sw / mapHeight);
  zoom = minZoom < 1.0f ? minZoom : 1.0f;
  targetZoom = zoom;

  viewLeft = viewTop = viewRight = viewBottom = 0.0f;
  maxViewLeft = mapWidth - sw;
  maxViewTop = mapHeight - sh;
  // The camera starts at half the screen size, truncated to whole pixels; UpdateViewRect then
  // clamps it into the map.
  centreX = prevCentreX = cameraX = static_cast<float>(static_cast<int>(sw) / 2);
  centreY = prevCentreY = cameraY = static_cast<float>(static_cast<int>(sh) / 2);
  moveFade = 0.0f;
  UpdateViewRect();
  ClearTiles();
  if (!s) {
    hasShadowMap = false;
    shadowMap = nullptr;
    return;
  }

  // One owned tile per square, row by row; ClearTiles frees them.
  for (int row = 0; row < s->maxRows; ++row)
    for (int col = 0; col < s->maxCols; ++col) {
      SIM_MapSquare* square = s->GetSquare(col, row);
      auto* tile = new GUI_BS_MapTile();
      tile->Init(square, s);
      tiles.push_back(tile);
    }

  // The first square's ground continues beyond the top and bottom of the map.
  std::string edgeTexture;
  GroundTexture* edge = nullptr;
  SIM_MapSquare* first = s->GetSquare(0, 0);
  // A missing first square or ground texture is asserted, but the code goes on. The border tiles
  // then get an empty texture name and a null ground texture.
  ZT_ASSERT(first != nullptr);
  if (first) {
    edge = SIM_GroundTextureManager::Get().TryFind(first->text);
    ZT_ASSERT(edge != nullptr);
  }
  if (edge) edgeTexture = edge->texture;
  // Two border rows above the map and two below, each a full map width. Each tile is placed at the
  // middle of its square: column 3 of row -1 gets (700, -100).
  const int edgeRows[4] = {-2, -1, s->maxRows, s->maxRows + 1};
  for (int row : edgeRows)
    for (int col = 0; col < s->maxCols; ++col)
      edgeTiles.push_back(new GUI_BS_EdgeTile(edgeTexture, col * kSquareSize + 100.0f,
                                              row * kSquareSize + 100.0f, edge, mapWidth, mapHeight));

  // Sorted once so that the frame binds each ground texture once.
  std::stable_sort(tiles.begin(), tiles.end(), [](const GUI_BS_MapTile* a, const GUI_BS_MapTile* b) {
    return a->groundTextureName < b->groundTextureName;
  });
  SortTileProps();

  // A shadow map name of one character or less counts as none.
  hasShadowMap = s->shadowMap.size() > 1;
  shadowMap = hasShadowMap ? FindOrLoadTexture(s->shadowMap) : nullptr;
}

// The owned tiles are deleted here, so no pointer to them may be kept across Init or destruction.
// The emplacement manager is only cleared if it still exists, because ClearTiles also runs from
// the destructor.
void GUI_BS_Map::ClearTiles() {
  for (GUI_BS_MapTile* t : tiles) delete t;
  for (GUI_BS_EdgeTile* t : edgeTiles) delete t;
  tiles.clear();
  edgeTiles.clear();
  ClearTileProps();
  // The emplacements go with the map's tiles: none may point into a past battle.
  if (ProcessWideIfAlive<GUI_BS_EmplacementManager>()) GUI_BS_EmplacementManager::Instance().Clear();
}

// The shake offset is in world units, while the flash jitter is in screen pixels and so is divided
// by zoom. Each edge is clamped to its minimum first and its maximum last, so on a map narrower
// than the view viewLeft goes negative. cameraX/cameraY are written back from the clamped
// rectangle and so include the shake. Example: at zoom 0.5 a 1024-pixel screen spans 2048 units,
// so viewLeft = cameraX - 1024.
void GUI_BS_Map::UpdateViewRect() {
  const float sw = ScreenW(), sh = ScreenH();
  const float stillX = cameraX, stillY = cameraY;
  const CameraShake* shake = ProcessWideIfAlive<CameraShake>();
  float x = cameraX + (shake ? shake->offsetX + shake->jitterX / zoom : 0.0f);
  float y = cameraY + (shake ? shake->offsetY + shake->jitterY / zoom : 0.0f);
  viewLeft = x - sw * 0.5f / zoom;
  viewTop = y - sh * 0.5f / zoom;
  maxViewLeft = mapWidth - sw / zoom;
  maxViewTop = mapHeight + kVerticalMargin - sh / zoom;
  viewLeft = std::max(viewLeft, 0.0f);
  viewTop = std::max(viewTop, -kVerticalMargin);
  viewLeft = std::min(viewLeft, maxViewLeft);
  viewTop = std::min(viewTop, maxViewTop);
  cameraX = viewLeft + sw * 0.5f / zoom;
  cameraY = viewTop + sh * 0.5f / zoom;
  viewRight = cameraX + sw * 0.5f / zoom;
  viewBottom = cameraY + sh * 0.5f / zoom;
  unshakenLeft = std::min(std::max(stillX - sw * 0.5f / zoom, 0.0f), maxViewLeft);
  unshakenTop = std::min(std::max(stillY - sh * 0.5f / zoom, -kVerticalMargin), maxViewTop);
}

void GUI_BS_Map::ClampCentre() {
  const float halfW = ScreenW() * 0.5f / zoom;
  const float halfH = ScreenH() * 0.5f / zoom;
  // Minimum first, then maximum: on a map narrower than the view the maximum wins.
  centreX = std::max(centreX, halfW);
  centreX = std::min(centreX, mapWidth - halfW);
  // The view's top edge may reach kVerticalMargin above the map. At zoom 1 on a 768-row screen the
  // lowest allowed centre is 384 - 400 = -16.
  centreY = std::max(centreY, (ScreenH() * 0.5f - kVerticalMargin) / zoom);
  centreY = std::min(centreY, mapHeight + kVerticalMargin - halfH);
}

// Skipped while the game is inactive or the left button is held, so a left-button drag near an
// edge does not also edge-scroll. At most one horizontal and one vertical step is taken a frame.
void GUI_BS_Map::EdgeScroll(float step) {
  GUI_InputManager& in = GetInputManager();
  if (!Game::IsActive || in.leftHeld) return;
  if (in.x < kEdgeScrollPixels) {
    centreX -= step;
    scrolledThisFrame = true;
  } else if (in.x > ScreenW() - kEdgeScrollPixels) {
    centreX += step;
    scrolledThisFrame = true;
  }
  if (in.y < kEdgeScrollPixels) {
    centreY -= step;
    scrolledThisFrame = true;
  } else if (in.y > ScreenH() - kEdgeScrollPixels) {
    centreY += step;
    scrolledThisFrame = true;
  }
}

// Arrow keys and WASD both scroll. Scrolling is ignored while the battle screen has a focused edit
// and once the battle is over. Unlike EdgeScroll, this refreshes the view rectangle itself.
void GUI_BS_Map::KeyScroll(float step) {
  if (GetBattleScreen().FocusedEdit) return;
  if (BattleExists() && GetBattle().state == BATTLE_OVER) return;
  bool moved = false;
  if (KeyHeld(kKeyLeft) || KeyHeld('A')) centreX -= step, moved = true;
  if (KeyHeld(kKeyRight) || KeyHeld('D')) centreX += step, moved = true;
  if (KeyHeld(kKeyUp) || KeyHeld('W')) centreY -= step, moved = true;
  if (KeyHeld(kKeyDown) || KeyHeld('S')) centreY += step, moved = true;
  if (moved) scrolledThisFrame = true;
  UpdateViewRect();
}

// The zoom jumps straight to the clamped target. Worked: mouse at x = 100 on a 1024-wide screen,
// viewLeft 0, zoom going 1 to 2 gives centre 100 - (100 - 512)/2 = 306. The new left edge is 306 -
// 256 = 50, which puts world 100 at (100 - 50) x 2 = 100 pixels again. The following
// UpdateViewRect clamps the result.
void GUI_BS_Map::ZoomTowardMouse() {
  targetZoom = std::clamp(targetZoom, minZoom, maxZoom);
  const GUI_InputManager& in = GetInputManager();
  const float oldZoom = zoom, newZoom = targetZoom;
  // The world point under the mouse stays under it.
  centreX = (in.x / oldZoom + viewLeft) - (in.x - ScreenW() * 0.5f) / newZoom;
  centreY = (in.y / oldZoom + viewTop) - (in.y - ScreenH() * 0.5f) / newZoom;
  cameraX = centreX;
  cameraY = centreY;
  zoom = newZoom;
  if (SoundsExist()) GetSounds().UpdateMusicForZoom();
}

void GUI_BS_Map::UpdateCamera() {
  GUI_InputManager& in = GetInputManager();
  scrolledThisFrame = false;
  // The centre moves by the mouse's travel since the press, in world units, so the pressed world
  // point follows the mouse. Releasing the button ends the drag, but this frame's move still
  // applies.
  if (dragging) {
    centreX = dragCameraX + (dragMouseX - in.x) / zoom;
    centreY = dragCameraY + (dragMouseY - in.y) / zoom;
    if (in.leftHeld)
      scrolledThisFrame = true;
    else
      dragging = false;
  }
  // The step is in world units, so the screen speed is the same at any zoom: a speed of 8 at zoom
  // 0.5 moves the centre 16 units a frame. The zoom is applied only after the clamp because
  // ZoomTowardMouse replaces the centre.
  const float step = scrollSpeed / zoom;
  EdgeScroll(step);
  KeyScroll(step);
  ClampCentre();
  cameraX = centreX;
  cameraY = centreY;
  if (zoom != targetZoom) ZoomTowardMouse();
  UpdateViewRect();

  // Snow drifts against the camera's move, with its parallax. A move is the player's
  // scrolling: the shake and the flash jitter that UpdateViewRect adds are not, so they
  // neither blur the picture nor push the snow.
  const float movedX = centreX, movedY = centreY;
  if ((movedX != prevCentreX || movedY != prevCentreY) && SnowingScenario())
    Snowfall::Get().Shift(-(movedX - prevCentreX) * zoom, -(movedY - prevCentreY) * zoom);
  // A zoom toward the mouse also changes the centre and so counts as a move here. moveFade rises
  // or falls by 0.05 a frame, taking 20 frames to go from 0 to 1. moveHeading keeps the direction
  // of the last move.
  if (movedX != prevCentreX || movedY != prevCentreY) {
    moveHeading = HeadingDegrees(prevCentreX, prevCentreY, movedX, movedY);
    moveFade += 0.05f;
  } else {
    moveFade -= 0.05f;
  }
  moveFade = std::clamp(moveFade, 0.0f, 1.0f);
  prevCentreX = movedX;
  prevCentreY = movedY;
}

// GroundMipLevels lives inside the lambda, so the sampler state is restored before
// DrawUnderTileGroups runs. When the cache does not show a held surface, the surface is drawn
// straight to the frame with the shaken view.
void GUI_BS_Map::DrawGround() {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  auto surface = [&] {
    GroundMipLevels levels(zoom);
    SetCameraTransform(*this);
    for (GUI_BS_MapTile* t : tiles) {
      levels.Choose(t->sprite);
      t->Draw(*this);
    }
    for (GUI_BS_EdgeTile* t : edgeTiles) {
      levels.Choose(t->sprite);
      t->Draw(*this);
    }
    vb.Flush();
    if (hasShadowMap && SIM_Options::Get().IsOn("SHADOWMAPS")) DrawShadowMap(levels);
    // The props come after the shadow map's multiply pass, so it does not darken them.
    for (GUI_BS_TileProp* p : TileProps()) {
      levels.Choose(p->sprite);
      p->Draw(*this);
    }
    vb.Flush();
    ClearCameraTransform();
  };
  // The held surface is drawn at the view without the camera's shake, a margin wider all
  // round; the shake only moves its copy.
  auto unshaken = [&](int margin) {
    const float left = viewLeft, top = viewTop, right = viewRight, bottom = viewBottom;
    const float m = float(margin) / zoom;
    viewLeft = unshakenLeft - m;
    viewTop = unshakenTop - m;
    viewRight = unshakenLeft + ScreenW() / zoom + m;
    viewBottom = unshakenTop + ScreenH() / zoom + m;
    surface();
    viewLeft = left;
    viewTop = top;
    viewRight = right;
    viewBottom = bottom;
  };
  // The shake in screen pixels: a shaken view 3 units right of the unshaken one at zoom 2 shifts
  // the held copy by 6 pixels.
  const float shakeX = (viewLeft - unshakenLeft) * zoom, shakeY = (viewTop - unshakenTop) * zoom;
  if (!GroundCache::Get().Show(GroundKey(), GroundCoversScreen(), shakeX, shakeY, unshaken)) surface();
  DrawUnderTileGroups();
}

// The shaken corner is left out, so a shake alone keeps the key. Textures enter by pointer and
// content stamp, so a reload that changes their pixels also changes the key.
uint64_t GUI_BS_Map::GroundKey() const {
  // A multiply-xor digest, eight bytes at a time, over everything the surface's pixels
  // follow from.
  uint64_t h = 1469598103934665603ull;
  auto bytes = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, b + i, 8);
      h = (h ^ word) * 0x100000001B3ull;
      h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  auto value = [&bytes](const auto& v) { bytes(&v, sizeof v); };
  auto sprite = [&](const CTexturedSprite& s) {
    const platform::Texture* t = s.texture ? s.texture->Texture() : nullptr;
    value(t);
    value(t ? t->ContentStamp() : uint64_t(0));
    bytes(s.v, sizeof s.v);
  };
  value(unshakenLeft);
  value(unshakenTop);
  value(zoom);
  value(tiles.size());
  value(edgeTiles.size());
  for (const GUI_BS_MapTile* t : tiles) sprite(t->sprite);
  for (const GUI_BS_EdgeTile* t : edgeTiles) sprite(t->sprite);
  const bool shadows = hasShadowMap && SIM_Options::Get().IsOn("SHADOWMAPS");
  value(shadows);
  if (shadows) {
    const platform::Texture* t = shadowMap ? shadowMap->Texture() : nullptr;
    value(t);
    value(t ? t->ContentStamp() : uint64_t(0));
    for (const GUI_BS_MapTile* t : tiles) bytes(t->shadowSprite.v, sizeof t->shadowSprite.v);
    for (const GUI_BS_EdgeTile* t : edgeTiles) bytes(t->shadowSprite.v, sizeof t->shadowSprite.v);
  }
  value(TileProps().size());
  for (const GUI_BS_TileProp* p : TileProps()) sprite(p->sprite);
  return h;
}

bool GUI_BS_Map::GroundCoversScreen() const {
  if (tiles.empty() || mapWidth <= 0.0f || mapHeight <= 0.0f) return false;
  // The widest view this frame may show; the clamp keeps any view narrower than the
  // ground inside it (the sides of the map, the border rows above and below).
  const float z = std::min(zoom, targetZoom);
  if (z <= 0.0f) return false;
  return ScreenW() / z <= mapWidth && ScreenH() / z <= mapHeight + 2.0f * kVerticalMargin;
}

// Only tiles flagged drawnThisFrame get a shadow quad, so this must follow their Draw in the same
// frame. Setting blendMode to 2 keeps the vertex buffer's flushes from replacing the multiply
// state. Clamp addressing, normal blend and the old blend mode are put back at the end.
void GUI_BS_Map::DrawShadowMap(GroundMipLevels& levels) {
  D3DEngine& e = GetRenderDevice();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  const int oldBlend = vb.blendMode;
  vb.blendMode = 2;  // the multiply state set here stays for these flushes
  e.SetMultiplyBlend();
  CTexturedSprite scale;  // one square of the shadow map: its texels per world unit
  scale.texture = shadowMap;
  // One level is chosen for all shadow quads, from the first tile's scale. With no tiles the zero
  // vertices give 0 texels a unit, and so level 0.
  for (int i = 0; i < 4; ++i) scale.v[i] = tiles.empty() ? GVertex{} : tiles.front()->shadowSprite.v[i];
  levels.Choose(scale);
  vb.SetTexture(shadowMap);
  for (GUI_BS_MapTile* t : tiles)
    if (t->drawnThisFrame) vb.AddVertices(t->shadowSprite.v, 4);
  vb.Flush();
  // The border mirrors the shadow map.
  e.SetAddressMode(platform::TADDRESS_MIRROR);
  for (GUI_BS_EdgeTile* t : edgeTiles)
    if (t->drawnThisFrame) vb.AddVertices(t->shadowSprite.v, 4);
  vb.Flush();
  e.SetAddressMode(platform::TADDRESS_CLAMP);
  e.SetNormalBlend();
  vb.blendMode = oldBlend;
}

// Records the press point and the camera for UpdateCamera's drag. A claimed mouse starts no drag,
// but the press is still reported as handled.
bool GUI_BS_Map::OnMousePress() {
  GUI_InputManager& in = GetInputManager();
  if (!in.MouseClaimed) {
    dragging = true;
    dragMouseX = in.x;
    dragMouseY = in.y;
    dragCameraX = cameraX;
    dragCameraY = cameraY;
  }
  return true;
}

// Any zoom still pending is finished at once before the next step. The target is rounded to three
// decimals so repeated steps do not drift: 0.128 + 0.1 gives 0.228. UpdateCamera applies it toward
// the mouse.
void GUI_BS_Map::ZoomIn() {
  zoom = targetZoom;
  targetZoom = std::min(std::round((targetZoom + kZoomStep) * 1000.0f) / 1000.0f, maxZoom);
  if (SoundsExist()) GetSounds().UpdateMusicForZoom();
}

void GUI_BS_Map::ZoomOut() {
  zoom = targetZoom;
  targetZoom = std::max(std::round((targetZoom - kZoomStep) * 1000.0f) / 1000.0f, minZoom);
  if (SoundsExist()) GetSounds().UpdateMusicForZoom();
}

// The margin is in world units, like the view rectangle.
bool GUI_BS_Map::IsOffScreen(float x, float y, float margin) const {
  return x < viewLeft - margin || y < viewTop - margin || x > viewRight + margin || y > viewBottom + margin;
}

// Mouse to world: x = 300 at zoom 0.5 with viewLeft 1000 gives world 1600, column 8. Squares
// without links count as not under the mouse.
SIM_MapSquare* GUI_BS_Map::SquareUnderMouse() const {
  if (!scenario) return nullptr;
  const GUI_InputManager& in = GetInputManager();
  const float wx = in.x / zoom + viewLeft;
  const float wy = in.y / zoom + viewTop;
  const int row = static_cast<int>(wy / kSquareSize);
  const int col = static_cast<int>(wx / kSquareSize);
  if (col < 0 || row < 0 || col >= scenario->maxCols || row >= scenario->maxRows) return nullptr;
  SIM_MapSquare* square = scenario->GetSquare(col, row);
  if (!square || square->links.empty()) return nullptr;
  // Truncation puts points just above or left of the map into the first row or column.
  if (std::fabs(wx - square->centreX) > 100.0f || std::fabs(wy - square->centreY) > 100.0f) return nullptr;
  return square;
}

void SetCameraTransform(const GUI_BS_Map& map) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  vb.Flush();
  vb.transform = true;
  vb.offsetX = map.viewLeft;
  vb.offsetY = map.viewTop;
  vb.scale = map.zoom;
}

// Flushes only in world mode; vertices queued in screen coordinates stay queued.
void ClearCameraTransform() {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  if (vb.transform) vb.Flush();
  vb.transform = false;
}

// Tiles are sorted by texture, not position, so all of them are searched. The bounds are
// half-open.
GUI_BS_MapTile* GUI_BS_Map::TileAt(float x, float y) const {
  for (GUI_BS_MapTile* t : tiles)
    if (t && x >= t->cornerX0 && x < t->cornerX1 && y >= t->cornerY0 && y < t->cornerY1) return t;
  return nullptr;
}

// Worked: 3 texels a pixel gives log2 1.585, ceil(2.085) - 1 = level 2, while 2.5 texels gives
// ceil(1.82) - 1 = level 1. Zero, negative, NaN or infinite input, or a single-level texture,
// gives 0.
int GroundMipLevel(float texelsPerPixel, int levels) {
  if (!(texelsPerPixel > 0.0f) || !std::isfinite(texelsPerPixel) || levels <= 1) return 0;
  // The nearest level: level n serves from 2^(n - 0.5) to 2^(n + 0.5) texels a pixel.
  const float lod = std::log2(texelsPerPixel);
  if (lod <= 0.5f) return 0;
  const int level = static_cast<int>(std::ceil(lod + 0.5f)) - 1;
  return std::min(level, levels - 1);
}

// The flush draws queued sprites under the old state. Saving the filter and max level, then
// turning mip filtering off at level 0, makes each texture read exactly the level Use sets.
// Without a device nothing is saved or restored.
GroundMipLevels::GroundMipLevels(float zoom) : zoom_(zoom) {
  GetGlobalVertexBuffer().Flush();
  platform::Device* dev = GetRenderDevice().Device();
  if (!dev) return;
  oldFilter_ = dev->GetSamplerState(0, platform::SamplerState::MipFilter);
  oldLevel_ = dev->GetSamplerState(0, platform::SamplerState::MaxMipLevel);
  dev->SetSamplerState(0, platform::SamplerState::MipFilter, platform::TEXF_NONE);
  dev->SetSamplerState(0, platform::SamplerState::MaxMipLevel, 0);
}

GroundMipLevels::~GroundMipLevels() {
  GetGlobalVertexBuffer().Flush();
  platform::Device* dev = GetRenderDevice().Device();
  if (!dev) return;
  dev->SetSamplerState(0, platform::SamplerState::MipFilter, oldFilter_);
  dev->SetSamplerState(0, platform::SamplerState::MaxMipLevel, oldLevel_);
}

// Sprites on the same texture as the last choice are skipped; since tiles are sorted by texture,
// this mostly runs once per texture. A sprite without a texture leaves the level as it is.
void GroundMipLevels::Choose(const CTexturedSprite& sprite) {
  const platform::Texture* t = sprite.texture ? sprite.texture->Texture() : nullptr;
  if (!t || t == chosenFor_) return;
  chosenFor_ = t;
  Use(LevelFor(sprite, t));
}

void GroundMipLevels::ChooseEach(const CTexturedSprite& sprite) {
  const platform::Texture* t = sprite.texture ? sprite.texture->Texture() : nullptr;
  if (!t) return;
  chosenFor_ = t;
  Use(LevelFor(sprite, t));
}

// Worked: a 200-unit edge spanning u 0 to 1 on a 256-texel texture is 1.28 texels a unit. At zoom
// 0.25 that is 5.12 texels a pixel: log2 2.36, ceil(2.86) - 1 = level 2.
int GroundMipLevels::LevelFor(const CTexturedSprite& sprite, const void* texture) const {
  const auto* t = static_cast<const platform::Texture*>(texture);
  // Texels a world unit along the sprite's two edges (rotated or not); the larger rules,
  // as the filter's own choice would.
  auto texelsPerUnit = [&](const GVertex& a, const GVertex& b) {
    const float world = std::hypot(b.x - a.x, b.y - a.y);
    const float texels = std::hypot((b.u - a.u) * float(t->Width()), (b.v - a.v) * float(t->Height()));
    return world > 0.0f ? texels / world : 0.0f;
  };
  const float perUnit =
      std::max(texelsPerUnit(sprite.v[0], sprite.v[1]), texelsPerUnit(sprite.v[0], sprite.v[2]));
  return zoom_ > 0.0f ? GroundMipLevel(perUnit / zoom_, t->Levels()) : 0;
}

// The flush draws the sprites already queued at the level they were chosen for. level_ starts at
// -1, so the first call sets the level.
void GroundMipLevels::Use(int level) {
  if (level == level_) return;
  level_ = level;
  GetGlobalVertexBuffer().Flush();
  if (platform::Device* dev = GetRenderDevice().Device())
    dev->SetSamplerState(0, platform::SamplerState::MaxMipLevel, uint32_t(level));
}
