#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_png(ovrin::com::Module* module);
void UnregisterModule_png(ovrin::com::Module* module);
