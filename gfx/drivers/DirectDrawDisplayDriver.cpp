#include "gfx/drivers/DirectDrawDisplayDriver.h"
#include "com/runtimeFiles.h"

void RegisterModule_DirectDrawDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_DirectDrawDisplayDriver(ovrin::com::Module*) {}
