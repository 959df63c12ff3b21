/*
 * Keeps a tree of 3D objects whose local and world matrices, bounds and payload (mesh, light or
 * camera) follow each object's transform. A change marks flags.transform down a subtree,
 * UpdateTransformTree rebuilds matrices from parent to child, and SetMinMaxRadius then gathers
 * bounds from the children up, so bounds have to come after matrices. Animate drives the same
 * chain once AnimateTree has evaluated the spline keyframe tracks. Merge folds the meshes of a
 * subtree into one, and Load hands a file to the registered format with a matching extension. The
 * last part describes the types to the component runtime, which fills the class pointers and
 * property slots used above.
 */
#include "gfx3D/Object.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "sys/String.h"

using namespace ovrin::com;

namespace ovrin::gfx3D {

// Both pointers are filled during registration and reset by UnregisterModule_Object. NewObject and
// Load test them for null, so before registration they fail quietly.
Class* class_Object;
Class* class_ObjectFormat;
#define OVRIN_DEFINE_OBJECT_FORMAT_SLOT(name, declaration, ...) \
  VirtualSlot<__VA_ARGS__> objectFormat_##name;
// The same slot list is expanded again in objectImports, so each slot variable defined here has a
// matching import entry.
OVRIN_OBJECT_FORMAT_SLOTS(OVRIN_DEFINE_OBJECT_FORMAT_SLOT)
#undef OVRIN_DEFINE_OBJECT_FORMAT_SLOT

namespace {

// Each slot is tied to its property in RegisterObjectProperties, used by the setters to fire
// watchers, and handed back in UnregisterModule_Object. A new property needs an entry in all of
// these places that concern it.
PropertyGlobals property_Object_transform;
PropertyGlobals property_Object_material;
PropertyGlobals property_Object_min;
PropertyGlobals property_Object_max;
PropertyGlobals property_Object_center;
PropertyGlobals property_Object_radius;
PropertyGlobals property_Object_wmin;
PropertyGlobals property_Object_wmax;
PropertyGlobals property_Object_wcenter;
PropertyGlobals property_Object_wradius;
PropertyGlobals property_Object_tag;
PropertyGlobals property_Object_frame;
PropertyGlobals property_Object_startFrame;
PropertyGlobals property_Object_endFrame;
PropertyGlobals property_Object_mesh;
PropertyGlobals property_Object_camera;
PropertyGlobals property_Object_firstChild;
PropertyGlobals property_Object_next;
PropertyGlobals property_Object_name;
PropertyGlobals property_Object_matrix;
PropertyGlobals property_Object_cameraTarget;
PropertyGlobals property_Object_tracks;
PropertyGlobals property_Object_flags;

constexpr double degreesToRadians = 3.141592653589793 / 180;
// Bounds start as an inverted box, low at +largestFloat and high at -largestFloat, so that the
// first point put through Widen replaces both ends.
constexpr float largestFloat = 3.4028234663852886e38f;

// The eight corners of a box, in the order x, then y, then z varies fastest.
template <typename V>
void Corners(const V& low, const V& high, V corners[8]) {
  // The bits of k pick the high or low end per axis: k = 5 is binary 101 and gives high.x, low.y,
  // high.z.
  for (int k = 0; k < 8; k++) {
    corners[k].x = k & 1 ? high.x : low.x;
    corners[k].y = k & 2 ? high.y : low.y;
    corners[k].z = k & 4 ? high.z : low.z;
  }
}

template <typename V, typename W>
void Widen(V& low, V& high, const W& point) {
  // Low and high are tested independently, not with else. On an inverted box one point must set
  // both ends, or a single point would leave high at its starting value.
  if (point.x < low.x) low.x = point.x;
  if (point.y < low.y) low.y = point.y;
  if (point.z < low.z) low.z = point.z;
  if (point.x > high.x) high.x = point.x;
  if (point.y > high.y) high.y = point.y;
  if (point.z > high.z) high.z = point.z;
}

Vector3D TranslationOf(const Matrix& matrix) {
  // Points are row vectors multiplied from the left, so the translation sits in elements 12 to 14.
  return {matrix.array[12], matrix.array[13], matrix.array[14]};
}

// The root flag wins over an existing parent pointer: such an object stays in the parent's child
// list but is placed directly in world space.
bool IgnoresParent(const Object* object) { return object->flags.root || !object->parent; }

// The world position of an object whose parent's matrix is up to date.
Vector3D WorldPosition(const Object* object) {
  Vector3D position = object->transform.position;
  if (!IgnoresParent(object)) position.MultMatrix(position, object->parent->matrix);
  return position;
}

// A child made by the engine (a model reader, Duplicate) has no holder of its
// own: the hierarchy releases it. A child somebody holds is only detached.
void ReleaseChild(Object* child, gfx::DisplaySystem* displaySystem) {
  // Free runs whether or not the child is held, so a holder is left with an instance that has lost
  // its name, children and tracks. The parent pointer is cleared before the reference count is
  // tested, and an unheld child is deleted outright.
  child->Free(displaySystem);
  child->parent = nullptr;
  if (child->_refCount <= 0) oInstance_Delete(child);
}

void ReleaseOwnedMesh(Mesh* mesh) {
  if (!mesh) return;
  gfx::DisplaySystem* system = mesh->displaySystem;
  // A mesh known to a display system is taken out through that system. If there is no system, or
  // RemoveMesh reports false, its contents are freed here; the empty feature set stands for
  // everything. The Mesh record itself is deleted afterwards in both cases.
  if (!system || !system->RemoveMesh(mesh)) mesh->Free(MeshFeatures{});
  oSystem_Delete(mesh);
}

// Returns a zeroed mesh already announced to the display system, or null when memory runs out.
// ReleaseOwnedMesh is the counterpart.
Mesh* NewMesh(gfx::DisplaySystem* displaySystem) {
  auto* mesh = static_cast<Mesh*>(oSystem_New0(sizeof(Mesh)));
  if (mesh) gfx::DisplaySystem::AddMesh(displaySystem, mesh);
  return mesh;
}

Material* MaterialOr(Material* own, Material* fallBack) { return own ? own : fallBack; }

}  // namespace

Object* NewObject() {
  return class_Object ? static_cast<Object*>(oInstance_New(class_Object)) : nullptr;
}

// ---- Construction and set-up ----

bool Object::Construct(void* instance) {
  auto* object = static_cast<Object*>(instance);
  // Objects carry their list links at objectListOffset inside the instance, while a FrameTrack is
  // linked at its very start, hence offset 0. Both lists need the offset before their first use.
  object->children.offset = objectListOffset;
  object->tracks.offset = 0;
  object->transform.scaling = {1, 1, 1};
  // The identity rotation, with w first. Together with scaling 1 it makes a new object's local
  // matrix a pure translation.
  object->transform.orientation = {1, 0, 0, 0};
  // Marked from the start, so that the first UpdateTransformTree computes matrices that nothing
  // has filled yet.
  object->flags.transform = 1;
  return true;
}

// No display system is at hand here; an owned mesh is still released properly because
// ReleaseOwnedMesh reads the system from the mesh. After an earlier Free this call finds an empty
// child list, no owned mesh and no tracks.
void Object::Destruct(void* instance) { static_cast<Object*>(instance)->Free(nullptr); }

void Object::Initialize() {
  transform.scaling = {1, 1, 1};
  transform.orientation.Identity();
  // Makes the object the top of its tree: from here on its parent, if it has one, no longer
  // affects its matrix.
  flags.root = 1;
  flags.transform = 1;
  matrix.Identity();
}

Mesh* Object::InitializeMesh(gfx::DisplaySystem* displaySystem) {
  flags.mesh = 1;
  if (!mesh) {
    // Allocated only when the object has no mesh yet, and only then is ownMesh set. A mesh that
    // was already there is emptied and reused below, with its ownership flag unchanged.
    mesh = static_cast<Mesh*>(oSystem_New0(sizeof(Mesh)));
    if (!mesh) {
      matrix.Identity();
      return nullptr;
    }
    flags.ownMesh = 1;
  }
  // The arrays have to be released before the record is overwritten, because the assignment drops
  // the pointers and driver data needed to free them. AddMesh follows the reset so that what it
  // records in the mesh is not wiped.
  mesh->Free(MeshFeatures{});
  *mesh = Mesh{};
  gfx::DisplaySystem::AddMesh(displaySystem, mesh);
  matrix.Identity();
  return mesh;
}

void Object::AddName(Object* object, const char* childName) {
  if (!object) return;
  object->name = sys::CopyString(childName);
  // An unnamed child takes the place an empty name would.
  void* place = nullptr;
  // PlaceName finds where the name belongs in the child list, and Insert links the object there.
  children.PlaceName(childName ? childName : "", &place);
  children.Insert(place, object);
  object->parent = this;
  // Going through SetFlags rather than writing the bit also fires the flags watchers. The mark
  // makes the next update compute a matrix relative to the new parent.
  ObjectFlags marked = object->flags;
  marked.transform = 1;
  object->SetFlags(marked);
}

void Object::Duplicate(Object* model) {
  if (!model) return;
  oSystem_Delete(name);
  name = sys::CopyString(model->name);
  flags = model->flags;
  // The mesh is shared, not copied. With ownMesh cleared, the copy's Free leaves it alone, so the
  // mesh has to outlive the copy through whoever owns it.
  flags.ownMesh = 0;
  mesh = model->mesh;
  // AddPayloadUnion registers mesh and camera as overlapping payload members, so for a camera
  // object the assignment above carries the camera pointer. The copy needs its own reference,
  // which Free gives back later.
  if (flags.camera && camera) oInstance_IncRef(camera);
  transform = model->transform;
  for (Object* child = model->FirstChild(); child; child = child->next) {
    Object* copy = NewObject();
    // Running out of memory ends the copy here; the children made so far stay attached.
    if (!copy) return;
    copy->parent = this;
    // The recursive call gives the copy its name, and the list files children by name, so it has
    // to run before children.AddName.
    copy->Duplicate(child);
    children.AddName(copy);
  }
}

Object* Object::Find(const char* wanted) {
  // Searches depth first, the object itself before its children, and returns the first exact,
  // case-sensitive match. An unnamed object cannot match but its children are still searched.
  if (!wanted) return nullptr;
  if (name && !strcmp(name, wanted)) return this;
  for (Object* child = FirstChild(); child; child = child->next)
    if (Object* found = child->Find(wanted)) return found;
  return nullptr;
}

// ---- Transforms ----

void Object::MarkTransformTree() {
  // The whole subtree is marked because each world matrix depends on the one above it, and because
  // UpdateTransformTree stops at the first unmarked object.
  flags.transform = 1;
  for (Object* child = FirstChild(); child; child = child->next) child->MarkTransformTree();
}

void Object::UpdateTransformTree() {
  // An unmarked object ends the walk, so a marked descendant below it is not reached from here.
  // Callers that change an object mark its subtree with MarkTransformTree first.
  if (!flags.transform) return;
  const bool aimedCamera = flags.camera && cameraTarget;
  const bool aimedSpot = flags.light && light.flags.spot && light.target;
  // The aim is computed from the target's world matrix below, so a target with a pending change is
  // brought up to date first. If its matrix were stale, the camera or light would point at the old
  // place.
  if (aimedCamera && cameraTarget->flags.transform)
    cameraTarget->UpdateTransform();
  else if (aimedSpot && light.target->flags.transform)
    light.target->UpdateTransformTree();

  // Reads the parent's matrix, which is why parents are updated before their children. It works
  // from transform.position because this object's own matrix is not rebuilt yet.
  const Vector3D position = WorldPosition(this);
  if (aimedCamera) {
    Vector3D direction;
    direction.Subtract(TranslationOf(cameraTarget->matrix), position);
    // For an aimed camera the orientation is derived, so any rotation set by hand or by a track is
    // replaced on each update. Roll is kept in degrees and is applied after the aim.
    transform.orientation.RotationDirection(direction);
    transform.orientation.RotateRoll(roll * degreesToRadians);
  } else if (aimedSpot) {
    light.direction.Subtract(TranslationOf(light.target->matrix), position);
    // The direction is stored back into the light as a unit vector as well as being turned into
    // the orientation.
    light.direction.Normalize(light.direction);
    transform.orientation.RotationDirection(light.direction);
  }

  // Scale, then rotate, then translate. With scaling 2, no rotation and position (5, 0, 0), the
  // point (1, 0, 0) becomes (2, 0, 0) and then (7, 0, 0); translating first would scale the
  // position too. Merge builds its placements in the same order.
  localMatrix.Identity();
  localMatrix.Scale(transform.scaling.x, transform.scaling.y, transform.scaling.z);
  localMatrix.Rotate(transform.orientation);
  localMatrix.Translate(transform.position.x, transform.position.y, transform.position.z);
  if (IgnoresParent(this))
    matrix = localMatrix;
  else
    matrix.Multiply(localMatrix, parent->matrix);

  // Cleared before the descent: this object's matrix is final now, and the children read it.
  flags.transform = 0;
  for (Object* child = FirstChild(); child; child = child->next)
    if (child->flags.transform) child->UpdateTransformTree();
}

void Object::UpdateTransform() {
  // Marking, matrices, bounds: the order matters because the second step skips unmarked objects
  // and the third uses the new matrices. Bounds are refreshed for this object and its descendants,
  // not for its ancestors. Passing false reuses the bounds already stored in the meshes.
  MarkTransformTree();
  UpdateTransformTree();
  SetMinMaxRadius(false);
}

void Object::Move(const Vector3D& direction) {
  // The direction is given along the object's own axes and is turned by its orientation before it
  // is added to the position. Scaling is left out, so a step of length 3 moves 3 units in the
  // parent's space however large the object is.
  Matrix rotation;
  rotation.RotationQuaternion(transform.orientation);
  Vector3D along;
  along.MultMatrix(direction, rotation);
  transform.position.Add(transform.position, along);
  UpdateTransform();
}

void Object::RotateEuler(const Euler& rotation, const Euler& low, const Euler& high) {
  Euler euler;
  euler.FromQuaternion(transform.orientation);
  euler.Add(euler, rotation);
  auto clamp = [](sys::Degrees& angle, sys::Degrees least, sys::Degrees most) {
    // A zero on either side switches the clamp off for that angle. Limits -30 and 60 turn 75 into
    // 60, while limits 0 and 60 leave 75 unchanged.
    if (!least || !most) return;
    if (angle < least) angle = least;
    if (angle > most) angle = most;
  };
  clamp(euler.pitch, low.pitch, high.pitch);
  clamp(euler.yaw, low.yaw, high.yaw);
  clamp(euler.roll, low.roll, high.roll);
  // The clamp works on the summed angles, so it limits the resulting orientation and not the size
  // of this one rotation.
  euler.ToQuaternion(transform.orientation);
  UpdateTransform();
}

// ---- Bounds ----

void Object::SetMinMaxRadius(bool processMesh) {
  if (flags.mesh && mesh) {
    // True rescans the vertices and is needed after the geometry changed; false takes the bounds
    // the mesh already holds, which is enough when only transforms moved.
    if (processMesh) mesh->ComputeBounds();
    min = mesh->min;
    max = mesh->max;
    hasBounds = true;
  } else {
    // Without a mesh the box starts inverted, ready for the children to widen it. hasBounds stays
    // false until one of them contributes, so the inverted box is not mistaken for a real one.
    min = {largestFloat, largestFloat, largestFloat};
    max = {-largestFloat, -largestFloat, -largestFloat};
    hasBounds = false;
  }
  for (Object* child = FirstChild(); child; child = child->next) {
    child->SetMinMaxRadius(processMesh);
    // A subtree without geometry, such as a lone light or camera, would otherwise add its inverted
    // box and blow up the parent's bounds.
    if (!child->hasBounds) continue;
    Vector3Df corners[8];
    Corners(child->min, child->max, corners);
    for (Vector3Df& corner : corners) {
      // The child's box is in the child's own space. All eight corners are carried over because
      // after a rotation the extremes may come from corners other than min and max. This reads
      // localMatrix, so the child's transform must be up to date.
      corner.MultMatrix(corner, child->localMatrix);
      Widen(min, max, corner);
    }
    hasBounds = true;
  }
  // With no geometry in the subtree, the centre, the radii and the world box keep their former
  // values; hasBounds tells whether they mean anything.
  if (!hasBounds) return;

  center.Add(min, max);
  center.Scale(center, 0.5f);
  Vector3Df diagonal;
  diagonal.Subtract(max, min);
  diagonal.Scale(diagonal, 0.5f);
  // The radius is half the box diagonal, a sphere around the box rather than around the vertices.
  // A box from (-1, -1, -1) to (1, 1, 1) gives about 1.73.
  radius = diagonal.GetLength();

  // The world box encloses the transformed local box, so it can be larger than the geometry needs.
  // A box of half width 1 turned 45 degrees about y reaches about 1.41 along x and z.
  wmin = {largestFloat, largestFloat, largestFloat};
  wmax = {-largestFloat, -largestFloat, -largestFloat};
  Vector3Df corners[8];
  Corners(min, max, corners);
  for (const Vector3Df& corner : corners) {
    Vector3D world;
    world.MultMatrixf(corner, matrix);
    Widen(wmin, wmax, world);
  }
  wcenter.Add(wmin, wmax);
  wcenter.Scale(wcenter, 0.5);
  Vector3D worldDiagonal;
  worldDiagonal.Subtract(wmax, wmin);
  worldDiagonal.Scale(worldDiagonal, 0.5);
  // Taken from the world box, so it includes the scaling of the whole parent chain, which radius
  // does not.
  wradius = worldDiagonal.GetLength();
}

FrustumPlacement Object::InsideFrustum(const Plane* planes) const {
  FrustumPlacement result = inside;
  // A first pass with the bounding sphere, whose plane normals point into the frustum. With
  // wradius 5, a signed distance of -6 rejects the object at once, 3 marks it as crossing the
  // plane, and 8 leaves the result as it was.
  for (int k = 0; k < 6; k++) {
    const double s = planes[k].normal.DotProduct(wcenter) + planes[k].d;
    if (s < -wradius) return outside;
    if (std::fabs(s) < wradius) result = intersecting;
  }
  // The sphere lies within all six planes, so the corner test below could not change the answer.
  if (result == inside) return inside;

  Vector3D corners[8];
  Corners(wmin, wmax, corners);
  // The box fits tighter than the sphere, so this pass settles the doubtful cases. The threshold
  // -1 lets a corner lie up to one unit behind a plane and still pass. All eight corners behind
  // one plane means outside; all eight passing on each of the six planes means inside.
  int wholePlanes = 0;
  for (int k = 0; k < 6; k++) {
    int passed = 0;
    for (const Vector3D& corner : corners)
      if (planes[k].normal.DotProduct(corner) + planes[k].d > -1) passed++;
    if (passed == 0) return outside;
    if (passed == 8) wholePlanes++;
  }
  return wholePlanes == 6 ? inside : intersecting;
}

bool Object::IntersectsGroundPolygon(int count, const Pointf* points) const {
  if (count <= 0 || !points) return false;
  // The polygon lies on the ground: a point's x is world x and its y is world z. The object is
  // represented by its world box seen from above.
  const double cx = (wmin.x + wmax.x) / 2, cz = (wmin.z + wmax.z) / 2;
  const double h = (wmax.x - wmin.x) / 2;
  auto crosses = [cz](const Pointf& p, const Pointf& q) {
    // Half-open on purpose: a vertex exactly at cz belongs to only one of two edges that continue
    // through it, so the ray is not counted twice there.
    return (p.y <= cz && cz < q.y) || (q.y <= cz && cz < p.y);
  };
  // Counts the edges crossed by a ray from the box centre towards smaller x. An odd number means
  // that the centre is inside the polygon, which catches a box lying wholly within it and touching
  // no edge.
  bool parity = false;
  for (int i = 0; i < count; i++) {
    const Pointf& p = points[i];
    // The modulo closes the polygon, joining the last point to the first.
    const Pointf& q = points[(i + 1) % count];
    if (p.x < wmin.x && q.x < wmin.x) {
      // An edge wholly to the left cannot touch the box but can still cross the ray, so it takes
      // part in the parity. Edges wholly to the right, above or below, skipped next, cannot affect
      // the result.
      if (crosses(p, q)) parity = !parity;
      continue;
    }
    if ((p.x > wmax.x && q.x > wmax.x) || (p.y < wmin.z && q.y < wmin.z) ||
        (p.y > wmax.z && q.y > wmax.z))
      continue;
    if (p.y == q.y) {
      if (std::fabs(cz - p.y) < h) return true;
      continue;
    }
    if (p.x == q.x) {
      if (std::fabs(cx - p.x) < h) return true;
      if (p.x > cx) continue;
      if (crosses(p, q)) parity = !parity;
      continue;
    }
    const double dx = q.x - p.x, dz = q.y - p.y;
    // Twice the signed area of the triangle formed by the edge and the centre. Divided by |dz| it
    // is the distance from centre to line along x, and divided by |dx| the distance along z;
    // multiplying h instead avoids the divisions. Edge (0, 0) to (10, 10), centre (6, 4), h 3: c
    // is 20, below 3 * 10, so the line passes within reach.
    const double c = p.y * q.x + cz * (p.x - q.x) + cx * dz - p.x * q.y;
    if (std::fabs(c) < h * std::fabs(dz) || std::fabs(c) < h * std::fabs(dx)) return true;
    // crosses can hold only when dz is not zero, so the division is defined. The expression is the
    // x at which the edge meets the height cz.
    if (crosses(p, q) && p.x + (cz - p.y) * dx / dz < cx) parity = !parity;
  }
  return parity;
}

// ---- Releasing ----

void Object::Free(gfx::DisplaySystem* displaySystem) {
  // Each child is unlinked before it is released, so the loop fetches a fresh first child and does
  // not follow links of a deleted instance.
  while (Object* child = FirstChild()) {
    children.Remove(child);
    ReleaseChild(child, displaySystem);
  }
  if (flags.ownMesh) {
    ReleaseOwnedMesh(mesh);
    // Pointer and flag are cleared together, so that a second Free, for instance from Destruct,
    // does not release the mesh twice.
    mesh = nullptr;
    flags.ownMesh = 0;
  }
  // Every object carrying a camera holds one reference on it.
  if (flags.camera && camera) {
    oInstance_DecRef(camera);
    camera = nullptr;
  }
  FreeTracks(tracks);
  oSystem_Delete(name);
  name = nullptr;
}

void Object::FreeMesh(gfx::DisplaySystem* displaySystem) {
  // Empties the mesh but keeps the record, the pointer and the flags, unlike Free. The mesh need
  // not be owned, so other objects sharing it lose their geometry as well.
  if (flags.mesh && mesh) mesh->Free(MeshFeatures{});
  for (Object* child = FirstChild(); child; child = child->next) child->FreeMesh(displaySystem);
}

void Object::DoubleSided(bool flag) {
  // The setting is made in the mesh, so it also shows on other objects that share it.
  if (flags.mesh && mesh) mesh->SetDoubleSided(flag);
  for (Object* child = FirstChild(); child; child = child->next) child->DoubleSided(flag);
}

// ---- Loading and merging ----

bool Object::Load(const char* fileName, const char* type, gfx::DisplaySystem* displaySystem) {
  char extension[sys::MAX_EXTENSION] = "";
  if (!type && fileName) {
    sys::GetExtension(fileName, extension);
    // Only an extension taken from the file name is lowered; a type passed by the caller has to
    // match the registered spelling as it is. The cast to byte keeps tolower within its valid
    // range for characters above 127.
    for (char* c = extension; *c; c++) *c = static_cast<char>(tolower(static_cast<byte>(*c)));
    type = extension;
  }
  if (!type || !class_ObjectFormat) return false;
  for (auto* link = static_cast<sys::Link*>(class_ObjectFormat->derivatives.first); link;
       link = link->next) {
    auto* format = static_cast<Class*>(link->data);
    const auto* data = ClassData<ObjectFormatData>(format);
    if (data && data->extension && !strcmp(data->extension, type))
      return objectFormat_Load.OfClass(format, this, fileName, displaySystem);
  }
  return false;
}

namespace {

// One source of a merge: the old mesh of the merging object or a child's,
// with the child's placement and default material.
struct MergeSource {
  Mesh* mesh;
  Material* material;  // for groups and faces without their own
  Matrix placement;
  int base;  // where its vertices start in the merged mesh
};

// Compares the whole 32-bit word, so groups that differ in index width or primitive type are kept
// apart.
bool SameType(PrimitiveGroupType a, PrimitiveGroupType b) { return memcmp(&a, &b, sizeof a) == 0; }

// A 16-bit index names one of at most 65536 vertices; past that, the indices
// of later sources would wrap round onto the first ones.
constexpr int shortIndexVertices = 65536;

// Tells whether the limit of 65536 vertices applies to a merge. Vertex-range groups hold no index
// values and do not count.
bool HasShortIndices(const Mesh* mesh) {
  for (auto* g = static_cast<PrimitiveGroup*>(mesh->groups.first); g; g = g->next)
    if (!g->type.vertexRange && !g->type.indices32bit) return true;
  for (int i = 0; i < mesh->nPrimitives; i++)
    if (!mesh->primitives[i].type.indices32bit) return true;
  return false;
}

int IndexBytes(PrimitiveGroupType type) { return type.indices32bit ? 4 : 2; }

// Writes the source's indices of one group, moved by its vertex base.
void CopyIndices(const PrimitiveGroup& from, int base, void* to) {
  // A group whose indices are not available copies nothing. Otherwise each index moves by the
  // source's base: index 7 of a source starting at vertex 100 becomes 107, in the same width as
  // before.
  if (!from.indices) return;
  for (int k = 0; k < from.nIndices; k++) {
    if (from.type.indices32bit)
      static_cast<uint*>(to)[k] = reinterpret_cast<const uint*>(from.indices)[k] + base;
    else
      static_cast<uint16*>(to)[k] = static_cast<uint16>(from.indices[k] + base);
  }
}

// Fills the merged mesh from the sources, whose meshes must stay alive until all steps are done.
// Indexed groups are combined by material and type; vertex ranges and single faces are carried
// over one by one.
struct MergeJob {
  Mesh* merged;
  MergeSource* sources;
  int nSources;

