// The "Windows" skin: flat grey frames with raised bevels, a caption bar in a
// two-colour gradient, 15 x 15 frame buttons, a 25-pixel menu-bar band, an
// 18-pixel status-bar band and 16-pixel scroll bars. The class-level
// provider answers fonts, images and bar sizes; its Window companion gives
// every window class the frame geometry and drawing below.
#pragma once

#include "gfx/forward.h"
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

}  // namespace ovrin::gui::skins
