#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_TerminalInterface(ovrin::com::Module* module);
void UnregisterModule_TerminalInterface(ovrin::com::Module* module);
