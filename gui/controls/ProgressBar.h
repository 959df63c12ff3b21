#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ProgressBar(ovrin::com::Module* module);
void UnregisterModule_ProgressBar(ovrin::com::Module* module);
