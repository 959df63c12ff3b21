#include "gfx/drivers/OpenGLDisplayDriver.h"
#include "com/runtimeFiles.h"

void RegisterModule_OpenGLDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_OpenGLDisplayDriver(ovrin::com::Module*) {}
