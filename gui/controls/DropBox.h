#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_DropBox(ovrin::com::Module* module);
void UnregisterModule_DropBox(ovrin::com::Module* module);
