/*
 * Draws one value through the operations of its type and lays the type's own editor over it for
 * changes. Creating the box builds the editor, key presses go to it, and Enter runs Save, which
 * stores the edit in the value area, rebuilds the editor from the stored value and then tells the
 * master. SetData is the other way in: it replaces the value directly through StoreValue. The free
 * functions at the end of the namespace decide whether a value is a kept pointer or lies in the
 * area itself, and the drawing, storing and editing code relies on that choice.
 */
#include "gui/controls/DataBox.h"

#include <cstring>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/Key.h"
#include "sys/String.h"

namespace ovrin::gui::controls {

com::Class* class_DataBox;

#define OVRIN_DEFINE_DATA_BOX_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> dataBox_##name;
OVRIN_DATA_BOX_METHODS(OVRIN_DEFINE_DATA_BOX_SLOT)
#undef OVRIN_DEFINE_DATA_BOX_SLOT

namespace {

DataBox* AsDataBox(Window* window) { return static_cast<DataBox*>(window); }

// The box's notifications go to its master without the box itself.
bool TellModified(DataBox* box) {
  Window* master = box->GetMaster();
  // Without a master there is nobody to object, so the answer is true.
  return master ? dataBox_NotifyModified.Entry(box->_vTbl)(master) : true;
}

bool TellChanged(DataBox* box, bool closingDropDown) {
  Window* master = box->GetMaster();
  return master ? dataBox_NotifyChanged.Entry(box->_vTbl)(master, closingDropDown) : true;
}

// Does nothing until the box has both a type and a value area. The editor is not rebuilt here;
// Refresh does that.
void DataBox_SetData(DataBox* box, void* newData, bool closingDropDown) {
  com::Class* type = box->type;
  if (!type || !box->data) return;
  StoreValue(type, box->data, newData);
  TellChanged(box, closingDropDown);
}

bool DataBox_OnPostCreate(Window* window) {
  DataBox* box = AsDataBox(window);
  if (!box->type || box->readOnly) return true;
  // The editor is given the whole client area. A type may build none, so each use of `editor`
  // tests it for null.
  box->editor = com::DataType{box->type}.OnEdit(box->Value(), box, box, 0, 0, box->clientSize.w,
                                                 box->clientSize.h, nullptr);
  if (Window* editor = box->editor) {
    editor->SetBackground(box->GetBackground());
    editor->SetForeground(box->GetForeground());
  }
  return true;
}

// Forgets the editor, so that a later key or move does not reach a window that has gone.
void DataBox_OnDestroy(Window* window) { AsDataBox(window)->editor = nullptr; }

void DataBox_OnPosition(Window* window, int, int, int, int) {
  if (Window* editor = AsDataBox(window)->editor)
    window_OnPosition(editor, editor->position.x, editor->position.y, editor->size.w,
                      editor->size.h);
}

void DataBox_OnRedraw(Window* window, gfx::Surface* surface) {
  DataBox* box = AsDataBox(window);
  if (!box->type) return;
  // Text starts 3 pixels in, and no display flags are passed, so the value is drawn as neither
  // selected nor active.
  com::DataType{box->type}.OnDisplay(box->Value(), surface, 3, 0, box->clientSize.w,
                                     box->fieldData, box->type->defaultAlignment, 0);
}

bool DataBox_OnKeyHit(Window* window, uint key, com::unichar ch) {
  Window* editor = AsDataBox(window)->editor;
  return editor ? window_OnKeyHit(editor, key, ch) : true;
}

}  // namespace

bool HoldsObjects(const com::Class* type) {
  return type && (type->type == com::normalClass || type->type == com::noHeadClass);
}

// A missing type or a size of zero or less gives 4, so the copy in StoreValue has some length to
// work on.
int ValueSize(const com::Class* type) { return type && type->size > 0 ? type->size : 4; }

void StoreValue(com::Class* type, void* area, const void* newData) {
  com::DataType operations{type};
  if (HoldsObjects(type)) {
    void* old = *static_cast<void**>(area);
    // Storing the pointer already held must not free it, or the area would keep a dead object.
    if (old && old != newData) operations.OnFree(old);
    *static_cast<const void**>(area) = newData;
    return;
  }
  int size = ValueSize(type);
  void* copy = com::oSystem_New0(uint(size));
  // With no memory for the copy, the old value stays as it was.
  if (!copy) return;
  operations.OnCopy(copy, newData);
  operations.OnFree(area);
  // The bytes move into the area together with whatever OnCopy made for them, so only the block is
  // deleted afterwards, without OnFree.
  memcpy(area, copy, size_t(size));
  com::oSystem_Delete(copy);
}

const char* ValueText(com::Class* type, const void* value, char* scratch, void* fieldData) {
  scratch[0] = 0;
  bool32 needClass = false;
  char* text = com::DataType{type}.OnGetString(value, scratch, fieldData, &needClass);
  if (text == scratch) {
    scratch[com::dataStringSize - 1] = 0;
    sys::DropPartialCharacter(scratch);
  }
  return text;
}

void* DataBox::Value() const {
  if (!data) return nullptr;
  return HoldsObjects(type) ? *static_cast<void**>(data) : data;
}

void DataBox::Modified() { TellModified(this); }

void DataBox::Refresh() {
  if (!created) return;
  if (Window* old = editor) {
    // The pointer is cleared before Destroy, so code that runs during the destruction finds no
    // editor. The post-create slot then builds a new one from the stored value.
    editor = nullptr;
    old->Destroy(0);
  }
  window_OnPostCreate(this);
}

bool DataBox::Save() {
  if (!editor || !type) return false;
  // The area itself is passed and not Value(), so for an object type OnSaveEdit receives the place
  // where the pointer is kept. If the type refuses, the editor stays as it is.
  if (!com::DataType{type}.OnSaveEdit(data, editor, nullptr)) return false;
  // Rebuilding comes before the notification, so the master finds the box already showing the
  // stored value.
  Refresh();
  TellChanged(this, false);
  return true;
}

bool DataBox_OnKeyDown(Window* window, uint key, com::unichar ch) {
  DataBox* box = AsDataBox(window);
  uint folded = FoldKey(key);
  if (folded == KeyValue(KeyCode::enter)) {
    box->Save();
    // Enter is answered with false even when Save stored nothing.
    return false;
  }
  if (folded == KeyValue(KeyCode::escape)) {
    box->Refresh();
    return true;
  }
  return box->editor ? window_OnKeyDown(box->editor, key, ch) : true;
}

}  // namespace ovrin::gui::controls

