// The data box: shows one value of any registered type and hosts the editor
// that the type builds for it (the type's OnEdit). The value lives where
// `data` points (the owner's storage: a list cell, a variable); Save stores
// the editor's text back through the type's OnSaveEdit.
//
// It tells its master through two slots of its own table, called with the
// master as the object and no control argument, which an owner binds for
// one box alone (FillInstance with DataBoxBodies).
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/registration.h"
#include "gui/Window.h"
#include "gui/forward.h"

namespace ovrin::gui::controls {

struct DataBox : Window {
  com::Class* type;  // nothing is shown or edited while it is null
  void* data;        // the value area, or where an object's pointer is kept
  void* fieldData;   // the type's field data when drawing
  Window* editor;    // the type's editor, a child of the box; null when none
  bool32 readOnly;   // no editor is built

  // The value the type's operations take: the object, or the value area.
  void* Value() const;
  void Modified();
  void Refresh();
  bool Save();
};

OVRIN_ASSERT_LAYOUT(offsetof(DataBox, type) == sizeof(Window) &&
                        sizeof(DataBox) == sizeof(Window) + 20,
                    "DataBox is Window plus five 32-bit members in registered order");

// The slots DataBox adds after Window's, in slot order.
#define OVRIN_DATA_BOX_METHODS(M)                                                         \
  M(SetData, "void SetData(void * newData, bool closingDropDown)", void(DataBox*, void*, bool)) \
  M(NotifyModified, "bool ovrin::gui::Window::NotifyModified()", bool(Window*))           \
  M(NotifyChanged, "bool ovrin::gui::Window::NotifyChanged(bool closingDropDown)",        \
    bool(Window*, bool))

#define OVRIN_DECLARE_DATA_BOX_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> dataBox_##name;
OVRIN_DATA_BOX_METHODS(OVRIN_DECLARE_DATA_BOX_SLOT)
#undef OVRIN_DECLARE_DATA_BOX_SLOT

OVRIN_SLOT_BODIES(DataBoxBodies, OVRIN_DATA_BOX_METHODS)

extern com::Class* class_DataBox;

// ---- Values of any type, as the data box and the list box's cells hold them ----

// Objects of normal and no-head classes are kept as a pointer the holder
// owns; every other value lies in the holder's value area itself.
bool HoldsObjects(const com::Class* type);
// The bytes a value area needs: the type's size, a word when it has none.
int ValueSize(const com::Class* type);
// Frees what the area holds and stores the new value: an object is adopted,
// any other value copied in through the type's OnCopy (by way of a copy
// aside, so that the new value may be the one the area holds).
void StoreValue(com::Class* type, void* area, const void* newData);
// The value's text form (its type's OnGetString), null when it has none; a
// text written into the dataStringSize-byte scratch ends on a whole character.
const char* ValueText(com::Class* type, const void* value, char* scratch, void* fieldData);

// Window's OnKeyDown as the data box answers it: Enter saves, Escape drops
// the edit, other keys go to the editor. An owner that binds the box's
// OnKeyDown for itself calls this first.
bool DataBox_OnKeyDown(Window* window, uint key, com::unichar ch);

}  // namespace ovrin::gui::controls
