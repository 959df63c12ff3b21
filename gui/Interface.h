#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Interface(ovrin::com::Module* module);
void UnregisterModule_Interface(ovrin::com::Module* module);
