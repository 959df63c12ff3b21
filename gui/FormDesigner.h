// The designer class of windows, named by the window class's designerClass.
// It derives from the runtime's ClassDesignerBase, whose slots follow the
// window's, so a designing environment finds it for any window.
#pragma once

#include "com/forward.h"

namespace ovrin::gui {

extern com::Class* class_FormDesigner;

}  // namespace ovrin::gui

