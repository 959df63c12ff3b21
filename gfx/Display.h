#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Display(ovrin::com::Module* module);
void UnregisterModule_Display(ovrin::com::Module* module);
void CreateModuleInstances_Display();
void DestroyModuleInstances_Display();
