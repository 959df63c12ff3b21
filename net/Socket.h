#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Socket(ovrin::com::Module* module);
void UnregisterModule_Socket(ovrin::com::Module* module);
