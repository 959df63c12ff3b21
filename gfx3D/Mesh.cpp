/*
 * Manages a mesh's vertex arrays, indexed groups and single faces, whose storage is taken from and
 * returned to a display driver. Allocate picks the driver and binds the mesh to a display system;
 * locking, index allocation and freeing then go through that pair. ApplyTranslucency moves
 * translucent triangles and quads out of the groups into the primitives array, one entry per face
 * with its own plane and middle, and gathers them into groups again once their material is opaque.
 * ComputeNormals reads both forms. The last part registers the types, methods and properties with
 * the component runtime.
 */
#include "gfx3D/Mesh.h"

#include <cstring>
#include <initializer_list>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"

using namespace ovrin::com;
using ovrin::gfx::DisplaySystem;

namespace ovrin::gfx3D {

namespace {

// Handed to AddProperties in RegisterMesh and to ForgetProperties on unload; a new property
// belongs in both lists.
PropertyGlobals property_Mesh_texCoords;
PropertyGlobals property_Mesh_nVertices;
PropertyGlobals property_Mesh_vertices;
PropertyGlobals property_Mesh_normals;
PropertyGlobals property_Mesh_groups;
PropertyGlobals property_Mesh_flags;

// Handles to another class's properties, bound through meshImports. ApplyTranslucency reads the
// object's material and rewrites its flags through them.
Property* property_Object_flags;
Property* property_Object_material;

// The translucent bit of an object's flags.
constexpr uint objectTranslucent = 1u << 3;

Class* DriverOf(DisplaySystem* system) { return system ? system->driver : nullptr; }

// A driver that leaves AllocateMesh to the interface's default body keeps no
// meshes of its own.
bool KeepsMeshes(Class* driver) {
  using gfx::class_DisplayDriver;
  using gfx::displayDriver_AllocateMesh;
  // Without the interface class there is no default entry to compare with, and the driver counts
  // as keeping meshes.
  if (!class_DisplayDriver) return true;
  return displayDriver_AllocateMesh.Entry(driver->_vTbl) !=
         displayDriver_AllocateMesh.Entry(class_DisplayDriver->_vTbl);
}

// The default driver stands in both when there is no system and when the system's driver keeps no
// meshes. The result can still be null if no default is set, so callers test it.
Class* ChooseDriver(DisplaySystem* system) {
  Class* chosen = DriverOf(system);
  if (!chosen || !KeepsMeshes(chosen)) chosen = gfx::defaultDisplayDriver;
  return chosen;
}

// Copies the whole bit field out, so that SameKind compares primitive type, range and index width
// in one test.
uint TypeBits(PrimitiveGroupType type) {
  uint bits;
  memcpy(&bits, &type, sizeof bits);
  return bits;
}

// Faces cut from strips and fans are plain triangles: three indices of a
// strip type would draw nothing whole.
PrimitiveGroupType FaceType(int corners) {
  // Value-initialised, so vertexRange and indices32bit are off and the face's indices are 16-bit,
  // as Split writes them.
  PrimitiveGroupType face{};
  face.primitiveType = corners == 4 ? quads : triangles;
  return face;
}

// Bit 1 is normals, the second member of MeshFeatures in the order RegisterTypes lists them.
MeshFeatures NormalsOnly() { return MeshFeatures::FromBits(1u << 1); }

int IndexSize(PrimitiveGroupType type) { return type.indices32bit ? 4 : 2; }

bool IsTranslucent(const Material* material) { return material && material->flags.translucent; }

Vector3Df ToFloat(const Vector3D& vector) {
  return {static_cast<float>(vector.x), static_cast<float>(vector.y),
          static_cast<float>(vector.z)};
}

// The running sums of ComputeNormals. A face that names a vertex outside the
// arrays adds nothing, so that bad indices never write past them.
struct NormalSums {
  // counts holds one entry per vertex of mesh; ComputeNormals allocates it zeroed and frees it.
  Mesh* mesh;
  int* counts;

  bool Covers(const uint16* indices, int count) const {
    for (int k = 0; k < count; k++)
      if (indices[k] >= mesh->nVertices) return false;
    return true;
  }

  // The plane runs through corners c1, c2, c3; its normal goes to every target.
  void AddFace(int c1, int c2, int c3, const uint16* targets, int nTargets, bool flipBackFacing) {
    const uint16 corners[3] = {static_cast<uint16>(c1), static_cast<uint16>(c2),
                               static_cast<uint16>(c3)};
    if (!Covers(corners, 3) || !Covers(targets, nTargets)) return;
    const Vector3Df* v = mesh->vertices;
    Plane plane;
    plane.FromPointsf(v[c1], v[c2], v[c3]);
    Vector3Df normal = ToFloat(plane.normal);
    // Reversing a face's corners negates both its normal and d, so keeping d from being negative
    // gives a double-sided face the same normal whichever way it is wound.
    if (flipBackFacing && plane.d < 0) normal.Scale(normal, -1);
    for (int k = 0; k < nTargets; k++) {
      Vector3Df& sum = mesh->normals[targets[k]];
      sum.Add(sum, normal);
      counts[targets[k]]++;
    }
  }

