#include "gui/FormDesigner.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gui {

com::Class* class_FormDesigner;

}  // namespace ovrin::gui

using namespace ovrin::com;

void RegisterModule_FormDesigner(Module* module) {
  DeclareInterface(&ovrin::gui::class_FormDesigner, "ovrin::gui::FormDesigner",
                   "ovrin::com::ClassDesignerBase", module);
}

void UnregisterModule_FormDesigner(Module* module) {
  if (BelongsToProgram(module)) ovrin::gui::class_FormDesigner = nullptr;
}
