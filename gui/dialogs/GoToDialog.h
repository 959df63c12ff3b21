#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_GoToDialog(ovrin::com::Module* module);
void UnregisterModule_GoToDialog(ovrin::com::Module* module);
