#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_HTTPFile(ovrin::com::Module* module);
void UnregisterModule_HTTPFile(ovrin::com::Module* module);
void CreateModuleInstances_HTTPFile();
void DestroyModuleInstances_HTTPFile();
