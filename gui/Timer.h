#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Timer(ovrin::com::Module* module);
void UnregisterModule_Timer(ovrin::com::Module* module);
