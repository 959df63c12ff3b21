#include "net/Socket.h"
#include "com/runtimeFiles.h"

void RegisterModule_Socket(ovrin::com::Module*) {}

void UnregisterModule_Socket(ovrin::com::Module*) {}
