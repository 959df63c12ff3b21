#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_LFBConverters(ovrin::com::Module* module);
void UnregisterModule_LFBConverters(ovrin::com::Module* module);
