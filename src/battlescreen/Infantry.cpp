/*
 * Draws infantry soldiers on the battle screen. InfantryCompositor paints a design's body layers,
 * each tinted by its layer colour, into one render target named after a hash of those colours, and
 * each soldier's sprites bind to it through BindComposite. Blob shadows register themselves in a
 * process-wide list and DrawBlobShadows draws them together. A soldier walks its legs by distance
 * moved, steps torso and head through the postures idle, raising, alert, firing and lowering, and
 * when dying plays a death animation that ends in a corpse and the unit's destruction.
 */
#include "battlescreen/Infantry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleUnit.h"
#include "battle/Movement.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/Corpses.h"
#include "battlescreen/EffectRequests.h"
#include "battlescreen/TrackMarks.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Log.h"
#include "engine/Textures.h"
#include "engine/VertexBuffer.h"
#include "simdata/Options.h"
#include "simdata/UnitDesign.h"
#include "simdata/UnitHull.h"
#include "simdata/UnitHullVariant.h"

// The sheet's rows are not all 64 pixels: the layout has its boundaries at 196 and 444.
const InfantryCompositor::Step InfantryCompositor::kSteps[14] = {
    {"infantry_legs", {0, 0, 512, 64}, {0, 0, 512, 64}},
    {"infantry_legs", {512, 0, 1024, 64}, {0, 64, 512, 128}},
    {"infantry_legs", {0, 64, 512, 128}, {0, 128, 512, 196}},
    {"infantry_legs", {512, 64, 1024, 128}, {0, 196, 512, 256}},
    {"infantry_legs_armor", {0, 128, 512, 196}, {0, 0, 512, 64}},
    {"infantry_legs_armor", {512, 128, 1024, 196}, {0, 64, 512, 128}},
    {"infantry_legs_armor", {0, 196, 512, 256}, {0, 128, 512, 196}},
    {"infantry_legs_armor", {512, 196, 1024, 256}, {0, 196, 512, 256}},
    {"infantry_torso", {0, 256, 512, 320}, {0, 256, 512, 320}},
    {"infantry_torso_armor", {512, 256, 1024, 320}, {0, 256, 512, 320}},
    {"infantry_head", {0, 320, 512, 384}, {0, 320, 512, 384}},
    {"infantry_torso", {0, 384, 512, 444}, {0, 384, 512, 444}},
    {"infantry_torso_armor", {512, 384, 1024, 444}, {0, 384, 512, 444}},
    {"infantry_head", {0, 444, 512, 512}, {0, 444, 512, 512}},
};

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// 16 ms is used when no battle exists, so death and pose timers still move.
float FrameMs() { return BattleExists() ? GetBattle().frameStep : 16.0f; }

// A layer's colour, white (and logged) when the design has none: designs come from
// other players' files too.
void ReadColour(const SIM_UnitDesign* design, const char* layer, int32_t out[4]) {
  // Starts white and opaque so a missing design or layer still gives a drawable colour; found
  // channels are clamped to 0..255.
  out[0] = out[1] = out[2] = out[3] = 255;
  if (!design) return;
  if (const DesignLayer* c = const_cast<SIM_UnitDesign*>(design)->FindLayer(layer, false)) {
    for (int i = 0; i < 4; ++i) out[i] = std::clamp(c->colour[i], 0, 255);
  } else {
    LogErrorF("Design %s has no colour for layer %s; drawn white", design->name.c_str(), layer);
  }
}

// Packs {r, g, b, a} as 0xAARRGGBB, alpha last in the array but in the top byte: {255, 0, 0, 128}
// gives 0x80FF0000.
uint32_t Argb(const int32_t c[4]) {
  return static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 |
         static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]);
}

// Both dropper states count as arriving; an arriving soldier does not walk and its shadow spreads
// and fades.
bool Arriving(const SIM_BattleUnit* u) { return u->state == US_IN_DROPPER || u->state == US_DROPPING_IN; }
}  // namespace

