#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Service(ovrin::com::Module* module);
void UnregisterModule_Service(ovrin::com::Module* module);
