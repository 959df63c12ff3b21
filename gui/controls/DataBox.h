#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_DataBox(ovrin::com::Module* module);
void UnregisterModule_DataBox(ovrin::com::Module* module);
