#include "demo/Spin.h"

#include <cmath>

namespace demo {

namespace {

// A drag is read as if each pointer move took this long, so that the rate
// depends on the distance moved and not on the speed of the pointer.
constexpr double dragStep = 0.01;
constexpr double degreesPerPixelStep = 0.04;
constexpr double wheelGrowth = 1.1;
constexpr double wheelShrink = 0.9090909090909091;

}  // namespace

double SpinInterval(double now, double lastCycle) { return lastCycle ? now - lastCycle : 0; }

double Friction(double dt) { return dt >= 0 ? dt / 3 : 0; }

double Decay(double rate, double friction) {
  double magnitude = std::fabs(rate);
  magnitude -= magnitude * friction;
  if (magnitude < restingRate) return 0;
  return rate < 0 ? -magnitude : magnitude;
}

double DragRate(int pixels) {
  return ovrin::sys::DegreesToRadians(pixels * degreesPerPixelStep / dragStep);
}

int WheelSide(int side, bool up) {
  return static_cast<int>(side * (up ? wheelGrowth : wheelShrink));
}

ovrin::sys::Point CentredSquare(int x, int y, int w, int h, int side) {
  return {x + w / 2 - side / 2, y + h / 2 - side / 2};
}

}  // namespace demo
