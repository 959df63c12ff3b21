#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Resource(ovrin::com::Module* module);
void UnregisterModule_Resource(ovrin::com::Module* module);
