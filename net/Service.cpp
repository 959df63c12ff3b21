#include "net/Service.h"
#include "com/runtimeFiles.h"

void RegisterModule_Service(ovrin::com::Module*) {}

void UnregisterModule_Service(ovrin::com::Module*) {}
