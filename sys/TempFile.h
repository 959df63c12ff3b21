#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_TempFile(ovrin::com::Module* module);
void UnregisterModule_TempFile(ovrin::com::Module* module);
