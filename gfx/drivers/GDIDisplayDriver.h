// The display driver "GDI", the one windowed applications get by default.
// Each display draws with the software driver into a top-down DIB section
// (the frame-buffer bitmap's pixels are the section's memory) and presents
// it with BitBlt, or with UpdateLayeredWindow for a per-pixel-alpha window.
// Text is drawn by Windows itself into the DIB section; everything else
// goes to the software driver's operation table.
//
// The records extend the software driver's records of the same role, so the
// software driver finds its own fields at the start of each.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <cstddef>
#include <type_traits>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx/drivers/LFBDisplayDriver.h"

namespace ovrin::gfx::drivers {

// A display system's driverData.
struct GDISystem : LFBSystem {
  HDC hdc;    // of the whole screen, kept for the system's life
  int depth;  // bits per pixel of the screen

  static void Destruct(void* record);
};

OVRIN_ASSERT_LAYOUT(offsetof(GDISystem, hdc) == sizeof(LFBSystem) &&
                        sizeof(GDISystem) == sizeof(LFBSystem) + 8,
                    "GDISystem is LFBSystem plus two fields");

// A display's driverData.
struct GDIDisplay : LFBDisplay {
  HBITMAP dib;             // holds the frame buffer's pixels
  HDC memDC;               // holds dib
  HPALETTE paletteHandle;  // 8-bit displays, from the first SetPalette
  LOGPALETTE* logPalette;  // 1032 zeroed bytes: version, count, 256 entries
  int windowX;             // screen position of the window's content
  int windowY;
  HDC hdc;                 // the window's, between StartUpdate and EndUpdate
  HRGN updateRegion;       // what scrolling uncovered, during an update

  static void Destruct(void* record);
};

OVRIN_ASSERT_LAYOUT(offsetof(GDIDisplay, dib) == sizeof(LFBDisplay) &&
                        offsetof(GDIDisplay, windowX) == sizeof(LFBDisplay) + 16 &&
                        sizeof(GDIDisplay) == sizeof(LFBDisplay) + 32,
                    "GDIDisplay is LFBDisplay plus eight fields in order");

// A surface's driverData; the software driver's ReleaseSurface frees it.
struct GDISurface : LFBSurface {
  HDC hdc;          // text is drawn on it
  HRGN region;      // the creation box
  HRGN clipRegion;  // of the last Clip with a box, null otherwise
};

OVRIN_ASSERT_LAYOUT(offsetof(GDISurface, hdc) == sizeof(LFBSurface) &&
                        sizeof(GDISurface) == sizeof(LFBSurface) + 12,
                    "GDISurface is LFBSurface plus three handles");

// The driverData of bitmaps this driver allocates.
struct GDIBitmap {
  HBITMAP dib;
  HDC hdc;  // holds dib
};

static_assert(sizeof(GDIBitmap) == 8, "GDIBitmap is two handles");

// What the Windows-drawn text of the window drivers shares.

constexpr int paletteEntries = 256;
constexpr int staticEntries = 10;  // at each end of a windowed 8-bit palette

// The screen's 256 palette entries, red in bits 16-23, with `alpha`.
void ReadSystemPalette(HDC dc, ColorAlpha* palette, byte alpha);
// A windowed 8-bit display shares the screen with other programs: the
// static entries at both ends stay the system's, those between come from
// `middle`.
void MergeMiddle(ColorAlpha* palette, const ColorAlpha* middle);
// A windowed 8-bit display's palette through the software driver: the
// static entries the system's (with systemAlpha), the middle the given
// palette's or the default one's; without a palette of the caller's the
// colour lookup and light table are always built from the merged palette.
void SetWindowedPalette(Display* d, HDC dc, const ColorAlpha* palette, bool colorMatch,
                        byte systemAlpha);

// A ColorAlpha as Windows wants it: red and blue exchanged, no alpha.
COLORREF ToColorRef(ColorAlpha color);
// A font of `size` points on the screen's resolution.
HFONT CreateScreenFont(HDC screen, const char* faceName, float size, FontFlags flags);
// The width of a text that may hold zeros: the part before the first zero,
// measured, and a space's width for every unit after it.
struct TextMeasure {
  SIZE text;   // of the units before the first zero
  SIZE space;  // of one space
  int units;   // all of them
  int measured;  // those before the first zero
  void Result(int* width, int* height) const;
};

// Records of the drivers' own record classes: made with their base's
// constructor run first, destroyed with every destructor of the chain.
template <typename Record>
Record* NewRecord(com::Class* recordClass) {
  return static_cast<Record*>(com::oInstance_New(recordClass));
}
void DeleteRecord(com::Class* recordClass, void* record);

// A body that hands an operation on to the software driver through its
// class table, looked up at the call: the software driver registers after
// the drivers built on it.
template <typename Slot>
struct SoftwareOperation;

template <typename R, typename Self, typename... A>
struct SoftwareOperation<com::VirtualSlot<R(Self, A...)>> {
  template <const com::VirtualSlot<R(Self, A...)>* slot>
  static R Call(Self self, A... args) {
    return slot->OfClass(class_LFBDisplayDriver, self, args...);
  }
};

#define OVRIN_SOFTWARE_OPERATION(name) \
  (&SoftwareOperation<decltype(displayDriver_##name)>::Call<&displayDriver_##name>)

// The drawing both window drivers leave wholly to the software driver:
// points, lines, rectangles, areas, stippling, blits, stretches, filters.
void ForwardDrawingToSoftware(DisplayDriverBodies* bodies);

extern com::Class* class_GDIDisplayDriver;

}  // namespace ovrin::gfx::drivers

