/*
 * Holds the bitmap object and what surrounds it: loading and saving through format classes,
 * conversion to palette colours, simple icon effects, and the registration of all this with the
 * object system. Pixel memory is made, converted and released by slots of a display driver class,
 * so the `driver` field decides who frees a buffer. A load finds format classes by type or file
 * extension, lets them fill the bitmap, and then may hand the pixels to a display system. The
 * steps that edit pixels run before that hand-over, on the plain picture buffer.
 * RegisterModule_Bitmap must have run first, since the class pointers stay null until then.
 */
#include "gfx/Bitmap.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "sys/File.h"
#include "sys/List.h"
#include "sys/String.h"

namespace ovrin::gfx {

using com::Class;

// Filled in by the registration at the end of the file and cleared by the unregistration.
// NewBitmap depends on it.
com::Class* class_Bitmap;
com::Class* class_BitmapFormat;

// Makes one global slot for each entry of the shared slot list. The import table near the end
// expands the same list, so a slot added there turns up in both places.
#define OVRIN_DEFINE_BITMAP_FORMAT_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> bitmapFormat_##name;
OVRIN_BITMAP_FORMAT_SLOTS(OVRIN_DEFINE_BITMAP_FORMAT_SLOT)
#undef OVRIN_DEFINE_BITMAP_FORMAT_SLOT

com::PropertyGlobals property_Bitmap_picture;
// Each of these globals identifies one property: AddProperties links it to the accessors, and the
// setter passes it on to say which value changed.
com::PropertyGlobals property_Bitmap_width;
com::PropertyGlobals property_Bitmap_height;
com::PropertyGlobals property_Bitmap_stride;
com::PropertyGlobals property_Bitmap_size;
com::PropertyGlobals property_Bitmap_palette;
com::PropertyGlobals property_Bitmap_transparent;
com::PropertyGlobals property_Bitmap_paletteShades;
com::PropertyGlobals property_Bitmap_pixelFormat;

namespace {

// Tried in this order when no format matches the type. Its length also sets the size of the arrays
// that FormatsToTry fills.
constexpr const char* fallbackTypes[] = {"gif", "jpg", "png", "bmp", "pcx"};

constexpr uint opaqueWhite = 0xFFFFFFFF;
constexpr uint opaqueGray = 0xFF808080;
constexpr uint opaqueFace = 0xFFD4D0C8;
// Below this sum of red, green and blue a palette colour counts as dark.
constexpr int darkSum = 384;

// A palette has this many entries even when fewer colours are used, since any byte value can index
// it.
constexpr int paletteEntries = 256;

// The comparison is exact, including case. The list ends at a null pointer or at an empty text,
// and a format without a list matches nothing.
bool ListsExtension(Class* format, const char* type) {
  const BitmapFormatData* data = com::ClassData<BitmapFormatData>(format);
  if (!data || !data->extensions) return false;
  for (const char* const* extension = data->extensions; *extension && **extension; extension++)
    if (!strcmp(*extension, type)) return true;
  return false;
}

// The type given, or the file name's extension lower-cased into `buffer`.
const char* TypeOf(const char* fileName, const char* type, char* buffer) {
  // A type given by the caller is used as it stands; only an extension taken from the file name is
  // lower-cased, so a caller has to pass the spelling the formats list.
  if (type) return type;
  sys::GetExtension(fileName, buffer);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char* c = buffer; *c; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  return buffer;
}

// The format found for the type alone, else every format of the fallback
// list that exists, in order; `formats` needs room for the whole list.
int FormatsToTry(const char* type, Class** formats) {
  // A known type gives that one format, and if its loader fails nothing else is tried. An unknown
  // or null type leads to the fallback list, so a wrongly named image can still be read.
  if (Class* format = FindBitmapFormat(type)) {
    formats[0] = format;
    return 1;
  }
  int count = 0;
  for (const char* fallback : fallbackTypes)
    if (Class* format = FindBitmapFormat(fallback)) formats[count++] = format;
  return count;
}

constexpr int maxFormatsTried = static_cast<int>(std::size(fallbackTypes));

// Refuses what would give no pixels, overlapping rows, or a byte count
// that does not fit the 32-bit size fields (and would wrap into a small
// allocation); the row length is rounded as the software driver rounds it.
bool IsAllocatable(int width, int height, int stride, PixelFormat format) {
  if (format < 0 || format >= pixelFormatCount) return false;
  // A stride of 0 leaves the row length to the driver; any other must cover the width.
  if (width <= 0 || height <= 0 || stride < 0 || (stride && stride < width)) return false;
  byte shift = GetColorDepthShifts(format);
  // The stride counts pixels and the shift turns pixels into bytes. For a width of 5 the row is 8
  // pixels at shift 0, 6 at shift 1 and 5 at shift 2, so each row fills whole 4-byte words.
  int64 row = stride ? stride : shift == 0 ? (int64(width) + 3) & ~int64(3)
                              : shift == 1 ? (int64(width) + 1) & ~int64(1)
                                           : int64(width);
  // Worked out in 64 bits: 32768 by 32768 pixels at shift 2 come to 4 GB, which a 32-bit product
  // would have turned into 0.
  return (row * height << shift) <= INT_MAX;
}

// Finds the start of row y. The stride is in pixels, so the product is shifted by the pixel size
// to get bytes; the caller keeps y inside the height.
byte* PixelRow(Bitmap* bitmap, int y) {
  return bitmap->picture + ((y * bitmap->stride) << GetColorDepthShifts(bitmap->pixelFormat));
}

// Writes a whole 32-bit pixel with no bounds check, so the image must be in the 888 format and the
// position inside it.
void Put888(Bitmap* image, int x, int y, uint value) {
  reinterpret_cast<uint*>(PixelRow(image, y))[x] = value;
}

// A bitmap without a palette of its own is read with the default one.
const ColorAlpha* PaletteOf(const Bitmap* bitmap) {
  return bitmap->palette ? bitmap->palette : GetDefaultPalette();
}

int ChannelSum(ColorAlpha color) {
  return color.color().r() + color.color().g() + color.color().b();
}

Bitmap* NewBitmap() { return static_cast<Bitmap*>(com::oInstance_New(class_Bitmap)); }

// A zero-filled 888 image of the bitmap's size on the software driver.
Bitmap* NewBlankImage(const Bitmap* like) {
  Bitmap* image = NewBitmap();
  // The stride is left to the driver and may differ from that of the bitmap copied, so positions
  // must be found through PixelRow on each image separately.
  if (image && !image->Allocate(nullptr, like->width, like->height, 0, pixelFormat888, false)) {
    com::oInstance_Delete(image);
    return nullptr;
  }
  return image;
}

// The bitmap gives up its 8-bit pixels and takes the image's 888 buffer;
// the image is deleted without its buffer.
void TakeImage(Bitmap* bitmap, Bitmap* image) {
  // Must come before the fields are overwritten, since Free uses the old driver to release the old
  // pixels. It also releases what the bitmap owned of its palette, so colours must have been read
  // by now.
  bitmap->Free();
  bitmap->picture = image->picture;
  bitmap->pixelFormat = image->pixelFormat;
  bitmap->stride = image->stride;
  bitmap->size = image->size;
  bitmap->sizeBytes = image->sizeBytes;
  bitmap->driver = image->driver;
  // Pixels the icon passes never wrote have alpha 0, and this flag has them treated as clear.
  bitmap->transparent = true;
  // Deleting the image runs Destruct and so Free; without this the buffer the bitmap has just
  // taken would be released with it.
  image->picture = nullptr;
  com::oInstance_Delete(image);
}

// The 8-bit form of a true-colour image with its clear pixels kept clear:
// the conversion matches an alpha-0 pixel to a colour like any other, so
// those pixels are set back to index 0, the background the icon passes skip.
void ConvertToIndices(Bitmap* bitmap) {
  // Only these two formats carry alpha in the top byte; for others no map is made and the
  // conversion runs alone.
  bool hasAlpha =
      bitmap->pixelFormat == pixelFormat888 || bitmap->pixelFormat == pixelFormatRGBA;
  byte* clear =
      hasAlpha ? static_cast<byte*>(com::oSystem_New0(static_cast<uint>(bitmap->size))) : nullptr;
  // Without memory for the map the bitmap stays unconverted, and LoadMonochrome then fails on its
  // pixel format.
  if (hasAlpha && !clear) return;
  const uint* words = reinterpret_cast<const uint*>(bitmap->picture);
  for (int i = 0; clear && i < bitmap->size; i++) clear[i] = words[i] >> 24 == 0;
  // Conversion may change the stride, so the map keeps the row length it was made with. With old
  // rows of 5 pixels and new rows of 8, pixel (0, 1) is at 5 in the map and at 8 in the picture.
  int clearStride = bitmap->stride;
  bitmap->Convert(nullptr, pixelFormat8, nullptr);
  if (clear && bitmap->pixelFormat == pixelFormat8) {
    for (int y = 0; y < bitmap->height; y++) {
      byte* row = PixelRow(bitmap, y);
      for (int x = 0; x < bitmap->width; x++)
        if (clear[y * clearStride + x]) row[x] = 0;
    }
  }
  com::oSystem_Delete(clear);
}

// Hands a loaded image to the display system, if any; an image the display
// system cannot take is dropped.
bool MakeDDOrFree(Bitmap* bitmap, DisplaySystem* system) {
  // Without a system the image simply stays in memory, and that counts as success.
  if (!system || bitmap->MakeDD(system)) return true;
  bitmap->Free();
  return false;
}

}  // namespace

// Searches the classes derived from the format interface and returns the first that lists the
// type, so the order of registration decides between two formats with the same extension. Gives
// null for a null type or before registration.
Class* FindBitmapFormat(const char* type) {
  if (!type || !class_BitmapFormat) return nullptr;
  for (auto* link = static_cast<sys::Link*>(class_BitmapFormat->derivatives.first); link;
       link = link->next) {
    Class* format = static_cast<Class*>(link->data);
    if (ListsExtension(format, type)) return format;
  }
  return nullptr;
}

// Allocates memory with the named driver, or with the default one when no name is given. No
// display system is passed, so this is the route to pixels that can be edited directly. An unknown
// driver name fails before anything is changed; a later failure frees the bitmap.
bool Bitmap::Allocate(const char* driverName, int newWidth, int newHeight, int newStride,
                      PixelFormat format, bool ownPalette) {
  Class* found = driverName ? GetDisplayDriver(driverName) : defaultDisplayDriver;
  if (!found) return false;
  // Set before the attempt, because Free needs a driver to release whatever a failed allocation
  // left.
  driver = found;
  if (IsAllocatable(newWidth, newHeight, newStride, format) &&
      displayDriver_AllocateBitmap.OfClass(found, nullptr, this, newWidth, newHeight, newStride,
                                           format, ownPalette))
    return true;
  Free();
  return false;
}

// Asks the system's driver first and falls back to the default driver in the same pixel format. A
// true result therefore does not promise a device bitmap.
bool Bitmap::AllocateDD(DisplaySystem* system, int newWidth, int newHeight) {
  Class* found = system ? system->driver : defaultDisplayDriver;
  PixelFormat format = system ? system->pixelFormat : pixelFormat888;
  if (!found || !IsAllocatable(newWidth, newHeight, 0, format)) return false;
  driver = found;
  displaySystem = system;
  if (displayDriver_AllocateBitmap.OfClass(found, system, this, newWidth, newHeight, 0, format,
                                           true))
    return true;
  // Clears what the first driver may have set before the second one starts on the same object.
  paletteShades = nullptr;
  palette = nullptr;
  allocatePalette = false;
  transparent = false;
  driver = defaultDisplayDriver;
  if (displayDriver_AllocateBitmap.OfClass(driver, nullptr, this, newWidth, newHeight, 0, format,
                                           true))
    return true;
  Free();
  return false;
}

// A bitmap with no driver has nothing that could convert it, so the call fails without changing
// it.
bool Bitmap::Convert(DisplaySystem* system, PixelFormat format, const ColorAlpha* newPalette) {
  if (!driver) return false;
  return displayDriver_ConvertBitmap.OfClass(driver, system, this, format, newPalette);
}

// The copy owns its pixels and, for a device bitmap, a driver record of its
// own: two bitmaps freeing one record would free it twice.
bool Bitmap::Copy(Bitmap* source) {
  // Copying onto itself is refused because the Free below would destroy the source.
  if (!source || source == this) return false;
  Free();
  width = source->width;
  height = source->height;
  pixelFormat = source->pixelFormat;
  stride = source->stride;
  size = source->size;
  transparent = source->transparent;
  shadeShift = source->shadeShift;
  paletteShades = source->paletteShades;
  sizeBytes = source->sizeBytes;
  displaySystem = source->displaySystem;
  driver = source->driver;
  // The source's record is not shared; if it had one, MakeDD below makes another.
  driverData = nullptr;
  // The palette is shared and marked as not owned, so it must outlive the copy; the source remains
  // the one to free it.
  palette = source->palette;
  allocatePalette = false;
  picture = source->picture && sizeBytes > 0
                ? static_cast<byte*>(com::oSystem_New(static_cast<uint>(sizeBytes)))
                : nullptr;
  // A source whose pixels exist only on the device has no picture to copy and ends here, with the
  // copy freed.
  if (!picture) {
    Free();
    return false;
  }
  memcpy(picture, source->picture, static_cast<size_t>(sizeBytes));
  if (source->driverData && displaySystem && !MakeDD(displaySystem)) {
    Free();
    return false;
  }
  return true;
}

// Release goes through the driver that holds the pixels. With no driver set this does nothing, so
// code that installs a buffer by hand must set one too.
void Bitmap::Free() {
  if (driver) displayDriver_FreeBitmap.OfClass(driver, displaySystem, this);
}

// The surface starts at its origin (x, y) and its clip box stops at the
// bitmap's edges: the driver adds the origin to every coordinate, so a box
// of the bitmap's own size would reach past the rows and the buffer.
Surface* Bitmap::GetSurface(int x, int y, const sys::Box* clip) {
  if (!class_Surface || (!picture && !driverData)) return nullptr;
  Class* surfaceDriver = driver ? driver : defaultDisplayDriver;
  if (!surfaceDriver) return nullptr;
  Surface* surface = static_cast<Surface*>(com::oInstance_New(class_Surface));
  if (!surface) return nullptr;
  // Box edges are inclusive and relative to the origin. For a 100 by 80 bitmap with the origin at
  // (10, 20) this is -10, -20 to 89, 59, and the box below becomes 0, 0 to 89, 59.
  const sys::Box bitmapArea = {-x, -y, width - 1 - x, height - 1 - y};
  sys::Box box = {0, 0, width - 1, height - 1};
  box.Clip(&bitmapArea);
  box.Clip(clip);
  surface->width = clip ? clip->GetWidth() : width - x;
  surface->height = clip ? clip->GetHeight() : height - y;
  surface->driver = surfaceDriver;
  surface->displaySystem = displaySystem;
  if (!displayDriver_GetBitmapSurface.OfClass(surfaceDriver, displaySystem, surface, this, x, y,
                                              &box)) {
    // The driver did not fill in the surface, so it is released here and the caller gets null.
    com::oInstance_DecRef(surface);
    return nullptr;
  }
  // A new surface starts with white on black and no text background. The caller owns it and ends
  // it with DecRef, as Grab does.
  surface->TextOpacity(false);
  surface->SetForeground({opaqueWhite});
  surface->SetBackground({0xFF000000});
  return surface;
}

// Copies an area of this bitmap's own size through a temporary surface. If no surface can be had,
// the call does nothing and reports nothing.
void Bitmap::Grab(Bitmap* src, int x, int y) {
  Surface* surface = GetSurface(0, 0, nullptr);
  if (!surface) return;
  surface->Blit(src, 0, 0, x, y, width, height);
  com::oInstance_DecRef(surface);
}

// Tries the candidate formats until one accepts the file. False means that no format took it or
// that the display system refused the image, and in the second case the pixels have been freed.
bool Bitmap::Load(const char* fileName, const char* type, DisplaySystem* system) {
  if (!fileName) return false;
  char extension[sys::MAX_EXTENSION];
  Class* formats[maxFormatsTried];
  int count = FormatsToTry(TypeOf(fileName, type, extension), formats);
  bool loaded = false;
  for (int i = 0; i < count && !loaded; i++) {
    // The file is opened anew for each format, so a loader that read part of it does not disturb
    // the next.
    sys::File* file = sys::FileOpen(fileName, sys::FileOpenMode::read);
    if (!file) continue;
    loaded = bitmapFormat_Load.OfClass(formats[i], this, file);
    com::oInstance_DecRef(file);
  }
  if (!loaded) return false;
  return MakeDDOrFree(this, system);
}

// As there is no file name, the type alone selects the format; a null type goes to the fallback
// list. The file remains the caller's and is not released here.
bool Bitmap::LoadFromFile(sys::File* file, const char* type, DisplaySystem* system) {
  if (!file) return false;
  Class* formats[maxFormatsTried];
  int count = FormatsToTry(type, formats);
  // The image may begin in the middle of a longer file, so later attempts go back to this point
  // and not to the file's start.
  uint start = file->Tell();
  bool loaded = false;
  for (int i = 0; i < count && !loaded; i++) {
    if (i > 0) file->Seek(static_cast<int>(start), sys::FileSeekMode::start);
    loaded = bitmapFormat_Load.OfClass(formats[i], this, file);
  }
  if (!loaded) return false;
  return MakeDDOrFree(this, system);
}

bool Bitmap::LoadGrayed(const char* fileName, const char* type, DisplaySystem* system) {
  // Loaded without the system, because the passes below need direct access to the pixels.
  if (!Load(fileName, type, nullptr)) return false;
  if (pixelFormat != pixelFormat8) {
    // Set before Quantize, which sends clear pixels to index 0 only for a transparent bitmap and a
    // range that starts above 0. Entries 1 to 255 hold the colours, so index 0 can mean
    // background.
    transparent = true;
    Quantize(1, 255);
  }
  // If quantising failed the format is still not 8-bit, and that is caught here together with a
  // failed allocation.
  Bitmap* image = pixelFormat == pixelFormat8 ? NewBlankImage(this) : nullptr;
  if (!image) {
    Free();
    return false;
  }
  const ColorAlpha* colors = PaletteOf(this);
  // First pass: each dark pixel puts a white one a step right and down. Stopping one short of the
  // last row and column keeps x + 1 and y + 1 inside the image.
  for (int y = 0; y < height - 1; y++) {
    const byte* row = PixelRow(this, y);
    for (int x = 0; x < width - 1; x++)
      if (row[x] && ChannelSum(colors[row[x]]) < darkSum) Put888(image, x + 1, y + 1, opaqueWhite);
  }
  // Second pass, drawn over the first, so white survives only where the shifted shape falls on
  // background. A colour of 0x404040 sums to 192 and turns gray; 0x808080 sums to exactly 384 and
  // gets the face colour.
  for (int y = 0; y < height; y++) {
    const byte* row = PixelRow(this, y);
    for (int x = 0; x < width; x++)
      if (row[x])
        Put888(image, x, y, ChannelSum(colors[row[x]]) < darkSum ? opaqueGray : opaqueFace);
  }
  // Comes after the last use of `colors`, which may point into the palette this call releases.
  TakeImage(this, image);
  return MakeDDOrFree(this, system);
}

bool Bitmap::LoadMipMaps(const char* fileName, const char* type, DisplaySystem* system) {
  // The image must stay with the default driver here, since MakeMipMaps refuses others. A null
  // system therefore makes the whole call fail and frees the pixels.
  if (!Load(fileName, type, nullptr)) return false;
  if (MakeMipMaps(system)) return true;
  Free();
  return false;
}

bool Bitmap::LoadMonochrome(const char* fileName, const char* type, DisplaySystem* system) {
  if (!Load(fileName, type, nullptr)) return false;
  // This keeps clear pixels at index 0, where the pass below skips them.
  if (pixelFormat != pixelFormat8) ConvertToIndices(this);
  Bitmap* image = pixelFormat == pixelFormat8 ? NewBlankImage(this) : nullptr;
  if (!image) {
    Free();
    return false;
  }
  const ColorAlpha* colors = PaletteOf(this);
  for (int y = 0; y < height - 1; y++) {
    const byte* row = PixelRow(this, y);
    // Unlike LoadGrayed, only exactly black colours count, and just their shifted white copy is
    // drawn; the rest of the image stays clear.
    for (int x = 0; x < width - 1; x++)
      if (row[x] && colors[row[x]].color().value == 0) Put888(image, x + 1, y + 1, opaqueWhite);
  }
  TakeImage(this, image);
  return MakeDDOrFree(this, system);
}

bool Bitmap::LoadT(const char* fileName, const char* type, DisplaySystem* system) {
  if (!Load(fileName, type, nullptr)) return false;
  // Set before the hand-over, so that the driver sees the flag when it makes the device bitmap.
  transparent = true;
  return MakeDDOrFree(this, system);
}

bool Bitmap::LoadTMipMaps(const char* fileName, const char* type, DisplaySystem* system) {
  if (!Load(fileName, type, nullptr)) return false;
  transparent = true;
  // Unlike LoadMipMaps, a missing system counts as success without mipmaps, and the loaded pixels
  // are kept if making them fails.
  return system ? MakeMipMaps(system) : true;
}

// The system is recorded only on success, because Free passes it to the driver and it must match
// where the pixels live.
bool Bitmap::MakeDD(DisplaySystem* system) {
  if (!system || !system->driver ||
      !displayDriver_MakeDDBitmap.OfClass(system->driver, system, this, false))
    return false;
  displaySystem = system;
  return true;
}

bool Bitmap::MakeMipMaps(DisplaySystem* system) {
  // The source pixels must still be with the default driver. The last argument asks the driver for
  // mipmaps, where MakeDD passes false.
  if (!system || !system->driver || driver != defaultDisplayDriver ||
      !displayDriver_MakeDDBitmap.OfClass(system->driver, system, this, true))
    return false;
  displaySystem = system;
  return true;
}

// A single format is looked up and the fallback list is not used: saving under an unknown type
// fails instead of choosing another format.
bool Bitmap::Save(const char* fileName, const char* type, void* options) {
  if (!fileName) return false;
  char extension[sys::MAX_EXTENSION];
  Class* format = FindBitmapFormat(TypeOf(fileName, type, extension));
  return format && bitmapFormat_Save.OfClass(format, this, fileName, options);
}

namespace {

// Running sums per channel. Alpha is not gathered, and averages come out fully opaque.
struct Channels {
  int r, g, b;

