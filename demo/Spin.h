// The arithmetic of the spheres demonstration: how a drag sets the spin, how
// friction takes it away again, and how the wheel sizes the window. Kept
// apart from the classes so that it can be checked without a window.
#pragma once

#include "sys/units.h"

namespace demo {

// Rates whose magnitude falls below this stop altogether (radians/second).
constexpr double restingRate = 0.0001;

// The seconds a spin step covers: the time since the previous step, or 0 for
// the very first step, when there is no previous one.
double SpinInterval(double now, double lastCycle);

// The share of its rate a spin loses in a step of dt seconds (all of it from
// three seconds on); a clock that went backwards takes nothing.
double Friction(double dt);

// The rate left after friction: it keeps its sign, never crosses zero, and
// comes to rest below `restingRate`.
double Decay(double rate, double friction);

// The spin rate a drag of `pixels` adds: 4 degrees per second per pixel,
// whatever the time between pointer moves (radians per second).
double DragRate(int pixels);

// The window's new side for a wheel notch up (grow by a tenth) or down
// (shrink by the inverse), truncated to whole pixels.
int WheelSide(int side, bool up);

// Where a square of `side` goes to keep the centre of the box (x, y, w, h),
// every half truncated as integer division does.
ovrin::sys::Point CentredSquare(int x, int y, int w, int h, int side);

}  // namespace demo
