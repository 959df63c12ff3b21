#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_Object3DSFormat(ovrin::com::Module* module);
void UnregisterModule_Object3DSFormat(ovrin::com::Module* module);
