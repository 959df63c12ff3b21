/*
 * Turns a camera's settings into what drawing and culling need: focal lengths, a rotation into
 * view space, and six clipping planes in view and world space. Setup derives the lens part from
 * the viewport size, and Update then works out the position and orientation in force from the
 * camera type and passes them through AdjustAngle and AdjustPosition. The transform, projection
 * and visibility methods read those results, so Setup and Update must have run before them.
 * Property setters just store a value and notify watchers; the derived state follows at a later
 * Update or Setup. The rest registers the class, its properties and its fields with the runtime.
 */
#include "gfx3D/Camera.h"

#include <algorithm>
#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Object.h"

using namespace ovrin::com;

namespace ovrin::gfx3D {

Class* class_Camera;

namespace {

// Each of these is shared by three places: the property table fills it, the setter passes it to
// the watchers, and unregistration forgets it.
PropertyGlobals property_Camera_type;
PropertyGlobals property_Camera_position;
PropertyGlobals property_Camera_orientation;
PropertyGlobals property_Camera_cPosition;
PropertyGlobals property_Camera_cOrientation;
PropertyGlobals property_Camera_fov;
PropertyGlobals property_Camera_zMin;
PropertyGlobals property_Camera_zMax;
PropertyGlobals property_Camera_target;
PropertyGlobals property_Camera_fovDirection;
PropertyGlobals property_Camera_aspectRatio;
PropertyGlobals property_Camera_focal;

constexpr double halfPi = 1.5707963267948966;

// A viewport narrower than this would give a zero focal length and planes
// from 0 / 0; its planes and focal lengths are those of this size.
constexpr int smallestSide = 2;

// The plane passes through the point z on the view axis. The side planes use z = 0 because they
// all meet at the eye.
Plane PlaneThrough(const Vector3D& normal, double z) {
  Plane plane;
  plane.FromPointNormal(normal, {0, 0, z});
  return plane;
}

// The comparison is exact, with no tolerance. A quaternion and its negative are the same rotation
// but count as different here, which costs Update a rebuild and nothing else.
bool SameQuaternion(const Quaternion& a, const Quaternion& b) {
  return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SamePoint(const Vector3D& a, const Vector3D& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Adds the two orientations as Euler angles instead of composing the rotations. The attached
// camera uses this, whereas attachedQuaternion multiplies, and the two differ once more than one
// axis is turned.
Quaternion EulerSum(const Quaternion& a, const Quaternion& b) {
  Euler first, second, sum;
  first.FromQuaternion(a);
  second.FromQuaternion(b);
  sum.Add(first, second);
  Quaternion result;
  sum.ToQuaternion(result);
  return result;
}

// Raised to min, then lowered to max, when either limit is set.
void Limit(sys::Degrees& angle, sys::Degrees low, sys::Degrees high) {
  // Two zeros mean no limits at all. With just one zero, that zero is a real bound: limits 0 and 1
  // hold the angle between them.
  if (!low && !high) return;
  // The high limit is applied first and the low one last, so the low limit wins if the two cross.
  if (angle > high) angle = high;
  if (angle < low) angle = low;
}

}  // namespace

bool Camera::Construct(void* instance) {
  auto* camera = static_cast<Camera*>(instance);
  camera->type = fixedCamera;
  camera->fovDirection = widest;
  camera->orientation = {1, 0, 0, 0};
  camera->aspectRatio = 0;
  // The stored number is in radians, as std::tan takes it directly; the default field of view is
  // 90 degrees.
  camera->fov = halfPi;
  camera->zMin = 5;
  camera->zMax = 10000;
  // Forces the first Update through the full path, even if the wanted orientation happens to equal
  // the stored one.
  camera->needUpdate = true;
  return true;
}

// Derives the focal lengths, the view angles and the view-space planes. It has to run again after
// a change of viewport size, field of view, aspect ratio or depth range, because nothing else
// recomputes them.
void Camera::Setup(int viewWidth, int viewHeight, const sys::Point* viewOrigin) {
  width = viewWidth;
  height = viewHeight;
  // Only w and h are clamped; width, height and the default origin keep the true size. The halves
  // below are integer divisions, so a side of 1 would give 0 and then a division by zero.
  const int w = std::max(viewWidth, smallestSide), h = std::max(viewHeight, smallestSide);
  // Without a set ratio the viewport's own is used, which makes both focal lengths equal, so
  // pixels count as square.
  const double aspect = aspectRatio ? aspectRatio : static_cast<float>(w) / h;
  origin = viewOrigin ? *viewOrigin : sys::Point{viewWidth / 2, viewHeight / 2};

  const bool useWidth =
      fovDirection == horizontal || (fovDirection == widest && h < aspectRatio * w);
  const double halfTan = std::tan(fov / 2);
  if (useWidth) {
    focalX = static_cast<float>((w / 2) / halfTan);
    focalY = static_cast<float>(h * focalX / w * aspect);
  } else {
    // For 640 by 480 at 90 degrees with no set ratio, halfTan is 1, focalY is 240 / 1 = 240, and
    // focalX is 640 * 240 / 480 / 1.333 = 240.
    focalY = static_cast<float>((h / 2) / halfTan);
    focalX = static_cast<float>(w * focalY / h / aspect);
  }
  // The full angles are taken back from the focal lengths, so the axis that was not chosen gets
  // its true angle: in the example above fovX is 2 * atan(320 / 240), about 106 degrees, while
  // fovY stays 90.
  fovX = 2 * std::atan((w / 2) / static_cast<double>(focalX));
  fovY = 2 * std::atan((h / 2) / static_cast<double>(focalY));
  // These are signed angles from the view axis to each edge, measured from the origin, so an
  // origin off the centre gives an uneven view volume. With a centred origin left and bottom are
  // positive, right and top negative.
  fovLeft = std::atan(origin.x / static_cast<double>(focalX));
  fovRight = std::atan((origin.x - w) / static_cast<double>(focalX));
  fovTop = std::atan(-origin.y / static_cast<double>(focalY));
  fovBottom = std::atan((h - origin.y) / static_cast<double>(focalY));

  // The normals point into the view volume, so a positive distance means inside. With fovLeft at
  // about 53 degrees the left normal is (0.6, 0, 0.8); a point on the left edge, x = -4 and z = 3,
  // gives -2.4 + 2.4 = 0. The top and bottom signs follow from y growing downwards.
  viewClippingPlanes[leftPlane] = PlaneThrough({std::cos(fovLeft), 0, std::sin(fovLeft)}, 0);
  viewClippingPlanes[rightPlane] = PlaneThrough({-std::cos(fovRight), 0, -std::sin(fovRight)}, 0);
  viewClippingPlanes[topPlane] = PlaneThrough({0, std::cos(fovTop), -std::sin(fovTop)}, 0);
  viewClippingPlanes[bottomPlane] = PlaneThrough({0, -std::cos(fovBottom), std::sin(fovBottom)}, 0);
  viewClippingPlanes[nearPlane] = PlaneThrough({0, 0, 1}, zMin);
  viewClippingPlanes[farPlane] = PlaneThrough({0, 0, -1}, zMax);
  // The world planes still come from the old view planes, so the next Update must rebuild them
  // even if the camera has not moved.
  needUpdate = true;
}

// Computes the wanted orientation in toAngle and the wanted position by type, then applies
// whatever differs from the state in force. Returns true if the view was rebuilt or moved, false
// if nothing changed.
bool Camera::Update() {
  Vector3D targetPosition{0, 0, 0};
  if (target) targetPosition = target->transform.position;
  Vector3D wanted = position;
  switch (type) {
    case fixedCamera:
    case fixedQuaternion:
      toAngle = orientation;
      break;
    case attached:
    case attachedQuaternion: {
      if (!target)
        toAngle = orientation;
      else if (type == attached)
        toAngle = EulerSum(orientation, target->transform.orientation);
      else
        toAngle.Multiply(orientation, target->transform.orientation);
      // The position is an offset from the target, turned by the combined angle before the
      // target's position is added, so the camera swings round the target as either one turns.
      // Without a target the turned offset is itself the world position.
      Matrix turn;
      turn.RotationQuaternion(toAngle);
      wanted.MultMatrix(position, turn);
      if (target) wanted.Add(wanted, targetPosition);
      break;
    }
    case lookAt: {
      // The aim runs from the camera to the target, or to the world origin without one, and the
      // camera's own orientation is combined with it as an offset from that aim.
      Vector3D direction;
      direction.Subtract(targetPosition, position);
      Quaternion aim;
      aim.RotationDirection(direction);
      toAngle.Multiply(orientation, aim);
      break;
    }
    case lookAtObject:
      // Without its object the camera stays where it is.
      if (!cameraObject) return false;
      toAngle = cameraObject->transform.orientation;
      wanted = cameraObject->transform.position;
      // A child's position is relative to its parent, so the parent's matrix carries it into the
      // world. Update does not refresh that matrix, so it must be current beforehand.
      if (!cameraObject->flags.root && cameraObject->parent)
        wanted.MultMatrix(wanted, cameraObject->parent->matrix);
      break;
  }

  // With the orientation unchanged, the rotation matrices still hold, and a move needs just
  // AdjustPosition.
  if (SameQuaternion(cOrientation, toAngle) && !needUpdate) {
    if (SamePoint(wanted, cPosition)) return false;
    AdjustPosition(wanted);
    return true;
  }
  // The position must be stored before AdjustAngle, which ends by placing the camera at cPosition.
  cPosition = wanted;
  Quaternion now = toAngle;
  // Each Update that gets here advances the turn by one step: an amount of 0.25 gives 0.25, 0.5,
  // 0.75 and 1. The min keeps the last step from overshooting, and once 1 is reached the wanted
  // angle is taken directly. A wanted angle that changes on the way moves the end of the turn but
  // not its start.
  if (slerpAmount != 0 && slerpPosition < 1) {
    slerpPosition = std::min(slerpPosition + slerpAmount, 1.0f);
    now.Slerp(fromAngle, toAngle, slerpPosition);
  }
  AdjustAngle(now);
  needUpdate = false;
  return true;
}

// The camera matrix turns view directions into world directions. Its transpose is its inverse
// because it is a pure rotation; scaling would break that. The planes depend on the rotation too,
// so the position step runs again even if the position is the same.
void Camera::AdjustAngle(const Quaternion& angle) {
  cOrientation = angle;
  cameraMatrix.RotationQuaternion(angle);
  viewMatrix.Transpose(cameraMatrix);
  AdjustPosition(cPosition);
}

void Camera::AdjustPosition(const Vector3D& eye) {
  // AdjustAngle passes cPosition itself as eye, so this can be a self-assignment.
  cPosition = eye;
  Matrix placed = viewMatrix;
  // The rotation here is already transposed, so the position goes into elements 3, 7 and 11 and
  // not 12 to 14. That makes placed the transpose of the camera-to-world matrix, and its inverse
  // is the inverse transpose that planes need to go from view to world space.
  placed.array[3] = cPosition.x;
  placed.array[7] = cPosition.y;
  placed.array[11] = cPosition.z;
  inverseTransposeViewMatrix.Inverse(placed);
  for (int k = 0; k < 6; k++)
    worldClippingPlanes[k].MultMatrix(viewClippingPlanes[k], inverseTransposeViewMatrix);
}

// The view matrix holds no translation, so the camera position is subtracted first and the
// rotation applied second; the other order would give a wrong result.
void Camera::TransformPoint(Vector3D& dest, const Vector3D& src) const {
  Vector3D moved;
  moved.Subtract(src, cPosition);
  dest.MultMatrix(moved, viewMatrix);
}

// A direction has no place, so the camera position is left out.
void Camera::TransformNormal(Vector3D& dest, const Vector3D& src) const {
  dest.MultMatrix(src, viewMatrix);
}

void Camera::TransformMatrix(Matrix& dest, const Matrix& src) const {
  // Works on a copy, which leaves src unchanged. Elements 12 to 14 are the translation: an object
  // at z = 5 seen from a camera at z = -10 gets 15 before the rotation is applied.
  Matrix moved = src;
  moved.array[12] -= cPosition.x;
  moved.array[13] -= cPosition.y;
  moved.array[14] -= cPosition.z;
  dest.Multiply(moved, viewMatrix);
}

// Undoes TransformPoint by reversing its steps: first turn back, then add the camera position.
void Camera::Untransform(const Vector3D& src, Vector3D& result) const {
  result.MultMatrix(src, cameraMatrix);
  result.Add(result, cPosition);
}

bool Camera::Project(const Vector3D& vector, Vector3D& point) const {
  // Written as a negated comparison so that a NaN depth is refused as well. On this return point
  // is left untouched, whereas a point that merely falls outside the viewport is still filled in
  // below.
  if (!(vector.z >= zMin)) return false;
  // Depth runs from 0 at zMin to 1 at zMax, but not evenly: with the defaults 5 and 10000, z = 10
  // already gives 5000 / 9995, about 0.5. Since point.z is written before vector.z is read again,
  // the two arguments must be different objects.
  point.z = (zMax - zMin * zMax / vector.z) / (zMax - zMin);
  point.x = vector.x * focalX / vector.z + origin.x;
  point.y = vector.y * focalY / vector.z + origin.y;
  return point.x >= 0 && point.x < width && point.y >= 0 && point.y < height;
}

// Solves the depth formula of Project for z, so 0 gives zMin and 1 gives zMax, then reverses the
// scaling of x and y. The result is in view space, and Untransform takes it on to the world. As z
// is computed first, point and vector may be the same object.
void Camera::Unproject(const Vector3D& point, Vector3D& vector) const {
  const double z = zMax * zMin / (zMax - point.z * (zMax - zMin));
  vector.x = z * (point.x - origin.x) / focalX;
  vector.y = (point.y - origin.y) * z / focalY;
  vector.z = z;
}

// Scales an extent and not a place: the origin is not added, there is no viewport test, and
// fractions are cut towards zero.
bool Camera::ProjectSize(const Vector3D& vector, sys::Point& point) const {
  if (!(vector.z >= zMin)) return false;
  point.x = static_cast<int>(vector.x * focalX / vector.z);
  point.y = static_cast<int>(vector.y * focalY / vector.z);
  return true;
}

// Takes points in world space and tests them against the planes of the last Update. It answers
// false only when the whole set lies beyond one side of the view; the near and far planes are not
// consulted.
bool Camera::PointsVisible(const Vector3D* points, int numPoints, double treshold) const {
  auto side = [&](int plane, const Vector3D& p) {
    const Plane& w = worldClippingPlanes[plane];
    return w.a * p.x + w.b * p.y + w.c * p.z + w.d;
  };
  // A pair hides the points if all are at least treshold outside one plane and some point is
  // inside the opposite one. The second condition matters behind the eye, where a point can be
  // outside both: with side normals (0.6, 0, 0.8) and (-0.6, 0, 0.8), a point 10 straight behind
  // gives -8 for each, so this pair does not hide it. No points hide nothing.
  auto pairHides = [&](int a, int b) {
    bool allOutA = numPoints > 0, allOutB = numPoints > 0, someInA = false, someInB = false;
    for (int i = 0; i < numPoints; i++) {
      const double sa = side(a, points[i]), sb = side(b, points[i]);
      allOutA = allOutA && sa <= -treshold;
      allOutB = allOutB && sb <= -treshold;
      someInA = someInA || sa > 0;
      someInB = someInB || sb > 0;
    }
    return (allOutA && someInB) || (allOutB && someInA);
  };
  if (!points) return true;
  return !pairHides(leftPlane, rightPlane) && !pairHides(topPlane, bottomPlane);
}

bool Camera::SphereVisible(const Vector3D&, float) const { return true; }

void Camera::Move(const Vector3D& direction) {
  switch (type) {
    case fixedCamera: {
      // A fixed camera moves along its own axes, so the direction is turned by its orientation
      // first. The position is changed directly, without notifying the property's watchers.
      Matrix turn;
      turn.RotationQuaternion(orientation);
      Vector3D along;
      along.MultMatrix(direction, turn);
      position.Add(position, along);
      break;
    }
    case attached:
    case attachedQuaternion:
    case lookAt:
      // Here the direction is added as it stands: for the attached types it changes the offset
      // that Update turns with the target, for lookAt the world position.
      position.Add(position, direction);
      break;
    default:
      break;
  }
}

namespace {

// A fixedQuaternion camera turns its orientation freely; any other turns
// one Euler angle, held to the limits when either is set.
void RotateOne(Camera& camera, sys::Degrees Euler::*angle,
               void (Quaternion::*turn)(sys::Degrees), sys::Degrees amount, sys::Degrees low,
               sys::Degrees high) {
  if (camera.type == fixedQuaternion) {
    (camera.orientation.*turn)(amount);
    return;
  }
  // Going through Euler angles changes one angle and carries the other two over. The limits apply
  // to the resulting angle, not to the amount: 0.5 turned by 0.8 within -1 to 1 ends at 1.
  Euler euler;
  euler.FromQuaternion(camera.orientation);
  euler.*angle += amount;
  Limit(euler.*angle, low, high);
  euler.ToQuaternion(camera.orientation);
}

}  // namespace

void Camera::RotateYaw(sys::Degrees amount, sys::Degrees low, sys::Degrees high) {
  RotateOne(*this, &Euler::yaw, &Quaternion::RotateYaw, amount, low, high);
}

void Camera::RotatePitch(sys::Degrees amount, sys::Degrees low, sys::Degrees high) {
  RotateOne(*this, &Euler::pitch, &Quaternion::RotatePitch, amount, low, high);
}

void Camera::RotateRoll(sys::Degrees amount, sys::Degrees low, sys::Degrees high) {
  RotateOne(*this, &Euler::roll, &Quaternion::RotateRoll, amount, low, high);
}

// Arms a gradual turn that starts from the orientation now in force, so call it before the Update
// that would apply a new one. Update does not advance it while the wanted angle equals the current
// one, and after it has run out, later changes apply at once until Slerp is called again.
void Camera::Slerp(float amount) {
  fromAngle = cOrientation;
  slerpAmount = amount;
  slerpPosition = 0;
}

void Camera::SetType(CameraType value) {
  // As in the other setters, the value is stored before the watchers run, so they read the new
  // one.
  type = value;
  FirePropertyWatchers(this, property_Camera_type);
}

void Camera::SetPosition(const Vector3D& value) {
  // This is the requested position; cPosition keeps the old one until Update.
  position = value;
  FirePropertyWatchers(this, property_Camera_position);
}

void Camera::SetOrientation(const Quaternion& value) {
  orientation = value;
  FirePropertyWatchers(this, property_Camera_orientation);
}

void Camera::SetFov(sys::Degrees value) {
  // Takes effect on focal lengths and planes at the next Setup.
  fov = value;
  FirePropertyWatchers(this, property_Camera_fov);
}

void Camera::SetZMin(float value) {
  // Project uses the new limit at once, but the near plane keeps the old one until Setup runs;
  // zMax behaves likewise with the far plane.
  zMin = value;
  FirePropertyWatchers(this, property_Camera_zMin);
}

void Camera::SetZMax(float value) {
  zMax = value;
  FirePropertyWatchers(this, property_Camera_zMax);
}

void Camera::SetTarget(Object* value) {
  target = value;
  FirePropertyWatchers(this, property_Camera_target);
}

void Camera::SetFovDirection(FovDirection value) {
  fovDirection = value;
  FirePropertyWatchers(this, property_Camera_fovDirection);
}

void Camera::SetAspectRatio(float value) {
  aspectRatio = value;
  FirePropertyWatchers(this, property_Camera_aspectRatio);
}

}  // namespace ovrin::gfx3D

using namespace ovrin::gfx3D;

namespace {

template <auto Field>
struct ValueAccess;

// The field's type is deduced from the member pointer, so naming the field is enough to get a
// getter for the property table.
template <typename T, T Camera::*Field>
struct ValueAccess<Field> {
  static T Get(Camera* camera) { return camera->*Field; }
};

// Vectors and quaternions travel by address, as the object's do.
template <auto Field>
struct StructAccess;

template <typename T, T Camera::*Field>
struct StructAccess<Field> {
  static void Get(Camera* camera, T* result) {
    if (result) *result = camera->*Field;
  }
};

// A null value changes nothing and notifies no one.
void SetPositionBy(Camera* camera, const Vector3D* value) {
  if (value) camera->SetPosition(*value);
}
void SetOrientationBy(Camera* camera, const Quaternion* value) {
  if (value) camera->SetOrientation(*value);
}

// Fractions are cut off, so the property can be slightly below the focal lengths used for
// projection.
ovrin::sys::Size GetFocal(Camera* camera) {
  return {static_cast<int>(camera->focalX), static_cast<int>(camera->focalY)};
}

void Setup(Camera* camera, int width, int height, const ovrin::sys::Point* origin) {
  camera->Setup(width, height, origin);
}

void RegisterEnumerations(Module* module) {
  DeclareEnum("ovrin::gfx3D::CameraType",
              {{"fixed", fixedCamera},
               {"fixedQuaternion", fixedQuaternion},
               {"attached", attached},
               {"attachedQuaternion", attachedQuaternion},
               {"lookAt", lookAt},
               {"lookAtObject", lookAtObject}},
              module);
  DeclareEnum("ovrin::gfx3D::FovDirection",
              {{"widest", widest}, {"horizontal", horizontal}, {"vertical", vertical}}, module);
  // These values are also the indices into the arrays of view and world planes.
  DeclareEnum("ovrin::gfx3D::ClippingPlane",
              {{"left", leftPlane},
               {"right", rightPlane},
               {"top", topPlane},
               {"bottom", bottomPlane},
               {"near", nearPlane},
               {"far", farPlane}},
              module);
}

// The signatures are plain text that the C++ compiler does not compare with the function beside
// them, so a changed parameter has to be changed in both.
void RegisterMethods(const ClassRegistration& camera) {
  camera.Method("Setup", "void Setup(int width, int height, ovrin::sys::Point origin)", Setup);
  camera.Method("Update", "bool Update(void)", MethodThunk<&Camera::Update>::Call);
  camera.Method("AdjustPosition", "void AdjustPosition(ovrin::gfx3D::Vector3D position)",
                MethodThunk<&Camera::AdjustPosition>::Call);
  camera.Method("AdjustAngle", "void AdjustAngle(ovrin::gfx3D::Quaternion angle)",
                MethodThunk<&Camera::AdjustAngle>::Call);
  camera.Method("TransformPoint",
                "void TransformPoint(ovrin::gfx3D::Vector3D dest, ovrin::gfx3D::Vector3D src)",
                MethodThunk<&Camera::TransformPoint>::Call);
  camera.Method("TransformNormal",
                "void TransformNormal(ovrin::gfx3D::Vector3D dest, ovrin::gfx3D::Vector3D src)",
                MethodThunk<&Camera::TransformNormal>::Call);
  camera.Method("TransformMatrix",
                "void TransformMatrix(ovrin::gfx3D::Matrix dest, ovrin::gfx3D::Matrix src)",
                MethodThunk<&Camera::TransformMatrix>::Call);
  camera.Method("Untransform",
                "void Untransform(ovrin::gfx3D::Vector3D src, ovrin::gfx3D::Vector3D result)",
                MethodThunk<&Camera::Untransform>::Call);
  camera.Method("Project",
                "bool Project(ovrin::gfx3D::Vector3D vector, ovrin::gfx3D::Vector3D point)",
                MethodThunk<&Camera::Project>::Call);
  camera.Method("Unproject",
                "void Unproject(ovrin::gfx3D::Vector3D point, ovrin::gfx3D::Vector3D vector)",
                MethodThunk<&Camera::Unproject>::Call);
  camera.Method("ProjectSize",
                "bool ProjectSize(ovrin::gfx3D::Vector3D vector, ovrin::sys::Point point)",
                MethodThunk<&Camera::ProjectSize>::Call);
  camera.Method("PointsVisible",
                "bool PointsVisible(ovrin::gfx3D::Vector3D * points, int numPoints, "
                "double treshold)",
                MethodThunk<&Camera::PointsVisible>::Call);
  camera.Method("SphereVisible",
                "bool SphereVisible(ovrin::gfx3D::Vector3D center, float radius)",
                MethodThunk<&Camera::SphereVisible>::Call);
  camera.Method("Move", "void Move(ovrin::gfx3D::Vector3D direction)",
                MethodThunk<&Camera::Move>::Call);
  camera.Method("RotateYaw",
                "void RotateYaw(ovrin::sys::Degrees amount, ovrin::sys::Degrees min, "
                "ovrin::sys::Degrees max)",
                MethodThunk<&Camera::RotateYaw>::Call);
  camera.Method("RotatePitch",
                "void RotatePitch(ovrin::sys::Degrees amount, ovrin::sys::Degrees min, "
                "ovrin::sys::Degrees max)",
                MethodThunk<&Camera::RotatePitch>::Call);
  camera.Method("RotateRoll",
                "void RotateRoll(ovrin::sys::Degrees amount, ovrin::sys::Degrees min, "
                "ovrin::sys::Degrees max)",
                MethodThunk<&Camera::RotateRoll>::Call);
  camera.Method("Slerp", "void Slerp(float amount)", MethodThunk<&Camera::Slerp>::Call);
}

// An entry with nullptr in the setter's place can only be read: cPosition and cOrientation are
// results of Update, and focal is a result of Setup.
void RegisterProperties(Class* cls) {
  AddProperties(cls, {
      {"type", "ovrin::gfx3D::CameraType", MethodThunk<&Camera::SetType>::Call,
       ValueAccess<&Camera::type>::Get, &property_Camera_type},
      {"position", "ovrin::gfx3D::Vector3D", SetPositionBy, StructAccess<&Camera::position>::Get,
       &property_Camera_position},
      {"orientation", "ovrin::gfx3D::Quaternion", SetOrientationBy,
       StructAccess<&Camera::orientation>::Get, &property_Camera_orientation},
      {"cPosition", "ovrin::gfx3D::Vector3D", nullptr, StructAccess<&Camera::cPosition>::Get,
       &property_Camera_cPosition},
      {"cOrientation", "ovrin::gfx3D::Quaternion", nullptr,
       StructAccess<&Camera::cOrientation>::Get, &property_Camera_cOrientation},
      {"fov", "ovrin::sys::Degrees", MethodThunk<&Camera::SetFov>::Call,
       ValueAccess<&Camera::fov>::Get, &property_Camera_fov},
      {"zMin", "float", MethodThunk<&Camera::SetZMin>::Call, ValueAccess<&Camera::zMin>::Get,
       &property_Camera_zMin},
      {"zMax", "float", MethodThunk<&Camera::SetZMax>::Call, ValueAccess<&Camera::zMax>::Get,
       &property_Camera_zMax},
      {"target", "ovrin::gfx3D::Object", MethodThunk<&Camera::SetTarget>::Call,
       ValueAccess<&Camera::target>::Get, &property_Camera_target},
      {"fovDirection", "ovrin::gfx3D::FovDirection", MethodThunk<&Camera::SetFovDirection>::Call,
       ValueAccess<&Camera::fovDirection>::Get, &property_Camera_fovDirection},
      {"aspectRatio", "float", MethodThunk<&Camera::SetAspectRatio>::Call,
       ValueAccess<&Camera::aspectRatio>::Get, &property_Camera_aspectRatio},
      {"focal", "ovrin::sys::Size", nullptr, GetFocal, &property_Camera_focal},
  });
}

// The type names are written by hand and must follow the declarations of the fields, array sizes
// included. cameraObject has no entry among the properties and appears only here.
void RegisterData(Class* cls) {
  constexpr AccessMode hidden = privateAccess;
  AddDataMembers(
      cls, {
               OVRIN_MEMBER(Camera, type, "ovrin::gfx3D::CameraType", hidden),
               OVRIN_MEMBER(Camera, fovDirection, "ovrin::gfx3D::FovDirection", hidden),
               OVRIN_MEMBER(Camera, cameraObject, "ovrin::gfx3D::Object", hidden),
               OVRIN_MEMBER(Camera, target, "ovrin::gfx3D::Object", hidden),
               OVRIN_MEMBER(Camera, position, "ovrin::gfx3D::Vector3D", hidden),
               OVRIN_MEMBER(Camera, orientation, "ovrin::gfx3D::Quaternion", hidden),
               OVRIN_MEMBER(Camera, aspectRatio, "float", hidden),
               OVRIN_MEMBER(Camera, fov, "ovrin::sys::Degrees", hidden),
               OVRIN_MEMBER(Camera, zMin, "float", hidden),
               OVRIN_MEMBER(Camera, zMax, "float", hidden),
               OVRIN_MEMBER(Camera, cPosition, "ovrin::gfx3D::Vector3D", hidden),
               OVRIN_MEMBER(Camera, cOrientation, "ovrin::gfx3D::Quaternion", hidden),
               OVRIN_MEMBER(Camera, fovLeft, "double", hidden),
               OVRIN_MEMBER(Camera, fovRight, "double", hidden),
               OVRIN_MEMBER(Camera, fovTop, "double", hidden),
               OVRIN_MEMBER(Camera, fovBottom, "double", hidden),
               OVRIN_MEMBER(Camera, focalX, "float", hidden),
               OVRIN_MEMBER(Camera, focalY, "float", hidden),
               OVRIN_MEMBER(Camera, fovX, "double", hidden),
               OVRIN_MEMBER(Camera, fovY, "double", hidden),
               OVRIN_MEMBER(Camera, slerpAmount, "float", hidden),
               OVRIN_MEMBER(Camera, slerpPosition, "float", hidden),
               OVRIN_MEMBER(Camera, viewClippingPlanes, "ovrin::gfx3D::Plane[6]", hidden),
               OVRIN_MEMBER(Camera, worldClippingPlanes, "ovrin::gfx3D::Plane[6]", hidden),
               OVRIN_MEMBER(Camera, inverseTransposeViewMatrix, "ovrin::gfx3D::Matrix", hidden),
               OVRIN_MEMBER(Camera, cameraMatrix, "ovrin::gfx3D::Matrix", hidden),
               OVRIN_MEMBER(Camera, fromAngle, "ovrin::gfx3D::Quaternion", hidden),
               OVRIN_MEMBER(Camera, toAngle, "ovrin::gfx3D::Quaternion", hidden),
               OVRIN_MEMBER(Camera, needUpdate, "bool", hidden),
               OVRIN_MEMBER(Camera, viewMatrix, "ovrin::gfx3D::Matrix", hidden),
               OVRIN_MEMBER(Camera, width, "int", hidden),
               OVRIN_MEMBER(Camera, height, "int", hidden),
               OVRIN_MEMBER(Camera, origin, "ovrin::sys::Point", hidden),
           });
}

}  // namespace

void RegisterModule_Camera(Module* module) {
  RegisterEnumerations(module);
  ClassRegistration camera =
      DeclareClass<Camera>(&class_Camera, "ovrin::gfx3D::Camera", "", module);
  // If the class could not be declared there is nothing to attach members to, so registration
  // stops; the enumerations declared above remain.
  if (!camera.cls) return;
  RegisterMethods(camera);
  RegisterProperties(camera.cls);
  RegisterData(camera.cls);
}

// The list names the global of every property in the table, so a property added there has to be
// added here too.
void UnregisterModule_Camera(Module* module) {
  ForgetProperties(
      module,
      {&property_Camera_type, &property_Camera_position, &property_Camera_orientation,
       &property_Camera_cPosition, &property_Camera_cOrientation, &property_Camera_fov,
       &property_Camera_zMin, &property_Camera_zMax, &property_Camera_target,
       &property_Camera_fovDirection, &property_Camera_aspectRatio, &property_Camera_focal});
  if (BelongsToProgram(module)) class_Camera = nullptr;
}
