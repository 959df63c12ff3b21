// The node of a 3D scene: a named object placed relative to its parent,
// carrying a mesh, a light or a camera, its children in name order and its
// animation tracks.
//
// A world matrix is local · parent's world, the local matrix being
// scale · rotation · translation for row vectors. The `transform` flag marks
// matrices that are out of date; UpdateTransform rebuilds a whole subtree
// and then its bounds. Objects are used by one thread at a time and take no
// lock.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/Records3D.h"
#include "gfx/forward.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/List.h"

namespace ovrin::gfx3D {

struct ObjectFlags {
  uint root : 1;  // the world matrix is the local matrix, whatever the parent
  uint viewSpace : 1;
  uint ownMesh : 1;
  uint translucent : 1;
  uint flipWindings : 1;
  uint keysLoaded : 1;
  uint transform : 1;  // the matrices are out of date
  uint mesh : 1;
  uint light : 1;
  uint camera : 1;
  uint : 6;
  uint hierarchy : 16;  // the model reader's node number
};

static_assert(sizeof(ObjectFlags) == 4, "ObjectFlags is one 32-bit word of bits");

struct Transform {
  Vector3D position;
  Quaternion orientation;
  Vector3Df scaling;
};

static_assert(offsetof(Transform, orientation) == 24 && offsetof(Transform, scaling) == 56 &&
                  sizeof(Transform) == 72,
              "Transform is position, orientation and scaling, 8-aligned");

enum FrustumPlacement : int32_t { outside = 0, inside = 1, intersecting = 2 };

// ---- Keyframe tracks ----

enum FrameTrackType : uint16 {
  positionTrack = 1,
  rotationTrack = 2,
  scalingTrack = 3,
  fovTrack = 4,
  rollTrack = 5,
  colorChangeTrack = 6,
  morphTrack = 7,
  hotSpotTrack = 8,
  fallOffTrack = 9,
  hideTrack = 10
};

struct FrameTrackBits {
  uint type : 16;  // a FrameTrackType
  uint loop : 1;   // the last key stands for the first
};

enum SplinePart : int32_t { splinePoint = 0, splineA = 1, splineB = 2 };

struct FrameKey {
  uint frame;
  float tension;
  float continuity;
  float bias;
  float easeFrom;
  float easeTo;
  union {
    Vector3Df position;
    Quaternion orientation;
    Vector3Df scaling;
    float roll;  // degrees, as are fov, hotSpot and fallOff
    float fov;
    gfx::ColorRGB color;
    float hotSpot;
    float fallOff;
  };
};

static_assert(offsetof(FrameKey, position) == 24 && sizeof(FrameKey) == 56,
              "FrameKey is six 32-bit fields and an 8-aligned value");

// A record of an object's `tracks` list; owns its keys.
struct FrameTrack {
  FrameTrack* prev;
  FrameTrack* next;
  FrameTrackBits type;
  uint numKeys;
  FrameKey* keys;

  void Free();

  float FloatTangent(SplinePart part, int index) const;
  void VectorTangent(Vector3Df& result, SplinePart part, int index) const;
  void QuaternionTangent(Quaternion& result, SplinePart part, int index) const;
  float InterpolateFloat(float prevValue, float nextValue, int prevIndex, int nextIndex,
                         float t) const;
  void InterpolateVector(Vector3Df& result, const Vector3Df& prevValue,
                         const Vector3Df& nextValue, int prevIndex, int nextIndex,
                         float t) const;
  void InterpolateQuaternion(Quaternion& result, const Quaternion& prevValue,
                             const Quaternion& nextValue, int prevIndex, int nextIndex,
                             float t) const;

  // A track record freed by the runtime lets go of its keys.
  static void Destruct(void* record);
};

static_assert(sizeof(FrameTrack) == 20, "FrameTrack is five 32-bit fields");

// Frees every track of the list and its keys; the list is left empty.
void FreeTracks(sys::List& tracks);

// ---- Objects ----

struct Object : com::Instance {
  Object* prev;
  Object* next;
  char* name;  // owned
  Object* parent;
  sys::List children;  // in name order, linked through prev/next
  ObjectFlags flags;
  sys::List tracks;  // of FrameTrack, owned
  int startFrame;
  int endFrame;
  int frame;
  Vector3Df pivot;
  Transform transform;
  Matrix matrix;  // world
  Matrix localMatrix;
  void* tag;
  Vector3Df min;  // object space, this object and its children
  Vector3Df max;
  Vector3Df center;
  Vector3D wmin;
  Vector3D wmax;
  Vector3D wcenter;
  bool32 hasBounds;
  float radius;
  double wradius;
  gfx::ColorRGB ambient;  // the scene's, on a model's root
  union {
    struct {
      Mesh* mesh;
      Material* material;  // for groups and faces without their own
    };
    gfx::Light light;
    struct {
      Camera* camera;
      Object* cameraTarget;
      double roll;  // degrees
    };
  };

