/*
 * Declares skins as classes derived from one base, finds them by name, and dresses window classes
 * by swapping their virtual tables. ApplySkin saves a class's plain table, installs a modified
 * copy and walks down to the derived classes; UnapplySkin puts the plain tables back and frees the
 * copies. Windows hold their own table pointer, so the Take functions move them between the two
 * tables. They need both tables alive: take skinned entries after ApplySkin, and unskinned ones
 * before UnapplySkin.
 */
#include "gui/Skin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "sys/List.h"

namespace ovrin::gui {

com::Class* class_Skin;

#define OVRIN_DEFINE_SKIN_SLOT(name, declaration, ...) com::VirtualSlot<__VA_ARGS__> skin_##name;
// The same operation list generates these slots and, further down, their imports, so the two
// cannot drift apart.
OVRIN_SKIN_OPERATIONS(OVRIN_DEFINE_SKIN_SLOT)
#undef OVRIN_DEFINE_SKIN_SLOT

com::ClassRegistration DeclareSkin(const char* className, const char* name, SkinMode mode,
                                   const SkinBodies& bodies, com::Module* module) {
  com::ClassRegistration skin =
      com::DeclareInterface(nullptr, className, "ovrin::gui::Skin", module);
  // After a failed declaration the caller gets a registration whose cls is null, with no body or
  // property set.
  if (!skin.cls) return skin;
  skin.Fill(bodies);
  com::oClass_SetProperty(skin.cls, "name", com::ToClassValue(name));
  com::oClass_SetProperty(skin.cls, "textMode", mode == SkinMode::text);
  return skin;
}

// Only direct derivatives of Skin are searched, so a skin derived from another skin is not found.
// The comparison is case-sensitive, and skins without a name are passed over.
com::Class* FindSkin(const char* name) {
  if (!name || !class_Skin) return nullptr;
  for (auto* link = static_cast<sys::Link*>(class_Skin->derivatives.first); link;
       link = link->next) {
    com::Class* skin = static_cast<com::Class*>(link->data);
    const SkinData* data = GetSkinData(skin);
    if (data && data->name && !strcmp(data->name, name)) return skin;
  }
  return nullptr;
}

// ---- Applying a skin to the window classes ----

namespace {

// The companion of `cls` in the skin `name`, "<name>Skin_<class name>",
// under the skins' name space or the runtime's.
com::Class* CompanionOf(com::Class* cls, const char* name) {
  // The first hit wins. For skin Flat and a class named Button the names tried are
  // FlatSkin_Button, ovrin::gui::skins::FlatSkin_Button and ovrin::FlatSkin_Button.
  static const char* const spaces[] = {"", "ovrin::gui::skins::", "ovrin::"};
  for (const char* space : spaces) {
    char companion[256];
    // A name beyond 255 characters is cut off, and the shortened name is what gets looked up.
    snprintf(companion, sizeof companion, "%s%sSkin_%s", space, name, cls->name);
    if (com::Class* found = com::oSystem_FindClass(cls->module, companion)) return found;
  }
  return nullptr;
}

template <typename Each>
void ForEachDerived(com::Class* cls, Each each) {
  for (auto* link = static_cast<sys::Link*>(cls->derivatives.first); link; link = link->next)
    each(static_cast<com::Class*>(link->data));
}

}  // namespace

// Undo an earlier skin with UnapplySkin first, because the saved pointer is overwritten with
// whatever table is current. A class without a place for its plain table ends the walk, and so
// does a failed allocation: that class and everything derived from it stay as they were.
void ApplySkin(com::Class* cls, const char* name, void** parentTable) {
  void*** unskinned = UnskinnedTableOf(cls);
  if (!cls || !name || !unskinned) return;
  int slots = cls->vTblSize;
  auto** live = static_cast<void**>(com::oSystem_New(slots * sizeof(void*)));
  if (!live) return;
  *unskinned = cls->_vTbl;
  memcpy(live, *unskinned, slots * sizeof(void*));
  cls->_vTbl = live;
  // A derived class takes its base's skinned entries where it does not
  // override the slot itself.
  void*** baseUnskinned = cls->base ? UnskinnedTableOf(cls->base) : nullptr;
  // The outermost call may pass a null parentTable, and then nothing is taken from the base. The
  // smaller table size bounds the loop, as a derived class can have more slots than its base.
  if (parentTable && baseUnskinned && *baseUnskinned) {
    int inherited = std::min(slots, cls->base->vTblSize);
    for (int i = 0; i < inherited; i++)
      if ((*unskinned)[i] == (*baseUnskinned)[i]) live[i] = parentTable[i];
  }
  // The companion goes last, so its bodies win over those taken from the base. An entry it shares
  // with the plain table is no override and leaves the base's skinned body in place.
  if (com::Class* companion = CompanionOf(cls, name)) {
    int shared = std::min(slots, companion->vTblSize);
    for (int i = 0; i < shared; i++)
      if (companion->_vTbl[i] != (*unskinned)[i]) live[i] = companion->_vTbl[i];
  }
  ForEachDerived(cls, [&](com::Class* derived) { ApplySkin(derived, name, live); });
}

// Windows still pointing at the class's skinned table would be left with freed memory, so run
// TakeUnskinnedEntriesBelow on them first.
void UnapplySkin(com::Class* cls) {
  void*** unskinned = UnskinnedTableOf(cls);
  if (!unskinned) return;
  // Only a table that differs from the saved one is a copy made by ApplySkin and may be deleted.
  if (*unskinned && *unskinned != cls->_vTbl) {
    com::oSystem_Delete(cls->_vTbl);
    cls->_vTbl = *unskinned;
  }
  *unskinned = nullptr;
  ForEachDerived(cls, [](com::Class* derived) { UnapplySkin(derived); });
}

// ---- A window's own table against its class's ----

namespace {

// In a table of the window's own, the entries still equal to `from` become
// those of `to`.
void ReplaceEntries(Window* window, void** from, void** to) {
  // A window sharing the class table just switches pointers; nothing is copied and other windows
  // are unaffected.
  if (window->_vTbl == from) {
    window->_vTbl = to;
    return;
  }
  if (!window->_vTbl || window->_vTbl == to) return;
  // Entries the window has replaced differ from those in the old table and survive. If only entry
  // 5 was replaced, all others follow the switch and 5 stays. Both tables must have the class's
  // vTblSize entries.
  for (int i = 0; i < window->_class->vTblSize; i++)
    if (window->_vTbl[i] == from[i]) window->_vTbl[i] = to[i];
}

// A window is visited before its children, and a null window is skipped, so the two Below
// functions accept null.
template <typename Each>
void ForEachInSubtree(Window* window, Each each) {
  if (!window) return;
  each(window);
  for (Window* child = window->FirstChild(); child; child = child->next)
    ForEachInSubtree(child, each);
}

}  // namespace

void TakeUnskinnedEntries(Window* window) {
  void*** unskinned = window ? UnskinnedTableOf(window->_class) : nullptr;
  if (unskinned && *unskinned) ReplaceEntries(window, window->_class->_vTbl, *unskinned);
}

void TakeSkinnedEntries(Window* window) {
  // The current skin must already be set in guiApp when this runs, or the window keeps its plain
  // entries. TakeUnskinnedEntries has no such condition and depends on the saved table alone.
  if (!guiApp || !guiApp->currentSkin) return;
  void*** unskinned = window ? UnskinnedTableOf(window->_class) : nullptr;
  if (unskinned && *unskinned) ReplaceEntries(window, *unskinned, window->_class->_vTbl);
}

void TakeUnskinnedEntriesBelow(Window* window) { ForEachInSubtree(window, TakeUnskinnedEntries); }

void TakeSkinnedEntriesBelow(Window* window) { ForEachInSubtree(window, TakeSkinnedEntries); }

// The plain table counts as shared too, since a window may not have switched yet. The window must
// not be null.
bool SharesClassTable(const Window* window) {
  void** const* unskinned = UnskinnedTableOf(window->_class);
  return window->_vTbl == window->_class->_vTbl || (unskinned && window->_vTbl == *unskinned);
}

}  // namespace ovrin::gui

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