  void Add(ColorAlpha color) {
    r += color.color().r();
    g += color.color().g();
    b += color.color().b();
  }
  ColorAlpha AverageOf(int count) const {
    // Integer division rounds down: 10 and 13 average to 11. The count must not be zero.
    return {0xFF000000 | uint(r / count) << 16 | uint(g / count) << 8 | uint(b / count)};
  }
};

// Changes the surface's foreground colour and leaves it changed, so later drawing on the surface
// has to set its own.
void Paint(Surface* surface, int x, int y, ColorAlpha color) {
  surface->SetForeground(color);
  surface->PutPixel(x, y);
}

// Both pixels are read before either is written, so the average comes from the original colours.
void AveragePair(Surface* surface, int x1, int y1, int x2, int y2) {
  Channels sum = {0, 0, 0};
  sum.Add(surface->GetPixel(x1, y1));
  sum.Add(surface->GetPixel(x2, y2));
  ColorAlpha average = sum.AverageOf(2);
  Paint(surface, x1, y1, average);
  Paint(surface, x2, y2, average);
}

// Smooths the seams at a block's left and top edge, where (x, y) is its top-left pixel. Along each
// seam the two facing pixels get their common average. At least one of `left` and `up` must be
// true, otherwise the count stays 0 and the average divides by it.
void SmoothCorner(Surface* surface, int x, int y, bool left, bool up, int size) {
  Channels sum = {0, 0, 0};
  int count = 0;
  if (left) {
    sum.Add(surface->GetPixel(x - 1, y));
    // With both seams the corner pixel is added twice, so it carries half of the weight of the
    // four samples.
    sum.Add(surface->GetPixel(x, y));
    count += 2;
  }
  if (up) {
    sum.Add(surface->GetPixel(x, y - 1));
    sum.Add(surface->GetPixel(x, y));
    count += 2;
  }
  ColorAlpha average = sum.AverageOf(count);
  Paint(surface, x, y, average);
  if (left) Paint(surface, x - 1, y, average);
  if (up) Paint(surface, x, y - 1, average);
  // The diagonal neighbour is painted with the average though it was not sampled, which closes the
  // corner where four blocks meet.
  if (left && up) Paint(surface, x - 1, y - 1, average);
  // Starts at 1 because the corner at 0 was painted above.
  for (int k = 1; left && k < size; k++) AveragePair(surface, x - 1, y + k, x, y + k);
  for (int k = 1; up && k < size; k++) AveragePair(surface, x + k, y - 1, x + k, y);
}

}  // namespace

void Bitmap::SmoothEdges(int blockSize) {
  if (blockSize <= 0) return;
  Surface* surface = GetSurface(0, 0, nullptr);
  if (!surface) return;
  // Only whole blocks are visited: a width of 70 with blocks of 16 gives 4 across, with vertical
  // seams at 16, 32 and 48. The first block is skipped since it has no neighbour to the left or
  // above.
  for (int i = 0; i < height / blockSize; i++)
    for (int j = 0; j < width / blockSize; j++)
      if (i || j) SmoothCorner(surface, j * blockSize, i * blockSize, j > 0, i > 0, blockSize);
  com::oInstance_DecRef(surface);
}

// ---- Colour quantisation ----

namespace {

// A cube of colour space in the octree: the root spans 0 to 255 in every
// channel and each level halves the spans, down to 4 x 4 x 4 leaves.
struct QuantNode {
  // The two links stand first because nodes are stored in a sys::List and are cast to and from its
  // links.
  QuantNode* prev;
  QuantNode* next;
  QuantNode* parent;
  QuantNode* children[8];  // index r * 4 + g * 2 + b, each the upper half or not
  int index;               // palette entry, counted from the quantiser's start
  // Bounds are inclusive: the root has 0 and 255, its upper red half 128 and 255.
  byte minR, maxR, minG, maxG, minB, maxB;
  // Pixels held by this node itself, without those of its descendants. Above zero means that the
  // node will become a palette entry.
  int count;
  float error;
  float sumR, sumG, sumB;
  int level;
};

// These numbers hold for 4-byte pointers: eleven of them take 44 bytes, and the six bound bytes
// are padded to reach 56.
static_assert(offsetof(QuantNode, index) == 44 && offsetof(QuantNode, count) == 56 &&
                  offsetof(QuantNode, level) == 76 && sizeof(QuantNode) == 80,
              "QuantNode fields in order");

// The spans run 255, 127, 63, 31, 15, 7, 3, so leaves are at level 6.
constexpr int leafSpan = 4;  // a node whose red span is below this is a leaf

// Sorts by falling error, which puts the cheapest nodes at the end of the list, where Reduce
// starts.
int CompareError(void* a, void* b, void*) {
  float errorA = static_cast<QuantNode*>(a)->error;
  float errorB = static_cast<QuantNode*>(b)->error;
  return errorA > errorB ? -1 : errorA < errorB ? 1 : 0;
}

// Half is taken from red alone because the cubes have equal sides. In the root, where half is 128,
// the colour (200, 100, 30) gives 1 * 4 + 0 + 0 = 4.
int ChildIndex(const QuantNode* node, int r, int g, int b) {
  int half = (node->maxR - node->minR + 1) >> 1;
  return (r - node->minR) / half * 4 + (g - node->minG) / half * 2 + (b - node->minB) / half;
}

// Maps colours to a limited palette in a fixed order of calls: Add for each pixel, Reduce,
// AssignPalette, then Find. Nodes are linked twice, in the tree for lookup and in `nodes` for
// sorting and release.
class Quantizer {
 public:
  Quantizer() { root = NewNode(nullptr, 0, 0, 0, 256); }
  // The list reaches each remaining node, so the tree itself need not be walked.
  ~Quantizer() { nodes.Free(nullptr); }

