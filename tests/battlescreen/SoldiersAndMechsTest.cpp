// Walking units on the recording null device: the mech's leg animator (impact frames,
// deferred stop, lifted legs, no hang without a stride), the soldier's poses, walk and
// death into a corpse, the per-design composites, corpses and their limit, and the
// supply crates' fall and pick-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Sounds.h"
#include "battle/AirDrops.h"
#include "battle/BattleHooks.h"
#include "battle/BattleUnitManager.h"
#include "battle/Module.h"
#include "battle/Movement.h"
#include "battle/SupplyLimits.h"
#include "battle/TargetSelector.h"
#include "battle/TargetedComponents.h"
#include "battlescreen/AirDropCrates.h"
#include "battlescreen/BattleFrame.h"
#include "battlescreen/BattleMap.h"
#include "battlescreen/BattleSprites.h"
#include "battlescreen/Corpses.h"
#include "battlescreen/GroundLayers.h"
#include "battlescreen/Infantry.h"
#include "battlescreen/LiveEffects.h"
#include "battlescreen/MechLegs.h"
#include "battlescreen/TrackMarks.h"
#include "battlescreen/UnitSceneFixture.h"
#include "battlescreen/UnitVisuals.h"
#include "effects/HeatEmitters.h"
#include "effects/LightMap.h"
#include "effects/RocketTrails.h"
#include "effects/UnitEmitters.h"
#include "simdata/MapSquare.h"
#include "simdata/Options.h"
#include "simdata/Scenario.h"
#include "simdata/UnitHull.h"
#include "support/FakeSoundEngine.h"
#include "support/NullDeviceFixture.h"

namespace {

using namespace battlescreen_test;

// Each test starts from the shipped "river_fords" battle with effect configs loaded, the battle
// begun, a fixed 16 ms frame step and the camera at (1150, 600) at zoom 2. Units placed at the
// helpers' default spot therefore stand in view, and ones placed far away, such as (200, 3000),
// stand out of it.
class SoldiersAndMechsTest : public zt_test::NullDeviceTest {
 protected:
  void SetUp() override {
    zt_test::NullDeviceTest::SetUp();
    LoadEffectConfigs();
    // An ASSERT failing in SetUp makes gtest skip the test body, so no test runs against a battle
    // that did not start.
    ASSERT_NE(StartShippedBattle("river_fords"), nullptr);
    GetBattle().Begin();
    // Tests that change the frame step set it back to 16 at their end so later steps see the same
    // timing.
    GetBattle().frameStep = 16.0f;
    Look(1150.0f, 600.0f, 2.0f);
  }
  // Zoom and camera are all written before UpdateViewRect so the view is recomputed from the new
  // values together.
  static void Look(float x, float y, float zoom) {
    GUI_BS_Map& map = GUI_BS_Map::Instance();
    map.zoom = zoom;
    map.cameraX = x;
    map.cameraY = y;
    map.UpdateViewRect();
  }
  // Places a player "Strider Lancer" facing 0 and returns its visual as a mech, or nullptr if
  // placement failed or the visual is of another kind; callers assert on the result.
  static GUI_BS_MechUnit* Mech(float x = 1150.0f, float y = 600.0f) {
    SIM_BattleUnit* u = PlaceUnit(PlayerDesign("Strider Lancer"), GetBattle().playerArmy, x, y, 0.0f);
    return u ? dynamic_cast<GUI_BS_MechUnit*>(u->visual.get()) : nullptr;
  }
  // Same as Mech but for an infantry design, "Rifle Squad" unless another is named.
  static GUI_BS_InfantryUnit* Soldier(const char* design = "Rifle Squad", float x = 1150.0f,
                                      float y = 600.0f) {
    SIM_BattleUnit* u = PlaceUnit(PlayerDesign(design), GetBattle().playerArmy, x, y, 0.0f);
    return u ? dynamic_cast<GUI_BS_InfantryUnit*>(u->visual.get()) : nullptr;
  }
  // Walks the animator by whole frames.
  static void WalkFrames(GUI_BS_MechUnit* m, int frames) {
    MechLegAnimator& legs = *m->legAnimator;
    for (int i = 0; i < frames; ++i) {
      // One frame's share of the stride, scaled up by 1.0001 so float rounding cannot leave a step
      // a hair short of a frame; with a stride of 240 and 120 frames, each call would step 2.0002.
      m->unit->movement->step = legs.stride / MechLegAnimator::kFrames * 1.0001f;
      legs.Step();
    }
    // Zeroed afterwards so any later Step call outside this helper does not walk on by itself.
    m->unit->movement->step = 0.0f;
  }
};

TEST_F(SoldiersAndMechsTest, EachFootPlantsOnItsImpactFrame) {
  struct Case {
    int impact, left, right;
  } cases[] = {{50, 50, 110}, {70, 70, 10}, {0, 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.impact);
    GUI_BS_MechUnit* m = Mech();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->legAnimator, nullptr);
    MechLegAnimator& legs = *m->legAnimator;
    ASSERT_GT(legs.stride, 0.0f);
    legs.impactFrame = c.impact;
    EXPECT_EQ(legs.RightImpactFrame(), c.right);
    // One frame before the left impact, wrapping so impact 0 starts from 119 and a single walked
    // frame lands exactly on it.
    legs.frame = (c.left + 119) % 120;
    WalkFrames(m, 1);
    EXPECT_EQ(legs.frame, c.left);
    EXPECT_EQ(m->leftPrints->ActiveCount(), 1);
    EXPECT_EQ(m->rightPrints->ActiveCount(), 0);
    // Half a stride later the other foot lands, and only then.
    WalkFrames(m, 59);
    EXPECT_EQ(m->rightPrints->ActiveCount(), 0);
    WalkFrames(m, 1);
    EXPECT_EQ(legs.frame, c.right);
    EXPECT_EQ(m->rightPrints->ActiveCount(), 1);
    EXPECT_EQ(m->leftPrints->ActiveCount(), 1);
    // The visual's walk frame follows the animator's frame.
    EXPECT_EQ(m->walkFrame, c.right);
  }
}

