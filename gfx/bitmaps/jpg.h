#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_jpg(ovrin::com::Module* module);
void UnregisterModule_jpg(ovrin::com::Module* module);
