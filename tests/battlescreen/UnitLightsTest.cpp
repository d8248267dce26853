// Units in a night battle, drawn through the battle screen's frame on the recording null
// device: their layers, barrels and legs go into the light map in the light colour or,
// under night vision, as grey at their size type's strength, and fresh damage marks glow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/Game.h"
#include "battle/Battle.h"
#include "battle/BattleUnit.h"
#include "battle/KineticWeapon.h"
#include "battle/MissileLauncher.h"
#include "battle/Projectiles.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/BulletPass.h"
#include "battlescreen/GroundLayers.h"
#include "battlescreen/MechLegs.h"
#include "battlescreen/Shields.h"
#include "battlescreen/UnitSceneFixture.h"
#include "battlescreen/UnitVisuals.h"
#include "effects/BattleEffects.h"
#include "effects/LightMap.h"
#include "engine/RenderTargetMaker.h"
#include "engine/Textures.h"
#include "simdata/UnitHull.h"
#include "support/NullDeviceFixture.h"

namespace {

using namespace battlescreen_test;

class UnitLightsTest : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    zt_test::NullDeviceTest::SetUp();
    GetGame().RenderTargetWidth = GetGame().RenderTargetHeight = 1024;
    GetGame().CreateRenderTargets();  // the post-processing targets
    ASSERT_NE(StartShippedBattle("night_citadel"), nullptr);
    screen = dynamic_cast<GUI_BattleScreen*>(GetGame().CurrentMode);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GUI_BS_LightmapManager::Instance().mode, 1) << "the night battle is lit";
    // The light map's, as the night battle's first frame makes it.
    ASSERT_NE(ScreenTargetOnDemand("rt_lightmap"), nullptr);
    engine().RememberRenderTarget();
    engine().SetRenderTarget("rt_lightmap");
    lightmap = dev().GetRenderTarget();
    engine().RestoreRenderTarget();
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = map.targetZoom = 1.0f;
    map.centreX = map.cameraX = kCx;
    map.centreY = map.cameraY = kCy;
    map.UpdateViewRect();
  }
  void Frame() {
    dev().ClearRecord();
    engine().BeginScene();
    screen->DrawBattle();
    engine().EndScene();
  }
  // A frame as the player's battle runs it: the battle steps, then the screen draws.
  void PlayFrame() {
    dev().ClearRecord();
    engine().BeginScene();
    screen->Draw();
    engine().EndScene();
  }
  // The draws into the light map that used this texture on stage `stage`.
  std::vector<const platform::DrawRecord*> LightDraws(const CLoadedTexture* texture, int stage = 0) const {
    std::vector<const platform::DrawRecord*> out;
    if (!texture) return out;
    for (const platform::DrawRecord& d : device->draws)
      if (d.renderTarget == lightmap && d.textures[stage] == texture->Texture()) out.push_back(&d);
    return out;
  }
  // The light map sets its flags as the frame ends; the units read them in the next one.
  void SwitchNightVision(bool on) {
    GUI_BS_LightmapManager& m = GUI_BS_LightmapManager::Instance();
    m.mode = on ? 2 : 1;
    m.transitionTarget = 0;
    Frame();
  }
  // The trace's entries of a world layer, named by its number ("world 19 units"); with
  // `whole`, only the layer's own entry, not what is recorded under it ("world 37 light
  // map: world lights").
  static std::vector<const BattleFrameTrace::Entry*> LayerEntries(const BattleFrameTrace& trace, int layer,
                                                                  bool whole = false) {
    const std::string prefix = "world " + std::to_string(layer) + " ";
    std::vector<const BattleFrameTrace::Entry*> out;
    for (const BattleFrameTrace::Entry& e : trace.entries)
      if (e.name.rfind(prefix, 0) == 0 && (!whole || e.name.find(':') == std::string::npos))
        out.push_back(&e);
    return out;
  }
  static constexpr float kCx = 1200.0f, kCy = 900.0f;
  GUI_BattleScreen* screen = nullptr;
  platform::Texture* lightmap = nullptr;
};

