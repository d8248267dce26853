/*
 * Keeps three kinds of battle-screen detail left by destroyed units, all advanced by
 * WorldDetailFrameMs and drawn from the world layers that ConnectHulks registers. A wreck is built
 * by CreateFromLayer and handed to the static list through Add. IsNear shatters the first intact
 * wreck a point falls on. DrawAll fades every wreck, queues all shadows and then all bodies, shows
 * the hovered tooltip and deletes the gone. A break-up splits a layer's texture rectangle into a
 * grid of pieces that wait, fly outward and fade while the running list owns them; a camera shake
 * is a decaying sine offset started by blasts.
 */
#include "battlescreen/Hulks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/Craters.h"
#include "battlescreen/EffectRequests.h"
#include "battlescreen/ShellCasings.h"
#include "engine/D3DEngine.h"
#include "engine/InputManager.h"
#include "engine/Singletons.h"
#include "engine/Strings.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "gui/Tooltip.h"
#include "simdata/Options.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "simdata/UnitHullVariant.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;

// The shared xorshift state of WorldDetailRandom. The reset callback is registered once, on the
// first call, through the static bool's initialiser, and puts the state back to its start value
// whenever the registered singleton reset runs.
unsigned& RandomState() {
  static unsigned state = 0x27A1D5u;
  static bool registered = (RegisterSingletonReset([] { state = 0x27A1D5u; }), true);
  (void)registered;
  return state;
}

// Folds any angle into [0, 360): fmod keeps the sign of its input, so -30 stays -30 and then
// becomes 330.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

bool ShadowsOn() { return SIM_Options::Get().IsOn("SHADOWS"); }
}  // namespace

// A 32-bit xorshift step with shifts 13, 17 and 5; the top 24 bits divided by 2^24 give a value in
// [0, 1), the largest being 16777215 / 16777216.
float WorldDetailRandom() {
  unsigned& s = RandomState();
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return static_cast<float>(s >> 8) / 16777216.0f;
}

// A zero state would make xorshift return 0 forever, so a zero seed falls back to the start value.
void WorldDetailSeed(unsigned seed) { RandomState() = seed ? seed : 0x27A1D5u; }

// Zero without a battle, so every fade and timer advanced by it stands still then.
float WorldDetailFrameMs() { return BattleExists() ? GetBattle().frameStep : 0.0f; }

// ---- Hulks ----

GUI_BS_Hulk::GUI_BS_Hulk(const std::string& texture, float size, float hullSize,
                         const std::string& designName)
    : size(size), shatterEffect(ShatterEffectFor(hullSize)) {
  // An empty texture name leaves the sprite's texture unset; the tooltip is made either way,
  // titled by the design name.
  if (!texture.empty()) sprite.SetTextureByName(texture);
  tooltip = std::make_unique<GUI_Tooltip>(designName, 20);
  tooltip->AddLine(GetTranslation("HULK_TOOLTIP_DESTROYED"));
}

GUI_BS_Hulk::~GUI_BS_Hulk() = default;

// Thresholds on the hull's size: 120 is not below 110 but is below 150, so it gives
// "shatter_medium"; 150 and above give "shatter_large".
std::string GUI_BS_Hulk::ShatterEffectFor(float hullSize) {
  if (hullSize < 110.0f) return "shatter_small";
  if (hullSize < 150.0f) return "shatter_medium";
  return "shatter_large";
}

