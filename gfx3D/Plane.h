#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Plane(ovrin::com::Module* module);
void UnregisterModule_Plane(ovrin::com::Module* module);