  void AddTriangle(int c1, int c2, int c3) {
    const uint16 targets[3] = {static_cast<uint16>(c1), static_cast<uint16>(c2),
                               static_cast<uint16>(c3)};
    AddFace(c1, c2, c3, targets, 3, false);
  }

  void AddGroup(const PrimitiveGroup& group) {
    // vertexRange is ruled out before indices is looked at, because a range keeps its first vertex
    // number in the same storage. The loops below read 16-bit indices, so 32-bit groups add
    // nothing to the normals.
    if (group.type.vertexRange || group.type.indices32bit || !group.indices) return;
    const uint16* idx = group.indices;
    const int n = group.nIndices;
    int f = 0;
    switch (group.type.primitiveType) {
      case triFan:
        // Corners go in backwards, as for the lists below: the fan triangle 0, 1, 2 is passed as
        // 0, 2, 1.
        for (int i = 2; i < n; i++) AddTriangle(idx[0], idx[i], idx[i - 1]);
        break;
      case triStrip:
      case quadStrip:
        // f swaps two corners on every other step to undo the strip's alternating winding: the
        // positions are 1, 0, 2 for i = 2 and 1, 2, 3 for i = 3.
        for (int i = 2; i < n; i++, f = 1 - f)
          AddTriangle(idx[i - f - 1], idx[i + f - 2], idx[i]);
        break;
      case triangles:
      case quads: {
        const int step = group.type.primitiveType == triangles ? 3 : 4;
        // The plane comes from the first three corners, but all `step` corners receive the normal,
        // so a quad is taken as flat. A trailing partial face is skipped: 7 indices of triangles
        // give 2 faces.
        for (int i = 0; i + step <= n; i += step)
          AddFace(idx[i + 2], idx[i + 1], idx[i], idx + i, step, false);
        break;
      }
      default:
        break;
    }
  }

  void AddSingle(const PrimitiveSingle& primitive) {
    if (!primitive.indices || primitive.nIndices < 3) return;
    const uint16* idx = primitive.indices;
    const bool doubleSided = primitive.material && primitive.material->flags.doubleSided;
    // The entry counts as one face: its first three corners give the plane and all its indices
    // receive the normal.
    AddFace(idx[2], idx[1], idx[0], idx, primitive.nIndices, doubleSided);
  }

