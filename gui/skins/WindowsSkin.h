#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_WindowsSkin(ovrin::com::Module* module);
void UnregisterModule_WindowsSkin(ovrin::com::Module* module);
