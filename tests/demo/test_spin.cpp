// The demonstration's spin, friction and wheel arithmetic.
#include "demo/Spin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double degree = 3.141592653589793 / 180;

TEST(Spin, TheFirstStepCoversNoTimeAndTakesNothing) {
  EXPECT_EQ(demo::SpinInterval(12.5, 0), 0);
  EXPECT_EQ(demo::Friction(demo::SpinInterval(12.5, 0)), 0);
  EXPECT_EQ(demo::Decay(0.7, demo::Friction(0)), 0.7);
  EXPECT_DOUBLE_EQ(demo::SpinInterval(12.5, 12.0), 0.5);
}

TEST(Spin, ADragAddsFourDegreesPerSecondPerPixel) {
  struct Case {
    int pixels;
    double degreesPerSecond;
  };
  const Case cases[] = {{10, 40}, {-10, -40}, {1, 4}, {0, 0}, {-250, -1000}};
  for (const Case& c : cases)
    EXPECT_NEAR(demo::DragRate(c.pixels), c.degreesPerSecond * degree, 1e-12) << c.pixels;
}

TEST(Spin, FrictionSlowsARateTowardZeroWithoutCrossingIt) {
  struct Case {
    double rate;
    double dt;
    double after;
  };
  const Case cases[] = {
      {0.00015, 1.5, 0},          // 0.000075 is below the resting rate
      {0.3, 1.5, 0.15},           // half of it in half of three seconds
      {-0.3, 1.5, -0.15},         // negative rates come up from below
      {2.0, 3.0, 0},              // three seconds take all
      {-2.0, 7.5, 0},             // more than three never turns the sign
      {2.0, 6.0, 0},
      {0.5, -1.0, 0.5},           // a clock that ran back takes nothing
      {0.0003, 0.03, 0.000297},
      {-0.0001, 0.0, -0.0001},    // at the resting rate it still turns
  };
  for (const Case& c : cases)
    EXPECT_NEAR(demo::Decay(c.rate, demo::Friction(c.dt)), c.after, 1e-15)
        << c.rate << " over " << c.dt;
}

TEST(Spin, SmallRatesDieAwayInABoundedNumberOfSteps) {
  // Forty degrees per second, stepped every 14 ms as the timer wakes the loop.
  double rate = demo::DragRate(10);
  int steps = 0;
  while (rate != 0 && steps < 10000) {
    double before = rate;
    rate = demo::Decay(rate, demo::Friction(0.014));
    EXPECT_LT(rate, before);
    EXPECT_GE(rate, 0);
    ++steps;
  }
  EXPECT_EQ(rate, 0);
  EXPECT_LT(steps * 0.014, 60.0);  // dies out within a minute
}

TEST(Wheel, ANotchSizesTheWindowAboutItsCentre) {
  struct Case {
    int side;
    bool up;
    int after;
    int x, y;  // new position of a window at (300, 200)
  };
  const Case cases[] = {
      {400, true, 440, 280, 180},
      {400, false, 363, 319, 219},
      {363, true, 399, 282, 182},  // 399.3 truncated; halves 181 and 199
      {1, false, 0, 300, 200},
      {0, true, 0, 300, 200},
  };
  for (const Case& c : cases) {
    int side = demo::WheelSide(c.side, c.up);
    EXPECT_EQ(side, c.after) << c.side;
    ovrin::sys::Point at = demo::CentredSquare(300, 200, c.side, c.side, side);
    EXPECT_EQ(at.x, c.x) << c.side;
    EXPECT_EQ(at.y, c.y) << c.side;
  }
}

}  // namespace
