#include "net/dcom.h"

void RegisterModule_dcom(ovrin::com::Module*) {}

void UnregisterModule_dcom(ovrin::com::Module*) {}
