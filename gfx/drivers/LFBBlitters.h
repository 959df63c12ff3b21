// The software driver's pixel routines: one routine for every combination of
// pixel format, transparency and mirroring, so that no inner loop tests a
// format, and the blending of alpha-carrying sources.
//
// Every routine gets rectangles already clipped to both bitmaps and not
// empty, the target position in target-bitmap pixels, and positive sizes;
// stretch and filter routines scale the source rectangle (sx, sy, sw, sh)
// onto the target rectangle (dx, dy, w, h).
#pragma once

#include "com/ovrin.h"
#include "gfx/Bitmap.h"
#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/Surface.h"

namespace ovrin::gfx::drivers {

using BlitRoutine = void (*)(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy,
                             int w, int h);
using StretchRoutine = void (*)(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy,
                                int w, int h, int sw, int sh);

// [format][transparent][mirrored]: source and target of the same format.
extern const BlitRoutine blitTable[pixelFormatCount][2][2];
extern const StretchRoutine stretchTable[pixelFormatCount][2][2];
extern const StretchRoutine filterTable[pixelFormatCount][2][2];
// [target format][transparent][mirrored]: 8-bit sources through their palette.
extern const BlitRoutine blitPaletteTable[pixelFormatCount][2][2];
extern const StretchRoutine stretchPaletteTable[pixelFormatCount][2][2];
// [target format][mirrored]: 8-bit sources through paletteShades; index 0
// is never drawn.
extern const BlitRoutine blitShadedTable[pixelFormatCount][2];
extern const StretchRoutine stretchShadedTable[pixelFormatCount][2];
// [transparent][mirrored]: pixelFormat888 and pixelFormatRGBA hold the same
// channels with red and blue exchanged, so each draws on the other.
extern const BlitRoutine blitSwapTable[2][2];
extern const StretchRoutine stretchSwapTable[2][2];
extern const StretchRoutine filterSwapTable[2][2];

// What blending reads of the surface drawn on.
struct BlendInputs {
  ColorAlpha foreground;  // the colour of glyph masks
  AlphaWriteMode alphaWrite;
  // 555 colour to index of an 8-bit target's palette; null matches each
  // colour against the target's palette.
  const byte* rgbLookup;
};

// Alpha-carrying sources, unmirrored, onto targets of every format that
// stores colours (8-bit, 444, 555, 565, 888, RGBA), each addressed at its
// own pixel size. A pixelFormatAlpha source of Blit is a glyph mask of one
// byte a pixel, rows `stride` bytes apart, painted in the foreground.
void BlendBlit(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
               const BlendInputs& inputs);
void BlendStretch(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                  int sw, int sh, const BlendInputs& inputs);
void BlendFilter(const Bitmap* src, Bitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                 int sw, int sh, const BlendInputs& inputs);

}  // namespace ovrin::gfx::drivers

