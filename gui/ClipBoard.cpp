#include "gui/ClipBoard.h"

void RegisterModule_ClipBoard(ovrin::com::Module*) {}

void UnregisterModule_ClipBoard(ovrin::com::Module*) {}