// The caller owns the returned wreck until it passes it to Add. The shatter effect uses the hull's
// size, or the unit's size without a design or hull; the tooltip title prefers the design's GUI
// name, then its name, and is empty without a design.
GUI_BS_Hulk* GUI_BS_Hulk::CreateFromLayer(const GUI_BS_Sprite& layer, const SIM_BattleUnit& unit) {
  const SIM_UnitDesign* design = unit.design;
  const float hullSize = design && design->hull ? design->hull->size : unit.size;
  auto* hulk =
      new GUI_BS_Hulk(layer.hulkTexture, layer.width, hullSize,
                      design ? (design->guiName.empty() ? design->name : design->guiName) : std::string());
  // A variant layer gives the hulk picture's own rectangle on the sheet; without one the sprite
  // keeps its default UVs.
  if (const VariantLayer* v = layer.variantLayer)
    hulk->sprite.SetUV(v->hulkLeft, v->hulkTop, v->hulkRight, v->hulkBottom);
  // A wreck keeps a trace of its paint, burnt dark.
  hulk->colourR = layer.colourR * 3 / 10 + 60;
  // Each channel maps 0..255 onto 60..136 in integer maths: 200 gives 600 / 10 = 60, plus 60 makes
  // 120.
  hulk->colourG = layer.colourG * 3 / 10 + 60;
  hulk->colourB = layer.colourB * 3 / 10 + 60;
  // The layer's offset is in the unit's frame, so it is rotated by the unit's heading before being
  // added: at heading 90, an offset of (10, 0) lands 10 below the unit, at (0, 10).
  const float h = unit.heading * kDegToRad, c = std::cos(h), s = std::sin(h);
  hulk->x = unit.x + c * layer.offsetX - s * layer.offsetY;
  hulk->y = unit.y + s * layer.offsetX + c * layer.offsetY;
  hulk->sprite.angle = layer.angle;
  hulk->heading = layer.angle;
  return hulk;
}

// A function-local static, built on first use; it owns every wreck until DrawAll removes the gone
// ones or Clear empties it.
std::list<std::unique_ptr<GUI_BS_Hulk>>& GUI_BS_Hulk::List() {
  static std::list<std::unique_ptr<GUI_BS_Hulk>> hulks;
  return hulks;
}

// A null wreck is ignored; otherwise the list's unique_ptr takes ownership, so the caller must not
// delete it afterwards.
void GUI_BS_Hulk::Add(GUI_BS_Hulk* hulk) {
  if (hulk) List().emplace_back(hulk);
}

// Fading and gone wrecks are skipped, so a wreck shatters once. Distances compare squared: size 40
// and radius 10 reach 30, so a point 25 away shatters it and one 31 away does not. Only the first
// hit in list order shatters.
bool GUI_BS_Hulk::IsNear(float radius, float x, float y) {
  for (auto& h : List()) {
    if (h->state == FADING_OUT || h->state == GONE) continue;
    const float reach = h->size * 0.5f + radius;
    const float dx = h->x - x, dy = h->y - y;
    if (dx * dx + dy * dy <= reach * reach) {
      h->Shatter();
      return true;
    }
  }
  return false;
}

// Restarting elapsed makes Advance's 200 ms fade-out count from the shatter; an empty effect name
// fades without an effect.
void GUI_BS_Hulk::Shatter() {
  state = FADING_OUT;
  elapsed = 0.0f;
  if (!shatterEffect.empty()) RequestBattleEffect("group", shatterEffect, x, y);
}

// Fade-in takes 100 ms and fade-out 200 ms: 150 ms after a shatter t is 0.75 and alpha 0.25, and
// past 200 ms the wreck is GONE, which DrawAll deletes. GONE wrecks are left untouched.
void GUI_BS_Hulk::Advance(GUI_BS_Hulk* h, float frameMs) {
  if (h->state == FADING_IN) {
    h->elapsed += frameMs;
    const float t = h->elapsed / 100.0f;
    // The state flips only once t passes 1, but alpha is clamped, so the fade-in's last frame
    // already shows full alpha.
    if (t > 1.0f) h->state = SHOWN;
    h->alpha = std::clamp(t, 0.0f, 1.0f);
  } else if (h->state == SHOWN) {
    h->alpha = 1.0f;
  } else if (h->state == FADING_OUT) {
    h->elapsed += frameMs;
    const float t = h->elapsed / 200.0f;
    if (t > 1.0f) {
      h->state = GONE;
      h->alpha = 0.0f;
    } else {
      h->alpha = std::clamp(1.0f - t, 0.0f, 1.0f);
    }
  }
}

// Map to screen: subtract the view's top-left, scale by zoom, then add the pixel offset; the size
// is scaled by zoom too.
void GUI_BS_Hulk::Place(float dx, float dy) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float z = map.zoom;
  sprite.SetSize(size * z, size * z);
  sprite.SetPosition((x - map.viewLeft) * z + dx, (y - map.viewTop) * z + dy);
}

