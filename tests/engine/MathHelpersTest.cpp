/*
 * Checks angle, geometry and number-formatting helpers against tables of cases, and each loop
 * wraps its row in SCOPED_TRACE so a failure names its inputs. Angles are in degrees. The tests
 * pin several rules: results wrap into [0, 360), a turn takes the shorter way, and a heading is 0
 * toward negative y and 90 toward positive x. They also pin ray-circle hit points and comma
 * grouping of ints down to INT_MIN.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/MathHelpers.h"

namespace {

TEST(Angles, TurnTowardsAngle) {
  struct Case {
    // Each row is one call. If the step reaches the target, the target itself comes back: going
    // from 350 to 10 by 30 covers the 20-degree gap and gives 10, not 20.
    float current, target, step, expected;
  } cases[] = {
      {350, 10, 30, 10},  // the step covers the 20-degree gap
      {350, 10, 5, 355},  // turns up through 360 toward 10
      {355, 10, 10, 5},   // crosses 360 and wraps
      {10, 350, 5, 5},    // the short way is anticlockwise
      {5, 300, 10, 355},  // anticlockwise below 0 wraps
      {0, 180, 10, 350},  // exactly opposite: the step is subtracted
      {90, 100, 20, 100}, {90, 90, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " -> " << c.target << " by " << c.step);
    // The 1e-4 tolerance allows for float subtraction in wrapped results such as 5 - 10 giving
    // 355.
    EXPECT_NEAR(TurnTowardsAngle(c.current, c.target, c.step), c.expected, 1e-4);
  }
}

TEST(Angles, DifferenceAndTurnDirection) {
  struct Case {
    float a, b, difference;
    bool positive;  // a -> b is shorter clockwise
  } cases[] = {
      {10, 350, 20, false}, {350, 10, 20, true}, {0, 180, 180, false},
      {90, 90, 0, true},    {0, 179, 179, true}, {270, 90, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    // AngleDifference is the unsigned shorter gap, so 10 and 350 differ by 20, not 340. At exactly
    // 180 apart the turn is reported as not positive, which matches TurnTowardsAngle subtracting
    // the step for opposite angles.
    EXPECT_FLOAT_EQ(AngleDifference(c.a, c.b), c.difference);
    EXPECT_EQ(IsTurnPositive(c.a, c.b), c.positive);
  }
}

TEST(Angles, HeadingDegrees) {
  struct Case {
    float dx, dy, expected;
  } cases[] = {
      {1, 0, 90}, {0, 1, 180}, {-1, 0, 270}, {0, -1, 0}, {0, 0, 90}, {5, -5, 45}, {-3, 3, 225},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.dx << ", " << c.dy << ")");
    // The offsets start from the arbitrary point (100, 200), so only the direction counts. A zero
    // offset gives 90, the same heading as pointing along positive x.
    const float h = HeadingDegrees(100, 200, 100 + c.dx, 200 + c.dy);
    EXPECT_NEAR(h, c.expected, 1e-3);
    EXPECT_GE(h, 0.0f);
    EXPECT_LT(h, 360.0f);
  }
  // The 3-4-5 right triangle gives an exact float result.
  EXPECT_FLOAT_EQ(Distance(0, 0, 3, 4), 5.0f);
}

// A heading or turn a hair below 0 rounds to exactly 360 once wrapped; per-degree
// tables are indexed with these angles, so every result must stay in [0, 360).
TEST(Angles, ResultsNeverReachAFullTurn) {
  struct Case {
    const char* what;
    float angle;
  } cases[] = {
      {"heading just left of straight up", HeadingDegrees(0, 0, -3e-7f, -1)},
      {"heading just left of straight up, further", HeadingDegrees(0, 0, -4e-7f, -1)},
      {"turn a hair below zero", TurnTowardsAngle(5e-7f, 300, 1e-6f)},
      {"turn a hair below zero, further", TurnTowardsAngle(1.5e-6f, 300, 3e-6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_GE(c.angle, 0.0f);
    EXPECT_LT(c.angle, 360.0f);
    // A difference from 0 below 1e-3 puts each result just above 0 or just below 360. Together
    // with the range checks, this shows none of them came out as the full-turn value 360.
    EXPECT_LT(AngleDifference(c.angle, 0.0f), 1e-3f);
  }
}

TEST(Geometry, RayCircleIntersection) {
  struct Case {
    const char* what;
    float sx, sy, ex, ey;
    bool hit;
    float x, y;
  } cases[] = {
      {"from outside", -20, 0, 20, 0, true, -10, 0},
      {"circle behind the start", 20, 0, 100, 0, true, -10, 0},  // t is negative
      {"from inside", 0, 0, 1, 0, true, -10, 0},
      {"tangent", -20, 10, 20, 10, true, 0, 10},
      {"miss", -20, 11, 20, 11, false, 0, 0},
      {"zero length", 3, 3, 3, 3, false, 0, 0},
  };
  // In every hit row the expected point is the crossing with the smaller line parameter, even when
  // it lies behind the start. From (0, 0) heading along +x, the answer is (-10, 0), not (10, 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // p starts at an unrelated value and is only checked on a hit, so a miss may leave it
    // untouched.
    Vec2f p{123, 456};
    EXPECT_EQ(RayCircleIntersection(&p, 10, 0, 0, c.sx, c.sy, c.ex, c.ey), c.hit);
    if (c.hit) {
      EXPECT_NEAR(p.x, c.x, 1e-3);
      EXPECT_NEAR(p.y, c.y, 1e-2);
    }
  }
}

TEST(Formatting, FormatThousands) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {10000, "10,000"},
      {100000, "100,000"},
      {1000000, "1,000,000"},
      {1234567, "1,234,567"},
      {1000000000, "1,000,000,000"},
      {INT_MAX, "2,147,483,647"},
      {-1, "-1"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-1234567, "-1,234,567"},
      {INT_MIN, "-2,147,483,648"},
  };
  // INT_MIN has magnitude 2,147,483,648, one more than INT_MAX, so this row covers a value whose
  // negation does not fit in an int.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatThousands(c.value), c.text);
  }
}

}  // namespace
