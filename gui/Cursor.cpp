#include "gui/Cursor.h"

void RegisterModule_Cursor(ovrin::com::Module*) {}

void UnregisterModule_Cursor(ovrin::com::Module*) {}
