#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_X11Interface(ovrin::com::Module* module);
void UnregisterModule_X11Interface(ovrin::com::Module* module);
