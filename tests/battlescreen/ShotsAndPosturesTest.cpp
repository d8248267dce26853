// What a fight shows through the game's own wiring: shots at a shielded unit stop at its
// bubble, which flashes, flares, ripples and glints where they land; a soldier raises his
// gun when his weapon's search sees an enemy about and lowers it when there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "app/Sounds.h"
#include "battle/Battle.h"
#include "battle/BattleArmy.h"
#include "battle/BattleHooks.h"
#include "battle/Module.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleScreen.h"
#include "battlescreen/Craters.h"
#include "battlescreen/Shields.h"
#include "battlescreen/UnitSceneFixture.h"
#include "battlescreen/UnitVisuals.h"
#include "engine/D3DEngine.h"
#include "engine/Textures.h"
#include "gui/SharedTextures.h"
#include "platform/NullDevice.h"
#include "support/FakeSoundEngine.h"
#include "support/NullDeviceFixture.h"

namespace {

using namespace battlescreen_test;

// The west of the map, clear of the defences the map places.
constexpr float kCx = 250.0f, kCy = 1000.0f;

class ShotsAndPosturesTest : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    zt_test::NullDeviceTest::SetUp();
    ReplaceSounds(std::make_unique<GUI_Sounds>(std::make_unique<FakeSoundEngine>()));
    GetSharedGUITextures().Load();  // as the game does at start-up
    ASSERT_NE(StartShippedBattle("river_fords"), nullptr);
    GetBattle().Begin();
    screen = dynamic_cast<GUI_BattleScreen*>(GetGame().CurrentMode);
    ASSERT_NE(screen, nullptr);
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = 1.0f;
    map.cameraX = kCx;
    map.cameraY = kCy;
    map.UpdateViewRect();
  }
  // One frame of the battle screen: the battle's update, then its drawing.
  void Frame() {
    engine().BeginScene();
    screen->Draw();
    engine().EndScene();
  }
  int DrawsWith(const CLoadedTexture* texture) {
    if (!texture || !texture->Texture()) return 0;
    return static_cast<int>(std::count_if(dev().draws.begin(), dev().draws.end(), [&](const auto& d) {
      return d.textures[0] == texture->Texture();
    }));
  }
  GUI_BattleScreen* screen = nullptr;
};

TEST_F(ShotsAndPosturesTest, ShotsAtAShieldedUnitStopAtItsBubbleWhichShowsEveryHit) {
  SIM_Battle& battle = GetBattle();
  SIM_BattleUnit* shielded =
      PlaceUnit(EnemyDesign("warden_aegis.txt"), battle.opponentArmy, kCx, kCy, 180.0f);
  SIM_BattleUnit* gun =
      PlaceUnit(PlayerDesign("Pillbox Machine Gun"), battle.playerArmy, kCx, kCy + 220.0f, 0.0f);
  ASSERT_TRUE(shielded && gun);
  ASSERT_NE(shielded->moduleManager, nullptr);
  auto* visual = dynamic_cast<GUI_BS_MajorUnit*>(shielded->visual.get());
  ASSERT_NE(visual, nullptr);
  GUI_BS_Shield* shield = visual->shield.get();
  ASSERT_NE(shield, nullptr);
  ASSERT_GT(shield->radius, 0.0f);
  ASSERT_GT(shielded->moduleManager->shieldFraction, 0.0f) << "the shield starts up";
  const float shieldBefore = shielded->moduleManager->shieldFraction;
  const float healthBefore = shielded->moduleManager->healthFraction;
  // The player's attack order on it, as a right-click gives.
  for (SIM_Module* m : gun->moduleManager->weapons)
    if (auto* weapon = dynamic_cast<SIM_TargetedComponent*>(m); weapon && weapon->selector)
      weapon->selector->orderedTarget = shielded;

  // Where each of the gun's hits landed on the shielded unit.
  std::vector<float> landedAt;
  BattleHooks& hooks = GetBattleHooks();
  auto landed = hooks.damageLanded;
  hooks.damageLanded = [&](SIM_BattleUnit* u, float x, float y) {
    if (u == shielded) landedAt.push_back(std::hypot(x - shielded->x, y - shielded->y));
    if (landed) landed(u, x, y);
  };
  GUI_BS_DistortionManager& ripples = GUI_BS_DistortionManager::Instance();
  int bubbles = 0, flares = 0, sparks = 0, ripplesListed = 0;
  float lowestShield = shieldBefore;
  for (int frame = 0; frame < 900 && (landedAt.size() < 2 || sparks == 0); ++frame) {
    dev().ClearRecord();
    Frame();
    bubbles += DrawsWith(shield->bubble.texture);
    flares += DrawsWith(shield->impacts[0].sprite.texture);
    sparks += DrawsWith(GetSharedGUITextures().Get(SHARED_SHIELD_IMPACT));
    lowestShield = std::min(lowestShield, shielded->moduleManager->shieldFraction);
    ripplesListed += std::count(ripples.shields.begin(), ripples.shields.end(), &shield->distortion) > 0;
  }
  hooks.damageLanded = landed;

  ASSERT_GE(landedAt.size(), 2u) << "the gun hit the shielded unit within 15 s";
  // Every hit met the bubble's rim, not the hull inside it.
  const auto insideBubble =
      std::count_if(landedAt.begin(), landedAt.end(), [&](float d) { return d < shield->radius * 0.8f; });
  EXPECT_EQ(insideBubble, 0) << "of " << landedAt.size() << " hits";
  EXPECT_LT(lowestShield, shieldBefore) << "the shield took the hits";
  EXPECT_EQ(shielded->moduleManager->healthFraction, healthBefore);
  EXPECT_GT(bubbles, 0) << "the bubble flashed up";
  EXPECT_GT(flares, 0) << "an impact flare was drawn";
  EXPECT_GT(sparks, 0) << "a glint was drawn where a shot met the bubble";
  EXPECT_GT(ripplesListed, 0) << "the ripple ran";
}

