#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Menu(ovrin::com::Module* module);
void UnregisterModule_Menu(ovrin::com::Module* module);
