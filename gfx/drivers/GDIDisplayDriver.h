#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_GDIDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_GDIDisplayDriver(ovrin::com::Module* module);
