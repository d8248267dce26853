// Particle configs, emitters and pooled groups on battle time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "battlescreen/BattleSprites.h"
#include "effects/EffectsFixture.h"
#include "effects/ParticleSystem.h"
#include "engine/Random.h"
#include "support/TestSupport.h"

namespace {
using effects_test::EffectsTest;

class ParticleSystemTest : public EffectsTest {
 protected:
  // Seeding with a fixed value makes the random picks in the tests repeat from run to run, such as
  // the cells chosen in the frame-span test.
  void SetUp() override {
    EffectsTest::SetUp();
    InitRandomWithSeed(5);
  }
  // A config of our own in the list (deleted with the list).
  GUI_ParticleConfig* Config(const std::string& name, float lifetime, float pps, float initial,
                             const std::string& type = "STANDARD") {
    // The list is loaded first when it is not loaded yet; the emitters in these tests find this
    // config by its name.
    if (!ParticleConfigsLoaded()) ParticleConfigsLoad();
    auto* c = new GUI_ParticleConfig();
    c->name = name;
    c->type = type;
    // BURN maps to 1 and STANDARD to 0, and any other type maps to -1; the bad-content test relies
    // on this for its "SPARKLY" type.
    c->blending = type == "BURN" ? 1 : type == "STANDARD" ? 0 : -1;
    c->Lifetime = lifetime;
    c->ParticlesPerSecond = pps;
    c->InitialParticles = initial;
    c->MinSize = c->MaxSize = 8.0f;
    c->AlphaFalloff = 0.01f;
    // The pool is worked out from the fields set above, so a test that wants another pool
    // overwrites poolSize afterwards.
    c->poolSize = GUI_ParticleConfig::ComputePoolSize(*c);
    return c;
  }
};

TEST_F(ParticleSystemTest, PoolSizesFollowLifetimeRateAndStartBurst) {
  struct Case {
    const char* what;
    float lifetime, pps, initial, alphaFalloff, sizeFalloff, maxSize;
    int pool;
  } cases[] = {
      {"500 ms at 40 per second plus 5", 500, 40, 5, 0.01f, 0, 8, 26},
      {"a huge rate is capped", 5000, 1000, 0, 0.01f, 0, 8, 256},
      // Endless, never fading: the estimate runs to 10008 ms: trunc(10.008 x 10 + 2) + 1.
      {"endless without falloff", -1, 10, 2, 0, 0, 8, 103},
      // Endless, alpha 1 below 0 after 9 steps of 0.125 (108 ms): trunc(0.108 x 100) + 1.
      {"endless with falloff", -1, 100, 0, 0.125f, 0, 8, 11},
      {"zero rate and burst", 0, 0, 0, 0.01f, 0, 8, 1},
  };
  // Each expected pool follows trunc(lifetime in seconds × rate + burst) + 1, capped at 256. For
  // example, 0.5 × 40 + 5 = 25 gives 26, and 5 × 1000 is cut to 256. With no rate and no burst
  // only the 1 is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A default config with only the fields the estimate reads filled in.
    GUI_ParticleConfig cfg;
    cfg.Lifetime = c.lifetime;
    cfg.ParticlesPerSecond = c.pps;
    cfg.InitialParticles = c.initial;
    cfg.AlphaFalloff = c.alphaFalloff;
    cfg.SizeFalloff = c.sizeFalloff;
    cfg.MaxSize = c.maxSize;
    EXPECT_EQ(GUI_ParticleConfig::ComputePoolSize(cfg), c.pool);
  }
}