// Place must run before IsOnScreen, which tests the sprite's freshly set corners; a GONE or
// off-screen wreck queues nothing.
bool GUI_BS_Hulk::QueueAt(float dx, float dy, int a, int r, int g, int b) {
  if (state == GONE) return false;
  Place(dx, dy);
  if (!sprite.IsOnScreen()) return false;
  sprite.SetColour(a, r, g, b);
  GetGlobalVertexBuffer().SetTexture(sprite.texture);
  sprite.Queue();
  return true;
}

bool GUI_BS_Hulk::QueueShadow() {
  // Half black, a twentieth of the wreck down and to the left.
  const float d = size / 20.0f * GUI_BS_Map::Instance().zoom;
  // At zoom 1 a wreck of size 40 casts its shadow 2 pixels left and 2 down, at alpha 128 when
  // fully faded in.
  return QueueAt(-d, d, static_cast<int>(alpha * 128.0f), 0, 0, 0);
}

// Alpha is the fade times 255, tinted by the darkened paint from CreateFromLayer.
bool GUI_BS_Hulk::QueueBody() {
  return QueueAt(0.0f, 0.0f, static_cast<int>(alpha * 255.0f), colourR, colourG, colourB);
}

// Without a tooltip nothing happens; otherwise it updates its fade and draws while hovered and
// hides as soon as the mouse leaves.
void GUI_BS_Hulk::ShowTooltipIfUnderMouse() {
  if (!tooltip) return;
  if (IsUnderMouse()) {
    tooltip->UpdateFade();
    tooltip->Draw();
  } else {
    tooltip->Hide();
  }
}

// The centre is the mean of the four corners, and the hit area a circle of radius side / sqrt(2):
// with a sprite width of 40, any point within about 28.3 pixels counts.
bool GUI_BS_Hulk::IsUnderMouse() const {
  const GUI_InputManager& input = GetInputManager();
  if (input.MouseClaimed) return false;  // a window has the mouse
  float cx = 0.0f, cy = 0.0f;
  for (const GVertex& v : sprite.v) cx += v.x * 0.25f, cy += v.y * 0.25f;
  const float dx = input.x - cx, dy = input.y - cy;
  const float side = sprite.width;
  return dx * dx + dy * dy < side * side * 0.5f;
}

void GUI_BS_Hulk::DrawAll() {
  // Every wreck is advanced before any is drawn, so one that reaches GONE this frame queues
  // nothing and is deleted at the end.
  const float frameMs = WorldDetailFrameMs();
  auto& hulks = List();
  for (auto& h : hulks) Advance(h.get(), frameMs);
  // A wreck is one sprite; drawn one by one, a long battle's wrecks cost a draw each, twice.
  // All the shadows go first, under every wreck as the units' shadows lie under every
  // unit: black, they darken the ground alike in any order, so they are grouped by
  // sheet. The wrecks follow in the order they fell, batched while they share a sheet.
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  // Flushing first draws what earlier passes queued under their own blend mode; mode 0 holds for
  // the wrecks and the old mode comes back after the final flush.
  vb.Flush();
  const int keptBlend = vb.blendMode;
  vb.blendMode = 0;
  // Reused across frames; it holds the shadow order first, then only the wrecks that were actually
  // queued.
  static std::vector<GUI_BS_Hulk*> order;  // one thread draws
  order.clear();
  if (ShadowsOn()) {
    for (auto& h : hulks) order.push_back(h.get());
    // stable_sort keeps fall order among wrecks on the same sheet; std::less gives a total order
    // even over unrelated pointers, and null textures group together.
    std::stable_sort(order.begin(), order.end(), [](const GUI_BS_Hulk* a, const GUI_BS_Hulk* b) {
      const platform::Texture* ta = a->sprite.texture ? a->sprite.texture->texture : nullptr;
      const platform::Texture* tb = b->sprite.texture ? b->sprite.texture->texture : nullptr;
      return std::less<const platform::Texture*>()(ta, tb);
    });
    for (GUI_BS_Hulk* h : order) h->QueueShadow();
    order.clear();
  }
  // Only wrecks queued on screen are kept, so tooltips are tested against sprites placed this
  // frame.
  for (auto& h : hulks)
    if (h->QueueBody()) order.push_back(h.get());
  // The wrecks are drawn before any tooltip, so the tooltips lie on top.
  vb.Flush();
  vb.blendMode = keptBlend;
  // Over every wreck: the tooltip of the one under the mouse (each sprite is still where
  // its wreck was drawn).
  for (GUI_BS_Hulk* h : order) h->ShowTooltipIfUnderMouse();
  order.clear();
  // Removal comes last, after every loop that holds raw pointers in order.
  hulks.remove_if([](const std::unique_ptr<GUI_BS_Hulk>& h) { return h->state == GONE; });
}

