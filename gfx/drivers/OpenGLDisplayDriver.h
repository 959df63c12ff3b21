#pragma once

namespace ovrin::com {
struct Module;
}

void RegisterModule_OpenGLDisplayDriver(ovrin::com::Module* module);
void UnregisterModule_OpenGLDisplayDriver(ovrin::com::Module* module);
