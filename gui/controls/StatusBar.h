#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_StatusBar(ovrin::com::Module* module);
void UnregisterModule_StatusBar(ovrin::com::Module* module);
