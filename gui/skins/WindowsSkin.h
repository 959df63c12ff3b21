// The "Windows" skin: flat grey frames with raised bevels, a caption bar in a
// two-colour gradient, 15 x 15 frame buttons, a 25-pixel menu-bar band, an
// 18-pixel status-bar band and 16-pixel scroll bars. The class-level
// provider answers fonts, images and bar sizes; its Window companion gives
// every window class the frame geometry and drawing below.
#pragma once

#include "gfx/forward.h"
#include "gui/Skin.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui::skins {

// The companion's methods, on the window whose frame is concerned.
void WindowsSkin_GetDecorationsSize(Window* window, sys::MinMaxValue* w, sys::MinMaxValue* h);
void WindowsSkin_SetWindowMinimum(Window* window, sys::MinMaxValue* mw, sys::MinMaxValue* mh);
void WindowsSkin_SetWindowArea(Window* window, int* x, int* y, sys::MinMaxValue* w,
                               sys::MinMaxValue* h, sys::MinMaxValue* cw, sys::MinMaxValue* ch);
void WindowsSkin_ShowDecorations(Window* window, gfx::drivers::Font* captionFont,
                                 gfx::Surface* surface, char* name, bool active, bool moving);
bool WindowsSkin_IsMouseMoving(Window* window, int x, int y, int w, int h);
// Places the menu bar, the status bar and the frame buttons after a change
// of the window's size or state.
void WindowsSkin_UpdateNonClient(Window* window);
bool WindowsSkin_IsMouseResizing(Window* window, int x, int y, int w, int h, bool32* resizeX,
                                 bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY);

// The image of a pointer shape (a SystemCursor value) and its hot spot; null
// past the last shape.
const char* WindowsSkin_CursorsBitmaps(uint id, int* hotSpotX, int* hotSpotY, byte** paletteShades);

// ---- What the skins drawn like this one share ----

// A new resource of a frame-button image (a SkinBitmap value); null for
// another value.
gfx::BitmapResource* FrameImage(int which);
// A frame button 15 x 15, anchored by its top and right sides `right`
// pixels in, bevelled, showing its image and shown; anything but a button
// is left alone.
void PlaceFrameButton(Window* window, SkinBitmap image, int top, int right);
// The menu bar along the client area's top and the status bar along its
// bottom, `edge` pixels in from the frame; both hidden while minimized.
void PlaceMenuAndStatusBars(Window* window, int edge);
// The square between a window's two shown scroll bars.
void FillScrollBarCorner(Window* window, gfx::Surface* surface);

// An area of a frame that resizes the window from the sides it names.
struct ResizeArea {
  int x1, y1, x2, y2;
  bool resizeX, resizeY, resizeEndX, resizeEndY;
};

// Sets the flags of every area holding (x, y) (the caller clears them); true
// when one does.
bool HitResizeAreas(const ResizeArea* areas, int count, int x, int y, bool32* resizeX,
                    bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY);
// A new "Tahoma" font resource of the size in points.
gfx::FontResource* NewTahoma(float size, bool bold);

}  // namespace ovrin::gui::skins
