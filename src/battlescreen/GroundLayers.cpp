/*
 * Keeps the battle's ground props in process-wide layers: each prop sits in one of three height
 * groups, in a list of every shown prop, or, while covered by a building or unit, in a list of
 * removed ones. Each group's props are batched by texture name so drawing sets one texture per
 * batch; adding or restoring props calls for a batch rebuild, while removal edits batches in
 * place. A shadow pass culls against the view before the sprite pass, which skips culled props and
 * then draws lamp heads. Blood splats live in a separate layer that grows and fades each splat as
 * it draws.
 */
#include "battlescreen/GroundLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/BattleUnitManager.h"
#include "battle/ProcessWide.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/ErrorReporting.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Textures.h"
#include "engine/Tokenizer.h"
#include "engine/VertexBuffer.h"
#include "simdata/Options.h"
#include "simdata/PropType.h"
#include "simdata/Scenario.h"

namespace {
// Shadow tint with about half alpha; SetHeadingAll applies it to every shadow sprite.
constexpr uint32_t kShadowColour = 0x80000000u;
// The turning part of a prop that carries a searchlight, facing up at heading 0 like the beam.
const char* const kLampHeadTexture = "searchlight_head.dds";
// At exit the process-wide objects go in any order: a unit's prop deleted after the
// layers must not reach for them.
bool g_layersGone = false;

bool ShadowsOn() { return SIM_Options::Get().IsOn("SHADOWS"); }

// Erase-remove drops every copy of p, not only the first.
void RemoveFromVector(std::vector<GUI_BS_GroundProp*>& v, GUI_BS_GroundProp* p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// The height group is the type's propHeight clamped to 0..2, so a propHeight of 5 gives group 2; a
// prop with no type goes to the top group.
int GroupOf(const SIM_PropType* type) {
  if (!type) return GUI_BS_GroundProp::GROUP_TOP;
  return std::clamp(static_cast<int>(type->propHeight), 0, 2);
}
}  // namespace

// Hooks left unset mean props get no searchlight and removal calls nothing.
GroundPropSearchlightHooks& GetGroundPropSearchlightHooks() {
  static GroundPropSearchlightHooks hooks;
  return hooks;
}

// ---- Ground props ----

GUI_BS_GroundProp::~GUI_BS_GroundProp() {
  // The layers are skipped once gone or while being torn down: their destructor walks the lists,
  // and unlinking here would change them mid-walk.
  GroundLayers* layers = g_layersGone ? nullptr : ProcessWideIfAlive<GroundLayers>();
  if (layers && !layers->dying) {
    GroundPropRemoveFromLayers(this);
    layers->removedProps.remove(this);
  }
  RemoveSearchlight();
}

const std::string& GUI_BS_GroundProp::TextureName() const {
  // A static empty string, so the returned reference outlives the call when there is no type.
  static const std::string none;
  return type ? type->texture : none;
}

// A null placed prop is reported and leaves every field but placedProp unchanged.
void GUI_BS_GroundProp::Init(const PlacedProp* placed) {
  ZT_ASSERT(placed != nullptr);
  placedProp = placed;
  if (!placed) return;
  type = placed->type;
  x = placed->x;
  y = placed->y;
  heading = placed->angle;
  width = placed->width;
  height = placed->height;
  BuildSprites();
}

void GUI_BS_GroundProp::InitFromDesc(const GroundPropDesc& d) {
  SIM_GroundPropVisual::Init(d);
  // Marks the prop as its unit's: the layers' teardown and clear never delete it.
  ownedByUnit = true;
  type = static_cast<const SIM_PropType*>(d.propType);
  x = d.x;
  y = d.y;
  heading = d.angle;
  // A described prop is square: its size fills both width and height.
  width = height = d.size;
  BuildSprites();
}

void GUI_BS_GroundProp::BuildSprites() {
  // The square is looked up only while a battle with a scenario exists; otherwise it keeps its old
  // value.
  if (BattleExists() && GetBattle().scenario) square = GetBattle().scenario->GetSquareAt(x, y);
  size = std::max(width, height);
  group = GroupOf(type);
  shadowLength = 0.0f;
  if (type) {
    // The type's shadow offset is given for its default size; it scales with the prop.
    const float typeSize = std::max(type->defaultWidth, type->defaultHeight);
    // Shadow length is the shadow height per unit of the type's default size: shadowHeight 8 on a
    // 32 by 16 type gives 0.25, so a prop of size 40 has its shadow 10 to the left and 10 down in
    // y.
    if (type->shadowHeight > 0.0f && typeSize > 0.0f) shadowLength = type->shadowHeight / typeSize;
    sprite.SetSpriteTexture(type->texture);
    // The shadow shares the sprite's texture and is darkened only by its colour.
    shadowSprite.texture = sprite.texture;
    sprite.SetUV(type->uvLeft, type->uvTop, type->uvRight, type->uvBottom);
    shadowSprite.SetUV(type->uvLeft, type->uvTop, type->uvRight, type->uvBottom);
  }
  shadowX = x - shadowLength * size;
  shadowY = y + shadowLength * size;
  sprite.SetSize(width, height);
  shadowSprite.SetSize(width, height);
  // SetHeadingAll runs last and places the sprite, its shadow and any lamp head the attributes
  // made.
  ReadAttributes();
  SetHeadingAll(heading);
}

void GUI_BS_GroundProp::ReadAttributes() {
  if (!type) return;
  for (const std::string& attribute : type->attachments) {
    // Each attribute is comma separated, SEARCHLIGHT,w,l; other attributes are skipped, and a
    // non-numeric width or length reads as 0.
    Tokenizer tokens(attribute, ',');
    if (tokens.NextString() != "SEARCHLIGHT") continue;
    const int w = std::atoi(tokens.NextString().c_str());
    const int l = std::atoi(tokens.NextString().c_str());
    // One searchlight per prop, however often the attributes are read.
    RemoveSearchlight();
    // The lamp head is made once and keeps its own heading on later reads.
    if (!hasLampHead) {
      hasLampHead = true;
      lampHeading = heading;
      lampHead.SetSpriteTexture(kLampHeadTexture);
      lampHead.SetSize(width, height);
      SetLampHeading(lampHeading);
    }
    GroundPropSearchlightHooks& hooks = GetGroundPropSearchlightHooks();
    // The hook's handle is kept so RemoveSearchlight can hand it back; with no add hook the prop
    // has none.
    if (hooks.add) searchlight = hooks.add(this, x, y, w, l);
  }
}

void GUI_BS_GroundProp::SetLampHeading(float degrees) {
  if (!hasLampHead) return;
  lampHeading = degrees;
  lampHead.angle = degrees;
  // Exact angles: the head turns a fraction of a degree a frame. It sits within the base,
  // whose shadow covers it.
  lampHead.SetPosition(x, y);
}

void GUI_BS_GroundProp::RemoveSearchlight() {
  if (!searchlight) return;
  GroundPropSearchlightHooks& hooks = GetGroundPropSearchlightHooks();
  if (hooks.remove) hooks.remove(searchlight);
  // Cleared so a second call does nothing.
  searchlight = nullptr;
}

void GUI_BS_GroundProp::SetHeadingAll(float degrees) {
  heading = degrees;
  sprite.angle = degrees;
  shadowSprite.angle = degrees;
  sprite.SetPositionFast(x, y);
  shadowSprite.SetPositionFast(shadowX, shadowY);
  shadowSprite.SetColour(kShadowColour);
  // Re-places the lamp head at its own heading, not the prop's.
  SetLampHeading(lampHeading);
}

void GUI_BS_GroundProp::DrawShadow(float l, float t, float r, float b) {
  // Culls against the view widened by half the prop's size: a prop of size 40 still counts as seen
  // up to 20 units past an edge.
  const float m = size * 0.5f;
  if (x < l - m || x > r + m || y < t - m || y > b + m) {
    cullState = CULL_CULLED;
    return;
  }
  // Culling is decided here, so with shadows on DrawShadow must precede Draw each frame; a prop
  // with no shadow length still gets its cull state.
  cullState = CULL_DRAW;
  if (shadowLength > 0.0f) GetGlobalVertexBuffer().AddVertices(shadowSprite.v, 4);
}

void GUI_BS_GroundProp::Draw() {
  // Relies on the state the shadow pass or DrawGroup left this frame.
  if (cullState == CULL_CULLED) return;
  GetGlobalVertexBuffer().AddVertices(sprite.v, 4);
  cullState = CULL_DRAWN;
}

// ---- The layers ----

GroundLayers::GroundLayers() { g_layersGone = false; }

GroundLayers::~GroundLayers() {
  // Set first so each prop destructor leaves the lists alone while they are walked.
  dying = true;
  for (GUI_BS_GroundProp* p : allProps)
    if (!p->ownedByUnit) delete p;
  for (GUI_BS_GroundProp* p : removedProps)
    if (!p->ownedByUnit) delete p;
  // Prop destructors that run later at exit then skip the layers entirely.
  g_layersGone = true;
}

GroundLayers& GetGroundLayers() { return ProcessWide<GroundLayers>(); }

void ConstructGroundLayers() { GetGroundLayers(); }

void ClearGroundLayers() {
  GroundLayers& layers = GetGroundLayers();
  // Unlink first: a deleted prop leaves the lists itself.
  std::list<GUI_BS_GroundProp*> all, removed;
  all.swap(layers.allProps);
  removed.swap(layers.removedProps);
  // Groups and batches hold the same pointers and are emptied too, so none is left dangling.
  for (int g = 0; g < 3; ++g) {
    layers.groupProps[g].clear();
    layers.groupBatches[g].clear();
  }
  for (GUI_BS_GroundProp* p : all)
    if (!p->ownedByUnit) delete p;
  for (GUI_BS_GroundProp* p : removed)
    if (!p->ownedByUnit) delete p;
}

void BuildGroundLayers() {
  SIM_Scenario* scenario = BattleExists() ? GetBattle().scenario : nullptr;
  ZT_ASSERT(scenario != nullptr);
  if (!scenario) return;
  scenario->LoadProps();
  GroundLayers& layers = GetGroundLayers();
  // A map may hold any number of props; a battle places the first few thousand.
  const size_t count = std::min(scenario->placedProps.size(), SIM_Scenario::kMaxBattleProps);
  DebugLogF("Battle map [%s]: %zu of its %zu props placed", scenario->name.c_str(), count,
            scenario->placedProps.size());
  for (size_t i = 0; i < count; ++i) {
    const auto& placed = scenario->placedProps[i];
    // Empty entries and untyped props are skipped; searchlight props are placed only on maps using
    // a light map.
    if (!placed || !placed->type) continue;
    if (placed->type->name == "searchlight" && !scenario->usingLightMap) continue;
    auto* prop = new GUI_BS_GroundProp();
    prop->Init(placed.get());
    // The group is known only after Init, which sets it in BuildSprites.
    layers.groupProps[prop->group].push_back(prop);
    layers.allProps.push_back(prop);
  }
  // Props under buildings leave before the batches are built, so they never enter one.
  RemoveGroundPropsUnderBuildings();
  for (int g = 0; g < 3; ++g) GroundLayerBuildBatches(g);
}

void GroundLayerBuildBatches(int group) {
  if (group < 0 || group > 2) return;
  GroundLayers& layers = GetGroundLayers();
  std::vector<GroundBatch>& batches = layers.groupBatches[group];
  batches.clear();
  // Batches keep the order in which each texture name first appears in the group, and props keep
  // their group order within a batch; an empty name gets a batch with a null texture.
  for (GUI_BS_GroundProp* p : layers.groupProps[group]) {
    const std::string& name = p->TextureName();
    auto it = std::find_if(batches.begin(), batches.end(),
                           [&](const GroundBatch& b) { return b.textureName == name; });
    if (it == batches.end()) {
      GroundBatch batch;
      batch.textureName = name;
      batch.texture = name.empty() ? nullptr : FindOrLoadTexture(name);
      batches.push_back(std::move(batch));
      it = batches.end() - 1;
    }
    it->props.push_back(p);
  }
}

// With rebuild false the prop is in its group list but in no batch, so it is not drawn until that
// group's batches are rebuilt.
void GroundPropAddToLayers(GUI_BS_GroundProp* prop, bool rebuild) {
  if (!prop) return;
  GroundLayers& layers = GetGroundLayers();
  layers.groupProps[prop->group].push_back(prop);
  if (rebuild) GroundLayerBuildBatches(prop->group);
  layers.allProps.push_back(prop);
}

void GroundPropRemoveFromLayers(GUI_BS_GroundProp* prop) {
  if (!prop) return;
  GroundLayers& layers = GetGroundLayers();
  layers.allProps.remove(prop);
  // Clamped, as in the other paths, so the group cannot index past the three lists.
  const int g = std::clamp(prop->group, 0, 2);
  RemoveFromVector(layers.groupProps[g], prop);
  // Batches are edited in place; a batch left empty stays, and its texture is still set at each
  // draw.
  for (GroundBatch& b : layers.groupBatches[g]) RemoveFromVector(b.props, prop);
}

void RemoveGroundPropsUnderUnit(const SIM_BattleUnit* unit) {
  if (!unit) return;
  GroundLayers& layers = GetGroundLayers();
  // A prop is covered when its centre lies in the unit's square footprint: a unit of size 60
  // covers props within 30 on each axis.
  const float half = unit->size * 0.5f;
  std::vector<GUI_BS_GroundProp*> covered;
  for (GUI_BS_GroundProp* p : layers.allProps) {
    if (std::fabs(p->x - unit->x) > half || std::fabs(p->y - unit->y) > half) continue;
    bool own = false;
    // The unit's own props are never taken away by its footprint.
    for (const auto& mine : unit->groundProps) own = own || mine.get() == p;
    if (!own) covered.push_back(p);
  }
  for (GUI_BS_GroundProp* p : covered) {
    GroundPropRemoveFromLayers(p);
    p->RemoveSearchlight();
    // Kept, not deleted, so RestoreGroundPropsAt can put it back.
    layers.removedProps.push_back(p);
  }
}

void RemoveGroundPropsUnderBuildings() {
  if (!BattleExists()) return;
  for (SIM_BattleUnit* u : GetBattleUnitManager().allUnits)
    if (u && u->sizeType == SIZE_BUILDING) RemoveGroundPropsUnderUnit(u);
}

void RestoreGroundPropsAt(float x, float y) {
  GroundLayers& layers = GetGroundLayers();
  for (auto it = layers.removedProps.begin(); it != layers.removedProps.end();) {
    GUI_BS_GroundProp* p = *it;
    // Only a prop that comes back gets its searchlight back.
    if (std::fabs(p->x - x) <= 100.0f && std::fabs(p->y - y) <= 100.0f) {
      p->ReadAttributes();
      layers.allProps.push_back(p);
      layers.groupProps[std::clamp(p->group, 0, 2)].push_back(p);
      it = layers.removedProps.erase(it);
    } else {
      ++it;
    }
  }
  // Every group is rebuilt whether or not any prop returned.
  for (int g = 0; g < 3; ++g) GroundLayerBuildBatches(g);
}

namespace {
// The lamp heads of a group's drawn props, over all its pictures: one more texture.
void DrawGroupLampHeads(int group) {
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  for (GUI_BS_GroundProp* p : GetGroundLayers().groupProps[group]) {
    // Hidden props were marked CULL_CULLED by DrawGroup just before, so their heads stay hidden
    // too; the texture is set per prop, outside the batches.
    if (!p->hasLampHead || p->cullState == GUI_BS_GroundProp::CULL_CULLED) continue;
    vb.SetTexture(p->lampHead.texture);
    vb.AddVertices(p->lampHead.v, 4);
  }
}

// Until the fight starts an attacker must not see where the defence stands: the props
// the other army's units laid stay hidden with those units.
const SIM_BattleArmy* HiddenArmy() {
  if (!BattleExists()) return nullptr;
  const SIM_Battle& battle = GetBattle();
  // Only during deployment, with the player attacking, is the opponent army hidden.
  if (battle.state != BATTLE_DEPLOYMENT || battle.playerDefends) return nullptr;
  return battle.opponentArmy;
}

bool Hidden(const GUI_BS_GroundProp* p, const SIM_BattleArmy* hidden) {
  // Matched by the army in the prop's description.
  return hidden && p->desc.army == hidden;
}

void DrawGroup(int group) {
  GroundLayers& layers = GetGroundLayers();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  const bool shadows = ShadowsOn();
  const SIM_BattleArmy* hidden = HiddenArmy();
  for (GroundBatch& b : layers.groupBatches[group]) {
    vb.SetTexture(b.texture);
    for (GUI_BS_GroundProp* p : b.props) {
      if (Hidden(p, hidden)) {
        p->cullState = GUI_BS_GroundProp::CULL_CULLED;
        continue;
      }
      // The shadow pass culls; without it a prop culled earlier must come back.
      if (!shadows) p->cullState = GUI_BS_GroundProp::CULL_DRAW;
      p->Draw();
    }
  }
  DrawGroupLampHeads(group);
}

void DrawGroupShadows(int group) {
  // Shadows go in their own flushed batch so the mip bias touches only them; it is set back to
  // zero afterwards.
  if (!ShadowsOn()) return;
  GroundLayers& layers = GetGroundLayers();
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  platform::Device* dev = GetRenderDevice().Device();
  vb.Flush();
  // Shadows sample a smaller mip level: softer edges.
  if (dev) dev->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(1.8f));
  const SIM_BattleArmy* hidden = HiddenArmy();
  for (GroundBatch& b : layers.groupBatches[group]) {
    vb.SetTexture(b.texture);
    for (GUI_BS_GroundProp* p : b.props)
      if (!Hidden(p, hidden)) p->DrawShadow(map.viewLeft, map.viewTop, map.viewRight, map.viewBottom);
  }
  vb.Flush();
  if (dev) dev->SetSamplerState(0, platform::SamplerState::MipLodBias, platform::FloatBits(0.0f));
}
}  // namespace

