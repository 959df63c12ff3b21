#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Win32Interface(ovrin::com::Module* module);
void UnregisterModule_Win32Interface(ovrin::com::Module* module);
