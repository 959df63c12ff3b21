#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_FileDialog(ovrin::com::Module* module);
void UnregisterModule_FileDialog(ovrin::com::Module* module);
