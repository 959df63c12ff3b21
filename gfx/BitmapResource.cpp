/*
 * Loads an image file according to stored options and lets several resources use the resulting
 * bitmap. Load runs on the shared copy: it takes over a description's name and options, creates
 * the bitmap and holds a counted reference to it. Reference then copies that pointer into a
 * description without counting it, and Dereference drops it when the last use ends, so the shared
 * copy has to outlive those uses. The option setters store a value and notify property watchers.
 * The registration functions publish the class, its display body and its properties.
 */
#include "gfx/BitmapResource.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gui/dialogs/FileDialog.h"
#include "sys/String.h"

namespace ovrin::gfx {

com::Class* class_BitmapResource;

namespace {

// Each of these ties a setter to its registered property: the setter passes it to
// FirePropertyWatchers, and AddProperties receives the same address.
com::PropertyGlobals property_BitmapResource_fileName;
com::PropertyGlobals property_BitmapResource_grayed;
com::PropertyGlobals property_BitmapResource_monochrome;
com::PropertyGlobals property_BitmapResource_transparent;
com::PropertyGlobals property_BitmapResource_alphaBlend;
com::PropertyGlobals property_BitmapResource_bitmap;
com::PropertyGlobals property_BitmapResource_window;

constexpr ColorAlpha opaqueWhite{0xFFFFFFFF};
constexpr ColorAlpha opaqueBlack{0xFF000000};

// Exactly one loader, the first that the options ask for.
bool LoadWithOptions(Bitmap* bitmap, const BitmapResource* options, DisplaySystem* displaySystem) {
  // A blended bitmap is loaded without a display system, because Load converts it to
  // pixelFormat888 afterwards and only then attaches the display system.
  DisplaySystem* target = bitmap->alphaBlend ? nullptr : displaySystem;
  // The order decides when several options are set. Construct turns transparent on, so a resource
  // with only monochrome added has both flags and must still reach LoadMonochrome.
  if (options->monochrome) return bitmap->LoadMonochrome(options->fileName, nullptr, target);
  if (options->grayed) return bitmap->LoadGrayed(options->fileName, nullptr, target);
  if (options->transparent) return bitmap->LoadT(options->fileName, nullptr, target);
  return bitmap->Load(options->fileName, nullptr, target);
}

// The name, then a thumbnail of the bitmap in a small framed box.
void BitmapResource_OnDisplay(com::Class*, BitmapResource* resource, Surface* surface, int x,
                              int y, int width, void*, int alignment, uint) {
  // An editor shows an empty resource variable too: no resource is no name.
  const char* text = resource && resource->fileName ? resource->fileName : "(none)";
  surface->WriteTextDots(static_cast<Alignment>(alignment), x + 24, y + 1, width - 24, text,
                         static_cast<int>(strlen(text)));
  surface->SetBackground(opaqueWhite);
  // The white area reaches beyond the frame on all sides and is painted first, so the thumbnail
  // and the frame land on top of it.
  surface->Area(x - 4, y, x + 20, y + 15);
  // The whole bitmap is scaled into 18 by 12 pixels whatever its proportions. Without a bitmap the
  // framed box stays white.
  if (Bitmap* bitmap = resource ? resource->bitmap : nullptr)
    surface->Filter(bitmap, x, y + 2, 0, 0, 18, 12, bitmap->width, bitmap->height);
  surface->SetForeground(opaqueBlack);
  surface->Rectangle(x - 1, y + 1, x + 18, y + 14);
}

}  // namespace

// Borrows the shared copy's bitmap. The bitmap's own count is untouched, so each call needs a
// matching Dereference and no release. If the shared copy failed to load, the borrowed pointer is
// null but the use is still counted.
void BitmapResource::Reference(BitmapResource* shared) {
  referenceCount++;
  bitmap = shared->bitmap;
}

// Fills the shared copy from a description. The name is duplicated, so the description may later
// change or free its own. Success shows only in bitmap, as nothing is returned.
void BitmapResource::Load(BitmapResource* copy, DisplaySystem* displaySystem) {
  com::oSystem_Delete(fileName);
  fileName = sys::CopyString(copy->fileName);
  grayed = copy->grayed;
  monochrome = copy->monochrome;
  transparent = copy->transparent;
  alphaBlend = copy->alphaBlend;
  // Without a name there is nothing to load. The options have already been copied, and bitmap is
  // left as it was.
  if (!fileName) return;
  bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  if (!bitmap) return;
  oInstance_IncRef(bitmap);
  // Must be set before LoadWithOptions, which reads it to choose the target. Blending is dropped
  // without a display system or on an 8-bit one, while the resource's own alphaBlend keeps the
  // requested value.
  bitmap->alphaBlend = alphaBlend && displaySystem && displaySystem->pixelFormat != pixelFormat8;
  if (!LoadWithOptions(bitmap, this, displaySystem)) {
    // Gives back the reference taken above and clears the pointer, so that Destruct does not
    // release it again and a later Reference sees null.
    oInstance_DecRef(bitmap);
    bitmap = nullptr;
    return;
  }
  // A blended image stays a software bitmap that the display system's
  // driver draws with its device operations.
  if (bitmap->alphaBlend) {
    bitmap->Convert(nullptr, pixelFormat888, nullptr);
    bitmap->displaySystem = displaySystem;
  }
}

void BitmapResource::Dereference() {
  // After two Reference calls the first Dereference leaves the count at 1 and keeps the bitmap,
  // and the second clears it. A call at count 0 does nothing. The pointer is only forgotten, since
  // the reference belongs to the shared copy.
  if (referenceCount > 0 && --referenceCount == 0) bitmap = nullptr;
}

void BitmapResource::SetFileName(const char* value) {
  com::oSystem_Delete(fileName);
  fileName = sys::CopyString(value);
  com::FirePropertyWatchers(this, property_BitmapResource_fileName);
}

const char* BitmapResource::GetFileName() const { return fileName; }

// As with the other option setters, a bitmap that is already loaded does not change: the options
// are read only while Load runs.
void BitmapResource::SetGrayed(bool value) {
  grayed = value;
  com::FirePropertyWatchers(this, property_BitmapResource_grayed);
}

bool BitmapResource::GetGrayed() const { return grayed; }

void BitmapResource::SetMonochrome(bool value) {
  monochrome = value;
  com::FirePropertyWatchers(this, property_BitmapResource_monochrome);
}

bool BitmapResource::GetMonochrome() const { return monochrome; }

void BitmapResource::SetTransparent(bool value) {
  transparent = value;
  com::FirePropertyWatchers(this, property_BitmapResource_transparent);
}

bool BitmapResource::GetTransparent() const { return transparent; }

void BitmapResource::SetAlphaBlend(bool value) {
  alphaBlend = value;
  com::FirePropertyWatchers(this, property_BitmapResource_alphaBlend);
}

bool BitmapResource::GetAlphaBlend() const { return alphaBlend; }

void BitmapResource::SetBitmap(Bitmap* value) {
  if (value) oInstance_IncRef(value);
  bitmap = value;
  com::FirePropertyWatchers(this, property_BitmapResource_bitmap);
}

Bitmap* BitmapResource::GetBitmap() const { return bitmap; }

// Passes the resource on to the window and keeps no pointer to it, which is why the property is
// registered without a getter.
void BitmapResource::SetWindow(void* window) {
  AddResourceToWindow(window, this);
  com::FirePropertyWatchers(this, property_BitmapResource_window);
}

bool BitmapResource::Construct(void* instance) {
  // Transparent loading is the default, so a description has to switch it off to reach the plain
  // Load.
  static_cast<BitmapResource*>(instance)->transparent = true;
  return true;
}

// Releases the counted reference and the owned name. Both pointers are cleared afterwards, so
// nothing stale is left in the instance.
void BitmapResource::Destruct(void* instance) {
  BitmapResource* resource = static_cast<BitmapResource*>(instance);
  if (resource->bitmap) oInstance_DecRef(resource->bitmap);
  resource->bitmap = nullptr;
  com::oSystem_Delete(resource->fileName);
  resource->fileName = nullptr;
}

}  // namespace ovrin::gfx

