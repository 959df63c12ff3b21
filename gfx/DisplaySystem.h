#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_DisplaySystem(ovrin::com::Module* module);
void UnregisterModule_DisplaySystem(ovrin::com::Module* module);
