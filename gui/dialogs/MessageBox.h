#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_MessageBox(ovrin::com::Module* module);
void UnregisterModule_MessageBox(ovrin::com::Module* module);
