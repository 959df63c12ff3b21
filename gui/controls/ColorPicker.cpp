#include "gui/controls/ColorPicker.h"
#include "com/runtimeFiles.h"

void RegisterModule_ColorPicker(ovrin::com::Module*) {}

void UnregisterModule_ColorPicker(ovrin::com::Module*) {}
