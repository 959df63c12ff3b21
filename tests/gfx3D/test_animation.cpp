// Keyframe tracks: key search and easing, the spline values, frame
// wrapping, and what each kind of track writes into its object.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "com/memory.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Object.h"
#include "tests/support/scene_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;
using ovrin::test::ExpectNear;

namespace {

constexpr double pi = 3.141592653589793;

// The easing members default to 0, so a row that lists only a frame and a value is an uneased key.
struct KeyRow {
  ovrin::uint frame;
  Vector3Df value;
  float easeFrom = 0;
  float easeTo = 0;
};

class AnimationTest : public ovrin::test::SceneFixture {
 protected:
  Object* object = nullptr;

  void SetUp() override {
    SceneFixture::SetUp();
    object = MakeObject("animated");
  }

  // Attaches an empty track to the fixture's object. Neither the track nor its keys run a
  // constructor, as both come from oSystem_New0. The track joins object->tracks before its keys
  // have values, so a caller must fill them before the first AnimateTree.
  FrameTrack* AddTrack(FrameTrackType type, int numKeys, bool loop = false) {
    auto* track = static_cast<FrameTrack*>(oSystem_New0(sizeof(FrameTrack)));
    track->type.type = type;
    track->type.loop = loop;
    track->numKeys = numKeys;
    track->keys = static_cast<FrameKey*>(oSystem_New0(numKeys * sizeof(FrameKey)));
    object->tracks.Add(track);
    return track;
  }

  // Each value goes in through position, whatever the track type: KeysAreHitExactly passes
  // scalingTrack and reads the same numbers back from transform.scaling. Rows are stored in the
  // order given, without sorting, so list them by ascending frame.
  FrameTrack* AddVectorTrack(FrameTrackType type, std::initializer_list<KeyRow> rows) {
    FrameTrack* track = AddTrack(type, static_cast<int>(rows.size()));
    int k = 0;
    for (const KeyRow& row : rows) {
      track->keys[k].frame = row.frame;
      track->keys[k].position = row.value;
      track->keys[k].easeFrom = row.easeFrom;
      track->keys[k].easeTo = row.easeTo;
      k++;
    }
    return track;
  }

  // The value is stored through roll even when the type is fovTrack, so that case passes only if a
  // fov track reads the same number back.
  FrameTrack* AddFloatTrack(FrameTrackType type, float value) {
    FrameTrack* track = AddTrack(type, 1);
    track->keys[0].roll = value;
    return track;
  }
};

TEST_F(AnimationTest, PositionTrackBetweenAndOutsideItsKeys) {
  AddVectorTrack(positionTrack, {{0, {0, 0, 0}}, {10, {10, 0, 0}}});
  FrameTrack* track = static_cast<FrameTrack*>(object->tracks.first);
  Vector3Df tangent;
  // With two keys, each end of the single segment has only the other key to lean on, so both
  // tangents are the full difference 10 − 0 = 10. That makes the curve a straight line, which is
  // why frames 2 and 5 give 2 and 5 below.
  track->VectorTangent(tangent, splineB, 0);
  ExpectNear(tangent, 10, 0, 0);
  track->VectorTangent(tangent, splineA, 1);
  ExpectNear(tangent, 10, 0, 0);
  struct Case {
    ovrin::uint frame;
    double x;
  };
  // The frames jump back and forth, so a result may not depend on the frame evaluated before it.
  // Frame 25 lies past the last key and holds that key's value, 10.
  for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{10, 10}, Case{25, 10}, Case{2, 2}}) {
    SCOPED_TRACE(c.frame);
    object->AnimateTree(c.frame);
    ExpectNear(object->transform.position, c.x, 0, 0);
  }
}

TEST_F(AnimationTest, EaseFromTheFirstKeySlowsTheStart) {
  // Without easeFrom = 1 on key 0, frame 5 would give 5, as in the test above.
  AddVectorTrack(positionTrack, {{0, {0, 0, 0}, 1, 0}, {10, {10, 0, 0}}});
  object->AnimateTree(5);
  // κ = 1 and t = 0.5² = 0.25; with both tangents 10 the curve is 10·t.
  ExpectNear(object->transform.position, 2.5, 0, 0);
}

TEST_F(AnimationTest, KeysAreHitExactly) {
  AddVectorTrack(scalingTrack, {{0, {1, 1, 1}}, {4, {3, 0.5f, 2}}, {9, {7, 7, 7}}});
  // The comparisons allow no tolerance: on a key's own frame the stored value has to come out
  // without interpolation rounding. Frame 100 is past the last key at 9 and holds its 7.
  object->AnimateTree(4);
  EXPECT_EQ(object->transform.scaling.x, 3);
  EXPECT_EQ(object->transform.scaling.y, 0.5f);
  object->AnimateTree(100);
  EXPECT_EQ(object->transform.scaling.z, 7);
}

