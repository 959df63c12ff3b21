// The software display driver "LFB": every pixel is computed by the
// processor into a plain memory bitmap. It is the graphics core's default
// driver (bitmaps, conversions, fonts and meshes without a display system),
// a driver of its own whose displays are memory buffers nothing presents,
// and the base of the window drivers, which derive their records from the
// three below, create them first, and forward drawing to this driver's
// operation table (class_LFBDisplayDriver). Every operation therefore takes
// a record a derived driver has already made and only makes one when none
// is there.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/forward.h"

namespace ovrin::gfx::drivers {

// 32 light levels per palette entry.
constexpr int LIGHTSHIFT = 5;
constexpr int LIGHTSTEPS = 1 << LIGHTSHIFT;

// One entry for every 15-bit 555 colour (red in bits 10-14, green 5-9,
// blue 0-4): the index of the nearest palette entry.
constexpr int rgbLookupSize = 32768;

// The driver record of a display system (DisplaySystem::driverData). The
// software driver never makes one itself; derived drivers do.
struct LFBSystem {
  ColorAlpha* palette;  // 256 entries of an 8-bit display system; owned
  byte rgbLookup[rgbLookupSize];
};

OVRIN_ASSERT_LAYOUT(offsetof(LFBSystem, rgbLookup) == 4 && sizeof(LFBSystem) == 32772,
                    "LFBSystem is the palette pointer and the 555 lookup");

// The driver record of a display (Display::driverData). Its constructor
// makes the frame-buffer bitmap and its destructor releases it.
struct LFBDisplay {
  Bitmap* bitmap;  // the frame buffer, referenced once by the record
  byte rgbLookup[rgbLookupSize];  // 555 colour to index of the display's palette
  // [i][k]: the index of palette entry i darkened to k/32 of its intensity.
  byte lightTable[256][LIGHTSTEPS];
  int x;  // screen position, as last given to DisplayPosition
  int y;
  // Made by this driver itself: only then does DisplaySize own and resize
  // the pixel memory.
  bool32 selfManaged;

  // The frame buffer's bitmap is made and referenced with the record.
  static bool Construct(void* record);
  static void Destruct(void* record);
};

OVRIN_ASSERT_LAYOUT(offsetof(LFBDisplay, rgbLookup) == 4 &&
                        offsetof(LFBDisplay, lightTable) == 32772 &&
                        offsetof(LFBDisplay, x) == 40964 &&
                        offsetof(LFBDisplay, selfManaged) == 40972 &&
                        sizeof(LFBDisplay) == 40976,
                    "LFBDisplay fields in registered order");

// The driver record of a surface (Surface::driverData).
struct LFBSurface {
  Font* font;      // first, where every driver's surface record keeps its font
  bool32 opaque;   // text opacity as last given to TextOpacity
  Bitmap* bitmap;  // drawn on: the display's frame buffer or the target bitmap; not owned
  uint foreground;  // device values in the bitmap's pixel format
  uint background;
  uint16 stipple;    // line pattern; 0 draws solid
  byte drawingChar;  // the character text-mode drawing writes into cells
};

OVRIN_ASSERT_LAYOUT(offsetof(LFBSurface, bitmap) == 8 && offsetof(LFBSurface, foreground) == 12 &&
                        offsetof(LFBSurface, stipple) == 20 &&
                        offsetof(LFBSurface, drawingChar) == 22 && sizeof(LFBSurface) == 24,
                    "LFBSurface fields in registered order");

// The software driver's AllocateBitmap and FreeBitmap, for its own files:
// zeroed pixels in the stride the format asks for (stride 0 chooses), a
// palette shared or owned. False, with nothing left allocated, for sizes
// that are not positive, a stride narrower than the width, or a buffer
// larger than a bitmap can describe.
bool AllocateBitmapPixels(Bitmap* bitmap, int width, int height, int stride, PixelFormat format,
                          bool allocatePalette);
void FreeBitmapPixels(Bitmap* bitmap);

extern com::Class* class_LFBDisplayDriver;
extern com::Class* class_LFBSystem;
extern com::Class* class_LFBDisplay;
extern com::Class* class_LFBSurface;

}  // namespace ovrin::gfx::drivers

