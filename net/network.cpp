#include "net/network.h"

void RegisterModule_network(ovrin::com::Module*) {}

void UnregisterModule_network(ovrin::com::Module*) {}
