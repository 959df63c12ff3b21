#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Color(ovrin::com::Module* module);
void UnregisterModule_Color(ovrin::com::Module* module);