// ---- The compositor ----

InfantryCompositor& InfantryCompositor::Instance() { return ProcessWide<InfantryCompositor>(); }

// Any colour change in the five composite layers changes the name, so designs of one name but
// different colours get separate targets. Only each value's low byte is hashed, a missing layer
// hashes as 255s, and a repeated layer uses its last entry. The hash's 8 hex digits follow the
// prefix and design name.
std::string InfantryCompositor::TargetName(const SIM_UnitDesign* design) {
  if (!design) return std::string();
  // FNV-1a over the colours the composite is made of.
  uint32_t h = 2166136261u;
  for (const char* layer :
       {"infantry_legs", "infantry_legs_armor", "infantry_torso", "infantry_torso_armor", "infantry_head"}) {
    int32_t c[4];
    const DesignLayer* entry = nullptr;
    for (const DesignLayer& l : design->layers)
      if (l.name == layer) entry = &l;
    for (int i = 0; i < 4; ++i) c[i] = entry ? entry->colour[i] : 255;
    for (int32_t v : c) {
      h ^= static_cast<uint32_t>(v) & 0xFFu;
      h *= 16777619u;
    }
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%08x", h);
  return std::string(kPrefix) + design->name + suffix;
}

// Hashes every layer's colour in order with no lookup by name; XORing in the layer count first
// makes an added layer change the key. A null design gives 0.
uint64_t InfantryCompositor::ColourKey(const SIM_UnitDesign* design) {
  if (!design) return 0;
  // FNV-1a over the layers' colours, in order; no layer looked up by name.
  uint64_t h = 14695981039346656037ull ^ design->layers.size();
  for (const DesignLayer& l : design->layers)
    for (int32_t v : l.colour) {
      h ^= static_cast<uint32_t>(v);
      h *= 1099511628211ull;
    }
  return h;
}

// Composes a name only the first time it is asked for and reuses it after; built is searched
// linearly.
std::string InfantryCompositor::GetTarget(const SIM_UnitDesign* design) {
  ZT_ASSERT(design != nullptr);
  if (!design) return std::string();
  const std::string name = TargetName(design);
  if (std::find(built.begin(), built.end(), name) == built.end()) Compose(design, name);
  return name;
}

// The target is created only if the device has no texture of that name. Pending sprites in the
// global buffer are flushed before the target switch, so they draw to the screen and not into the
// composite.
void InfantryCompositor::Compose(const SIM_UnitDesign* design, const std::string& name) {
  D3DEngine& e = GetRenderDevice();
  if (!e.HasTexture(name.c_str()))
    e.CreateRenderTarget(name.c_str(), kSize, kSize, platform::Format::A8R8G8B8);
  // Sprites that already hold the name find the new target.
  FindOrLoadTexture(name)->Relink();
  built.push_back(name);
  GetGlobalVertexBuffer().Flush();
  e.BeginScene();
  e.RememberRenderTarget();
  // On failure the previous target is restored and the scene ended, so the frame goes on.
  if (!e.SetRenderTarget(name.c_str())) {
    LogError("Failed to set render target");
    e.RestoreRenderTarget();
    e.EndScene();
    return;
  }
  // Cleared to transparent so unpainted areas stay see-through. Steps draw in table order with
  // normal blending, so the armour steps cover the plain legs drawn before them.
  e.ClearTarget(0x00000000u);
  e.MarkBlendDirty();
  e.SetNormalBlend();
  CLoadedTexture* sheet = FindOrLoadTexture(kSheet);
  e.SetTexture(sheet ? sheet->Texture() : nullptr);
  for (const Step& step : kSteps) {
    int32_t colour[4];
    ReadColour(design, step.layer, colour);
    // Size comes from the source rectangle and centre from the destination, so the copy is not
    // scaled: source 512..1024 x 0..64 is 512 x 64 and lands centred on (256, 96).
    const float w = float(step.src[2] - step.src[0]), h = float(step.src[3] - step.src[1]);
    const float cx = (step.dst[0] + step.dst[2]) * 0.5f, cy = (step.dst[1] + step.dst[3]) * 0.5f;
    const float u0 = step.src[0] / float(kSheetWidth), u1 = step.src[2] / float(kSheetWidth);
    const float v0 = step.src[1] / float(kSheetHeight), v1 = step.src[3] / float(kSheetHeight);
    GVertex v[4];
    const float xs[4] = {cx - w / 2, cx + w / 2, cx - w / 2, cx + w / 2};
    const float ys[4] = {cy - h / 2, cy - h / 2, cy + h / 2, cy + h / 2};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      // Pixel centres: the copy lands on the target's pixels one for one.
      v[i].x = xs[i] - 0.5f;
      v[i].y = ys[i] - 0.5f;
      v[i].colour = Argb(colour);
      v[i].u = us[i];
      v[i].v = vs[i];
    }
    e.DrawVertices(platform::PrimitiveType::TriangleStrip, 2, v, sizeof(GVertex));
  }
  e.SetTexture(nullptr);
  e.RestoreRenderTarget();
  e.EndScene();
}

