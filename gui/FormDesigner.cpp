#include "gui/FormDesigner.h"
#include "com/runtimeFiles.h"

#include "com/instance.h"

namespace ovrin::gui {

com::Class* class_FormDesigner;

}  // namespace ovrin::gui

using namespace ovrin::com;

void RegisterModule_FormDesigner(Module* module) {
  DeclareClass(&ovrin::gui::class_FormDesigner, normalClass, "ovrin::gui::FormDesigner",
               "ovrin::com::ClassDesignerBase", 0, 0, nullptr, nullptr, module);
}

void UnregisterModule_FormDesigner(Module* module) {
  if (BelongsToProgram(module)) ovrin::gui::class_FormDesigner = nullptr;
}
