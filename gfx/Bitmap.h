#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Bitmap(ovrin::com::Module* module);
void UnregisterModule_Bitmap(ovrin::com::Module* module);
