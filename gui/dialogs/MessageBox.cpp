// The message box: its lines, measured on graphics load, drawn as one block
// centred above the buttons, and the buttons each type shows, which close
// the box with their id.
#include "gui/dialogs/MessageBox.h"

#include <algorithm>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Key.h"
#include "gui/controls/Button.h"

namespace ovrin::gui::dialogs {

com::Class* class_MessageBox;

namespace {

com::PropertyGlobals property_MessageBox_type;
com::PropertyGlobals property_MessageBox_contents;
com::Property* property_Window_tabCycle;
com::Property* property_Window_id;

// Fills the two pointers above, which Construct and AddButton use to set properties on the box and
// its buttons; the imports must therefore be declared before a box is made.
const com::ImportDecl messageBoxImports[] = {
    com::ImportProperty(&property_Window_tabCycle, "ovrin::gui::Window", "tabCycle"),
    com::ImportProperty(&property_Window_id, "ovrin::gui::Window", "id"),
};

constexpr uint dialogFace = 0xD4D0C8;
constexpr int buttonWidth = 64;
constexpr int buttonBottom = 7;
// The room the button row takes below the lines, and the frame around both.
constexpr int buttonRowHeight = 33;
// Both margins are totals for the two sides together, added once in MessageBox_OnResizing.
constexpr int marginWidth = 24;
constexpr int marginHeight = 40;

MessageBox* AsMessageBox(void* instance) {
  return static_cast<MessageBox*>(static_cast<com::Instance*>(instance));
}

MsgLine* FirstLine(const MessageBox* box) { return static_cast<MsgLine*>(box->lines.first); }

// Empties the list, reading its head again on each pass because the record just handled is gone.
// The text goes first, since its only pointer sits in the record. Calling this on an empty list
// does nothing.
void FreeLines(MessageBox* box) {
  while (MsgLine* line = FirstLine(box)) {
    com::oSystem_Delete(line->text);
    box->lines.Delete(line);
  }
}

// A copy of `length` bytes of `piece`, as one more line.
void AddLine(MessageBox* box, const char* piece, int length) {
  auto* line = static_cast<MsgLine*>(com::oSystem_New0(sizeof(MsgLine)));
  // The extra byte is for the terminator, so an empty piece still gets a valid one-byte string.
  line->text = static_cast<char*>(com::oSystem_New(uint(length) + 1));
  memcpy(line->text, piece, size_t(length));
  line->text[length] = '\0';
  line->len = length;
  box->lines.Add(line);
}

}  // namespace

void MessageBox::SetType(MessageBoxType value) {
  // Only stored here: the buttons are chosen from it once, in MessageBox_OnPostCreate, so a later
  // change adds or removes none.
  type = value;
  com::FirePropertyWatchers(this, property_MessageBox_type);
}

// The text is copied line by line, so the caller's string need not outlive the call. It must not
// point into this box's own lines, which are freed first. Sizes are not measured here; they keep
// their old values until graphics load again.
void MessageBox::SetContents(const char* value) {
  FreeLines(this);
  // Every '\n' ends a line, and so does the end of the text: "a\n" is two
  // lines, the second empty.
  for (const char* piece = value; piece;) {
    // For "Save?\nSure" the first pass finds the break and adds 5 bytes, and the second finds none
    // and adds the last 4. Setting piece to null then ends the loop.
    const char* end = strchr(piece, '\n');
    int length = int(end ? end - piece : strlen(piece));
    AddLine(this, piece, length);
    piece = end ? end + 1 : nullptr;
  }
  com::FirePropertyWatchers(this, property_MessageBox_contents);
}

namespace {

// ---- Measurement, size and drawing ----

bool MessageBox_OnLoadGraphics(Window* window) {
  MessageBox* box = AsMessageBox(window);
  gfx::Display* display = GetDisplay(box);
  gfx::drivers::Font* font = box->usedFont ? box->usedFont->GetFont() : nullptr;
  // The heights are summed afresh on each load, or a second load would count every line twice. The
  // width is a running maximum and is not reset.
  box->linesHeight = 0;
  for (MsgLine* line = FirstLine(box); line; line = line->next) {
    // An empty line is as high as a space.
    const char* text = line->len ? line->text : " ";
    int width = 0, height = 0;
    if (display) display->FontExtent(font, text, line->len ? line->len : 1, &width, &height);
    // A zero height, as when there is no display, leaves the earlier step in place. Otherwise the
    // last line measured sets the step for all of them.
    if (height) box->lineHeight = height;
    box->linesWidth = std::max(box->linesWidth, width);
    box->linesHeight += height;
  }
  return true;
}

// The span from the outer edge of the first button to that of the last, following the layout
// tables: centres at -72 and 72 with 64-wide buttons give 144 + 64 = 208, and centres at -40 and
// 40 give 80 + 64 = 144. A single OK button uses 144 too. Change these numbers together with the
// offsets or buttonWidth.
int ButtonRowWidth(const MessageBox* box) {
  return box->type == MessageBoxType::yesNoCancel ? 208 : 144;
}

// Raises the requested size to a minimum and never shrinks it. With an OK box whose lines measure
// 300 by 32, the width becomes at least max(300, 144) + 24 = 324 and the height at least max(32,
// 33) + 40 = 73.
bool MessageBox_OnResizing(Window* window, int* w, int* h) {
  MessageBox* box = AsMessageBox(window);
  *w = std::max(*w, std::max(box->linesWidth, ButtonRowWidth(box)) + marginWidth);
  *h = std::max(*h, std::max(box->linesHeight, buttonRowHeight) + marginHeight);
  return true;
}

void MessageBox_OnRedraw(Window* window, gfx::Surface* surface) {
  MessageBox* box = AsMessageBox(window);
  // The block is centred as a whole and its lines share one left edge. In a client area of 300 by
  // 120, lines measuring 200 by 32 start at x = 50 and y = (120 - 32 - 33) / 2 = 27.
  int x = (box->clientSize.w - box->linesWidth) / 2;
  int y = (box->clientSize.h - box->linesHeight - buttonRowHeight) / 2;
  for (MsgLine* line = FirstLine(box); line; line = line->next) {
    surface->WriteText(x, y, line->text, line->len);
    y += box->lineHeight;
  }
}

// ---- Buttons ----

struct ButtonLayout {
  const char* caption;
  int offset;  // of the button's centre from the box's
  DialogResult id;
  KeyCode hotKey;
  bool isDefault;
};

// Buttons are made in table order, and in each table the default one comes last. Escape is a hot
// key only where there is a Cancel button.
constexpr ButtonLayout okButtons[] = {{"OK", 0, ok, KeyCode::o, true}};
constexpr ButtonLayout yesNoButtons[] = {{"No", 40, no, KeyCode::n, false},
                                       {"Yes", -40, yes, KeyCode::y, true}};
constexpr ButtonLayout okCancelButtons[] = {{"Cancel", 40, cancel, KeyCode::escape, false},
                                          {"OK", -40, ok, KeyCode::o, true}};
constexpr ButtonLayout yesNoCancelButtons[] = {{"No", 0, no, KeyCode::n, false},
                                             {"Cancel", 72, cancel, KeyCode::escape, false},
                                             {"Yes", -72, yes, KeyCode::y, true}};

struct ButtonRow {
  const ButtonLayout* first;
  int count;
};

// Takes the count from the array's type, so a table can grow without a number to update. The row
// only points at the table, which must outlive it.
template <size_t N>
constexpr ButtonRow RowOf(const ButtonLayout (&layouts)[N]) {
  return {layouts, int(N)};
}

ButtonRow RowOf(MessageBoxType type) {
  switch (type) {
    case MessageBoxType::ok:
      return RowOf(okButtons);
    case MessageBoxType::yesNo:
      return RowOf(yesNoButtons);
    case MessageBoxType::okCancel:
      return RowOf(okCancelButtons);
    case MessageBoxType::yesNoCancel:
      return RowOf(yesNoCancelButtons);
  }
  // A value outside the enum gives an empty row, and the box gets no buttons.
  return {nullptr, 0};
}

// Passes the click on to the box, which closes with the id that AddButton gave the button.
bool CloseWithButton(Window* box, controls::Button* button, int x, int y, uint mods) {
  return box->ButtonCloseDialog(button, x, y, mods);
}

// The button that takes the focus becomes the one Enter presses.
bool BecomeDefault(Window*, Window* button, bool active, Window*) {
  // Losing the focus changes nothing, so a button stays the default until another one is
  // activated.
  if (active) button->SetIsDefault(true);
  return true;
}

void AddButton(MessageBox* box, const ButtonLayout& layout) {
  controls::Button* button = controls::NewButton();
  // If no button can be made the box simply goes without it, and the rest of the row is still
  // added.
  if (!button) return;
  button->SetParent(box);
  button->SetTextProperty(layout.caption);
  // This id is what Modal returns when the button is pressed.
  com::SetProperty<int>(property_Window_id, button, layout.id);
  button->SetHotKey(KeyValue(layout.hotKey));
  if (layout.isDefault) button->SetIsDefault(true);
  Anchor anchor{};
  anchor.horz = {anchorNone, {layout.offset}};
  anchor.bottom = {anchorOffset, {buttonBottom}};
  SetAnchor(button, &anchor);
  const sys::Size size{buttonWidth, 0};
  button->SetSize(&size);
  controls::ButtonBodies clicks;
  clicks.NotifyClicked = CloseWithButton;
  com::FillInstance(button, clicks);
  // The activation handler belongs to the window's table and the click handler to the button's, so
  // the instance is filled twice.
  WindowBodies focus;
  focus.NotifyActivate = BecomeDefault;
  com::FillInstance(button, focus);
  // Creation comes last, once the parent, hot key, anchor, size and handlers are all in place.
  button->Create();
}

bool MessageBox_OnPostCreate(Window* window) {
  MessageBox* box = AsMessageBox(window);
  ButtonRow row = RowOf(box->type);
  for (int i = 0; i < row.count; i++) AddButton(box, row.first[i]);
  return true;
}

}  // namespace

bool MessageBox::Construct(void* instance) {
  MessageBox* box = AsMessageBox(instance);
  box->SetBackground(gfx::Color{dialogFace});
  box->SetHasClose(true);
  com::SetProperty<bool32>(property_Window_tabCycle, box, true);
  return true;
}

// The line records and their texts belong to the box alone, so they go with it.
void MessageBox::Destruct(void* instance) { FreeLines(AsMessageBox(instance)); }

MessageBox* NewMessageBox() {
  if (!class_MessageBox) return nullptr;
  return static_cast<MessageBox*>(com::oInstance_New(class_MessageBox));
}

}  // namespace ovrin::gui::dialogs

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::dialogs;

