#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Matrix(ovrin::com::Module* module);
void UnregisterModule_Matrix(ovrin::com::Module* module);
