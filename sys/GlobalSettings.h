#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_GlobalSettings(ovrin::com::Module* module);
void UnregisterModule_GlobalSettings(ovrin::com::Module* module);
