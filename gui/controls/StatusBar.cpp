/*
 * Draws a status bar along the bottom of its parent: the bar's own text at the left and a row of
 * fields stacked leftwards from the right end. The bar keeps its fields in a linked list, holds
 * one reference to each and caches the room they take in totalWidth. AddField and RemoveField
 * change list, reference, back pointer and cached width together, and a field's SetWidth adjusts
 * the cache as well. Field setters repaint the owning bar, if there is one, and then fire the
 * property's watchers. The end of the code registers both classes and binds the bar's resizing,
 * graphics and redraw bodies.
 */
#include "gui/controls/StatusBar.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "sys/String.h"

namespace ovrin::gui::controls {

com::Class* class_StatusBar;
com::Class* class_StatusField;

namespace {

com::PropertyGlobals property_StatusField_statusBar;
com::PropertyGlobals property_StatusField_color;
com::PropertyGlobals property_StatusField_text;
com::PropertyGlobals property_StatusField_width;

constexpr gfx::Color face{0xD4D0C8};
// The bevel reaches 2 pixels past a field on each side, so a spacing of 6 leaves 2 pixels between
// neighbouring bevels.
constexpr int fieldSpacing = 6;
// Just enough for a field's bevel, which starts at 2 and is 16 high.
constexpr int minimumHeight = 18;
constexpr int widthWhenUnset = 80;
constexpr int textLeft = 2;
constexpr int textTop = 2;
constexpr int textBottom = 17;
// The row keeps room for the bar's own text however narrow the bar is.
constexpr int roomForText = 300;
// Counts the terminating zero, so at most 1023 bytes of text remain.
constexpr int textFormatLimit = 1024;
constexpr int sizableBorder = 7;

// Accepts null because a field's setters also run while it is in no bar.
void Repaint(StatusBar* bar) {
  if (bar) bar->Update(nullptr);
}

// In text mode a sizable, normal parent frames the bar in black, where
// black text would vanish.
gfx::Color TextColour(const StatusBar* bar, gfx::Color color) {
  if (!TextMode() || color.value) return color;
  const Window* parent = bar->parent;
  bool framed = parent && parent->GetBorderStyle() == sizableBorder && parent->state == normal;
  return framed ? gfx::Color{0xFFFFFF} : color;
}

gfx::ColorAlpha Opaque(gfx::Color color) { return gfx::ColorAlpha::FromColor(255, color); }

// Here x is the field's right end, exclusive: x 797 and width 100 cover 697 to 796. A field
// without text still gets its bevel.
void DrawField(StatusBar* bar, StatusField* field, gfx::Surface* surface, int x) {
  int fx = x - field->width;
  surface->SetBackground(Opaque(gfx::Color{0xFFFFFF}));
  if (!TextMode()) surface->ThinBevel(true, fx - 2, 2, field->width + 4, 16);
  // Black is a valid choice, so colorSet and not the colour's value decides whether the bar's
  // foreground is used.
  gfx::Color color = field->colorSet ? field->color : bar->foreground;
  surface->SetForeground(Opaque(TextColour(bar, color)));
  if (!field->text) return;
  const sys::Box clip{fx, textTop, fx + field->width - 1, textBottom};
  surface->Clip(&clip);
  int length = static_cast<int>(strlen(field->text));
  int textWidth = 0, textHeight = 0;
  surface->TextExtent(field->text, length, &textWidth, &textHeight);
  // Text wider than the field gives a negative offset and starts left of it; the clip then cuts
  // both ends evenly.
  surface->WriteText(fx + (field->width - textWidth) / 2, textTop, field->text, length);
  surface->Clip(nullptr);
}

void StatusBar_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* bar = static_cast<StatusBar*>(window);
  int width = window->clientSize.w, height = window->clientSize.h;
  // With one field of 100 (share 106) a bar 800 wide starts at x 797. A bar 350 wide starts at
  // 403, since 106 + 300 exceeds 350: the field runs off the right edge and the text keeps its
  // room.
  int x = (bar->totalWidth + roomForText > width ? bar->totalWidth + roomForText : width) - 3;
  // The oversized box puts the left, right and bottom edges just outside the window, so the top
  // edge is what shows.
  if (!TextMode()) surface->ThinBevel(false, -1, 0, width + 2, height + 1);
  for (auto* field = static_cast<StatusField*>(bar->fields.first); field; field = field->next) {
    DrawField(bar, field, surface, x);
    x -= FieldShare(field->width);
  }
  // After the loop x is where the last field's share ends, so a long bar text is cut there and
  // doesn't run under the fields.
  const sys::Box clip{textLeft, textTop, x, textBottom};
  surface->Clip(&clip);
  surface->SetForeground(Opaque(TextColour(bar, bar->foreground)));
  if (bar->text) surface->WriteText(textLeft, textTop, bar->text, static_cast<int>(strlen(bar->text)));
  surface->Clip(nullptr);
}

// Raises a height below the minimum, but replaces the width only when it is exactly zero.
bool StatusBar_OnResizing(Window*, int* w, int* h) {
  if (*h < minimumHeight) *h = minimumHeight;
  if (!*w) *w = widthWhenUnset;
  return true;
}

// The spacing depends on the display's mode, which may have changed.
bool StatusBar_OnLoadGraphics(Window* window) {
  auto* bar = static_cast<StatusBar*>(window);
  // Summed afresh, because RemoveField and SetWidth subtract shares by the current mode and would
  // drift from a total built in the other one.
  bar->totalWidth = 0;
  for (auto* field = static_cast<StatusField*>(bar->fields.first); field; field = field->next)
    bar->totalWidth += FieldShare(field->width);
  return true;
}

// Runs when the window's text property changes. It takes the pointer, not a copy, so the bar's
// Destruct has no text to free.
void KeepText(void* instance) {
  auto* bar = static_cast<StatusBar*>(static_cast<com::Instance*>(instance));
  bar->text = bar->Window::text;
}

}  // namespace

