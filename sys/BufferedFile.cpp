#include "sys/BufferedFile.h"

void RegisterModule_BufferedFile(ovrin::com::Module*) {}

void UnregisterModule_BufferedFile(ovrin::com::Module*) {}
