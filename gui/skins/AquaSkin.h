#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_AquaSkin(ovrin::com::Module* module);
void UnregisterModule_AquaSkin(ovrin::com::Module* module);
void CreateModuleInstances_AquaSkin();
void DestroyModuleInstances_AquaSkin();
