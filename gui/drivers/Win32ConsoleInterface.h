#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Win32ConsoleInterface(ovrin::com::Module* module);
void UnregisterModule_Win32ConsoleInterface(ovrin::com::Module* module);
