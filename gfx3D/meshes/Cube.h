#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Cube(ovrin::com::Module* module);
void UnregisterModule_Cube(ovrin::com::Module* module);