  // The constructor cannot report a failed allocation, so this must be checked before the first
  // Add.
  bool Ready() const { return root != nullptr; }

  bool Add(int r, int g, int b) {
    QuantNode* node = root;
    for (;;) {
      int sr = node->maxR - node->minR;
      int sg = node->maxG - node->minG;
      int sb = node->maxB - node->minB;
      int dr = r - sr / 2, dg = g - sg / 2, db = b - sb / 2;
      // Each node on the way down gains error, divided by two for each level, so that nodes can be
      // ranked across depths.
      node->error += static_cast<float>((dr * dr + dg * dg + db * db) >> node->level);
      if (sr < leafSpan) break;
      int child = ChildIndex(node, r, g, b);
      if (!node->children[child]) {
        int half = (sr + 1) >> 1;
        // The child number is taken apart into its bits: child 5 of the root starts at red 128,
        // green 0 and blue 128.
        node->children[child] =
            NewNode(node, node->minR + half * (child >> 2), node->minG + half * (child >> 1 & 1),
                    node->minB + half * (child & 1), half);
        // Out of memory: Quantize gives up on the first false.
        if (!node->children[child]) return false;
      }
      node = node->children[child];
    }
    // Counts nodes that hold pixels, not pixels: a colour seen before changes nothing here.
    if (node->count == 0) leaves++;
    node->count++;
    node->sumR += static_cast<float>(r);
    node->sumG += static_cast<float>(g);
    node->sumB += static_cast<float>(b);
    return true;
  }

