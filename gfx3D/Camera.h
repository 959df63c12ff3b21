#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Camera(ovrin::com::Module* module);
void UnregisterModule_Camera(ovrin::com::Module* module);
