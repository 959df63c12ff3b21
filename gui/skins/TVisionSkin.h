#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_TVisionSkin(ovrin::com::Module* module);
void UnregisterModule_TVisionSkin(ovrin::com::Module* module);
