#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Quaternion(ovrin::com::Module* module);
void UnregisterModule_Quaternion(ovrin::com::Module* module);
