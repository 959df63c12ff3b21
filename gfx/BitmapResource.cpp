#include "gfx/BitmapResource.h"
#include "com/runtimeFiles.h"

void RegisterModule_BitmapResource(ovrin::com::Module*) {}

void UnregisterModule_BitmapResource(ovrin::com::Module*) {}

void CreateModuleInstances_BitmapResource() {}

void DestroyModuleInstances_BitmapResource() {}
