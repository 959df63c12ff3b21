#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_network(ovrin::com::Module* module);
void UnregisterModule_network(ovrin::com::Module* module);
