#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_LFBBlitters(ovrin::com::Module* module);
void UnregisterModule_LFBBlitters(ovrin::com::Module* module);