TEST_F(UnitLightsTest, UnitLayersGoIntoTheLightMapInTheLightColourOrGreyUnderNightVision) {
  SIM_Battle& battle = GetBattle();
  battle.Begin();
  struct Case {
    const char* design;
    float strength;
  } cases[] = {{"Jackal Scout", 0.7f}, {"Gun Tower", 0.5f}, {"Strider Lancer", 0.9f}};
  std::vector<SIM_BattleUnit*> units;
  for (const Case& c : cases) {
    units.push_back(PlaceUnit(PlayerDesign(c.design), battle.playerArmy, kCx + 200.0f * (units.size() - 1.0f),
                              kCy, 0.0f));
    ASSERT_NE(units.back(), nullptr) << c.design;
  }
  const uint32_t lightColour = GUI_BS_LightmapManager::Instance().lightColour;
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(cases[i].design);
    EXPECT_FLOAT_EQ(units[i]->lightStrength, cases[i].strength);
    auto* v = dynamic_cast<GUI_BS_Unit*>(units[i]->visual.get());
    ASSERT_NE(v, nullptr);
    // A layer the unit draws itself (a mech's legs sheet is drawn by its leg animator).
    const CLoadedTexture* texture = nullptr;
    for (const auto& sprite : v->sprites)
      if (!texture && sprite->layerName != "mech_legs") texture = sprite->mainQuad.texture;
    ASSERT_NE(texture, nullptr);

    Frame();
    auto lit = LightDraws(texture);
    ASSERT_FALSE(lit.empty()) << "a lit battle shows the unit in the light map";
    bool inLightColour = false;
    for (const auto* d : lit)
      for (int k = 0; k < d->vertexCount; ++k) inLightColour = inLightColour || d->Colour(k) == lightColour;
    EXPECT_TRUE(inLightColour);

    SwitchNightVision(true);
    Frame();
    const auto g = static_cast<uint32_t>(cases[i].strength * 255.0f);
    const uint32_t grey = 0xFF000000u | g << 16 | g << 8 | g;
    bool inGrey = false;
    for (const auto* d : LightDraws(texture))
      for (int k = 0; k < d->vertexCount; ++k) inGrey = inGrey || d->Colour(k) == grey;
    EXPECT_TRUE(inGrey) << "night vision shows the unit grey at its strength";
    SwitchNightVision(false);
  }
}

TEST_F(UnitLightsTest, MechLegsShowOnlyUnderNightVisionAndArrivingUnitsNotAtAll) {
  SIM_Battle& battle = GetBattle();
  battle.Begin();
  SIM_BattleUnit* mech = PlaceUnit(PlayerDesign("Strider Lancer"), battle.playerArmy, kCx, kCy, 0.0f);
  ASSERT_NE(mech, nullptr);
  auto* v = dynamic_cast<GUI_BS_MechUnit*>(mech->visual.get());
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->legAnimator, nullptr);
  const CLoadedTexture* legs = v->legAnimator->legsTexture;
  ASSERT_NE(legs, nullptr);
  // Where the mech came down (its arrival moves the legs there).
  v->legAnimator->x = mech->x;
  v->legAnimator->y = mech->y;
  Frame();
  EXPECT_TRUE(LightDraws(legs).empty()) << "a lit battle has no light colour for the legs";
  SwitchNightVision(true);
  Frame();
  EXPECT_FALSE(LightDraws(legs).empty());
  // Still dropping in: nothing of it is lit yet.
  mech->state = US_DROPPING_IN;
  mech->placementTimer = 0.0f;
  Frame();
  EXPECT_TRUE(LightDraws(legs).empty());
  EXPECT_TRUE(LightDraws(v->turret->mainQuad.texture).empty());
}

TEST_F(UnitLightsTest, FreshDamageMarksGlowInTheLightMap) {
  SIM_Battle& battle = GetBattle();
  battle.Begin();
  SIM_BattleUnit* tank = PlaceUnit(PlayerDesign("Bulwark Battle Tank"), battle.playerArmy, kCx, kCy, 0.0f);
  ASSERT_NE(tank, nullptr);
  auto* v = dynamic_cast<GUI_BS_MajorUnit*>(tank->visual.get());
  ASSERT_NE(v, nullptr);
  ASSERT_FALSE(tank->design->hull->targets.empty());
  const SIM_UnitTargetData* point = tank->design->hull->targets[0].get();
  GUI_BS_Sprite* sprite = v->FindSprite(point->name, false);
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(sprite->damageTexture, nullptr);
  Frame();
  EXPECT_TRUE(LightDraws(sprite->damageTexture, 1).empty()) << "no marks, no glow";
  ASSERT_TRUE(v->AddDamageMark(point));
  Frame();
  auto glow = LightDraws(sprite->damageTexture, 1);
  ASSERT_FALSE(glow.empty());
  EXPECT_EQ(glow.front()->colorOp1, platform::TOP_SELECTARG1);
  // An unlit battle: the same mark glows nowhere.
  GUI_BS_LightmapManager::Instance().mode = 0;
  Frame();
  EXPECT_TRUE(LightDraws(sprite->damageTexture, 1).empty());
}