  // A vertex that no face touched has a count of 0 and skips the division. Averaging normals of
  // different directions gives a vector shorter than they are, hence the Normalize afterwards.
  void Average() {
    for (int i = 0; i < mesh->nVertices; i++) {
      Vector3Df& normal = mesh->normals[i];
      if (counts[i]) normal.Scale(normal, 1.0f / counts[i]);
      normal.Normalize(normal);
    }
  }
};

// How a translucent group of one primitive type falls apart into faces.
struct FaceShape {
  // The position handed to FaceCorners for the first face: its first corner in lists, its last
  // corner in strips and fans.
  int start;
  int step;
  int corners;
};

bool ShapeOf(int primitiveType, FaceShape& shape) {
  switch (primitiveType) {
    case triangles:
      shape = {0, 3, 3};
      return true;
    case quads:
      shape = {0, 4, 4};
      return true;
    case triStrip:
    case triFan:
      shape = {2, 1, 3};
      return true;
    // Quad strips, lines and dots have no shape here, so Split leaves such groups whole.
    default:
      return false;
  }
}

// Lists and strips that end in a partial face give only their whole faces.
int FaceCount(const FaceShape& shape, int nIndices) {
  // Seven indices make two triangles; a strip or fan of five makes three, and one of two or fewer
  // makes none.
  if (shape.start == 0) return nIndices > 0 ? nIndices / shape.step : 0;
  return nIndices > shape.start ? nIndices - shape.start : 0;
}

// The vertices of the face at position a; f alternates a strip's winding.
void FaceCorners(const PrimitiveGroup& group, int a, int f, int corners[4]) {
  const int type = group.type.primitiveType;
  const bool range = group.type.vertexRange;
  // A range has no index array; its vertices run on from first, so position 2 of a range starting
  // at 10 is vertex 12.
  auto at = [&](int position) { return range ? group.first + position : group.indices[position]; };
  if (type == triFan) {
    corners[0] = at(0);
    corners[1] = at(a - 1);
    corners[2] = at(a);
  } else if (type == triStrip) {
    corners[0] = at(a - f - 1);
    corners[1] = at(a + f - 2);
    corners[2] = at(a);
  } else {
    const int count = type == quads ? 4 : 3;
    for (int k = 0; k < count; k++) corners[k] = at(a + k);
  }
}

// A freed mesh is bound to no system, so its system's list no longer holds it.
void LeaveMeshList(Mesh* mesh) {
  // The list is reached through displaySystem, so Free has to call this before it clears that
  // pointer.
  if (!mesh->displaySystem) return;
  sys::List& meshes = mesh->displaySystem->meshes;
  meshes.Delete(meshes.FindLink(mesh));
}

}  // namespace

uint MeshFeatures::Bits() const {
  uint bits;
  memcpy(&bits, this, sizeof bits);
  return bits;
}

MeshFeatures MeshFeatures::FromBits(uint bits) {
  MeshFeatures features;
  memcpy(&features, &bits, sizeof bits);
  return features;
}

// Releases the name alone: the bitmap pointers and the record itself are left as they are.
void Material::Free() {
  oSystem_Delete(name);
  name = nullptr;
}

// On success the arrays named by `what` are left locked, so the caller fills them and then calls
// Unlock(what). Calls add up: features allocated earlier stay in flags. A mesh already bound to
// one system refuses another and is left unchanged.
bool Mesh::Allocate(MeshFeatures what, int count, DisplaySystem* system) {
  if (displaySystem && displaySystem != system) return false;
  flags = MeshFeatures::FromBits(flags.Bits() | what.Bits());
  nVertices = count;
  driver = ChooseDriver(system);
  // Bound before the driver is asked to lock or free, so that every
  // operation reaches the display system the storage belongs to.
  displaySystem = system;
  if (driver && gfx::displayDriver_AllocateMesh.OfClass(driver, system, this) && Lock(what))
    return true;
  // Takes the feature bits back out of flags. With an empty `what`, Free clears the binding too,
  // so displaySystem is stored again afterwards.
  Free(what);
  displaySystem = system;
  return false;
}

// A refused lock is still paired with an Unlock, so a caller that gets false has nothing to
// release.
bool Mesh::Lock(MeshFeatures what) {
  if (!driver) return false;
  if (gfx::displayDriver_LockMesh.OfClass(driver, displaySystem, this, what.Bits())) return true;
  Unlock(what);
  return false;
}

void Mesh::Unlock(MeshFeatures what) {
  if (driver) gfx::displayDriver_UnlockMesh.OfClass(driver, displaySystem, this, what.Bits());
}

// An empty mask means the whole mesh, down to its binding. Otherwise only the named features go,
// while groups, faces, driver and display system stay.
void Mesh::Free(MeshFeatures what) {
  if (what.Bits()) {
    // FreeMesh is passed no mask, so flags must already be cut down when the driver gets the mesh.
    flags = MeshFeatures::FromBits(flags.Bits() & ~what.Bits());
    if (driver) gfx::displayDriver_FreeMesh.OfClass(driver, displaySystem, this);
    return;
  }
  flags = MeshFeatures::FromBits(0);
  if (driver) gfx::displayDriver_FreeMesh.OfClass(driver, displaySystem, this);
  // The order matters from here on: leaving the list needs displaySystem, and freeing index data
  // needs both it and the driver, so those two are cleared last.
  LeaveMeshList(this);
  while (groups.first) FreePrimitiveGroup(static_cast<PrimitiveGroup*>(groups.first));
  for (int i = 0; i < nPrimitives; i++) FreePrimitive(&primitives[i]);
  oSystem_Delete(primitives);
  primitives = nullptr;
  nPrimitives = 0;
  nVertices = 0;
  displaySystem = nullptr;
  driver = nullptr;
}

// With a driver, an indexed group comes back locked, and the caller fills its indices and calls
// UnlockPrimitiveGroup. Without one it has a count but null indices.
PrimitiveGroup* Mesh::AddPrimitiveGroup(PrimitiveGroupType type, int count) {
  auto* group = static_cast<PrimitiveGroup*>(oSystem_New0(sizeof(PrimitiveGroup)));
  if (!group) return nullptr;
  // Linked before its storage is requested, so that FreePrimitiveGroup can undo both when the
  // driver refuses.
  groups.Add(group);
  group->type = type;
  // A range ignores count: the caller sets the first vertex and the number of vertices itself.
  if (type.vertexRange) return group;
  group->nIndices = count;
  if (!driver) return group;
  group->data =
      gfx::displayDriver_AllocateIndices.OfClass(driver, displaySystem, count, type.indices32bit);
  if (group->data && LockPrimitiveGroup(group)) return group;
  FreePrimitiveGroup(group);
  return nullptr;
}

bool Mesh::LockPrimitiveGroup(PrimitiveGroup* group) {
  if (!group) return false;
  if (group->data && driver)
    group->indices = gfx::displayDriver_LockIndices.OfClass(driver, displaySystem, group->data);
  // A range needs no index storage and counts as locked. An indexed group without data or driver
  // succeeds only if it already holds an index pointer.
  return group->indices || group->type.vertexRange;
}

void Mesh::UnlockPrimitiveGroup(PrimitiveGroup* group) {
  if (!group || !group->data || !driver) return;
  gfx::displayDriver_UnlockIndices.OfClass(driver, displaySystem, group->data,
                                           group->type.indices32bit);
}

void Mesh::FreePrimitiveGroup(PrimitiveGroup* group) {
  if (!group) return;
  if (group->data && driver)
    gfx::displayDriver_FreeIndices.OfClass(driver, displaySystem, group->data);
  // This takes the group off the list, which is what lets the loop in Free come to an end.
  groups.Delete(group);
}

// The entry need not be counted in nPrimitives yet: Split passes the slot just past the last face.
// On success it comes back locked. Unlike AddPrimitiveGroup, this fails without a driver.
bool Mesh::AllocatePrimitive(PrimitiveSingle* primitive, PrimitiveGroupType type, int count) {
  if (!primitive || !driver) return false;
  primitive->type = type;
  primitive->data =
      gfx::displayDriver_AllocateIndices.OfClass(driver, displaySystem, count, type.indices32bit);
  primitive->nIndices = count;
  if (primitive->data && LockPrimitive(primitive)) return true;
  FreePrimitive(primitive);
  return false;
}

bool Mesh::LockPrimitive(PrimitiveSingle* primitive) {
  if (!primitive || !driver) return false;
  primitive->indices =
      gfx::displayDriver_LockIndices.OfClass(driver, displaySystem, primitive->data);
  return primitive->indices != nullptr;
}

void Mesh::UnlockPrimitive(PrimitiveSingle* primitive) {
  if (!primitive || !driver) return;
  gfx::displayDriver_UnlockIndices.OfClass(driver, displaySystem, primitive->data,
                                           primitive->type.indices32bit);
}

// Gives back the index storage only; the entry keeps its place in the array until RemoveEntry
// closes the gap or Free drops the array. Clearing data keeps a second call from releasing it
// twice.
void Mesh::FreePrimitive(PrimitiveSingle* primitive) {
  if (!primitive) return;
  if (primitive->data && driver)
    gfx::displayDriver_FreeIndices.OfClass(driver, displaySystem, primitive->data);
  primitive->data = nullptr;
}

// Adds each face's normal to the sums of its corners, then averages and normalises them. It relies
// on vertices being readable already; when that pointer is null no face is added.
void Mesh::ComputeNormals() {
  int* counts = static_cast<int*>(oSystem_New0(nVertices > 0 ? nVertices * sizeof(int) : 0));
  // Allocate leaves the normals locked, so every path past this test has to call Unlock.
  if (!Allocate(NormalsOnly(), nVertices, displaySystem)) {
    oSystem_Delete(counts);
    return;
  }
  // A driver may take the lock and still hand out no array to write into.
  if (!normals) {
    oSystem_Delete(counts);
    Unlock(NormalsOnly());
    Free(NormalsOnly());
    return;
  }
  NormalSums sums{this, counts};
  // Faces add to what they find, and the array may still hold earlier normals.
  for (int i = 0; i < nVertices; i++) normals[i] = {0, 0, 0};
  if (vertices) {
    for (auto* group = static_cast<PrimitiveGroup*>(groups.first); group; group = group->next)
      sums.AddGroup(*group);
    for (int i = 0; i < nPrimitives; i++) sums.AddSingle(primitives[i]);
  }
  sums.Average();
  oSystem_Delete(counts);
  Unlock(NormalsOnly());
}

namespace {

// The faces of ApplyTranslucency, kept together with the object whose
// material stands in for faces and groups without their own.
struct TranslucencyPass {
  Mesh* mesh;
  Material* objectMaterial;

