// Mouse routing: a root's pointer events go to the capturing window or the
// deepest enabled window under the pointer that no modal window blocks;
// presses activate, a press on a caption or border (or an Alt-press) starts
// moving or resizing, and the window under the pointer hears OnMouseOver and
// OnMouseLeave.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gui/PlatformEntry.h"
#include "gui/forward.h"

namespace ovrin::gui {

// MouseMessage and FindModalBlocker, the platform's doors, are in gui/PlatformEntry.h.
// The deepest window of W's subtree under (x, y), desktop coordinates.
Window* FindWindowAt(Window* window, int x, int y, bool excludeClickThrough, bool includeDisabled,
                     Window* skip);
// Ends the move or resize of `window`, when it is the one being dragged.
void EndMoveSize(Window* window);
// Starts moving (or resizing by the bottom-right corner) a framed window from
// the keyboard: the pointer goes to the corner and the window follows it.
void StartKeyboardMoveSize(Window* window, bool resize);
// An arrow key while `receiver` is being moved or resized: one step (a
// character cell in text mode) through the pointer; true when consumed.
bool StepKeyboardMoveSize(Window* receiver, uint key);
// Routes a move at the platform's pointer on the window's top-level root, so
// that hover and the pointer shape follow a change under a still pointer;
// nothing while a window is dragged unless `force`. Asked for while an event
// is routed, it runs once that event is through.
void SynthesizeMouseMove(Window* window, bool force);
// Shows the pointer shape for where the pointer is on the root.
void RefreshPointerShape(Window* root);
// A window being torn down stops being moved, scrolled or capturing, and the
// window under the pointer on its root is found again.
void EndPointerUse(Window* window);
// Lets the pointer go anywhere again.
void FreeMouseRange();

// Window's own answers to the skin's frame hooks: a window no skin frames
// has no caption to move it by and no edge to resize it by.
bool NoMovingArea(Window* window, int x, int y, int w, int h);
bool NoResizingArea(Window* window, int x, int y, int w, int h, bool32* resizeX, bool32* resizeY,
                    bool32* resizeEndX, bool32* resizeEndY);

// Registers Window's routing methods (MouseMessage, the capture, the pointer's
// range and position, the keyboard move and size commands).
void RegisterMouseRouting(com::Class* window);

// The system menu's Move and Size: the keyboard-driven move or resize.
bool MenuWindowMove(Window* window, controls::MenuItem* selection, uint mods);
bool MenuWindowSize(Window* window, controls::MenuItem* selection, uint mods);

}  // namespace ovrin::gui