// Shots in flight over a night battle light the ground around them: every bullet and
// missile the frame draws puts a light of its own reach, centred on it, into the light map,
// through the battle's own step and draw. In an unlit battle the same shots light nothing.
TEST_F(UnitLightsTest, ShotsInFlightLightTheGroundAroundThemOnlyInALitBattle) {
  const CLoadedTexture* lights = FindOrLoadTexture("lightmaps.dds");
  ASSERT_NE(lights, nullptr);
  SIM_Battle& battle = GetBattle();
  // A tank with a cannon and rocket pods facing a tower across the middle of the view.
  SIM_BattleUnit* shooter = PlaceUnit(PlayerDesign("Mammoth Breaker"), battle.playerArmy, kCx - 160, kCy, 90);
  SIM_BattleUnit* target = PlaceUnit(PlayerDesign("Gun Tower"), battle.opponentArmy, kCx + 160, kCy, 270);
  ASSERT_NE(shooter, nullptr);
  ASSERT_NE(target, nullptr);
  AimAt(shooter, target);
  screen->StartFighting();
  const GUI_BS_Map& map = GUI_BS_Map::Instance();

  // Whether the light map got a light of that reach centred on the world point this frame.
  auto litAt = [&](float x, float y, float radius) {
    const float cx = (x - map.viewLeft) * map.zoom, cy = (y - map.viewTop) * map.zoom, h = radius * map.zoom;
    bool topLeft = false, bottomRight = false;
    for (const platform::DrawRecord* d : LightDraws(lights))
      for (int k = 0; k < d->vertexCount; ++k) {
        topLeft = topLeft || (std::abs(d->X(k) - (cx - h)) < 0.5f && std::abs(d->Y(k) - (cy - h)) < 0.5f);
        bottomRight =
            bottomRight || (std::abs(d->X(k) - (cx + h)) < 0.5f && std::abs(d->Y(k) - (cy + h)) < 0.5f);
      }
    return topLeft && bottomRight;
  };
  struct Shots {
    int bullets = 0, bulletsLit = 0, missiles = 0, missilesLit = 0;
  };
  // Plays frames until both kinds of shot have been seen in flight a few times.
  auto play = [&](int maxFrames) {
    Shots s;
    for (int f = 0; f < maxFrames && (s.bullets < 3 || s.missiles < 3); ++f) {
      PlayFrame();
      for (SIM_KineticWeaponComponent* gun : KineticWeaponList())
        for (const SIM_Bullet& b : gun->bullets) {
          if (!b.alive || b.launchDelay > 0.0f || gun->invisibleBullets || b.travelled > b.fadeStart)
            continue;
          if (map.IsOffScreen(b.x, b.y, 0.0f)) continue;
          ++s.bullets;
          s.bulletsLit += litAt(b.x, b.y, kBulletLightRadius) ? 1 : 0;
        }
      for (SIM_MissileLauncherComponent* launcher : MissileLauncherList())
        for (const SIM_Missile& m : launcher->missiles) {
          if (!m.alive || map.IsOffScreen(m.x, m.y, 0.0f)) continue;
          ++s.missiles;
          s.missilesLit += litAt(m.x, m.y, GUI_BS_Missile::kMissileLightRadius) ? 1 : 0;
        }
    }
    return s;
  };

  const Shots night = play(1500);
  ASSERT_GE(night.bullets, 3) << "the cannon fires";
  ASSERT_GE(night.missiles, 3) << "the rocket pods fire";
  EXPECT_EQ(night.bulletsLit, night.bullets) << "every bullet in view lights the light map";
  EXPECT_EQ(night.missilesLit, night.missiles) << "every missile in view lights the light map";

  GUI_BS_LightmapManager::Instance().mode = 0;
  const Shots unlit = play(1500);
  ASSERT_GE(unlit.bullets + unlit.missiles, 3);
  EXPECT_EQ(unlit.bulletsLit + unlit.missilesLit, 0);
  EXPECT_EQ(LastBulletPass().lights, 0);
}

