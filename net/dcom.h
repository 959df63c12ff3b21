#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_dcom(ovrin::com::Module* module);
void UnregisterModule_dcom(ovrin::com::Module* module);
