#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_EditBox(ovrin::com::Module* module);
void UnregisterModule_EditBox(ovrin::com::Module* module);
void CreateModuleInstances_EditBox();
void DestroyModuleInstances_EditBox();