TEST_F(SoldiersAndMechsTest, AFootstepOnScreenRaisesDustAndThumpsButOffScreenOnlyAPrint) {
  auto engine = std::make_unique<FakeSoundEngine>();
  FakeSoundEngine* fake = engine.get();
  // Sounds are routed to the fake engine, which records each played sound so the thumps can be
  // counted.
  ReplaceSounds(std::make_unique<GUI_Sounds>(std::move(engine)));
  GUI_BS_MechUnit* near = Mech(1150.0f, 600.0f);
  GUI_BS_MechUnit* far = Mech(200.0f, 3000.0f);
  ASSERT_TRUE(near && far);
  ASSERT_FALSE(near->footstepParticles.empty());
  ASSERT_FALSE(near->footstepSound.empty());
  auto dust = [&] { return LiveGroups(near->footstepParticles); };
  // Cleared so the dust count below counts only what these two footsteps raise.
  ClearLiveEffects();
  // Both mechs walk onto their left impact frame; each leaves a print, but only the one in view
  // raises dust.
  for (GUI_BS_MechUnit* m : {near, far}) {
    m->legAnimator->frame = m->legAnimator->impactFrame - 1;
    WalkFrames(m, 1);
    EXPECT_EQ(m->leftPrints->ActiveCount(), 1);
  }
  EXPECT_EQ(dust(), 1);
  // The thump is the hull's own footstep sound, heard once, at the foot that landed.
  const auto thumps = std::count_if(fake->sounds.begin(), fake->sounds.end(), [&](const auto& kv) {
    // Matches on the last path component of the footstep sound; with no '/' in the name, rfind
    // gives npos and npos + 1 wraps to 0, so the whole name is searched.
    return kv.second.file.find(near->footstepSound.substr(near->footstepSound.rfind('/') + 1)) !=
           std::string::npos;
  });
  EXPECT_EQ(thumps, 1);
}