  // With neither an own material nor an object's, the result is null, which IsTranslucent reads as
  // opaque.
  Material* Effective(Material* own) const { return own ? own : objectMaterial; }

  // Compares the stored materials, not the effective ones: a face without a material and one that
  // names the object's material end up in separate groups.
  bool SameKind(const PrimitiveSingle& a, const PrimitiveSingle& b) const {
    return TypeBits(a.type) == TypeBits(b.type) && a.material == b.material;
  }

  // Shifts the tail down by raw copy: removing position 1 of 5 moves 3 entries. The entry's index
  // storage must be freed first, since its pointer is overwritten.
  void RemoveEntry(int position) {
    PrimitiveSingle* entries = mesh->primitives;
    memmove(entries + position, entries + position + 1,
            (mesh->nPrimitives - position - 1) * sizeof(PrimitiveSingle));
    mesh->nPrimitives--;
  }

  // Gathers the entry at `position` and every later one of its kind into one
  // new group. False, leaving them all single, when the group cannot be made.
  bool MergeFrom(int position) {
    // A copy, because RemoveEntry overwrites the slot at `position` while the loop below still
    // compares against it.
    const PrimitiveSingle kind = mesh->primitives[position];
    int total = 0;
    for (int j = position; j < mesh->nPrimitives; j++)
      if (SameKind(mesh->primitives[j], kind)) total += mesh->primitives[j].nIndices;
    PrimitiveGroup* group = mesh->AddPrimitiveGroup(kind.type, total);
    if (!group) return false;
    // The case for a mesh without a driver and for a vertexRange kind. Nothing has been moved yet,
    // so the entries remain as they were.
    if (!group->indices) {
      mesh->FreePrimitiveGroup(group);
      return false;
    }
    group->material = Effective(kind.material);
    auto* written = reinterpret_cast<unsigned char*>(group->indices);
    // j stays put after a removal, since the next entry has slid into its place. For entries A, B,
    // A of three 16-bit indices each, total is 6, the two As are copied to bytes 0 and 6, and B is
    // left alone.
    for (int j = position; j < mesh->nPrimitives;) {
      PrimitiveSingle& entry = mesh->primitives[j];
      if (!SameKind(entry, kind)) {
        j++;
        continue;
      }
      const int bytes = entry.nIndices * IndexSize(entry.type);
      if (entry.indices && bytes > 0) memcpy(written, entry.indices, bytes);
      written += bytes;
      mesh->FreePrimitive(&entry);
      RemoveEntry(j);
    }
    mesh->UnlockPrimitiveGroup(group);
    return true;
  }