  // Merges the populated nodes of least error into their parents until at
  // most maxColors remain populated.
  void Reduce(int maxColors) {
    // Sorting once is enough, because merging does not change the errors.
    nodes.Sort(CompareError, nullptr);
    while (leaves > maxColors) {
      // The search walks back from the tail past nodes without pixels and past the root, which has
      // no parent to merge into.
      QuantNode* node = static_cast<QuantNode*>(nodes.last);
      while (node && (node->count <= 0 || !node->parent)) node = node->prev;
      // No node is left to merge, so the root alone holds pixels.
      if (!node) return;
      Prune(node);
    }
  }

  void AssignPalette(ColorAlpha* palette, uint start) {
    int next = 0;
    Assign(root, palette, start, next);
  }

  // Finds the entry for a colour that was passed to Add. Where its branch was pruned the walk
  // stops at the node that took over the pixels, and that node has an index.
  int Find(int r, int g, int b) const {
    const QuantNode* node = root;
    while (node->maxR - node->minR >= leafSpan) {
      const QuantNode* child = node->children[ChildIndex(node, r, g, b)];
      if (!child) break;
      node = child;
    }
    return node->index;
  }

 private:
  // The memory is zeroed, so the children, sums and counts start empty. The maximum is one less
  // than minimum plus span, so the root's 256 ends at 255 and fits a byte.
  QuantNode* NewNode(QuantNode* parent, int minR, int minG, int minB, int span) {
    QuantNode* node = static_cast<QuantNode*>(com::oSystem_New0(sizeof(QuantNode)));
    if (!node) return nullptr;
    node->parent = parent;
    node->level = parent ? parent->level + 1 : 0;
    node->minR = byte(minR);
    node->minG = byte(minG);
    node->minB = byte(minB);
    node->maxR = byte(minR + span - 1);
    node->maxG = byte(minG + span - 1);
    node->maxB = byte(minB + span - 1);
    nodes.Add(node);
    return node;
  }

