#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Key(ovrin::com::Module* module);
void UnregisterModule_Key(ovrin::com::Module* module);
