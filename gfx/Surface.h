#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Surface(ovrin::com::Module* module);
void UnregisterModule_Surface(ovrin::com::Module* module);