  void MergeOpaqueFaces() {
    int i = 0;
    while (i < mesh->nPrimitives) {
      // A successful merge removes entry i, so the next candidate is already at i. Only a
      // translucent entry or a failed merge steps forward.
      if (IsTranslucent(Effective(mesh->primitives[i].material)) || !MergeFrom(i)) i++;
    }
  }

  void ShrinkArray() {
    if (mesh->nPrimitives == 0) {
      oSystem_Delete(mesh->primitives);
      mesh->primitives = nullptr;
      return;
    }
    void* shrunk =
        oSystem_Renew(mesh->primitives, mesh->nPrimitives * sizeof(PrimitiveSingle));
    // If the smaller block cannot be had, the old one stays in use, merely larger than needed.
    if (shrunk) mesh->primitives = static_cast<PrimitiveSingle*>(shrunk);
  }

  bool CoversVertices(const int* corners, int count) const {
    if (!mesh->vertices) return false;
    for (int k = 0; k < count; k++)
      if (corners[k] < 0 || corners[k] >= mesh->nVertices) return false;
    return true;
  }

  void PlaceFace(PrimitiveSingle& entry, const int* corners, int count) const {
    // A face that names a vertex outside the array is still kept, but its plane and middle stay
    // zero, as Grow left them.
    if (!CoversVertices(corners, count)) return;
    const Vector3Df* v = mesh->vertices;
    // The corners go in last to first, the order AddGroup uses for triangle and quad lists, so for
    // those the plane and the vertex normals face the same way.
    entry.plane.FromPointsf(v[corners[2]], v[corners[1]], v[corners[0]]);
    // The mean of the corners, summed in double: (0, 0, 0), (3, 0, 0) and (0, 3, 0) give (1, 1,
    // 0).
    double x = 0, y = 0, z = 0;
    for (int k = 0; k < count; k++) {
      x += v[corners[k]].x;
      y += v[corners[k]].y;
      z += v[corners[k]].z;
    }
    entry.middle = {static_cast<float>(x / count), static_cast<float>(y / count),
                    static_cast<float>(z / count)};
  }

  // Makes room without raising nPrimitives; Split counts each face in once it is complete. The
  // array may move, so references to entries taken earlier no longer hold. On failure the old
  // array stays in place.
  bool Grow(int faces) {
    const int total = mesh->nPrimitives + faces;
    void* grown = oSystem_Renew(mesh->primitives, total * sizeof(PrimitiveSingle));
    if (!grown) return false;
    mesh->primitives = static_cast<PrimitiveSingle*>(grown);
    memset(mesh->primitives + mesh->nPrimitives, 0, faces * sizeof(PrimitiveSingle));
    return true;
  }

  // Appends the group's faces to the primitives array and then removes the group. A group that has
  // no splittable shape, no indices or no room for its faces stays whole.
  void Split(PrimitiveGroup* group) {
    FaceShape shape;
    if (!ShapeOf(group->type.primitiveType, shape)) return;
    if (!group->type.vertexRange && !group->indices) return;
    const int faces = FaceCount(shape, group->nIndices);
    if (faces > 0 && !Grow(faces)) return;
    const PrimitiveGroupType faceType = FaceType(shape.corners);
    int f = 0;
    for (int k = 0, a = shape.start; k < faces; k++, a += shape.step) {
      int corners[4];
      FaceCorners(*group, a, f, corners);
      f = 1 - f;
      PrimitiveSingle& entry = mesh->primitives[mesh->nPrimitives];
      // nPrimitives has not moved yet, so a face that gets no index storage leaves its slot to the
      // next one.
      if (!mesh->AllocatePrimitive(&entry, faceType, shape.corners)) continue;
      for (int c = 0; c < shape.corners; c++) entry.indices[c] = static_cast<uint16>(corners[c]);
      // The group's own material, null included, so that the object's material goes on standing in
      // for it.
      entry.material = group->material;
      PlaceFace(entry, corners, shape.corners);
      mesh->UnlockPrimitive(&entry);
      mesh->nPrimitives++;
    }
    mesh->FreePrimitiveGroup(group);
  }

