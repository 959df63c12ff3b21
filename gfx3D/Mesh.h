#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Mesh(ovrin::com::Module* module);
void UnregisterModule_Mesh(ovrin::com::Module* module);
