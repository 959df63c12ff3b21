/*
 * Describes a font by face, size and style, and also serves as the shared copy that holds the
 * loaded driver font. DisplaySystem::LoadResource makes the copy and calls Load on it, then
 * Reference on the caller's description to lend it the font. Dereference ends the loan, and
 * Destruct unloads the font from the copy. The setters store a value and notify property watchers;
 * they do not load a font themselves.
 */
#include "gfx/FontResource.h"

#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"
#include "sys/String.h"

namespace ovrin::gfx {

com::Class* class_FontResource;

namespace {

// Each of these globals identifies one property: registration ties it to its accessors, and the
// setter passes it on to notify the watchers of that property.
com::PropertyGlobals property_FontResource_faceName;
com::PropertyGlobals property_FontResource_size;
com::PropertyGlobals property_FontResource_bold;
com::PropertyGlobals property_FontResource_italic;
com::PropertyGlobals property_FontResource_underline;
com::PropertyGlobals property_FontResource_font;
com::PropertyGlobals property_FontResource_window;

// The reverse of AsFontFlags in the display system: the style bits travel through LoadFont as a
// plain uint and are copied back into FontFlags there. FontFlags must be at least as large as a
// uint.
uint FlagBits(FontFlags flags) {
  uint bits;
  memcpy(&bits, &flags, sizeof bits);
  return bits;
}

}  // namespace

// Copies the pointer without counting it. What keeps the font alive is the reference to the shared
// copy that LoadResource takes, so the handle must be kept until the description is dereferenced.
void FontResource::Reference(FontResource* shared) { font = shared->font; }

// Runs on the shared copy; the parameter named copy is the description it takes its values from.
// The name is duplicated, so the two can be changed or destroyed independently.
void FontResource::Load(FontResource* copy, DisplaySystem* system) {
  com::oSystem_Delete(faceName);
  faceName = sys::CopyString(copy->faceName);
  size = copy->size;
  flags = copy->flags;
  // Marks this object as the owner of its font, which is what Destruct tests.
  displaySystem = system;
  // Without a face name no load is tried. The face may be a list, and LoadFont picks the first one
  // that works.
  if (faceName) font = DisplaySystem::LoadFont(system, faceName, size, FlagBits(flags));
}

void FontResource::Dereference() { font = nullptr; }

void FontResource::SetFaceName(const char* value) {
  com::oSystem_Delete(faceName);
  faceName = sys::CopyString(value);
  // Watchers are notified after the value is stored, so one that reads the property gets the new
  // value. The other setters keep this order.
  com::FirePropertyWatchers(this, property_FontResource_faceName);
}

const char* FontResource::GetFaceName() const { return faceName; }

void FontResource::SetSize(float value) {
  size = value;
  com::FirePropertyWatchers(this, property_FontResource_size);
}

float FontResource::GetSize() const { return size; }

// Changes one style bit and leaves the font pointer alone. A description that already borrows a
// font keeps it until it is loaded again.
void FontResource::SetBold(bool value) {
  flags.bold = value;
  com::FirePropertyWatchers(this, property_FontResource_bold);
}

bool FontResource::GetBold() const { return flags.bold; }

void FontResource::SetItalic(bool value) {
  flags.italic = value;
  com::FirePropertyWatchers(this, property_FontResource_italic);
}

bool FontResource::GetItalic() const { return flags.italic; }

void FontResource::SetUnderline(bool value) {
  flags.underline = value;
  com::FirePropertyWatchers(this, property_FontResource_underline);
}

bool FontResource::GetUnderline() const { return flags.underline; }

drivers::Font* FontResource::GetFont() const { return font; }

// The window is not stored here, which is why the property has no getter.
void FontResource::SetWindow(void* window) {
  AddResourceToWindow(window, this);
  com::FirePropertyWatchers(this, property_FontResource_window);
}

// Only a shared copy has a display system, so descriptions never unload
// the font they borrow.
void FontResource::Destruct(void* instance) {
  FontResource* resource = static_cast<FontResource*>(instance);
  // The font is null when loading failed. UnloadFont reads the driver from the display system, so
  // the system must outlive its shared copies.
  if (resource->font && resource->displaySystem)
    DisplaySystem::UnloadFont(resource->displaySystem, resource->font);
  resource->font = nullptr;
  com::oSystem_Delete(resource->faceName);
  resource->faceName = nullptr;
}

}  // namespace ovrin::gfx

using namespace ovrin::com;
using ovrin::gfx::FontResource;

namespace {

// Has to name the same globals as the AddProperties call below, so that unregistering forgets each
// property that was registered.
PropertyGlobals* const fontResourceProperties[] = {
    &ovrin::gfx::property_FontResource_faceName,  &ovrin::gfx::property_FontResource_size,
    &ovrin::gfx::property_FontResource_bold,      &ovrin::gfx::property_FontResource_italic,
    &ovrin::gfx::property_FontResource_underline, &ovrin::gfx::property_FontResource_font,
    &ovrin::gfx::property_FontResource_window,
};

}  // namespace

void RegisterModule_FontResource(Module* module) {
  using namespace ovrin::gfx;
  ClassRegistration resource = DeclareClass<FontResource, Resource>(
      &class_FontResource, "ovrin::gfx::FontResource", "ovrin::gfx::Resource", module);
  // Puts this class's Load, Reference and Dereference behind the base slots, through which the
  // display system calls them without knowing the type.
  resource.Fill(ResourceBodiesOf<FontResource>());
  // A null setter makes a property read-only, as for font; a null getter makes it write-only, as
  // for window.
  AddProperties(resource.cls, {
      {"faceName", "char *", MethodThunk<&FontResource::SetFaceName>::Call,
       MethodThunk<&FontResource::GetFaceName>::Call, &property_FontResource_faceName},
      {"size", "float", MethodThunk<&FontResource::SetSize>::Call,
       MethodThunk<&FontResource::GetSize>::Call, &property_FontResource_size},
      {"bold", "bool", MethodThunk<&FontResource::SetBold>::Call,
       MethodThunk<&FontResource::GetBold>::Call, &property_FontResource_bold},
      {"italic", "bool", MethodThunk<&FontResource::SetItalic>::Call,
       MethodThunk<&FontResource::GetItalic>::Call, &property_FontResource_italic},
      {"underline", "bool", MethodThunk<&FontResource::SetUnderline>::Call,
       MethodThunk<&FontResource::GetUnderline>::Call, &property_FontResource_underline},
      {"font", "ovrin::gfx::drivers::Font", nullptr, MethodThunk<&FontResource::GetFont>::Call,
       &property_FontResource_font},
      {"window", "ovrin::gui::Window", MethodThunk<&FontResource::SetWindow>::Call, nullptr,
       &property_FontResource_window},
  });
}

void UnregisterModule_FontResource(Module* module) {
  ForgetProperties(module, fontResourceProperties);
  if (BelongsToProgram(module)) ovrin::gfx::class_FontResource = nullptr;
}