TEST_F(ShotsAndPosturesTest, ASoldierRaisesHisGunWhenAnEnemyComesNearAndLowersItWhenNoneIs) {
  SIM_Battle& battle = GetBattle();
  struct Case {
    const char* what;
    float x, y, heading;
    float enemyAt;  // times the weapon's maximum range straight ahead; 0: no enemy placed
    bool startAlert;
    int posture, frame;
  } cases[] = {
      {"an enemy just beyond his range: alert, gun up", 200.0f, 1500.0f, 0.0f, 1.08f, false,
       GUI_BS_InfantryUnit::POSTURE_ALERT, GUI_BS_InfantryUnit::kAlertFrame},
      {"no enemy about: at ease, gun down", 200.0f, 400.0f, 270.0f, 0.0f, true,
       GUI_BS_InfantryUnit::POSTURE_IDLE, GUI_BS_InfantryUnit::kIdleFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_BattleUnit* soldier = PlaceUnit(PlayerDesign("Rifle Squad"), battle.playerArmy, c.x, c.y, c.heading);
    ASSERT_NE(soldier, nullptr);
    auto* visual = dynamic_cast<GUI_BS_InfantryUnit*>(soldier->visual.get());
    ASSERT_NE(visual, nullptr);
    ASSERT_TRUE(soldier->moduleManager && !soldier->moduleManager->weapons.empty());
    auto* weapon = dynamic_cast<SIM_TargetedComponent*>(soldier->moduleManager->weapons.front());
    ASSERT_TRUE(weapon && weapon->selector);
    const float range = std::sqrt(weapon->selector->maxRangeSq);
    ASSERT_GT(range, 0.0f);
    SIM_BattleUnit* enemy = nullptr;
    if (c.enemyAt > 0.0f) {
      // An unarmed enemy: nothing shoots back while the soldier watches.
      enemy = PlaceUnit(EnemyDesign("mule_field_ambulance.txt"), battle.opponentArmy, c.x,
                        c.y - range * c.enemyAt, 180.0f);
      ASSERT_NE(enemy, nullptr);
    }
    if (c.startAlert) {
      visual->posture = GUI_BS_InfantryUnit::POSTURE_ALERT;
      visual->poseFrame = GUI_BS_InfantryUnit::kAlertFrame;
    }
    for (int frame = 0; frame < 120; ++frame) Frame();
    if (enemy) {
      EXPECT_FALSE(weapon->selector->InRange(enemy)) << "nothing in range to shoot at";
    }
    EXPECT_EQ(visual->posture, c.posture);
    EXPECT_EQ(visual->poseFrame, c.frame);
  }
}

}  // namespace
