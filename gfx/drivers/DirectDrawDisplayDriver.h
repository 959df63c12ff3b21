// The display driver "DirectDraw": the software driver draws straight into
// a DirectDraw system-memory surface, locked for the whole of a render
// lock, and Update blits it onto the primary surface through a clipper
// bound to the window. Windows draws the text on the surface's device
// context; nearly everything else goes to the software driver's table.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <ddraw.h>

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/drivers/LFBDisplayDriver.h"

namespace ovrin::gfx::drivers {

// A display's driverData. While the off-screen surface is locked the frame
// buffer's pixels are the locked memory; otherwise it has none.
struct DDrawDisplay : LFBDisplay {
  IDirectDrawSurface* primary;
  IDirectDrawSurface* offscreen;  // drawn into
  IDirectDrawPalette* ddPalette;  // 8-bit displays, from the first SetPalette
  DDSURFACEDESC primaryDesc;
  DDSURFACEDESC desc;  // after a lock: the pitch, the pixels and their format
  IDirectDraw* ddraw;
  HDC hdc;  // the off-screen surface's, while Windows draws text on it
};

OVRIN_ASSERT_LAYOUT(sizeof(DDSURFACEDESC) == 108 &&
                        offsetof(DDrawDisplay, primary) == sizeof(LFBDisplay) &&
                        offsetof(DDrawDisplay, primaryDesc) == sizeof(LFBDisplay) + 12 &&
                        offsetof(DDrawDisplay, ddraw) == sizeof(LFBDisplay) + 228 &&
                        sizeof(DDrawDisplay) == sizeof(LFBDisplay) + 236,
                    "DDrawDisplay is LFBDisplay plus seven fields in order");

// The frame-buffer format of a surface's pixel format; false for depths
// the software driver does not draw.
bool PixelFormatOfSurface(const DDPIXELFORMAT& format, PixelFormat* result);

extern com::Class* class_DirectDrawDisplayDriver;

}  // namespace ovrin::gfx::drivers

