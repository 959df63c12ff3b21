#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_File(ovrin::com::Module* module);
void UnregisterModule_File(ovrin::com::Module* module);
void CreateModuleInstances_File();
void DestroyModuleInstances_File();