#define OVRIN_IMPORT_SKIN_SLOT(name, declaration, ...) \
  ImportSlot(&skin_##name, "ovrin::gui::Skin", #name),
const ImportDecl skinImports[] = {OVRIN_SKIN_OPERATIONS(OVRIN_IMPORT_SKIN_SLOT)};
#undef OVRIN_IMPORT_SKIN_SLOT

// A skin that names no font or image answers null, never the runtime's
// default "true" read as a resource.
gfx::FontResource* NoFont() { return nullptr; }
gfx::BitmapResource* NoBitmap(int) { return nullptr; }
// The palette pointer is cleared when the caller asks for it; the two int outputs are left
// untouched, so they mean nothing when the result is null.
const char* NoCursorImage(uint, int*, int*, byte** paletteShades) {
  if (paletteShades) *paletteShades = nullptr;
  return nullptr;
}

// Only operations that return a resource get a body here; the other pointers stay null.
SkinBodies NoResources() {
  SkinBodies bodies;
  bodies.SystemFont = NoFont;
  bodies.CaptionFont = NoFont;
  bodies.GetBitmap = NoBitmap;
  bodies.CursorsBitmaps = NoCursorImage;
  return bodies;
}

const FunctionDecl skinFunctions[] = {
    {"ovrin::gui::ApplySkin",
     "void ovrin::gui::ApplySkin(ovrin::com::Class c, char * name, void * vTbl)", ApplySkin},
    {"ovrin::gui::UnapplySkin", "void ovrin::gui::UnapplySkin(ovrin::com::Class c)", UnapplySkin},
};

}  // namespace