  void Initialize();
  Mesh* InitializeMesh(gfx::DisplaySystem* displaySystem);
  void AddName(Object* object, const char* name);
  void Duplicate(Object* model);
  Object* Find(const char* name);
  void Free(gfx::DisplaySystem* displaySystem);
  void FreeMesh(gfx::DisplaySystem* displaySystem);
  void DoubleSided(bool flag);
  bool Load(const char* fileName, const char* type, gfx::DisplaySystem* displaySystem);
  bool Merge(gfx::DisplaySystem* displaySystem);
  void Move(const Vector3D& direction);
  void RotateEuler(const Euler& rotation, const Euler& min, const Euler& max);
  void SetMinMaxRadius(bool processMesh);
  void UpdateTransform();
  bool IntersectsGroundPolygon(int count, const Pointf* pointfs) const;
  void Animate(uint frame);

  Object* FirstChild() const { return static_cast<Object*>(children.first); }

  void MarkTransformTree();
  void UpdateTransformTree();
  FrustumPlacement InsideFrustum(const Plane* planes) const;
  void AnimateTree(uint frame);

  // Setters that fire the property's watchers.
  void SetFlags(ObjectFlags value);
  void SetTransform(const Transform& value);
  void SetMaterial(Material* value);
  void SetMesh(Mesh* value);
  void SetFrame(int value);
  void SetStartFrame(int value);
  void SetEndFrame(int value);
  void SetCameraTarget(Object* value);
  void SetTag(void* value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Object, prev) == 12 && offsetof(Object, children) == 28 &&
                        offsetof(Object, flags) == 48 && offsetof(Object, tracks) == 52 &&
                        offsetof(Object, pivot) == 84 && offsetof(Object, transform) == 96 &&
                        offsetof(Object, matrix) == 168 && offsetof(Object, localMatrix) == 296 &&
                        offsetof(Object, tag) == 424 && offsetof(Object, wmin) == 464 &&
                        offsetof(Object, hasBounds) == 536 && offsetof(Object, wradius) == 544 &&
                        offsetof(Object, ambient) == 552 && offsetof(Object, mesh) == 568 &&
                        offsetof(Object, cameraTarget) == 572 && offsetof(Object, roll) == 576 &&
                        sizeof(Object) == 728,
                    "Object is the header plus its fields in registered order");

// Where every object keeps the links of its parent's `children` list: the
// start of Object's own data, asserted with the layout above.
constexpr uint objectListOffset = 12;

// The model-file plug-in: derived classes set `extension` and fill `Load`,
// which is called on the format class.
#define OVRIN_OBJECT_FORMAT_SLOTS(SLOT)                             \
  SLOT(Load,                                                        \
       "bool ::Load(ovrin::gfx3D::Object object, char * fileName, " \
       "ovrin::gfx::DisplaySystem displaySystem)",                  \
       bool(Object*, const char*, gfx::DisplaySystem*))
OVRIN_SLOT_BODIES(ObjectFormatBodies, OVRIN_OBJECT_FORMAT_SLOTS)

// Struct-valued properties pass their value by address: the setter takes
// (object, const T*), the getter (object, T* result).

extern com::Class* class_Object;
extern com::Class* class_ObjectFormat;

// The one word of class data of every ObjectFormat class.
struct ObjectFormatData {
  static constexpr com::Class* const* declaredBy = &class_ObjectFormat;

  const char* extension;  // not copied: readers set it from a literal
};

static_assert(sizeof(ObjectFormatData) == 4, "ObjectFormat has one word of class data");

#define OVRIN_DECLARE_OBJECT_FORMAT_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> objectFormat_##name;
OVRIN_OBJECT_FORMAT_SLOTS(OVRIN_DECLARE_OBJECT_FORMAT_SLOT)
#undef OVRIN_DECLARE_OBJECT_FORMAT_SLOT

// A new object instance with a reference held by the caller; null when the
// class is not registered or memory runs out.
Object* NewObject();

}  // namespace ovrin::gfx3D