TEST_F(AnimationTest, AnimateWrapsTheFrameIntoTheRange) {
  AddVectorTrack(positionTrack, {{10, {0, 0, 0}}, {20, {10, 0, 0}}});
  object->startFrame = 10;
  object->endFrame = 20;
  struct Case {
    ovrin::uint given;
    int stored;
  };
  // Both ends belong to the range, so its period is 20 − 10 + 1 = 11 frames: 5 + 11 = 16, 25 − 11
  // = 14 and 43 − 3·11 = 10. The last frame, 20, is still inside and stays 20.
  for (const Case& c : {Case{5, 16}, Case{25, 14}, Case{15, 15}, Case{20, 20}, Case{43, 10}}) {
    object->Animate(c.given);
    EXPECT_EQ(object->frame, c.stored) << c.given;
    EXPECT_FALSE(object->flags.transform);
  }
  // An empty or reversed range animates nothing.
  for (int last : {3, 1}) {
    object->startFrame = 3;
    object->endFrame = last;
    // 77 is a marker outside the range: it survives only if Animate returns without storing a
    // frame. Start 3 with end 3 counts as empty, although 3 would be its one inclusive frame.
    object->frame = 77;
    object->Animate(5);
    EXPECT_EQ(object->frame, 77);
  }
}

TEST_F(AnimationTest, CameraAndLightTracksWriteTheirPayloads) {
  Camera* camera = MakeCamera();
  object->flags.camera = 1;
  object->camera = camera;
  AddFloatTrack(fovTrack, 45);
  AddFloatTrack(rollTrack, 90);
  object->AnimateTree(0);
  // Units differ by track: 45 degrees reaches the camera as π/4 radians, while roll stays at 90
  // degrees in the object until UpdateTransform converts it.
  EXPECT_NEAR(camera->fov, pi / 4, 1e-7);
  EXPECT_DOUBLE_EQ(object->roll, 90);

  Object* lamp = MakeObject("lamp");
  lamp->flags.light = 1;
  // The lamp's tracks are built by hand because AddTrack attaches to the fixture's object only.
  auto* colour = static_cast<FrameTrack*>(oSystem_New0(sizeof(FrameTrack)));
  colour->type.type = colorChangeTrack;
  colour->numKeys = 1;
  colour->keys = static_cast<FrameKey*>(oSystem_New0(sizeof(FrameKey)));
  colour->keys[0].color = {0.25f, 0.5f, 1};
  lamp->tracks.Add(colour);
  auto* hotSpot = static_cast<FrameTrack*>(oSystem_New0(sizeof(FrameTrack)));
  hotSpot->type.type = hotSpotTrack;
  hotSpot->numKeys = 1;
  hotSpot->keys = static_cast<FrameKey*>(oSystem_New0(sizeof(FrameKey)));
  hotSpot->keys[0].hotSpot = 30;
  lamp->tracks.Add(hotSpot);
  lamp->AnimateTree(0);
  // One colour key feeds both diffuse and specular; the test samples g from one and b from the
  // other.
  EXPECT_FLOAT_EQ(lamp->light.diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(lamp->light.specular.b, 1);
  EXPECT_NEAR(lamp->light.hotSpot, pi / 6, 1e-7);
}

TEST_F(AnimationTest, RollTurnsIntoRadiansAtTheTransformUpdate) {
  Object* root = MakeObject("root");
  Object* eye = MakeChild(root, "eye");
  Object* target = MakeChild(root, "eye.target");
  eye->flags.camera = 1;
  eye->cameraTarget = target;
  // The target lies straight ahead on +z, so turning towards it adds no rotation and the eye's
  // orientation is the roll alone: w = cos 45°, z = sin 45°.
  target->transform.position = {0, 0, 10};
  eye->roll = 90;
  root->UpdateTransform();
  Quaternion expected;
  expected.Identity();
  expected.RotateRoll(pi / 2);
  EXPECT_NEAR(eye->transform.orientation.w, expected.w, 1e-9);
  EXPECT_NEAR(eye->transform.orientation.z, expected.z, 1e-9);
}

TEST_F(AnimationTest, RotationTrackFollowsItsKeysAndALoopWrapsToKeyOne) {
  FrameTrack* track = AddTrack(rotationTrack, 3, true);
  const double angles[] = {0, pi / 2, pi};
  for (int k = 0; k < 3; k++) {
    track->keys[k].frame = 10 * k;
    track->keys[k].orientation.Yaw(angles[k]);
  }
  object->AnimateTree(10);
  EXPECT_NEAR(object->transform.orientation.w, track->keys[1].orientation.w, 1e-9);

  // The last key of a loop takes key 1 as its next key: the tangent is what
  // the general rule gives with next = 1.
  Quaternion tangent;
  track->QuaternionTangent(tangent, splineA, 2);
  Quaternion a, b, c, expected;
  // Key 1 is both the previous and the next key here. In yaw degrees, key 2 is at 180 and key 1 at
  // 90, so a is 210, b is 150 and c is 180: the tangent falls back on key 2 itself. With key 0 as
  // the next key, b would be 120 and the tangent would leave 180.
  a.Slerp(track->keys[2].orientation, track->keys[1].orientation, -1 / 3.0f);
  b.Slerp(track->keys[2].orientation, track->keys[1].orientation, 1 / 3.0f);
  c.Slerp(a, b, 0.5f);
  expected.Slerp(track->keys[2].orientation, c, -2 * 0.5f);
  EXPECT_NEAR(tangent.w, expected.w, 1e-6);
  EXPECT_NEAR(tangent.y, expected.y, 1e-6);
}

}  // namespace