  void SplitTranslucentGroups() {
    auto* group = static_cast<PrimitiveGroup*>(mesh->groups.first);
    while (group) {
      // Fetched first, because Split may free the group.
      PrimitiveGroup* next = group->next;
      if (IsTranslucent(Effective(group->material))) Split(group);
      group = next;
    }
  }
};

}  // namespace

// Merging comes before splitting, so the call can be repeated after materials change: faces turned
// opaque return to groups, and groups turned translucent fall apart. The object's translucent flag
// ends up set exactly when single faces remain. The result is true in every case.
bool Mesh::ApplyTranslucency(Object* object) {
  Material* objectMaterial =
      object ? GetProperty<Material*>(property_Object_material, object) : nullptr;
  TranslucencyPass pass{this, objectMaterial};
  pass.MergeOpaqueFaces();
  pass.ShrinkArray();
  // Split removes the group even when its faces got no storage, and without a driver none would,
  // so the geometry would be lost.
  if (driver) pass.SplitTranslucentGroups();
  if (object) {
    uint objectFlags = GetProperty<uint>(property_Object_flags, object);
    objectFlags = nPrimitives ? objectFlags | objectTranslucent : objectFlags & ~objectTranslucent;
    SetProperty<uint>(property_Object_flags, object, objectFlags);
  }
  return true;
}

// Replaces pointers only. Faces stay in the group or array where they are, so ApplyTranslucency
// has to run again when the new material differs in translucency.
void Mesh::ApplyMaterial(Material* material) {
  for (auto* group = static_cast<PrimitiveGroup*>(groups.first); group; group = group->next)
    group->material = material;
  for (int i = 0; i < nPrimitives; i++) primitives[i].material = material;
}

// The flag lives in the material, so other meshes sharing that material change too. Groups and
// faces without a material of their own are left out.
void Mesh::SetDoubleSided(bool value) {
  for (auto* group = static_cast<PrimitiveGroup*>(groups.first); group; group = group->next)
    if (group->material) group->material->flags.doubleSided = value;
  for (int i = 0; i < nPrimitives; i++)
    if (primitives[i].material) primitives[i].material->flags.doubleSided = value;
}

void Mesh::ComputeBounds() {
  constexpr float largest = 3.4028235e38f;
  // The box starts inverted so that the first vertex replaces both ends. With no vertices it stays
  // inverted, and radius ends up negative.
  min = {largest, largest, largest};
  max = {-largest, -largest, -largest};
  for (int i = 0; vertices && i < nVertices; i++) {
    const Vector3Df& v = vertices[i];
    if (v.x < min.x) min.x = v.x;
    if (v.y < min.y) min.y = v.y;
    if (v.z < min.z) min.z = v.z;
    if (v.x > max.x) max.x = v.x;
    if (v.y > max.y) max.y = v.y;
    if (v.z > max.z) max.z = v.z;
  }
  // The largest distance from the origin along a single axis, not to a corner: a box from (-3, 0,
  // 0) to (1, 2, 1) gives 3.
  radius = max.x;
  for (float extent : {-min.x, max.y, -min.y, max.z, -min.z})
    if (extent > radius) radius = extent;
}

}  // namespace ovrin::gfx3D

using namespace ovrin::gfx3D;

