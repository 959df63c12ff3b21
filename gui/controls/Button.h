#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Button(ovrin::com::Module* module);
void UnregisterModule_Button(ovrin::com::Module* module);
