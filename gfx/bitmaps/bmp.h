#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_bmp(ovrin::com::Module* module);
void UnregisterModule_bmp(ovrin::com::Module* module);
