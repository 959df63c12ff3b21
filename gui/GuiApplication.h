#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_GuiApplication(ovrin::com::Module* module);
void UnregisterModule_GuiApplication(ovrin::com::Module* module);
