// The skin base: a class-level look provider found by its class property
// "name". A skin class derives from Skin and sets its class properties; the
// application applies the one whose text mode matches the display.
#pragma once

#include "com/instance.h"
#include "gfx/Color.h"

namespace ovrin::gui {

// The class data of Skin, one copy in every skin class.
struct SkinData {
  const char* name;  // not copied: skins set it from a literal
  bool32 textMode;
  gfx::Color selectionColor;
  gfx::Color disabledBackColor;
  gfx::Color disabledFrontColor;
};

static_assert(sizeof(SkinData) == 20, "Skin has five words of class data");

extern com::Class* class_Skin;

// The Skin part of a class's data; null for a null class.
SkinData* GetSkinData(com::Class* skin);
// The first class derived from Skin, in registration order, named `name`
// byte for byte; null when none is.
com::Class* FindSkin(const char* name);

}  // namespace ovrin::gui

