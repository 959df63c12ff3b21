#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Anchor(ovrin::com::Module* module);
void UnregisterModule_Anchor(ovrin::com::Module* module);
