// The 3D half of a display: cameras and lights handed to the driver, object
// hierarchies walked depth first with frustum culling, translucent faces
// queued and drawn back to front at the end of a pass, and picking, which
// runs the same walk against a small frustum around a pixel rectangle.
//
// A frame is SetCamera(surface, camera), SetLight or SetLights, any number
// of DrawObject, then SetCamera(surface, null). Every function here runs on
// the drawing thread under the display's render lock, taken by the caller
// (Display::Lock); none takes a lock of its own.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/List.h"

// The record and its functions keep the graphics core's name space: they are
// registered as "ovrin::gfx::Display3D" and as methods of "ovrin::gfx::Display".
namespace ovrin::gfx {

constexpr int pickPolygonPoints = 50;
constexpr int maxHitTags = 64;

// What outlives one call, one per display, made by its first SetCamera or
// StartSelection. The drivers read camera, mesh, material, collectingHits
// and the pick rectangle.
struct Display3D : com::Instance {
  int nTriangles;
  SortPrimitive* triangles;  // the translucency queue
  int maxTriangles;
  gfx3D::Vector3D points[pickPolygonPoints];
  gfx3D::Vector3D newPoints[pickPolygonPoints];
  bool goodPoints[pickPolygonPoints];
  gfx3D::Material* material;  // what the driver holds
  gfx3D::Mesh* mesh;
  gfx3D::Camera* camera;  // of the current pass
  gfx3D::Plane viewPickingPlanes[6];
  gfx3D::Plane worldPickingPlanes[6];
  gfx3D::Plane localPickingPlanes[6];
  bool32 collectingHits;
  bool32 selection;
  bool32 intersecting;
  bool32 intersected;
  bool32 pickingPlanes;  // objects outside the frustum are still visited
  float pickX;
  float pickY;
  float pickW;
  float pickH;
  sys::List hitList;  // of HitRecord
  void* tags[maxHitTags];
  int numTags;
  gfx3D::Line rayView;
  gfx3D::Line rayWorld;
  gfx3D::Line rayLocal;
  gfx3D::Vector3D rayIntersect;  // view space

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Display3D, points) == 24 && offsetof(Display3D, goodPoints) == 2424 &&
                        offsetof(Display3D, material) == 2476 &&
                        offsetof(Display3D, viewPickingPlanes) == 2488 &&
                        offsetof(Display3D, collectingHits) == 3064 &&
                        offsetof(Display3D, pickX) == 3084 &&
                        offsetof(Display3D, hitList) == 3100 &&
                        offsetof(Display3D, numTags) == 3376 &&
                        offsetof(Display3D, rayView) == 3384 &&
                        offsetof(Display3D, rayIntersect) == 3528 && sizeof(Display3D) == 3552,
                    "Display3D is the header plus its fields in order, the doubles 8-aligned");

// The display's 3D record, made on first use; null when it cannot be made.
Display3D* GetDisplay3D(Display* display, bool create);
// For the display's destructor: frees the queue, the hits and the record.
void FreeDisplay3D(Display* display);
// For the display's pickingPlanes property.
void SetDisplay3DPickingPlanes(Display* display, bool value);

void SetCamera(Display* display, Surface* surface, gfx3D::Camera* camera);
void SetLight(Display* display, int id, Light* light);
void SetLights(Display* display, gfx3D::Object* object);
void SetTransform(Display* display, const gfx3D::Matrix* matrix, bool viewSpace);
void PushMatrix(Display* display);
void PopMatrix(Display* display);
void ApplyMaterial(Display* display, gfx3D::Material* material, gfx3D::Mesh* mesh);
void DrawPrimitives(Display* display, gfx3D::PrimitiveSingle* primitive, gfx3D::Mesh* mesh);
void SelectMesh(Display* display, gfx3D::Mesh* mesh);
bool IsObjectVisible(Display* display, gfx3D::Object* object);
bool DrawMesh(Display* display, gfx3D::Object* object);
bool DrawObject(Display* display, gfx3D::Object* object);
void DrawTranslucency(Display* display);

void StartSelection(Display* display, int pickX, int pickY, int pickW, int pickH);
void CollectHits(Display* display);
// Hands the hit records, nearest first, to `list` (overwritten): the caller
// then owns them.
int GetHits(Display* display, sys::List* list);
void IntersectPolygons(Display* display);
bool GetIntersect(Display* display, gfx3D::Vector3D* intersect);
void StopSelection(Display* display);

// Registers Display3D and the 3D methods on "ovrin::gfx::Display"; called
// by the Display file's registration.
void RegisterDisplay3D(com::Module* module);

}  // namespace ovrin::gfx
