#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_FormDesigner(ovrin::com::Module* module);
void UnregisterModule_FormDesigner(ovrin::com::Module* module);
