// A font face with size and style, loaded once per display system and
// shared: the shared copy owns the driver font, each description borrows it
// while referenced.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx/Resource.h"

namespace ovrin::gfx {

struct FontResource : Resource {
  char* faceName;       // owned copy; may list fallback faces separated by commas
  drivers::Font* font;  // the shared copy's own; a description's borrowed while referenced
  float size;           // points
  FontFlags flags;
  DisplaySystem* displaySystem;  // where the shared copy loaded its font

  void Reference(FontResource* shared);
  void Load(FontResource* copy, DisplaySystem* displaySystem);
  void Dereference();

  void SetFaceName(const char* value);
  const char* GetFaceName() const;
  void SetSize(float value);
  float GetSize() const;
  void SetBold(bool value);
  bool GetBold() const;
  void SetItalic(bool value);
  bool GetItalic() const;
  void SetUnderline(bool value);
  bool GetUnderline() const;
  drivers::Font* GetFont() const;
  void SetWindow(void* window);

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(FontResource, faceName) == 12 && offsetof(FontResource, size) == 20 &&
                        offsetof(FontResource, displaySystem) == 28 &&
                        sizeof(FontResource) == 32,
                    "FontResource is the header plus its fields in order");

extern com::Class* class_FontResource;

}  // namespace ovrin::gfx

