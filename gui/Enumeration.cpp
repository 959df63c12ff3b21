/*
 * Supplies the default way a value is shown, edited and saved, by filling the display and edit
 * hooks of the runtime's root class. Values are drawn as text; editing opens a drop box for
 * enumerations and an edit box for other types. The two save differently: a pick in the drop box
 * goes to the hosting data box at once, while typed text only marks that box modified and is
 * parsed when the save hook runs.
 */
#include "gui/Enumeration.h"

#include <cstring>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/DropBox.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ListBox.h"
#include "gui/Key.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

constexpr uint dotted = 0x5555;
// The complement of `dotted`: its set bits fall where the other pattern has gaps.
constexpr uint headerDots = 0xAAAA;
constexpr uint focusLight = 0xFFFFFF80;
// Gives an empty value, whose text may measure nothing, a visible selection and focus frame.
constexpr int minimumTextHeight = 16;

gfx::ColorAlpha Opaque(uint rgb) { return gfx::ColorAlpha::FromColor(255, gfx::Color{rgb}); }

// An inactive box gets a solid frame in the skin's selection colour, or black without a skin. An
// active one gets a dotted frame, light on a selected row and black elsewhere. Stipple and
// foreground are put back afterwards because the caller's surface is shared with later drawing.
void FocusRectangle(gfx::Surface* surface, uint flags, int x, int y, int tw, int th) {
  gfx::ColorAlpha saved = surface->foreground;
  if (!(flags & DataDisplayFlags::active)) {
    const SkinData* skin = ClassData<SkinData>(CurrentSkin());
    surface->SetForeground(Opaque(skin ? skin->selectionColor.value : 0));
  } else {
    surface->LineStipple(dotted);
    surface->SetForeground(flags & DataDisplayFlags::selected ? gfx::ColorAlpha{focusLight}
                                                              : Opaque(0));
  }
  surface->Rectangle(x - 3, y, x + tw + 1, y + th - 1);
  surface->LineStipple(0);
  surface->SetForeground(saved);
}

void HeaderMark(gfx::Surface* surface, int x, int y, int tw, int th) {
  gfx::ColorAlpha saved = surface->foreground;
  surface->LineStipple(headerDots);
  surface->SetForeground(Opaque(0));
  surface->Rectangle(x - 2, y + 1, x + tw + 1, y + th - 1);
  surface->LineStipple(0);
  surface->SetForeground(saved);
}

void Root_OnDisplay(Class* type, void* value, gfx::Surface* surface, int x, int y, int width,
                    void* fieldData, int alignment, uint flags) {
  if (!surface) return;
  char scratch[dataStringSize];
  const char* text = ValueText(type, value, scratch, fieldData);
  int length = text ? int(strlen(text)) : 0;
  bool fullRow = flags & DataDisplayFlags::fullRow;
  bool current = flags & DataDisplayFlags::current;
  bool header = flags & DataDisplayFlags::header;
  bool firstField = flags & DataDisplayFlags::firstField;
  int tw = 0, th = 0;
  // Measured only when something below uses the size: a full row that is not the current header
  // needs neither selection area nor frame.
  if (!fullRow || (header && current)) {
    surface->TextExtent(text ? text : "", length, &tw, &th);
    if (th < minimumTextHeight) th = minimumTextHeight;
  }
  // Filled before the text is written, which would otherwise be covered.
  if (!fullRow && (flags & DataDisplayFlags::selected) && firstField)
    surface->Area(x - 3, y, x + tw + 1, y + th - 1);
  surface->WriteTextDots(static_cast<gfx::Alignment>(alignment), x, y + 1, width,
                         text ? text : "", length);
  bool textMode = guiApp && guiApp->textMode;
  if (!textMode && current && firstField && !fullRow)
    FocusRectangle(surface, flags, x, y, tw, th);
  if (header && current && (fullRow || firstField)) HeaderMark(surface, x, y, tw, th);
}

// A change of the edit box's text is the hosting box's modification.
void EditorUpdated(Window*, EditBox* editBox) {
  if (editBox && editBox->parent) static_cast<DataBox*>(editBox->parent)->Modified();
}

