#include "net/HTTPFile.h"
#include "com/runtimeFiles.h"

void RegisterModule_HTTPFile(ovrin::com::Module*) {}

void UnregisterModule_HTTPFile(ovrin::com::Module*) {}

void CreateModuleInstances_HTTPFile() {}

void DestroyModuleInstances_HTTPFile() {}