  void Prune(QuantNode* node) {
    // Deeper nodes go first, so their pixels reach this node before it passes its own totals on.
    for (QuantNode* child : node->children)
      if (child) Prune(child);
    QuantNode* parent = node->parent;
    // The slot is recovered from the lower bounds: a child in an upper half starts above its
    // parent. It must be cleared, or Find would follow a deleted node.
    int index = (node->minR != parent->minR) * 4 + (node->minG != parent->minG) * 2 +
                (node->minB != parent->minB);
    parent->children[index] = nullptr;
    // Moving pixels into an empty parent leaves the number of populated nodes as it was. Only when
    // the parent already held some do two nodes become one.
    if (node->count > 0 && parent->count > 0) leaves--;
    parent->count += node->count;
    parent->sumR += node->sumR;
    parent->sumG += node->sumG;
    parent->sumB += node->sumB;
    nodes.Delete(node);
  }

  static void Assign(QuantNode* node, ColorAlpha* palette, uint start, int& next) {
    // Inner nodes without pixels get no entry, so entries are numbered without gaps in the order
    // of the walk.
    if (node->count > 0) {
      float count = static_cast<float>(node->count);
      palette[start + next] = {0xFF000000 | uint(Clamp(node->sumR / count)) << 16 |
                               uint(Clamp(node->sumG / count)) << 8 |
                               uint(Clamp(node->sumB / count))};
      node->index = next++;
    }
    for (QuantNode* child : node->children)
      if (child) Assign(child, palette, start, next);
  }

