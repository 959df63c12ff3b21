/*
 * Keeps the materials, textures, meshes and shared resource copies that belong to one display
 * device, and passes device work to a driver class found by name. Create stores the window and
 * mode, lets the driver set itself up and records the driver that later calls dispatch to. The Add
 * methods fill the lists, and Destruct empties materials, textures and meshes before the driver's
 * side is torn down. LoadResource and UnloadResource count the users of one loaded copy. Lock and
 * Unlock must be paired, since they share a mutex and a nesting count; the list methods do not
 * call Lock themselves.
 */
#include "gfx/DisplaySystem.h"

#include <cstring>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Resource.h"
#include "gfx3D/Mesh.h"
#include "sys/String.h"

namespace ovrin::gfx {

using gfx3D::Material;
using gfx3D::Mesh;

com::Class* class_DisplaySystem;

namespace {

// Textures and meshes are freed through the bodies their classes register, so
// that this file depends neither on the bitmap code's layout nor on the 3D
// engine above it.
void (*bitmap_Free)(Bitmap* bitmap);
void (*mesh_Free)(Mesh* mesh, gfx3D::MeshFeatures what);

// Passed to DeclareImports on registration and to ForgetImports on unregistration, so both work on
// the same pointers. The wrappers below test each pointer before calling, since it is null until
// the import is bound.
const com::ImportDecl imports[] = {
    com::ImportMethod(&bitmap_Free, "ovrin::gfx::Bitmap", "Free"),
    com::ImportMethod(&mesh_Free, "ovrin::gfx3D::Mesh", "Free"),
};

// Sizes the array of pieces in LoadFont, so at most 32 faces of one list are tried.
constexpr int maxFaceNames = 32;

void FreeBitmapPixels(Bitmap* bitmap) {
  if (bitmap && bitmap_Free) bitmap_Free(bitmap);
}

void FreeMesh(Mesh* mesh) {
  if (mesh && mesh_Free) mesh_Free(mesh, gfx3D::MeshFeatures{});
}

// The texture list owns the bitmaps it names: sky-box faces and model maps are
// made for it and nothing else lets go of them. Every bitmap is an instance,
// so its record starts with the instance header.
void ReleaseTextureBitmap(Bitmap* bitmap) {
  // A texture may be listed with a null bitmap, because AddTexture does not check for one.
  if (!bitmap) return;
  FreeBitmapPixels(bitmap);
  // The pixels go first, while this reference still keeps the record alive. The cast passes
  // through void because the instance header is known here by layout, not by the type.
  com::oInstance_DecRef(static_cast<com::Instance*>(static_cast<void*>(bitmap)));
}

// Releases what the link refers to but not the link itself, which is left to the list.
// RemoveTexture and ClearTextures both rely on that split.
void FreeTextureLink(void* item) {
  sys::NamedLink* link = static_cast<sys::NamedLink*>(item);
  ReleaseTextureBitmap(static_cast<Bitmap*>(link->data));
  com::oSystem_Delete(link->name);
}

// The name is an allocation separate from the material, so it is released here before the list
// lets go of the record. Clearing the pointer keeps it from being freed twice.
void FreeMaterialName(void* item) {
  Material* material = static_cast<Material*>(item);
  com::oSystem_Delete(material->name);
  material->name = nullptr;
}

// Copies the raw bits instead of casting a pointer, which avoids breaking the aliasing rules.
// FontFlags must be no larger than a uint, as its size decides how many bytes are read.
FontFlags AsFontFlags(uint bits) {
  FontFlags flags;
  memcpy(&flags, &bits, sizeof(flags));
  return flags;
}

}  // namespace

bool DisplaySystem::AddMaterial(Material* material) {
  // The name decides the kind of insertion at this moment, so it has to be set before the call, as
  // AddNamedMaterial does.
  if (material->name)
    materials.AddName(material);
  else
    materials.Add(material);
  return true;
}

// A mesh is listed once however often it is added: the list is what frees
// the mesh's storage with the system, and a second entry would outlive the
// mesh (the mesh takes its one entry off when it is freed).
sys::Link* DisplaySystem::AddMesh(DisplaySystem* system, Mesh* mesh) {
  if (!system) return nullptr;
  // Set before the search, so a mesh that is already listed is also pointed at this system. Adding
  // one mesh twice returns the same link both times.
  mesh->displaySystem = system;
  if (sys::Link* listed = system->meshes.FindLink(mesh)) return listed;
  sys::Link* link = static_cast<sys::Link*>(com::oSystem_New0(sizeof(sys::Link)));
  if (!link) return nullptr;
  link->data = mesh;
  system->meshes.Add(link);
  return link;
}

// Finds or creates: a second call with the same name returns the first material and allocates
// nothing.
Material* DisplaySystem::AddNamedMaterial(const char* name) {
  if (Material* existing = GetMaterial(name)) return existing;
  Material* material = static_cast<Material*>(com::oSystem_New0(sizeof(Material)));
  if (!material) return nullptr;
  material->name = sys::CopyString(name);
  // A null name is allowed and gives an unnamed material. A null copy of a real name means the
  // copy failed, so the record is given back instead of being listed without its name.
  if (name && !material->name) {
    com::oSystem_Delete(material);
    return nullptr;
  }
  AddMaterial(material);
  return material;
}

// The link keeps its own copy of the name but takes over the bitmap pointer as it is. From then on
// the bitmap is released with the link, so the caller must not release that reference as well.
sys::NamedLink* DisplaySystem::AddTexture(const char* name, Bitmap* bitmap) {
  sys::NamedLink* link = static_cast<sys::NamedLink*>(com::oSystem_New0(sizeof(sys::NamedLink)));
  if (!link) return nullptr;
  link->name = sys::CopyString(name);
  link->data = bitmap;
  if (link->name)
    textures.AddName(link);
  else
    textures.Add(link);
  return link;
}

void DisplaySystem::ClearMaterials() { materials.Free(FreeMaterialName); }

// RemoveMesh unlinks the entry it is given, so the first entry changes on each pass and the loop
// ends when the list is empty.
void DisplaySystem::ClearMeshes() {
  while (meshes.first) RemoveMesh(static_cast<Mesh*>(static_cast<sys::Link*>(meshes.first)->data));
}

void DisplaySystem::ClearTextures() { textures.Free(FreeTextureLink); }

bool DisplaySystem::Create(const char* driverName, void* window, bool fullScreen) {
  com::Class* found = GetDisplayDriver(driverName);
  if (!found) return false;
  flags.fullScreen = fullScreen;
  this->window = window;
  // The driver is called through the class just found, because the driver field is not set until
  // after this call. Window and flags are stored earlier so that the driver can read them from the
  // system.
  bool result = displayDriver_CreateDisplaySystem.OfClass(found, this);
  driver = found;
  DisplayDriverData* data = GetDriverData(found);
  // The first system created successfully on a driver becomes the one its data points to; later
  // ones leave that pointer alone. Destruct clears it only when it still names the system being
  // destroyed.
  if (result && !data->displaySystem) data->displaySystem = this;
  return result;
}

void DisplaySystem::FontExtent(DisplaySystem* system, drivers::Font* font, const byte* text,
                               int len, int* width, int* height) {
  // With no system or no text the extent is 0 by 0 and no driver is asked. Either output pointer
  // may then be null.
  if (system && text) {
    displayDriver_FontExtent.OfClass(system->driver, system, font, reinterpret_cast<const char*>(text), len,
                                     width, height);
    return;
  }
  if (width) *width = 0;
  if (height) *height = 0;
}

Material* DisplaySystem::GetMaterial(const char* name) {
  return static_cast<Material*>(materials.FindName(name));
}

Bitmap* DisplaySystem::GetTexture(const char* name) {
  return static_cast<Bitmap*>(textures.FindNamedLink(name));
}

// Tries the faces in the order listed and returns the first font the driver can load, or null when
// none loads. For "First, Second" the pieces are "First" and " Second"; trimming removes the space
// before the driver sees the name.
drivers::Font* DisplaySystem::LoadFont(DisplaySystem* system, const char* faceName, float size,
                                       uint flags) {
  com::Class* fontDriver = system ? system->driver : defaultDisplayDriver;
  // Splitting and trimming write into the string, so they work on a copy. The pieces point into
  // that copy, which therefore has to live until the loop is done.
  char* names = sys::CopyString(faceName);
  if (!names) return nullptr;
  char* pieces[maxFaceNames];
  // A face may be a Windows path to a font file: its backslashes are folder
  // separators, not escapes.
  int count = sys::TokenizeWith(names, maxFaceNames, pieces, ",", false);
  drivers::Font* font = nullptr;
  for (int i = 0; i < count && !font; i++) {
    char* piece = sys::TrimRSpaces(sys::TrimLSpaces(pieces[i], pieces[i]), pieces[i]);
    font = displayDriver_LoadFont.OfClass(fontDriver, system, piece, size, AsFontFlags(flags));
  }
  com::oSystem_Delete(names);
  return font;
}

DisplaySystemResPtr* DisplaySystem::LoadResource(Resource* resource) {
  if (!resource) return nullptr;
  com::Class* kind = resource->_class;
  auto* res = static_cast<DisplaySystemResPtr*>(resources.first);
  // The class is compared first, so contents are only compared between resources of one class. A
  // result of 0 means equal, and the existing copy is then shared.
  while (res && !(res->resource->_class == kind &&
                  com::DataType{kind}.OnCompare(resource, res->resource) == 0))
    res = res->next;
  if (!res) {
    res = static_cast<DisplaySystemResPtr*>(com::oSystem_New0(sizeof(DisplaySystemResPtr)));
    if (!res) return nullptr;
    res->resource = static_cast<com::Instance*>(oInstance_New(kind));
    if (!res->resource) {
      com::oSystem_Delete(res);
      return nullptr;
    }
    resources.Add(res);
    // Load runs on the shared copy and takes the caller's resource as its source. It happens once
    // per copy; later equal requests skip to the reference below.
    resource_Load(static_cast<Resource*>(res->resource), resource, this);
  }
  // Each successful call adds one reference, which UnloadResource has to give back with the
  // returned handle.
  oInstance_IncRef(res->resource);
  resource_Reference(resource, static_cast<Resource*>(res->resource));
  return res;
}

bool DisplaySystem::Lock() {
  // The mutex is taken before the count is read, so only the thread holding it sees or changes the
  // count.
  sys::Mutex::Wait(&mutex);
  bool result = lockCount == 0 ? displayDriver_LockSystem.OfClass(driver, this) : true;
  // The count rises even when the driver refuses the lock, and the mutex stays held, so a false
  // result still needs an Unlock. Two nested Locks take the count from 0 to 2, and the driver is
  // called for the first alone.
  lockCount++;
  return result;
}

bool DisplaySystem::RemoveMaterial(Material* material) {
  FreeMaterialName(material);
  materials.Delete(material);
  return true;
}

bool DisplaySystem::RemoveMesh(Mesh* mesh) {
  sys::Link* link = meshes.FindLink(mesh);
  if (!link) return false;
  // The entry is taken off before the mesh is freed, so the mesh's own removal finds nothing left
  // to unlink.
  meshes.Delete(link);
  FreeMesh(mesh);
  return true;
}

bool DisplaySystem::RemoveTexture(const char* name) {
  sys::NamedLink* link = static_cast<sys::NamedLink*>(textures.FindName(name));
  if (!link) return false;
  FreeTextureLink(link);
  textures.Delete(link);
  return true;
}

void DisplaySystem::UnloadFont(DisplaySystem* system, drivers::Font* font) {
  displayDriver_UnloadFont.OfClass(system ? system->driver : defaultDisplayDriver, system, font);
}

void DisplaySystem::UnloadResource(Resource* resource, DisplaySystemResPtr* res) {
  if (resource) resource_Dereference(resource);
  if (!res || !res->resource) return;
  // With two users the count is 2: the first unload leaves 1 and keeps the handle valid, the
  // second falls through and destroys the copy and its list entry.
  if (res->resource->_refCount > 1) {
    res->resource->_refCount--;
    return;
  }
  oInstance_DecRef(res->resource);
  res->resource = nullptr;
  resources.Delete(res);
}

void DisplaySystem::Unlock() {
  // Compares the count before the decrement, so 1 means the outermost lock is ending. The driver
  // is unlocked while the mutex is still held, which keeps another thread from locking it in
  // between.
  if (lockCount-- == 1) displayDriver_UnlockSystem.OfClass(driver, this);
  sys::Mutex::Release(&mutex);
}

bool DisplaySystem::Construct(void* instance) {
  sys::Mutex::Construct(&static_cast<DisplaySystem*>(instance)->mutex);
  return true;
}

void DisplaySystem::Destruct(void* instance) {
  DisplaySystem* system = static_cast<DisplaySystem*>(instance);
  system->ClearMaterials();
  system->ClearTextures();
  system->ClearMeshes();
  // Runs after the lists are emptied, so meshes are freed while the driver's data still exists.
  // Without driver data there is nothing for the driver to destroy.
  if (system->driverData) displayDriver_DestroyDisplaySystem.OfClass(system->driver, system);
  DisplayDriverData* data = GetDriverData(system->driver);
  if (data && data->displaySystem == system) data->displaySystem = nullptr;
  sys::Mutex::Destruct(&system->mutex);
}

}  // namespace ovrin::gfx

