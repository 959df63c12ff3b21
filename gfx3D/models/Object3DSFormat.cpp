#include "gfx3D/models/Object3DSFormat.h"
#include "com/runtimeFiles.h"

void RegisterModule_Object3DSFormat(ovrin::com::Module*) {}

void UnregisterModule_Object3DSFormat(ovrin::com::Module*) {}