void GUI_BS_Hulk::Clear() { List().clear(); }

// ---- Break-ups ----

int GUI_BS_BreakupCollection::PiecesPerSide(float unitSize) {
  // The negated test also sends NaN to 0. Size 50 gives int(3.125) = 3 pieces a side, 9 in all;
  // size 300 would give 18 and is capped at 16, 256 pieces.
  if (!(unitSize >= 16.0f)) return 0;
  return std::min(kMaxPerSide, static_cast<int>(unitSize / 16.0f));
}

GUI_BS_BreakupCollection::GUI_BS_BreakupCollection(float unitSize, float width, float height, float u0,
                                                   float v0, float u1, float v1) {
  const int n = PiecesPerSide(unitSize);
  // A unit too small to split has no pieces (and no division by a zero count).
  if (n == 0) return;
  // Each piece takes an equal share of the layer and of its texture rectangle: a 48 x 48 layer
  // with n = 3 gives 16 x 16 pieces.
  const float pw = width / n, ph = height / n;
  const float du = (u1 - u0) / n, dv = (v1 - v0) / n;
  pieces.resize(static_cast<size_t>(n * n));
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      GUI_BS_Breakup& p = pieces[static_cast<size_t>(row * n + col)];
      // Rest positions are piece centres relative to the layer's centre: with n = 3 and width 48,
      // column 0 sits at 8 - 24 = -16.
      p.restX = (col + 0.5f) * pw - width * 0.5f;
      p.restY = (row + 0.5f) * ph - height * 0.5f;
      p.restW = p.width = pw;
      p.restH = p.height = ph;
      // atan2(x, -y) measures from up, clockwise, since y grows downward: a piece at (0, -16) gets
      // 0 and one at (16, 0) gets 90.
      p.angle = Wrap360(std::atan2(p.restX, -p.restY) / kDegToRad);
      p.u0 = u0 + col * du;
      p.v0 = v0 + row * dv;
      p.u1 = p.u0 + du;
      p.v1 = p.v0 + dv;
      // Per piece: spin in [-0.4, 0.4) degrees per ms, speed in [0.01, 0.12) map units per ms,
      // delay up to 250 ms and life up to 1800 ms.
      p.spin = -0.4f + 0.8f * WorldDetailRandom();
      p.speed = 0.01f + 0.11f * WorldDetailRandom();
      p.delay = 250.0f * WorldDetailRandom();
      p.life = 1800.0f * WorldDetailRandom();
      // The min keeps the cell within 0..3, the four quarters of the mask sheet.
      p.maskCell = std::min(3, static_cast<int>(4.0f * WorldDetailRandom()));
    }
  }
}

// Corners 0 and 3 of the main quad are its top-left and bottom-right, so only the layer's own
// rectangle on its sheet is split. The collection keeps the texture pointer and colour but no link
// to the unit.
std::unique_ptr<GUI_BS_BreakupCollection> GUI_BS_BreakupCollection::FromLayer(const GUI_BS_Sprite& layer,
                                                                              const SIM_BattleUnit& unit) {
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  u0 = layer.mainQuad.v[0].u;
  v0 = layer.mainQuad.v[0].v;
  u1 = layer.mainQuad.v[3].u;
  v1 = layer.mainQuad.v[3].v;
  auto c = std::make_unique<GUI_BS_BreakupCollection>(unit.size, layer.width, layer.height, u0, v0, u1, v1);
  c->texture = layer.mainQuad.texture;
  c->colourR = layer.colourR;
  c->colourG = layer.colourG;
  c->colourB = layer.colourB;
  return c;
}

