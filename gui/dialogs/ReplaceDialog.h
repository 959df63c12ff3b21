#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ReplaceDialog(ovrin::com::Module* module);
void UnregisterModule_ReplaceDialog(ovrin::com::Module* module);
