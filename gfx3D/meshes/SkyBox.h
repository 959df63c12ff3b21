#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_SkyBox(ovrin::com::Module* module);
void UnregisterModule_SkyBox(ovrin::com::Module* module);