TEST_F(SoldiersAndMechsTest, AStandingMechKeepsItsFrameAndAStopWaitsForTheNextFrameStep) {
  GUI_BS_MechUnit* m = Mech();
  ASSERT_NE(m, nullptr);
  MechLegAnimator& legs = *m->legAnimator;
  SIM_BattleMovement& move = *m->unit->movement;
  const int start = legs.frame;
  // Fifty steps with whatever step placement left must not move the frame.
  for (int i = 0; i < 50; ++i) legs.Step();
  EXPECT_EQ(legs.frame, start);

  move.throttle = 1.0f;
  // StopWalking only raises a request; the throttle is cut when the animator next completes a
  // frame.
  m->StopWalking();
  // Less than a frame's distance: still walking.
  move.step = legs.stride / MechLegAnimator::kFrames * 0.6f;
  legs.Step();
  EXPECT_EQ(move.throttle, 1.0f);
  EXPECT_TRUE(legs.stopRequest);
  // A second call of the same size brings the walked distance to 1.2 frames, so the frame advances
  // and the pending stop is carried out: throttle 0, request cleared.
  legs.Step();
  EXPECT_EQ(move.throttle, 0.0f);
  EXPECT_FALSE(legs.stopRequest);

  // A move order right after the stop order cancels it.
  move.throttle = 1.0f;
  m->StopWalking();
  // StartWalking right after StopWalking withdraws the stop, so three full frames later the
  // throttle is still 1.
  m->StartWalking();
  WalkFrames(m, 3);
  EXPECT_EQ(move.throttle, 1.0f);
}

TEST_F(SoldiersAndMechsTest, NoStrideOrNoSizeMeansNoWalkRatherThanAHang) {
  GUI_BS_MechUnit* m = Mech();
  ASSERT_NE(m, nullptr);
  m->legAnimator->stride = 0.0f;
  const int frame = m->legAnimator->frame;
  // A step of 500 against a zero stride must leave the frame unchanged rather than loop.
  m->unit->movement->step = 500.0f;
  m->legAnimator->Step();
  EXPECT_EQ(m->legAnimator->frame, frame);

  GUI_BS_InfantryUnit* s = Soldier();
  ASSERT_NE(s, nullptr);
  // The hull belongs to the design, so its size is zeroed through const_cast and restored at the
  // end to leave the design as it was found.
  SIM_UnitHull* hull = const_cast<SIM_UnitHull*>(s->unit->design->hull);
  const float size = hull->size, unitSize = s->unit->size;
  hull->size = 0.0f;
  s->unit->size = 0.0f;
  const int walk = s->walkFrameIndex;
  // With both sizes zero, a long walk must leave the walk frame where it was.
  s->AdvanceWalk(500.0f);
  EXPECT_EQ(s->walkFrameIndex, walk);
  hull->size = size;
  s->unit->size = unitSize;
}

TEST_F(SoldiersAndMechsTest, LegsLiftOnlyInTheirOwnHalfOfTheStride) {
  const float w = 120.0f;
  struct Case {
    int k;
    bool lifted;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {30, true}, {59, true}, {60, false}};
  for (const Case& c : cases) EXPECT_EQ(MechLegAnimator::Lift(c.k, w) > 0.0f, c.lifted) << c.k;
  // At the middle of the lift, frame 30, the height is w / 40, which is 3 for w = 120.
  EXPECT_NEAR(MechLegAnimator::Lift(30, w), w / 40.0f, 1e-4f);
}

TEST_F(SoldiersAndMechsTest, ASoldierWalksAndHaltsOnHisStandingFrame) {
  GUI_BS_InfantryUnit* s = Soldier();
  ASSERT_NE(s, nullptr);
  // One walk frame's distance, twice the hull size over 64; the advances below are multiples of
  // it.
  const float step = s->HullSize() / 64.0f * 2.0f;
  EXPECT_EQ(s->walkFrameIndex, GUI_BS_InfantryUnit::kWalkStopFrame);
  // Just over one frame's distance moves the walk from the stop frame to frame 8.
  s->AdvanceWalk(step * 1.01f);
  EXPECT_EQ(s->walkFrameIndex, 8);
  s->unit->movement->throttle = 1.0f;
  s->haltRequest = true;
  // A long stride: the walk stops on frame 7 and no further.
  s->AdvanceWalk(step * 40.5f);
  EXPECT_EQ(s->walkFrameIndex, GUI_BS_InfantryUnit::kWalkStopFrame);
  EXPECT_FALSE(s->haltRequest);
  EXPECT_EQ(s->unit->movement->throttle, 0.0f);
}