using namespace ovrin::com;
using ovrin::gfx::BitmapResource;

namespace {

// The same property globals that RegisterModule_BitmapResource hands to AddProperties. A property
// added there needs an entry here too, or unregistration will pass over it.
PropertyGlobals* const bitmapResourceProperties[] = {
    &ovrin::gfx::property_BitmapResource_fileName,
    &ovrin::gfx::property_BitmapResource_grayed,
    &ovrin::gfx::property_BitmapResource_monochrome,
    &ovrin::gfx::property_BitmapResource_transparent,
    &ovrin::gfx::property_BitmapResource_alphaBlend,
    &ovrin::gfx::property_BitmapResource_bitmap,
    &ovrin::gfx::property_BitmapResource_window,
};

}  // namespace

void RegisterModule_BitmapResource(Module* module) {
  using namespace ovrin::gfx;
  ClassRegistration resource = DeclareClass<BitmapResource, Resource>(
      &class_BitmapResource, "ovrin::gfx::BitmapResource", "ovrin::gfx::Resource", module);
  resource.Fill(ResourceBodiesOf<BitmapResource>());
  resource.Override("OnDisplay", BitmapResource_OnDisplay);
  AddProperties(resource.cls, {
      {"fileName", "char *", MethodThunk<&BitmapResource::SetFileName>::Call,
       MethodThunk<&BitmapResource::GetFileName>::Call, &property_BitmapResource_fileName},
      {"grayed", "bool", MethodThunk<&BitmapResource::SetGrayed>::Call,
       MethodThunk<&BitmapResource::GetGrayed>::Call, &property_BitmapResource_grayed},
      {"monochrome", "bool", MethodThunk<&BitmapResource::SetMonochrome>::Call,
       MethodThunk<&BitmapResource::GetMonochrome>::Call, &property_BitmapResource_monochrome},
      {"transparent", "bool", MethodThunk<&BitmapResource::SetTransparent>::Call,
       MethodThunk<&BitmapResource::GetTransparent>::Call, &property_BitmapResource_transparent},
      {"alphaBlend", "bool", MethodThunk<&BitmapResource::SetAlphaBlend>::Call,
       MethodThunk<&BitmapResource::GetAlphaBlend>::Call, &property_BitmapResource_alphaBlend},
      {"bitmap", "ovrin::gfx::Bitmap", MethodThunk<&BitmapResource::SetBitmap>::Call,
       MethodThunk<&BitmapResource::GetBitmap>::Call, &property_BitmapResource_bitmap},
      {"window", "ovrin::gui::Window", MethodThunk<&BitmapResource::SetWindow>::Call, nullptr,
       &property_BitmapResource_window},
  });
}

void UnregisterModule_BitmapResource(Module* module) {
  ForgetProperties(module, bitmapResourceProperties);
  // The class pointer is cleared only for a module that belongs to the program; for others it
  // keeps its value.
  if (BelongsToProgram(module)) ovrin::gfx::class_BitmapResource = nullptr;
}

// The image value editor's dialog.
void CreateModuleInstances_BitmapResource() {
  ovrin::gui::dialogs::imageSelectDialog = ovrin::gui::dialogs::NewSelectImageDialog();
}

void DestroyModuleInstances_BitmapResource() {
  // Gives up the reference held through the global pointer, then clears it so that the dialog
  // can't be reached through it any more.
  ovrin::com::oInstance_DecRef(ovrin::gui::dialogs::imageSelectDialog);
  ovrin::gui::dialogs::imageSelectDialog = nullptr;
}
