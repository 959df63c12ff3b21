#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Object(ovrin::com::Module* module);
void UnregisterModule_Object(ovrin::com::Module* module);