// A soldier's gun as the battle's frames show it. A shot plays its frames through, a
// search that falls due mid-shot leaving it be, and stops alert; with nothing about, his
// weapon's next search lowers the gun from raised down to at ease. A soldier shot dead
// mid-shot shows his death, not the rest of the shot nor a later one.
TEST_F(SoldiersAndMechsTest, FiringShowsItsFramesAndLoweringStopsAtEase) {
  GUI_BS_InfantryUnit* s = Soldier();
  ASSERT_NE(s, nullptr);
  SIM_TargetSelector* search = nullptr;
  for (auto& m : s->unit->moduleManager->allModules)
    if (auto* w = dynamic_cast<SIM_TargetedComponent*>(m.get()); w && w->selector) search = w->selector.get();
  ASSERT_NE(search, nullptr);
  // The frames the battle shows, each new one once, until the posture is reached.
  const auto framesUntil = [s](int posture, int most) {
    std::vector<int> frames;
    for (int i = 0; i < most && s->posture != posture; ++i) {
      GetGame().DrawFrame();
      if (frames.empty() || frames.back() != s->poseFrame) frames.push_back(s->poseFrame);
    }
    return frames;
  };
  s->OnFire(0);
  // A huge timer makes a search due at once; it must wait until the shot's frames 32 to 39 have
  // played and the soldier is back on alert frame 32.
  search->searchTimer = 1.0e9f;  // a search is due at the next check
  EXPECT_EQ(framesUntil(GUI_BS_InfantryUnit::POSTURE_ALERT, 100),
            (std::vector<int>{32, 33, 34, 35, 36, 37, 38, 39, 32}));
  EXPECT_LT(search->searchTimer, 1.0e9f) << "no search ran mid-shot";
  search->searchTimer = 1.0e9f;  // and again, now the gun is up
  // With nothing to shoot, the next search lowers the gun from the alert frame 32 through 55 down
  // to 48 and leaves him at ease.
  EXPECT_EQ(framesUntil(GUI_BS_InfantryUnit::POSTURE_IDLE, 100),
            (std::vector<int>{32, 55, 54, 53, 52, 51, 50, 49, 48}));

  s->OnFire(0);
  for (int i = 0; i < 4; ++i) GetGame().DrawFrame();
  ASSERT_EQ(s->posture, GUI_BS_InfantryUnit::POSTURE_FIRING);
  // 1000 damage kills the soldier outright, switching the posture to dying.
  s->unit->moduleManager->TakeDamage(nullptr, nullptr, 1000.0f, 1, 1, 1, WARHEAD_BULLET);
  ASSERT_EQ(s->posture, GUI_BS_InfantryUnit::POSTURE_DYING);
  const int aimed = s->poseFrame;
  for (int i = 0; i < 8; ++i) {
    GetGame().DrawFrame();
    // A shot reported after death must change neither posture nor pose frame.
    if (i == 2) s->OnFire(0);  // a shot of his salvo still reported
    EXPECT_EQ(s->posture, GUI_BS_InfantryUnit::POSTURE_DYING);
    EXPECT_EQ(s->poseFrame, aimed);
  }
  EXPECT_GT(s->DeathFrame(), 0) << "his death plays";
}