void RegisterModule_Skin(Module* module) {
  ClassRegistration skin = DeclareInterface<SkinData>(&class_Skin, "ovrin::gui::Skin", "", module);
  // Without the class there is nothing to attach slots, functions or imports to.
  if (!skin.cls) return;
  if (SkinData* defaults = GetSkinData(skin.cls)) {
    defaults->disabledBackColor = {0xFFFFFF};
    defaults->disabledFrontColor = {0x808080};
  }
  AddClassDataProperty<&SkinData::name>(skin.cls, "name", "char *");
  AddClassDataProperty<&SkinData::textMode>(skin.cls, "textMode", "bool");
  AddClassDataProperty<&SkinData::selectionColor>(skin.cls, "selectionColor",
                                                  "ovrin::gfx::Color");
  AddClassDataProperty<&SkinData::disabledBackColor>(skin.cls, "disabledBackColor",
                                                     "ovrin::gfx::Color");
  AddClassDataProperty<&SkinData::disabledFrontColor>(skin.cls, "disabledFrontColor",
                                                      "ovrin::gfx::Color");
  DeclareEnum("ovrin::gui::SkinBitmap",
              {{"minimize", minimizeBitmap}, {"maximize", maximizeBitmap},
               {"restore", restoreBitmap}, {"close", closeBitmap}},
              module, "", privateAccess);
  // DeclareSlots comes before the imports, which refer to these slots by name.
  skin.DeclareSlots(NoResources());
  RegisterFunctions(module, skinFunctions);
  DeclareImports(module, skinImports);
}

void UnregisterModule_Skin(Module* module) {
  ForgetImports(module, skinImports);
  // The imports are dropped in either case, but the class pointer is cleared only for the
  // program's own module. From then on FindSkin returns null.
  if (BelongsToProgram(module)) class_Skin = nullptr;
}
