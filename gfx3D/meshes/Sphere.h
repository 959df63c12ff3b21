#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Sphere(ovrin::com::Module* module);
void UnregisterModule_Sphere(ovrin::com::Module* module);
