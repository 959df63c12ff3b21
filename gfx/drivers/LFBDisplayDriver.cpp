/*
 * Implements the software display driver, which draws into bitmaps in ordinary memory: a display's
 * frame buffer or a bitmap given by the caller. GetSurface or GetBitmapSurface first attaches a
 * record to the surface; the colour calls store values in that record already in the bitmap's
 * format, and drawing calls write them out without further conversion. Each drawing call
 * intersects the surface's clip box with the bitmap before it touches pixels, then works through a
 * Canvas that adds the surface offset. Blits and stretches clip both rectangles in wide integers
 * and then choose a routine from the blitter tables. Registration gathers these functions into one
 * set of driver bodies.
 */
#include "gfx/drivers/LFBDisplayDriver.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBBlitters.h"
#include "gfx/drivers/LFBConverters.h"
#include "gfx/drivers/LFBFonts.h"
#include "gfx3D/Mesh.h"
#include "sys/Thread.h"

namespace ovrin::gfx::drivers {

using sys::Box;

// Set by RegisterModule_LFBDisplayDriver. This one is also stored as the driver of the bitmaps
// made here, so their pixels can be freed by the driver that allocated them.
com::Class* class_LFBDisplayDriver;
com::Class* class_LFBSystem;
com::Class* class_LFBDisplay;
com::Class* class_LFBSurface;

namespace {

// The frame buffers of displays are bitmaps, reached by name so that the
// driver registers before the bitmap code.
com::Class* class_FrameBuffer;

const com::ImportDecl imports[] = {
    com::ImportClass(&class_FrameBuffer, "ovrin::gfx::Bitmap"),
};

constexpr int paletteEntries = 256;
constexpr int paletteBytes = paletteEntries * sizeof(ColorAlpha);
constexpr byte solidBlock = 219;  // the character text-mode drawing fills cells with
constexpr uint16 solidPattern = 0xFFFF;

// Built from the system palette by the first SetPalette that uses it, then
// copied into every display that does.
byte sharedRgbLookup[rgbLookupSize];
bool sharedRgbLookupBuilt;

bool IsPixelFormat(int format) { return format >= 0 && format < pixelFormatCount; }

// Null for a null display as well as for one without a record, so callers need a single test.
LFBDisplay* DisplayRecord(const Display* d) {
  return d ? static_cast<LFBDisplay*>(d->driverData) : nullptr;
}

LFBSurface* SurfaceRecord(const Surface* s) {
  return s ? static_cast<LFBSurface*>(s->driverData) : nullptr;
}

bool IsText(const Bitmap* bitmap) { return bitmap->pixelFormat == pixelFormatText; }

// The source must hold 256 entries. The caller owns the copy; null means memory ran out.
ColorAlpha* NewPaletteCopy(const ColorAlpha* source) {
  auto* palette = static_cast<ColorAlpha*>(com::oSystem_New(paletteBytes));
  if (palette) memcpy(palette, source, paletteBytes);
  return palette;
}

}  // namespace

// ---- Records ----

// The records this driver makes itself are plain allocations; derived
// drivers make theirs as instances of their own record classes, which run
// this constructor as their base's.

bool LFBDisplay::Construct(void* record) {
  // The bitmap class is an import, so this fails while the pointer is still null. On success the
  // record holds one reference to its bitmap, which Destruct gives back.
  auto* display = static_cast<LFBDisplay*>(record);
  if (!class_FrameBuffer) return false;
  display->bitmap = static_cast<Bitmap*>(com::oInstance_New(class_FrameBuffer));
  if (!display->bitmap) return false;
  com::oInstance_IncRef(display->bitmap);
  return true;
}

void LFBDisplay::Destruct(void* record) {
  auto* display = static_cast<LFBDisplay*>(record);
  // Drops the record's own reference only; the bitmap lives on if something else holds one.
  if (display->bitmap) com::oInstance_DecRef(display->bitmap);
  display->bitmap = nullptr;
}

namespace {

// ---- Pixels of a bitmap, at the width of its format ----

// A bitmap seen through a surface's origin: (x, y) in surface coordinates
// lands at (x + origin x, y + origin y).
struct Canvas {
  // The shift is the power of two of the pixel size: 0, 1 or 2 for pixels of one, two or four
  // bytes. Stride counts pixels, not bytes. Nothing here checks bounds, so callers must first hold
  // coordinates to the drawing box.
  byte* picture;
  int stride;
  int shift;
  sys::Point origin;

  static Canvas Of(const Bitmap* bitmap, sys::Point offset) {
    // The format is checked first because it is used to look up the pixel size; an unknown one is
    // addressed as bytes.
    const int shift =
        IsPixelFormat(bitmap->pixelFormat) ? GetColorDepthShifts(bitmap->pixelFormat) : 0;
    return {bitmap->picture, bitmap->stride, shift, offset};
  }

