#pragma once
// The battle map and its camera: the ground tiles built from the scenario's squares, where
// the camera looks and how far it is zoomed, scrolling by keys, screen edges and drag,
// zoom toward the mouse, and the world-to-screen conversion every battle drawer uses
// (screen = (world - view corner) x zoom).
#include <cstdint>
#include <functional>
#include <vector>

class SIM_Scenario;
class SIM_MapSquare;
class CLoadedTexture;
class GUI_BS_MapTile;
class GUI_BS_EdgeTile;
class CTexturedSprite;
class GroundMipLevels;

// The shake offsets the view adds (started and stepped by the wrecks' camera shake).
struct CameraShake {
  static CameraShake& Instance();
  float duration = 0.0f;
  float elapsed = 0.0f;
  float maxAmplitude = 0.0f;
  float amplitude = 0.0f;
  float period = 0.0f;
  float phaseX = 0.0f;
  float phaseY = 0.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  bool active = false;
  // The flash timer's jitter (screen pixels) while the light map's override is on.
  float jitterX = 0.0f;
  float jitterY = 0.0f;
};

class GUI_BS_Map {
 public:
  static constexpr float kSquareSize = 200.0f;
  // The view may show this far beyond the top and bottom edges of the map (never the sides).
  static constexpr float kVerticalMargin = 400.0f;
  // Mouse within this many pixels of a screen edge scrolls.
  static constexpr float kEdgeScrollPixels = 12.0f;
  static constexpr float kZoomStep = 0.1f;

  static GUI_BS_Map& Instance();
  GUI_BS_Map() = default;
  virtual ~GUI_BS_Map();
  GUI_BS_Map(const GUI_BS_Map&) = delete;
  GUI_BS_Map& operator=(const GUI_BS_Map&) = delete;

  // Battle start: camera, zoom limits and the tiles of the scenario's squares.
  void Init(SIM_Scenario* scenario);
  // A left press on the map: starts a drag unless a window has the mouse. True.
  virtual bool OnMousePress();
  void ZoomIn();
  void ZoomOut();
  void UpdateViewRect();
  // Once per battle frame, before anything is drawn: drag, edge and key scroll,
  // clamping, zoom.
  void UpdateCamera();
  // Draws the tiles, edge tiles, shadow map, tile props and the under-tile ground props.
  void DrawGround();
  // The opaque ground (tiles and the border rows) fills the whole screen at the current
  // and the target zoom wherever the camera is clamped: the frame need not clear first.
  bool GroundCoversScreen() const;
  // A digest of all the ground's surface shows (the view without its shake, zoom, squares,
  // shadow map, bases): while it stays the same the surface is the same picture.
  uint64_t GroundKey() const;
  // True when the world point lies outside the visible area grown by the margin.
  bool IsOffScreen(float x, float y, float margin) const;
  // The scenario square under the mouse that carries a route link, or null.
  SIM_MapSquare* SquareUnderMouse() const;
  void ClearTiles();
  // The tile whose square holds the world point, or null.
  GUI_BS_MapTile* TileAt(float x, float y) const;
  // Clamps the camera centre into the map (the vertical margin allowed).
  void ClampCentre();

  // The shared camera: `zoom` is the battle zoom (screen pixels per world unit, 1.0
  // before the first battle); cameraX/cameraY the world point at the screen centre,
  // shake included.
  float zoom = 1.0f;
  float cameraX = 0.0f;
  float cameraY = 0.0f;

  float viewLeft = 0.0f;
  float viewTop = 0.0f;
  float viewRight = 1024.0f;
  float viewBottom = 768.0f;
  // The view's top left corner without the camera's shake.
  float unshakenLeft = 0.0f;
  float unshakenTop = 0.0f;
  bool dragging = false;
  float dragMouseX = 0.0f;
  float dragMouseY = 0.0f;
  float dragCameraX = 0.0f;
  float dragCameraY = 0.0f;
  float maxViewLeft = 0.0f;
  float maxViewTop = 0.0f;
  float mapWidth = 0.0f;
  float mapHeight = 0.0f;
  float centreX = 0.0f;
  float centreY = 0.0f;
  float moveFade = 0.0f;
  float targetZoom = 1.0f;
  float prevCentreX = 0.0f;
  float prevCentreY = 0.0f;
  float maxZoom = 4.0f;
  float minZoom = 1.0f;
  float moveHeading = 0.0f;
  std::vector<GUI_BS_MapTile*> tiles;       // owned, sorted by texture name
  std::vector<GUI_BS_EdgeTile*> edgeTiles;  // owned
  CLoadedTexture* shadowMap = nullptr;      // the texture registry's handle
  bool hasShadowMap = false;
  bool scrolledThisFrame = false;
  float scrollSpeed = 8.0f;
  SIM_Scenario* scenario = nullptr;

  // Where the scroll keys are read (Windows key codes); tests put their own in place.
  using KeyQuery = std::function<bool(int key)>;
  static void SetKeyQuery(KeyQuery query);

 private:
  void EdgeScroll(float step);
  void KeyScroll(float step);
  void ZoomTowardMouse();
  void DrawShadowMap(GroundMipLevels& levels);
};

// Flushes the shared vertex buffer, then puts it in world mode with the map's camera.
void SetCameraTransform(const GUI_BS_Map& map);
// Flushes, then back to screen coordinates.
void ClearCameraTransform();

// The mip level a texture drawn at `texelsPerPixel` texels to a screen pixel is read from,
// as the nearest-level filter picks it (0 when magnified), within the texture's `levels`.
int GroundMipLevel(float texelsPerPixel, int levels);

// While it lives, the textures of the ground squares on stage 0 are each read from the one
// mip level their size on screen calls for at the zoom: fixed for the whole draw, neither
// worked out pixel by pixel nor blending two levels (on a software renderer the ground's
// full screen of pixels is the frame's largest single cost). Then the filter it found is
// back. The shared vertex buffer is flushed on either side and whenever a level changes.
class GroundMipLevels {
 public:
  explicit GroundMipLevels(float zoom);
  ~GroundMipLevels();
  GroundMipLevels(const GroundMipLevels&) = delete;
  GroundMipLevels& operator=(const GroundMipLevels&) = delete;
  // Before the sprite is queued: on a texture other than the last one's, chooses its level
  // from the sprite's texels per world unit (sprites of one texture share their scale).
  void Choose(const CTexturedSprite& sprite);
  // The same for every sprite, for sprites of one texture drawn at sizes of their own
  // (the vertex buffer is flushed only when the level changes).
  void ChooseEach(const CTexturedSprite& sprite);

 private:
  int LevelFor(const CTexturedSprite& sprite, const void* texture) const;
  void Use(int level);
  float zoom_;
  const void* chosenFor_ = nullptr;
  int level_ = -1;  // the level set, -1 none yet
  uint32_t oldFilter_ = 0, oldLevel_ = 0;
};
