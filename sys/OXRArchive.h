#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_OXRArchive(ovrin::com::Module* module);
void UnregisterModule_OXRArchive(ovrin::com::Module* module);
