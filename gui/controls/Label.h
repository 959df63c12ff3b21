#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Label(ovrin::com::Module* module);
void UnregisterModule_Label(ovrin::com::Module* module);
