#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_FileMonitor(ovrin::com::Module* module);
void UnregisterModule_FileMonitor(ovrin::com::Module* module);