  // Surface coordinates may lie anywhere in the int range; the sums are
  // taken wide so that only the bitmap position they name is narrowed.
  size_t IndexOf(int64 x, int64 y) const {
    // With origin (10, 5) and stride 100, surface point (3, 2) is pixel (2 + 5) * 100 + 3 + 10 =
    // 713.
    return size_t((y + origin.y) * stride + (x + origin.x));
  }
  uint Get(int64 x, int64 y) const {
    // Returns the stored value, not a colour; GetPixel decodes it by format.
    size_t i = IndexOf(x, y);
    if (shift == 0) return picture[i];
    if (shift == 1) return reinterpret_cast<const uint16*>(picture)[i];
    return reinterpret_cast<const uint*>(picture)[i];
  }
  void Put(int64 x, int64 y, uint value) const {
    size_t i = IndexOf(x, y);
    if (shift == 0)
      picture[i] = byte(value);
    else if (shift == 1)
      reinterpret_cast<uint16*>(picture)[i] = uint16(value);
    else
      reinterpret_cast<uint*>(picture)[i] = value;
  }
  // Both ends are included, so 2 to 5 fills four pixels. The count is in pixels for all three
  // widths, and x2 must not lie left of x1.
  void Fill(int64 x1, int64 x2, int64 y, uint value) const {
    size_t i = IndexOf(x1, y);
    uint count = uint(x2 - x1 + 1);
    if (shift == 0)
      sys::FillBytes(picture + i, byte(value), count);
    else if (shift == 1)
      sys::FillBytesBy2(reinterpret_cast<uint16*>(picture) + i, uint16(value), count);
    else
      sys::FillBytesBy4(reinterpret_cast<uint*>(picture) + i, value, count);
  }
};

int ClampToInt(int64 value) { return int(std::clamp<int64>(value, INT_MIN, INT_MAX)); }

// The surface's clip box, further held to the bitmap it draws on, so that
// no box or offset, however wrong, reaches memory outside the pixels.
Box DrawableBox(const Surface* s, const Bitmap* bitmap) {
  // A bitmap without pixels gives an empty box, which makes every drawing call stop early.
  if (!bitmap->picture) return Box::Empty();
  // In surface coordinates the bitmap starts at minus the offset: with offset 10 and width 100 it
  // covers x from -10 to 89. The negation is done wide because minus INT_MIN does not fit an int.
  const int64 originLeft = -int64(s->offset.x);
  const int64 originTop = -int64(s->offset.y);
  const int64 left = std::max<int64>(s->box.left, originLeft);
  const int64 top = std::max<int64>(s->box.top, originTop);
  const int64 right = std::min<int64>(s->box.right, originLeft + bitmap->width - 1);
  const int64 bottom = std::min<int64>(s->box.bottom, originTop + bitmap->height - 1);
  // Decided before narrowing: a bitmap beyond the int range of surface
  // coordinates has nothing a surface can reach.
  if (left > right || top > bottom) return Box::Empty();
  return {ClampToInt(left), ClampToInt(top), ClampToInt(right), ClampToInt(bottom)};
}

// ---- Display systems and displays ----

bool CreateDisplaySystem(DisplaySystem* ds) {
  ds->flags.memBackBuffer = 1;
  // Every format converts to 888, so every bitmap loaded on an "LFB"
  // system can be made device-dependent, and its displays hold 888 too.
  if (!ds->driverData) ds->pixelFormat = pixelFormat888;
  return true;
}

void DestroyDisplaySystem(DisplaySystem*) {}

bool CreateDisplay(Display* d) {
  // A record already present belongs to a derived driver and is kept; only a record made here is
  // marked selfManaged, which decides later who resizes and frees the buffer.
  if (!d->driverData) {
    auto* record = static_cast<LFBDisplay*>(com::oSystem_New0(sizeof(LFBDisplay)));
    if (!record) return false;
    // The record is attached to the display only after its construction has succeeded, so a
    // failure leaves no half-made record behind.
    if (!LFBDisplay::Construct(record)) {
      com::oSystem_Delete(record);
      return false;
    }
    record->selfManaged = true;
    // The four-byte format matches ResizeFrameBuffer, which counts four bytes a pixel.
    record->bitmap->pixelFormat = pixelFormat888;
    record->bitmap->driver = class_LFBDisplayDriver;
    d->driverData = record;
  }
  Bitmap* frame = DisplayRecord(d)->bitmap;
  // The frame gets its own copy because SetPalette writes into this memory; the default palette is
  // shared and must not change.
  frame->palette = NewPaletteCopy(GetDefaultPalette());
  frame->allocatePalette = frame->palette != nullptr;
  return frame->palette != nullptr;
}

// Frees the palette; the record of a display this driver made itself goes
// too, while derived drivers destroy their own records afterwards.
void DestroyDisplay(Display* d) {
  LFBDisplay* record = DisplayRecord(d);
  if (!record) return;
  Bitmap* frame = record->bitmap;
  if (frame) {
    com::oSystem_Delete(frame->palette);
    frame->palette = nullptr;
    // Cleared along with the pointer, so that FreeBitmapPixels below does not free the palette a
    // second time.
    frame->allocatePalette = false;
  }
  if (!record->selfManaged) return;
  // The pixels go first, while the record's reference still keeps the bitmap alive.
  if (frame) FreeBitmapPixels(frame);
  LFBDisplay::Destruct(record);
  com::oSystem_Delete(record);
  d->driverData = nullptr;
}

// A refused or failed resize keeps the old buffer and the old size, so that
// the recorded size never describes more memory than there is.
bool ResizeFrameBuffer(Bitmap* frame, int width, int height) {
  const int64 pixels = int64(width) * height;
  const int64 bytes = pixels * sizeof(uint);
  // Sizes are kept in ints. A frame of 32768 x 32768 would need 4 GB, so it is refused before
  // anything changes.
  if (bytes > INT_MAX) return false;
  byte* picture = nullptr;
  // A width or height of zero is a valid size: the buffer is freed and the picture becomes null,
  // and drawing then does nothing.
  if (bytes > 0) {
    // The result goes to a local first; assigning it directly would lose the old buffer when the
    // call returns null.
    picture = static_cast<byte*>(com::oSystem_Renew(frame->picture, uint(bytes)));
    if (!picture) return false;
  } else {
    com::oSystem_Delete(frame->picture);
  }
  frame->picture = picture;
  // Rows have no padding, so stride equals width. Clear relies on that equality to fill whole
  // rows.
  frame->stride = width;
  frame->size = int(pixels);
  frame->sizeBytes = int(bytes);
  return true;
}

bool DisplaySize(Display* d, int width, int height) {
  LFBDisplay* record = DisplayRecord(d);
  if (!record || width < 0 || height < 0) return false;
  // Only a buffer made here is resized; for other records just the new dimensions are stored. This
  // comes before the sizes are written, so a failure changes none of them.
  if (record->selfManaged && !ResizeFrameBuffer(record->bitmap, width, height)) return false;
  record->bitmap->width = width;
  record->bitmap->height = height;
  d->width = width;
  d->height = height;
  return true;
}

void DisplayPosition(Display* d, int x, int y) {
  if (LFBDisplay* record = DisplayRecord(d)) {
    record->x = x;
    record->y = y;
  }
}

void BuildRgbLookup(byte* lookup, const ColorAlpha* palette) {
  // Runs a full palette match for every entry of the table, so the cost is paid when a palette is
  // set and drawing needs one read per pixel.
  for (uint c = 0; c < rgbLookupSize; c++)
    lookup[c] = byte(BestColorMatch(palette, paletteEntries, Codec555::Read(uint16(c)).color()));
}

// Stores each palette colour at LIGHTSTEPS brightness levels as palette indexes. It reads the
// record's rgbLookup, which must already be built for the same palette. With a shift of 5, a
// channel of 200 at step 16 becomes 200 * 16 / 32 = 100; step 0 is black and the last step, 31,
// gives 193, just under full brightness.
void BuildLightTable(LFBDisplay* record, const ColorAlpha* palette) {
  for (int i = 0; i < paletteEntries; i++) {
    const Color entry = palette[i].color();
    for (uint k = 0; k < uint(LIGHTSTEPS); k++) {
      const ColorAlpha dimmed = ColorAlpha::FromColor(
          255, Color::FromRGB(byte((entry.r() * k) >> LIGHTSHIFT),
                              byte((entry.g() * k) >> LIGHTSHIFT),
                              byte((entry.b() * k) >> LIGHTSHIFT)));
      record->lightTable[i][k] = record->rgbLookup[Index555(dimmed)];
    }
  }
}

const ColorAlpha* SystemPalette(const Display* d) {
  const auto* sys =
      d->displaySystem ? static_cast<const LFBSystem*>(d->displaySystem->driverData) : nullptr;
  // The default palette stands in both when the display has no system and when the system has no
  // palette, so the result needs no null test here.
  return sys && sys->palette ? sys->palette : GetDefaultPalette();
}

// With colorMatch set, the lookup and light tables are rebuilt for the palette; without it only
// the frame's palette changes and both tables stay as they were.
void SetPalette(Display* d, const ColorAlpha* palette, bool colorMatch) {
  LFBDisplay* record = DisplayRecord(d);
  if (!record) return;
  if (colorMatch) {
    // A palette given by the caller builds this display's own table directly and leaves the shared
    // one alone.
    if (palette) {
      BuildRgbLookup(record->rgbLookup, palette);
    } else {
      palette = SystemPalette(d);
      if (!sharedRgbLookupBuilt) {
        BuildRgbLookup(sharedRgbLookup, palette);
        sharedRgbLookupBuilt = true;
      }
      memcpy(record->rgbLookup, sharedRgbLookup, rgbLookupSize);
    }
    // After the lookup is in place, since the light table is made through it. By now palette is
    // not null, even if the caller passed null.
    BuildLightTable(record, palette);
  }
  if (!palette) palette = GetDefaultPalette();
  // The frame's own palette may be passed back in; copying it onto itself is skipped, as memcpy
  // does not allow overlapping memory.
  if (record->bitmap && record->bitmap->palette && record->bitmap->palette != palette)
    memcpy(record->bitmap->palette, palette, paletteBytes);
}

// Nothing to do: drawing has already written to the frame buffer itself.
void Update(Display*, const Box*) {}

// ---- Bitmaps ----

bool AllocateBitmap(DisplaySystem*, Bitmap* bitmap, int width, int height, int stride,
                    PixelFormat format, bool allocatePalette) {
  return AllocateBitmapPixels(bitmap, width, height, stride, format, allocatePalette);
}

void FreeBitmap(DisplaySystem*, Bitmap* bitmap) { FreeBitmapPixels(bitmap); }

bool MakeDDBitmap(DisplaySystem* ds, Bitmap* bitmap, bool) {
  if (!ds || !bitmap) return false;
  // A coverage mask (a font's glyphs) is drawn in the surface's foreground
  // as it is; in the display's format it would keep only its coverage as grey.
  if (bitmap->pixelFormat == pixelFormatAlpha) return true;
  const bool converted = ConvertBitmapPixels(ds, bitmap, ds->pixelFormat, nullptr);
  // Unlike ConvertBitmap, a failure here also frees the pixels, so the bitmap does not stay behind
  // in a format other than the system's.
  if (!converted) FreeBitmapPixels(bitmap);
  return converted;
}

bool ConvertBitmap(DisplaySystem* ds, Bitmap* bitmap, PixelFormat format,
                   const ColorAlpha* palette) {
  return ConvertBitmapPixels(ds, bitmap, format, palette);
}

// ---- Surfaces ----

LFBSurface* MakeSurfaceRecord(Surface* s) {
  // A surface set up again keeps its record, with the colours and line pattern already in it. A
  // new record is zeroed, so its pattern is 0, which DrawLine takes as solid.
  if (!s->driverData) s->driverData = com::oSystem_New0(sizeof(LFBSurface));
  return SurfaceRecord(s);
}

// Offsets and boxes of text bitmaps count character cells.
Box InCells(Box box) {
  // Integer division truncates toward zero, the same rounding ToCells applies to the coordinates
  // of drawing calls.
  box.left /= textCellW;
  box.right /= textCellW;
  box.top /= textCellH;
  box.bottom /= textCellH;
  return box;
}

void SetUpSurface(Surface* s, LFBSurface* record, Bitmap* bitmap, int x, int y, const Box* clip) {
  record->bitmap = bitmap;
  s->offset = {x, y};
  // Without a clip box the whole bitmap is drawable. For a bitmap 100 wide and an x of 10 that is
  // -10 to 89 in surface coordinates.
  s->box = clip ? *clip : Box{-x, -y, bitmap->width - 1 - x, bitmap->height - 1 - y};
  if (IsText(bitmap)) {
    s->offset = {x / textCellW, y / textCellH};
    s->box = InCells(s->box);
  }
  // Kept as the outer limit: Clip intersects with this box and returns to it when clipping is
  // lifted. It is copied after the change to cells so that both boxes use the same units.
  s->unclippedBox = s->box;
  record->drawingChar = solidBlock;
}

bool GetSurface(Display* d, Surface* s, int x, int y, const Box* clip) {
  LFBDisplay* display = DisplayRecord(d);
  if (!display || !display->bitmap) return false;
  LFBSurface* record = MakeSurfaceRecord(s);
  if (!record) return false;
  // The surface draws straight on the display's frame buffer; the record only points to the
  // bitmap.
  SetUpSurface(s, record, display->bitmap, x, y, clip);
  return true;
}

bool GetBitmapSurface(DisplaySystem*, Surface* s, Bitmap* bitmap, int x, int y, const Box* clip) {
  if (!bitmap) return false;
  LFBSurface* record = MakeSurfaceRecord(s);
  if (!record) return false;
  SetUpSurface(s, record, bitmap, x, y, clip);
  return true;
}

void ReleaseSurface(Display*, Surface* s) {
  // Frees the record alone. The bitmap drawn on belongs to the display or the caller and stays.
  com::oSystem_Delete(s->driverData);
  s->driverData = nullptr;
}

void Clip(Display*, Surface* s, const Box* box) {
  LFBSurface* record = SurfaceRecord(s);
  // A null box lifts the clipping. So does a missing record, since without one there is no bitmap
  // to tell whether the box must be turned into cells.
  if (!box || !record) {
    s->box = s->unclippedBox;
    return;
  }
  Box clipped = IsText(record->bitmap) ? InCells(*box) : *box;
  // Intersected with the unclipped box, not with the current one, so each call replaces the last
  // clip and a later box may be larger again.
  clipped.Clip(&s->unclippedBox);
  s->box = clipped;
}

// ---- Colours ----

uint DeviceValue(const Display* d, const LFBSurface* record, ColorAlpha color, int textShift,
                 uint unchanged) {
  const Bitmap* bitmap = record->bitmap;
  switch (bitmap->pixelFormat) {
    case pixelFormat8:
      // On a display the ready 555 table answers with one read; a surface without a display needs
      // a search of the bitmap's palette.
      if (const LFBDisplay* display = DisplayRecord(d)) return display->rgbLookup[Index555(color)];
      return uint(BestColorMatch(bitmap->palette, paletteEntries, color.color()));
    case pixelFormat444:
      return Codec444::Write(color);
    case pixelFormat555:
      return Codec555::Write(color);
    case pixelFormat565:
      return Codec565::Write(color);
    case pixelFormat888:
      return Codec888::Write(color);
    case pixelFormatRGBA:
      return CodecRGBA::Write(color);
    case pixelFormatText:
      // Text cells hold a palette index below 16 in four bits. Index 7 becomes 0x700 with the
      // foreground shift of 8 and 0x7000 with the background shift of 12.
      return uint(BestColorMatch(bitmap->palette, 16, color.color())) << textShift;
    default:
      return unchanged;
  }
}

void SetForeground(Display* d, Surface* s, ColorAlpha color) {
  if (LFBSurface* record = SurfaceRecord(s))
    record->foreground = DeviceValue(d, record, color, 8, record->foreground);
}

void SetBackground(Display* d, Surface* s, ColorAlpha color) {
  if (LFBSurface* record = SurfaceRecord(s))
    record->background = DeviceValue(d, record, color, 12, record->background);
}

void TextOpacity(Display*, Surface* s, bool opaque) {
  if (LFBSurface* record = SurfaceRecord(s)) record->opaque = opaque;
}

void DrawingChar(Display*, Surface* s, char ch) {
  // Goes through byte so that characters above 127 do not become negative and spread ones over the
  // colour bits when combined into a cell.
  if (LFBSurface* record = SurfaceRecord(s)) record->drawingChar = byte(ch);
}

void LineStipple(Display*, Surface* s, uint pattern) {
  // Only the low 16 bits are kept, one bit for each step along a line.
  if (LFBSurface* record = SurfaceRecord(s)) record->stipple = uint16(pattern);
}

// ---- Drawing ----

// What one drawing call needs of its surface, with text coordinates already
// turned into cells by the caller.
struct Drawing {
  LFBSurface* record;
  Canvas canvas;
  Box box;
  bool text;