// Group 1's shadow pass runs before its sprites so its culling is current; group 0 gets no shadow
// pass here.
void DrawUnderTileGroups() {
  SetCameraTransform(GUI_BS_Map::Instance());
  DrawGroupShadows(1);
  DrawGroup(0);
  DrawGroup(1);
  ClearCameraTransform();
}

// The top group's shadows, then its sprites, under one camera transform.
void DrawTopGroup() {
  SetCameraTransform(GUI_BS_Map::Instance());
  DrawGroupShadows(2);
  DrawGroup(2);
  ClearCameraTransform();
}

void DrawTopGroupLight() {
  // Nothing is queued without a light-map target.
  if (!GetRenderDevice().HasTexture("rt_lightmap")) return;
  // Drawn with the rest of the frame's light, in its one change of target: here, between
  // the top props and the layers over them, a change there and back would end a batch of
  // the software renderer's work twice. It goes in ahead of the light the layers below it
  // queued, so theirs lies over it; nothing moves or culls a prop before then.
  const int blend = GetGlobalVertexBuffer().blendMode;
  QueueLightMapDrawFirst([blend] {
    D3DEngine& e = GetRenderDevice();
    GVertexBuffer& vb = GetGlobalVertexBuffer();
    vb.Flush();
    const int before = vb.blendMode;
    vb.blendMode = blend;
    e.RememberRenderTarget();
    e.SetRenderTarget("rt_lightmap");
    SetCameraTransform(GUI_BS_Map::Instance());
    for (GroundBatch& b : GetGroundLayers().groupBatches[2]) {
      vb.SetTexture(b.texture);
      for (GUI_BS_GroundProp* p : b.props)
        if (p->cullState != GUI_BS_GroundProp::CULL_CULLED) vb.AddVertices(p->sprite.v, 4);
    }
    ClearCameraTransform();
    vb.Flush();
    e.RestoreRenderTarget();
    vb.blendMode = before;
  });
}

