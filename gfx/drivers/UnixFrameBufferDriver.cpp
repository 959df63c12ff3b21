// This file's classes exist on other platforms only; on Windows it registers nothing.
#include "com/runtimeFiles.h"
#include "gfx/drivers/UnixFrameBufferDriver.h"

void RegisterModule_UnixFrameBufferDriver(ovrin::com::Module*) {}

void UnregisterModule_UnixFrameBufferDriver(ovrin::com::Module*) {}
