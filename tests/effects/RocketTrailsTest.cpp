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

// A frame steps only the puffs laid last that may still live. Whether the ring has
// wrapped or not, every living puff still ages each frame, each dead one is left alone,
// and the trail is free once the last has died.
TEST_F(RocketTrailsTest, EveryLivingPuffAgesEachFrameWhereverTheRingHasWrapped) {
  struct Case {
    const char* what;
    int frames;  // a puff laid each frame
    float ms;
  } cases[] = {{"short", 30, 10.0f},
               {"the oldest gone", 380, 10.0f},  // slots 30 to 379 live
               {"wrapped", 440, 10.0f},          // slots 90 to 399 and 0 to 39 live
               {"the whole ring", 450, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_Missile missile;
    missile.alive = true;
    missile.x = missile.y = 1000.0f;
    GUI_BS_RocketTrail trail;
    trail.Start(&missile);
    for (int i = 0; i < c.frames; ++i) {
      trail.Advance(2.81f - trail.accumulator);
      trail.Draw(c.ms);
    }
    ASSERT_TRUE(trail.inUse);
    std::vector<float> ages(GUI_BS_RocketTrail::kPuffs);
    std::vector<bool> living(GUI_BS_RocketTrail::kPuffs);
    for (int i = 0; i < GUI_BS_RocketTrail::kPuffs; ++i) {
      ages[size_t(i)] = trail.puffs[size_t(i)].age;
      living[size_t(i)] = trail.puffs[size_t(i)].alive;
    }
    const int expectedLiving =
        std::min(c.frames, std::min(GUI_BS_RocketTrail::kPuffs, int(SmokePuff::kLifeMs / c.ms)));
    EXPECT_EQ(trail.LivePuffs(), expectedLiving);
    trail.Draw(16.0f);
    for (int i = 0; i < GUI_BS_RocketTrail::kPuffs; ++i)
      EXPECT_EQ(trail.puffs[size_t(i)].age, ages[size_t(i)] + (living[size_t(i)] ? 16.0f : 0.0f))
          << "slot " << i;
    trail.Draw(SmokePuff::kLifeMs);
    EXPECT_EQ(trail.LivePuffs(), 0);
    EXPECT_FALSE(trail.inUse) << "free once the last puff has died";
  }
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

// Out beyond the default zoom a trail is drawn as a band through its drawn puffs (one of
// every 2, 4 or 8 laid: more as they grow, fewer as the zoom nears the default), one quad
// for each straight stretch over which it widens by less than a third, the same each
// frame, each piece starting on the edge where the one before it ends, through the middle
// of the puffs each drawn puff stands for, as wide as they are and at least as opaque,
// from the oldest drawn puff to the newest laid; every zoom from the default in draws
// every puff whole as it always was. Which puffs are drawn follows the order they were
// laid, also once the ring of slots has come round.
TEST_F(RocketTrailsTest, FarOutATrailIsDrawnAsABandOfStraightPieces) {
  struct Case {
    float zoom;
    float age;       // ms, when drawn; negative: the newest puff this old, each older 50 ms more
    int stride;      // 0: as each one's age has it
    int moves = 20;  // of 8 units: 20 lay 57 puffs, 160 come round the ring of 400
  } cases[] = {
      // The default zoom and nearer: every puff.
      {1.0f, 300.0f, 1},
      {1.0f, 3300.0f, 1},
      {2.0f, 2500.0f, 1},
      // Young small puffs are thinned too; grown ones more.
      {0.653f, 0.0f, 4},
      {0.653f, 300.0f, 4},
      {0.653f, 1200.0f, 4},
      {0.653f, 2500.0f, 8},
      {0.5f, 300.0f, 4},
      // Near the default zoom a group spans no more than 16 pixels.
      {0.95f, 2500.0f, 4},
      // Round the ring of slots.
      {0.4f, 3300.0f, 8, 160},
      {0.4f, 300.0f, 4, 160},
      // Young at the missile, old behind it: the puffs drawn for 8 give way to those drawn
      // for 4 with no gap and no piece over another. The ones drawn for 8 are 400 ms
      // apart: one of these has one whose fourth puff on is drawn for 4.
      {0.653f, -200.0f, 0},
      {0.653f, -400.0f, 0},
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
    trail->laid = 5;  // as the missile before left the pooled trail: its first puff is drawn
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
    // The puffs that stand for the others: every stride-th laid, counted from the first
    // (the slot's latest puff: the ring holds the last 400 laid).
    auto laidAs = [&](int slot) { return (laid - 1) - ((laid - 1 - slot) % kRing + kRing) % kRing; };
    // The frame ages them 16 ms; it draws them as they stand.
    auto setAges = [&] {
      for (int i = 0; i < kRing; ++i) {
        SmokePuff& p = trail->puffs[size_t(i)];
        const float age = c.age >= 0.0f ? c.age : -c.age + 50.0f * float(laid - 1 - laidAs(i));
        p.age = std::max(0.0f, age - 16.0f);
        p.driftX = p.driftY = 0.0f;
      }
    };
    setAges();
    // Graded ages: the strides the frame gives them, drawn for by those of 4 and of 8.
    std::vector<int> strides(kRing, c.stride);
    if (c.stride == 0) {
      Record([&] { trails().Draw(); });
      setAges();
      int fewest = 8, most = 1;
      for (int i = 0; i < kRing; ++i) {
        const SmokePuff& p = trail->puffs[size_t(i)];
        strides[size_t(i)] = p.stride;
        if (p.alive) fewest = std::min(fewest, p.stride), most = std::max(most, p.stride);
      }
      ASSERT_EQ(fewest, 4);
      ASSERT_EQ(most, 8);
    }
    auto strideOf = [&](int slot) { return strides[size_t(slot)]; };
    int leaders = 0, oldestLeader = laid;
    for (int i = 0; i < kRing; ++i)
      if (trail->puffs[size_t(i)].alive && laidAs(i) % strideOf(i) == 0) {
        ++leaders;
        oldestLeader = std::min(oldestLeader, laidAs(i));
      }
    const GUI_BS_Map& map = GUI_BS_Map::Instance();
    struct Quad {
      float x[4], y[4];  // its corners in world units: the start edge, then the end edge
      float alpha[2];    // at its start and its end
      float MidX(float t) const { return (1 - t) * 0.5f * (x[0] + x[1]) + t * 0.5f * (x[2] + x[3]); }
      float MidY(float t) const { return (1 - t) * 0.5f * (y[0] + y[1]) + t * 0.5f * (y[2] + y[3]); }
      float Width(float t) const {
        return (1 - t) * std::hypot(x[1] - x[0], y[1] - y[0]) + t * std::hypot(x[3] - x[2], y[3] - y[2]);
      }
      // Where a point lies along its middle (0 start, 1 end) and how far off it.
      float Along(float px, float py, float* off) const {
        const float ax = MidX(0), ay = MidY(0), lx = MidX(1) - ax, ly = MidY(1) - ay;
        const float l2 = lx * lx + ly * ly;
        const float t = l2 > 0.0f ? std::clamp(((px - ax) * lx + (py - ay) * ly) / l2, 0.0f, 1.0f) : 0.0f;
        *off = std::hypot(px - MidX(t), py - MidY(t));
        return t;
      }
    };
    auto drawn = [&] {
      std::vector<Quad> quads;
      for (const platform::DrawRecord& d : Record([&] { trails().Draw(); })) {
        if (d.textures[0] != smoke) continue;
        for (int q = 0; q * 6 < d.vertexCount; ++q) {
          Quad quad;
          const int corner[4] = {q * 6, q * 6 + 1, q * 6 + 2, q * 6 + 5};
          for (int k = 0; k < 4; ++k) {
            quad.x[k] = d.X(corner[k]) / map.zoom + map.viewLeft;
            quad.y[k] = d.Y(corner[k]) / map.zoom + map.viewTop;
          }
          quad.alpha[0] = float(d.Colour(corner[0]) >> 24) / 255.0f;
          quad.alpha[1] = float(d.Colour(corner[2]) >> 24) / 255.0f;
          quads.push_back(quad);
        }
      }
      return quads;
    };
    const std::vector<Quad> first = drawn();
    if (c.stride == 1) {
      // Every puff whole: its quad round its own centre, its own size and alpha.
      ASSERT_EQ(int(first.size()), live);
      for (const Quad& q : first) {
        const float cx = 0.25f * (q.x[0] + q.x[1] + q.x[2] + q.x[3]),
                    cy = 0.25f * (q.y[0] + q.y[1] + q.y[2] + q.y[3]);
        const SmokePuff* own = nullptr;
        for (const SmokePuff& p : trail->puffs)
          if (p.alive && std::hypot(p.x - cx, p.y - cy) < 0.5f) own = &p;
        ASSERT_NE(own, nullptr) << "every drawn quad is a live puff's";
        EXPECT_NEAR(q.alpha[0], own->alpha, 1.0f / 255.0f + 1e-4f);
        EXPECT_NEAR(std::hypot(q.x[1] - q.x[0], q.y[1] - q.y[0]), 2.0f * own->HalfSide(), 1e-2f)
            << "drawn its own size";
      }
      continue;
    }
    // The drawn puffs: every stride-th laid, counted from the first (the slot's latest puff:
    // the ring holds the last 400 laid), each standing for those laid after it.
    float narrowest = 1e9f, widest = 0.0f;
    for (int i = 0; i < kRing; ++i) {
      const SmokePuff& p = trail->puffs[size_t(i)];
      if (!p.alive || laidAs(i) % strideOf(i) != 0) continue;
      EXPECT_EQ(p.stride, strideOf(i)) << "slot " << i;
      narrowest = std::min(narrowest, p.bandHalf);
      widest = std::max(widest, p.bandHalf);
    }
    // The trail runs straight: one quad for each stretch over which it widens by less than
    // a third, not one for every drawn puff.
    const int most = 2 + int(std::ceil(std::log(widest / narrowest) / std::log(1.3f)));
    EXPECT_LE(int(first.size()), most) << "of " << leaders << " drawn puffs";
    EXPECT_LT(int(first.size()), leaders);
    // Each drawn puff lies down the band's middle, the band as wide there as the puffs it
    // stands for (their root mean square, give or take a quarter) and at least as opaque.
    for (int i = 0; i < kRing; ++i) {
      const SmokePuff& p = trail->puffs[size_t(i)];
      if (!p.alive || laidAs(i) % strideOf(i) != 0) continue;
      float squares = 0.0f;
      int members = 0;
      for (; members < strideOf(i) && laidAs(i) + members <= laid - 1; ++members) {
        const int slot = (i + members) % kRing;
        if (members > 0 && laidAs(slot) % strideOf(slot) == 0) break;  // drawn itself
        squares += trail->puffs[size_t(slot)].HalfSide() * trail->puffs[size_t(slot)].HalfSide();
      }
      const float side = 2.0f * std::sqrt(squares / float(members));
      const Quad* on = nullptr;
      float t = 0.0f, best = 1e9f;
      for (const Quad& q : first) {
        float off;
        const float along = q.Along(p.bandX, p.bandY, &off);
        if (off < best) best = off, on = &q, t = along;
      }
      ASSERT_NE(on, nullptr);
      EXPECT_LT(best, 0.35f * p.bandHalf + 1.0f / map.zoom) << "slot " << i << " off the band";
      EXPECT_GE(on->Width(t), 0.8f * side - 2.0f / map.zoom) << "slot " << i;
      EXPECT_LE(on->Width(t), 1.5f * side + 2.0f / map.zoom) << "slot " << i;
      EXPECT_GE((1 - t) * on->alpha[0] + t * on->alpha[1], p.alpha - 0.03f - 2.0f / 255.0f) << "slot " << i;
    }
    // The band reaches from the oldest drawn puff to the newest laid.
    const SmokePuff& newest = trail->puffs[size_t((trail->next + kRing - 1) % kRing)];
    const SmokePuff* oldest = nullptr;
    for (int i = 0; i < kRing; ++i)
      if (trail->puffs[size_t(i)].alive && laidAs(i) == oldestLeader) oldest = &trail->puffs[size_t(i)];
    ASSERT_NE(oldest, nullptr);
    for (const SmokePuff* end : {oldest, &newest}) {
      float nearest = 1e9f;
      for (const Quad& q : first) {
        float off;
        q.Along(end->x, end->y, &off);
        nearest = std::min(nearest, off);
      }
      EXPECT_LT(nearest, 0.5f * end->HalfSide() + 1.0f / map.zoom) << "an end of the trail left out";
    }
    // Each piece starts on the edge where the one before it ends.
    int joined = 0;
    for (const Quad& piece : first)
      for (const Quad& other : first)
        if (std::hypot(other.x[0] - piece.x[2], other.y[0] - piece.y[2]) < 1e-2f &&
            std::hypot(other.x[1] - piece.x[3], other.y[1] - piece.y[3]) < 1e-2f) {
          ++joined;
          break;
        }
    EXPECT_EQ(joined, int(first.size()) - 1) << "every piece but the newest meets the next";
    // The same ages again: the next frame draws the same band.
    setAges();
    const std::vector<Quad> second = drawn();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_LT(std::hypot(second[i].x[k] - first[i].x[k], second[i].y[k] - first[i].y[k]), 1e-3f)
            << "the next frame draws the same band";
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
