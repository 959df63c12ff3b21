#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_gif(ovrin::com::Module* module);
void UnregisterModule_gif(ovrin::com::Module* module);
