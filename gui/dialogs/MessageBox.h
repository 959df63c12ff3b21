// The message box: a message of one or more lines above one to three
// buttons, run modally; its result is the pressed button's DialogResult.
//
//   MessageBox* box = NewMessageBox();
//   box->SetMaster(window);
//   box->SetType(MessageBoxType::yesNo);
//   box->SetTextProperty("Title");
//   box->SetContents("Question?");
//   DialogResult answer = box->Modal();
#pragma once

#include <cstddef>

#include "gui/Window.h"
#include "sys/List.h"

namespace ovrin::gui::dialogs {

enum class MessageBoxType : int32_t { ok = 0, yesNo = 1, okCancel = 2, yesNoCancel = 3 };

// One line of the message, in the box's `lines`.
struct MsgLine {
  MsgLine* prev;
  MsgLine* next;
  char* text;  // owned, zero-terminated
  int len;     // bytes without the terminator
};

struct MessageBox : Window {
  MessageBoxType type;
  sys::List lines;  // of MsgLine
  int linesWidth;   // the widest line measured since the box was made
  int linesHeight;  // the lines' heights added up
  int lineHeight;   // the step between drawn lines

  // Takes effect at creation.
  void SetType(MessageBoxType value);
  // Cut at every '\n' into lines; null leaves none.
  void SetContents(const char* value);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(MessageBox, type) == sizeof(Window) &&
                        offsetof(MessageBox, lines) == sizeof(Window) + 4 &&
                        offsetof(MessageBox, lineHeight) == sizeof(Window) + 32 &&
                        sizeof(MessageBox) == sizeof(Window) + 36,
                    "MessageBox's fields follow the window's in registered order");

extern com::Class* class_MessageBox;

// A new box (unreferenced), or null before the class is registered.
MessageBox* NewMessageBox();

}  // namespace ovrin::gui::dialogs