TEST_F(ParticleSystemTest, EmissionWaitsForAWholeParticleThenRestartsTheAccumulator) {
  Config("ten_per_second", -1.0f, 10.0f, 0.0f);
  GUI_ParticleEmmiter e("ten_per_second", 500, 400, 0, 0);
  ASSERT_TRUE(e.Valid());
  int frames = 0;
  // The frame limit ends the loop if nothing is ever emitted, so a failing test cannot hang.
  while (e.liveCount == 0 && frames < 20) {
    e.UpdateHidden();
    ++frames;
  }
  // 7 frames of 16 ms = 112 ms is the first time 10 x acc / 1000 reaches 1.
  EXPECT_EQ(frames, 7);
  // After 112 ms, 1.12 particles are due and one is emitted. The 0.12 left over is dropped rather
  // than carried into the next frame.
  EXPECT_FLOAT_EQ(e.accumulator, 0.0f);
  // While the battle is paused, updates leave position, age and emission as they were.
  GetBattle().paused = true;
  const float x = e.particles[0].x, age = e.particles[0].age;
  for (int i = 0; i < 20; ++i) e.UpdateHidden();
  EXPECT_EQ(e.particles[0].x, x) << "paused: nothing moves";
  EXPECT_EQ(e.particles[0].age, age) << "paused: nothing ages";
  EXPECT_EQ(e.liveCount, 1) << "paused: nothing is emitted";
}

TEST_F(ParticleSystemTest, InitialBurstLargerThanThePoolFillsThePool) {
  GUI_ParticleConfig* c = Config("burst", 100.0f, 0.0f, 5.0f);
  // Shrinking the pool below the burst of 5 shows that the start burst is clamped to the pool, and
  // that highWater follows what was actually placed.
  c->poolSize = 3;
  GUI_ParticleEmmiter e("burst", 0, 0, 0, 0);
  EXPECT_EQ(e.poolSize, 3);
  EXPECT_EQ(e.liveCount, 3);
  EXPECT_EQ(e.highWater, 3);
}

TEST_F(ParticleSystemTest, LifetimeZeroStopsOnTheFirstFrameWithoutLiveParticles) {
  GUI_ParticleConfig* c = Config("spray", 0.0f, 0.0f, 3.0f);
  // With no rate and no lifetime, only the burst of 3 exists. None of it survives a fade step of
  // 2.
  c->AlphaFalloff = 2.0f;  // gone on the first step after the fade-in
  GUI_ParticleEmmiter e("spray", 0, 0, 0, 0);
  int frames = 0;
  // The 100-frame limit stops the loop if the emitter never goes inactive.
  while (e.active && frames < 100) {
    e.UpdateHidden();
    ++frames;
  }
  EXPECT_FALSE(e.active) << "an emitter that ran dry stops";
  EXPECT_EQ(e.highWater, 0);
}

TEST_F(ParticleSystemTest, FramesPickCellsWithinTheSpanAsAMask) {
  GUI_ParticleConfig* c = Config("cells", 0.0f, 0.0f, 200.0f);
  c->UVFrame = 4;
  c->UVFrameLast = 6;
  c->frameSpan = 2;
  // A pool of 200 lets the whole burst of 200 spawn at once, so both allowed cells turn up under
  // the fixed seed.
  c->poolSize = 200;
  GUI_ParticleEmmiter e("cells", 0, 0, 0, 0);
  bool seen[64] = {};
  for (int i = 0; i < e.highWater; ++i) {
    const GVertex& v = e.particles[size_t(i)].quad[0];
    // The first corner's UV is turned back into a cell of an 8 × 8 grid in steps of 0.125. For
    // example, u 0.5 and v 0 give column 4, row 0, cell 4. Adding 0.5 before truncating absorbs
    // float error.
    seen[int(v.v / 0.125f + 0.5f) * 8 + int(v.u / 0.125f + 0.5f)] = true;
  }
  EXPECT_TRUE(seen[4]);
  EXPECT_TRUE(seen[6]);
  EXPECT_FALSE(seen[5]) << "span 2 is a bit mask: 4 or 6";
}

