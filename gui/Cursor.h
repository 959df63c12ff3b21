// Pointer shapes. The application owns one Cursor per SystemCursor value;
// windows refer to them through their `cursor` property, and the platform
// shows the `systemCursor` shape.
#pragma once

#include "com/instance.h"
#include "gfx/forward.h"

namespace ovrin::gui {

enum SystemCursor : int32_t {
  arrow = 0,
  iBeam = 1,
  cross = 2,
  moving = 3,
  sizeNESW = 4,
  sizeNS = 5,
  sizeNWSE = 6,
  sizeWE = 7,
  hand = 8
};

struct Cursor : com::Instance {
  Cursor* prev;  // guiApp->customCursors
  Cursor* next;
  gfx::Bitmap* bitmap;  // drawn instead of a system pointer in full-screen mode
  SystemCursor systemCursor;

  void SetSystemCursor(SystemCursor value);
  // An image of the program's own for the pointer, with its hot spot. This
  // system draws only the platform's shapes: the cursor stays as it is and
  // the answer is false.
  bool Load(const char* name, int hotSpotX, int hotSpotY, byte* paletteShades);
};

OVRIN_ASSERT_LAYOUT(offsetof(Cursor, bitmap) == 20 && sizeof(Cursor) == 28,
                    "Cursor is the header plus its fields in registered order");

extern com::Class* class_Cursor;

}  // namespace ovrin::gui

