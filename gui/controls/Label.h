// A caption on its own or for another window (the labeled window's text,
// hot key and disabled look when the label has no text), optionally drawn as
// a group box: an etched frame with the caption set into its top edge.
#pragma once

#include "com/instance.h"
#include "gui/Window.h"

namespace ovrin::gui::controls {

struct Label : Window {
  Window* labeledWindow;  // held
  bool32 isGroupBox;

  void SetLabeledWindow(Window* value);
  Window* GetLabeledWindow() const { return labeledWindow; }
  void SetIsGroupBox(bool32 value);
  bool32 GetIsGroupBox() const { return isGroupBox; }

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Label, labeledWindow) == sizeof(Window) &&
                        offsetof(Label, isGroupBox) == sizeof(Window) + 4,
                    "Label's fields follow the window's in registered order");

extern com::Class* class_Label;

}  // namespace ovrin::gui::controls