TEST_F(ParticleSystemTest, BadContentIsLoggedAndTheEmitterSkipped) {
  Config("no_type", 100.0f, 10.0f, 1.0f, "SPARKLY");
  // A name not in the list and a config with an unknown type both give no emitter.
  EXPECT_EQ(NewParticleEmmiter("no_such_config", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(NewParticleEmmiter("no_type", 0, 0, 0, 0), nullptr) << "an unknown Type never runs";
  GUI_ParticleEmmiterGroup* g = ObtainParticleGroup("broken", 0, 0, 0, 0);
  EXPECT_FALSE(g->AddEmitter(nullptr));
  GUI_BS_EffectsManager::Instance().Add(g);
  // A group holding no emitter finishes on its first draw, so the cull below moves it to the idle
  // list.
  GUI_BS_EffectsManager::Instance().DrawLayer(1);  // draws nothing, ends
  ParticleGroupsCull();
  EXPECT_EQ(IdleParticleGroups().size(), 1u);
}

TEST_F(ParticleSystemTest, SavedConfigsReadBackWithDefaultBiasAndUnangled) {
  GUI_ParticleConfig* c = Config("saved", 750.0f, 12.5f, 3.0f, "BURN");
  c->BiasScalar = 3.0f;
  c->IsAngled = 1;
  c->UVFrame = 32;
  c->UVFrameLast = 34;
  const std::string path = zt_test::UserRoot() + "/saved.txt";
  // BiasScalar and IsAngled are set away from their defaults, yet they are expected back as 1 and
  // 0 after the round trip.
  ASSERT_TRUE(GUI_ParticleConfig::Write(c, path));
  GUI_ParticleConfig back;
  ASSERT_TRUE(GUI_ParticleConfig::Read(&back, path));
  EXPECT_EQ(back.name, "saved");
  EXPECT_EQ(back.type, "BURN");
  EXPECT_FLOAT_EQ(back.Lifetime, 750.0f);
  EXPECT_EQ(back.InitialParticles, 3.0f);
  EXPECT_EQ(back.UVFrameLast, 34);
  EXPECT_FLOAT_EQ(back.BiasScalar, 1.0f);
  EXPECT_EQ(back.IsAngled, 0);
  // Writing into a folder that does not exist reports failure.
  EXPECT_FALSE(GUI_ParticleConfig::Write(c, zt_test::UserRoot() + "/no/such/folder/x.txt"));
}

TEST_F(ParticleSystemTest, FinishedGroupsAreReusedByNameAndFreedWhenTheListsEmpty) {
  // With a 16 ms lifetime and a falloff of 2 the burst dies within a few frames; the loop below
  // draws at most 30.
  Config("short", 16.0f, 0.0f, 2.0f)->AlphaFalloff = 2.0f;
  GUI_BS_EffectsManager& fx = GUI_BS_EffectsManager::Instance();
  GUI_ParticleEmmiterGroup* g = ObtainParticleGroup("small_burst", 100, 100, 0, 0);
  ASSERT_TRUE(g->AddEmitter(NewParticleEmmiter("short", 100, 100, 0, 0)));
  fx.Add(g);
  for (int i = 0; i < 30 && g->alive; ++i) fx.DrawLayer(1);
  EXPECT_FALSE(g->alive);
  // Culling moves the finished group to the idle list and takes it out of the effects manager.
  ParticleGroupsCull();
  ASSERT_EQ(IdleParticleGroups().size(), 1u);
  EXPECT_TRUE(fx.allEffects.empty()) << "culled groups leave the effects manager";
  // A request for an idle group's name hands that same group back, restarting its emitters at the
  // new position and taking it off the idle list.
  GUI_ParticleEmmiterGroup* again = ObtainParticleGroup("small_burst", 300, 200, 0, 0);
  EXPECT_EQ(again, g) << "reused by name";
  EXPECT_TRUE(again->emitters[0]->active) << "its emitters restarted";
  EXPECT_FLOAT_EQ(again->emitters[0]->x, 300.0f);
  EXPECT_TRUE(IdleParticleGroups().empty());
  fx.Add(again);
  for (int i = 0; i < 30 && again->alive; ++i) fx.DrawLayer(1);
  ParticleGroupsCull();
  // Battle start and a reload free the idle groups (nothing else holds them).
  ParticleGroupsClearLists();
  EXPECT_TRUE(IdleParticleGroups().empty());
  EXPECT_TRUE(ActiveParticleGroups().empty());
}

}  // namespace

namespace {
TEST_F(ParticleSystemTest, AReloadStopsPlayingGroupsInsteadOfLeavingThemOnDeletedConfigs) {
  ParticleConfigsLoad();
  GUI_BS_EffectsManager& fx = GUI_BS_EffectsManager::Instance();
  GUI_ParticleEmmiterGroup* g = ObtainParticleGroup("playing", 500, 400, 0, 0);
  ASSERT_TRUE(g->AddEmitter(NewParticleEmmiter("smoke_puff", 500, 400, 0, 0)));
  fx.Add(g);
  fx.DrawLayer(1);
  // After the reload the playing group's emitter would point at a deleted record. The next draw is
  // expected to stop the group rather than read that record.
  ParticleConfigsLoad();  // the editor's reload: every record is new
  fx.DrawLayer(1);        // nothing reads a deleted record
  EXPECT_FALSE(g->alive);
  EXPECT_NE(FindParticleConfig("smoke_puff"), nullptr);
}
}  // namespace

namespace {
// Groups come from a fixed pool: a busy battle reuses finished groups by name, a full
// pool makes room from a finished group of another name, and with every group playing
// the request is dropped instead of allocating past the pool.
TEST_F(ParticleSystemTest, GroupsComeFromAFixedPoolAndAFullPoolDropsTheRequest) {
  GUI_BS_EffectsManager& fx = GUI_BS_EffectsManager::Instance();
  // Both the manager and the lists start empty, so the count below measures only this test's
  // groups.
  fx.Clear();
  ParticleGroupsClearLists();
  ASSERT_EQ(ParticleGroupCount(), 0);
  std::vector<GUI_ParticleEmmiterGroup*> playing;
  // Filling the pool with two names alternating lets the steps below reuse one name and replace
  // the other.
  for (int i = 0; i < kMaxParticleGroups; ++i) {
    GUI_ParticleEmmiterGroup* g = ObtainParticleGroup(i % 2 ? "blast" : "dust", 10.0f, 10.0f, 0, 0);
    ASSERT_NE(g, nullptr) << "group " << i << " fits the pool";
    fx.Add(g);
    playing.push_back(g);
  }
  EXPECT_EQ(ParticleGroupCount(), kMaxParticleGroups);

  struct Step {
    const char* what;
    int finish;        // index of a group that stops playing first (-1: none)
    const char* name;  // the request
    bool served, reused;
  } steps[] = {
      {"every group playing: dropped", -1, "dust", false, false},
      {"a finished group of that name restarts", 3, "blast", true, true},
      {"a finished group of another name makes way", 4, "blast", true, false},
      {"nothing finished again: dropped", -1, "sparks", false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    GUI_ParticleEmmiterGroup* finished = s.finish >= 0 ? playing[size_t(s.finish)] : nullptr;
    // A restart keeps this mark and a new group lacks it. The address cannot tell them
    // apart: a freed group's memory may come straight back for the new one.
    constexpr float kMark = 123.0f;
    if (finished) {
      // The mark survives a restart of this group, so a served group carrying it was reused and
      // not made fresh.
      finished->visibleRadius = kMark;
      finished->alive = false;
      // Culling moves the finished group to the idle list before the request is made.
      ParticleGroupsCull();
    }
    GUI_ParticleEmmiterGroup* g = ObtainParticleGroup(s.name, 50.0f, 60.0f, 0, 0);
    EXPECT_EQ(g != nullptr, s.served);
    // Whether a request is served, reused or dropped, the count stays at the pool's size;
    // replacing a group frees one and makes one.
    EXPECT_EQ(ParticleGroupCount(), kMaxParticleGroups) << "the pool never grows";
    if (!g) continue;
    EXPECT_EQ(g->visibleRadius == kMark, s.reused);
    if (s.reused) {
      EXPECT_EQ(g, finished);
    }
    EXPECT_EQ(g->name, s.name);
    EXPECT_FLOAT_EQ(g->x, 50.0f);
    EXPECT_TRUE(IdleParticleGroups().empty());
    // Only served requests reach this line, and in the table each served request that does not
    // reuse a group has a finish index. The freed group's slot in playing is therefore given to
    // its replacement, so later steps index a live group.
    if (!s.reused) playing[size_t(s.finish)] = g;  // the finished one was freed
    fx.Add(g);
  }
  fx.Clear();
  // Clearing the manager and then the lists frees every group, bringing the count back to zero.
  ParticleGroupsClearLists();
  EXPECT_EQ(ParticleGroupCount(), 0) << "every group freed with the battle";
}
}  // namespace
