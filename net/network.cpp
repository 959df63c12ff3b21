#include "net/network.h"
#include "com/runtimeFiles.h"

void RegisterModule_network(ovrin::com::Module*) {}

void UnregisterModule_network(ovrin::com::Module*) {}
