#include "net/NetworkClientFile.h"

void RegisterModule_NetworkClientFile(ovrin::com::Module*) {}

void UnregisterModule_NetworkClientFile(ovrin::com::Module*) {}