  // Each drawing call starts here and gives up on false. After true, the record, its bitmap and
  // the pixels exist, and the box is not empty and lies inside the bitmap, so a point within it
  // can be written without further checks.
  static bool Begin(Surface* s, Drawing* drawing) {
    LFBSurface* record = SurfaceRecord(s);
    if (!record || !record->bitmap || !record->bitmap->picture) return false;
    *drawing = {record, Canvas::Of(record->bitmap, s->offset), DrawableBox(s, record->bitmap),
                IsText(record->bitmap)};
    return !drawing->box.IsEmpty();
  }
};

void ToCells(int* x, int* y) {
  *x /= textCellW;
  *y /= textCellH;
}

ColorAlpha GetPixel(Display*, Surface* s, int x, int y) {
  Drawing drawing{};
  if (!Drawing::Begin(s, &drawing)) return {0};
  // The box of a text surface is already in cells, so the point has to be converted before the
  // test against it.
  if (drawing.text) ToCells(&x, &y);
  if (!drawing.box.Contains(x, y)) return {0};
  const uint value = drawing.canvas.Get(x, y);
  const Bitmap* bitmap = drawing.record->bitmap;
  switch (bitmap->pixelFormat) {
    case pixelFormat8:
      return Codec8{bitmap->palette, nullptr}.Read(byte(value));
    case pixelFormat444:
      return Codec444::Read(uint16(value));
    case pixelFormat555:
      return Codec555::Read(uint16(value));
    case pixelFormat565:
      return Codec565::Read(uint16(value));
    case pixelFormat888:
      return Codec888::Read(value);
    case pixelFormatRGBA:
      return CodecRGBA::Read(value);
    // Text cells and the other formats without a case here answer 0, the same as a point outside
    // the box.
    default:
      return {0};
  }
}

void PutPixel(Display*, Surface* s, int x, int y) {
  Drawing drawing{};
  if (!Drawing::Begin(s, &drawing)) return;
  if (drawing.text) ToCells(&x, &y);
  if (drawing.box.Contains(x, y)) drawing.canvas.Put(x, y, drawing.record->foreground);
}

// The bit that falls off one end returns at the other: 0x0001 turns into 0x8000. The casts are
// needed because the shifts are done in int.
uint16 RotateRight(uint16 pattern) { return uint16(pattern >> 1 | pattern << 15); }
uint16 RotateLeft(uint16 pattern) { return uint16(pattern << 1 | pattern >> 15); }

// The pen of a line: its cell or pixel value, its pattern, and whether a
// solid text line keeps each cell's background index.
struct Pen {
  uint color;
  uint16 pattern;
  bool keepBackground;

