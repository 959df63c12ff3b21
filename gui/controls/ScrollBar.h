#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ScrollBar(ovrin::com::Module* module);
void UnregisterModule_ScrollBar(ovrin::com::Module* module);
