#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Archive(ovrin::com::Module* module);
void UnregisterModule_Archive(ovrin::com::Module* module);
