#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Skin(ovrin::com::Module* module);
void UnregisterModule_Skin(ovrin::com::Module* module);