  // The averages are floats, and this keeps each channel within its 8 bits when the colour is
  // packed.
  static int Clamp(float value) {
    int channel = static_cast<int>(value);
    return channel < 0 ? 0 : channel > 255 ? 255 : channel;
  }

  sys::List nodes = {};
  QuantNode* root;
  int leaves = 0;
};

}  // namespace

// Turns the picture into 8-bit indices with entries from start to end, both inclusive, and returns
// the new palette. Null comes back for a bad range, a missing picture or lack of memory; a
// conversion to 888 may have taken place by then. The returned palette still belongs to the
// bitmap.
ColorAlpha* Bitmap::Quantize(uint start, uint end) {
  if (start > end || end >= uint(paletteEntries) || !picture) return nullptr;
  ColorAlpha* newPalette =
      static_cast<ColorAlpha*>(com::oSystem_New0(paletteEntries * sizeof(ColorAlpha)));
  if (!newPalette) return nullptr;
  // The tree reads 32-bit pixels. Whether this worked is checked through the pixel format two
  // lines further on.
  if (pixelFormat != pixelFormat888) Convert(nullptr, pixelFormat888, nullptr);
  Quantizer quantizer;
  bool added = pixelFormat == pixelFormat888 && quantizer.Ready();
  const uint* pixels = reinterpret_cast<const uint*>(picture);
  // `size` counts the pixels of whole rows, so any padding at the row ends is included as well.
  for (int i = 0; added && i < size; i++)
    added = quantizer.Add(pixels[i] >> 16 & 0xFF, pixels[i] >> 8 & 0xFF, pixels[i] & 0xFF);
  byte* indices = added ? static_cast<byte*>(com::oSystem_New(static_cast<uint>(size))) : nullptr;
  if (!indices) {
    com::oSystem_Delete(newPalette);
    return nullptr;
  }
  // The range 1 to 255 allows 255 colours.
  quantizer.Reduce(static_cast<int>(end - start + 1));
  quantizer.AssignPalette(newPalette, start);
  for (int i = 0; i < size; i++) {
    uint pixel = pixels[i];
    // Index 0 can stand for clear only when the palette entries begin above it; with a start of 0
    // such pixels are matched like any other.
    bool clear = transparent && start != 0 && (pixel >> 24) == 0;
    indices[i] = clear ? 0
                       : byte(start + uint(quantizer.Find(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF,
                                                          pixel & 0xFF)));
  }
  // Saved before Free, which lets go of the old pixels and may reset these fields. From there on
  // `pixels` must not be read.
  int keptStride = stride;
  int keptSize = size;
  Free();
  picture = indices;
  pixelFormat = pixelFormat8;
  stride = keptStride;
  size = keptSize;
  // One byte for each pixel, so both sizes are the same number.
  sizeBytes = keptSize;
  palette = newPalette;
  allocatePalette = true;
  // Without a driver, Free would do nothing and the new buffers would never be released.
  if (!driver) driver = defaultDisplayDriver;
  return newPalette;
}

// First asks the candidate formats for a stored palette; if none gives one, loads the image and
// computes 256 colours from its pixels.
ColorAlpha* LoadPalette(const char* fileName, const char* type) {
  if (!fileName) return nullptr;
  char extension[sys::MAX_EXTENSION];
  const char* fileType = TypeOf(fileName, type, extension);
  Class* formats[maxFormatsTried];
  int count = FormatsToTry(fileType, formats);
  for (int i = 0; i < count; i++)
    if (ColorAlpha* palette = bitmapFormat_LoadPalette.OfClass(formats[i], fileName, type))
      return palette;
  Bitmap* image = NewBitmap();
  if (!image) return nullptr;
  ColorAlpha* palette = nullptr;
  if (image->Load(fileName, type, nullptr)) {
    palette = image->Quantize(0, 255);
    // Takes the palette away from the image, so that deleting the image leaves it alive for the
    // caller.
    if (palette) image->allocatePalette = false;
  }
  com::oInstance_Delete(image);
  return palette;
}

// Stores the pointer only: the old buffer is not freed and no size is adjusted. Watchers are told
// after the store, so they see the new value; the other setters work the same way.
void Bitmap::SetPicture(byte* value) {
  picture = value;
  com::FirePropertyWatchers(this, property_Bitmap_picture);
}
byte* Bitmap::GetPicture() const { return picture; }

void Bitmap::SetWidth(int value) {
  width = value;
  com::FirePropertyWatchers(this, property_Bitmap_width);
}
int Bitmap::GetWidth() const { return width; }

void Bitmap::SetHeight(int value) {
  height = value;
  com::FirePropertyWatchers(this, property_Bitmap_height);
}
int Bitmap::GetHeight() const { return height; }

void Bitmap::SetStride(int value) {
  stride = value;
  com::FirePropertyWatchers(this, property_Bitmap_stride);
}
int Bitmap::GetStride() const { return stride; }

// Has no setter, and the property table registers none, so the size can only be read from outside.
int Bitmap::GetSize() const { return size; }

void Bitmap::SetPalette(ColorAlpha* value) {
  palette = value;
  com::FirePropertyWatchers(this, property_Bitmap_palette);
}
ColorAlpha* Bitmap::GetPalette() const { return palette; }

void Bitmap::SetTransparent(bool value) {
  transparent = value;
  com::FirePropertyWatchers(this, property_Bitmap_transparent);
}
bool Bitmap::GetTransparent() const { return transparent; }

void Bitmap::SetPaletteShades(byte* value) {
  paletteShades = value;
  com::FirePropertyWatchers(this, property_Bitmap_paletteShades);
}
byte* Bitmap::GetPaletteShades() const { return paletteShades; }

// Changes the label and not the pixels; Convert is what changes the data.
void Bitmap::SetPixelFormat(PixelFormat value) {
  pixelFormat = value;
  com::FirePropertyWatchers(this, property_Bitmap_pixelFormat);
}
PixelFormat Bitmap::GetPixelFormat() const { return pixelFormat; }

// Runs when an instance is destroyed, so a buffer that has been handed on must be detached first,
// as TakeImage does.
void Bitmap::Destruct(void* instance) { static_cast<Bitmap*>(instance)->Free(); }

}  // namespace ovrin::gfx