// The heading's cosine and sine are cached here; Update rotates each waiting piece's rest offset
// by them.
void GUI_BS_BreakupCollection::Start(float x, float y, float headingDegrees) {
  state = RUNNING;
  runTime = 0.0f;
  heading = headingDegrees;
  cosHeading = std::cos(headingDegrees * kDegToRad);
  sinHeading = std::sin(headingDegrees * kDegToRad);
  centreX = x;
  centreY = y;
}

// Pieces sit at their rest place, turned by the heading, until runTime passes their delay; then
// they fly outward along their angle plus the heading and shrink and fade over their life. With no
// piece alive the collection is FINISHED, which also happens on the first update of one with no
// pieces.
void GUI_BS_BreakupCollection::Update(float frameMs) {
  if (state != RUNNING) return;
  runTime += frameMs;
  bool anyAlive = false;
  for (GUI_BS_Breakup& p : pieces) {
    if (!p.alive) continue;
    if (p.started) {
      p.elapsed += frameMs;
      // A zero life ends the piece at once: t = 1 gives alpha 0. Halfway through life the scale
      // peaks at 1.125 while width is half its rest size.
      const float t = p.life > 0.0f ? std::clamp(p.elapsed / p.life, 0.0f, 1.0f) : 1.0f;
      p.scale = std::sin(t * kPi) * 0.125f + 1.0f;
      p.width = (1.0f - t) * p.restW;
      p.height = (1.0f - t) * p.restH;
      p.alpha = 1.0f - t;
      // Spin decays by 2% per ms of the frame: a 16 ms frame keeps 68% of it.
      p.spin -= frameMs * p.spin * 0.02f;
      p.x += frameMs * p.vx;
      p.y += frameMs * p.vy;
      p.rotation = Wrap360(p.rotation + p.spin * frameMs);
      if (p.alpha <= 0.0f) p.alive = false;
    } else {
      p.x = centreX + cosHeading * p.restX - sinHeading * p.restY;
      p.y = centreY + sinHeading * p.restX + cosHeading * p.restY;
      p.rotation = heading;
      if (runTime > p.delay) {
        p.started = true;
        // 0 is up: sin gives the x part and -cos the y part, so an angle of 90 heads right, along
        // +x.
        const float dir = Wrap360(p.angle + heading) * kDegToRad;
        p.vx = std::sin(dir) * p.speed;
        p.vy = -std::cos(dir) * p.speed;
        p.alpha = 1.0f;
      }
    }
    anyAlive = anyAlive || p.alive;
  }
  if (!anyAlive) state = FINISHED;
}

// Sized for six vertices per piece but filled only for count pieces; one BaseSprite is reused to
// work out each piece's rotated screen corners.
int GUI_BS_BreakupCollection::BuildVertices(bool shadow) {
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  const float z = map.zoom;
  vertices.resize(pieces.size() * 6);
  BaseSprite quad;
  int count = 0;
  for (const GUI_BS_Breakup& p : pieces) {
    if (!p.alive) continue;
    quad.SetSize(p.width * p.scale * z, p.height * p.scale * z);
    quad.angle = p.rotation;
    quad.SetPosition((p.x - map.viewLeft) * z, (p.y - map.viewTop) * z);
    // Dead and off-screen pieces leave no gap, since count advances only for pieces written.
    if (!quad.IsOnScreen()) continue;
    // Shadow vertices are black with half the alpha; body vertices carry the layer's colour. Alpha
    // 0.5 gives 64 for the shadow and 127 for the body.
    const uint32_t colour = shadow ? static_cast<uint32_t>(std::clamp(p.alpha * 128.0f, 0.0f, 255.0f)) << 24
                                   : static_cast<uint32_t>(std::clamp(p.alpha * 255.0f, 0.0f, 255.0f)) << 24 |
                                         static_cast<uint32_t>(colourR) << 16 |
                                         static_cast<uint32_t>(colourG) << 8 | static_cast<uint32_t>(colourB);
    // The piece's cell of the 2 x 2 mask sheet cuts its square into a shard.
    const float mu = (p.maskCell % 2) * 0.5f, mv = (p.maskCell / 2) * 0.5f;
    // maskCell 3 gives mu = mv = 0.5, the mask's bottom-right quarter; the second UV pair carries
    // these mask coordinates.
    const float us[4] = {p.u0, p.u1, p.u0, p.u1}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
    const float mus[4] = {mu, mu + 0.5f, mu, mu + 0.5f}, mvs[4] = {mv, mv, mv + 0.5f, mv + 0.5f};
    // Two triangles of the strip's corners (top-left, top-right, bottom-left, bottom-right).
    static constexpr int kCorners[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) {
      const int c = kCorners[k];
      // Vertices are written at count * 6 + k, so the used part stays packed from the start.
      GVertex2& out = vertices[static_cast<size_t>(count * 6 + k)];
      out.x = quad.v[c].x;
      out.y = quad.v[c].y;
      out.z = 0.0f;
      out.rhw = 1.0f;
      out.colour = colour;
      out.u = us[c];
      out.v = vs[c];
      out.u2 = mus[c];
      out.v2 = mvs[c];
    }
    ++count;
  }
  return count;
}