// ---- Blood ----

BloodSplatLayer& BloodSplatLayer::Get() { return ProcessWide<BloodSplatLayer>(); }

void BloodSplatLayer::Init() {
  // Loads the texture only on first need.
  if (!texture) texture = FindOrLoadTexture("blood.dds");
}

void BloodSplatLayer::Clear() {
  // The layer owns its splats and deletes them here.
  for (GUI_BS_BloodSplat* s : splats) delete s;
  splats.clear();
}

GUI_BS_BloodSplat* AddBloodSplat(float x, float y) {
  // With the BLOOD option off no splat is made and null is returned.
  if (!SIM_Options::Get().IsOn("BLOOD")) return nullptr;
  // The unit visuals' shared random table: a soldier's death draws on it as it falls.
  GUI_BS_UnitManager& random = GUI_BS_UnitManager::Instance();
  auto* s = new GUI_BS_BloodSplat();
  s->x = x;
  s->y = y;
  s->rotation = random.NextRandom() * 360.0f;
  // One of four frames of a 2 by 2 sheet; the mask keeps the index in 0..3 even for a random value
  // of 1 or more.
  s->frame = static_cast<int>(random.NextRandom() * 4.0f) & 3;
  SetSpriteFrame(s->frame, &s->sprite, 2, 2);
  BloodSplatLayer::Get().splats.push_back(s);
  return s;
}

