#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ListBox(ovrin::com::Module* module);
void UnregisterModule_ListBox(ovrin::com::Module* module);
