/*
 * Walks trees of 3D objects and either sends their meshes to the display's driver or, while a
 * selection is on, tests the same meshes against a small pick volume and an optional ray. Both
 * modes share one state object hung on the display, made on first need, which holds the camera,
 * the current mesh and material, the pick planes, the hits and the queue of translucent faces. For
 * picking, StartSelection must come before SetCamera, which builds the pick volume, and
 * SetTransform then brings that volume into each object's space before its faces are tested. For
 * drawing, opaque faces go out at once, while faces of translucent objects wait until
 * DrawTranslucency sorts and draws them.
 */
#include "gfx3D/Display3D.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/Quaternion.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace ovrin::gfx {

namespace {

Class* class_Display3D;

constexpr double halfPi = 1.5707963267948966;
// The largest finite float, held as a double. It stands for "no crossing yet", and PickObject
// compares with it exactly, so it must be stored unrounded.
constexpr double largestFloat = 3.4028234663852886e38;
constexpr int firstQueueSize = 32768;
// Light ids run from 0 to 7.
constexpr int maxLights = 8;
// A polygon point counts as inside a picking plane down to this distance.
constexpr double pickTolerance = -0.0025;

Class* DriverOf(const Display* display) {
  return display && display->displaySystem ? display->displaySystem->driver : nullptr;
}

// Every driver operation of this file goes through here, so that a display
// without a display system issues nothing.
template <typename Slot, typename... A>
void Issue(const Slot& slot, Display* display, A... args) {
  if (Class* driver = DriverOf(display)) slot.OfClass(driver, display, args...);
}

Display3D* Get(Display* display) { return display ? display->display3D : nullptr; }

// Selection and drawing exclude each other: this one flag decides whether a call reaches the
// driver or works on the pick planes.
bool Drawing(const Display3D* d3) { return !d3->selection; }

// The material of the face or group wins over the object's, and the object's over the default.
Material* Chain(Material* own, const Object* object) {
  if (own) return own;
  if (object->material) return object->material;
  return defaultMaterial;
}

// Object space to view space, the transform TransformPoint gives world points.
Matrix ObjectToView(const Object* object, const Camera* camera) {
  // A view space object's matrix already leads to view space, so applying the camera to it would
  // move it twice.
  if (object->flags.viewSpace || !camera) return object->matrix;
  Matrix view;
  camera->TransformMatrix(view, object->matrix);
  return view;
}

// The planes must be in the space the object's matrix leads to, so view space objects get the view
// set and others the world set.
const Plane* FrustumFor(const Display3D* d3, const Object* object) {
  const bool view = object->flags.viewSpace;
  if (Drawing(d3) && d3->camera)
    return view ? d3->camera->viewClippingPlanes : d3->camera->worldClippingPlanes;
  return view ? d3->viewPickingPlanes : d3->worldPickingPlanes;
}

Vector3D Widened(const Vector3Df& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Returns null when the state is absent and create is false, and also before registration has set
// the class. The reference taken here belongs to the display and is given back by FreeDisplay3D.
Display3D* GetDisplay3D(Display* display, bool create) {
  if (!display) return nullptr;
  if (!display->display3D && create && class_Display3D) {
    auto* d3 = static_cast<Display3D*>(oInstance_New(class_Display3D));
    if (!d3) return nullptr;
    oInstance_IncRef(d3);
    d3->hitList.offset = 0;
    display->display3D = d3;
  }
  return display->display3D;
}

void FreeDisplay3D(Display* display) {
  Display3D* d3 = Get(display);
  if (!d3) return;
  // The hits go first, while the state that holds their list is still alive; the display's pointer
  // is cleared before the reference is dropped, so it never points at a released instance.
  d3->hitList.Free(nullptr);
  display->display3D = nullptr;
  oInstance_DecRef(d3);
}

// True switches the plane tests off: DrawObject then carries on with objects outside the pick
// volume, and PickPrimitives counts faces as hit without clipping them.
void SetDisplay3DPickingPlanes(Display* display, bool value) {
  if (Display3D* d3 = GetDisplay3D(display, true)) d3->pickingPlanes = value;
}

// ---- Camera, lights and transforms ----

namespace {

// The direction the turn gives becomes the plane's normal, so callers must turn it towards the
// inside of the volume.
Plane PickPlane(const Quaternion& turn, const Vector3D& point) {
  Vector3D normal;
  turn.ToDirection(normal);
  Plane plane;
  plane.FromPointNormal(normal, point);
  return plane;
}

// Needs the focal lengths and view matrices to be current. Each edge of the pick rectangle becomes
// an angle from the view axis: with origin.x 320, focalX 400, pickX 320 and pickW 4, the left edge
// is atan(2 / 400), about 0.005 radians, and the right edge about -0.005. A quarter turn from each
// edge then gives the inward normal. The horizontal differences are taken the other way round from
// the vertical ones, to suit the signs of Yaw and Pitch.
void BuildPickFrustum(Display3D* d3, const Camera* camera) {
  const double X = d3->pickX, Y = d3->pickY, W = d3->pickW, H = d3->pickH;
  const double ox = camera->origin.x, oy = camera->origin.y;
  const double aL = std::atan((ox - (X - W / 2)) / camera->focalX);
  const double aR = std::atan((ox - (X + W / 2)) / camera->focalX);
  const double aT = std::atan((Y - H / 2 - oy) / camera->focalY);
  const double aB = std::atan((Y + H / 2 - oy) / camera->focalY);
  const Vector3D eye{0, 0, 0};
  Quaternion turn;
  turn.Yaw(aL - halfPi);
  d3->viewPickingPlanes[0] = PickPlane(turn, eye);
  turn.Yaw(aR + halfPi);
  d3->viewPickingPlanes[1] = PickPlane(turn, eye);
  turn.Pitch(aT + halfPi);
  d3->viewPickingPlanes[2] = PickPlane(turn, eye);
  turn.Pitch(aB - halfPi);
  d3->viewPickingPlanes[3] = PickPlane(turn, eye);
  // The near and far planes come from the camera's own depth range, so picking reaches just as
  // deep as the view does.
  d3->viewPickingPlanes[4].FromPointNormal({0, 0, 1}, {0, 0, camera->zMin});
  d3->viewPickingPlanes[5].FromPointNormal({0, 0, -1}, {0, 0, camera->zMax});
  for (int k = 0; k < 6; k++)
    d3->worldPickingPlanes[k].MultMatrix(d3->viewPickingPlanes[k],
                                         camera->inverseTransposeViewMatrix);

  // The view ray starts at the eye, which is the origin there, so the unprojected pick centre is
  // both its end and its delta. For the world ray both ends are mapped as points and then
  // subtracted, which cancels the camera's position.
  d3->rayView.p0 = eye;
  camera->Unproject({X, Y, 0}, d3->rayView.delta);
  camera->Untransform(d3->rayView.p0, d3->rayWorld.p0);
  Vector3D end;
  camera->Untransform(d3->rayView.delta, end);
  d3->rayWorld.delta.Subtract(end, d3->rayWorld.p0);
}

}  // namespace

void SetCamera(Display* display, Surface* surface, Camera* camera) {
  Display3D* d3 = GetDisplay3D(display, true);
  if (!d3) return;
  // Waiting translucent faces belong to the old camera, so they must be drawn before the driver
  // and d3->camera change.
  if (Drawing(d3)) DrawTranslucency(display);
  if (!camera) {
    if (Drawing(d3)) Issue(displayDriver_SelectMesh, display, static_cast<Mesh*>(nullptr));
    // Forgetting the remembered material and mesh makes the next ApplyMaterial reach the driver
    // even for the same material.
    d3->material = nullptr;
    d3->mesh = nullptr;
  }
  if (Drawing(d3)) Issue(displayDriver_SetCamera, display, surface, camera);
  d3->camera = camera;
  if (!camera) return;
  // BuildPickFrustum reads the matrices that Update refreshes, so this order matters.
  camera->Update();
  if (!Drawing(d3)) BuildPickFrustum(d3, camera);
}

void SetLight(Display* display, int id, Light* light) {
  Issue(displayDriver_SetLight, display, id, light);
}

namespace {

// Goes depth first, parent before children, with next shared by the whole walk. Lights that are
// off use up no id; with ten lit lights the first eight met get ids 0 to 7 and the walk stops.
void NumberLights(Display* display, Object* object, int& next) {
  if (next >= maxLights) return;
  if (object->flags.light && !object->light.flags.off) SetLight(display, next++, &object->light);
  for (Object* child = object->FirstChild(); child && next < maxLights; child = child->next)
    NumberLights(display, child, next);
}

}  // namespace

void SetLights(Display* display, Object* object) {
  if (!object) return;
  int next = 0;
  NumberLights(display, object, next);
}

// While drawing, the matrix goes to the driver. While picking, the volume is moved into object
// space instead, so that mesh vertices can be tested untransformed; this must be repeated for each
// object before its faces are picked.
void SetTransform(Display* display, const Matrix* matrix, bool viewSpace) {
  Display3D* d3 = Get(display);
  if (!d3 || !matrix) return;
  if (Drawing(d3)) {
    Issue(displayDriver_SetTransform, display, matrix, viewSpace, !viewSpace);
    return;
  }
  // Planes map from the outer space into object space by the transpose of the object-to-outer
  // matrix, so no inverse is needed.
  Matrix transposed;
  transposed.Transpose(*matrix);
  const Plane* from = viewSpace ? d3->viewPickingPlanes : d3->worldPickingPlanes;
  for (int k = 0; k < 6; k++) d3->localPickingPlanes[k].MultMatrix(from[k], transposed);
  // The local ray is refreshed only in ray mode, so IntersectPolygons must be called before the
  // objects are walked. Both ends are mapped as points and subtracted, to keep the matrix's
  // translation out of the delta.
  if (!d3->intersecting) return;
  const Line& ray = viewSpace ? d3->rayView : d3->rayWorld;
  Vector3D end;
  end.Add(ray.p0, ray.delta);
  d3->rayLocal.p0.DivideMatrix(ray.p0, *matrix);
  Vector3D localEnd;
  localEnd.DivideMatrix(end, *matrix);
  d3->rayLocal.delta.Subtract(localEnd, d3->rayLocal.p0);
}

void PushMatrix(Display* display) { Issue(displayDriver_PushMatrix, display); }

void PopMatrix(Display* display) { Issue(displayDriver_PopMatrix, display, true); }

// Skips the driver when the pointer is the one last applied. The comparison is by address, so a
// material changed in place is not sent again until another one has been applied or the camera was
// set to null.
void ApplyMaterial(Display* display, Material* material, Mesh* mesh) {
  Display3D* d3 = Get(display);
  if (!d3 || material == d3->material) return;
  Issue(displayDriver_ApplyMaterial, display, material, mesh);
  d3->material = material;
}

void DrawPrimitives(Display* display, PrimitiveSingle* primitive, Mesh* mesh) {
  Issue(displayDriver_DrawPrimitives, display, primitive, mesh);
}

// Goes to the driver even for the current mesh; the recorded mesh is what DrawTranslucency
// compares with to avoid needless switches.
void SelectMesh(Display* display, Mesh* mesh) {
  Display3D* d3 = Get(display);
  if (!d3) return;
  Issue(displayDriver_SelectMesh, display, mesh);
  d3->mesh = mesh;
}

bool IsObjectVisible(Display* display, Object* object) {
  Display3D* d3 = Get(display);
  if (!d3 || !object) return false;
  // An object that is only partly inside counts as visible.
  return object->InsideFrustum(FrustumFor(d3, object)) != outside;
}

// ---- Picking ----

namespace {

// Clips points[0 .. count) by one plane into newPoints and back; the new count.
int ClipByPlane(Display3D* d3, int count, const Plane& plane) {
  int inside = 0;
  for (int i = 0; i < count; i++) {
    d3->goodPoints[i] = plane.normal.DotProduct(d3->points[i]) + plane.d > pickTolerance;
    inside += d3->goodPoints[i];
  }
  // With all points inside the polygon stays as it is, and with none inside the count of 0 tells
  // the caller to stop.
  if (inside == 0 || inside == count) return inside;
  int kept = 0;
  // One step can add two points, a kept corner and an edge crossing, so the loop ends while fewer
  // than two slots are free. A quad with corners A, B, C inside and D outside becomes A, B, C, the
  // crossing on CD and the crossing on DA: five points.
  for (int i = 0; i < count && kept < pickPolygonPoints - 1; i++) {
    const int j = (i + 1) % count;
    if (d3->goodPoints[i]) d3->newPoints[kept++] = d3->points[i];
    if (d3->goodPoints[i] != d3->goodPoints[j]) {
      Line edge{d3->points[i], {}};
      edge.delta.Subtract(d3->points[j], d3->points[i]);
      if (plane.IntersectLine(edge, d3->newPoints[kept])) kept++;
    }
  }
  // The result goes back into points because the next plane clips what this one left.
  memcpy(d3->points, d3->newPoints, kept * sizeof(Vector3D));
  return kept;
}

// Clipping, rather than testing corners, also finds a large face that passes through the volume
// with all its corners outside. The local planes must come from a SetTransform for the same
// object.
bool PolygonInPickFrustum(Display3D* d3, int count) {
  for (int k = 0; k < 6 && count > 0; k++)
    count = ClipByPlane(d3, count, d3->localPickingPlanes[k]);
  return count > 0;
}

// How to step through the indices: the first position, the distance between faces and the corners
// to gather at each.
struct FaceWalk {
  int start;
  int step;
  int corners;  // 1 for a type that has no faces
};

FaceWalk WalkOf(int primitiveType) {
  switch (primitiveType) {
    case triangles:
      return {0, 3, 3};
    case quads:
      return {0, 4, 4};
    case triStrip:
    // Each index from the third on closes one triangle, so five indices give three faces, at
    // positions 2, 3 and 4.
    case triFan:
      return {2, 1, 3};
    default:
      return {0, 1, 1};
  }
}

// The three corners the intersection plane runs through, as vertex numbers k.
void TriangleAt(int type, int i, int out[3]) {
  // Every second strip triangle has its first two corners swapped to keep the winding the same:
  // position 2 gives 0, 1, 2, position 3 gives 2, 1, 3 and position 4 gives 2, 3, 4.
  if (type == triStrip) {
    const bool odd = i & 1;
    out[0] = odd ? i - 1 : i - 2;
    out[1] = odd ? i - 2 : i - 1;
    out[2] = i;
  } else if (type == triFan) {
    out[0] = 0;
    out[1] = i - 1;
    out[2] = i;
  } else {
    // Quads come through here too, and their first three corners define the plane.
    out[0] = i;
    out[1] = i + 1;
    out[2] = i + 2;
  }
}

struct PickFace {
  Display3D* d3;
  const Mesh* mesh;
  const PrimitiveSingle* primitive;

  int Count() const { return primitive->nIndices; }

  // The vertex number of corner k, or -1 when it names no vertex.
  int Vertex(int k) const {
    // This also catches an incomplete last face: with seven indices of triangles, the face at 6
    // asks for corners 7 and 8, gets -1 and is turned down by Gather.
    if (k < 0 || k >= Count()) return -1;
    const int v = primitive->type.vertexRange ? primitive->first + k : primitive->indices[k];
    return v >= 0 && v < mesh->nVertices ? v : -1;
  }

  // Copies the face's corners into the shared points buffer and clips them there, so each call
  // overwrites the last face's polygon.
  bool Gather(int i, const FaceWalk& walk, int type) {
    int corners[4];
    int count = walk.corners;
    if (type == triStrip || type == triFan)
      TriangleAt(type, i, corners);
    else
      for (int k = 0; k < count; k++) corners[k] = i + k;
    for (int k = 0; k < count; k++) {
      const int v = Vertex(corners[k]);
      if (v < 0) return false;
      d3->points[k] = Widened(mesh->vertices[v]);
    }
    return PolygonInPickFrustum(d3, count);
  }

  // The ray parameter where it crosses the face's plane; false when the face
  // is degenerate or parallel to the ray.
  bool Crossing(int i, int type, Vector3D& point, double& along) const {
    int corners[3];
    TriangleAt(type == triStrip || type == triFan ? type : triangles, i, corners);
    int v[3];
    for (int k = 0; k < 3; k++)
      if ((v[k] = Vertex(corners[k])) < 0) return false;
    Plane plane;
    // The crossing is with the endless plane through these corners; whether the face itself is
    // near the ray is left to Gather.
    plane.FromPointsf(mesh->vertices[v[0]], mesh->vertices[v[1]], mesh->vertices[v[2]]);
    const Line& ray = d3->rayLocal;
    if (!plane.IntersectLine(ray, point)) return false;
    const double length = ray.delta.DotProduct(ray.delta);
    if (length == 0) return false;
    Vector3D offset;
    offset.Subtract(point, ray.p0);
    // Measured in lengths of the ray's delta: 0 at its start and 1 at its end. With delta (0, 0,
    // 2) and a point 6 along z from the start, this is 12 / 4 = 3.
    along = offset.DotProduct(ray.delta) / length;
    return true;
  }
};

// Hits are compared by their distance along the ray, held in every component
// of best, so that a nearer face always wins over a farther one.
bool PickPrimitives(Display3D* d3, const Mesh* mesh, const PrimitiveSingle* primitive,
                    Vector3D* best, Vector3D* point) {
  if (!mesh->vertices || (!primitive->type.vertexRange && !primitive->indices)) return false;
  const int type = primitive->type.primitiveType;
  const FaceWalk walk = WalkOf(type);
  PickFace face{d3, mesh, primitive};
  bool hit = false;
  for (int i = walk.start; i < face.Count(); i += walk.step) {
    if (!d3->pickingPlanes && !face.Gather(i, walk, type)) continue;
    hit = true;
    // Without a ray one touched face settles the answer; with a ray the rest must be looked at to
    // find the nearest.
    if (!d3->intersecting) return true;
    Vector3D crossing;
    double along;
    // A point or line type, or a face with no usable crossing, still counts as hit but leaves best
    // and point alone.
    if (walk.corners < 3 || !face.Crossing(i, type, crossing, along)) continue;
    if (along < best->x) {
      *best = {along, along, along};
      if (point) *point = crossing;
    }
  }
  return hit;
}

bool PickMesh(Display3D* d3, const Object* object, Vector3D* point) {
  const Mesh* mesh = object->mesh;
  Vector3D best{largestFloat, largestFloat, largestFloat};
  // A point left at this value tells PickObject that no face gave a crossing.
  if (point) *point = best;
  bool hit = false;
  auto* group = static_cast<PrimitiveGroup*>(mesh->groups.first);
  for (; group; group = group->next) {
    // The group's fields from type onward are read as a PrimitiveSingle, so the two layouts must
    // agree. The call stands before "|| hit" so that later groups are still tested after a hit.
    hit = PickPrimitives(d3, mesh, reinterpret_cast<const PrimitiveSingle*>(&group->type), &best,
                         point) || hit;
    if (hit && !d3->intersecting) return true;
  }
  if (mesh->groups.first) return hit;
  for (int i = 0; i < mesh->nPrimitives; i++) {
    hit = PickPrimitives(d3, mesh, &mesh->primitives[i], &best, point) || hit;
    if (hit && !d3->intersecting) return true;
  }
  return hit;
}

bool PickObject(Display3D* d3, Object* object, FrustumPlacement placement) {
  // The bare name is the placement meaning partly inside, while the member is the ray mode. Faces
  // are examined only if the object straddles the volume or a crossing point is wanted.
  if (placement != intersecting && !d3->intersecting) return true;
  Vector3D local;
  if (!PickMesh(d3, object, &local)) return false;
  if (d3->intersecting && local.x != largestFloat) {
    // Crossings of different objects are compared by view space z, where smaller is nearer, so the
    // point kept for GetIntersect is in view space.
    Vector3D world, view;
    world.MultMatrix(local, object->matrix);
    view = world;
    if (!object->flags.viewSpace && d3->camera) d3->camera->TransformPoint(view, world);
    if (view.z < d3->rayIntersect.z) d3->rayIntersect = view;
    d3->intersected = true;
  }
  return true;
}

void RecordHit(Display3D* d3, const Object* object) {
  const int tagCount = d3->numTags;
  // The record ends in a tag array sized to need, with room for at least one: three tags take the
  // fixed part plus three pointers.
  const size_t size = offsetof(HitRecord, tags) + (tagCount > 1 ? tagCount : 1) * sizeof(void*);
  auto* hit = static_cast<HitRecord*>(oSystem_New0(static_cast<uint>(size)));
  if (!hit) return;
  d3->hitList.Add(hit);
  // Taken after Add, so the first hit gets 0; it keeps the order of finding after the list has
  // been sorted.
  hit->pos = static_cast<uint>(d3->hitList.count - 1);
  hit->numTags = static_cast<uint>(tagCount);
  memcpy(hit->tags, d3->tags, tagCount * sizeof(void*));
  // The centre is stored in view space; for a view space object wcenter needs no conversion.
  hit->center = object->wcenter;
  if (!object->flags.viewSpace && d3->camera)
    d3->camera->TransformPoint(hit->center, object->wcenter);
}

int CompareHits(void* a, void* b, void* data) {
  return static_cast<HitRecord*>(a)->Compare(static_cast<HitRecord*>(b), data);
}

}  // namespace

void StartSelection(Display* display, int pickX, int pickY, int pickW, int pickH) {
  Display3D* d3 = GetDisplay3D(display, true);
  if (!d3) return;
  d3->pickX = static_cast<float>(pickX);
  d3->pickY = static_cast<float>(pickY);
  d3->pickW = static_cast<float>(pickW);
  d3->pickH = static_cast<float>(pickH);
  d3->selection = true;
}

void CollectHits(Display* display) {
  if (Display3D* d3 = Get(display)) d3->collectingHits = true;
}

// Ends collecting and hands the sorted chain to the caller's list, so the display's own list is
// emptied to stop both from holding the same records. The link offset is carried over the Clear
// for the next round.
int GetHits(Display* display, sys::List* list) {
  Display3D* d3 = Get(display);
  if (!d3) return 0;
  d3->collectingHits = false;
  d3->hitList.Sort(CompareHits, nullptr);
  const int count = d3->hitList.count;
  if (list) *list = d3->hitList;
  const uint offset = d3->hitList.offset;
  d3->hitList.Clear();
  d3->hitList.offset = offset;
  return count;
}

void IntersectPolygons(Display* display) {
  Display3D* d3 = Get(display);
  if (!d3) return;
  // The far start value lets any real crossing win the first comparison.
  d3->rayIntersect = {largestFloat, largestFloat, largestFloat};
  d3->intersected = false;
  d3->intersecting = true;
}

// Turns ray mode off. When nothing was crossed it returns false, and the point holds the largest
// float in each component.
bool GetIntersect(Display* display, Vector3D* intersect) {
  Display3D* d3 = Get(display);
  if (!d3) return false;
  if (intersect) *intersect = d3->rayIntersect;
  d3->intersecting = false;
  return d3->intersected;
}

// Hit collecting and ray mode are separate flags that stay as they are; GetHits and GetIntersect
// end those.
void StopSelection(Display* display) {
  if (Display3D* d3 = Get(display)) d3->selection = false;
}

// ---- Drawing ----

namespace {

// Capacity goes from 0 to 32768, then 49152, then 73728. If memory runs out, the old block and its
// capacity stay in use.
bool GrowQueue(Display3D* d3) {
  const int wanted = d3->maxTriangles ? d3->maxTriangles * 3 / 2 : firstQueueSize;
  void* grown = oSystem_Renew(d3->triangles, static_cast<uint>(wanted * sizeof(SortPrimitive)));
  if (!grown) return false;
  d3->triangles = static_cast<SortPrimitive*>(grown);
  d3->maxTriangles = wanted;
  return true;
}

// Only pointers to the faces and the object are queued, so both must stay alive and in place until
// DrawTranslucency has run.
void QueueFaces(Display3D* d3, Object* object) {
  if (!object->flags.viewSpace && !d3->camera) return;
  const Matrix toView = ObjectToView(object, d3->camera);
  Matrix fromView;
  fromView.Inverse(toView);
  Mesh* mesh = object->mesh;
  for (int i = 0; i < mesh->nPrimitives; i++) {
    // When the queue cannot grow, the remaining faces of this object are dropped and those already
    // queued are kept.
    if (d3->nTriangles >= d3->maxTriangles && !GrowQueue(d3)) return;
    PrimitiveSingle& face = mesh->primitives[i];
    SortPrimitive& entry = d3->triangles[d3->nTriangles++];
    entry = SortPrimitive{};
    entry.triangle = &face;
    entry.object = object;
    entry.middle.MultMatrix(face.middle, toView);
    // View z grows away from the eye, so after the change of sign a face 5 units ahead has -5 and
    // nearer faces have the larger value.
    entry.middle.z = -entry.middle.z;
    // Elements 12 to 14 of the inverse are the eye's position in object space, so this sum tells
    // on which side of the face the eye lies. For the plane z = 2 (c = 1, d = -2) and an eye at z
    // = 5 it is 5 - 2 = 3.
    const double* n = fromView.array;
    entry.plane.d = face.plane.a * n[12] + face.plane.b * n[13] + face.plane.c * n[14] +
                    face.plane.d * n[15];
  }
}

// Fits a view space box round the face. It starts inside out, so a face without indices or
// vertices keeps a minimum above its maximum; indices past the vertex count are skipped.
void FaceBox(SortPrimitive& entry, const Matrix& toView) {
  const float big = static_cast<float>(largestFloat);
  entry.min = {big, big, big};
  entry.max = {-big, -big, -big};
  entry.marked = false;
  const PrimitiveSingle* face = entry.triangle;
  const Mesh* mesh = entry.object->mesh;
  if (!face->indices || !mesh->vertices) return;
  for (int k = 0; k < face->nIndices; k++) {
    const int v = face->indices[k];
    if (v >= mesh->nVertices) continue;
    Vector3Df p;
    p.MultMatrix(mesh->vertices[v], toView);
    if (p.x < entry.min.x) entry.min.x = p.x;
    if (p.y < entry.min.y) entry.min.y = p.y;
    if (p.z < entry.min.z) entry.min.z = p.z;
    if (p.x > entry.max.x) entry.max.x = p.x;
    if (p.y > entry.max.y) entry.max.y = p.y;
    if (p.z > entry.max.z) entry.max.z = p.z;
  }
}

int CompareQueued(const void* a, const void* b) {
  return static_cast<const SortPrimitive*>(a)->Compare(static_cast<const SortPrimitive*>(b));
}

void SortTranslucency(Display3D* d3) {
  const Object* last = nullptr;
  Matrix toView;
  for (int i = 0; i < d3->nTriangles; i++) {
    SortPrimitive& entry = d3->triangles[i];
    // An object's faces are queued one after another, so its matrix is worked out once per run.
    // The boxes are filled for the whole queue before the sort compares entries.
    if (entry.object != last) {
      last = entry.object;
      toView = ObjectToView(last, d3->camera);
    }
    FaceBox(entry, toView);
  }
  qsort(d3->triangles, d3->nTriangles, sizeof(SortPrimitive), CompareQueued);
}

}  // namespace

void DrawTranslucency(Display* display) {
  Display3D* d3 = Get(display);
  if (!d3 || !d3->camera || !d3->nTriangles) return;
  display->SetBlend(true);
  SortTranslucency(d3);
  display->SetDepthWrite(false);
  Issue(displayDriver_PushMatrix, display);
  const Object* last = nullptr;
  for (int i = 0; i < d3->nTriangles; i++) {
    SortPrimitive& entry = d3->triangles[i];
    Object* object = entry.object;
    if (object != last) {
      // Drops the previous object's matrix, or the untouched first push, and opens a new level, so
      // the stack stays one deep and the last pop after the loop balances it.
      Issue(displayDriver_PopMatrix, display, false);
      Issue(displayDriver_PushMatrix, display);
      SetTransform(display, &object->matrix, object->flags.viewSpace);
      last = object;
    }
    // Sorting can mix faces of several objects, so mesh and material are checked for each face and
    // switched only on a change.
    if (object->mesh != d3->mesh) SelectMesh(display, object->mesh);
    Material* material = Chain(entry.triangle->material, object);
    if (material != d3->material) {
      Issue(displayDriver_ApplyMaterial, display, material, d3->mesh);
      d3->material = material;
    }
    Issue(displayDriver_DrawPrimitives, display, entry.triangle, d3->mesh);
  }
  Issue(displayDriver_PopMatrix, display, true);
  // The entries are forgotten but the block is kept for the next frame.
  d3->nTriangles = 0;
  display->SetBlend(false);
}

bool DrawMesh(Display* display, Object* object) {
  Display3D* d3 = Get(display);
  if (!d3 || !object || !object->mesh) return false;
  // Picks against the local planes of the last SetTransform, so a direct caller must have set this
  // object's matrix first.
  if (!Drawing(d3)) return PickMesh(d3, object, nullptr);
  Mesh* mesh = object->mesh;
  if (mesh->groups.first) {
    SelectMesh(display, mesh);
    for (auto* group = static_cast<PrimitiveGroup*>(mesh->groups.first); group;
         group = group->next) {
      ApplyMaterial(display, Chain(group->material, object), mesh);
      DrawPrimitives(display, reinterpret_cast<PrimitiveSingle*>(&group->type), mesh);
    }
  }
  // Groups have been drawn by now even for a translucent object; just the single primitives wait
  // in the queue.
  if (object->flags.translucent) {
    QueueFaces(d3, object);
    return true;
  }
  SelectMesh(display, mesh);
  for (int i = 0; i < mesh->nPrimitives; i++) {
    ApplyMaterial(display, Chain(mesh->primitives[i].material, object), mesh);
    DrawPrimitives(display, &mesh->primitives[i], d3->mesh);
  }
  return true;
}

// Returns whether anything in the subtree was drawn or picked. An object without bounds, or one
// culled here, takes its children with it, so a parent's bounds must enclose them.
bool DrawObject(Display* display, Object* object) {
  Display3D* d3 = Get(display);
  if (!d3 || !object || !object->hasBounds) return false;
  const FrustumPlacement placement = object->InsideFrustum(FrustumFor(d3, object));
  if (placement == outside && !d3->pickingPlanes) return false;

  bool result = false;
  const bool tagged = d3->collectingHits && object->tag;
  // Remembering whether the tag went in keeps push and pop paired when the tag stack is full; tags
  // deeper than that are left out of the hits. Children run before the pop, so their hits list the
  // ancestors' tags first, outermost at the front.
  const bool pushedTag = tagged && d3->numTags < maxHitTags;
  if (pushedTag) d3->tags[d3->numTags++] = object->tag;

  if (object->flags.mesh && object->mesh) {
    if (Drawing(d3)) {
      Issue(displayDriver_PushMatrix, display);
      SetTransform(display, &object->matrix, object->flags.viewSpace);
      result = DrawMesh(display, object);
      // The matrix is popped before the children are visited, since each child's own matrix
      // already leads to world or view space and does not build on its parent's.
      Issue(displayDriver_PopMatrix, display, true);
    } else {
      // No push is needed here, because each SetTransform overwrites the local planes and ray;
      // PickObject must follow directly.
      SetTransform(display, &object->matrix, object->flags.viewSpace);
      result = PickObject(d3, object, placement);
    }
    if (d3->collectingHits && result) RecordHit(d3, object);
  }
  // The call stands before "|| result" so that every child is visited even after a hit.
  for (Object* child = object->FirstChild(); child; child = child->next)
    result = DrawObject(display, child) || result;

  if (pushedTag) d3->numTags--;
  return result;
}

// ---- Registration ----

void Display3D::Destruct(void* instance) {
  auto* d3 = static_cast<Display3D*>(instance);
  // Only the queue's block is released here; the hit records are freed by FreeDisplay3D before it
  // gives up its reference.
  oSystem_Delete(d3->triangles);
  d3->triangles = nullptr;
}

namespace {

// Each signature string must agree with the function beside it; the display is the unnamed first
// parameter.
void RegisterDrawing(const ClassRegistration& display) {
  display.Method("SetCamera",
                 "void SetCamera(ovrin::gfx::Surface surface, ovrin::gfx3D::Camera camera)",
                 SetCamera);
  display.Method("SetLight", "void SetLight(int id, ovrin::gfx::Light light)", SetLight);
  display.Method("SetLights", "void SetLights(ovrin::gfx3D::Object object)", SetLights);
  display.Method("SetTransform", "void SetTransform(ovrin::gfx3D::Matrix matrix, bool viewSpace)",
                 SetTransform);
  display.Method("PushMatrix", "void PushMatrix(void)", PushMatrix);
  display.Method("PopMatrix", "void PopMatrix(void)", PopMatrix);
  display.Method("ApplyMaterial",
                 "void ApplyMaterial(ovrin::gfx3D::Material material, ovrin::gfx3D::Mesh mesh)",
                 ApplyMaterial);
  display.Method("DrawPrimitives",
                 "void DrawPrimitives(ovrin::gfx3D::PrimitiveSingle primitive, "
                 "ovrin::gfx3D::Mesh mesh)",
                 DrawPrimitives);
  display.Method("SelectMesh", "void SelectMesh(ovrin::gfx3D::Mesh mesh)", SelectMesh);
  display.Method("IsObjectVisible", "bool IsObjectVisible(ovrin::gfx3D::Object object)",
                 IsObjectVisible);
  display.Method("DrawMesh", "bool DrawMesh(ovrin::gfx3D::Object object)", DrawMesh);
  display.Method("DrawObject", "bool DrawObject(ovrin::gfx3D::Object object)", DrawObject);
  display.Method("DrawTranslucency", "void DrawTranslucency(void)", DrawTranslucency);
}

void RegisterSelection(const ClassRegistration& display) {
  display.Method("StartSelection",
                 "void StartSelection(int pickX, int pickY, int pickW, int pickH)",
                 StartSelection);
  display.Method("CollectHits", "void CollectHits(void)", CollectHits);
  display.Method("GetHits", "int GetHits(ovrin::sys::List list)", GetHits);
  display.Method("IntersectPolygons", "void IntersectPolygons(void)", IntersectPolygons);
  display.Method("GetIntersect", "bool GetIntersect(ovrin::gfx3D::Vector3D intersect)",
                 GetIntersect);
  display.Method("StopSelection", "void StopSelection(void)", StopSelection);
}

}  // namespace

void RegisterDisplay3D(Module* module) {
  DeclareClass<Display3D>(&class_Display3D, "ovrin::gfx::Display3D", "", module, privateAccess);
  // The display class of this registration, which need not be the program's.
  ClassRegistration display{oSystem_FindClass(module, "ovrin::gfx::Display")};
  // Display3D stays declared even when no display class is found; just the methods are left out.
  if (!display.cls) return;
  RegisterDrawing(display);
  RegisterSelection(display);
}

}  // namespace ovrin::gfx
