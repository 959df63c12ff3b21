#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Picture(ovrin::com::Module* module);
void UnregisterModule_Picture(ovrin::com::Module* module);
