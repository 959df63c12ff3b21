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
#include "gui/controls/EditBox.h"
#include "gui/controls/ListBox.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

constexpr uint dotted = 0x5555;
constexpr uint headerDots = 0xAAAA;
constexpr uint focusLight = 0xFFFFFF80;
constexpr int minimumTextHeight = 16;

gfx::ColorAlpha Opaque(uint rgb) { return gfx::ColorAlpha::FromColor(255, gfx::Color{rgb}); }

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
  if (!fullRow || (header && current)) {
    surface->TextExtent(text ? text : "", length, &tw, &th);
    if (th < minimumTextHeight) th = minimumTextHeight;
  }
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

}  // namespace

Window* ovrin::gui::Root_OnEdit(Class* type, void* value, DataBox* dataBox, DataBox* master, int,
                                int, int, int, void* userData) {
  if (!class_EditBox || !dataBox) return nullptr;
  auto* edit = static_cast<EditBox*>(oInstance_New(class_EditBox));
  if (!edit) return nullptr;
  oInstance_IncRef(edit);
  edit->SetParent(dataBox);
  edit->SetMaster(master);
  edit->SetVisible(false);
  edit->SetBorderStyle(0);
  edit->modifyVirtualArea = false;
  Anchor filled{};
  filled.left = filled.top = filled.right = filled.bottom = {anchorOffset, {0}};
  SetAnchor(edit, &filled);
  char scratch[dataStringSize];
  const char* text = value ? ValueText(type, value, scratch, userData) : nullptr;
  edit->SetContents(text ? text : "");
  // The stored value is no edit: only what the user types afterwards is.
  edit->SetModifiedDocument(false);
  EditBoxBodies bodies;
  bodies.NotifyUpdate = EditorUpdated;
  FillInstance(edit, bodies);
  // Creating the editor activates it; whether the box was active is asked first.
  bool boxWasActive = dataBox->active;
  edit->SetVisible(true);
  bool created = edit->Create();
  if (created && !boxWasActive) {
    edit->Deselect();
    edit->Home();
  }
  // Created, the window tree holds the editor.
  oInstance_DecRef(edit);
  return created ? edit : nullptr;
}

namespace {

// The new value is parsed aside and takes the old one's place only when the
// text reads as one: a failed parse leaves the stored value as it was.
bool Root_OnSaveEdit(Class* type, void* address, Window* editor, void*) {
  if (!editor || !editor->modifiedDocument || !address) return false;
  const char* text = static_cast<EditBox*>(editor)->GetContents();
  int size = ValueSize(type);
  void* parsed = oSystem_New0(uint(size));
  if (!parsed) return false;
  DataType operations{type};
  bool ok = operations.OnGetDataFromString(parsed, text ? text : "");
  void* stale = ok ? address : parsed;
  if (HoldsObjects(type)) {
    if (void* object = *static_cast<void**>(stale)) operations.OnFree(object);
  } else {
    operations.OnFree(stale);
  }
  if (ok) memcpy(address, parsed, size_t(size));
  oSystem_Delete(parsed);
  return ok;
}

}  // namespace

void RegisterModule_Enumeration(Module* module) {
  ClassRegistration root{oSystem_FindClass(module, "class")};
  if (!root.cls) return;
  DataTypeBodies bodies;
  bodies.OnDisplay = Root_OnDisplay;
  bodies.OnEdit = Root_OnEdit;
  bodies.OnSaveEdit = Root_OnSaveEdit;
  root.Fill(bodies);
}

void UnregisterModule_Enumeration(Module*) {}
