#include "gui/Skin.h"

#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/List.h"

namespace ovrin::gui {

com::Class* class_Skin;

#define OVRIN_DEFINE_SKIN_SLOT(name, declaration, ...) com::VirtualSlot<__VA_ARGS__> skin_##name;
OVRIN_SKIN_OPERATIONS(OVRIN_DEFINE_SKIN_SLOT)
#undef OVRIN_DEFINE_SKIN_SLOT

SkinData* GetSkinData(com::Class* skin) {
  if (!skin || !skin->data || !class_Skin) return nullptr;
  return reinterpret_cast<SkinData*>(static_cast<char*>(skin->data) + class_Skin->offsetClass);
}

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

}  // namespace ovrin::gui

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// Class properties carry ints: each accessor reads or writes one word of the
// skin's class data.
template <auto Field>
void SetSkinWord(Class* skin, int value) {
  if (SkinData* data = GetSkinData(skin)) memcpy(&(data->*Field), &value, sizeof(int));
}

template <auto Field>
int GetSkinWord(Class* skin) {
  int value = 0;
  if (const SkinData* data = GetSkinData(skin)) memcpy(&value, &(data->*Field), sizeof(int));
  return value;
}

template <auto Field>
void AddSkinProperty(Class* skin, const char* name, const char* type) {
  oClass_AddClassProperty(skin, name, type, SetSkinWord<Field>, GetSkinWord<Field>);
}

}  // namespace

namespace {

#define OVRIN_IMPORT_SKIN_SLOT(name, declaration, ...) \
  ImportSlot(&skin_##name, "ovrin::gui::Skin", #name),
const ImportDecl skinImports[] = {OVRIN_SKIN_OPERATIONS(OVRIN_IMPORT_SKIN_SLOT)};
#undef OVRIN_IMPORT_SKIN_SLOT

}  // namespace

void RegisterModule_Skin(Module* module) {
  ClassRegistration skin = DeclareInterface<SkinData>(&class_Skin, "ovrin::gui::Skin", "", module);
  if (!skin.cls) return;
  SkinData* defaults = GetSkinData(skin.cls);
  defaults->disabledBackColor = {0xFFFFFF};
  defaults->disabledFrontColor = {0x808080};
  AddSkinProperty<&SkinData::name>(skin.cls, "name", "char *");
  AddSkinProperty<&SkinData::textMode>(skin.cls, "textMode", "bool");
  AddSkinProperty<&SkinData::selectionColor>(skin.cls, "selectionColor", "ovrin::gfx::Color");
  AddSkinProperty<&SkinData::disabledBackColor>(skin.cls, "disabledBackColor",
                                                "ovrin::gfx::Color");
  AddSkinProperty<&SkinData::disabledFrontColor>(skin.cls, "disabledFrontColor",
                                                 "ovrin::gfx::Color");
  DeclareEnum("ovrin::gui::SkinBitmap",
              {{"minimize", minimizeBitmap}, {"maximize", maximizeBitmap},
               {"restore", restoreBitmap}, {"close", closeBitmap}},
              module, "", privateAccess);
  skin.DeclareSlots(SkinBodies{});
  DeclareImports(module, skinImports);
}

void UnregisterModule_Skin(Module* module) {
  ForgetImports(module, skinImports);
  if (BelongsToProgram(module)) class_Skin = nullptr;
}