// Nothing draws before Start, after FINISHED or without a texture. The global buffer is flushed
// first because this draws straight to the device with its own states; the mask is looked up only
// while it is still null.
void GUI_BS_BreakupCollection::Draw(bool shadow) {
  if (state != RUNNING || !texture) return;
  const int count = BuildVertices(shadow);
  if (count == 0) return;
  GetGlobalVertexBuffer().Flush();
  D3DEngine& e = GetRenderDevice();
  if (!mask) mask = FindOrLoadTexture("breakup_alpha.dds");
  SetMaskedSpriteStates();
  e.SetStage1Texture(mask ? mask->Texture() : nullptr);
  if (platform::Device* d = e.Device()) {
    // The piece keeps the layer's colour; only its alpha is cut by the mask.
    d->SetTextureStageState(1, platform::StageState::ColorOp, platform::TOP_SELECTARG1);
    d->SetTextureStageState(1, platform::StageState::ColorArg1, platform::TA_CURRENT);
  }
  texture->Bind();
  // count pieces make count * 2 triangles of the list.
  e.DrawVertices(platform::PrimitiveType::TriangleList, count * 2, vertices.data(), sizeof(GVertex2));
  // Puts back the masked-sprite states so later passes draw without the second stage.
  ResetMaskedSpriteStates();
}

std::list<std::unique_ptr<GUI_BS_BreakupCollection>>& GUI_BS_BreakupCollection::Running() {
  static std::list<std::unique_ptr<GUI_BS_BreakupCollection>> running;
  return running;
}

// A null collection is dropped; otherwise it starts at (x, y) and the running list takes
// ownership.
void GUI_BS_BreakupCollection::StartRunning(std::unique_ptr<GUI_BS_BreakupCollection> c, float x, float y,
                                            float heading) {
  if (!c) return;
  c->Start(x, y, heading);
  Running().push_back(std::move(c));
}

// Runs before DrawAll updates the pieces, so shadows are drawn at the previous frame's positions.
void GUI_BS_BreakupCollection::DrawAllShadows() {
  if (!ShadowsOn()) return;
  for (auto& c : Running()) c->Draw(true);
}

// Update before draw, so a collection that finishes this frame is not drawn, as Draw needs
// RUNNING, and is deleted right after.
void GUI_BS_BreakupCollection::DrawAll() {
  const float frameMs = WorldDetailFrameMs();
  auto& running = Running();
  for (auto& c : running) c->Update(frameMs);
  for (auto& c : running) c->Draw(false);
  running.remove_if([](const std::unique_ptr<GUI_BS_BreakupCollection>& c) { return c->state == FINISHED; });
}

void GUI_BS_BreakupCollection::Clear() { Running().clear(); }

// ---- Camera shake ----

