#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_LFBDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_LFBDisplayDriver(ovrin::com::Module* module);
void CreateModuleInstances_LFBDisplayDriver();
void DestroyModuleInstances_LFBDisplayDriver();
