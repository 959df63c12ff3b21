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

// The Edit menu, kept in the box's own menu, and its items following the box.
void DeclareMenuImports(com::Module* module);
void ForgetMenuImports(com::Module* module);
void BuildEditMenu(EditBox* box);
void ReleaseMenus(EditBox* box);
void FollowReadOnly(EditBox* box);
void FollowUseTab(EditBox* box);
// The useTab property's setter, which the "Insert Tabs" item runs too.
void SetUseTab(EditBox* box, bool32 value);
// The right button's menu at a client point of the box.
void OpenContextMenu(EditBox* box, int x, int y);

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