using namespace ovrin::com;
using namespace ovrin::gfx;

namespace {

// The slot's name serves both as the variable suffix and, as text, as the name it is bound by.
const ImportDecl bitmapImports[] = {
#define OVRIN_IMPORT_BITMAP_FORMAT_SLOT(name, declaration, ...) \
  ImportSlot(&bitmapFormat_##name, "ovrin::gfx::BitmapFormat", #name),
    OVRIN_BITMAP_FORMAT_SLOTS(OVRIN_IMPORT_BITMAP_FORMAT_SLOT)
#undef OVRIN_IMPORT_BITMAP_FORMAT_SLOT
};

void RegisterBitmapFormat(Module* module) {
  ClassRegistration format = DeclareInterface<BitmapFormatData>(
      &class_BitmapFormat, "ovrin::gfx::BitmapFormat", "", module);
  format.DeclareSlots(BitmapFormatBodies{});
  // Makes the extension list part of each format class's data, which is where ListsExtension reads
  // it.
  if (format.cls)
    AddClassDataProperty<&BitmapFormatData::extensions>(format.cls, "extensions", "char **");
}

void RegisterBitmap(Module* module) {
  // The signature texts are written by hand next to the member functions they describe, so a
  // changed parameter has to be changed in both places.
  ClassRegistration bitmap = DeclareClass<Bitmap>(&class_Bitmap, "ovrin::gfx::Bitmap", "", module);
  bitmap.Method("Allocate",
                "bool Allocate(char * driverName, int width, int height, int stride, "
                "ovrin::gfx::PixelFormat format, bool allocatePalette)",
                MethodThunk<&Bitmap::Allocate>::Call);
  bitmap.Method("AllocateDD",
                "bool AllocateDD(ovrin::gfx::DisplaySystem displaySystem, int width, int height)",
                MethodThunk<&Bitmap::AllocateDD>::Call);
  bitmap.Method("Convert",
                "bool Convert(ovrin::gfx::DisplaySystem displaySystem, "
                "ovrin::gfx::PixelFormat format, ovrin::gfx::ColorAlpha * palette)",
                MethodThunk<&Bitmap::Convert>::Call);
  bitmap.Method("Copy", "bool Copy(ovrin::gfx::Bitmap source)", MethodThunk<&Bitmap::Copy>::Call);
  bitmap.Method("Free", "void Free()", MethodThunk<&Bitmap::Free>::Call);
  bitmap.Method("GetSurface", "ovrin::gfx::Surface GetSurface(int x, int y, ovrin::sys::Box clip)",
                MethodThunk<&Bitmap::GetSurface>::Call);
  bitmap.Method("Grab", "void Grab(ovrin::gfx::Bitmap src, int x, int y)",
                MethodThunk<&Bitmap::Grab>::Call);
  bitmap.Method("Load",
                "bool Load(char * fileName, char * type, ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::Load>::Call);
  bitmap.Method("LoadFromFile",
                "bool LoadFromFile(ovrin::sys::File file, char * type, "
                "ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadFromFile>::Call);
  bitmap.Method("LoadGrayed",
                "bool LoadGrayed(char * fileName, char * type, "
                "ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadGrayed>::Call);
  bitmap.Method("LoadMipMaps",
                "bool LoadMipMaps(char * fileName, char * type, "
                "ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadMipMaps>::Call);
  bitmap.Method("LoadMonochrome",
                "bool LoadMonochrome(char * fileName, char * type, "
                "ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadMonochrome>::Call);
  bitmap.Method("LoadT",
                "bool LoadT(char * fileName, char * type, ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadT>::Call);
  bitmap.Method("LoadTMipMaps",
                "bool LoadTMipMaps(char * fileName, char * type, "
                "ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::LoadTMipMaps>::Call);
  bitmap.Method("MakeDD", "bool MakeDD(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::MakeDD>::Call);
  bitmap.Method("MakeMipMaps", "bool MakeMipMaps(ovrin::gfx::DisplaySystem displaySystem)",
                MethodThunk<&Bitmap::MakeMipMaps>::Call);
  bitmap.Method("Quantize", "ovrin::gfx::ColorAlpha * Quantize(unsigned int start, unsigned int end)",
                MethodThunk<&Bitmap::Quantize>::Call);
  bitmap.Method("Save", "bool Save(char * fileName, char * type, void * options)",
                MethodThunk<&Bitmap::Save>::Call);
  bitmap.Method("SmoothEdges", "void SmoothEdges(int size)", MethodThunk<&Bitmap::SmoothEdges>::Call);
  AddProperties(bitmap.cls, {
      {"picture", "byte *", MethodThunk<&Bitmap::SetPicture>::Call,
       MethodThunk<&Bitmap::GetPicture>::Call, &property_Bitmap_picture},
      {"width", "int", MethodThunk<&Bitmap::SetWidth>::Call, MethodThunk<&Bitmap::GetWidth>::Call,
       &property_Bitmap_width},
      {"height", "int", MethodThunk<&Bitmap::SetHeight>::Call,
       MethodThunk<&Bitmap::GetHeight>::Call, &property_Bitmap_height},
      {"stride", "int", MethodThunk<&Bitmap::SetStride>::Call,
       MethodThunk<&Bitmap::GetStride>::Call, &property_Bitmap_stride},
      {"size", "int", nullptr, MethodThunk<&Bitmap::GetSize>::Call, &property_Bitmap_size},
      {"palette", "ovrin::gfx::ColorAlpha *", MethodThunk<&Bitmap::SetPalette>::Call,
       MethodThunk<&Bitmap::GetPalette>::Call, &property_Bitmap_palette},
      {"transparent", "bool", MethodThunk<&Bitmap::SetTransparent>::Call,
       MethodThunk<&Bitmap::GetTransparent>::Call, &property_Bitmap_transparent},
      {"paletteShades", "byte *", MethodThunk<&Bitmap::SetPaletteShades>::Call,
       MethodThunk<&Bitmap::GetPaletteShades>::Call, &property_Bitmap_paletteShades},
      {"pixelFormat", "ovrin::gfx::PixelFormat", MethodThunk<&Bitmap::SetPixelFormat>::Call,
       MethodThunk<&Bitmap::GetPixelFormat>::Call, &property_Bitmap_pixelFormat},
  });
}

void RegisterQuantizer(Module* module) {
  // Registers the layout with private access and without methods; only the quantiser uses the
  // type.
  DeclareRecord<QuantNode>(noHeadClass, "Bitmap_ovc}ovrin::gfx::QuantNode", module, "",
                           privateAccess);
}

const FunctionDecl bitmapFunctions[] = {
    {"ovrin::gfx::FindBitmapFormat", "ovrin::com::Class ovrin::gfx::FindBitmapFormat(char * type)",
     FindBitmapFormat},
    {"ovrin::gfx::LoadPalette",
     "ovrin::gfx::ColorAlpha * ovrin::gfx::LoadPalette(char * fileName, char * type)",
     LoadPalette},
};

// Must name the same globals as the table given to AddProperties, so that unloading forgets each
// property registered there.
PropertyGlobals* const bitmapProperties[] = {
    &property_Bitmap_picture,     &property_Bitmap_width,         &property_Bitmap_height,
    &property_Bitmap_stride,      &property_Bitmap_size,          &property_Bitmap_palette,
    &property_Bitmap_transparent, &property_Bitmap_paletteShades, &property_Bitmap_pixelFormat,
};

}  // namespace

// The format interface is declared before the imports, which refer to it by name.
void RegisterModule_Bitmap(Module* module) {
  RegisterBitmapFormat(module);
  RegisterBitmap(module);
  RegisterQuantizer(module);
  RegisterFunctions(module, bitmapFunctions);
  DeclareImports(module, bitmapImports);
}

void UnregisterModule_Bitmap(Module* module) {
  // Undoes the imports and properties of this module in any case; the class pointers below are
  // cleared only if the module belongs to the program.
  ForgetImports(module, bitmapImports);
  ForgetProperties(module, bitmapProperties);
  if (!BelongsToProgram(module)) return;
  class_Bitmap = nullptr;
  class_BitmapFormat = nullptr;
}
