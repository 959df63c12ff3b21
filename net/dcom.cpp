#include "net/dcom.h"
#include "com/runtimeFiles.h"

void RegisterModule_dcom(ovrin::com::Module*) {}

void UnregisterModule_dcom(ovrin::com::Module*) {}
