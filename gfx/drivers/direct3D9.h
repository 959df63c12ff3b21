#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_direct3D9(ovrin::com::Module* module);
void UnregisterModule_direct3D9(ovrin::com::Module* module);
