// The edit box as a control: its timer and menus, keys, mouse, clipboard
// and activation.
#pragma once

#include "com/forward.h"
#include "gui/controls/EditBox.h"

namespace ovrin::gui::controls {

void RegisterEditBoxStream(com::Module* module);

namespace editBoxPrivate {

bool ConstructInput(EditBox* box);
void DestructInput(EditBox* box);
void FillInputBodies(WindowBodies* bodies);

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
