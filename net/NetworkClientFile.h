#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_NetworkClientFile(ovrin::com::Module* module);
void UnregisterModule_NetworkClientFile(ovrin::com::Module* module);
