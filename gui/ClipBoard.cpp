#include "gui/ClipBoard.h"
#include "com/runtimeFiles.h"

void RegisterModule_ClipBoard(ovrin::com::Module*) {}

void UnregisterModule_ClipBoard(ovrin::com::Module*) {}
