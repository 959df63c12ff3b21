#include "net/Socket.h"

void RegisterModule_Socket(ovrin::com::Module*) {}

void UnregisterModule_Socket(ovrin::com::Module*) {}
