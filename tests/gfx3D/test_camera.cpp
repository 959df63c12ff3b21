// Cameras: focal lengths and planes from a viewport, the placement rules,
// gliding, projection both ways and the visibility test.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx3D/Camera.h"
#include "gfx3D/Object.h"
#include "tests/support/scene_fixture.h"

using namespace ovrin::gfx3D;
using ovrin::test::ExpectNear;

namespace {

constexpr double pi = 3.141592653589793;

// Each test gets a new camera that still has the values checked in ConstructorDefaults. The
// expected numbers of later tests build on them, above all fov = π/2, zMin = 5 and zMax = 10000.
class CameraTest : public ovrin::test::SceneFixture {
 protected:
  Camera* camera = nullptr;

  void SetUp() override {
    SceneFixture::SetUp();
    camera = MakeCamera();
  }
};

TEST_F(CameraTest, ConstructorDefaults) {
  EXPECT_EQ(camera->type, fixedCamera);
  EXPECT_EQ(camera->fovDirection, widest);
  EXPECT_DOUBLE_EQ(camera->fov, pi / 2);
  EXPECT_FLOAT_EQ(camera->zMin, 5);
  EXPECT_FLOAT_EQ(camera->zMax, 10000);
  EXPECT_EQ(camera->orientation.w, 1);
  EXPECT_TRUE(camera->needUpdate);
}

TEST_F(CameraTest, SetupOf400By300WithQuarterTurnFieldOfView) {
  // The quarter turn applies to the height here: focalY = (300 / 2) / tan 45° = 150, and focalX
  // takes the same 150. The wider axis then sees 2·atan(200 / 150) = 1.85459 radians.
  camera->Setup(400, 300, nullptr);
  EXPECT_FLOAT_EQ(camera->focalX, 150);
  EXPECT_FLOAT_EQ(camera->focalY, 150);
  EXPECT_NEAR(camera->fovX, 1.854590, 1e-6);
  EXPECT_NEAR(camera->fovY, pi / 2, 1e-12);
  EXPECT_EQ(camera->origin.x, 200);
  EXPECT_EQ(camera->origin.y, 150);
  // Side plane normals point into the view. The left edge runs along (−200, 0, 150), or (−0.8, 0,
  // 0.6) at unit length, and (0.6, 0, 0.8) is perpendicular to it on the inner side.
  ExpectNear(camera->viewClippingPlanes[leftPlane].normal, 0.6, 0, 0.8);
  ExpectNear(camera->viewClippingPlanes[rightPlane].normal, -0.6, 0, 0.8);
  ExpectNear(camera->viewClippingPlanes[topPlane].normal, 0, 0.70711, 0.70711);
  ExpectNear(camera->viewClippingPlanes[bottomPlane].normal, 0, -0.70711, 0.70711);
  ExpectNear(camera->viewClippingPlanes[nearPlane].normal, 0, 0, 1);
  // A point is inside when normal·p + d ≥ 0, so d = −5 with normal (0, 0, 1) reads z ≥ 5.
  EXPECT_DOUBLE_EQ(camera->viewClippingPlanes[nearPlane].d, -5);
  EXPECT_DOUBLE_EQ(camera->viewClippingPlanes[farPlane].d, 10000);
}

TEST_F(CameraTest, AxisChosenByDirectionAndAspect) {
  struct Case {
    FovDirection direction;
    float aspectRatio;
    float focalX, focalY;
  };
  // Aspect 0 makes the two focal lengths equal. Aspect 1 in the first row gives both axes the same
  // angle instead: 200 / 200 and 150 / 150 are both tan 45°, so the image is stretched to fit.
  const Case cases[] = {
      {widest, 1, 200, 150},    // 300 < 1 × 400: horizontal
      {widest, 0, 150, 150},    // aspect 0 always takes the vertical branch
      {horizontal, 0, 200, 200},
      {vertical, 0, 150, 150},
  };
  for (const Case& c : cases) {
    camera->fovDirection = c.direction;
    camera->aspectRatio = c.aspectRatio;
    camera->Setup(400, 300, nullptr);
    EXPECT_FLOAT_EQ(camera->focalX, c.focalX) << c.direction << " " << c.aspectRatio;
    EXPECT_FLOAT_EQ(camera->focalY, c.focalY) << c.direction << " " << c.aspectRatio;
  }
}

// A window minimised to nothing must not give infinite or undefined planes.
TEST_F(CameraTest, ZeroSizedViewportGivesFiniteFocalLengthsAndPlanes) {
  for (auto size : {std::pair{0, 0}, std::pair{0, 300}, std::pair{400, 0}, std::pair{1, 1}}) {
    camera->Setup(size.first, size.second, nullptr);
    EXPECT_TRUE(std::isfinite(camera->focalX) && camera->focalX > 0) << size.first;
    EXPECT_TRUE(std::isfinite(camera->focalY) && camera->focalY > 0) << size.second;
    for (const Plane& plane : camera->viewClippingPlanes) {
      EXPECT_TRUE(std::isfinite(plane.a) && std::isfinite(plane.b) && std::isfinite(plane.c));
    }
    // The size is stored as given, zeros included, even though the focal lengths must come out
    // positive. Code that reads width or height still has to expect 0.
    EXPECT_EQ(camera->width, size.first);
    EXPECT_EQ(camera->height, size.second);
  }
}

TEST_F(CameraTest, ProjectAndUnproject) {
  camera->Setup(400, 300, nullptr);
  camera->Update();
  Vector3D point;
  // By hand: x = 200 + 10·150/100 = 215 and y = 150 − 20·150/100 = 120. Depth is not linear in z:
  // 10000·(100 − 5) / (100·(10000 − 5)) = 0.950475, so it runs from 0 at zMin to 1 at zMax.
  EXPECT_TRUE(camera->Project({10, -20, 100}, point));
  ExpectNear(point, 215, 120, 0.950475, 1e-6);
  Vector3D back;
  camera->Unproject(point, back);
  ExpectNear(back, 10, -20, 100, 1e-6);

  // Two kinds of failure behave differently: a point nearer than zMin leaves the output alone,
  // while one outside the viewport is still projected, here to 200 + 1000·1.5 = 1700.
  Vector3D untouched{-1, -1, -1};
  EXPECT_FALSE(camera->Project({0, 0, 4}, untouched));
  ExpectNear(untouched, -1, -1, -1);
  EXPECT_FALSE(camera->Project({1000, 0, 100}, point));  // off the right edge, still written
  EXPECT_NEAR(point.x, 1700, 1e-9);

  ovrin::sys::Point size;
  // A size is scaled without adding the origin: 10·1.5 = 15. The height −21·1.5 = −31.5 becomes
  // −31 in whole pixels, not −32.
  EXPECT_TRUE(camera->ProjectSize({10, -21, 100}, size));
  EXPECT_EQ(size.x, 15);
  EXPECT_EQ(size.y, -31);
}

TEST_F(CameraTest, UpdateReportsOnlyChanges) {
  camera->position = {1, 2, 3};
  camera->Setup(400, 300, nullptr);
  EXPECT_TRUE(camera->Update());
  ExpectNear(camera->cPosition, 1, 2, 3);
  EXPECT_EQ(camera->cOrientation.w, 1);
  EXPECT_FALSE(camera->Update());

  // Kept by value, because the next Update rewrites worldClippingPlanes. The eye starts at z = 3,
  // so d goes from −8 to −18.
  const Plane nearBefore = camera->worldClippingPlanes[nearPlane];
  camera->SetPosition({1, 2, 13});
  EXPECT_TRUE(camera->Update());
  ExpectNear(camera->cPosition, 1, 2, 13);
  EXPECT_EQ(camera->cOrientation.w, 1);
  // The near plane keeps its normal and moves with the eye: z ≥ 13 + 5.
  ExpectNear(camera->worldClippingPlanes[nearPlane].normal, 0, 0, 1);
  EXPECT_NEAR(camera->worldClippingPlanes[nearPlane].d, nearBefore.d - 10, 1e-9);
}

TEST_F(CameraTest, SlerpGlidesInStepsThenStops) {
  camera->Setup(400, 300, nullptr);
  // This Update settles cOrientation at the identity, which is where the glide starts. The new
  // orientation is then set before Slerp is called, as the goal of the glide.
  camera->Update();
  Quaternion yaw;
  yaw.Yaw(1);
  camera->orientation = yaw;
  camera->Slerp(0.4f);
  const Quaternion identity{1, 0, 0, 0};
  // Each Update adds 0.4 to one running fraction, and the third step is cut from 1.2 to 1. The
  // fraction is measured from the start of the glide: taking 0.4 of what remains would give 0.64
  // at the second step and never arrive.
  for (float step : {0.4f, 0.8f, 1.0f}) {
    EXPECT_TRUE(camera->Update());
    Quaternion expected;
    expected.Slerp(identity, yaw, step);
    EXPECT_NEAR(camera->cOrientation.w, expected.w, 1e-9) << step;
    EXPECT_NEAR(camera->cOrientation.y, expected.y, 1e-9) << step;
  }
  EXPECT_FALSE(camera->Update());
}

TEST_F(CameraTest, LookAtTurnsTowardsTheTargetOrTheOrigin) {
  camera->type = lookAt;
  Object* target = MakeObject("target");
  target->transform.position = {10, 0, 10};
  camera->target = target;
  camera->Setup(400, 300, nullptr);
  camera->Update();
  // The target is 45° off +z towards +x. A positive yaw turns +z towards −x, so the angle is −45°:
  // w = cos 22.5° and y = −sin 22.5°.
  EXPECT_NEAR(camera->cOrientation.w, 0.92388, 1e-5);
  EXPECT_NEAR(camera->cOrientation.x, 0, 1e-9);
  EXPECT_NEAR(camera->cOrientation.y, -0.382683, 1e-5);
  EXPECT_NEAR(camera->cOrientation.z, 0, 1e-9);

  // With no target the camera faces the world origin, which from (−10, 0, −10) is the direction
  // (√½, 0, √½).
  camera->target = nullptr;
  camera->position = {-10, 0, -10};
  camera->Update();
  Vector3D forward;
  camera->cOrientation.ToDirection(forward);
  ExpectNear(forward, std::sqrt(0.5), 0, std::sqrt(0.5));
}

TEST_F(CameraTest, PointsVisibleByPairsOfSidePlanes) {
  camera->Setup(400, 300, nullptr);
  camera->Update();
  // Both points fail the left plane: 0.6·(−1000) + 0.8·100 = −520 and 0.6·(−900) + 0.8·50 = −500.
  // All points beyond one side is what lets the test report them hidden.
  const Vector3D farLeft[] = {{-1000, 0, 100}, {-900, 10, 50}};
  const Vector3D behind[] = {{0, 0, -100}};
  const Vector3D ahead[] = {{0, 0, 100}};
  EXPECT_FALSE(camera->PointsVisible(farLeft, 2, 0));
  // The point behind the eye is outside the left and the right plane alike, −80 for each, yet it
  // counts as visible. True therefore means "not ruled out", and callers must not read it as proof
  // that something is on screen. An empty list is not ruled out either.
  EXPECT_TRUE(camera->PointsVisible(behind, 1, 0));
  EXPECT_TRUE(camera->PointsVisible(ahead, 1, 0));
  EXPECT_TRUE(camera->PointsVisible(ahead, 0, 0));
}

TEST_F(CameraTest, RotationLimitsApplyWhenEitherIsSet) {
  // The limits clamp the resulting angle, not the step: 1 stops at 0.5, and a further −2 stops at
  // 0.
  camera->RotatePitch(1, 0, 0.5);
  Euler euler;
  euler.FromQuaternion(camera->orientation);
  EXPECT_NEAR(euler.pitch, 0.5, 1e-9);
  camera->RotatePitch(-2, 0, 0.5);
  euler.FromQuaternion(camera->orientation);
  EXPECT_NEAR(euler.pitch, 0, 1e-9);
  // Two zero limits mean no limit, so the yaw of 2 goes through. A range from 0 to 0 therefore
  // cannot be used to lock an axis.
  camera->RotateYaw(2, 0, 0);
  euler.FromQuaternion(camera->orientation);
  EXPECT_NEAR(euler.yaw, 2, 1e-9);
}

TEST_F(CameraTest, MoveFollowsTheCameraTypesRule) {
  Quaternion yaw;
  yaw.Yaw(pi / 2);
  struct Case {
    CameraType type;
    double x, z;
  };
  // The same step (0, 0, 1) under a yaw of π/2: fixedCamera turns it with its orientation, which
  // sends +z to −x; lookAt adds it along the world axes; fixedQuaternion does not move at all.
  const Case cases[] = {{fixedCamera, -1, 0}, {lookAt, 0, 1}, {fixedQuaternion, 0, 0}};
  for (const Case& c : cases) {
    camera->type = c.type;
    // Move adds to the position, so each case has to start from zero again.
    camera->position = {0, 0, 0};
    camera->orientation = yaw;
    camera->Move({0, 0, 1});
    EXPECT_NEAR(camera->position.x, c.x, 1e-9) << c.type;
    EXPECT_NEAR(camera->position.z, c.z, 1e-9) << c.type;
  }
}

}  // namespace
