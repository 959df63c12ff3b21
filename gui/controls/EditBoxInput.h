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

// The Edit menu's search commands over the settings all boxes share.
void DeclareCommandImports(com::Module* module);
void ForgetCommandImports(com::Module* module);
void OpenFind(EditBox* box);
void OpenReplace(EditBox* box);
void OpenGoTo(EditBox* box);
// F3 and Shift+F3: the last search again, or the find dialog when there was none.
void FindAgain(EditBox* box, bool up);

}  // namespace editBoxPrivate

}  // namespace ovrin::gui::controls
