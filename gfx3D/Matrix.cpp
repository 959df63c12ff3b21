#include "gfx3D/Matrix.h"

void RegisterModule_Matrix(ovrin::com::Module*) {}

void UnregisterModule_Matrix(ovrin::com::Module*) {}
