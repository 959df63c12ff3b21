// A bitmap scaled to the client area, tinted through the foreground colour;
// without an image of its own it shows the built-in placeholder picture.
#pragma once

#include "com/instance.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gui/Window.h"

namespace ovrin::gui::controls {

struct Picture : Window {
  gfx::BitmapResource* image;  // one of the window's resources, or null
  gfx::Color tint;
  bool32 filter;       // scaled smoothly rather than by nearest pixels
  bool32 placeholder;  // `image` is the built-in picture, not one the user set

  void SetTint(gfx::Color value);
  void SetImage(gfx::BitmapResource* value);
  gfx::BitmapResource* GetImage() const { return placeholder ? nullptr : image; }
  void SetFilter(bool32 value);
  bool32 GetFilter() const { return filter; }

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Picture, image) == sizeof(Window) &&
                        offsetof(Picture, placeholder) == sizeof(Window) + 12,
                    "Picture's fields follow the window's in registered order");

extern com::Class* class_Picture;

}  // namespace ovrin::gui::controls
