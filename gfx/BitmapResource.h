#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_BitmapResource(ovrin::com::Module* module);
void UnregisterModule_BitmapResource(ovrin::com::Module* module);
void CreateModuleInstances_BitmapResource();
void DestroyModuleInstances_BitmapResource();
