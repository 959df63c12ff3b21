#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_FindDialog(ovrin::com::Module* module);
void UnregisterModule_FindDialog(ovrin::com::Module* module);
