#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_ColorPicker(ovrin::com::Module* module);
void UnregisterModule_ColorPicker(ovrin::com::Module* module);