TEST_F(SoldiersAndMechsTest, ADyingSoldierLeavesHisCorpseOnScreenOrOff) {
  // Blood is switched on so the corpse gets a blood splat to check.
  SIM_Options::Get().SetFloat("BLOOD", 1.0f);
  struct Case {
    float x, y;
  } cases[] = {{1150.0f, 600.0f}, {150.0f, 3000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    ClearCorpses();
    GUI_BS_InfantryUnit* s = Soldier("Rifle Squad", c.x, c.y);
    ASSERT_NE(s, nullptr);
    SIM_BattleUnit* u = s->unit;
    s->OnDestroyed();
    GetBattle().frameStep = 17.0f;
    // At 17 ms a tick, 31 ticks reach death frame 31 without yet making a corpse or marking the
    // unit destroyed; the 32nd tick does both.
    for (int step = 1; step <= 31; ++step) s->Tick();
    EXPECT_EQ(s->DeathFrame(), 31);
    EXPECT_TRUE(CorpseManager::Get().corpses.empty());
    EXPECT_NE(u->state, US_DESTROYED);
    s->Tick();
    ASSERT_EQ(CorpseManager::Get().corpses.size(), 1u);
    EXPECT_EQ(u->state, US_DESTROYED);
    EXPECT_EQ(s->posture, GUI_BS_InfantryUnit::POSTURE_DEAD);
    EXPECT_EQ(s->blobShadow, nullptr);
    const GUI_BS_Corpse& corpse = *CorpseManager::Get().corpses.front();
    EXPECT_EQ(corpse.x, c.x);
    EXPECT_NE(corpse.gun, nullptr);
    EXPECT_NE(corpse.splat, nullptr);
  }
  GetBattle().frameStep = 16.0f;
}

TEST_F(SoldiersAndMechsTest, OnlyTheAttackersSoldiersLeaveFootprints) {
  // The battle start gives each army its side: here the player attacks.
  SIM_Battle& battle = GetBattle();
  ASSERT_EQ(battle.playerArmy->side, SIDE_ATTACKER);
  ASSERT_EQ(battle.opponentArmy->side, SIDE_DEFENDER);
  const struct {
    SIM_BattleArmy* army;
    // Sides are set before placement and restored right after, so whether a soldier gets print
    // trails is decided when it is placed.
    int32_t side;  // -1 keeps what the battle start set
    bool prints;
  } cases[] = {{battle.playerArmy, -1, true},
               {battle.opponentArmy, -1, false},
               {battle.playerArmy, SIDE_DEFENDER, false},
               {battle.opponentArmy, SIDE_ATTACKER, true},
               {battle.playerArmy, SIDE_UNASSIGNED, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.army == battle.playerArmy ? "player " : "opponent ") << c.side);
    const int32_t oldSide = c.army->side;
    if (c.side >= 0) c.army->side = c.side;
    SIM_BattleUnit* u = PlaceUnit(PlayerDesign("Rifle Squad"), c.army, 1150.0f, 600.0f, 0.0f);
    c.army->side = oldSide;
    auto* s = u ? dynamic_cast<GUI_BS_InfantryUnit*>(u->visual.get()) : nullptr;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->leftPrints != nullptr, c.prints);
    // A nonzero speed is given before the position changes that UpdateTracks turns into prints.
    s->unit->movement->speed = 0.1f;
    // Four moves of 7 units up the map, each expected to leave one print, four in all between the
    // two feet.
    for (int i = 1; i <= 4; ++i) {
      s->unit->y -= 7.0f;
      s->UpdateTracks();
    }
    const int prints = (s->leftPrints ? s->leftPrints->ActiveCount() : 0) +
                       (s->rightPrints ? s->rightPrints->ActiveCount() : 0);
    EXPECT_EQ(prints, c.prints ? 4 : 0);
  }
}

TEST_F(SoldiersAndMechsTest, SquadsOfADesignShareOneCompositeAndAResetBuildsItAgain) {
  InfantryCompositor& comp = InfantryCompositor::Instance();
  GUI_BS_InfantryUnit* a = Soldier("Rifle Squad");
  GUI_BS_InfantryUnit* b = Soldier("Rifle Squad", 1200.0f, 640.0f);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(comp.built.size(), 1u);
  EXPECT_EQ(a->compositeName, b->compositeName);
  // rfind with position 0 is a starts-with test on the composite's target name.
  EXPECT_EQ(a->compositeName.rfind("rt_inf_comp_Rifle Squad", 0), 0u) << a->compositeName;
  EXPECT_TRUE(engine().HasTexture(a->compositeName.c_str()));

  GUI_BS_InfantryUnit* c = Soldier("Machine Gun Team");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->compositeName, a->compositeName);
  EXPECT_EQ(comp.built.size(), 2u);

  // Another player's design of the same name in other colours.
  SIM_UnitDesign* mine = PlayerDesign("Rifle Squad");
  // A sample design renamed to match the player's and recoloured by inverting each layer's first
  // colour channel must still get a composite of its own.
  SIM_UnitDesign* stranger = EnemyDesign("../sampleunits/rifle_squad.txt");
  ASSERT_NE(stranger, nullptr);
  stranger->name = mine->name;
  for (DesignLayer& l : stranger->layers) l.colour[0] = 255 - l.colour[0];
  SIM_BattleUnit* su = PlaceUnit(stranger, GetBattle().opponentArmy, 1100.0f, 500.0f, 0.0f);
  auto* s = dynamic_cast<GUI_BS_InfantryUnit*>(su->visual.get());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->compositeName, a->compositeName);
  EXPECT_EQ(comp.built.size(), 3u);

  // The device was rebuilt: the targets go, and the next frame builds each again.
  comp.ReleaseAll();
  EXPECT_TRUE(comp.built.empty());
  EXPECT_FALSE(engine().HasTexture(a->compositeName.c_str()));
  GUI_BS_UnitManager::Instance().UpdateInfantry();
  EXPECT_EQ(comp.built.size(), 3u);
  EXPECT_TRUE(engine().HasTexture(a->compositeName.c_str()));
  ASSERT_NE(a->legs, nullptr);
  ASSERT_NE(a->legs->mainQuad.texture, nullptr);
  EXPECT_NE(a->legs->mainQuad.texture->Texture(), nullptr);

  // A design recoloured between frames: its soldiers take the new colours' composite on
  // the next frame, the others keep theirs.
  const std::string was = s->compositeName;
  // Only the head layer's second colour channel changes, yet the recoloured design gets a new
  // composite named by TargetName and the built set grows to four.
  for (DesignLayer& l : stranger->layers)
    if (l.name == "infantry_head") l.colour[1] = 255 - l.colour[1];
  GUI_BS_UnitManager::Instance().UpdateInfantry();
  EXPECT_NE(s->compositeName, was);
  EXPECT_EQ(s->compositeName, InfantryCompositor::TargetName(stranger));
  EXPECT_TRUE(engine().HasTexture(s->compositeName.c_str()));
  EXPECT_EQ(comp.built.size(), 4u);
  EXPECT_EQ(a->compositeName.rfind("rt_inf_comp_Rifle Squad", 0), 0u);
  EXPECT_TRUE(engine().HasTexture(a->compositeName.c_str()));
}

