// Rocket trails: a puff every 2.8 units along the missile, 400 per trail in a ring,
// trails handed to the next missile once their last puff has gone; shock waves: an
// additive ring that is brightest half way and slows as it grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/MissileLauncher.h"
#include "effects/RocketTrails.h"
#include "effects/WorldEffectsFixture.h"
#include "engine/D3DEngine.h"
#include "engine/Textures.h"

namespace {

class RocketTrailsTest : public explosions_test::WorldEffectsTest {
 protected:
  GUI_BS_RocketTrailManager& trails() { return GUI_BS_RocketTrailManager::Instance(); }
};

TEST_F(RocketTrailsTest, PuffsArePlacedEvery28UnitsAndTheRemainderIsKept) {
  struct Case {
    std::vector<float> moves;
    int puffs;
    float kept;
  } cases[] = {
      {{10.0f}, 3, 1.6f},             // 2.8, 5.6 and 8.4
      {{2.8f}, 0, 2.8f},              // not above 2.8: nothing yet
      {{2.0f, 2.0f}, 1, 1.2f},        // the accumulated 4.0 places one
      {{1.0f, 1.0f, 1.0f}, 1, 0.2f},  // 3.0 places one at 2.8
      {{0.0f}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SIM_Missile missile;
    missile.alive = true;
    missile.heading = 90.0f;  // east
    missile.x = 100.0f;
    missile.y = 200.0f;
    GUI_BS_RocketTrail trail;
    trail.Start(&missile);
    for (float d : c.moves) {
      trail.Advance(d);
      missile.x += d;
    }
    EXPECT_EQ(trail.LivePuffs(), c.puffs);
    EXPECT_NEAR(trail.accumulator, c.kept, 1e-4f);
    if (c.puffs > 0 && c.moves.size() == 1) {
      EXPECT_NEAR(trail.puffs[0].x, 102.8f, 1e-3f) << "the first puff 2.8 units along the heading";
      EXPECT_NEAR(trail.puffs[0].y, 200.0f, 1e-3f);
      EXPECT_FALSE(trail.waitingForFirstPuff);
    }
  }
}

TEST_F(RocketTrailsTest, The401stPuffOverwritesTheOldestSlot) {
  SIM_Missile missile;
  missile.alive = true;
  GUI_BS_RocketTrail trail;
  trail.Start(&missile);
  // Each move brings the accumulator just over 2.8: one puff apiece.
  for (int i = 0; i < 400; ++i) trail.Advance(2.81f - trail.accumulator);
  EXPECT_EQ(trail.next, 0);
  EXPECT_EQ(trail.LivePuffs(), 400);
  trail.puffs[0].age = 1234.0f;
  trail.Advance(2.81f - trail.accumulator);
  EXPECT_EQ(trail.next, 1);
  EXPECT_EQ(trail.puffs[0].age, 0.0f) << "the oldest slot was started again";
}

TEST_F(RocketTrailsTest, ATrailFollowsItsMissileAndIsHandedOutAgainAfterItsLastPuff) {
  SIM_Missile missile;
  missile.alive = true;
  missile.x = missile.y = 1000.0f;
  GUI_BS_RocketTrail* trail = trails().GetFreeTrail();
  trail->Start(&missile);
  EXPECT_EQ(trails().GetFreeTrail(), trails().GetFreeTrail()) << "a second free trail is the same new one";
  ASSERT_EQ(trails().trails.size(), 2u);
  for (int i = 0; i < 10; ++i) {
    missile.y -= 8.0f;
    trail->Advance(8.0f);
  }
  const int puffs = trail->LivePuffs();
  EXPECT_GT(puffs, 20);
  platform::Texture* smoke = FindTexture("smoketrails.dds");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(Quads(Record([&] { trails().Draw(); }), smoke), puffs);
  missile.alive = false;  // the missile is gone; its smoke stays
  int frames = 0;
  while (trail->inUse && frames < 400) {
    Record([&] { trails().Draw(); });
    ++frames;
  }
  EXPECT_FALSE(trail->inUse);
  EXPECT_NEAR(frames * 16.0f, SmokePuff::kLifeMs, 32.0f) << "free once the last puff has lived 3500 ms";
  EXPECT_EQ(trails().GetFreeTrail(), trails().trails[0].get()) << "the freed trail is handed out first";
}

// Out beyond the default zoom a trail draws one puff for every 2, 4 or 8 laid (more as
// they grow, fewer as the zoom nears the default), the same ones each frame, each
// stretched along the trail until it reaches the next one drawn and at least as opaque
// as the ones it stands for; every zoom from the default in draws every puff as it
// always was. Which puffs are drawn follows the order they were laid, also once the
// ring of slots has come round.
TEST_F(RocketTrailsTest, FarOutATrailDrawsOnePuffForSeveralStretchedAlongIt) {
  struct Case {
    float zoom;
    float age;  // ms, when drawn
    int stride;
    int moves = 20;  // of 8 units: 20 lay 57 puffs, 160 come round the ring of 400
  } cases[] = {
      // The default zoom and nearer: every puff.
      {1.0f, 300.0f, 1},
      {1.0f, 3300.0f, 1},
      {2.0f, 2500.0f, 1},
      // Young small puffs are thinned too; grown ones more.
      {0.653f, 300.0f, 4},
      {0.653f, 1200.0f, 4},
      {0.653f, 2500.0f, 8},
      {0.5f, 300.0f, 4},
      // Near the default zoom a group spans no more than 16 pixels.
      {0.95f, 2500.0f, 4},
      // Round the ring of slots.
      {0.4f, 3300.0f, 8, 160},
      {0.4f, 300.0f, 4, 160},
  };
  platform::Texture* smoke = FindTexture("smoketrails.dds");
  ASSERT_NE(smoke, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", age " << c.age << ", moves " << c.moves);
    trails().Clear();
    View(c.zoom, 1000.0f, 1000.0f - 4.0f * float(c.moves));  // the whole trail in view
    SIM_Missile missile;
    missile.alive = true;
    missile.x = missile.y = 1000.0f;
    GUI_BS_RocketTrail* trail = trails().GetFreeTrail();
    trail->Start(&missile);
    constexpr int kRing = GUI_BS_RocketTrail::kPuffs;
    int laid = 0;
    for (int i = 0; i < c.moves; ++i) {
      missile.y -= 8.0f;
      const int before = trail->next;
      trail->Advance(8.0f);
      laid += (trail->next - before + kRing) % kRing;
    }
    const int live = trail->LivePuffs();
    ASSERT_GT(live, 40);
    ASSERT_EQ(live, std::min(laid, kRing));
    for (SmokePuff& p : trail->puffs) p.age = c.age - 16.0f;  // the frame ages them 16 ms
    // The puffs that stand for the others: every stride-th laid, counted from the first
    // (the slot's latest puff: the ring holds the last 400 laid).
    auto laidAs = [&](int slot) { return (laid - 1) - ((laid - 1 - slot) % kRing + kRing) % kRing; };
    int leaders = 0;
    for (int i = 0; i < kRing; ++i) leaders += trail->puffs[size_t(i)].alive && laidAs(i) % c.stride == 0;
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    // Which slots a frame drew, found by the centres of the quads it sent: a puff drawn
    // for others lies half way along them.
    auto drawnSlots = [&] {
      std::vector<int> slots;
      const auto& draws = Record([&] { trails().Draw(); });
      for (const platform::DrawRecord& d : draws) {
        if (d.textures[0] != smoke) continue;
        for (int q = 0; q * 6 < d.vertexCount; ++q) {
          float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
          for (int k = q * 6; k < q * 6 + 6; ++k) {
            x0 = std::min(x0, d.X(k)), x1 = std::max(x1, d.X(k));
            y0 = std::min(y0, d.Y(k)), y1 = std::max(y1, d.Y(k));
          }
          const float cx = 0.5f * (x0 + x1) / map.zoom + map.viewLeft;
          const float cy = 0.5f * (y0 + y1) / map.zoom + map.viewTop;
          int best = -1;
          float nearest = 0.5f;
          for (int i = 0; i < GUI_BS_RocketTrail::kPuffs; ++i) {
            const SmokePuff& p = trail->puffs[size_t(i)];
            const float mx = p.x + 0.5f * (c.stride > 1 ? p.spanX : 0.0f);
            const float my = p.y + 0.5f * (c.stride > 1 ? p.spanY : 0.0f);
            if (p.alive && std::hypot(mx - cx, my - cy) < nearest) {
              nearest = std::hypot(mx - cx, my - cy);
              best = i;
            }
          }
          slots.push_back(best);
          const float drawnAlpha = float(d.Colour(q * 6) >> 24) / 255.0f;
          const float a = trail->puffs[0].alpha;
          if (c.stride == 1) {
            EXPECT_NEAR(drawnAlpha, a, 1.0f / 255.0f + 1e-4f);
            EXPECT_NEAR(y1 - y0, 2.0f * trail->puffs[size_t(std::max(best, 0))].HalfSide() * map.zoom * 1.42f,
                        2.0f * 9.0f * map.zoom)
                << "drawn its own size";
          } else {
            // It holds the smoke of the puffs it stands for: its alpha over its quad's
            // area at least that of theirs (less where theirs would overlap opaque).
            if (best >= 0) {
              float theirs = 0.0f;
              int members = 0;
              for (int j = 0; j < c.stride && laidAs(best) + j <= laid - 1; ++j, ++members) {
                const float w = trail->puffs[size_t((best + j) % kRing)].HalfSide() * map.zoom;
                theirs += a * 4.0f * w * w;
              }
              float area = 0.0f;
              for (int t = q * 6; t < q * 6 + 6; t += 3)
                area += 0.5f * std::abs((d.X(t + 1) - d.X(t)) * (d.Y(t + 2) - d.Y(t)) -
                                        (d.Y(t + 1) - d.Y(t)) * (d.X(t + 2) - d.X(t)));
              EXPECT_GE(drawnAlpha * area, 0.75f * theirs) << "slot " << best << ", " << members << " puffs";
            }
            // The trail runs north: a drawn puff's core (half its side) reaches the next
            // drawn one's, `stride` puffs on, unless it is the newest.
            if (best >= 0 && laidAs(best) + c.stride <= laid - 1) {
              const float core = 0.5f * (y1 - y0) / map.zoom;
              EXPECT_GE(core, float(c.stride) * GUI_BS_RocketTrail::kSpacing * 0.7f) << "slot " << best;
            }
          }
        }
      }
      return slots;
    };
    const std::vector<int> first = drawnSlots();
    EXPECT_EQ(int(first.size()), c.stride == 1 ? live : leaders);
    for (int slot : first) {
      ASSERT_GE(slot, 0) << "every drawn quad is a live puff";
      EXPECT_EQ(laidAs(slot) % c.stride, 0) << "slot " << slot;
    }
    EXPECT_EQ(drawnSlots(), first) << "the next frame draws the same puffs";
  }
}

TEST_F(RocketTrailsTest, PuffsFadeAfterOneSecondAndTripleInSize) {
  SmokePuff puff;
  GVertex quad[4];
  puff.quad = quad;
  puff.Start(1000.0f, 1000.0f);
  puff.driftX = puff.driftY = 0.0f;
  puff.angle = 0.0f;
  puff.size = 3.0f;
  struct Step {
    float to;
    float alpha;
    float halfSide;
  } steps[] = {{500.0f, 1.0f, 3.0f * (1.0f + 2.0f * 500.0f / 3500.0f)},
               {1000.0f, 1.0f, 3.0f * (1.0f + 2.0f * 1000.0f / 3500.0f)},
               {2250.0f, 0.5f, 3.0f * (1.0f + 2.0f * 2250.0f / 3500.0f)},
               {3500.0f, 0.0f, 9.0f}};
  for (const Step& s : steps) {
    puff.Update(s.to - puff.age);
    EXPECT_NEAR(puff.alpha, s.alpha, 1e-3f) << s.to;
    EXPECT_NEAR(quad[1].x - quad[0].x, 2.0f * s.halfSide, 1e-2f) << s.to;
  }
  puff.Update(1.0f);
  EXPECT_FALSE(puff.alive);
}

TEST_F(RocketTrailsTest, ShockWaveIsBrightestHalfWayAndEndsShortOfItsRadius) {
  GUI_BS_ShockWave wave(100.0f, 500.0f, "unit_placed.dds", 1000.0f, 1000.0f);
  EXPECT_FALSE(wave.Step(16.0f)) << "the first frame only starts it";
  EXPECT_TRUE(wave.started);
  float brightestAt = 0.0f, brightest = -1.0f;
  while (wave.Step(10.0f)) {
    if (wave.alpha > brightest) {
      brightest = wave.alpha;
      brightestAt = wave.clock;
    }
  }
  EXPECT_FALSE(wave.alive);
  EXPECT_TRUE(wave.IsFinished());
  EXPECT_NEAR(brightestAt, 250.0f, 10.0f);
  EXPECT_GT(wave.size, 60.0f);
  EXPECT_LT(wave.size, 100.0f) << "the growth slows: the full radius is never reached";
  GUI_BS_ShockWave zero(50.0f, 0.0f, "unit_placed.dds", 0.0f, 0.0f);
  zero.Step(16.0f);
  EXPECT_FALSE(zero.Step(16.0f));
  EXPECT_TRUE(zero.IsFinished()) << "a zero duration ends at once";
}

TEST_F(RocketTrailsTest, ShockWaveDrawsOneAdditiveBatchAndLeavesNormalBlending) {
  GUI_BS_ShockWave::Spawn(100.0f, 500.0f, "unit_placed.dds", 1000.0f, 1000.0f);
  GUI_BS_EffectsManager& effects = GUI_BS_EffectsManager::Instance();
  ASSERT_EQ(effects.layerLists[1].size(), 1u);
  Record([&] { effects.DrawLayer(1); });  // starts
  const auto& draws = Record([&] { effects.DrawLayer(1); });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Quads(draws), 4);
  EXPECT_EQ(draws[0].destBlend, 2u) << "additive: destination ONE";
  int frames = 0;
  while (!effects.allEffects.empty() && frames++ < 100) Record([&] { effects.DrawLayer(1); });
  EXPECT_TRUE(effects.allEffects.empty()) << "deleted once finished";
}

}  // namespace
