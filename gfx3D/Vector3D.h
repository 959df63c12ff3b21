#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Vector3D(ovrin::com::Module* module);
void UnregisterModule_Vector3D(ovrin::com::Module* module);
