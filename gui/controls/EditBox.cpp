#include "gui/controls/EditBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_EditBox(ovrin::com::Module*) {}

void UnregisterModule_EditBox(ovrin::com::Module*) {}

void CreateModuleInstances_EditBox() {}

void DestroyModuleInstances_EditBox() {}