TEST_F(SoldiersAndMechsTest, ACompositionCopiesTheTableOnceADesign) {
  platform::Device* d = engine().Device();
  const uint64_t before = d->Counters().draws;
  GUI_BS_InfantryUnit* a = Soldier("Rocket Team");
  ASSERT_NE(a, nullptr);
  // Composing a new design costs 14 draws; a second soldier of the same design reuses it and adds
  // none.
  EXPECT_EQ(d->Counters().draws - before, 14u);
  // The rows of 68 and 60 pixels are the layout, not a slip.
  EXPECT_EQ(InfantryCompositor::kSteps[2].dst[3], 196);
  EXPECT_EQ(InfantryCompositor::kSteps[11].src[3], 444);
  const uint64_t again = d->Counters().draws;
  Soldier("Rocket Team", 1180.0f, 620.0f);
  EXPECT_EQ(d->Counters().draws, again);
}

TEST_F(SoldiersAndMechsTest, TheCorpseLimitFadesTheOldestNearbyButNeverTheNewest) {
  // With a limit of three corpses a square, the fourth body near the others starts the oldest
  // fading.
  SIM_Options::Get().SetFloat("MAX_CORPSES_PER_SQUARE", 3.0f);
  SIM_Options::Get().SetFloat("BLOOD", 1.0f);
  CorpseManager& m = CorpseManager::Get();
  ClearCorpses();
  const int32_t white[4] = {255, 255, 255, 255};
  const int32_t* colours[3] = {white, white, white};
  // One square (200 units): three bodies lying, aged 300, 200 and 100 ms.
  std::vector<GUI_BS_Corpse*> bodies;
  for (int i = 0; i < 3; ++i) {
    // Bodies 10 units apart, with 100 ms advanced after each, so they are aged 300, 200 and 100 ms
    // when the fourth arrives.
    bodies.push_back(AddCorpse(1010.0f + i * 10.0f, 510.0f, 0.0f, 24.0f, colours, 1));
    m.Advance(100.0f, 1.0f);
  }
  for (GUI_BS_Corpse* b : bodies) EXPECT_EQ(b->state, GUI_BS_Corpse::LYING);
  GUI_BS_Corpse* fourth = AddCorpse(1050.0f, 510.0f, 0.0f, 24.0f, colours, 2);
  EXPECT_EQ(bodies[0]->state, GUI_BS_Corpse::FADING);
  EXPECT_EQ(bodies[1]->state, GUI_BS_Corpse::LYING);
  EXPECT_EQ(fourth->state, GUI_BS_Corpse::LYING);
  // Over a second it fades with its blood and gun, then all three go.
  const size_t splats = BloodSplatLayer::Get().splats.size();
  // Half of the one-second fade: body, splat and gun are at alpha 0.5.
  m.Advance(500.0f, 1.0f);
  EXPECT_NEAR(bodies[0]->splat->alpha, 0.5f, 0.01f);
  EXPECT_NEAR(bodies[0]->gun->alpha, 0.5f, 0.01f);
  // 1001 ms in all ends the fade, so the body, its gun and one splat are gone and three corpses
  // remain.
  m.Advance(501.0f, 1.0f);
  m.Draw();
  EXPECT_EQ(m.corpses.size(), 3u);
  EXPECT_EQ(m.guns.size(), 3u);
  EXPECT_EQ(BloodSplatLayer::Get().splats.size(), splats - 1);

  // A fifth far from the rest on the same square: nobody is near enough to fade.
  const SIM_MapSquare* square = bodies[1]->square;
  // The lone body lies on the same square but too far from the rest for any to fade, leaving the
  // square counting four.
  GUI_BS_Corpse* lone = AddCorpse(1190.0f, 590.0f, 0.0f, 24.0f, colours, 1);
  ASSERT_EQ(lone->square, square);
  int fading = 0;
  for (auto& c : m.corpses) fading += c->state == GUI_BS_Corpse::FADING ? 1 : 0;
  EXPECT_EQ(fading, 0);
  EXPECT_EQ(m.perSquare[square], 4);
}