  // Also serves as the record of which pairs are finished: a pair is done once the merged mesh has
  // a group for it.
  bool HasGroup(Material* material, PrimitiveGroupType type) const {
    for (auto* g = static_cast<PrimitiveGroup*>(merged->groups.first); g; g = g->next)
      if (!g->type.vertexRange && g->material == material && SameType(g->type, type)) return true;
    return false;
  }

  void CopyVertices() {
    for (int s = 0; s < nSources; s++) {
      const MergeSource& source = sources[s];
      Matrix turn = source.placement;
      // Normals are directions, so the translation is taken out; with it, a normal would be
      // shifted by the child's position.
      turn.array[12] = turn.array[13] = turn.array[14] = 0;
      for (int i = 0; i < source.mesh->nVertices; i++) {
        const int at = source.base + i;
        // The merged mesh has the arrays of all sources together, so a source may lack some. Its
        // stretch of such an array then stays as Allocate left it.
        if (merged->vertices && source.mesh->vertices)
          merged->vertices[at].MultMatrix(source.mesh->vertices[i], source.placement);
        if (merged->normals && source.mesh->normals)
          merged->normals[at].MultMatrix(source.mesh->normals[i], turn);
        if (merged->texCoords && source.mesh->texCoords)
          merged->texCoords[at] = source.mesh->texCoords[i];
      }
    }
  }

