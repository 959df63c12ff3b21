#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ClipBoard(ovrin::com::Module* module);
void UnregisterModule_ClipBoard(ovrin::com::Module* module);
