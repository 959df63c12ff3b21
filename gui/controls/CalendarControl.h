#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_CalendarControl(ovrin::com::Module* module);
void UnregisterModule_CalendarControl(ovrin::com::Module* module);