  // Every indexed group of one material and type, over every source, in one group.
  void MergePair(Material* material, PrimitiveGroupType type) {
    // A first pass adds up the indices so that the group is allocated once, at its full size. Both
    // passes visit the groups in the same order with the same filter, so the second writes what
    // the first counted.
    int count = 0;
    ForEachGroup(material, type, [&](const PrimitiveGroup& g, const MergeSource&) {
      count += g.nIndices;
    });
    PrimitiveGroup* group = merged->AddPrimitiveGroup(type, count);
    if (!group) return;
    group->material = material;
    // A byte pointer, because the step depends on the index width: 6 indices advance it by 12
    // bytes at 16 bits and by 24 at 32 bits.
    auto* written = reinterpret_cast<unsigned char*>(group->indices);
    ForEachGroup(material, type, [&](const PrimitiveGroup& g, const MergeSource& source) {
      if (written) CopyIndices(g, source.base, written);
      if (written) written += g.nIndices * IndexBytes(type);
    });
    merged->UnlockPrimitiveGroup(group);
  }

  template <typename Visit>
  void ForEachGroup(Material* material, PrimitiveGroupType type, Visit visit) const {
    for (int s = 0; s < nSources; s++)
      for (auto* g = static_cast<PrimitiveGroup*>(sources[s].mesh->groups.first); g; g = g->next)
        if (!g->type.vertexRange && SameType(g->type, type) &&
            MaterialOr(g->material, sources[s].material) == material)
          visit(*g, sources[s]);
  }

