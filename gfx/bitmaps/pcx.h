#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_pcx(ovrin::com::Module* module);
void UnregisterModule_pcx(ovrin::com::Module* module);
