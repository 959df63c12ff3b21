// An image file with its loading options, loaded once per display system
// and shared: the shared copy owns the bitmap, each description borrows it
// while referenced.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Resource.h"
#include "gfx/forward.h"

namespace ovrin::gfx {

struct BitmapResource : Resource {
  char* fileName;  // owned copy
  Bitmap* bitmap;  // the shared copy's own; a description's borrowed while referenced
  bool32 grayed;       // loaded with the disabled look
  bool32 monochrome;   // loaded as the white highlight image
  bool32 transparent;  // loaded with LoadT; true after construction
  bool32 alphaBlend;   // kept as a 32-bit blended bitmap
  int referenceCount;  // Reference calls not yet balanced by Dereference

  void Reference(BitmapResource* shared);
  void Load(BitmapResource* copy, DisplaySystem* displaySystem);
  void Dereference();

  void SetFileName(const char* value);
  const char* GetFileName() const;
  void SetGrayed(bool value);
  bool GetGrayed() const;
  void SetMonochrome(bool value);
  bool GetMonochrome() const;
  void SetTransparent(bool value);
  bool GetTransparent() const;
  void SetAlphaBlend(bool value);
  bool GetAlphaBlend() const;
  // Holds one reference on the bitmap, released with the resource.
  void SetBitmap(Bitmap* value);
  Bitmap* GetBitmap() const;
  void SetWindow(void* window);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(BitmapResource, fileName) == 12 &&
                        offsetof(BitmapResource, grayed) == 20 &&
                        offsetof(BitmapResource, referenceCount) == 36 &&
                        sizeof(BitmapResource) == 40,
                    "BitmapResource is the header plus its fields in order");

extern com::Class* class_BitmapResource;

}  // namespace ovrin::gfx