namespace {

// The array and count properties store what they are given and free nothing.
template <auto Field>
struct FieldAccess;

// Matches a pointer to a Mesh member and deduces its type, so one template yields the setter and
// getter of each plain field.
template <typename T, T Mesh::*Field>
struct FieldAccess<Field> {
  static void Set(Mesh* mesh, T value) { mesh->*Field = value; }
  static T Get(Mesh* mesh) { return mesh->*Field; }
};

const ImportDecl meshImports[] = {
    ImportProperty(&property_Object_flags, "ovrin::gfx3D::Object", "flags"),
    ImportProperty(&property_Object_material, "ovrin::gfx3D::Object", "material"),
};

// The index array of an indexed run, or the first vertex of a vertex range;
// then the count of either.
void AddIndexUnions(Class* cls) {
  if (!cls) return;
  // Either name views the whole slot, since both are declared 4 bytes wide; this takes pointers to
  // be 4 bytes too.
  DataMember* where = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(where, "indices", "uint16 *", 4, 4, publicAccess);
  oMember_AddDataMember(where, "first", "int", 4, 4, publicAccess);
  oClass_AddMember(cls, where);
  DataMember* count = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(count, "nIndices", "int", 4, 4, publicAccess);
  oMember_AddDataMember(count, "nVertices", "int", 4, 4, publicAccess);
  oClass_AddMember(cls, count);
}

void RegisterTypes(Module* module) {
  // Listed from bit 0 upwards. The order has to agree with NormalsOnly, which takes normals for
  // the second bit.
  AddBitMembers(DeclareRecord<MeshFeatures>(bitClass, "ovrin::gfx3D::MeshFeatures", module).cls,
                {{"vertices", "bool", 1},
                 {"normals", "bool", 1},
                 {"texCoords1", "bool", 1},
                 {"texCoords2", "bool", 1},
                 {"doubleNormals", "bool", 1},
                 {"doubleVertices", "bool", 1}});
  AddBitMembers(
      DeclareRecord<PrimitiveGroupType>(bitClass, "ovrin::gfx3D::PrimitiveGroupType", module).cls,
      {{"primitiveType", "ovrin::gfx3D::RenderPrimitiveType", 8},
       {"vertexRange", "bool", 1},
       {"indices32bit", "bool", 1}});
  DeclareEnum("ovrin::gfx3D::RenderPrimitiveType",
              {{"dot", dot},
               {"lines", lines},
               {"triangles", triangles},
               {"triStrip", triStrip},
               {"triFan", triFan},
               {"quads", quads},
               {"quadStrip", quadStrip},
               {"lineStrip", lineStrip}},
              module, "ovrin::gfx3D::PrimitiveGroupType");
  AddDataMembers(DeclareRecord<Pointf>(structClass, "ovrin::gfx3D::Pointf", module).cls,
                 {OVRIN_MEMBER(Pointf, x, "float"), OVRIN_MEMBER(Pointf, y, "float")});
  AddBitMembers(DeclareRecord<MaterialFlags>(bitClass, "ovrin::gfx3D::MaterialFlags", module).cls,
                {{"doubleSided", "bool", 1},
                 {"translucent", "bool", 1},
                 {"tile", "bool", 1},
                 {"noFog", "bool", 1},
                 {"singleSideLight", "bool", 1}});
}

void RegisterMaterial(Module* module) {
  ClassRegistration material =
      DeclareRecord<Material>(noHeadClass, "ovrin::gfx3D::Material", module);
  material.Method("Free", "void Free()", MethodThunk<&Material::Free>::Call);
  AddDataMembers(material.cls, {
      OVRIN_MEMBER(Material, prev, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(Material, next, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(Material, name, "char *"),
      OVRIN_MEMBER(Material, opacity, "float"),
      OVRIN_MEMBER(Material, diffuse, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Material, ambient, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Material, specular, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Material, emissive, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(Material, power, "float"),
      OVRIN_MEMBER(Material, baseMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(Material, bumpMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(Material, envMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(Material, flags, "ovrin::gfx3D::MaterialFlags"),
  });
}

void RegisterPrimitives(Module* module) {
  ClassRegistration group =
      DeclareRecord<PrimitiveGroup>(noHeadClass, "ovrin::gfx3D::PrimitiveGroup", module);
  AddDataMembers(group.cls, {
      OVRIN_MEMBER(PrimitiveGroup, prev, "ovrin::gfx3D::PrimitiveGroup"),
      OVRIN_MEMBER(PrimitiveGroup, next, "ovrin::gfx3D::PrimitiveGroup"),
      OVRIN_MEMBER(PrimitiveGroup, type, "ovrin::gfx3D::PrimitiveGroupType"),
  });
  // Called between type and material, so that the two unions take that place in the member order;
  // the single face below does the same.
  AddIndexUnions(group.cls);
  AddDataMembers(group.cls, {
      OVRIN_MEMBER(PrimitiveGroup, material, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(PrimitiveGroup, data, "void *"),
  });

  ClassRegistration single =
      DeclareRecord<PrimitiveSingle>(structClass, "ovrin::gfx3D::PrimitiveSingle", module);
  AddDataMembers(single.cls, {
      OVRIN_MEMBER(PrimitiveSingle, type, "ovrin::gfx3D::PrimitiveGroupType"),
  });
  AddIndexUnions(single.cls);
  AddDataMembers(single.cls, {
      OVRIN_MEMBER(PrimitiveSingle, material, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(PrimitiveSingle, data, "void *"),
      OVRIN_MEMBER(PrimitiveSingle, middle, "ovrin::gfx3D::Vector3Df"),
      OVRIN_MEMBER(PrimitiveSingle, plane, "ovrin::gfx3D::Plane"),
  });
}

// Registered without a setter: groups come and go through AddPrimitiveGroup and
// FreePrimitiveGroup, which also handle their index storage.
ovrin::sys::List GetGroups(Mesh* mesh) { return mesh->groups; }

void RegisterMeshMethods(const ClassRegistration& mesh) {
  mesh.Method("AddPrimitiveGroup",
              "ovrin::gfx3D::PrimitiveGroup AddPrimitiveGroup(ovrin::gfx3D::PrimitiveGroupType "
              "flags, int nIndices)",
              MethodThunk<&Mesh::AddPrimitiveGroup>::Call);
  mesh.Method("Allocate",
              "bool Allocate(ovrin::gfx3D::MeshFeatures what, int nVertices, "
              "ovrin::gfx::DisplaySystem displaySystem)",
              MethodThunk<&Mesh::Allocate>::Call);
  mesh.Method("AllocatePrimitive",
              "bool AllocatePrimitive(ovrin::gfx3D::PrimitiveSingle primitive, "
              "ovrin::gfx3D::PrimitiveGroupType flags, int nIndices)",
              MethodThunk<&Mesh::AllocatePrimitive>::Call);
  mesh.Method("ApplyMaterial", "void ApplyMaterial(ovrin::gfx3D::Material material)",
              MethodThunk<&Mesh::ApplyMaterial>::Call);
  mesh.Method("ApplyTranslucency", "bool ApplyTranslucency(ovrin::gfx3D::Object object)",
              MethodThunk<&Mesh::ApplyTranslucency>::Call);
  mesh.Method("ComputeNormals", "void ComputeNormals(void)",
              MethodThunk<&Mesh::ComputeNormals>::Call);
  mesh.Method("Free", "void Free(ovrin::gfx3D::MeshFeatures what)",
              MethodThunk<&Mesh::Free>::Call);
  mesh.Method("FreePrimitive", "void FreePrimitive(ovrin::gfx3D::PrimitiveSingle primitive)",
              MethodThunk<&Mesh::FreePrimitive>::Call);
  mesh.Method("FreePrimitiveGroup", "void FreePrimitiveGroup(ovrin::gfx3D::PrimitiveGroup group)",
              MethodThunk<&Mesh::FreePrimitiveGroup>::Call);
  mesh.Method("Lock", "bool Lock(ovrin::gfx3D::MeshFeatures flags)",
              MethodThunk<&Mesh::Lock>::Call);
  mesh.Method("LockPrimitive", "bool LockPrimitive(ovrin::gfx3D::PrimitiveSingle primitive)",
              MethodThunk<&Mesh::LockPrimitive>::Call);
  mesh.Method("LockPrimitiveGroup", "bool LockPrimitiveGroup(ovrin::gfx3D::PrimitiveGroup group)",
              MethodThunk<&Mesh::LockPrimitiveGroup>::Call);
  mesh.Method("Unlock", "void Unlock(ovrin::gfx3D::MeshFeatures flags)",
              MethodThunk<&Mesh::Unlock>::Call);
  mesh.Method("UnlockPrimitive", "void UnlockPrimitive(ovrin::gfx3D::PrimitiveSingle primitive)",
              MethodThunk<&Mesh::UnlockPrimitive>::Call);
  mesh.Method("UnlockPrimitiveGroup",
              "void UnlockPrimitiveGroup(ovrin::gfx3D::PrimitiveGroup group)",
              MethodThunk<&Mesh::UnlockPrimitiveGroup>::Call);
}

void RegisterMesh(Module* module) {
  ClassRegistration mesh = DeclareRecord<Mesh>(noHeadClass, "ovrin::gfx3D::Mesh", module);
  if (!mesh.cls) return;
  RegisterMeshMethods(mesh);
  AddProperties(mesh.cls, {
      {"texCoords", "ovrin::gfx3D::Pointf *", FieldAccess<&Mesh::texCoords>::Set,
       FieldAccess<&Mesh::texCoords>::Get, &property_Mesh_texCoords},
      {"nVertices", "int", FieldAccess<&Mesh::nVertices>::Set,
       FieldAccess<&Mesh::nVertices>::Get, &property_Mesh_nVertices},
      {"vertices", "ovrin::gfx3D::Vector3Df *", FieldAccess<&Mesh::vertices>::Set,
       FieldAccess<&Mesh::vertices>::Get, &property_Mesh_vertices},
      {"normals", "ovrin::gfx3D::Vector3Df *", FieldAccess<&Mesh::normals>::Set,
       FieldAccess<&Mesh::normals>::Get, &property_Mesh_normals},
      {"groups", "ovrin::sys::List", nullptr, GetGroups, &property_Mesh_groups},
      {"flags", "ovrin::gfx3D::MeshFeatures", FieldAccess<&Mesh::flags>::Set,
       FieldAccess<&Mesh::flags>::Get, &property_Mesh_flags},
  });
}

}  // namespace

void RegisterModule_Mesh(Module* module) {
  // The bit classes and the enumeration come first; the members and signatures registered after
  // them refer to these by name.
  RegisterTypes(module);
  RegisterMaterial(module);
  RegisterPrimitives(module);
  RegisterMesh(module);
  DeclareImports(module, meshImports);
}

void UnregisterModule_Mesh(Module* module) {
  ForgetProperties(module,
                   {&property_Mesh_texCoords, &property_Mesh_nVertices, &property_Mesh_vertices,
                    &property_Mesh_normals, &property_Mesh_groups, &property_Mesh_flags});
  ForgetImports(module, meshImports);
}
