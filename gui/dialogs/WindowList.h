#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_WindowList(ovrin::com::Module* module);
void UnregisterModule_WindowList(ovrin::com::Module* module);
