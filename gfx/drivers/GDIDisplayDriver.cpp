#include "gfx/drivers/GDIDisplayDriver.h"
#include "com/runtimeFiles.h"

void RegisterModule_GDIDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_GDIDisplayDriver(ovrin::com::Module*) {}