using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define OVRIN_IMPORT_DATA_BOX_SLOT(name, declaration, ...) \
  ImportSlot(&dataBox_##name, "ovrin::gui::controls::DataBox", #name),
const ImportDecl dataBoxImports[] = {OVRIN_DATA_BOX_METHODS(OVRIN_IMPORT_DATA_BOX_SLOT)};
#undef OVRIN_IMPORT_DATA_BOX_SLOT

}  // namespace

void RegisterModule_DataBox(Module* module) {
  ClassRegistration box = DeclareClass<DataBox, Window>(
      &class_DataBox, "ovrin::gui::controls::DataBox", "ovrin::gui::CommonControl", module);
  if (!box.cls) return;
  DataBoxBodies slots;
  slots.SetData = DataBox_SetData;
  box.DeclareSlots(slots);
  WindowBodies bodies;
  bodies.OnPostCreate = DataBox_OnPostCreate;
  bodies.OnDestroy = DataBox_OnDestroy;
  bodies.OnPosition = DataBox_OnPosition;
  bodies.OnRedraw = DataBox_OnRedraw;
  bodies.OnKeyDown = DataBox_OnKeyDown;
  bodies.OnKeyHit = DataBox_OnKeyHit;
  box.Fill(bodies);
  box.Method("Modified", "void Modified(void)", MethodThunk<&DataBox::Modified>::Call);
  box.Method("Refresh", "void Refresh(void)", MethodThunk<&DataBox::Refresh>::Call);
  box.Method("Save", "bool Save(void)", MethodThunk<&DataBox::Save>::Call);
  AddDataMembers(box.cls, {
                              OVRIN_MEMBER(DataBox, type, "ovrin::com::Class"),
                              OVRIN_MEMBER(DataBox, data, "void *"),
                              OVRIN_MEMBER(DataBox, fieldData, "void *"),
                              OVRIN_MEMBER(DataBox, editor, "ovrin::gui::Window"),
                              OVRIN_MEMBER(DataBox, readOnly, "bool"),
                          });
  oClass_SetProperty(box.cls, "icon", ToClassValue("<:ovrin>controls/databox.png"));
  DeclareImports(module, dataBoxImports);
}

void UnregisterModule_DataBox(Module* module) {
  ForgetImports(module, dataBoxImports);
  if (BelongsToProgram(module)) class_DataBox = nullptr;
}
