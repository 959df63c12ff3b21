#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_DualPipe(ovrin::com::Module* module);
void UnregisterModule_DualPipe(ovrin::com::Module* module);