// All a lit frame puts into the light map goes there in one change of target, at the light
// map's own layer, in the order the layers below it asked: the health discs' light, the
// units' copies, the bullets' glows, then the light map's own lights. Each change of target
// ends a batch of the software renderer's work. Played through the battle's own step and
// draw, with a tank firing cannon and rockets at a tower and the player's health discs on.
TEST_F(UnitLightsTest, ALitFramesLightGoesIntoTheLightMapInOneChangeOfTargetInLayerOrder) {
  const CLoadedTexture* lights = FindOrLoadTexture("lightmaps.dds");
  const CLoadedTexture* bullets = FindOrLoadTexture("bullets.dds");
  ASSERT_TRUE(lights && bullets);
  SIM_Battle& battle = GetBattle();
  SIM_BattleUnit* shooter = PlaceUnit(PlayerDesign("Mammoth Breaker"), battle.playerArmy, kCx - 160, kCy, 90);
  SIM_BattleUnit* target = PlaceUnit(PlayerDesign("Gun Tower"), battle.opponentArmy, kCx + 160, kCy, 270);
  ASSERT_TRUE(shooter && target);
  AimAt(shooter, target);
  auto* visual = dynamic_cast<GUI_BS_Unit*>(shooter->visual.get());
  ASSERT_NE(visual, nullptr);
  std::vector<const platform::Texture*> unitTextures;
  for (const auto& sprite : visual->sprites)
    if (sprite && sprite->mainQuad.texture) unitTextures.push_back(sprite->mainQuad.texture->Texture());
  BattleViewFlags& flags = GetBattleViewFlags();
  const bool showedHealth = flags.showHealth;
  flags.showHealth = true;
  screen->StartFighting();
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;

  // What a light-map draw is, in the order the frame's layers ask for them.
  enum Kind { kDisc, kUnit, kBullet, kLight, kOther };
  auto kindOf = [&](const platform::DrawRecord& d) {
    const platform::Texture* t = d.textures[0];
    if (!t) return kDisc;
    if (t == bullets->Texture()) return kBullet;
    if (t == lights->Texture()) return kLight;
    if (std::find(unitTextures.begin(), unitTextures.end(), t) != unitTextures.end()) return kUnit;
    return kOther;
  };
  bool seen = false;
  for (int f = 0; f < 1500 && !seen; ++f) {
    PlayFrame();
    if (LastBulletPass().lightMapGlows == 0) continue;  // a frame with the cannon's shot in view
    seen = true;
    // The light map's draws are one run, with no draw into another target inside it.
    size_t first = device->draws.size(), last = 0;
    for (size_t i = 0; i < device->draws.size(); ++i)
      if (device->draws[i].renderTarget == lightmap) first = std::min(first, i), last = i;
    ASSERT_LT(first, device->draws.size()) << "nothing went into the light map";
    std::vector<Kind> order;
    for (size_t i = first; i <= last; ++i) {
      ASSERT_EQ(device->draws[i].renderTarget, lightmap) << "draw " << i << " went elsewhere inside the run";
      const Kind k = kindOf(device->draws[i]);
      if (k != kOther && (order.empty() || order.back() != k)) order.push_back(k);
    }
    EXPECT_EQ(order, (std::vector<Kind>{kDisc, kUnit, kBullet, kLight}))
        << "the discs, the units, the bullets, then the lights, each once";
    // The trace: no layer below the light map's changes target for it; its own layer
    // changes to it and back.
    const std::vector<const BattleFrameTrace::Entry*> own = LayerEntries(trace, WL_LIGHT_MAP, true);
    ASSERT_EQ(own.size(), 1u) << "the frame drew its light-map layer once";
    EXPECT_EQ(own.front()->targetSwitches, 2u);
    for (const int layer : {int(WL_AIRSTRIKE_MARKERS_AND_HEALTH), int(WL_UNITS), int(WL_BULLETS)}) {
      const std::vector<const BattleFrameTrace::Entry*> below = LayerEntries(trace, layer);
      ASSERT_FALSE(below.empty()) << "the frame drew its layer " << layer;
      for (const BattleFrameTrace::Entry* e : below) EXPECT_EQ(e->targetSwitches, 0u) << e->name;
    }
  }
  trace.enabled = false;
  flags.showHealth = showedHealth;
  EXPECT_TRUE(seen) << "the cannon's shot never lit the light map";

  // A draw queued outside a frame points at state the next frame has moved on from: the
  // frame drops it.
  bool ran = false;
  QueueLightMapDraw([&ran] { ran = true; });
  PlayFrame();
  EXPECT_FALSE(ran);
}

