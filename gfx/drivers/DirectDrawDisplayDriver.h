#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_DirectDrawDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_DirectDrawDisplayDriver(ovrin::com::Module* module);