TEST_F(SoldiersAndMechsTest, CorpsesNeitherDrawNorAgeWhereTheyAreFadedOut) {
  ClearCorpses();
  const int32_t* colours[3] = {nullptr, nullptr, nullptr};
  GUI_BS_Corpse* c = AddCorpse(1150.0f, 600.0f, 0.0f, 24.0f, colours, 1);
  // At zoom 0.1 the corpse is drawn nowhere and does not age.
  Look(1150.0f, 600.0f, 0.1f);
  platform::Device* d = engine().Device();
  engine().BeginScene();
  const uint64_t before = d->Counters().draws;
  GetBattle().frameStep = 50.0f;
  DrawCorpses();
  EXPECT_EQ(d->Counters().draws, before);
  EXPECT_EQ(c->age, 0.0f);
  Look(1150.0f, 600.0f, 2.0f);
  // At zoom 2 it draws and ages by the frame step, to 50 ms.
  DrawCorpses();
  EXPECT_GT(d->Counters().draws, before);
  EXPECT_EQ(c->age, 50.0f);
  // Unlit, no glow; in the dark a fresh body glows for two seconds.
  EXPECT_EQ(CorpseManager::Get().glowing, 0);
  GUI_BS_LightmapManager::Instance().mode = 1;
  DrawCorpses();
  // In lit mode the fresh body glows; ages so far are 50, then 100 ms.
  EXPECT_EQ(CorpseManager::Get().glowing, 3);
  // 1900 ms more brings the age to 2000 ms, two seconds, where the glow stops.
  GetBattle().frameStep = 1900.0f;
  DrawCorpses();
  EXPECT_EQ(CorpseManager::Get().glowing, 0);
  GUI_BS_LightmapManager::Instance().mode = 0;
  engine().EndScene();
  GetBattle().frameStep = 16.0f;
}

TEST_F(SoldiersAndMechsTest, AWoundedMechSmokesUntilItsSmokeRunsOut) {
  GUI_BS_MechUnit* m = Mech();
  ASSERT_NE(m, nullptr);
  ASSERT_FALSE(m->unit->design->hull->targets.empty());
  const SIM_UnitTargetData* point = m->unit->design->hull->targets.front().get();
  m->AddDamageEmitter(point);
  ASSERT_EQ(m->emitters.size(), 1u);
  auto* smoke = dynamic_cast<GUI_BS_UnitEmmiter*>(m->emitters.front().object.get());
  ASSERT_NE(smoke, nullptr);
  // One smoke a point.
  m->AddDamageEmitter(point);
  EXPECT_EQ(m->emitters.size(), 1u);
  m->PruneEmitters();
  EXPECT_EQ(m->emitters.size(), 1u);
  // Once its heat goes inactive and its position is updated, pruning removes the emitter from the
  // mech and from the global emitter list.
  smoke->heat->active = false;
  smoke->UpdatePosition();
  m->PruneEmitters();
  EXPECT_TRUE(m->emitters.empty());
  EXPECT_TRUE(UnitEmitterList().empty());
}

