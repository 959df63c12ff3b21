// The platform interface inside a Windows console: the whole screen buffer
// is the desktop, one character cell counting as 8 x 16 pixels of the window
// tree. There are no native windows per top-level window: the console
// display driver draws them all into the console, and keys and the mouse
// arrive as the console's input records.
#pragma once

#include "com/instance.h"

namespace ovrin::gui::drivers {

extern com::Class* class_Win32ConsoleInterface;

}  // namespace ovrin::gui::drivers