  bool MergeNextPair() {
    for (int s = 0; s < nSources; s++)
      for (auto* g = static_cast<PrimitiveGroup*>(sources[s].mesh->groups.first); g; g = g->next) {
        if (g->type.vertexRange) continue;
        Material* material = MaterialOr(g->material, sources[s].material);
        // A pair already merged is passed over. As MergePair collects it from every source,
        // nothing of it is left for a later round.
        if (HasGroup(material, g->type)) continue;
        MergePair(material, g->type);
        // False when the group could not be added. The same pair would otherwise be found again on
        // the next call and the loop in Merge would not end.
        return HasGroup(material, g->type);
      }
    return false;
  }

  void CopyRanges() {
    for (int s = 0; s < nSources; s++)
      for (auto* g = static_cast<PrimitiveGroup*>(sources[s].mesh->groups.first); g; g = g->next) {
        if (!g->type.vertexRange) continue;
        // Ranges are not joined: two runs of consecutive vertices from different sources would
        // draw wrongly as one strip or fan. Moving the first vertex by the base is all that
        // changes.
        PrimitiveGroup* range = merged->AddPrimitiveGroup(g->type, 0);
        if (!range) continue;
        range->first = g->first + sources[s].base;
        range->nVertices = g->nVertices;
        range->material = MaterialOr(g->material, sources[s].material);
      }
  }

