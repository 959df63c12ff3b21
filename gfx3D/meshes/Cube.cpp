/*
 * Builds a box mesh of 24 vertices and six quad groups and registers Cube as a runtime class.
 * Create gets the object's mesh and lets BuildCube fill it in a fixed order: allocate, write
 * vertices, add faces, compute normals, unlock. WriteBoxVertices also serves the sky box, which
 * passes texture coordinates of its own.
 */
#include "gfx3D/meshes/Cube.h"

#include <cstdio>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"

namespace ovrin::gfx3D::meshes {

namespace {

// Normals are not asked for here; ComputeNormals supplies them once the faces exist.
constexpr uint vertexAndTexCoordBits = 1u << 0 | 1u << 2;

// Sign of each corner along x, y and z; vertex k sits on corner k mod 8.
constexpr int cornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Each corner occurs three times so that the faces meeting there can have different coordinates:
// vertices 0 to 7 serve the z faces, 8 to 15 the x faces and 16 to 23 the y faces.
constexpr Pointf texCoords[cubeVertexCount] = {
    {0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1},
    {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1},
    {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 0}};

// Faces at y −, z −, y +, z +, x + and x −, each wound to face outward.
constexpr int faceIndices[cubeFaceCount][4] = {{17, 21, 20, 16}, {0, 3, 2, 1},
                                               {22, 18, 19, 23}, {5, 6, 7, 4},
                                               {9, 10, 14, 13},  {12, 15, 11, 8}};

// Names count from 1, as AddFace passes face + 1. Flags and colours are set again for each cube,
// so changes made to them on a shared material last only until the next cube is created.
Material* FaceMaterial(gfx::DisplaySystem* displaySystem, int face) {
  char name[32];
  snprintf(name, sizeof name, "Cube Face %d", face);
  Material* material = displaySystem->AddNamedMaterial(name);
  if (!material) return nullptr;
  material->flags = {};
  material->flags.doubleSided = 1;
  material->flags.translucent = 1;
  material->flags.noFog = 1;
  material->opacity = 1;
  material->diffuse = {1, 1, 1};
  material->ambient = {1, 1, 1};
  return material;
}

void AddFace(Mesh* mesh, gfx::DisplaySystem* displaySystem, int face) {
  Material* material = FaceMaterial(displaySystem, face + 1);
  PrimitiveGroupType type{};
  type.primitiveType = quads;
  PrimitiveGroup* group = mesh->AddPrimitiveGroup(type, 4);
  if (!group) return;
  for (int i = 0; i < 4; i++) group->indices[i] = static_cast<uint16>(faceIndices[face][i]);
  mesh->UnlockPrimitiveGroup(group);
  group->material = material;
}

}  // namespace

// A driver may take the lock and still hand out no array to write into.
bool WriteBoxVertices(Mesh* mesh, const Vector3Df& size, const Pointf* boxTexCoords) {
  if (!mesh->vertices || !mesh->texCoords) return false;
  for (int k = 0; k < cubeVertexCount; k++) {
    const int* sign = cornerSigns[k % 8];
    // Half the size lies on each side of the origin: with size (2, 4, 6), vertex 17 is corner 17
    // mod 8 = 1 and lands at (1, −2, −3).
    mesh->vertices[k] = {sign[0] * size.x / 2, sign[1] * size.y / 2, sign[2] * size.z / 2};
    mesh->texCoords[k] = boxTexCoords[k];
  }
  return true;
}

bool BuildCube(Mesh* mesh, const Vector3Df& size, gfx::DisplaySystem* displaySystem) {
  if (!mesh || !displaySystem) return false;
  if (!mesh->Allocate(MeshFeatures::FromBits(vertexAndTexCoordBits), cubeVertexCount,
                      displaySystem))
    return false;
  if (!WriteBoxVertices(mesh, size, texCoords)) {
    // Allocate left the arrays locked, so this failure path has to unlock them too.
    mesh->Unlock(MeshFeatures::FromBits(0));
    return false;
  }
  for (int face = 0; face < cubeFaceCount; face++) AddFace(mesh, displaySystem, face);
  // Works from the positions and the face groups, so it comes after both and before the unlock.
  mesh->ComputeNormals();
  mesh->Unlock(MeshFeatures::FromBits(0));
  return true;
}

com::Class* class_Cube;

namespace {

com::PropertyGlobals property_Cube_size;

}  // namespace

bool Cube::Construct(void* instance) {
  static_cast<Cube*>(instance)->size = cubeDefaultSize;
  return true;
}

bool Cube::Create(gfx::DisplaySystem* displaySystem) {
  Mesh* built = InitializeMesh(displaySystem);
  if (!built) return false;
  bool result = BuildCube(built, size, displaySystem);
  // Runs after a failed build as well, since the object has been given its mesh by then.
  SetMinMaxRadius(true);
  return result;
}

// Stores the value and tells the watchers; a mesh already built keeps its dimensions until Create
// runs again.
void Cube::SetSize(const Vector3Df& value) {
  size = value;
  com::FirePropertyWatchers(this, property_Cube_size);
}

}  // namespace ovrin::gfx3D::meshes

using namespace ovrin::com;
using ovrin::gfx3D::meshes::Cube;

namespace {

bool Create(Cube* cube, ovrin::gfx::DisplaySystem* displaySystem) {
  return cube && cube->Create(displaySystem);
}

// Vectors travel by address, as the object's do.
void SetSizeBy(Cube* cube, const ovrin::gfx3D::Vector3Df* value) {
  // A null address leaves the size as it was.
  if (value) cube->SetSize(*value);
}

}  // namespace

void RegisterModule_Cube(Module* module) {
  ClassRegistration cube = DeclareClass<Cube, ovrin::gfx3D::Object>(
      &ovrin::gfx3D::meshes::class_Cube, "ovrin::gfx3D::meshes::Cube", "ovrin::gfx3D::Object",
      module);
  if (!cube.cls) return;
  cube.Method("Create", "bool Create(ovrin::gfx::DisplaySystem displaySystem)", Create);
  AddProperties(cube.cls, {{"size", "ovrin::gfx3D::Vector3Df", SetSizeBy, nullptr,
                            &ovrin::gfx3D::meshes::property_Cube_size}});
}

void UnregisterModule_Cube(Module* module) {
  ForgetProperties(module, {&ovrin::gfx3D::meshes::property_Cube_size});
  // The properties are forgotten in either case, the class pointer only when the module belongs to
  // the program.
  if (BelongsToProgram(module)) ovrin::gfx3D::meshes::class_Cube = nullptr;
}
