// The eye of a 3D scene: a viewport and field of view turned into focal
// lengths and six inward clipping planes, a placement rule that gives each
// frame's eye position and orientation, and the maps between world space,
// view space (+x right, +y down the screen, +z forward) and the screen.
//
// Setup after every change of viewport, field of view, aspect or depth
// range; Update once per frame before projecting or drawing. The property
// setters only store: they neither recompute nor ask for an update.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/units.h"

namespace ovrin::gfx3D {

enum CameraType : int32_t {
  fixedCamera = 0,
  fixedQuaternion = 1,
  attached = 2,
  attachedQuaternion = 3,
  lookAt = 4,
  lookAtObject = 5
};

enum FovDirection : int32_t { widest = 0, horizontal = 1, vertical = 2 };

enum ClippingPlane : int32_t {
  leftPlane = 0,
  rightPlane = 1,
  topPlane = 2,
  bottomPlane = 3,
  nearPlane = 4,
  farPlane = 5
};

struct Camera : com::Instance {
  CameraType type;
  FovDirection fovDirection;
  Object* cameraObject;  // carries a lookAtObject camera
  Object* target;
  Vector3D position;
  Quaternion orientation;
  float aspectRatio;  // 0: the viewport's width / height
  sys::Degrees fov;
  float zMin;
  float zMax;
  Vector3D cPosition;
  Quaternion cOrientation;
  double fovLeft;
  double fovRight;
  double fovTop;
  double fovBottom;
  float focalX;
  float focalY;
  double fovX;
  double fovY;
  float slerpAmount;
  float slerpPosition;
  Plane viewClippingPlanes[6];
  Plane worldClippingPlanes[6];
  Matrix inverseTransposeViewMatrix;
  Matrix cameraMatrix;  // view to world rotation
  Quaternion fromAngle;
  Quaternion toAngle;
  bool32 needUpdate;
  Matrix viewMatrix;  // world to view rotation
  int width;
  int height;
  sys::Point origin;

  void Setup(int width, int height, const sys::Point* origin);
  bool Update();
  void AdjustPosition(const Vector3D& position);
  void AdjustAngle(const Quaternion& angle);
  void TransformPoint(Vector3D& dest, const Vector3D& src) const;
  void TransformNormal(Vector3D& dest, const Vector3D& src) const;
  void TransformMatrix(Matrix& dest, const Matrix& src) const;
  void Untransform(const Vector3D& src, Vector3D& result) const;
  bool Project(const Vector3D& vector, Vector3D& point) const;
  void Unproject(const Vector3D& point, Vector3D& vector) const;
  bool ProjectSize(const Vector3D& vector, sys::Point& point) const;
  bool PointsVisible(const Vector3D* points, int numPoints, double treshold) const;
  bool SphereVisible(const Vector3D& center, float radius) const;
  void Move(const Vector3D& direction);
  void RotateYaw(sys::Degrees amount, sys::Degrees min, sys::Degrees max);
  void RotatePitch(sys::Degrees amount, sys::Degrees min, sys::Degrees max);
  void RotateRoll(sys::Degrees amount, sys::Degrees min, sys::Degrees max);
  void Slerp(float amount);

  void SetType(CameraType value);
  void SetPosition(const Vector3D& value);
  void SetOrientation(const Quaternion& value);
  void SetFov(sys::Degrees value);
  void SetZMin(float value);
  void SetZMax(float value);
  void SetTarget(Object* value);
  void SetFovDirection(FovDirection value);
  void SetAspectRatio(float value);

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Camera, position) == 32 && offsetof(Camera, aspectRatio) == 88 &&
                        offsetof(Camera, fov) == 96 && offsetof(Camera, cPosition) == 112 &&
                        offsetof(Camera, fovLeft) == 168 && offsetof(Camera, focalX) == 200 &&
                        offsetof(Camera, slerpAmount) == 224 &&
                        offsetof(Camera, viewClippingPlanes) == 232 &&
                        offsetof(Camera, inverseTransposeViewMatrix) == 616 &&
                        offsetof(Camera, needUpdate) == 936 &&
                        offsetof(Camera, viewMatrix) == 944 && offsetof(Camera, origin) == 1080 &&
                        sizeof(Camera) == 1088,
                    "Camera is the header plus its fields in registered order");

extern com::Class* class_Camera;

}  // namespace ovrin::gfx3D

