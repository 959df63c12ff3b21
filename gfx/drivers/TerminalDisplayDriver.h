#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_TerminalDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_TerminalDisplayDriver(ovrin::com::Module* module);