// Every side is anchored at distance 0, so the editor fills its parent's reference area and
// follows its size.
Anchor Filling() {
  Anchor filled{};
  filled.left = filled.top = filled.right = filled.bottom = {anchorOffset, {0}};
  return filled;
}

// ---- The enumeration editor ----

// An enumeration value as its area holds it: one as narrow as a byte or a
// 16-bit word fills only that much.
int EnumValueAt(const Class* type, const void* area) {
  // Starting from zero widens a narrow value without its sign on a little-endian machine: a single
  // byte 0xFF reads as 255, not -1. A type whose size is 0, or at least that of an int, is read as
  // a full int.
  int value = 0;
  int width = type->size > 0 && type->size < int(sizeof value) ? type->size : int(sizeof value);
  memcpy(&value, area, size_t(width));
  return value;
}

// A picked row hands its value to the box hosting the drop box.
bool EnumPicked(Window*, DropBox* dropBox, DataRow* row, uint mods) {
  auto* dataBox = static_cast<DataBox*>(dropBox->parent);
  const void* area = row ? row->GetData(dropBox->firstField) : nullptr;
  // Picking no row, or a row without data, is accepted but stores nothing.
  if (!dataBox || !area) return true;
  // The number itself travels in the pointer argument; it is not an address to read from.
  intptr_t value = EnumValueAt(dropBox->dataType, area);
  dataBox_SetData(dataBox, reinterpret_cast<void*>(value), mods & Modifiers::closingDropDown);
  return true;
}

bool EnumMayClose(Window*, DropBox*) { return true; }

void ListEnumValues(DropBox* dropBox, Class* type, const int* value) {
  const EnumClassData* values = EnumValuesOf(type);
  if (!values) return;
  for (auto* entry = static_cast<sys::NamedLink*>(values->values.first); entry;
       entry = entry->next) {
    DataRow* row = dropBox->AddRow();
    if (!row) return;
    row->SetData(dropBox->firstField, entry->data);
    // When two names share a value, both match and the later one ends up current. With a null
    // `value` no row is chosen.
    if (value && EnumValueAt(type, value) == int(intptr_t(entry->data))) dropBox->SetCurrentRow(row);
  }
}

}  // namespace

namespace ovrin::gui {

Window* Enum_OnEdit(Class* type, int* value, Window* dataBox, Window* master, int, int, int, int,
                    void*) {
  if (!class_DropBox || !class_DataField || !type || !dataBox) return nullptr;
  auto* dropBox = static_cast<DropBox*>(oInstance_New(class_DropBox));
  if (!dropBox) return nullptr;
  // This reference keeps the editor alive while it is set up, and dropping it destroys the editor
  // if creation fails.
  oInstance_IncRef(dropBox);
  dropBox->SetParent(dataBox);
  dropBox->SetMaster(master);
  dropBox->SetBorderStyle(0);
  dropBox->modifyVirtualArea = false;
  dropBox->SetActiveStipple(false);
  Anchor filled = Filling();
  SetAnchor(dropBox, &filled);
  DropBoxBodies bodies;
  bodies.NotifySelect = EnumPicked;
  bodies.NotifyClose = EnumMayClose;
  FillInstance(dropBox, bodies);
  // The field must be in place before the rows are listed, since each row stores its value under
  // `firstField`.
  if (auto* field = static_cast<DataField*>(oInstance_New(class_DataField))) {
    field->SetDataType(type);
    dropBox->AddField(field);
  }
  bool created = dropBox->Create();
  if (created) ListEnumValues(dropBox, type, value);
  // Created, the window tree holds the editor.
  oInstance_DecRef(dropBox);
  return created ? dropBox : nullptr;
}

// ---- The generic editor ----

Window* Root_OnEdit(Class* type, void* value, DataBox* dataBox, DataBox* master, int x, int y,
                    int w, int h, void* userData) {
  // Enumerations leave here, before the edit box class is asked for, so they can be edited even
  // when that class is absent.
  if (type && type->type == enumClass)
    return Enum_OnEdit(type, static_cast<int*>(value), dataBox, master, x, y, w, h, userData);
  if (!class_EditBox || !dataBox) return nullptr;
  auto* edit = static_cast<EditBox*>(oInstance_New(class_EditBox));
  if (!edit) return nullptr;
  oInstance_IncRef(edit);
  edit->SetParent(dataBox);
  edit->SetMaster(master);
  edit->SetVisible(false);
  edit->SetBorderStyle(0);
  edit->modifyVirtualArea = false;
  Anchor filled = Filling();
  SetAnchor(edit, &filled);
  char scratch[dataStringSize];
  const char* text = value ? ValueText(type, value, scratch, userData) : nullptr;
  edit->SetContents(text ? text : "");
  // The stored value is no edit: only what the user types afterwards is.
  edit->SetModifiedDocument(false);
  EditBoxBodies bodies;
  // Attached only after the initial text is set, so that filling the editor does not mark the
  // hosting box as modified.
  bodies.NotifyUpdate = EditorUpdated;
  FillInstance(edit, bodies);
  // Creating the editor activates it; whether the box was active is asked first.
  bool boxWasActive = dataBox->active;
  edit->SetVisible(true);
  bool created = edit->Create();
  // In a box that was not active, the selection is dropped and the caret goes to the start. In an
  // active one, the editor keeps the state that creation gave it.
  if (created && !boxWasActive) {
    edit->Deselect();
    edit->Home();
  }
  // Created, the window tree holds the editor.
  oInstance_DecRef(edit);
  return created ? edit : nullptr;
}

}  // namespace ovrin::gui

