// The platform interface on Windows' user interface: every top-level window
// of the window tree is one native popup window of one window class, and one
// window procedure hands the native messages to the window tree.
#pragma once

#include <cstdint>

#include "com/instance.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui::drivers {

extern com::Class* class_Win32Interface;

// The native window class of every root window.
inline constexpr wchar_t win32WindowClass[] = L"OVRIN Application";

// The virtual key that GetKeyState reads for a key code below 256: the
// US-layout key of that scan code, or of that extended code; 0 for none.
int VirtualKeyOf(uint code);

// What is left of a w x h screen beside a taskbar (its rectangle, right and
// bottom exclusive) standing along one of its edges, as (x, y, w, h) in a
// box's four fields; a null taskbar leaves the whole screen.
sys::Box WorkAreaBeside(int w, int h, const sys::Box* taskbar);

// Which event method a mouse message calls, and how.
struct MouseRoute {
  int vid;  // the slot of the window's event method; 0 for no mouse message
  bool activate;
  int thenVid;  // called after a double click that was not consumed, or 0
  bool thenActivate;
};
MouseRoute MouseRouteOf(uint message);

// The modifier bits of a mouse message: the keyboard's Shift, Ctrl and Alt
// and the buttons held in its wParam.
uint MouseModifiers(uintptr_t wParam);

// One key message as the window tree receives it.
struct KeyDelivery {
  int vid;  // OnKeyDown, OnKeyUp or OnKeyHit; 0 when nothing is delivered
  uint key;  // code and modifier bits
};
// Translates a key message with the character that belongs to it.
KeyDelivery TranslateKey(uint message, uintptr_t wParam, intptr_t lParam, uint character);

}  // namespace ovrin::gui::drivers