class AirDropCratesTest : public SoldiersAndMechsTest {
 protected:
  // A crate of the simulation on the square under (x, y), shown by the screen.
  static SIM_AirDrop* Drop(float x, float y) {
    // Builds a simulation site and drop linked both ways, hands ownership of both to the manager,
    // then fires the fall hook, which is how the screen learns of the crate.
    SIM_AirDropManager& sim = GetAirDropManager();
    SIM_MapSquare* square = GetBattle().scenario->GetSquareAt(x, y);
    auto site = std::make_unique<SIM_AirDropSite>();
    site->square = square;
    auto drop = std::make_unique<SIM_AirDrop>(site.get(), nextId++);
    drop->x = x;
    drop->y = y;
    site->drop = drop.get();
    SIM_AirDrop* d = drop.get();
    sim.sites.push_back(std::move(site));
    sim.drops.push_back(std::move(drop));
    if (GetBattleHooks().airDropFalls) GetBattleHooks().airDropFalls(d->id, x, y);
    return d;
  }
  // Shared across all tests of the fixture and never reset, so drop ids stay distinct from 1000
  // upwards.
  static inline int nextId = 1000;
};

TEST_F(AirDropCratesTest, ACrateFallsShrinkingOntoItsSquare) {
  GUI_BS_AirDropManager& crates = GUI_BS_AirDropManager::Instance();
  crates.DeleteAll();
  Drop(1150.0f, 600.0f);
  ASSERT_EQ(crates.drops.size(), 1u);
  GUI_BS_AirDrop& crate = *crates.drops.front();
  // A 125 ms step: after the first draw the crate is at scale 1.25, its sprite 125 units wide
  // times the zoom, and after three draws it has landed at 100.
  GetBattle().frameStep = 125.0f;
  crates.DrawAll();
  EXPECT_NEAR(crate.Scale(), 1.25f, 1e-5f);
  EXPECT_NEAR(crate.crateSprite.width, 125.0f * GUI_BS_Map::Instance().zoom, 1e-3f);
  crates.DrawAll();
  crates.DrawAll();
  EXPECT_TRUE(crate.landed);
  EXPECT_NEAR(crate.crateSprite.width, 100.0f * GUI_BS_Map::Instance().zoom, 1e-3f);
  GetBattle().frameStep = 16.0f;
}

TEST_F(AirDropCratesTest, AUnitTakesTheFirstCrateOnItsSquareForTheAttackers) {
  SIM_SupplyLimits& limits = GetSupplyLimits();
  GUI_BS_AirDropManager& crates = GUI_BS_AirDropManager::Instance();
  crates.DeleteAll();
  struct Case {
    bool playerDefends;
    int playerTrucks, aiTrucks;
  } cases[] = {{false, 4, 3}, {true, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerDefends);
    GetBattle().playerDefends = c.playerDefends;
    limits.playerTrucks = 3;
    limits.aiTrucks = 3;
    GUI_BS_InfantryUnit* s = Soldier("Rifle Squad", 1150.0f, 650.0f);
    // Two crates on one square (200 units a side): a step takes only the first.
    SIM_AirDrop* first = Drop(1120.0f, 620.0f);
    const int firstId = first->id;
    Drop(1180.0f, 680.0f);
    ClearLiveEffects();
    s->CollectAirDrop();
    ASSERT_EQ(crates.drops.size(), 1u);
    EXPECT_EQ(GetAirDropManager().FindDrop(firstId), nullptr);
    EXPECT_NE(crates.drops.front()->simDrop, firstId);
    // The sixth truck is not more than the fifth: four at most.
    s->CollectAirDrop();
    EXPECT_TRUE(crates.drops.empty());
    EXPECT_EQ(limits.playerTrucks, c.playerTrucks);
    EXPECT_EQ(limits.aiTrucks, c.aiTrucks);
    EXPECT_EQ(LiveGroups("dropnewunit_large"), 2);
    EXPECT_EQ(LiveShockWaves(400.0f, 500.0f), 2);
    // With no crates left there is nothing to collect.
    EXPECT_FALSE(crates.CheckCollect(s->unit));
  }
  GetBattle().playerDefends = false;
}

}  // namespace