// The width a field takes in the row. Whatever changes totalWidth or steps along the row must use
// it, or the two disagree.
int FieldShare(int width) { return TextMode() ? width : width + fieldSpacing; }

// A field belongs to one bar at a time: one already in another bar leaves
// it first (the reference taken here keeps it alive through the move), and
// one already in this bar stays where it is.
void StatusBar::AddField(StatusField* field) {
  if (!field || field->statusBar == this) return;
  // This reference becomes the list's own; RemoveField gives it back.
  com::oInstance_IncRef(field);
  if (field->statusBar) field->statusBar->RemoveField(field);
  field->statusBar = this;
  totalWidth += FieldShare(field->width);
  fields.Add(field);
  Repaint(this);
}

// A field of another bar is not in this one's list.
void StatusBar::RemoveField(StatusField* field) {
  if (!field || field->statusBar != this) return;
  field->statusBar = nullptr;
  totalWidth -= FieldShare(field->width);
  fields.Remove(field);
  // Comes after the last use of the field, since this may be its last reference.
  com::oInstance_DecRef(field);
  Repaint(this);
}

// Ends only because RemoveField unlinks the first field each time, which relies on every listed
// field having statusBar set to this bar.
void StatusBar::Clear() {
  while (auto* field = static_cast<StatusField*>(fields.first)) RemoveField(field);
}

bool StatusBar::Construct(void* instance) {
  auto* bar = static_cast<StatusBar*>(static_cast<com::Instance*>(instance));
  // The list links fields through their own prev and next, so the offset must be set before the
  // first AddField.
  bar->fields.offset = com::FieldOffset<&StatusField::prev>();
  bar->SetBackground(face);
  bar->SetNonClient(true);
  bar->SetInactive(true);
  // Zero offsets at left, right and bottom keep the bar across the parent's lower edge; the top
  // stays unanchored, leaving the height to the bar.
  Anchor anchor{};
  anchor.left = {anchorOffset, {0}};
  anchor.right = {anchorOffset, {0}};
  anchor.bottom = {anchorOffset, {0}};
  SetAnchor(bar, &anchor);
  return true;
}

// Fields that others still hold live on with a null statusBar, not a pointer to the destroyed bar.
void StatusBar::Destruct(void* instance) {
  static_cast<StatusBar*>(static_cast<com::Instance*>(instance))->Clear();
}

// The old bar's reference may be the only one: it is held until the
// watchers have seen the change.
void StatusField::SetStatusBar(StatusBar* value) {
  bool leaving = statusBar != nullptr;
  if (leaving) com::oInstance_IncRef(this);
  // Null takes the field out of its bar. Setting the present bar again moves nothing, yet the
  // watchers still fire.
  if (value)
    value->AddField(this);
  else if (statusBar)
    statusBar->RemoveField(this);
  com::FirePropertyWatchers(this, property_StatusField_statusBar);
  if (leaving) com::oInstance_DecRef(this);
}

void StatusField::SetColor(gfx::Color value) {
  color = value;
  colorSet = true;
  Repaint(statusBar);
  com::FirePropertyWatchers(this, property_StatusField_color);
}

// The field owns its copy of the text; null leaves it with none.
void StatusField::SetText(const char* value) {
  com::oSystem_Delete(text);
  text = value ? sys::CopyString(value) : nullptr;
  Repaint(statusBar);
  com::FirePropertyWatchers(this, property_StatusField_text);
}