float ShakeFromBlast(float strength, float x, float y) {
  // The screen distance m of the blast from the centre weakens it beyond 400 pixels. At zoom 1
  // with strength 64 at the centre of a 1024-wide screen, v = 0.25, above 0.1, so a shake of 1.0
  // starts; at 600 pixels r = 0.5 exceeds 0.25 and nothing shakes.
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  if (map.IsOffScreen(x, y, 128.0f)) return 0.0f;
  D3DEngine& e = GetRenderDevice();
  const float sw = static_cast<float>(e.ScreenWidth()), sh = static_cast<float>(e.ScreenHeight());
  // A zero-width screen would divide by zero below.
  if (sw <= 0.0f) return 0.0f;
  const float dx = (x - map.viewLeft) * map.zoom - sw * 0.5f;
  const float dy = (y - map.viewTop) * map.zoom - sh * 0.5f;
  const float m = std::sqrt(dx * dx + dy * dy);
  const float r = m > 400.0f ? (m - 400.0f) / 400.0f : 0.0f;
  const float v = (map.zoom * 0.25f * strength / 64.0f - r) * 1024.0f / sw;
  if (!(v > 0.1f)) return 0.0f;
  // The option is checked here as well, so 0 is returned when shaking is off.
  if (!SIM_Options::Get().IsOn("CAMERASHAKE")) return 0.0f;
  StartCameraShake(4.0f * v);
  return 4.0f * v;
}

// Overwrites any shake in progress. Strength 1 gives amplitude 7 for 500 ms; random phases in [0,
// 25) put x and y out of step. A strength of 0 or less leaves it inactive.
void StartCameraShake(float s) {
  if (!SIM_Options::Get().IsOn("CAMERASHAKE")) return;
  CameraShake& shake = CameraShake::Instance();
  shake.maxAmplitude = shake.amplitude = s * 7.0f;
  shake.duration = s * 500.0f;
  shake.elapsed = 0.0f;
  shake.period = 25.0f;
  shake.phaseX = 25.0f * WorldDetailRandom();
  shake.phaseY = 25.0f * WorldDetailRandom();
  shake.active = shake.duration > 0.0f;
}

// Amplitude falls linearly to 0 as the period stretches from 25 to 125 ms, so the shake slows as
// it fades: halfway, amplitude is half and the period 75 ms. At the end the offsets return to 0.
void StepCameraShake(float frameMs) {
  CameraShake& shake = CameraShake::Instance();
  if (!shake.active) return;
  shake.elapsed += frameMs;
  const float d = shake.elapsed / shake.duration;
  if (!(d < 1.0f)) {
    shake.active = false;
    shake.offsetX = shake.offsetY = 0.0f;
    return;
  }
  shake.amplitude = (1.0f - d) * shake.maxAmplitude;
  shake.period = d * 100.0f + 25.0f;
  shake.phaseX += frameMs;
  if (shake.phaseX > shake.period) shake.phaseX -= shake.period;
  shake.phaseY += frameMs;
  if (shake.phaseY > shake.period) shake.phaseY -= shake.period;
  shake.offsetX = std::sin(shake.phaseX / shake.period * 2.0f * kPi) * shake.amplitude;
  shake.offsetY = std::sin(shake.phaseY / shake.period * 2.0f * kPi) * shake.amplitude;
}

// The battle frame's shake layer: steps the shake by the frame time, then copies the flash timer's
// jitter.
void StepCameraShakeLayer() {
  StepCameraShake(WorldDetailFrameMs());
  // The flash timer shakes the view only while the light map's override is on.
  const BattleFrameHooks& frame = GetBattleFrameHooks();
  // A null hook counts as not flashing, so the jitter is zeroed.
  const bool flashing = frame.lightOverride && frame.lightOverride();
  CameraShake& shake = CameraShake::Instance();
  const FlashTimer& flash = FlashTimer::Get();
  shake.jitterX = flashing ? flash.jitterX : 0.0f;
  shake.jitterY = flashing ? flash.jitterY : 0.0f;
}

// Registers the three passes with the battle frame; in the break-up pass every shadow is drawn
// before any piece.
void ConnectHulks() {
  SetBattleWorldLayer(WL_HULKS, [] {
    // New craters fade in on the ground drawn before this pass.
    GUI_BS_Crater::AdvanceAll(WorldDetailFrameMs());
    GUI_BS_Hulk::DrawAll();
  });
  SetBattleWorldLayer(WL_BREAKUP_SHADOWS, [] {
    GUI_BS_BreakupCollection::DrawAllShadows();
    GUI_BS_BreakupCollection::DrawAll();
  });
  SetBattleWorldLayer(WL_CAMERA_SHAKE, StepCameraShakeLayer);
}