// A shield flashing under fire glows in the light map too. Its glow goes there with the
// rest of the frame's light, inside the light map's one run: drawn from the units' layer
// it changed target twice for every shield showing, each change ending a batch of the
// software renderer's work.
TEST_F(UnitLightsTest, AShieldsGlowGoesIntoTheLightMapWithTheRestOfTheFramesLight) {
  SIM_BattleUnit* u = PlaceUnit(EnemyDesign("warden_aegis.txt"), GetBattle().opponentArmy, kCx, kCy, 0.0f);
  ASSERT_TRUE(u && u->moduleManager);
  u->moduleManager->shieldFraction = 1.0f;
  auto* major = dynamic_cast<GUI_BS_MajorUnit*>(u->visual.get());
  ASSERT_TRUE(major && major->shield);
  GUI_BS_Shield& shield = *major->shield;
  ASSERT_TRUE(shield.bubble.texture && shield.impacts[0].sprite.texture);
  screen->StartFighting();
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  for (const bool hit : {true, false}) {
    SCOPED_TRACE(hit ? "hit: the bubble flashes" : "quiet: nothing shows");
    if (hit) {
      ASSERT_GE(shield.OnImpact(1.0f, u->x + 40.0f, u->y), 0);
      shield.AddDistortion();
    }
    Frame();
    size_t first = device->draws.size(), last = 0;
    for (size_t i = 0; i < device->draws.size(); ++i)
      if (device->draws[i].renderTarget == lightmap) first = std::min(first, i), last = i;
    int glows = 0, onScreen = 0;
    for (size_t i = 0; i < device->draws.size(); ++i) {
      const platform::DrawRecord& d = device->draws[i];
      const platform::Texture* t = d.textures[0];
      if (!t || (t != shield.bubble.texture->Texture() && t != shield.impacts[0].sprite.texture->Texture()))
        continue;
      if (d.renderTarget == lightmap) {
        ++glows;
        EXPECT_TRUE(i >= first && i <= last);
      } else {
        ++onScreen;
      }
    }
    EXPECT_EQ(onScreen > 0, hit) << "the bubble and its flare on the screen";
    EXPECT_EQ(glows, onScreen) << "and each again in the light map";
    for (size_t i = first; i <= last && i < device->draws.size(); ++i)
      EXPECT_EQ(device->draws[i].renderTarget, lightmap) << "draw " << i << " went elsewhere inside the run";
    const std::vector<const BattleFrameTrace::Entry*> units = LayerEntries(trace, WL_UNITS);
    ASSERT_FALSE(units.empty()) << "the frame drew its units' layer";
    for (const BattleFrameTrace::Entry* e : units) EXPECT_EQ(e->targetSwitches, 0u) << e->name;
    // The bubble's flash runs out.
    for (int f = 0; f < 120; ++f) Frame();
    for (auto& slot : shield.impacts) slot.active = false;
    shield.bubbleShown = false;
  }
  trace.enabled = false;
}

// A tall prop's light goes into the light map inside its one run too, first, as it drew
// before the layers below it had theirs drawn there; its own layer changes no target.
TEST_F(UnitLightsTest, ATallPropsLightGoesFirstIntoTheLightMapsOneRun) {
  GroundLayers& ground = GetGroundLayers();
  ASSERT_FALSE(ground.groupBatches[2].empty() || ground.groupBatches[2].front().props.empty())
      << "the night battle has tall props";
  const GroundBatch& batch = ground.groupBatches[2].front();
  ASSERT_NE(batch.texture, nullptr);
  GUI_BS_Map& map = GUI_BS_Map::Instance();
  map.centreX = map.cameraX = batch.props.front()->x;
  map.centreY = map.cameraY = batch.props.front()->y;
  map.UpdateViewRect();
  BattleFrameTrace& trace = GetBattleFrameTrace();
  trace.enabled = true;
  Frame();
  trace.enabled = false;
  size_t first = device->draws.size(), last = 0;
  for (size_t i = 0; i < device->draws.size(); ++i)
    if (device->draws[i].renderTarget == lightmap) first = std::min(first, i), last = i;
  ASSERT_LT(first, device->draws.size()) << "nothing went into the light map";
  for (size_t i = first; i <= last; ++i)
    EXPECT_EQ(device->draws[i].renderTarget, lightmap) << "draw " << i << " went elsewhere inside the run";
  const std::vector<const platform::DrawRecord*> lit = LightDraws(batch.texture);
  ASSERT_FALSE(lit.empty()) << "the tall prop does not light the light map";
  EXPECT_EQ(lit.front(), &device->draws[first]) << "the tall props' light is the run's first draw";
  bool seen = false;
  for (const BattleFrameTrace::Entry& e : trace.entries)
    if (e.name == "world 30 top props light") {
      seen = true;
      EXPECT_EQ(e.targetSwitches, 0u);
    }
  EXPECT_TRUE(seen) << "the tall props' light layer ran";
}

}  // namespace
