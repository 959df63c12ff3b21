// The status bar: a non-client strip along the bottom of its parent with a
// line of text on the left and a row of fields on the right, the first
// field rightmost. Programs add StatusField objects and change their text,
// width and colour at any time; the bar repaints itself.
#pragma once

#include "com/instance.h"
#include "gfx/Color.h"
#include "gui/Window.h"
#include "sys/List.h"

namespace ovrin::gui::controls {

struct StatusBar;

struct StatusField : com::Instance {
  StatusField* prev;  // links in the bar's `fields`
  StatusField* next;
  char* text;  // owned; null for none
  int width;   // pixels (in text mode, characters' pixels)
  gfx::Color color;
  StatusBar* statusBar;  // the bar holding the field, or null
  bool32 colorSet;       // otherwise the bar's foreground colour is used

  void SetStatusBar(StatusBar* value);
  void SetColor(gfx::Color value);
  void SetText(const char* value);
  void SetWidth(int value);
  // A null format clears the text; a text longer than the formatting
  // buffer is cut at its last whole UTF-8 character.
  static void SetTextf(StatusField* field, const char* format, ...);

  static void Destruct(void* instance);
};

struct StatusBar : Window {
  char* text;          // the window's text, not owned
  sys::List fields;    // of StatusField
  int totalWidth;      // each field's width plus its spacing

  void AddField(StatusField* field);
  void RemoveField(StatusField* field);
  void Clear();

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(StatusField, prev) == 12 && offsetof(StatusField, colorSet) == 36 &&
                        sizeof(StatusField) == 40 && offsetof(StatusBar, text) == sizeof(Window) &&
                        offsetof(StatusBar, fields) == sizeof(Window) + 4 &&
                        offsetof(StatusBar, totalWidth) == sizeof(Window) + 24,
                    "StatusField and StatusBar keep their fields in registered order");

extern com::Class* class_StatusBar;
extern com::Class* class_StatusField;

// The room a field of `width` takes in the row: its width and, outside text
// mode, the 6 pixels between fields.
int FieldShare(int width);

}  // namespace ovrin::gui::controls