  bool Patterned() const { return pattern != solidPattern; }
  // Bits 12-15 of a cell are its background index. Cell 0x1741 overdrawn with 0x0FDB becomes
  // 0x1FDB, keeping the background 1.
  uint Over(uint cell) const { return keepBackground ? (cell & 0xF000) | color : color; }
};

// Visits first..last of a horizontal or vertical run; the pattern turns the
// way the line was given.
template <typename PutAt>
void DrawRun(int64 first, int64 last, bool reversed, Pen pen, PutAt put) {
  // The top bit decides whether a pixel is drawn, and the pattern turns after every step, drawn or
  // not. The pen is a copy, so the caller's pattern is not moved on.
  for (int64 i = first; i <= last; i++) {
    if (pen.pattern & 0x8000) put(i);
    pen.pattern = reversed ? RotateLeft(pen.pattern) : RotateRight(pen.pattern);
  }
}

// A straight run from first to last at `across` on the other axis, in
// increasing order and held to the box's low..high; false when it misses
// the box. `reversed` tells whether it was given from its far end.
struct Run {
  int first, last;
  bool reversed;

  static bool Clip(int from, int to, int across, int low, int high, int acrossLow,
                   int acrossHigh, Run* run) {
    // The direction is noted before the ends are exchanged. A run from 9 to 2 in a box of 0 to 5
    // becomes first 2, last 5, reversed.
    run->reversed = to < from;
    if (run->reversed) std::swap(from, to);
    if (across < acrossLow || across > acrossHigh || to < low || from > high) return false;
    run->first = std::max(from, low);
    run->last = std::min(to, high);
    return true;
  }
};

void HorizontalLine(const Drawing& drawing, int x1, int x2, int y, const Pen& pen) {
  const Box& box = drawing.box;
  Run run;
  if (!Run::Clip(x1, x2, y, box.left, box.right, box.top, box.bottom, &run)) return;
  const Canvas& canvas = drawing.canvas;
  // A pattern needs a decision for each pixel, and a kept background needs each cell read first;
  // the remaining case writes one value over the whole run and can use a block fill.
  if (pen.Patterned()) {
    DrawRun(run.first, run.last, run.reversed, pen,
            [&](int64 x) { canvas.Put(x, y, pen.color); });
  } else if (pen.keepBackground) {
    for (int64 x = run.first; x <= run.last; x++) canvas.Put(x, y, pen.Over(canvas.Get(x, y)));
  } else {
    canvas.Fill(run.first, run.last, y, pen.color);
  }
}

void VerticalLine(const Drawing& drawing, int x, int y1, int y2, const Pen& pen) {
  const Box& box = drawing.box;
  Run run;
  if (!Run::Clip(y1, y2, x, box.top, box.bottom, box.left, box.right, &run)) return;
  const Canvas& canvas = drawing.canvas;
  // Pixels of a column do not lie next to each other, so solid lines take this path too. Over
  // returns the plain colour unless the background is to be kept.
  DrawRun(run.first, run.last, run.reversed, pen,
          [&](int64 y) { canvas.Put(x, y, pen.Over(canvas.Get(x, y))); });
}

// a * b / c, truncated toward zero, without overflow for any int coordinates.
int64 ScaledDelta(int64 a, int64 b, int64 c) {
  // The divisor must not be zero. ClipAxis ensures this by calling only when the two ends lie on
  // different sides of a limit and so differ.
  int64 product;
  if (!__builtin_mul_overflow(a, b, &product)) return product / c;
  // Used when the product exceeds 64 bits; the result may then be rounded, which ClipSegment
  // checks for at the end.
  return int64(static_cast<long double>(a) * b / c);
}

struct Segment {
  int64 x1, y1, x2, y2;
};

// Moves the ends of a segment onto low..high along one axis: a is the
// coordinate held to the range, b the other one, which follows the line.
// False when the segment lies wholly outside the range.
bool ClipAxis(int64* a1, int64* b1, int64* a2, int64* b2, int64 low, int64 high) {
  // One branch for each direction, so that the end beyond a limit is known and both ends beyond
  // the same limit mean a miss.
  if (*a2 < *a1) {
    if (*a1 > high) {
      if (*a2 > high) return false;
      *b1 -= ScaledDelta(*b1 - *b2, *a1 - high, *a1 - *a2);
      *a1 = high;
    }
    if (*a2 < low) {
      if (*a1 < low) return false;
      *b2 += ScaledDelta(low - *a2, *b1 - *b2, *a1 - *a2);
      *a2 = low;
    }
  } else {
    if (*a1 < low) {
      if (*a2 < low) return false;
      *b1 += ScaledDelta(low - *a1, *b2 - *b1, *a2 - *a1);
      *a1 = low;
    }
    // For a from 0 to 10 and b from 0 to 20 with high 5, b2 moves back by 20 * 5 / 10 = 10 and a2
    // becomes 5. The follower is moved first because the formula needs the old value of a.
    if (*a2 > high) {
      if (*a1 > high) return false;
      *b2 -= ScaledDelta(*b2 - *b1, *a2 - high, *a2 - *a1);
      *a2 = high;
    }
  }
  return true;
}

// The x edges first, then the y edges with the moved ends; false when the
// segment misses the box.
bool ClipSegment(Segment* l, const Box& box) {
  if (!ClipAxis(&l->x1, &l->y1, &l->x2, &l->y2, box.left, box.right)) return false;
  // The same routine with the axes exchanged: y is now held to the range and x follows.
  if (!ClipAxis(&l->y1, &l->x1, &l->y2, &l->x2, box.top, box.bottom)) return false;
  // Each moved end lies between the two it came from, so this holds but for
  // ends rounded from products beyond 64 bits: such lines are not drawn
  // rather than drawn outside.
  return box.Contains(l->x1, l->y1) && box.Contains(l->x2, l->y2);
}

// Bresenham without a half-step bias: the minor axis moves once the error
// reaches the major length.
void SlantedLine(const Drawing& drawing, Segment line, Pen pen) {
  // After this both ends lie in the box, and so does every pixel between them, which is why Put
  // needs no test in the loop.
  if (!ClipSegment(&line, drawing.box)) return;
  int64 x = line.x1;
  int64 y = line.y1;
  const int64 dx = std::abs(line.x2 - line.x1);
  const int64 dy = std::abs(line.y2 - line.y1);
  const int xStep = line.x2 >= line.x1 ? 1 : -1;
  const int yStep = line.y2 >= line.y1 ? 1 : -1;
  // The longer axis moves on every step. Equal lengths count as steep, and then both axes move
  // each time.
  const bool shallow = dy < dx;
  const int64 major = shallow ? dx : dy;
  const int64 minor = shallow ? dy : dx;
  int64 error = 0;
  for (int64 n = 0; n <= major; n++) {
    if (pen.pattern & 0x8000) drawing.canvas.Put(x, y, pen.color);
    error += minor;
    if (shallow)
      x += xStep;
    else
      y += yStep;
    if (error >= major) {
      error -= major;
      if (shallow)
        y += yStep;
      else
        x += xStep;
    }
    // Turned one way only, because this loop follows the line from its first given end to its
    // second; the straight runs go in increasing order instead.
    pen.pattern = RotateLeft(pen.pattern);
  }
}

void DrawLine(Display*, Surface* s, int x1, int y1, int x2, int y2) {
  Drawing drawing{};
  if (!Drawing::Begin(s, &drawing)) return;
  const LFBSurface* record = drawing.record;
  // A stored pattern of 0 means none was set and draws a solid line, not an invisible one.
  Pen pen{record->foreground, record->stipple ? record->stipple : solidPattern, false};
  if (drawing.text) {
    // Done before the direction is chosen: a line slanted in pixels may lie within one row of
    // cells and is then drawn as horizontal.
    ToCells(&x1, &y1);
    ToCells(&x2, &y2);
    // A text line writes whole cells made of character, foreground and, when text is opaque,
    // background. Otherwise the background bits are left 0 and the pen keeps those of each cell.
    pen.color = record->foreground | record->drawingChar | (s->textOpacity ? record->background : 0);
    pen.keepBackground = !s->textOpacity;
  }
  if (y1 == y2) {
    // A patterned horizontal line writes the pen's cell value unchanged, without reading the cell
    // below it.
    if (pen.Patterned()) pen.keepBackground = false;
    HorizontalLine(drawing, x1, x2, y1, pen);
  } else if (x1 == x2) {
    VerticalLine(drawing, x1, y1, y2, pen);
  } else {
    pen.keepBackground = false;
    SlantedLine(drawing, {x1, y1, x2, y2}, pen);
  }
}

void Rectangle(Display* d, Surface* s, int x1, int y1, int x2, int y2) {
  // The sides follow each other round the outline, each starting where the last one ended. Every
  // side is a line of its own, so the pattern starts afresh at each corner.
  DrawLine(d, s, x1, y1, x2, y1);
  DrawLine(d, s, x2, y1, x2, y2);
  DrawLine(d, s, x2, y2, x1, y2);
  DrawLine(d, s, x1, y2, x1, y1);
}

// Fills (x1, y1)-(x2, y2), already in cells on text surfaces.
void FillBox(Surface* s, const Drawing& drawing, int x1, int y1, int x2, int y2) {
  const LFBSurface* record = drawing.record;
  // Areas are painted in the background colour on pixel surfaces. On text surfaces the value is a
  // complete cell with both colours and the drawing character.
  const uint color = drawing.text
                         ? record->background | record->foreground | record->drawingChar
                         : record->background;
  // The x ends may come in either order; after the clipping below, a box with y1 greater than y2
  // draws nothing.
  if (x2 < x1) std::swap(x1, x2);
  x1 = std::max(x1, drawing.box.left);
  x2 = std::min(x2, drawing.box.right);
  y1 = std::max(y1, drawing.box.top);
  y2 = std::min(y2, drawing.box.bottom);
  if (x1 > x2 || y1 > y2) return;
  const Canvas& canvas = drawing.canvas;
  if (s->writeColor) {
    for (int64 y = y1; y <= y2; y++) canvas.Fill(x1, x2, y, color);
    return;
  }
  // Alpha alone exists only in 32-bit pixels; narrower ones keep theirs.
  if (canvas.shift != 2) return;
  for (int64 y = y1; y <= y2; y++)
    for (int64 x = x1; x <= x2; x++) {
      const uint pixel = canvas.Get(x, y);
      // Only pixels whose alpha is still zero take the alpha of the fill colour; their other
      // channels stay. With an opaque background 0x00123456 becomes 0xFF123456, while 0x80123456
      // is left alone.
      if ((pixel >> 24) == 0) canvas.Put(x, y, pixel | (color & opaqueAlpha));
    }
}

void Area(Display*, Surface* s, int x1, int y1, int x2, int y2) {
  Drawing drawing{};
  if (!Drawing::Begin(s, &drawing)) return;
  if (drawing.text) {
    ToCells(&x1, &y1);
    ToCells(&x2, &y2);
  }
  FillBox(s, drawing, x1, y1, x2, y2);
}

void Clear(Display*, Surface* s, ClearType type) {
  // There is no depth buffer to clear, so a request for that alone ends here.
  if (type == depthBuffer) return;
  Drawing drawing{};
  if (!Drawing::Begin(s, &drawing)) return;
  Bitmap* bitmap = drawing.record->bitmap;
  // When the surface spans the bitmap's full stride from its top left corner, the rows are filled
  // directly. The offset has to be zero because the loop passes bitmap coordinates to a canvas
  // that adds it.
  const bool wholeBitmap = s->offset.x == 0 && s->offset.y == 0 && s->box.left == 0 &&
                           s->box.top == 0 && s->box.right == s->width - 1 &&
                           s->box.bottom == s->height - 1 && bitmap->stride == s->width &&
                           s->height <= bitmap->height;
  if (wholeBitmap && s->writeColor && !drawing.text) {
    for (int y = 0; y < bitmap->height; y++)
      drawing.canvas.Fill(0, bitmap->stride - 1, y, drawing.record->background);
    return;
  }
  // Otherwise just the current clip box is cleared. It is already in cells on text surfaces, as
  // FillBox expects.
  FillBox(s, drawing, s->box.left, s->box.top, s->box.right, s->box.bottom);
}

// ---- Blit, stretch and filter ----

// Where a blit lands: the target bitmap, the clip box and origin in surface
// coordinates, and what blending reads.
struct BlitTarget {
  Bitmap* bitmap;
  Box box;
  sys::Point offset;
  bool blend;
  BlendInputs inputs;
};

// Fills in the target for one call and gives false when there is nothing to draw on, so Blit,
// Stretch and Filter can simply return.
bool TargetOf(const Display* d, const Surface* s, BlitTarget* target) {
  const LFBSurface* record = SurfaceRecord(s);
  if (!record || !record->bitmap || !record->bitmap->picture) return false;
  Bitmap* bitmap = record->bitmap;
  const LFBDisplay* display = DisplayRecord(d);
  // The lookup gives palette indexes, so it is passed only for an 8-bit target on a display; in
  // other cases it is null.
  const byte* lookup =
      display && bitmap->pixelFormat == pixelFormat8 ? display->rgbLookup : nullptr;
  *target = {bitmap, DrawableBox(s, bitmap), s->offset, s->blend != 0,
             {s->foreground, s->alphaWrite, lookup}};
  return !target->box.IsEmpty();
}

// Both formats index the routine tables, so they are checked here before any lookup.
bool CanDraw(const Bitmap* src, const Bitmap* dst) {
  return src && src->picture && IsPixelFormat(src->pixelFormat) &&
         IsPixelFormat(dst->pixelFormat);
}

bool IsSwapPair(PixelFormat a, PixelFormat b) {
  return (a == pixelFormat888 && b == pixelFormatRGBA) ||
         (a == pixelFormatRGBA && b == pixelFormat888);
}

bool IsShaded(const Bitmap* src) {
  return src->paletteShades && src->pixelFormat == pixelFormat8;
}

// A clipped request, in target-bitmap pixels for the target rectangle.
struct Rectangles {
  // Wide integers, because sums such as dx + w may leave the int range before clipping brings them
  // back.
  int64 dx, dy, sx, sy, w, h, sw, sh;
  bool flip;
};

// Clips by the rules of Blit; false when nothing is left to draw.
bool ClipBlit(const BlitTarget& target, const Bitmap* src, Rectangles* r) {
  const Box& box = target.box;
  // A negative width asks for a mirrored blit; from here on the width is positive and flip carries
  // the request.
  r->flip = r->w < 0;
  r->w = std::abs(r->w);
  // Columns left of the source are cut and the target moves along by as many. With sx -3, w 10 and
  // dx 5 this leaves sx 0, w 7 and dx 8.
  if (r->sx < 0) {
    r->dx -= r->sx;
    r->w += r->sx;
    r->sx = 0;
  }
  if (r->sy < 0) {
    r->dy -= r->sy;
    r->h += r->sy;
    r->sy = 0;
  }
  // When the rectangle ends exactly at the source's edge the test also holds, but the assignment
  // then gives the same width.
  if (r->sx + r->w > src->width - 1) r->w = src->width - r->sx;
  if (r->sy + r->h > src->height - 1) r->h = src->height - r->sy;
  if (r->dx < box.left) {
    // In a mirrored blit the left of the target shows the right of the source, so cutting the
    // target's left shortens the source from its right end and sx stays.
    if (!r->flip) r->sx += box.left - r->dx;
    r->w -= box.left - r->dx;
    r->dx = box.left;
  }
  if (r->dy < box.top) {
    r->sy += box.top - r->dy;
    r->h -= box.top - r->dy;
    r->dy = box.top;
  }
  if (r->dx + r->w > box.right) {
    // Here it is the mirrored case that moves the source start. With dx 90, w 20 and a right edge
    // of 99, ten columns are cut, so sx grows by 10 and w becomes 10.
    if (r->flip) r->sx += r->dx + r->w - box.right - 1;
    r->w = box.right - r->dx + 1;
  }
  if (r->dy + r->h > box.bottom) r->h = box.bottom - r->dy + 1;
  if (r->w < 1 || r->h < 1) return false;
  // The box is in surface coordinates, so the offset is added only after clipping is finished.
  r->dx += target.offset.x;
  r->dy += target.offset.y;
  return true;
}

// Converting a double outside the int64 range is undefined, so the value is first held to limits
// well inside it.
int64 Truncated(double value) { return int64(std::clamp(value, -4e18, 4e18)); }

// Clips by the rules of Stretch and Filter: scale factors as floats,
// results truncated toward zero. Zero sizes draw nothing.
bool ClipStretch(const BlitTarget& target, const Bitmap* src, Rectangles* r) {
  const Box& box = target.box;
  // Widths of opposite signs ask for mirroring; both are then made positive.
  const bool sameSigns = (r->w > 0 && r->sw > 0) || (r->w < 0 && r->sw < 0) ||
                         (r->w == 0 && r->sw == 0);
  r->flip = !sameSigns;
  if (r->flip) {
    r->w = std::abs(r->w);
    r->sw = std::abs(r->sw);
  }
  // Must come before the factors below, which divide by these sizes.
  if (r->w <= 0 || r->sw <= 0 || r->h <= 0 || r->sh <= 0) return false;
  // xr turns source lengths into target lengths and xi does the reverse. Stretching 10 columns to
  // 20 gives 2 and 0.5.
  const float xr = float(r->w) / float(r->sw);
  const float xi = float(r->sw) / float(r->w);
  const float yr = float(r->h) / float(r->sh);
  const float yi = float(r->sh) / float(r->h);
  // With a factor of 2 and sx -3, six target columns are skipped and sw drops by three. sx is set
  // to 0 last because the lines before it still read it.
  if (r->sx < 0) {
    const int64 d = Truncated(double(-r->sx) * xr);
    r->dx += d;
    r->w -= d;
    r->sw += r->sx;
    r->sx = 0;
  }
  if (r->sy < 0) {
    r->sh += r->sy;
    const int64 d = Truncated(double(-r->sy) * yr);
    r->sy = 0;
    r->dy += d;
    r->h -= d;
  }
  if (r->sx + r->sw > src->width - 1) {
    // The part beyond the source's right edge is scaled to target columns and taken off the target
    // width, which keeps the scale about the same.
    r->w -= Truncated(double(r->sx + r->sw - src->width) * xr);
    r->sw = src->width - r->sx;
  }
  if (r->sy + r->sh > src->height - 1) {
    r->h -= Truncated(double(r->sy + r->sh - src->height) * yr);
    r->sh = src->height - r->sy;
  }
  if (r->dx < box.left) {
    // Clipping the target takes a matching part off the source: four columns outside the box at a
    // factor of 2 skip two source columns. dx is moved last, since the distance is measured from
    // it.
    const int64 skipped = Truncated(double(box.left - r->dx) * xi);
    if (!r->flip) r->sx += skipped;
    r->w -= box.left - r->dx;
    r->sw -= skipped;
    r->dx = box.left;
  }
  if (r->dy < box.top) {
    r->h -= box.top - r->dy;
    const int64 skipped = Truncated(double(box.top - r->dy) * yi);
    r->sy += skipped;
    r->sh -= skipped;
    r->dy = box.top;
  }
  if (r->dx + r->w > box.right) {
    const int64 skipped = Truncated(double(r->dx + r->w - box.right - 1) * xi);
    // The cut columns are at the target's right, which a mirrored stretch takes from the source's
    // left.
    if (r->flip) r->sx += skipped;
    r->w = box.right - r->dx + 1;
    r->sw -= skipped;
  }
  if (r->dy + r->h > box.bottom) {
    const int64 skipped = Truncated(double(r->dy + r->h - box.bottom - 1) * yi);
    r->h = box.bottom - r->dy + 1;
    r->sh -= skipped;
  }
  // Any of the four sizes may have reached zero or gone below it in the steps above, and the
  // routines need all of them positive.
  if (r->w <= 0 || r->h <= 0 || r->sw <= 0 || r->sh <= 0) return false;
  // Rounding can never take a routine outside either bitmap.
  if (r->sx < 0 || r->sy < 0 || r->sx + r->sw > src->width || r->sy + r->sh > src->height)
    return false;
  if (r->dx < box.left || r->dy < box.top || r->dx + r->w - 1 > box.right ||
      r->dy + r->h - 1 > box.bottom)
    return false;
  r->dx += target.offset.x;
  r->dy += target.offset.y;
  return true;
}

void BlitInto(const BlitTarget& target, Bitmap* src, int dx, int dy, int sx, int sy, int w,
              int h) {
  Bitmap* dst = target.bitmap;
  if (!CanDraw(src, dst)) return;
  Rectangles r{dx, dy, sx, sy, w, h, 0, 0, false};
  // From here the rectangle lies inside both bitmaps and is not empty, as the routines require,
  // and its values fit an int again.
  if (!ClipBlit(target, src, &r)) return;
  const PixelFormat from = src->pixelFormat;
  const PixelFormat to = dst->pixelFormat;
  const bool keyed = src->transparent != 0;
  const int rdx = int(r.dx), rdy = int(r.dy), rsx = int(r.sx), rsy = int(r.sy);
  const int rw = int(r.w), rh = int(r.h);
  // Blending needs the consent of both sides, source and surface. It comes before the tables, and
  // the mirroring flag is not passed on because the blend routines draw unmirrored.
  if (src->alphaBlend && target.blend) {
    BlendBlit(src, dst, rdx, rdy, rsx, rsy, rw, rh, target.inputs);
    return;
  }
  // The order of the tests matters: a shaded 8-bit source must be caught before the equal-format
  // case, or it would be copied as plain indexes onto an 8-bit target. A pair of formats without a
  // routine draws nothing.
  BlitRoutine routine = nullptr;
  if (IsShaded(src))
    routine = blitShadedTable[to][r.flip];
  else if (from == to)
    routine = blitTable[from][keyed][r.flip];
  else if (from == pixelFormat8)
    routine = blitPaletteTable[to][keyed][r.flip];
  else if (IsSwapPair(from, to))
    routine = blitSwapTable[keyed][r.flip];
  if (routine) routine(src, dst, rdx, rdy, rsx, rsy, rw, rh);
}

enum class Scaling { nearest, filtered };

void ScaleInto(const BlitTarget& target, Bitmap* src, int dx, int dy, int sx, int sy, int w,
               int h, int sw, int sh, Scaling scaling) {
  Bitmap* dst = target.bitmap;
  if (!CanDraw(src, dst)) return;
  Rectangles r{dx, dy, sx, sy, w, h, sw, sh, false};
  if (!ClipStretch(target, src, &r)) return;
  const PixelFormat from = src->pixelFormat;
  const PixelFormat to = dst->pixelFormat;
  const bool keyed = src->transparent != 0;
  const bool filtered = scaling == Scaling::filtered;
  const int rdx = int(r.dx), rdy = int(r.dy), rsx = int(r.sx), rsy = int(r.sy);
  const int rw = int(r.w), rh = int(r.h), rsw = int(r.sw), rsh = int(r.sh);
  if (src->alphaBlend && target.blend) {
    if (filtered)
      BlendFilter(src, dst, rdx, rdy, rsx, rsy, rw, rh, rsw, rsh, target.inputs);
    else
      BlendStretch(src, dst, rdx, rdy, rsx, rsy, rw, rh, rsw, rsh, target.inputs);
    return;
  }
  // Chosen in the same order as in BlitInto. Filtering exists for equal formats and the red-blue
  // swap; palette and shaded sources use the nearest-pixel routines even when filtering was asked
  // for.
  StretchRoutine routine = nullptr;
  if (IsShaded(src))
    routine = stretchShadedTable[to][r.flip];
  else if (from == to)
    routine = filtered ? filterTable[from][keyed][r.flip] : stretchTable[from][keyed][r.flip];
  else if (from == pixelFormat8 && to != pixelFormatText)
    routine = stretchPaletteTable[to][keyed][r.flip];
  else if (IsSwapPair(from, to))
    routine = filtered ? filterSwapTable[keyed][r.flip] : stretchSwapTable[keyed][r.flip];
  if (routine) routine(src, dst, rdx, rdy, rsx, rsy, rw, rh, rsw, rsh);
}

void Blit(Display* d, Surface* s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h) {
  BlitTarget target{};
  if (TargetOf(d, s, &target)) BlitInto(target, src, dx, dy, sx, sy, w, h);
}

void Stretch(Display* d, Surface* s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
             int sw, int sh) {
  BlitTarget target{};
  if (TargetOf(d, s, &target))
    ScaleInto(target, src, dx, dy, sx, sy, w, h, sw, sh, Scaling::nearest);
}

void Filter(Display* d, Surface* s, Bitmap* src, int dx, int dy, int sx, int sy, int w, int h,
            int sw, int sh) {
  BlitTarget target{};
  if (TargetOf(d, s, &target))
    ScaleInto(target, src, dx, dy, sx, sy, w, h, sw, sh, Scaling::filtered);
}

// ---- Grabbing the screen ----

bool FitsGrab(const Bitmap* bitmap, const Bitmap* screen, uint w, uint h) {
  // A bitmap larger than the grab is reused as it is. Negative sizes count as zero, since a plain
  // cast to unsigned would make them look huge.
  return bitmap->picture && bitmap->pixelFormat == screen->pixelFormat &&
         w <= uint(std::max(bitmap->width, 0)) && h <= uint(std::max(bitmap->height, 0));
}

// The bitmap's pixels go back to whatever driver made them, and new ones
// come from this driver, as Bitmap::Free and Bitmap::Allocate would do.
bool ReallocateForGrab(Bitmap* bitmap, const Bitmap* screen, uint w, uint h) {
  // The old pixels must be freed before the driver is changed below, because the call is directed
  // by that field.
  if (bitmap->driver)
    displayDriver_FreeBitmap.OfClass(bitmap->driver, bitmap->displaySystem, bitmap);
  bitmap->driver = class_LFBDisplayDriver;
  // The sizes arrive unsigned and would turn negative as ints beyond this limit.
  if (w > uint(INT_MAX) || h > uint(INT_MAX)) return false;
  // The stride is passed as the width, so rows have no padding. An 8-bit bitmap gets a palette of
  // its own, which GrabScreen then overwrites with the screen's.
  return AllocateBitmapPixels(bitmap, int(w), int(h), int(w), screen->pixelFormat,
                              screen->pixelFormat == pixelFormat8);
}

bool GrabScreen(Display* d, Bitmap* bitmap, int x, int y, uint w, uint h) {
  if (!bitmap) return false;
  const LFBDisplay* display = DisplayRecord(d);
  if (!display || !display->bitmap) return false;
  Bitmap* screen = display->bitmap;
  if (!FitsGrab(bitmap, screen, w, h) && !ReallocateForGrab(bitmap, screen, w, h)) return false;
  // The bitmap becomes the target and the screen the source, with no offset and no blending. Parts
  // of the request outside the screen are clipped away, and the pixels there keep what they held.
  BlitTarget target{bitmap, {0, 0, bitmap->width - 1, bitmap->height - 1}, {0, 0}, false, {}};
  BlitInto(target, screen, 0, 0, x, y, int(w), int(h));
  // A palette the bitmap shares (the default one) is never written.
  if (bitmap->palette && bitmap->allocatePalette && screen->pixelFormat == pixelFormat8 &&
      screen->palette)
    memcpy(bitmap->palette, screen->palette, paletteBytes);
  return true;
}

// ---- Mesh storage: plain arrays, since this driver draws no 3D ----

template <typename T>
bool ProvideArray(T** array, bool wanted, int count, int64 elementBytes) {
  // An array that is not wanted or already exists counts as success, so a mesh can be passed again
  // after more features are switched on. A wanted array with no elements is a failure.
  if (!wanted || *array) return true;
  const int64 bytes = int64(count) * elementBytes;
  if (count <= 0 || bytes > INT_MAX) return false;
  *array = static_cast<T*>(com::oSystem_New0(uint(bytes)));
  return *array != nullptr;
}

template <typename T>
void ReleaseArray(T** array, bool kept) {
  if (kept) return;
  com::oSystem_Delete(*array);
  *array = nullptr;
}

bool AllocateMesh(DisplaySystem*, gfx3D::Mesh* mesh) {
  const gfx3D::MeshFeatures& flags = mesh->flags;
  // Stops at the first array that cannot be provided; those made before it stay on the mesh.
  return ProvideArray(&mesh->vertices, flags.vertices, mesh->nVertices, 12) &&
         ProvideArray(&mesh->normals, flags.normals, mesh->nVertices, 12) &&
         ProvideArray(&mesh->texCoords, flags.texCoords1, mesh->nVertices, 8);
}

void FreeMesh(DisplaySystem*, gfx3D::Mesh* mesh) {
  // An array is freed only when its feature flag is off, so the flags have to be cleared before
  // this call for the memory to go.
  ReleaseArray(&mesh->vertices, mesh->flags.vertices);
  ReleaseArray(&mesh->normals, mesh->flags.normals);
  ReleaseArray(&mesh->texCoords, mesh->flags.texCoords1);
}

// The arrays are plain memory that can be read and written at any time, so locking has nothing to
// do.
bool LockMesh(DisplaySystem*, gfx3D::Mesh*, uint) { return true; }

void* AllocateIndices(DisplaySystem*, int nIndices, bool indices32bit) {
  // Counted wide before the limit test: 1000 indices take 4000 bytes with 32-bit indices and 2000
  // otherwise.
  const int64 bytes = int64(nIndices) * (indices32bit ? 4 : 2);
  if (nIndices <= 0 || bytes > INT_MAX) return nullptr;
  return com::oSystem_New(uint(bytes));
}

void FreeIndices(DisplaySystem*, void* indices) { com::oSystem_Delete(indices); }

// Buffers of 32-bit indices come back through the same uint16 pointer, so the caller must know
// which width it asked for.
uint16* LockIndices(DisplaySystem*, void* indices) { return static_cast<uint16*>(indices); }

// ---- Registration ----

DisplayDriverBodies SoftwareBodies() {
  DisplayDriverBodies b;
  b.CreateDisplaySystem = CreateDisplaySystem;
  b.DestroyDisplaySystem = DestroyDisplaySystem;
  b.CreateDisplay = CreateDisplay;
  b.DestroyDisplay = DestroyDisplay;
  b.DisplaySize = DisplaySize;
  b.DisplayPosition = DisplayPosition;
  b.SetPalette = SetPalette;
  b.Update = Update;
  b.AllocateBitmap = AllocateBitmap;
  b.FreeBitmap = FreeBitmap;
  b.GetSurface = GetSurface;
  b.GetBitmapSurface = GetBitmapSurface;
  b.ReleaseSurface = ReleaseSurface;
  b.Clip = Clip;
  b.GrabScreen = GrabScreen;
  b.ConvertBitmap = ConvertBitmap;
  b.MakeDDBitmap = MakeDDBitmap;
  b.TextOpacity = TextOpacity;
  b.DrawingChar = DrawingChar;
  b.LineStipple = LineStipple;
  b.SetForeground = SetForeground;
  b.SetBackground = SetBackground;
  b.GetPixel = GetPixel;
  b.PutPixel = PutPixel;
  b.DrawLine = DrawLine;
  b.Rectangle = Rectangle;
  b.Area = Area;
  b.Clear = Clear;
  b.Blit = Blit;
  b.Stretch = Stretch;
  b.Filter = Filter;
  // Device-independent bitmaps are drawn by the same functions, which pick their routine from the
  // source's own format on every call.
  b.BlitDI = Blit;
  b.StretchDI = Stretch;
  b.FilterDI = Filter;
  b.AllocateMesh = AllocateMesh;
  b.FreeMesh = FreeMesh;
  b.LockMesh = LockMesh;
  b.AllocateIndices = AllocateIndices;
  b.FreeIndices = FreeIndices;
  b.LockIndices = LockIndices;
  return b;
}

const com::DefineDecl defines[] = {
    {"ovrin::gfx::drivers::LIGHTSHIFT", "5"},
    {"ovrin::gfx::drivers::LIGHTSTEPS", "1 << LIGHTSHIFT"},
};

}  // namespace

// ---- Bitmap pixels ----

bool AllocateBitmapPixels(Bitmap* bitmap, int width, int height, int stride, PixelFormat format,
                          bool allocatePalette) {
  // Every check down to the size limit comes before the first write, so a refused request leaves
  // the bitmap as it was. The old picture pointer is overwritten, not freed, so the caller must
  // have released it.
  if (!bitmap || width <= 0 || height <= 0 || stride < 0 || !IsPixelFormat(format)) return false;
  const int shift = GetColorDepthShifts(format);
  int64 rowPixels = stride;
  if (stride == 0) {
    // Rows are padded to a multiple of four bytes, expressed in pixels. A width of 5 gives a
    // stride of 8 for one-byte pixels, 6 for two-byte ones and 5 for four-byte ones.
    const int64 padding = shift == 0 ? 3 : shift == 1 ? 1 : 0;
    rowPixels = (int64(width) + padding) & ~padding;
  }
  // A stride given by the caller is used unpadded, but it must hold at least one full row.
  if (rowPixels < width) return false;
  const int64 pixels = rowPixels * height;
  const int64 bytes = pixels << shift;
  // The sizes are stored as ints: 40000 x 20000 pixels of four bytes need 3.2 billion bytes and
  // are refused.
  if (bytes > INT_MAX) return false;
  bitmap->stride = int(rowPixels);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->size = int(pixels);
  bitmap->sizeBytes = int(bytes);
  bitmap->pixelFormat = format;
  bitmap->transparent = false;
  bitmap->picture = static_cast<byte*>(com::oSystem_New0(uint(bytes)));
  if (!bitmap->picture) {
    FreeBitmapPixels(bitmap);
    return false;
  }
  // Records whether the palette below belongs to the bitmap. A shared default palette loses its
  // const for the field's sake, so code that writes or frees a palette has to look at this flag
  // first.
  bitmap->allocatePalette = allocatePalette;
  const ColorAlpha* shared = GetDefaultPalette();
  bitmap->palette = allocatePalette ? NewPaletteCopy(shared) : const_cast<ColorAlpha*>(shared);
  if (!bitmap->palette) {
    FreeBitmapPixels(bitmap);
    return false;
  }
  return true;
}

// Frees the pixels, and the palette only if the bitmap owns it; a borrowed palette stays in place.
// Width, height and stride keep their values, so callers tell an empty bitmap by its null picture.
void FreeBitmapPixels(Bitmap* bitmap) {
  com::oSystem_Delete(bitmap->picture);
  bitmap->picture = nullptr;
  if (bitmap->allocatePalette) {
    com::oSystem_Delete(bitmap->palette);
    bitmap->palette = nullptr;
    bitmap->allocatePalette = false;
  }
}

}  // namespace ovrin::gfx::drivers