namespace {

// The new value is parsed aside and takes the old one's place only when the
// text reads as one: a failed parse leaves the stored value as it was.
bool Root_OnSaveEdit(Class* type, void* address, Window* editor, void*) {
  // The drop box of an enumeration stored its picks at once; only typed text is left.
  if (type && type->type == enumClass) return editor && static_cast<DropBox*>(editor)->Save();
  // Text the user did not change is not parsed at all, and false reports that nothing was stored.
  if (!editor || !editor->modifiedDocument || !address) return false;
  const char* text = static_cast<EditBox*>(editor)->GetContents();
  int size = ValueSize(type);
  void* parsed = oSystem_New0(uint(size));
  if (!parsed) return false;
  DataType operations{type};
  bool ok = operations.OnGetDataFromString(parsed, text ? text : "");
  // Exactly one value is left over: after a successful parse the old one at `address`, after a
  // failed one whatever the parse left in `parsed`.
  void* stale = ok ? address : parsed;
  // For a type that holds objects, the storage contains a pointer, so the object it points to is
  // freed if there is one. For others, the storage's own address is passed.
  if (HoldsObjects(type)) {
    if (void* object = *static_cast<void**>(stale)) operations.OnFree(object);
  } else {
    operations.OnFree(stale);
  }
  // The bytes are moved, so whatever they refer to now belongs to `address`. That is why only the
  // temporary block is deleted below, without freeing the value in it.
  if (ok) memcpy(address, parsed, size_t(size));
  oSystem_Delete(parsed);
  return ok;
}

}  // namespace

void RegisterModule_Enumeration(Module* module) {
  oSystem_RegisterClass(noHeadClass, "ovrin::gui::Enumeration", "", 0, 0, nullptr, nullptr,
                        module, privateAccess, publicAccess);
  const FunctionDecl functions[] = {
      {"ovrin::gui::Enum_OnEdit",
       "ovrin::gui::Window ovrin::gui::Enum_OnEdit(ovrin::com::Class _class, int * data, "
       "ovrin::gui::Window window, ovrin::gui::Window master, int x, int y, int w, int h, "
       "void * userData)",
       Enum_OnEdit},
  };
  RegisterFunctions(module, functions);
  // The hooks go on the root class, so types deriving from it can inherit them; without that class
  // only the enumeration editor is registered.
  ClassRegistration root{oSystem_FindClass(module, "class")};
  if (!root.cls) return;
  DataTypeBodies bodies;
  bodies.OnDisplay = Root_OnDisplay;
  bodies.OnEdit = Root_OnEdit;
  bodies.OnSaveEdit = Root_OnSaveEdit;
  root.Fill(bodies);
}

void UnregisterModule_Enumeration(Module*) {}
