#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Desktop3D(ovrin::com::Module* module);
void UnregisterModule_Desktop3D(ovrin::com::Module* module);
