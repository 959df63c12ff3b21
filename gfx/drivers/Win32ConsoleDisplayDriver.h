#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module* module);
