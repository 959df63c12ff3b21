/*
 * Registers the pointer shapes and the cursor class with the runtime, and stores the shape a
 * cursor stands for. The setter tells the property's watchers of a change; a direct write to the
 * field does not.
 */
#include "gui/Cursor.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gui {

com::Class* class_Cursor;

namespace {

com::PropertyGlobals property_Cursor_systemCursor;

}  // namespace

void Cursor::SetSystemCursor(SystemCursor value) {
  systemCursor = value;
  // Fired after the store, so a watcher reads the new shape, and fired even when the value is the
  // one already held.
  com::FirePropertyWatchers(this, property_Cursor_systemCursor);
}

bool Cursor::Load(const char*, int, int, byte*) { return false; }

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

void RegisterModule_Cursor(Module* module) {
  DeclareEnum("ovrin::gui::SystemCursor",
              {{"arrow", arrow},
               {"iBeam", iBeam},
               {"cross", cross},
               {"moving", moving},
               {"sizeNESW", sizeNESW},
               {"sizeNS", sizeNS},
               {"sizeNWSE", sizeNWSE},
               {"sizeWE", sizeWE},
               {"hand", hand}},
              module);
  ClassRegistration cursor = DeclareClass<Cursor>(&class_Cursor, "ovrin::gui::Cursor", "", module);
  // The next step writes through the class pointer, so a failed declaration has to end the
  // registration here.
  if (!cursor.cls) return;
  // A cursor is shown by its shape, never walked member by member.
  cursor.cls->noExpansion = true;
  AddProperties(cursor.cls, {
      {"systemCursor", "ovrin::gui::SystemCursor", MethodThunk<&Cursor::SetSystemCursor>::Call,
       nullptr, &property_Cursor_systemCursor},
  });
  cursor.Method("Load", "bool Load(char * name, int hotSpotX, int hotSpotY, byte * paletteShades)",
                MethodThunk<&Cursor::Load>::Call);
}

void UnregisterModule_Cursor(Module* module) {
  ForgetProperties(module, {&property_Cursor_systemCursor});
  if (BelongsToProgram(module)) class_Cursor = nullptr;
}