  // Faces move with their vertices: the middle by the placement and the
  // plane by the transpose of its inverse.
  void CopySingles() {
    // Room is made for all faces at once, while nPrimitives counts only those filled so far.
    int total = 0;
    for (int s = 0; s < nSources; s++) total += sources[s].mesh->nPrimitives;
    if (!total) return;
    merged->primitives =
        static_cast<PrimitiveSingle*>(oSystem_New0(total * sizeof(PrimitiveSingle)));
    if (!merged->primitives) return;
    for (int s = 0; s < nSources; s++) {
      Matrix inverse, planeMatrix;
      inverse.Inverse(sources[s].placement);
      // A plane has to be transformed this way to stay on its moved points. Stretching x by 2
      // turns the plane x = 1, or (1, 0, 0, -1), into (0.5, 0, 0, -1), which is x = 2.
      planeMatrix.Transpose(inverse);
      const Mesh* from = sources[s].mesh;
      for (int i = 0; i < from->nPrimitives; i++) {
        const PrimitiveSingle& face = from->primitives[i];
        PrimitiveSingle& entry = merged->primitives[merged->nPrimitives];
        // On failure nPrimitives is not raised, so the next face takes the same slot and the array
        // stays free of gaps.
        if (!merged->AllocatePrimitive(&entry, face.type, face.nIndices)) continue;
        entry.material = MaterialOr(face.material, sources[s].material);
        entry.middle.MultMatrix(face.middle, sources[s].placement);
        entry.plane.MultMatrix(face.plane, planeMatrix);
        if (face.indices) {
          PrimitiveGroup asGroup{};
          asGroup.type = face.type;
          asGroup.indices = face.indices;
          asGroup.nIndices = face.nIndices;
          CopyIndices(asGroup, sources[s].base, entry.indices);
        }
        merged->UnlockPrimitive(&entry);
        merged->nPrimitives++;
      }
    }
  }
};

}  // namespace

bool Object::Merge(gfx::DisplaySystem* displaySystem) {
  // Without children there is nothing to fold in, and the object's mesh is left untouched.
  if (!FirstChild()) return true;
  Mesh* old = flags.mesh ? mesh : nullptr;
  const bool ownedOld = flags.ownMesh;

  uint features = old ? old->flags.Bits() : 0;
  // Kept in 64 bits so that the sum cannot overflow before it is checked against the limit below.
  long long total = old ? old->nVertices : 0;
  int nSources = old ? 1 : 0;
  // One source with 16-bit indices is enough to limit the whole merge, because a merged group
  // keeps the index width of its sources.
  bool shortIndices = old && HasShortIndices(old);
  for (Object* child = FirstChild(); child; child = child->next) {
    // Children are merged first, so that a child's mesh already holds its own descendants and one
    // level of sources is enough here.
    child->Merge(displaySystem);
    if (child->flags.mesh && child->mesh) {
      total += child->mesh->nVertices;
      features |= child->mesh->flags.Bits();
      shortIndices = shortIndices || HasShortIndices(child->mesh);
      nSources++;
    }
  }
  // Refused before anything changes: the object keeps its mesh and children.
  if (total > (shortIndices ? shortIndexVertices : INT_MAX)) return false;

  Mesh* merged = NewMesh(displaySystem);
  // The extra byte keeps the request above zero when no source has a mesh, so a null result means
  // only that memory ran out.
  auto* sources = static_cast<MergeSource*>(oSystem_New0(nSources * sizeof(MergeSource) + 1));
  if (!merged || !sources ||
      !merged->Allocate(MeshFeatures::FromBits(features), static_cast<int>(total), displaySystem)) {
    // The object keeps its old mesh and its children.
    if (merged) ReleaseOwnedMesh(merged);
    oSystem_Delete(sources);
    return false;
  }
  // From here on the object owns the merged mesh; the former one is reachable only through old
  // until it is released near the end.
  mesh = merged;
  flags.ownMesh = 1;
  flags.mesh = 1;

  int s = 0, base = 0;
  if (old) {
    // The object's own mesh comes first, at base 0 and with the identity placement, so its
    // vertices and indices keep their values. Its material field stays null from the zeroed
    // allocation, so groups without a material remain without one.
    sources[s].mesh = old;
    sources[s].placement.Identity();
    base += old->nVertices;
    s++;
  }
  for (Object* child = FirstChild(); child; child = child->next) {
    if (!child->flags.mesh || !child->mesh) continue;
    MergeSource& source = sources[s++];
    source.mesh = child->mesh;
    // Once merged, the child no longer exists to supply its default material, so it is written
    // into the groups and faces that had none.
    source.material = child->material;
    // Built from the transform and not taken from localMatrix, which may be out of date if the
    // child was changed or never updated.
    source.placement.Identity();
    source.placement.Scale(child->transform.scaling.x, child->transform.scaling.y,
                           child->transform.scaling.z);
    source.placement.Rotate(child->transform.orientation);
    source.placement.Translate(child->transform.position.x, child->transform.position.y,
                               child->transform.position.z);
    // With 100 vertices in the old mesh and 50 and 30 in two children, the bases are 0, 100 and
    // 150.
    source.base = base;
    base += child->mesh->nVertices;
  }
  MergeJob job{merged, sources, nSources};
  job.CopyVertices();
  // Each round settles one pair of material and type and starts its search again from the first
  // source.
  while (job.MergeNextPair()) {
  }
  job.CopyRanges();
  job.CopySingles();
  oSystem_Delete(sources);

  // The sources pointed at the children's meshes, so the children may be released only after the
  // last copying step.
  while (Object* child = FirstChild()) {
    children.Remove(child);
    ReleaseChild(child, displaySystem);
  }
  // Done while the merged arrays are still locked, as they have been since Allocate; Unlock
  // follows directly.
  merged->ApplyTranslucency(this);
  merged->Unlock(MeshFeatures::FromBits(features));
  // A shared mesh belongs to somebody else and is left alone. An owned one can go now that its
  // vertices and faces are copied.
  if (old && ownedOld) ReleaseOwnedMesh(old);
  // The new mesh has no bounds yet, so its vertices have to be scanned.
  SetMinMaxRadius(true);
  return true;
}

// ---- Property setters ----

void Object::SetFlags(ObjectFlags value) {
  // Replaces all bits at once, so a caller that wants to change one copies the flags, alters the
  // copy and passes it back, as AddName does.
  flags = value;
  FirePropertyWatchers(this, property_Object_flags);
}

void Object::SetTransform(const Transform& value) {
  // Stores the value without marking the subtree, so matrices and bounds stay as they were until
  // UpdateTransform is called.
  transform = value;
  FirePropertyWatchers(this, property_Object_transform);
}

void Object::SetMaterial(Material* value) {
  material = value;
  FirePropertyWatchers(this, property_Object_material);
}

void Object::SetMesh(Mesh* value) {
  // Changes neither flags.mesh nor flags.ownMesh, and does not release the mesh it replaces. The
  // rest of the code looks at a mesh only when flags.mesh is set.
  mesh = value;
  FirePropertyWatchers(this, property_Object_mesh);
}

void Object::SetFrame(int value) {
  // Animate wraps the number into the range, so the frame read back may differ from the one passed
  // in. The watchers fire even when the range is empty and nothing moved.
  Animate(static_cast<uint>(value));
  FirePropertyWatchers(this, property_Object_frame);
}

void Object::SetStartFrame(int value) {
  startFrame = value;
  FirePropertyWatchers(this, property_Object_startFrame);
}

void Object::SetEndFrame(int value) {
  endFrame = value;
  FirePropertyWatchers(this, property_Object_endFrame);
}

void Object::SetCameraTarget(Object* value) {
  cameraTarget = value;
  FirePropertyWatchers(this, property_Object_cameraTarget);
}

void Object::SetTag(void* value) {
  tag = value;
  FirePropertyWatchers(this, property_Object_tag);
}

// ---- Keyframe animation ----

void FrameTrack::Free() {
  oSystem_Delete(keys);
  keys = nullptr;
}

void FrameTrack::Destruct(void* record) { static_cast<FrameTrack*>(record)->Free(); }

void FreeTracks(sys::List& tracks) {
  // A track owns its keys, and the list owns its tracks; each one is unlinked before it is
  // deleted, and the list ends up empty and usable.
  while (auto* track = static_cast<FrameTrack*>(tracks.first)) {
    tracks.Remove(track);
    track->Free();
    oSystem_Delete(track);
  }
}

namespace {

// The neighbours of key k and the frame gaps to them, wrapping for a loop.
struct KeyNeighbours {
  // prev and next are key indices; gin and gout are the distances in frames to those keys.
  int prev;
  int next;
  double gin;
  double gout;
};

KeyNeighbours NeighboursOf(const FrameTrack& track, int k) {
  const int n = static_cast<int>(track.numKeys);
  const FrameKey* keys = track.keys;
  KeyNeighbours around{k - 1, k + 1, 0, 0};
  if (k == 0) {
    // In a loop the last key repeats the first one, so the key before key 0 is n - 2 and the one
    // after key n - 1 is key 1. With frames 0, 10, 25, 30, key 0 gets prev 2, gin 5, next 1 and
    // gout 10. Callers filter out the ends of open tracks and tracks with fewer than three keys
    // first.
    around.prev = n - 2;
    around.gin = static_cast<double>(keys[n - 1].frame) - keys[n - 2].frame;
  } else {
    // Frames are unsigned; subtracting in double avoids a wrap for keys that are out of order.
    around.gin = static_cast<double>(keys[k].frame) - keys[k - 1].frame;
  }
  if (k == n - 1) {
    around.next = 1;
    around.gout = static_cast<double>(keys[1].frame) - keys[0].frame;
  } else {
    around.gout = static_cast<double>(keys[k + 1].frame) - keys[k].frame;
  }
  return around;
}

bool IsEnd(const FrameTrack& track, int k) {
  const int n = static_cast<int>(track.numKeys);
  // A loop of two keys counts as open as well, because the wrapped neighbour of key 0 would be key
  // 0 itself.
  return (k == 0 || k == n - 1) && (!track.type.loop || n <= 2);
}

// The weight of the general tangent rule for one part.
double Ratio(const KeyNeighbours& around, SplinePart part) {
  const double sum = around.gin + around.gout;
  // Neighbouring keys on the same frame would give 0 / 0; both sides then weigh the same.
  // Otherwise gaps of 10 and 30 give 0.25 for splineA and 0.75 for splineB.
  if (sum == 0) return 0.5;
  return (part == splineA ? around.gin : around.gout) / sum;
}

// One component of a tangent: values read through `value`.
template <typename Value>
double ComponentTangent(const FrameTrack& track, SplinePart part, int k, Value value) {
  const int n = static_cast<int>(track.numKeys);
  const FrameKey& key = track.keys[k];
  if (part == splinePoint) return value(k);
  if (n < 2) return 0;
  if (IsEnd(track, k)) {
    // With two keys and no tension both tangents equal the difference of the values, and the curve
    // becomes a straight line.
    if (n == 2)
      return (1 - key.tension) * (k == 0 ? value(1) - value(0) : value(n - 1) - value(n - 2));
    // An open end has one neighbour, so its tangent is derived from the first segment and the
    // tangent of the key next to it. That key is an inner one when n is at least 3, so the
    // recursion goes one level deep.
    if (k == 0)
      return (1 - key.tension) *
             (1.5 * (value(1) - value(0)) - 0.5 * ComponentTangent(track, splineA, 1, value));
    return (1 - key.tension) * (1.5 * (value(n - 1) - value(n - 2)) -
                                0.5 * ComponentTangent(track, splineB, n - 2, value));
  }
  const KeyNeighbours around = NeighboursOf(track, k);
  const double din = value(k) - value(around.prev), dout = value(around.next) - value(k);
  // Continuity enters with opposite signs for the arriving and the leaving side, so a value other
  // than 0 makes the two tangents differ and puts a corner at the key.
  const double gamma = part == splineA ? key.continuity : -key.continuity;
  const double r = Ratio(around, part);
  // With tension, continuity and bias at 0 this is r * (din + dout). For evenly spaced keys with
  // values 0, 2, 6 the middle tangent is 0.5 * (2 + 4) = 3. Tension 1 makes it 0, so the curve
  // comes to rest at the key.
  return (1 - key.tension) * ((r - 0.5) * (1 - std::fabs(key.continuity)) + 0.5) *
         ((1 - gamma) * (1 + key.bias) * din + (1 + gamma) * (1 - key.bias) * dout);
}

double Hermite(double p0, double m0, double p1, double m1, double t) {
  const double t2 = t * t, t3 = t2 * t;
  // The cubic Hermite basis: t = 0 gives p0 and t = 1 gives p1. Halfway it is 0.5 * p0 + 0.125 *
  // m0 + 0.5 * p1 - 0.125 * m1.
  return p0 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + p1 * (-2 * t3 + 3 * t2) +
         m1 * (t3 - t2);
}

float VectorComponent(const Vector3Df& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }

Quaternion SlerpOf(const Quaternion& from, const Quaternion& to, double t) {
  Quaternion result;
  result.Slerp(from, to, static_cast<float>(t));
  return result;
}

}  // namespace

float FrameTrack::FloatTangent(SplinePart part, int index) const {
  return static_cast<float>(
      ComponentTangent(*this, part, index, [this](int i) { return double(keys[i].roll); }));
}

void FrameTrack::VectorTangent(Vector3Df& result, SplinePart part, int index) const {
  float out[3];
  for (int c = 0; c < 3; c++)
    out[c] = static_cast<float>(ComponentTangent(*this, part, index, [this, c](int i) {
      // As above, position stands in for scaling and color, which are registered over the same
      // storage as three floats each.
      return double(VectorComponent(keys[i].position, c));
    }));
  result = {out[0], out[1], out[2]};
}

void FrameTrack::QuaternionTangent(Quaternion& result, SplinePart part, int k) const {
  const int n = static_cast<int>(numKeys);
  const FrameKey& key = keys[k];
  if (part == splinePoint || n < 2) {
    // The result is a control orientation between two keys, not a rate of change. A single key has
    // no neighbour to lean towards and is its own control point.
    result = key.orientation;
    return;
  }
  const double bg = key.bias * key.continuity;
  if (k == 0 && (!type.loop || n <= 2)) {
    // With all parameters at 0 the control orientation lies a third of the way to the neighbour,
    // where a cubic Bezier curve has it for even motion. Tension 1 puts it on the key itself.
    result = SlerpOf(keys[0].orientation, keys[1].orientation, (bg + 1) * (1 - key.tension) / 3);
    return;
  }
  if (k == n - 1 && (!type.loop || n <= 2)) {
    result =
        SlerpOf(keys[k].orientation, keys[k - 1].orientation, (1 - bg) * (1 - key.tension) / 3);
    return;
  }
  const KeyNeighbours around = NeighboursOf(*this, k);
  const double sigma = part == splineA ? 1 : -1;
  const double w = (1 - std::fabs(key.continuity)) * (Ratio(around, part) - 0.5) + 0.5;
  // The negative parameter extrapolates past the key, away from the previous one, so that a and b
  // both lie on the leaving side and can be blended into one direction c.
  const Quaternion a = SlerpOf(key.orientation, keys[around.prev].orientation, -(key.bias + 1) / 3);
  const Quaternion b = SlerpOf(key.orientation, keys[around.next].orientation, (1 - key.bias) / 3);
  const Quaternion c = SlerpOf(a, b, sigma * 0.5 * key.continuity + 0.5);
  // For equal gaps and zero parameters w is 0.5, so the factor is -1 for splineA and +1 for
  // splineB: the two control orientations lie on opposite sides of the key, which makes the
  // rotation pass through it smoothly.
  result = SlerpOf(key.orientation, c, 2 * (key.tension - 1) * sigma * w);
}

float FrameTrack::InterpolateFloat(float prevValue, float nextValue, int prevIndex, int nextIndex,
                                   float t) const {
  // SpanAt reports t = 0 for a frame exactly on a key or outside the track, with both indices the
  // same. The key's value is then returned unchanged and no tangents are worked out.
  if (t == 0) return prevValue;
  // The segment leaves the previous key with its splineB tangent and reaches the next with its
  // splineA tangent; swapping them would lose the effect of continuity and uneven gaps.
  return static_cast<float>(Hermite(prevValue, FloatTangent(splineB, prevIndex), nextValue,
                                    FloatTangent(splineA, nextIndex), t));
}

void FrameTrack::InterpolateVector(Vector3Df& result, const Vector3Df& prevValue,
                                   const Vector3Df& nextValue, int prevIndex, int nextIndex,
                                   float t) const {
  if (t == 0) {
    result = prevValue;
    return;
  }
  Vector3Df m0, m1;
  VectorTangent(m0, splineB, prevIndex);
  VectorTangent(m1, splineA, nextIndex);
  float out[3];
  for (int c = 0; c < 3; c++)
    out[c] = static_cast<float>(Hermite(VectorComponent(prevValue, c), VectorComponent(m0, c),
                                        VectorComponent(nextValue, c), VectorComponent(m1, c), t));
  result = {out[0], out[1], out[2]};
}

void FrameTrack::InterpolateQuaternion(Quaternion& result, const Quaternion& prevValue,
                                       const Quaternion& nextValue, int prevIndex, int nextIndex,
                                       float t) const {
  if (t == 0) {
    result = prevValue;
    return;
  }
  Quaternion a, b;
  QuaternionTangent(a, splineB, prevIndex);
  QuaternionTangent(b, splineA, nextIndex);
  // Evaluates a cubic Bezier curve on rotations by repeated blending: four orientations become
  // three, then two, then one. At t = 1 this ends exactly on nextValue.
  const Quaternion s1 = SlerpOf(prevValue, a, t), s2 = SlerpOf(a, b, t),
                   s3 = SlerpOf(b, nextValue, t);
  const Quaternion s4 = SlerpOf(s1, s2, t), s5 = SlerpOf(s2, s3, t);
  result = SlerpOf(s4, s5, t);
}

namespace {

// Both indices are equal and t is 0 when a single key decides the value.
struct KeySpan {
  int prev;
  int next;
  float t;
};

// The keys around a frame and the eased position between them.
KeySpan SpanAt(const FrameTrack& track, uint frame) {
  // Needs at least one key, which AnimateTree checks, and keys in ascending frame order.
  const int n = static_cast<int>(track.numKeys);
  const FrameKey* keys = track.keys;
  KeySpan span{0, 0, 0};
  // Frames before the first key or after the last hold that key's value. These two tests also
  // ensure that the loop below finds a later key at i of at least 1, so i - 1 is a valid index.
  if (frame <= keys[0].frame) return span;
  if (frame >= keys[n - 1].frame) return {n - 1, n - 1, 0};
  for (int i = 0; i < n; i++) {
    if (keys[i].frame == frame) return {i, i, 0};
    if (keys[i].frame > frame) {
      span = {i - 1, i, 0};
      break;
    }
  }
  const FrameKey& from = keys[span.prev];
  const FrameKey& to = keys[span.next];
  // The plain fraction first: frame 13 between keys at 10 and 20 gives 0.3.
  double t =
      (static_cast<double>(frame) - from.frame) / (static_cast<double>(to.frame) - from.frame);
  double h = from.easeFrom, l = to.easeTo;
  if (h + l != 0) {
    // The accelerating and the braking part may not overlap, so they are scaled down to fill the
    // segment together: 0.9 and 0.6 become 0.6 and 0.4.
    if (h + l > 1) {
      const double sum = h + l;
      h /= sum;
      l /= sum;
    }
    // The speed of the even middle part, chosen so that the three pieces join and end at 1. With h
    // and l both 0.25 it is 2/3: t = 0.25 gives 1/6 from either formula, and t = 0.5 gives 0.5.
    const double kappa = 1 / (2 - h - l);
    // An h or l of 0 is not divided by: t is not below 0, and with l at 0 the middle branch takes
    // each t below 1.
    if (t < h)
      t = t * (kappa / h) * t;
    else if (t < 1 - l)
      t = (2 * t - h) * kappa;
    else
      t = 1 - (1 - t) * (kappa / l * (1 - t));
  }
  span.t = static_cast<float>(t);
  return span;
}

float FloatAt(const FrameTrack& track, const KeySpan& span) {
  return track.InterpolateFloat(track.keys[span.prev].roll, track.keys[span.next].roll, span.prev,
                                span.next, span.t);
}

void VectorAt(const FrameTrack& track, const KeySpan& span, Vector3Df& result) {
  track.InterpolateVector(result, track.keys[span.prev].position, track.keys[span.next].position,
                          span.prev, span.next, span.t);
}

}  // namespace

void Object::AnimateTree(uint atFrame) {
  for (auto* track = static_cast<FrameTrack*>(tracks.first); track; track = track->next) {
    // SpanAt reads the first and the last key without checking, so an empty track has to be
    // skipped here.
    if (!track->numKeys || !track->keys) continue;
    const KeySpan span = SpanAt(*track, atFrame);
    Vector3Df vector;
    // Camera and light values are written only when the matching flag is set, because mesh, light
    // and camera share the same payload storage. Writing a light value into a mesh object would
    // overwrite its mesh pointer.
    switch (track->type.type) {
      case positionTrack:
        VectorAt(*track, span, vector);
        transform.position = {vector.x, vector.y, vector.z};
        break;
      case rotationTrack:
        track->InterpolateQuaternion(transform.orientation, track->keys[span.prev].orientation,
                                     track->keys[span.next].orientation, span.prev, span.next,
                                     span.t);
        break;
      case scalingTrack:
        // Scaling is kept in single precision and can be written in place; position is kept in
        // double and goes through the temporary vector.
        VectorAt(*track, span, transform.scaling);
        break;
      case fovTrack:
        if (flags.camera && camera) camera->SetFov(FloatAt(*track, span) * degreesToRadians);
        break;
      case rollTrack:
        // Left in degrees, unlike the other angles: UpdateTransformTree converts it when it aims
        // the camera.
        if (flags.camera) roll = FloatAt(*track, span);
        break;
      case colorChangeTrack:
        if (!flags.light) break;
        VectorAt(*track, span, vector);
        light.diffuse = {vector.x, vector.y, vector.z};
        light.specular = light.diffuse;
        break;
      case hotSpotTrack:
        if (flags.light) light.hotSpot = FloatAt(*track, span) * degreesToRadians;
        break;
      case fallOffTrack:
        if (flags.light) light.fallOff = FloatAt(*track, span) * degreesToRadians;
        break;
      default:
        break;
    }
  }
  for (Object* child = FirstChild(); child; child = child->next) child->AnimateTree(atFrame);
  // Set for each object in the tree, with or without tracks, so that the UpdateTransformTree in
  // Animate does not stop halfway down.
  flags.transform = 1;
}

void Object::Animate(uint atFrame) {
  // Equal start and end, as in an object where neither was set, means that there is no animation.
  if (startFrame == endFrame) return;
  // A reversed range would never settle; it animates nothing.
  if (startFrame > endFrame) return;
  const uint first = static_cast<uint>(startFrame), last = static_cast<uint>(endFrame);
  // Both ends belong to the range: frames 10 to 19 make a cycle of 10.
  const uint cycle = last - first + 1;
  // Adds just enough whole cycles, rounded up, to reach the range: for 10 to 19, frame 3 gets one
  // cycle and becomes 13. The next line does the reverse: frame 25 becomes 15, and frame 20, one
  // past the end, becomes 10.
  if (atFrame < first) atFrame += ((first - atFrame + cycle - 1) / cycle) * cycle;
  if (atFrame > last) atFrame -= ((atFrame - last + cycle - 1) / cycle) * cycle;
  frame = static_cast<int>(atFrame);
  AnimateTree(atFrame);
  // AnimateTree has already marked the whole tree, so the marking done by UpdateTransform is not
  // needed again.
  UpdateTransformTree();
  SetMinMaxRadius(false);
}

}  // namespace ovrin::gfx3D

