#include "gfx/drivers/LFBDisplayDriver.h"
#include "com/runtimeFiles.h"

void RegisterModule_LFBDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_LFBDisplayDriver(ovrin::com::Module*) {}

void CreateModuleInstances_LFBDisplayDriver() {}

void DestroyModuleInstances_LFBDisplayDriver() {}
