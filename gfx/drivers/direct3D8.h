#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_direct3D8(ovrin::com::Module* module);
void UnregisterModule_direct3D8(ovrin::com::Module* module);
