// Mouse routing: a root's pointer events go to the capturing window or the
// deepest enabled window under the pointer that no modal window blocks;
// presses activate, a press on a caption or border (or an Alt-press) starts
// moving or resizing, and the window under the pointer hears OnMouseOver and
// OnMouseLeave.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/forward.h"

namespace ovrin::gui {

// The deepest window of W's subtree under (x, y), desktop coordinates.
Window* FindWindowAt(Window* window, int x, int y, bool excludeClickThrough, bool includeDisabled,
                     Window* skip);
// The window that blocks input to `window` (a modal dialog it waits for), or null.
Window* FindModalBlocker(Window* window);
// Ends the move or resize of `window`, when it is the one being dragged.
void EndMoveSize(Window* window);

// Window's own answers to the skin's frame hooks: a window no skin frames
// has no caption to move it by and no edge to resize it by.
bool NoMovingArea(Window* window, int x, int y, int w, int h);
bool NoResizingArea(Window* window, int x, int y, int w, int h, bool32* resizeX, bool32* resizeY,
                    bool32* resizeEndX, bool32* resizeEndY);

// Registers Window's routing methods (MouseMessage, Capture, ReleaseCapture).
void RegisterMouseRouting(com::Class* window);

}  // namespace ovrin::gui