// ---- Registration ----

using namespace ovrin::gfx3D;

namespace {

template <auto Field>
struct ValueAccess;

template <typename T, T Object::*Field>
struct ValueAccess<Field> {
  // Returns the field by value; T is deduced from the member pointer, so one template serves
  // numbers and pointers alike.
  static T Get(Object* object) { return object->*Field; }
};

// Vectors and matrices travel by address.
template <auto Field>
struct StructAccess;

template <typename T, T Object::*Field>
struct StructAccess<Field> {
  static void Get(Object* object, T* result) {
    // The caller supplies the storage, and a null pointer is ignored.
    if (result) *result = object->*Field;
  }
};

void SetTransformBy(Object* object, const Transform* value) {
  if (value) object->SetTransform(*value);
}
void GetTransformInto(Object* object, Transform* result) {
  if (result) *result = object->transform;
}
void SetFlagsBits(Object* object, ovrin::uint bits) {
  ObjectFlags flags;
  // Copies the raw bits, because the runtime passes the flag word as a plain integer while the
  // code uses a bit-field class of the same size.
  memcpy(&flags, &bits, sizeof flags);
  object->SetFlags(flags);
}
ovrin::uint GetFlagsBits(Object* object) {
  ovrin::uint bits;
  memcpy(&bits, &object->flags, sizeof bits);
  return bits;
}
// Hands out the list inside the object itself, not a copy, so tracks linked through it are the
// ones AnimateTree plays and Free deletes.
ovrin::sys::List* GetTracks(Object* object) { return &object->tracks; }
Object* GetFirstChild(Object* object) { return object->FirstChild(); }
Material* GetMaterial(Object* object) { return object->material; }
Mesh* GetMesh(Object* object) { return object->mesh; }
Camera* GetCamera(Object* object) { return object->camera; }
Object* GetCameraTarget(Object* object) { return object->cameraTarget; }

// One import per ObjectFormat slot, bound to the variables defined at the top. Registration and
// unregistration both use this table.
const ImportDecl objectImports[] = {
#define OVRIN_IMPORT_OBJECT_FORMAT_SLOT(name, declaration, ...) \
  ImportSlot(&objectFormat_##name, "ovrin::gfx3D::ObjectFormat", #name),
    OVRIN_OBJECT_FORMAT_SLOTS(OVRIN_IMPORT_OBJECT_FORMAT_SLOT)
#undef OVRIN_IMPORT_OBJECT_FORMAT_SLOT
};

void RegisterObjectFormat(Module* module) {
  DeclareEnum("ovrin::gfx3D::FrustumPlacement",
              {{"outside", outside}, {"inside", inside}, {"intersecting", intersecting}}, module);
  ClassRegistration format = DeclareInterface<ObjectFormatData>(
      &class_ObjectFormat, "ovrin::gfx3D::ObjectFormat", "", module);
  format.DeclareSlots(ObjectFormatBodies{});
  if (format.cls)
    AddClassDataProperty<&ObjectFormatData::extension>(format.cls, "extension", "char *");
}

void RegisterObjectTypes(Module* module) {
  // The order and widths repeat the bit layout of ObjectFlags by hand, so a change there has to be
  // made here too. hierarchy is given its position, 16, explicitly.
  AddBitMembers(DeclareRecord<ObjectFlags>(bitClass, "ovrin::gfx3D::ObjectFlags", module).cls,
                {{"root", "bool", 1},
                 {"viewSpace", "bool", 1},
                 {"ownMesh", "bool", 1},
                 {"translucent", "bool", 1},
                 {"flipWindings", "bool", 1},
                 {"keysLoaded", "bool", 1},
                 {"transform", "bool", 1},
                 {"mesh", "bool", 1},
                 {"light", "bool", 1},
                 {"camera", "bool", 1},
                 {"hierarchy", "int", 16, 16}});
  AddDataMembers(DeclareRecord<Transform>(structClass, "ovrin::gfx3D::Transform", module).cls,
                 {OVRIN_MEMBER(Transform, position, "ovrin::gfx3D::Vector3D"),
                  OVRIN_MEMBER(Transform, orientation, "ovrin::gfx3D::Quaternion"),
                  OVRIN_MEMBER(Transform, scaling, "ovrin::gfx3D::Vector3Df")});
}

void RegisterTrackTypes(Module* module) {
  DeclareEnum("ovrin::gfx3D::FrameTrackType",
              {{"position", positionTrack},
               {"rotation", rotationTrack},
               {"scaling", scalingTrack},
               {"fov", fovTrack},
               {"roll", rollTrack},
               {"colorChange", colorChangeTrack},
               {"morph", morphTrack},
               {"hotSpot", hotSpotTrack},
               {"fallOff", fallOffTrack},
               {"hide", hideTrack}},
              module, "uint16");
  AddBitMembers(DeclareRecord<FrameTrackBits>(bitClass, "ovrin::gfx3D::FrameTrackBits", module).cls,
                {{"type", "ovrin::gfx3D::FrameTrackType", 16}, {"loop", "bool", 1}});
  ClassRegistration key = DeclareRecord<FrameKey>(structClass, "ovrin::gfx3D::FrameKey", module);
  AddDataMembers(
      key.cls,
      {OVRIN_MEMBER(FrameKey, frame, "uint"), OVRIN_MEMBER(FrameKey, tension, "float"),
       OVRIN_MEMBER(FrameKey, continuity, "float"), OVRIN_MEMBER(FrameKey, bias, "float"),
       OVRIN_MEMBER(FrameKey, easeFrom, "float"), OVRIN_MEMBER(FrameKey, easeTo, "float")});
  if (key.cls) {
    // The value of a key is described as a union; sizes and alignments are written out by hand and
    // must agree with FrameKey. The type of the track decides which member holds.
    DataMember* value = oMember_New(unionMember, publicAccess);
    oMember_AddDataMember(value, "position", "ovrin::gfx3D::Vector3Df", 12, 4, publicAccess);
    oMember_AddDataMember(value, "orientation", "ovrin::gfx3D::Quaternion", 32, 8, publicAccess);
    oMember_AddDataMember(value, "scaling", "ovrin::gfx3D::Vector3Df", 12, 4, publicAccess);
    oMember_AddDataMember(value, "roll", "float", 4, 4, publicAccess);
    oMember_AddDataMember(value, "fov", "float", 4, 4, publicAccess);
    oMember_AddDataMember(value, "color", "ovrin::gfx::ColorRGB", 12, 4, publicAccess);
    oMember_AddDataMember(value, "hotSpot", "float", 4, 4, publicAccess);
    oMember_AddDataMember(value, "fallOff", "float", 4, 4, publicAccess);
    oClass_AddMember(key.cls, value);
  }
  DeclareEnum("ovrin::gfx3D::SplinePart",
              {{"splinePoint", splinePoint}, {"splineA", splineA}, {"splineB", splineB}}, module);
  ClassRegistration track =
      DeclareRecord<FrameTrack>(noHeadClass, "ovrin::gfx3D::FrameTrack", module);
  AddDataMembers(track.cls, {OVRIN_MEMBER(FrameTrack, prev, "ovrin::gfx3D::FrameTrack"),
                             OVRIN_MEMBER(FrameTrack, next, "ovrin::gfx3D::FrameTrack"),
                             OVRIN_MEMBER(FrameTrack, type, "ovrin::gfx3D::FrameTrackBits"),
                             OVRIN_MEMBER(FrameTrack, numKeys, "uint"),
                             OVRIN_MEMBER(FrameTrack, keys, "ovrin::gfx3D::FrameKey *")});
}

void RegisterObjectMethods(const ClassRegistration& object) {
  // The signature strings describe the methods to the runtime and have to be kept in step with the
  // C++ declarations by hand.
  object.Method("Initialize", "void Initialize(void)", MethodThunk<&Object::Initialize>::Call);
  object.Method("InitializeMesh",
                "ovrin::gfx3D::Mesh InitializeMesh(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Object::InitializeMesh>::Call);
  object.Method("AddName", "void AddName(ovrin::gfx3D::Object object, char * name)",
                MethodThunk<&Object::AddName>::Call);
  object.Method("Duplicate", "void Duplicate(ovrin::gfx3D::Object model)",
                MethodThunk<&Object::Duplicate>::Call);
  object.Method("Find", "ovrin::gfx3D::Object Find(char * name)",
                MethodThunk<&Object::Find>::Call);
  object.Method("Free", "void Free(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Object::Free>::Call);
  object.Method("FreeMesh", "void FreeMesh(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Object::FreeMesh>::Call);
  object.Method("DoubleSided", "void DoubleSided(bool flag)",
                MethodThunk<&Object::DoubleSided>::Call);
  object.Method("Load",
                "bool Load(char * fileName, char * type, ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Object::Load>::Call);
  object.Method("Merge", "bool Merge(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Object::Merge>::Call);
  object.Method("Move", "void Move(ovrin::gfx3D::Vector3D direction)",
                MethodThunk<&Object::Move>::Call);
  object.Method("RotateEuler",
                "void RotateEuler(ovrin::gfx3D::Euler rotation, ovrin::gfx3D::Euler min, "
                "ovrin::gfx3D::Euler max)",
                MethodThunk<&Object::RotateEuler>::Call);
  object.Method("SetMinMaxRadius", "void SetMinMaxRadius(bool processMesh)",
                MethodThunk<&Object::SetMinMaxRadius>::Call);
  object.Method("UpdateTransform", "void UpdateTransform(void)",
                MethodThunk<&Object::UpdateTransform>::Call);
  object.Method("IntersectsGroundPolygon",
                "bool IntersectsGroundPolygon(int count, ovrin::gfx3D::Pointf * pointfs)",
                MethodThunk<&Object::IntersectsGroundPolygon>::Call);
  object.Method("Animate", "void Animate(unsigned int frame)", MethodThunk<&Object::Animate>::Call);
}

void RegisterObjectProperties(Class* cls) {
  // A null setter makes a property read-only. That covers the values computed here, such as bounds
  // and matrix, and the links of the tree, which change through methods instead.
  AddProperties(cls, {
      {"transform", "ovrin::gfx3D::Transform", SetTransformBy, GetTransformInto,
       &property_Object_transform},
      {"material", "ovrin::gfx3D::Material", MethodThunk<&Object::SetMaterial>::Call, GetMaterial,
       &property_Object_material},
      {"min", "ovrin::gfx3D::Vector3Df", nullptr, StructAccess<&Object::min>::Get,
       &property_Object_min},
      {"max", "ovrin::gfx3D::Vector3Df", nullptr, StructAccess<&Object::max>::Get,
       &property_Object_max},
      {"center", "ovrin::gfx3D::Vector3Df", nullptr, StructAccess<&Object::center>::Get,
       &property_Object_center},
      {"radius", "float", nullptr, ValueAccess<&Object::radius>::Get, &property_Object_radius},
      {"wmin", "ovrin::gfx3D::Vector3D", nullptr, StructAccess<&Object::wmin>::Get,
       &property_Object_wmin},
      {"wmax", "ovrin::gfx3D::Vector3D", nullptr, StructAccess<&Object::wmax>::Get,
       &property_Object_wmax},
      {"wcenter", "ovrin::gfx3D::Vector3D", nullptr, StructAccess<&Object::wcenter>::Get,
       &property_Object_wcenter},
      {"wradius", "double", nullptr, ValueAccess<&Object::wradius>::Get, &property_Object_wradius},
      {"tag", "void *", MethodThunk<&Object::SetTag>::Call, ValueAccess<&Object::tag>::Get,
       &property_Object_tag},
      {"frame", "int", MethodThunk<&Object::SetFrame>::Call, ValueAccess<&Object::frame>::Get,
       &property_Object_frame},
      {"startFrame", "int", MethodThunk<&Object::SetStartFrame>::Call,
       ValueAccess<&Object::startFrame>::Get, &property_Object_startFrame},
      {"endFrame", "int", MethodThunk<&Object::SetEndFrame>::Call,
       ValueAccess<&Object::endFrame>::Get, &property_Object_endFrame},
      {"mesh", "ovrin::gfx3D::Mesh", MethodThunk<&Object::SetMesh>::Call, GetMesh,
       &property_Object_mesh},
      {"camera", "ovrin::gfx3D::Camera", nullptr, GetCamera, &property_Object_camera},
      {"firstChild", "ovrin::gfx3D::Object", nullptr, GetFirstChild, &property_Object_firstChild},
      {"next", "ovrin::gfx3D::Object", nullptr, ValueAccess<&Object::next>::Get,
       &property_Object_next},
      {"name", "char *", nullptr, ValueAccess<&Object::name>::Get, &property_Object_name},
      {"matrix", "ovrin::gfx3D::Matrix", nullptr, StructAccess<&Object::matrix>::Get,
       &property_Object_matrix},
      {"cameraTarget", "ovrin::gfx3D::Object", MethodThunk<&Object::SetCameraTarget>::Call,
       GetCameraTarget, &property_Object_cameraTarget},
      {"tracks", "ovrin::sys::List *", nullptr, GetTracks, &property_Object_tracks},
      {"flags", "ovrin::gfx3D::ObjectFlags", SetFlagsBits, GetFlagsBits, &property_Object_flags},
  });
}

void AddPayloadUnion(Class* cls) {
  // The three payloads lie over one another, and the mesh, light and camera bits of the flags tell
  // which one is in use. Reading another one yields the bytes of the first.
  DataMember* payload = oMember_New(unionMember, publicAccess);
  DataMember* meshPayload = oMember_New(structMember, publicAccess);
  oMember_AddDataMember(meshPayload, "mesh", "ovrin::gfx3D::Mesh", 4, 4, publicAccess);
  oMember_AddDataMember(meshPayload, "material", "ovrin::gfx3D::Material", 4, 4, publicAccess);
  oMember_AddMember(payload, meshPayload);
  // The size is taken from the type and follows it, whereas the pointers around it are registered
  // as 4 bytes, for a 32-bit layout.
  oMember_AddDataMember(payload, "light", "ovrin::gfx::Light", sizeof(ovrin::gfx::Light), 8,
                        publicAccess);
  DataMember* cameraPayload = oMember_New(structMember, publicAccess);
  oMember_AddDataMember(cameraPayload, "camera", "ovrin::gfx3D::Camera", 4, 4, publicAccess);
  oMember_AddDataMember(cameraPayload, "cameraTarget", "ovrin::gfx3D::Object", 4, 4,
                        publicAccess);
  oMember_AddDataMember(cameraPayload, "roll", "double", 8, 8, publicAccess);
  oMember_AddMember(payload, cameraPayload);
  oClass_AddMember(cls, payload);
}

void RegisterObjectData(Class* cls) {
  // The fields are described to the runtime but kept private, so outside code goes through the
  // properties, whose setters fire the watchers.
  constexpr AccessMode hidden = privateAccess;
  AddDataMembers(cls, {
                          OVRIN_MEMBER(Object, prev, "ovrin::gfx3D::Object", hidden),
                          OVRIN_MEMBER(Object, next, "ovrin::gfx3D::Object", hidden),
                          OVRIN_MEMBER(Object, name, "char *", hidden),
                          OVRIN_MEMBER(Object, parent, "ovrin::gfx3D::Object", hidden),
                          OVRIN_MEMBER(Object, children, "ovrin::sys::List", hidden),
                          OVRIN_MEMBER(Object, flags, "ovrin::gfx3D::ObjectFlags", hidden),
                          OVRIN_MEMBER(Object, tracks, "ovrin::sys::List", hidden),
                          OVRIN_MEMBER(Object, startFrame, "int", hidden),
                          OVRIN_MEMBER(Object, endFrame, "int", hidden),
                          OVRIN_MEMBER(Object, frame, "int", hidden),
                          OVRIN_MEMBER(Object, pivot, "ovrin::gfx3D::Vector3Df", hidden),
                          OVRIN_MEMBER(Object, transform, "ovrin::gfx3D::Transform", hidden),
                          OVRIN_MEMBER(Object, matrix, "ovrin::gfx3D::Matrix", hidden),
                          OVRIN_MEMBER(Object, localMatrix, "ovrin::gfx3D::Matrix", hidden),
                          OVRIN_MEMBER(Object, tag, "void *", hidden),
                          OVRIN_MEMBER(Object, min, "ovrin::gfx3D::Vector3Df", hidden),
                          OVRIN_MEMBER(Object, max, "ovrin::gfx3D::Vector3Df", hidden),
                          OVRIN_MEMBER(Object, center, "ovrin::gfx3D::Vector3Df", hidden),
                          OVRIN_MEMBER(Object, wmin, "ovrin::gfx3D::Vector3D", hidden),
                          OVRIN_MEMBER(Object, wmax, "ovrin::gfx3D::Vector3D", hidden),
                          OVRIN_MEMBER(Object, wcenter, "ovrin::gfx3D::Vector3D", hidden),
                          OVRIN_MEMBER(Object, hasBounds, "bool", hidden),
                          OVRIN_MEMBER(Object, radius, "float", hidden),
                          OVRIN_MEMBER(Object, wradius, "double", hidden),
                          OVRIN_MEMBER(Object, ambient, "ovrin::gfx::ColorRGB", hidden),
                      });
  // Added after the plain fields, so the payload union is the last member registered.
  AddPayloadUnion(cls);
}

void RegisterObject(Module* module) {
  ClassRegistration object =
      DeclareClass<Object>(&class_Object, "ovrin::gfx3D::Object", "", module);
  // If the class could not be declared, there is nothing to attach methods, properties or data to.
  if (!object.cls) return;
  RegisterObjectMethods(object);
  RegisterObjectProperties(object.cls);
  RegisterObjectData(object.cls);
}

}  // namespace

void RegisterModule_Object(Module* module) {
  RegisterObjectFormat(module);
  RegisterObjectTypes(module);
  RegisterTrackTypes(module);
  RegisterObject(module);
  DeclareImports(module, objectImports);
}

void UnregisterModule_Object(Module* module) {
  ForgetProperties(
      module,
      {&property_Object_transform,  &property_Object_material,   &property_Object_min,
       &property_Object_max,        &property_Object_center,     &property_Object_radius,
       &property_Object_wmin,       &property_Object_wmax,       &property_Object_wcenter,
       &property_Object_wradius,    &property_Object_tag,        &property_Object_frame,
       &property_Object_startFrame, &property_Object_endFrame,   &property_Object_mesh,
       &property_Object_camera,     &property_Object_firstChild, &property_Object_next,
       &property_Object_name,       &property_Object_matrix,     &property_Object_cameraTarget,
       &property_Object_tracks,     &property_Object_flags});
  ForgetImports(module, objectImports);
  // When the whole program goes, the classes go with it, and the cleared pointers make NewObject
  // return null and Load return false from then on.
  if (BelongsToProgram(module)) {
    class_Object = nullptr;
    class_ObjectFormat = nullptr;
  }
}