using namespace ovrin::com;
using namespace ovrin::gfx::drivers;

void RegisterModule_LFBDisplayDriver(Module* module) {
  ovrin::gfx::DisplayDriverBodies bodies = SoftwareBodies();
  // The fonts are given the bodies before the driver is declared, because the declaration receives
  // the set as it stands at that moment.
  RegisterLFBFonts(&bodies, module);
  ovrin::gfx::DeclareDisplayDriver(&class_LFBDisplayDriver, "ovrin::gfx::drivers::LFBDisplayDriver",
                                   "LFB", bodies, module, privateAccess);
  DeclareRecord<LFBSystem>(&class_LFBSystem, noHeadClass, "ovrin::gfx::drivers::LFBSystem", module,
                           "", privateAccess);
  DeclareRecord<LFBDisplay>(&class_LFBDisplay, noHeadClass, "ovrin::gfx::drivers::LFBDisplay",
                            module, "", privateAccess);
  DeclareRecord<LFBSurface>(&class_LFBSurface, noHeadClass, "ovrin::gfx::drivers::LFBSurface",
                            module, "", privateAccess);
  RegisterDefines(module, defines);
  DeclareImports(module, imports);
}

void UnregisterModule_LFBDisplayDriver(Module* module) {
  ForgetImports(module, imports);
  UnregisterLFBFonts(module);
  // The class pointers are cleared only when the module belongs to the program; otherwise they
  // keep their values.
  if (!BelongsToProgram(module)) return;
  class_LFBDisplayDriver = nullptr;
  class_LFBSystem = nullptr;
  class_LFBDisplay = nullptr;
  class_LFBSurface = nullptr;
}

void CreateModuleInstances_LFBDisplayDriver() {}

void DestroyModuleInstances_LFBDisplayDriver() {}
