#include "gfx/drivers/OpenGLDisplayDriver.h"

void RegisterModule_OpenGLDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_OpenGLDisplayDriver(ovrin::com::Module*) {}