void StatusField::SetWidth(int value) {
  if (statusBar) {
    // Needs the old width, so it precedes the assignment below: going from 80 to 100 adds 106 - 86
    // = 20.
    statusBar->totalWidth += FieldShare(value) - FieldShare(width);
    Repaint(statusBar);
  }
  width = value;
  com::FirePropertyWatchers(this, property_StatusField_width);
}

// Static, with the field passed explicitly, so it checks for null itself. A null format clears the
// text.
void StatusField::SetTextf(StatusField* field, const char* format, ...) {
  if (!field) return;
  if (!format) {
    field->SetText(nullptr);
    return;
  }
  char formatted[textFormatLimit];
  va_list args;
  va_start(args, format);
  vsnprintf(formatted, sizeof formatted, format, args);
  va_end(args);
  // Cutting at the limit can split a multi-byte character, whose remains are dropped here.
  sys::DropPartialCharacter(formatted);
  field->SetText(formatted);
}

// Leaves statusBar alone: a listed field is kept alive by its bar's reference, so one that gets
// here has already left.
void StatusField::Destruct(void* instance) {
  auto* field = static_cast<StatusField*>(static_cast<com::Instance*>(instance));
  com::oSystem_Delete(field->text);
  field->text = nullptr;
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define FIELD_SETTER(member) MethodThunk<&StatusField::member>::Call

// Used both to add the properties and to forget them at unload, so a new entry is covered at both
// ends.
const PropertyDecl fieldProperties[] = {
    {"statusBar", "ovrin::gui::controls::StatusBar", FIELD_SETTER(SetStatusBar), nullptr,
     &property_StatusField_statusBar},
    {"color", "ovrin::gfx::Color", FIELD_SETTER(SetColor), nullptr, &property_StatusField_color},
    {"text", "char *", FIELD_SETTER(SetText), nullptr, &property_StatusField_text},
    {"width", "int", FIELD_SETTER(SetWidth), nullptr, &property_StatusField_width},
};

#undef FIELD_SETTER

void RegisterStatusField(Module* module) {
  ClassRegistration field = DeclareClass<StatusField>(
      &class_StatusField, "ovrin::gui::controls::StatusField", "", module);
  AddDataMembers(field.cls, {
                                OVRIN_MEMBER(StatusField, prev, "ovrin::gui::controls::StatusField"),
                                OVRIN_MEMBER(StatusField, next, "ovrin::gui::controls::StatusField"),
                                OVRIN_MEMBER(StatusField, text, "char *"),
                                OVRIN_MEMBER(StatusField, width, "int"),
                                OVRIN_MEMBER(StatusField, color, "ovrin::gfx::Color"),
                                OVRIN_MEMBER(StatusField, statusBar, "ovrin::gui::controls::StatusBar"),
                                OVRIN_MEMBER(StatusField, colorSet, "bool"),
                            });
  // Registered without a MethodThunk, as it is already a static function taking the field first
  // and has variable arguments.
  field.Method("SetTextf", "void SetTextf(char * format, ...)", StatusField::SetTextf);
  AddProperties(field.cls, fieldProperties);
}

void RegisterStatusBar(Module* module) {
  ClassRegistration bar = DeclareClass<StatusBar, Window>(
      &class_StatusBar, "ovrin::gui::controls::StatusBar", "ovrin::gui::Window", module);
  AddDataMembers(bar.cls, {
                              OVRIN_MEMBER(StatusBar, text, "char *"),
                              OVRIN_MEMBER(StatusBar, fields, "ovrin::sys::List"),
                              OVRIN_MEMBER(StatusBar, totalWidth, "int"),
                          });
  bar.Method("AddField", "void AddField(ovrin::gui::controls::StatusField field)",
             MethodThunk<&StatusBar::AddField>::Call);
  bar.Method("RemoveField", "void RemoveField(ovrin::gui::controls::StatusField field)",
             MethodThunk<&StatusBar::RemoveField>::Call);
  bar.Method("Clear", "void Clear()", MethodThunk<&StatusBar::Clear>::Call);
  WindowBodies bodies;
  bodies.OnResizing = StatusBar_OnResizing;
  bodies.OnLoadGraphics = StatusBar_OnLoadGraphics;
  bodies.OnRedraw = StatusBar_OnRedraw;
  bar.Fill(bodies);
  // The text is set through Window's property, so a watch on it is what keeps the bar's own text
  // member current.
  oProperty_SelfWatch(bar.cls, "text", KeepText);
  oClass_SetProperty(bar.cls, "icon", ToClassValue("<:ovrin>controls/statusbar.png"));
}

}  // namespace

void RegisterModule_StatusBar(Module* module) {
  RegisterStatusField(module);
  RegisterStatusBar(module);
}

void UnregisterModule_StatusBar(Module* module) {
  ForgetProperties(module, fieldProperties);
  if (BelongsToProgram(module)) {
    class_StatusBar = nullptr;
    class_StatusField = nullptr;
  }
}
