// The display driver "Win32Console": text-mode displays shown in a Windows
// console as a grid of character cells, each 8 by 16 pixels of the
// display's coordinate space holding a character and an attribute (the
// foreground colour in bits 0-3, the background in bits 4-7). Drawing
// writes into the display's cell array; Update copies a rectangle of it to
// the console. Surfaces, colours and text measurement are the software
// driver's text mode; this driver draws only points, lines, areas and text.
#pragma once

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/drivers/LFBDisplayDriver.h"

namespace ovrin::gfx::drivers {

// A display's driverData. The display's `window` is the console's output
// handle.
struct CONDisplay : LFBDisplay {
  // (height / 16) rows of (width / 8) cells: exactly the grid Update hands
  // the console, so that nothing drawn or copied lies outside it.
  CHAR_INFO* cells;

  static void Destruct(void* record);
};

OVRIN_ASSERT_LAYOUT(sizeof(CHAR_INFO) == 4 && offsetof(CONDisplay, cells) == sizeof(LFBDisplay) &&
                        sizeof(CONDisplay) == sizeof(LFBDisplay) + 4,
                    "CONDisplay is LFBDisplay plus the cell array");

extern com::Class* class_Win32ConsoleDisplayDriver;

}  // namespace ovrin::gfx::drivers

