// The generic display and editing of values: the bodies of the root type's
// OnDisplay, OnEdit and OnSaveEdit, which every registered type takes unless
// it draws or edits its values in a way of its own.
#pragma once

#include "com/forward.h"
#include "gui/forward.h"

namespace ovrin::gui {

// The editor of an enumeration value: a drop box of the enumeration's values,
// filling `dataBox`, with the stored value current; a pick goes to the box's
// SetData at once.
Window* Enum_OnEdit(com::Class* type, int* value, Window* dataBox, Window* master, int x, int y,
                    int w, int h, void* userData);

// The generic editor: an edit box filling the data box, showing the value's
// text as `type` gives it (an enumeration's drop box for an enumeration).
// Value editors with buttons of their own build on it.
Window* Root_OnEdit(com::Class* type, void* value, controls::DataBox* dataBox,
                    controls::DataBox* master, int x, int y, int w, int h, void* userData);

}  // namespace ovrin::gui
