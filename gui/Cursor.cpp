#include "gui/Cursor.h"
#include "com/runtimeFiles.h"

void RegisterModule_Cursor(ovrin::com::Module*) {}

void UnregisterModule_Cursor(ovrin::com::Module*) {}
