#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_BufferedFile(ovrin::com::Module* module);
void UnregisterModule_BufferedFile(ovrin::com::Module* module);