namespace {

// Neither property has a getter: type and contents can be set but not read back through the
// property system.
const PropertyDecl messageBoxProperties[] = {
    {"type", "ovrin::gui::dialogs::MessageBoxType", MethodThunk<&MessageBox::SetType>::Call,
     nullptr, &property_MessageBox_type},
    {"contents", "char *", MethodThunk<&MessageBox::SetContents>::Call, nullptr,
     &property_MessageBox_contents},
};

// The line record is the file's own: its name says so.
constexpr const char* msgLineName = "MessageBox_ovc}ovrin::gui::dialogs::MsgLine";

// Describes MsgLine to the type system with private access. The links prev and next carry the
// record's own name as their type.
void RegisterMessageLine(Module* module) {
  ClassRegistration line =
      DeclareRecord<MsgLine>(noHeadClass, msgLineName, module, "", privateAccess);
  AddDataMembers(line.cls, {
                               OVRIN_MEMBER(MsgLine, prev, msgLineName),
                               OVRIN_MEMBER(MsgLine, next, msgLineName),
                               OVRIN_MEMBER(MsgLine, text, "char *"),
                               OVRIN_MEMBER(MsgLine, len, "int"),
                           });
}

}  // namespace

void RegisterModule_MessageBox(Module* module) {
  // The enum is declared ahead of the class, whose type property refers to it by name.
  DeclareEnum("ovrin::gui::dialogs::MessageBoxType",
              {{"ok", int(MessageBoxType::ok)},
               {"yesNo", int(MessageBoxType::yesNo)},
               {"okCancel", int(MessageBoxType::okCancel)},
               {"yesNoCancel", int(MessageBoxType::yesNoCancel)}},
              module);
  RegisterMessageLine(module);
  ClassRegistration box = DeclareClass<MessageBox, Window>(
      &class_MessageBox, "ovrin::gui::dialogs::MessageBox", "ovrin::gui::Window", module);
  // Without a class there is nothing to hang handlers or properties on, and the imports are left
  // undeclared as well.
  if (!box.cls) return;
  WindowBodies bodies;
  bodies.OnPostCreate = MessageBox_OnPostCreate;
  bodies.OnResizing = MessageBox_OnResizing;
  bodies.OnLoadGraphics = MessageBox_OnLoadGraphics;
  bodies.OnRedraw = MessageBox_OnRedraw;
  box.Fill(bodies);
  AddProperties(box.cls, messageBoxProperties);
  DeclareImports(module, messageBoxImports);
}

// Undoes the registration in reverse: imports, then properties, then the class pointer. Once that
// is null, NewMessageBox returns null.
void UnregisterModule_MessageBox(Module* module) {
  ForgetImports(module, messageBoxImports);
  ForgetProperties(module, messageBoxProperties);
  if (BelongsToProgram(module)) class_MessageBox = nullptr;
}
