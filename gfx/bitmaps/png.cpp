#include "gfx/bitmaps/png.h"

#include <png.h>

#include <csetjmp>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"
#include "sys/System.h"

namespace ovrin::gfx::bitmaps {

com::Class* class_PNGFormat;

namespace {

const char* const pngExtensions[] = {"png", nullptr};

// A short read or write is an error of the library's, which jumps back out.
void ReadPNGData(png_structp png, png_bytep data, size_t length) {
  sys::File* file = static_cast<sys::File*>(png_get_io_ptr(png));
  if (file->Read(data, 1, static_cast<uint>(length)) != static_cast<int>(length))
    png_error(png, "read error");
}

void WritePNGData(png_structp png, png_bytep data, size_t length) {
  sys::File* file = static_cast<sys::File*>(png_get_io_ptr(png));
  if (file->Write(data, 1, static_cast<uint>(length)) != static_cast<int>(length))
    png_error(png, "write error");
}

// The library's messages go to the system's log instead of the console; an
// error still jumps back out, and the load or save fails.
void PNGError(png_structp png, png_const_charp message) {
  sys::Logf("PNG: %s\n", message);
  png_longjmp(png, 1);
}

void PNGWarning(png_structp, png_const_charp message) { sys::Logf("PNG: %s\n", message); }

// A chunk's stated length is believed only this far. The library takes a
// longer one for a warning, not an error, and would still allocate it for a
// text chunk; so every chunk the reader does not use (all but IHDR, PLTE,
// tRNS, IDAT and IEND) is skipped unread, and a file that ends inside a
// lying length fails the load at once, with nothing allocated for it.
constexpr png_alloc_size_t maxChunkBytes = 4u << 20;

void SetLimits(png_structp png) {
  png_set_user_limits(png, maxImageSide, maxImageSide);
  png_set_chunk_malloc_max(png, maxChunkBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Without a flush function of its own the library would flush the I/O
// pointer as a C stream.
void FlushPNGData(png_structp) {}

// Every accepted image comes out of the library as 8-bit RGBA rows: the
// high byte of 16-bit samples, alpha from a tRNS chunk or opaque. Each pass
// of an interlaced image is read into the bitmap's own rows, which the
// library fills in place.
bool ReadImage(png_structp png, png_infop info, sys::File* file, Bitmap* bitmap) {
  png_set_read_fn(png, file, ReadPNGData);
  png_set_sig_bytes(png, 0);
  SetLimits(png);
  png_read_info(png, info);
  png_uint_32 width, height;
  int depth, colorType, interlace;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA) return false;
  bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTRNS) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_RGB && !hasTRNS) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
  if (!AllocateImage(bitmap, width, height, 0, pixelFormatRGBA, false)) return false;
  size_t rowBytes = static_cast<size_t>(bitmap->stride) * 4;
  for (int pass = 0; pass < passes; pass++)
    for (png_uint_32 y = 0; y < height; y++)
      png_read_row(png, bitmap->picture + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  return true;
}

bool Decode(sys::File* file, Bitmap* bitmap) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  volatile bool loaded = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) loaded = ReadImage(png, info, file, bitmap);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return loaded;
}

bool WriteImage(png_structp png, png_infop info, sys::File* file, const Bitmap* rgba) {
  png_set_write_fn(png, file, WritePNGData, FlushPNGData);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->width),
               static_cast<png_uint_32>(rgba->height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  size_t rowBytes = static_cast<size_t>(rgba->stride) * 4;
  for (int y = 0; y < rgba->height; y++) png_write_row(png, rgba->picture + y * rowBytes);
  png_write_end(png, nullptr);
  return true;
}

bool Encode(sys::File* file, const Bitmap* rgba) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  volatile bool saved = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) saved = WriteImage(png, info, file, rgba);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return saved;
}

// A bitmap of another format is saved from a converted copy; the bitmap
// itself is left as it is.
Bitmap* RGBACopy(Bitmap* bitmap) {
  Bitmap* copy = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  if (!copy) return nullptr;
  oInstance_IncRef(copy);
  if (copy->Copy(bitmap) && copy->Convert(nullptr, pixelFormatRGBA, nullptr) &&
      copy->pixelFormat == pixelFormatRGBA)
    return copy;
  oInstance_DecRef(copy);
  return nullptr;
}

}  // namespace

bool PNGLoad(Bitmap* bitmap, sys::File* file) {
  if (Decode(file, bitmap)) return true;
  bitmap->Free();
  return false;
}

bool PNGSave(Bitmap* bitmap, const char* fileName, void*) {
  if (!bitmap || !bitmap->picture) return false;
  Bitmap* copy = nullptr;
  if (bitmap->pixelFormat != pixelFormatRGBA) {
    copy = RGBACopy(bitmap);
    if (!copy) return false;
  }
  bool saved = false;
  if (sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::write)) {
    saved = Encode(file, copy ? copy : bitmap);
    oInstance_DecRef(file);
  }
  if (copy) oInstance_DecRef(copy);
  return saved;
}

ColorAlpha* PNGLoadPalette(const char*, const char*) { return nullptr; }

}  // namespace ovrin::gfx::bitmaps

using namespace ovrin::com;
using namespace ovrin::gfx::bitmaps;

void RegisterModule_png(Module* module) {
  DeclareBitmapFormat(&class_PNGFormat, "ovrin::gfx::bitmaps::PNGFormat", pngExtensions,
                      {PNGLoad, PNGSave, PNGLoadPalette}, module, privateAccess);
}

void UnregisterModule_png(Module* module) {
  if (BelongsToProgram(module)) class_PNGFormat = nullptr;
}
