#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Enumeration(ovrin::com::Module* module);
void UnregisterModule_Enumeration(ovrin::com::Module* module);
