#include "gui/controls/ColorPicker.h"

void RegisterModule_ColorPicker(ovrin::com::Module*) {}

void UnregisterModule_ColorPicker(ovrin::com::Module*) {}
