// What the image formats share: the bound on the images they accept, buffered
// byte reads from a File, and the registration of a format class.
#pragma once

#include <cstring>

#include "com/instance.h"
#include "com/memory.h"
#include "com/ovrin.h"
#include "com/registration.h"
#include "gfx/Bitmap.h"
#include "sys/File.h"

namespace ovrin::gfx::bitmaps {

// A header may claim any size; pixels are allocated only for images a 32-bit
// process can hold a few of.
constexpr uint maxImageSide = 32768;
constexpr uint64 maxImagePixels = uint64{1} << 24;  // 4096 x 4096, 64 MiB at 32 bits

inline bool ImageSizeAllowed(uint64 width, uint64 height) {
  return width && height && width <= maxImageSide && height <= maxImageSide &&
         width * height <= maxImagePixels;
}

// Software-driver pixels for an image of a size a header gave.
inline bool AllocateImage(Bitmap* bitmap, uint64 width, uint64 height, int stride,
                          PixelFormat format, bool allocatePalette) {
  if (!ImageSizeAllowed(width, height)) return false;
  return bitmap->Allocate(nullptr, static_cast<int>(width), static_cast<int>(height), stride,
                          format, allocatePalette);
}

// Reads a File through a buffer of its own, for byte-wise decoders.
struct FileReader {
  sys::File* file;
  int count = 0;
  int position = 0;
  byte buffer[4096];

  explicit FileReader(sys::File* file) : file(file) {}

  bool Refill() {
    count = file->Read(buffer, 1, sizeof buffer);
    position = 0;
    return count > 0;
  }
  bool Byte(byte* value) {
    if (position >= count && !Refill()) return false;
    *value = buffer[position++];
    return true;
  }
  bool Bytes(void* target, uint size) {
    byte* out = static_cast<byte*>(target);
    while (size) {
      if (position >= count && !Refill()) return false;
      uint chunk = static_cast<uint>(count - position);
      if (chunk > size) chunk = size;
      memcpy(out, buffer + position, chunk);
      position += static_cast<int>(chunk);
      out += chunk;
      size -= chunk;
    }
    return true;
  }
};

// A format's LoadPalette: opens the file and lets `read` fill a new
// 256-entry palette, which belongs to the caller; null when the file does
// not open or `read` refuses it.
inline ColorAlpha* ReadPaletteFile(const char* fileName, bool (*read)(sys::File*, ColorAlpha*)) {
  sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::read);
  if (!file) return nullptr;
  ColorAlpha* palette = static_cast<ColorAlpha*>(com::oSystem_New(256 * sizeof(ColorAlpha)));
  if (palette && !read(file, palette)) {
    com::oSystem_Delete(palette);
    palette = nullptr;
  }
  com::oInstance_DecRef(file);
  return palette;
}

// The bodies of a format's three slots (Load, Save, LoadPalette) and its
// class global, declared alike for every format: OVRIN_DECLARE_BITMAP_FORMAT(GIF)
// declares GIFLoad, GIFSave, GIFLoadPalette and class_GIFFormat.
#define OVRIN_DECLARE_BITMAP_FORMAT(prefix)                                 \
  bool prefix##Load(Bitmap* bitmap, sys::File* file);                       \
  bool prefix##Save(Bitmap* bitmap, const char* fileName, void* options);   \
  ColorAlpha* prefix##LoadPalette(const char* fileName, const char* type); \
  extern com::Class* class_##prefix##Format;

// A format class derived from BitmapFormat with its extensions (a list
// ended by null that lives as long as the program) and its bodies.
inline com::ClassRegistration DeclareBitmapFormat(com::Class** global, const char* name,
                                                  const char* const* extensions,
                                                  const BitmapFormatBodies& bodies,
                                                  com::Module* module, com::AccessMode declMode) {
  com::ClassRegistration format =
      com::DeclareInterface(global, name, "ovrin::gfx::BitmapFormat", module, declMode);
  if (!format.cls) return format;
  format.Fill(bodies);
  com::oClass_SetProperty(format.cls, "extensions", com::ToClassValue(extensions));
  return format;
}

}  // namespace ovrin::gfx::bitmaps
