#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_UnixFrameBufferDriver(ovrin::com::Module* module);
void UnregisterModule_UnixFrameBufferDriver(ovrin::com::Module* module);
