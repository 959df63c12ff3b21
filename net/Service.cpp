#include "net/Service.h"

void RegisterModule_Service(ovrin::com::Module*) {}

void UnregisterModule_Service(ovrin::com::Module*) {}
