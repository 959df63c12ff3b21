// The designer class of windows, named by the window class's designerClass.
// It derives from the runtime's ClassDesignerBase, whose slots follow the
// window's, so a designing environment finds it for any window.
//
// A FormDesigner is a transparent window laid over the edited form: it draws
// the selected object's frame and handles, turns presses and drags into
// selecting, moving, resizing and re-parenting on an 8-pixel grid, drops the
// class picked in the host's tool box as a new control, deletes the selected
// control on Del and writes the code of a new form. What becomes of code,
// object records and the property sheet is the host's (DesignerBase).
#pragma once

#include <cstddef>

#include "com/forward.h"
#include "gui/Window.h"
#include "sys/units.h"

namespace ovrin::com {

// The designing environment: a window with the three fields the runtime
// registers after the window's own.
struct DesignerBase : gui::Window {
  Instance* classDesigner;  // the class designer in use
  char* objectClass;        // the tool-box class picked for placing; null for none
  bool32 isDragging;        // a class is being dragged from the tool box
};

OVRIN_ASSERT_LAYOUT(offsetof(DesignerBase, classDesigner) == sizeof(gui::Window) &&
                        sizeof(DesignerBase) == sizeof(gui::Window) + 12,
                    "DesignerBase's fields follow the window's in registered order");

}  // namespace ovrin::com

namespace ovrin::gui {

struct FormDesigner : Window {
  Window* selected;  // none of these is held
  Window* form;
  Window* dragging;  // null when no drag is under way
  IntPair dragStart;  // the press, in the designer's client coordinates
  int resizeX;        // -1 the left edge is dragged, 1 the right one, 0 neither
  int resizeY;        // -1 the top edge, 1 the bottom one, 0 neither
  sys::Size startSize;
  sys::Point startPosition;  // in startParent's client coordinates
  Window* startParent;

  static bool Construct(void* designer);
};

OVRIN_ASSERT_LAYOUT(offsetof(FormDesigner, selected) == sizeof(Window) &&
                        offsetof(FormDesigner, startParent) == sizeof(Window) + 44 &&
                        sizeof(FormDesigner) == sizeof(Window) + 48,
                    "FormDesigner's fields follow the window's in registered order");

// The class designer's eleven slots, in slot order after the window's, as
// (name, declaration, signature). The class-level ones receive their first
// argument where an instance slot receives the object; a Size travels by
// address.
#define OVRIN_CLASS_DESIGNER_SLOTS(M)                                                             \
  M(Reset, "void Reset(void)", void(Window*))                                                     \
  M(AddObject, "void AddObject(void)", void(Window*))                                             \
  M(SelectObject,                                                                                 \
    "void SelectObject(ovrin::com::ObjectInfo object, ovrin::com::Instance control)",             \
    void(Window*, com::ObjectInfo*, com::Instance*))                                              \
  M(ListToolBoxClasses, "void ListToolBoxClasses(ovrin::com::DesignerBase designer)",             \
    void(Window*, com::DesignerBase*))                                                            \
  M(PrepareTestObject,                                                                            \
    "void ::PrepareTestObject(ovrin::com::DesignerBase designer, ovrin::com::Instance test)",     \
    void(com::DesignerBase*, com::Instance*))                                                     \
  M(CreateObject,                                                                                 \
    "void ::CreateObject(ovrin::com::DesignerBase designer, ovrin::com::Instance instance, "      \
    "ovrin::com::ObjectInfo object, bool isClass, ovrin::com::Instance _class)",                  \
    void(com::DesignerBase*, com::Instance*, com::ObjectInfo*, bool, com::Instance*))             \
  M(PostCreateObject,                                                                             \
    "void ::PostCreateObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo object, "      \
    "bool isClass, ovrin::com::Instance _class)",                                                 \
    void(com::Instance*, com::ObjectInfo*, bool, com::Instance*))                                 \
  M(DroppedObject,                                                                                \
    "void ::DroppedObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo object, bool "    \
    "isClass, ovrin::com::Instance _class)",                                                      \
    void(com::Instance*, com::ObjectInfo*, bool, com::Instance*))                                 \
  M(DestroyObject, "void ::DestroyObject(ovrin::com::Instance object)", void(com::Instance*))     \
  M(FixProperty, "void ::FixProperty(ovrin::com::Property prop, ovrin::com::Instance object)",    \
    void(com::Property*, com::Instance*))                                                         \
  M(CreateNew, "void ::CreateNew(EditBox editBox, Size clientSize, char * name, char * inherit)", \
    void(controls::EditBox*, sys::Size*, char*, char*))

OVRIN_SLOT_BODIES(ClassDesignerBodies, OVRIN_CLASS_DESIGNER_SLOTS)

// The host's operations, in slot order after the window's, as the designer
// calls them and a designing environment fills them.
#define OVRIN_DESIGNER_HOST_SLOTS(M)                                                              \
  M(FindObject, "bool FindObject(ovrin::com::Instance * instance, char * string)",                \
    bool(com::DesignerBase*, com::Instance**, char*))                                             \
  M(RenameObject, "void RenameObject(ovrin::com::ObjectInfo object, char * name)",                \
    void(com::DesignerBase*, com::ObjectInfo*, char*))                                            \
  M(SelectObjectFromDesigner, "void SelectObjectFromDesigner(ovrin::com::ObjectInfo object)",     \
    void(com::DesignerBase*, com::ObjectInfo*))                                                   \
  M(CodeAddObject,                                                                                \
    "void CodeAddObject(ovrin::com::Instance instance, ovrin::com::ObjectInfo * object)",         \
    void(com::DesignerBase*, com::Instance*, com::ObjectInfo**))                                  \
  M(SheetAddObject, "void SheetAddObject(ovrin::com::ObjectInfo object)",                         \
    void(com::DesignerBase*, com::ObjectInfo*))                                                   \
  M(AddToolBoxClass, "void AddToolBoxClass(ovrin::com::Class _class)",                            \
    void(com::DesignerBase*, com::Class*))                                                        \
  M(AddDefaultMethod,                                                                             \
    "void AddDefaultMethod(ovrin::com::Instance instance, ovrin::com::Instance classInstance)",   \
    void(com::DesignerBase*, com::Instance*, com::Instance*))                                     \
  M(DeleteObject, "void DeleteObject(ovrin::com::ObjectInfo object)",                             \
    void(com::DesignerBase*, com::ObjectInfo*))                                                   \
  M(ObjectContainsCode, "bool ObjectContainsCode(ovrin::com::ObjectInfo object)",                 \
    bool(com::DesignerBase*, com::ObjectInfo*))                                                   \
  M(ModifyCode, "void ModifyCode(void)", void(com::DesignerBase*))                                \
  M(UpdateProperties, "void UpdateProperties(void)", void(com::DesignerBase*))

OVRIN_SLOT_BODIES(DesignerHostBodies, OVRIN_DESIGNER_HOST_SLOTS)

extern com::Class* class_FormDesigner;

// The designer's grid, in pixels.
constexpr int designGrid = 8;

// A drag distance cut toward zero to the grid (d - d % 8).
constexpr int GridDistance(int distance) { return distance - distance % designGrid; }

// The size a new form gets in a host whose client area is `clientSize`:
// 640 x 480, or less on a narrow host, never under 304 x 304.
sys::Size NewFormSize(sys::Size clientSize);

}  // namespace ovrin::gui