// Clearing built makes the next GetTarget of each name compose it again on the current device.
void InfantryCompositor::ReleaseAll() {
  D3DEngine& e = GetRenderDevice();
  // The handles stay (soldiers hold them); they lose their device texture until the
  // next BindComposite builds the target again.
  for (const std::string& name : built) e.DeleteTexture(name.c_str());
  built.clear();
}

// ---- Blob shadows ----

BlobShadowList& BlobShadowList::Get() { return ProcessWide<BlobShadowList>(); }

// Registers itself in the process-wide list so DrawBlobShadows finds it; its size is a sixth of
// the unit's, 0 without a unit.
GUI_BS_InfantryShadow::GUI_BS_InfantryShadow(SIM_BattleUnit* u) : unit(u) {
  sprite.SetColour(0x80FFFFFFu);
  size = u ? u->size / 6.0f : 0.0f;
  BlobShadowList::Get().shadows.push_back(this);
}

// Unregisters only when ProcessWideIfAlive returns the list; with null nothing is touched.
GUI_BS_InfantryShadow::~GUI_BS_InfantryShadow() {
  if (BlobShadowList* list = ProcessWideIfAlive<BlobShadowList>()) {
    auto& v = list->shadows;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// queued is reset first, so it reads 0 whenever nothing draws. Before the battle leaves deployment
// only the player's soldiers cast shadows.
void DrawBlobShadows() {
  BlobShadowList& list = BlobShadowList::Get();
  list.queued = 0;
  if (list.shadows.empty() || !SIM_Options::Get().IsOn("SHADOWS")) return;
  static FadeThreshold fixed;  // stays at 0.5
  const float f = GUI_BS_FadeByZoom(fixed);
  // A zoom fade at or below 0 hides every shadow before any per-soldier work.
  if (f <= 0.0f) return;
  const bool started = BattleExists() && GetBattle().state != BATTLE_DEPLOYMENT;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  D3DEngine& e = GetRenderDevice();
  e.SetNormalBlend();
  vb.SetTexture(FindOrLoadTexture("blobshadow.dds"));
  for (GUI_BS_InfantryShadow* s : list.shadows) {
    SIM_BattleUnit* u = s->unit;
    if (!u || u->state == US_DESTROYED || u->state == US_GONE) continue;
    if (!started && !u->isPlayers) continue;
    if (map.IsOffScreen(u->x, u->y, 64.0f)) continue;
    float k = 1.0f, a = 1.0f;
    if (Arriving(u)) {
      // A drop-in scale of 1.25 gives k = 2, doubling the shadow's shift, and alpha 0.75.
      k = (u->DropInScale() - 1.0f) * 4.0f + 1.0f;
      a = std::clamp(1.0f - (k - 1.0f) * 0.25f, 0.0f, 1.0f);
    }
    // The sprite takes the unit's full size, shifted left and down by the shadow's size times k.
    s->sprite.SetSize(map.zoom * u->size, map.zoom * u->size);
    s->sprite.SetPosition((u->x - s->size * k - map.viewLeft) * map.zoom,
                          (u->y + s->size * k - map.viewTop) * map.zoom);
    if (!s->sprite.IsOnScreen()) continue;
    // Alpha is 255 scaled by the zoom fade f and the drop-in fade a.
    s->sprite.SetColour(static_cast<int>(f * 255.0f * a), 255, 255, 255);
    vb.AddVertices(s->sprite.v, 4);
    ++list.queued;
  }
  // Flushed here so the shadows draw under the normal blend set above, before anything queued
  // next.
  vb.Flush();
}

// ---- The soldier ----

GUI_BS_InfantryUnit::GUI_BS_InfantryUnit(SIM_BattleUnit* u) : GUI_BS_Unit(u) {
  // Without a unit, design or variant the soldier has no sprites, shadow or composite.
  const SIM_UnitDesign* design = u ? u->design : nullptr;
  const SIM_UnitHullVariant* variant = design ? design->variant : nullptr;
  if (!u || !design || !variant) return;
  // Only these three layers get sprites; a missing one is logged and skipped, leaving its pointer
  // below null.
  for (const char* name : {"infantry_legs_armor", "infantry_torso_armor", "infantry_head"}) {
    const VariantLayer* layer = variant->FindLayer(name);
    if (!layer) {
      LogErrorF("Sprite %s not found in design %s", name, design->name.c_str());
      continue;
    }
    auto sprite = std::make_unique<GUI_BS_Sprite>();
    sprite->unit = u;
    sprite->offsetX = layer->offsetx;
    sprite->offsetY = layer->offsety;
    sprite->width = layer->sizex;
    sprite->height = layer->sizey;
    sprite->Setup(const_cast<SIM_UnitDesign*>(design)->FindLayer(name, false), layer);
    sprites.push_back(std::move(sprite));
  }
  legs = FindSprite("infantry_legs_armor", false);
  torso = FindSprite("infantry_torso_armor", false);
  head = FindSprite("infantry_head", false);
  // Only attackers leave footprints; the two feet use neighbouring cells of the track texture.
  if (u->army && u->army->side == SIDE_ATTACKER) {
    leftPrints = std::make_unique<GUI_BS_Tracks>(u);
    rightPrints = std::make_unique<GUI_BS_Tracks>(u);
    leftPrints->SetTextureRect(0.0f, 0.0f, 0.0625f, 0.0625f);
    rightPrints->SetTextureRect(0.0625f, 0.0f, 0.125f, 0.0625f);
    leftPrints->markWidth = leftPrints->markHeight = 5.0f;
    rightPrints->markWidth = rightPrints->markHeight = 5.0f;
  }
  // The print origin starts at the spawn point, so the first print waits for a stride of movement.
  lastPrintX = u->x;
  lastPrintY = u->y;
  ReadColour(design, "infantry_legs", legsColour);
  ReadColour(design, "infantry_torso_armor", armourColour);
  ReadColour(design, "infantry_torso", torsoColour);
  ReadColour(design, "infantry_head", headColour);
  // The unit manager's random stream picks one of two death sheets for all three death sprites;
  // the corpse gets the same sheet number.
  deathSheet = GUI_BS_UnitManager::Instance().NextRandom() < 0.5f ? 1 : 2;
  const char* sheet = deathSheet == 1 ? "soldier1_deathanim1.dds" : "soldier1_deathanim2.dds";
  for (CTexturedSprite& d : deathSprites) {
    d.SetSpriteTexture(sheet);
    if (torso) d.SetSize(torso->width, torso->height);
  }
  blobShadow = std::make_unique<GUI_BS_InfantryShadow>(u);
  // Called last, once the sprites exist, so they receive the composite.
  BindComposite();
}

GUI_BS_InfantryUnit::~GUI_BS_InfantryUnit() = default;

void GUI_BS_InfantryUnit::BindComposite() {
  if (!unit || !unit->design || sprites.empty()) return;
  InfantryCompositor& compositor = InfantryCompositor::Instance();
  // shown is false when the legs' texture has no device texture, as after ReleaseAll, forcing a
  // rebuild even when nothing else changed.
  const bool shown = legs && legs->mainQuad.texture && legs->mainQuad.texture->Texture();
  // Every soldier asks every frame: its composite's name (layers found by name, a hash, a
  // search of the built list) is worked out again only when its design or the design's
  // colours have changed, or its target went with the device. A design renamed in place
  // keeps its soldiers' composite: the same colours, the same picture.
  const uint64_t colours = InfantryCompositor::ColourKey(unit->design);
  if (shown && !compositeName.empty() && unit->design == compositeDesign && colours == compositeColours)
    return;
  const std::string name = compositor.GetTarget(unit->design);
  compositeDesign = unit->design;
  compositeColours = colours;
  // A same name with a live texture needs no rebinding; otherwise every sprite switches to the
  // name.
  if (name == compositeName && shown) return;
  compositeName = name;
  for (auto& s : sprites) s->SetTexture(name);
}

// Drops the shadow and tells both footprint strips to drop the unit.
void GUI_BS_InfantryUnit::OnDetached() {
  GUI_BS_Unit::OnDetached();
  blobShadow.reset();
  if (leftPrints) leftPrints->DropUnit();
  if (rightPrints) rightPrints->DropUnit();
}

// The shadow goes at once; the death animation draws without one.
void GUI_BS_InfantryUnit::OnKilled() {
  GUI_BS_Unit::OnKilled();
  blobShadow.reset();
}

// Ignored at DYING and any posture after it; otherwise steps from the alert frame to the fired
// frame and back to alert.
void GUI_BS_InfantryUnit::OnFire(int) {
  if (posture >= POSTURE_DYING) return;
  posture = POSTURE_FIRING;
  poseFrame = kAlertFrame;
  poseTimer = 0.0f;
}

// Starts the death animation at frame 0; Tick finishes it. The explosion plays whenever sounds
// exist; the cry only when zoomed in past 1 and the collection gives a name.
void GUI_BS_InfantryUnit::OnDestroyed() {
  GUI_BS_Unit::OnDestroyed();
  posture = POSTURE_DYING;
  poseTimer = 0.0f;
  poseFrame = 0;
  death.Start();
  if (!unit || !SoundsExist()) return;
  GUI_Sounds& sounds = GetSounds();
  sounds.PlayExplosionSound(unit->size, unit->x, unit->y);
  if (GUI_BS_Map::Instance().zoom > 1.0f) {
    const std::string cry = sounds.NextCollectionName(GUI_Sounds::COLLECTION_DEATH);
    if (!cry.empty()) sounds.PlaySound(cry.c_str(), 2, 1.0f, false, 64.0f, unit->x, unit->y);
  }
}

// Once death.Step reports the end, the corpse is added before the unit is destroyed, and the base
// Tick is skipped for that call.
void GUI_BS_InfantryUnit::Tick() {
  if (posture == POSTURE_DYING && unit && death.Step(FrameMs())) {
    // The last frame leaves a corpse behind and the soldier counts as destroyed.
    posture = POSTURE_DEAD;
    const int32_t* colours[3] = {torsoColour, armourColour, headColour};
    AddCorpse(unit->x, unit->y, unit->heading, torso ? torso->width : unit->size, colours, deathSheet);
    blobShadow.reset();
    unit->Destroy();
    return;
  }
  GUI_BS_Unit::Tick();
}

// Legs advance one frame per HullSize() / 32 map units: a hull of 64 steps every 2 units, so
// moving 5 advances two frames and keeps 1. A pending halt zeroes the throttle on the stop frame
// and ends the loop, leaving the rest for later.
void GUI_BS_InfantryUnit::AdvanceWalk(float moved) {
  walkDistance += moved;
  const float step = HullSize() / 64.0f * 2.0f;
  // A soldier without a size has no walk to show; the loop would never end.
  if (step <= 0.0f) return;
  while (walkDistance > step) {
    walkFrameIndex = (walkFrameIndex + 1) % kWalkFrames;
    walkDistance -= step;
    if (walkFrameIndex == kWalkStopFrame && haltRequest) {
      haltRequest = false;
      if (unit && unit->movement) unit->movement->throttle = 0.0f;
      break;
    }
  }
}

// Only idle starts raising and only alert starts lowering; alert changes during any other posture
// are ignored.
void GUI_BS_InfantryUnit::TakeAlert(bool alert) {
  if (alert && posture == POSTURE_IDLE) {
    posture = POSTURE_RAISING;
    poseTimer = 0.0f;
    poseFrame = kIdleFrame;
  } else if (!alert && posture == POSTURE_ALERT) {
    posture = POSTURE_LOWERING;
    poseTimer = 0.0f;
    poseFrame = kRaisedFrame;
  }
}

// Other postures just pin their frame: idle and alert to their own, dying and dead keep poseFrame.
// A transition moves one frame each time more than kPoseStepMs has gathered; the timer restarts at
// 0, dropping the excess.
void GUI_BS_InfantryUnit::AdvancePose(float ms) {
  if (posture != POSTURE_LOWERING && posture != POSTURE_RAISING && posture != POSTURE_FIRING) {
    poseFrame = posture == POSTURE_IDLE ? kIdleFrame : posture == POSTURE_ALERT ? kAlertFrame : poseFrame;
    return;
  }
  poseTimer += ms;
  if (poseTimer <= kPoseStepMs) return;
  poseTimer = 0.0f;
  switch (posture) {
    case POSTURE_LOWERING:
      // Lowering counts down from the raised frame and settles on idle once it passes below the
      // idle frame.
      if (--poseFrame < kIdleFrame) {
        posture = POSTURE_IDLE;
        poseFrame = kIdleFrame;
      }
      break;
    case POSTURE_RAISING:
      if (++poseFrame >= kRaisedFrame) {
        posture = POSTURE_ALERT;
        poseFrame = kAlertFrame;
      }
      break;
    case POSTURE_FIRING:
      if (++poseFrame >= kFiredFrame) {
        posture = POSTURE_ALERT;
        poseFrame = kAlertFrame;
      }
      break;
    default:
      break;
  }
}

// Dying and dead soldiers draw only the three death sprites at the unit's heading; live ones draw
// legs at the heading, torso at the turret angle and head at its look angle or the turret's.
void GUI_BS_InfantryUnit::Draw() {
  GUI_BS_Unit::Draw();
  if (!unit) return;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  if (posture == POSTURE_DYING || posture == POSTURE_DEAD) {
    if (!torso) return;
    const float s = map.zoom;
    const int32_t* colours[3] = {torsoColour, armourColour, headColour};
    GVertexBuffer& vb = GetGlobalVertexBuffer();
    for (int i = 0; i < 3; ++i) {
      CTexturedSprite& d = deathSprites[i];
      // Each sprite has its own band of 32 frames: frame 5 gives cells 5, 37 and 69 for torso,
      // armour and head.
      SetSpriteFrame(death.frame + 32 * i, &d, 8, 16);
      d.SetSize(torso->width * s, torso->height * s);
      d.angle = unit->heading;
      d.SetPosition((unit->x - map.viewLeft) * s, (unit->y - map.viewTop) * s);
      d.SetColour(colours[i][3], colours[i][0], colours[i][1], colours[i][2]);
      vb.SetTexture(d.texture);
      vb.AddVertices(d.v, 4);
    }
    return;
  }
  DrawChildrenOfLayer(0);
  const bool paused = BattleExists() && GetBattle().paused;
  // Legs advance by the movement's step only when not paused and not arriving, so a dropping
  // soldier's legs stay still.
  if (!paused && !Arriving(unit)) AdvanceWalk(unit->movement ? unit->movement->step : 0.0f);
  if (legs) {
    SetSpriteFrame(walkFrameIndex, &legs->mainQuad, 8, 8);
    legs->colourR = legsColour[0];
    legs->colourG = legsColour[1];
    legs->colourB = legsColour[2];
    DrawSprite(*legs, unit->heading);
  }
  if (!paused) AdvancePose(FrameMs());
  if (torso) {
    SetSpriteFrame(poseFrame, &torso->mainQuad, 8, 8);
    torso->colourR = armourColour[0];
    torso->colourG = armourColour[1];
    torso->colourB = armourColour[2];
    DrawSprite(*torso, TurretAngle());
  }
  if (head) {
    // Head frames lie 8 after the torso's in the same grid.
    SetSpriteFrame(poseFrame + 8, &head->mainQuad, 8, 8);
    head->colourR = headColour[0];
    head->colourG = headColour[1];
    head->colourB = headColour[2];
    DrawSprite(*head, unit->headLook ? unit->headLook->angle : TurretAngle());
  }
  // The second child layer is drawn only when the soldier has emitters.
  if (!emitters.empty()) DrawChildrenOfLayer(1);
}

// Prints only while speed is above 0. Once the squared distance since the last print passes
// kFootprintSpacingSq, feet alternate, offset 2 map units either way along the heading's cosine
// and sine. Each stride also clears a wreck and collects air drops, strips or not; each on-screen
// moving soldier adds one to the squad sound count per call.
void GUI_BS_InfantryUnit::UpdateTracks() {
  if (!unit || !unit->movement || unit->movement->speed <= 0.0f) return;
  const float dx = unit->x - lastPrintX, dy = unit->y - lastPrintY;
  if (dx * dx + dy * dy > kFootprintSpacingSq) {
    lastPrintX = unit->x;
    lastPrintY = unit->y;
    nextFootLeft = !nextFootLeft;
    GUI_BS_Tracks* strip = nextFootLeft ? leftPrints.get() : rightPrints.get();
    if (strip) {
      const float fx = nextFootLeft ? -2.0f : 2.0f;
      const float a = unit->heading * kDegToRad;
      strip->AddMark(unit->x + fx * std::cos(a), unit->y + fx * std::sin(a));
    }
    ClearHulk();
    CollectAirDrop();
  }
  if (!GUI_BS_Map::Instance().IsOffScreen(unit->x, unit->y, 12.0f)) ++SquadSoundLoop::Get().runningCount;
}

// Only with the BLOOD option on and the unit not off screen by a 64 margin.
void GUI_BS_InfantryUnit::SpawnBloodSplatter() {
  if (!unit || !SIM_Options::Get().IsOn("BLOOD")) return;
  if (GUI_BS_Map::Instance().IsOffScreen(unit->x, unit->y, 64.0f)) return;
  RequestBattleEffect("group", "blood_splatter", unit->x, unit->y, 0.0f);
}

// Forwards the alert to the unit's visual when it is an infantry soldier; other visuals and a null
// unit are ignored.
void InfantryAlertHook(SIM_BattleUnit* unit, bool alert) {
  auto* soldier = unit ? dynamic_cast<GUI_BS_InfantryUnit*>(unit->visual.get()) : nullptr;
  if (soldier) soldier->TakeAlert(alert);
}
