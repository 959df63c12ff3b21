#include "sys/File.h"

void RegisterModule_File(ovrin::com::Module*) {}

void UnregisterModule_File(ovrin::com::Module*) {}

void CreateModuleInstances_File() {}

void DestroyModuleInstances_File() {}
