/*
 * Builds the sky box mesh, finds or loads a texture for each face, and draws the box turned
 * against the camera. Create reuses the cube's vertex writer but has its own texture coordinates,
 * face order and materials. Size, folder and extension are read during Create, so they have to be
 * set before it. Render can then be called for each view and changes the object's flags and
 * orientation as it goes.
 */
#include "gfx3D/meshes/SkyBox.h"

#include <cstdio>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/meshes/Cube.h"
#include "sys/String.h"

namespace ovrin::gfx3D::meshes {

com::Class* class_SkyBox;

namespace {

com::PropertyGlobals property_SkyBox_size;
com::PropertyGlobals property_SkyBox_folder;
com::PropertyGlobals property_SkyBox_extension;

constexpr uint vertexAndTexCoordBits = 1u << 0 | 1u << 2;
constexpr int faceCount = 6;

// Uses the cube's vertex order. The four side faces have their horizontal coordinate mirrored
// against the cube's table, because they are seen from inside.
constexpr Pointf texCoords[cubeVertexCount] = {
    {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1},
    {0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1},
    {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Runs parallel to faceIndices; each name ends the material's name and is also the image's file
// name. In the box's axes up lies at y −, dn at y +, fr at z +, bk at z −, rt at x + and lf at x
// −.
constexpr const char* faceNames[faceCount] = {"up", "fr", "dn", "bk", "rt", "lf"};

// Each fan seen from inside the box, where the eye is.
constexpr int faceIndices[faceCount][4] = {{20, 21, 17, 16}, {7, 6, 5, 4},   {19, 18, 22, 23},
                                           {2, 3, 0, 1},     {14, 10, 9, 13}, {11, 15, 12, 8}};

// A bitmap that does not load stays, empty, as the face's texture.
gfx::Bitmap* LoadFaceTexture(gfx::DisplaySystem* displaySystem, const char* path) {
  // Without the bitmap class the face gets no base map, and a later Create tries again.
  if (!gfx::class_Bitmap) return nullptr;
  auto* bitmap = static_cast<gfx::Bitmap*>(com::oInstance_New(gfx::class_Bitmap));
  if (!bitmap) return nullptr;
  bitmap->LoadMipMaps(path, nullptr, displaySystem);
  displaySystem->AddTexture(path, bitmap);
  return bitmap;
}

Material* FaceMaterial(const SkyBox& box, gfx::DisplaySystem* displaySystem, int face) {
  char name[32];
  snprintf(name, sizeof name, "SKYBOX %s", faceNames[face]);
  Material* material = displaySystem->AddNamedMaterial(name);
  if (!material) return nullptr;
  material->flags = {};
  material->flags.noFog = 1;
  material->opacity = 1;
  // Full emissive colour shows the image without any light, so the mesh needs no normals.
  material->emissive = {1, 1, 1};
  // A second sky box on the system shares the faces loaded by the first.
  if (material->baseMap) return material;
  char path[sys::MAX_LOCATION];
  // With the defaults the first path is :skycube/up.pcx. A null folder or extension falls back on
  // its default, and snprintf cuts a path that is too long for the buffer.
  snprintf(path, sizeof path, "%s/%s.%s", box.folder ? box.folder : skyBoxDefaultFolder,
           faceNames[face], box.extension ? box.extension : skyBoxDefaultExtension);
  material->baseMap = LoadFaceTexture(displaySystem, path);
  return material;
}

// The four indices of the fan make two triangles. If the group cannot be made, only this face is
// left out.
void AddFace(Mesh* mesh, Material* material, int face) {
  PrimitiveGroupType type{};
  type.primitiveType = triFan;
  PrimitiveGroup* group = mesh->AddPrimitiveGroup(type, 4);
  if (!group) return;
  group->material = material;
  for (int i = 0; i < 4; i++) group->indices[i] = static_cast<uint16>(faceIndices[face][i]);
  mesh->UnlockPrimitiveGroup(group);
}

}  // namespace

bool SkyBox::Construct(void* instance) {
  auto* box = static_cast<SkyBox*>(instance);
  box->size = skyBoxDefaultSize;
  box->folder = skyBoxDefaultFolder;
  box->extension = skyBoxDefaultExtension;
  return true;
}

// True means that the vertices were written; a face may still lack its group, material or texture.
bool SkyBox::Create(gfx::DisplaySystem* displaySystem) {
  Mesh* built = InitializeMesh(displaySystem);
  if (!built || !displaySystem) return false;
  if (!built->Allocate(MeshFeatures::FromBits(vertexAndTexCoordBits), cubeVertexCount,
                       displaySystem)) {
    SetMinMaxRadius(true);
    return false;
  }
  if (!WriteBoxVertices(built, size, texCoords)) {
    built->Unlock(MeshFeatures::FromBits(0));
    SetMinMaxRadius(true);
    return false;
  }
  for (int face = 0; face < faceCount; face++)
    AddFace(built, FaceMaterial(*this, displaySystem, face), face);
  built->Unlock(MeshFeatures::FromBits(0));
  SetMinMaxRadius(true);
  return true;
}

void SkyBox::Render(Camera* camera, gfx::Display* display) {
  if (!camera || !display) return;
  // With both off, depth already in the buffer cannot reject the box, and the box leaves no depth
  // behind that would hide the scene drawn after it.
  display->SetDepthTest(false);
  display->SetDepthWrite(false);
  // The copy gathers the bits, so each SetFlags call keeps those set before it. They stay set on
  // the object after drawing.
  ObjectFlags marked = flags;
  marked.viewSpace = 1;
  SetFlags(marked);
  marked.transform = 1;
  SetFlags(marked);
  marked.root = 1;
  SetFlags(marked);
  // Turning by the inverse of the camera's rotation makes the sky seem to stand still while the
  // eye turns. The camera's position is not read, so travelling brings no face nearer.
  // UpdateTransform has to follow before the draw, or the new orientation would not be in effect.
  transform.orientation.Inverse(camera->cOrientation);
  UpdateTransform();
  gfx::DrawObject(display, this);
  display->SetDepthWrite(true);
  display->SetDepthTest(true);
}

void SkyBox::SetSize(const Vector3Df& value) {
  size = value;
  com::FirePropertyWatchers(this, property_SkyBox_size);
}

// The value is stored before the watchers are told, so they can already read the new one.
void SkyBox::SetFolder(const char* value) {
  folder = value;
  com::FirePropertyWatchers(this, property_SkyBox_folder);
}

void SkyBox::SetExtension(const char* value) {
  extension = value;
  com::FirePropertyWatchers(this, property_SkyBox_extension);
}

}  // namespace ovrin::gfx3D::meshes

using namespace ovrin::com;
using ovrin::gfx3D::meshes::SkyBox;

namespace {

bool Create(SkyBox* box, ovrin::gfx::DisplaySystem* displaySystem) {
  return box && box->Create(displaySystem);
}

void Render(SkyBox* box, ovrin::gfx3D::Camera* camera, ovrin::gfx::Display* display) {
  if (box) box->Render(camera, display);
}

void SetSizeBy(SkyBox* box, const ovrin::gfx3D::Vector3Df* value) {
  if (value) box->SetSize(*value);
}

}  // namespace

void RegisterModule_SkyBox(Module* module) {
  using namespace ovrin::gfx3D::meshes;
  ClassRegistration box = DeclareClass<SkyBox, ovrin::gfx3D::Object>(
      &class_SkyBox, "ovrin::gfx3D::meshes::SkyBox", "ovrin::gfx3D::Object", module);
  if (!box.cls) return;
  box.Method("Create", "bool Create(ovrin::gfx::DisplaySystem displaySystem)", Create);
  box.Method("Render", "void Render(ovrin::gfx3D::Camera camera, ovrin::gfx::Display display)",
             Render);
  // The size arrives by address and needs SetSizeBy, while the two strings go straight to the
  // members. The null in each entry stands where a getter would.
  AddProperties(box.cls, {
      {"size", "ovrin::gfx3D::Vector3Df", SetSizeBy, nullptr, &property_SkyBox_size},
      {"folder", "char *", MethodThunk<&SkyBox::SetFolder>::Call, nullptr,
       &property_SkyBox_folder},
      {"extension", "char *", MethodThunk<&SkyBox::SetExtension>::Call, nullptr,
       &property_SkyBox_extension},
  });
}

void UnregisterModule_SkyBox(Module* module) {
  using namespace ovrin::gfx3D::meshes;
  ForgetProperties(module,
                   {&property_SkyBox_size, &property_SkyBox_folder, &property_SkyBox_extension});
  if (BelongsToProgram(module)) class_SkyBox = nullptr;
}
