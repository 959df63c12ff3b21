#include "net/NetworkClientFile.h"
#include "com/runtimeFiles.h"

void RegisterModule_NetworkClientFile(ovrin::com::Module*) {}

void UnregisterModule_NetworkClientFile(ovrin::com::Module*) {}
