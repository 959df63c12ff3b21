#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_rgb(ovrin::com::Module* module);
void UnregisterModule_rgb(ovrin::com::Module* module);
