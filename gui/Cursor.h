#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Cursor(ovrin::com::Module* module);
void UnregisterModule_Cursor(ovrin::com::Module* module);
