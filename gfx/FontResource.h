#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_FontResource(ovrin::com::Module* module);
void UnregisterModule_FontResource(ovrin::com::Module* module);
