// The windowing layer's records, declared for headers that only point at them.
#pragma once

namespace ovrin::gui {

struct ClipBoard;
struct Cursor;
struct Extent;
struct Joystick;
struct SizeAnchor;
struct Timer;
struct Window;

namespace controls {
struct DataBox;
struct DataField;
struct DataRow;
struct EditBox;
struct ListBox;
struct Menu;
struct MenuItem;
struct PopupMenu;
}

}  // namespace ovrin::gui
