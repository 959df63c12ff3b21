#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Window(ovrin::com::Module* module);
void UnregisterModule_Window(ovrin::com::Module* module);
