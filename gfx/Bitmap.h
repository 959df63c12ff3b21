// An image: a pixel buffer in one of the pixel formats with an optional
// 256-entry palette, owned by the display driver that allocated it. Without a
// display system its pixels are plain memory laid out by the software driver;
// MakeDD hands it to a display system's driver. Files are read and written by
// the BitmapFormat classes, found by lower-case extension.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "com/registration.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "sys/forward.h"
#include "sys/units.h"

namespace ovrin::gfx {

struct Bitmap : com::Instance {
  int width;
  int height;
  PixelFormat pixelFormat;
  byte* picture;  // rows `stride` pixels apart, top row first
  int stride;     // in pixels, not bytes
  int size;       // stride x height, in pixels
  int sizeBytes;  // size << GetColorDepthShifts(pixelFormat)
  ColorAlpha* palette;
  bool32 allocatePalette;  // the bitmap owns `palette`
  bool32 transparent;      // blits skip index 0, value 0 or alpha 0
  byte shadeShift;         // applied to 8-bit indices before paletteShades
  byte* paletteShades;
  bool32 alphaBlend;
  DisplaySystem* displaySystem;  // null while device-independent
  com::Class* driver;            // allocated the pixels and frees them
  void* driverData;

  bool Allocate(const char* driverName, int width, int height, int stride, PixelFormat format,
                bool allocatePalette);
  bool AllocateDD(DisplaySystem* displaySystem, int width, int height);
  bool Convert(DisplaySystem* displaySystem, PixelFormat format, const ColorAlpha* palette);
  bool Copy(Bitmap* source);
  void Free();
  Surface* GetSurface(int x, int y, const sys::Box* clip);
  void Grab(Bitmap* src, int x, int y);
  bool Load(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool LoadFromFile(sys::File* file, const char* type, DisplaySystem* displaySystem);
  bool LoadGrayed(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool LoadMipMaps(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool LoadMonochrome(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool LoadT(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool LoadTMipMaps(const char* fileName, const char* type, DisplaySystem* displaySystem);
  bool MakeDD(DisplaySystem* displaySystem);
  bool MakeMipMaps(DisplaySystem* displaySystem);
  // Reduces the bitmap to 8 bits, colours in palette entries start to end.
  ColorAlpha* Quantize(uint start, uint end);
  bool Save(const char* fileName, const char* type, void* options);
  void SmoothEdges(int size);

  void SetPicture(byte* value);
  byte* GetPicture() const;
  void SetWidth(int value);
  int GetWidth() const;
  void SetHeight(int value);
  int GetHeight() const;
  void SetStride(int value);
  int GetStride() const;
  int GetSize() const;
  void SetPalette(ColorAlpha* value);
  ColorAlpha* GetPalette() const;
  void SetTransparent(bool value);
  bool GetTransparent() const;
  void SetPaletteShades(byte* value);
  byte* GetPaletteShades() const;
  void SetPixelFormat(PixelFormat value);
  PixelFormat GetPixelFormat() const;

  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Bitmap, width) == 12 && offsetof(Bitmap, pixelFormat) == 20 &&
                        offsetof(Bitmap, picture) == 24 && offsetof(Bitmap, sizeBytes) == 36 &&
                        offsetof(Bitmap, palette) == 40 && offsetof(Bitmap, shadeShift) == 52 &&
                        offsetof(Bitmap, paletteShades) == 56 &&
                        offsetof(Bitmap, displaySystem) == 64 &&
                        offsetof(Bitmap, driverData) == 72 && sizeof(Bitmap) == 76,
                    "Bitmap is the header plus its fields in order");

extern com::Class* class_BitmapFormat;

// The one word of class data of every BitmapFormat class: its lower-case
// extensions, ended by a null pointer.
struct BitmapFormatData {
  static constexpr com::Class* const* declaredBy = &class_BitmapFormat;

  const char** extensions;
};

static_assert(sizeof(BitmapFormatData) == 4, "BitmapFormat has one word of class data");

// A format is a class derived directly from BitmapFormat, without instances,
// that fills these slots; they are called on the format class. Load reads
// from the file's start and allocates with Bitmap::Allocate and no driver
// name; LoadPalette's result belongs to the caller.
#define OVRIN_BITMAP_FORMAT_SLOTS(SLOT)                                                     \
  SLOT(Load, "bool ::Load(ovrin::gfx::Bitmap bitmap, ovrin::sys::File f)",                  \
       bool(Bitmap*, sys::File*))                                                           \
  SLOT(Save, "bool ::Save(ovrin::gfx::Bitmap bitmap, char * fileName, void * options)",     \
       bool(Bitmap*, const char*, void*))                                                   \
  SLOT(LoadPalette, "ovrin::gfx::ColorAlpha * ::LoadPalette(char * fileName, char * type)", \
       ColorAlpha*(const char*, const char*))
OVRIN_SLOT_BODIES(BitmapFormatBodies, OVRIN_BITMAP_FORMAT_SLOTS)

#define OVRIN_DECLARE_BITMAP_FORMAT_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> bitmapFormat_##name;
OVRIN_BITMAP_FORMAT_SLOTS(OVRIN_DECLARE_BITMAP_FORMAT_SLOT)
#undef OVRIN_DECLARE_BITMAP_FORMAT_SLOT

extern com::Class* class_Bitmap;

// The first format, in registration order, listing `type` among its
// extensions (case-sensitive); null for a null type or when none does.
com::Class* FindBitmapFormat(const char* type);
// A 256-entry palette for the file, owned by the caller; null when none.
ColorAlpha* LoadPalette(const char* fileName, const char* type);

}  // namespace ovrin::gfx