using namespace ovrin::com;
using ovrin::gfx::DisplaySystem;

// Member functions are registered through MethodThunk, while the static ones are passed directly
// because they already take the system as their first parameter. The signature strings leave that
// parameter out, as AddMesh shows.
void RegisterModule_DisplaySystem(Module* module) {
  ClassRegistration system = DeclareClass<DisplaySystem>(&ovrin::gfx::class_DisplaySystem,
                                                         "ovrin::gfx::DisplaySystem", "", module);
  system.Method("AddMaterial", "bool AddMaterial(ovrin::gfx3D::Material material)",
                MethodThunk<&DisplaySystem::AddMaterial>::Call);
  system.Method("AddMesh", "ovrin::sys::Link AddMesh(ovrin::gfx3D::Mesh mesh)",
                DisplaySystem::AddMesh);
  system.Method("AddNamedMaterial", "ovrin::gfx3D::Material AddNamedMaterial(char * name)",
                MethodThunk<&DisplaySystem::AddNamedMaterial>::Call);
  system.Method("AddTexture",
                "ovrin::sys::NamedLink AddTexture(char * name, ovrin::gfx::Bitmap bitmap)",
                MethodThunk<&DisplaySystem::AddTexture>::Call);
  system.Method("ClearMaterials", "void ClearMaterials()",
                MethodThunk<&DisplaySystem::ClearMaterials>::Call);
  system.Method("ClearMeshes", "void ClearMeshes()", MethodThunk<&DisplaySystem::ClearMeshes>::Call);
  system.Method("ClearTextures", "void ClearTextures()",
                MethodThunk<&DisplaySystem::ClearTextures>::Call);
  system.Method("Create", "bool Create(char * driverName, void * window, bool fullScreen)",
                MethodThunk<&DisplaySystem::Create>::Call);
  system.Method("FontExtent",
                "void FontExtent(ovrin::gfx::drivers::Font font, byte * text, int len, "
                "int * width, int * height)",
                DisplaySystem::FontExtent);
  system.Method("GetMaterial", "ovrin::gfx3D::Material GetMaterial(char * name)",
                MethodThunk<&DisplaySystem::GetMaterial>::Call);
  system.Method("GetTexture", "ovrin::gfx::Bitmap GetTexture(char * name)",
                MethodThunk<&DisplaySystem::GetTexture>::Call);
  system.Method("LoadFont", "void * LoadFont(char * faceName, float size, unsigned int flags)",
                DisplaySystem::LoadFont);
  system.Method("LoadResource", "void * LoadResource(ovrin::gfx::Resource resource)",
                MethodThunk<&DisplaySystem::LoadResource>::Call);
  system.Method("Lock", "bool Lock()", MethodThunk<&DisplaySystem::Lock>::Call);
  system.Method("RemoveMaterial", "bool RemoveMaterial(ovrin::gfx3D::Material material)",
                MethodThunk<&DisplaySystem::RemoveMaterial>::Call);
  system.Method("RemoveMesh", "bool RemoveMesh(ovrin::gfx3D::Mesh mesh)",
                MethodThunk<&DisplaySystem::RemoveMesh>::Call);
  system.Method("RemoveTexture", "bool RemoveTexture(char * name)",
                MethodThunk<&DisplaySystem::RemoveTexture>::Call);
  system.Method("UnloadFont", "void UnloadFont(ovrin::gfx::drivers::Font font)",
                DisplaySystem::UnloadFont);
  system.Method("UnloadResource",
                "void UnloadResource(ovrin::gfx::Resource resource, "
                "ovrin::gfx::DisplaySystemResPtr res)",
                MethodThunk<&DisplaySystem::UnloadResource>::Call);
  system.Method("Unlock", "void Unlock(void)", MethodThunk<&DisplaySystem::Unlock>::Call);
  // The handle type is a plain record without a head class, since it carries no instance header.
  DeclareRecord<ovrin::gfx::DisplaySystemResPtr>(noHeadClass, "ovrin::gfx::DisplaySystemResPtr",
                                                 module);
  DeclareImports(module, ovrin::gfx::imports);
}

void UnregisterModule_DisplaySystem(Module* module) {
  ForgetImports(module, ovrin::gfx::imports);
  if (BelongsToProgram(module)) ovrin::gfx::class_DisplaySystem = nullptr;
}