void GUI_BS_BloodSplat::Advance(float fadeFactor, float elapsedMs) {
  age += elapsedMs;
  const GUI_BS_Map& map = GUI_BS_Map::Instance();
  // A splat off screen, beyond a 64-unit margin, still ages but is not drawn.
  if (map.IsOffScreen(x, y, 64.0f)) return;
  // Size grows linearly to full over kFullSizeMs: halfway through, a splat is half its full size.
  const float t = std::clamp(age / BloodSplatLayer::kFullSizeMs, 0.0f, 1.0f);
  const float s = t * BloodSplatLayer::kFullSize;
  sprite.SetSize(s, s);
  sprite.angle = rotation;
  sprite.SetPositionFast(x, y);
  // Alpha is the zoom fade times 255 times the splat's own alpha, clamped: fade 0.5 with alpha 1
  // gives 127.
  const int a = std::clamp(static_cast<int>(fadeFactor * 255.0f * alpha), 0, 255);
  sprite.SetColour(static_cast<uint32_t>(a) << 24 | 0xFFFFFFu);
  GetGlobalVertexBuffer().AddVertices(sprite.v, 4);
}

void BloodSplatLayer::Draw() {
  if (splats.empty()) return;
  static FadeThreshold fixed;  // stays at 0.5: splats fade in between zoom 0.5 and 0.7
  fade = GUI_BS_FadeByZoom(fixed);
  // Fully faded out, splats neither draw nor age.
  if (fade <= 0.0f) return;
  Init();
  // Ages advance by the battle's frame step, or by zero without a battle.
  const float elapsed = BattleExists() ? GetBattle().frameStep : 0.0f;
  GVertexBuffer& vb = GetGlobalVertexBuffer();
  SetCameraTransform(GUI_BS_Map::Instance());
  vb.SetTexture(texture);
  for (GUI_BS_BloodSplat* s : splats) s->Advance(fade, elapsed);
  ClearCameraTransform();
}
