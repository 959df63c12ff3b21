/*
 * Shows a line of text, its own or that of the window it labels, and turns a click into activation
 * of that window. SetLabeledWindow takes a reference on the window and watches its text and
 * disabled state; the watchers lay the label out again or repaint it. Sizing and drawing both ask
 * CaptionWindow whose text counts. LetGo ends the watches and drops the reference; the setter, the
 * destroy handler and Destruct call it, and once it has run a further call does nothing.
 */
#include "gui/controls/Label.h"

#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/WindowLayout.h"

namespace ovrin::gui::controls {

com::Class* class_Label;

namespace {

com::PropertyGlobals property_Label_labeledWindow;
com::PropertyGlobals property_Label_isGroupBox;
com::Property* property_Window_text;
com::Property* property_Window_disabled;

const com::ImportDecl labelImports[] = {
    com::ImportProperty(&property_Window_text, "ovrin::gui::Window", "text"),
    com::ImportProperty(&property_Window_disabled, "ovrin::gui::Window", "disabled"),
};

constexpr int widthWithoutCaption = 80;
constexpr int groupBoxCaptionX = 8;

Label* AsLabel(Window* window) { return static_cast<Label*>(window); }

// The label's own text wins; without it the labeled window speaks.
Window* CaptionWindow(Label* label) {
  // An empty string counts as no text. The result is null when the label has no text and labels
  // nothing.
  return label->text && *label->text ? label : label->labeledWindow;
}

// Starts from the size asked for in sizeAnchor, not the current one, so a width grown for an old
// caption is not carried over to a shorter one.
void Relayout(Label* label) { ApplyInitialSize(label, label->sizeAnchor.size); }

void LabeledTextChanged(void* label, void*) { Relayout(static_cast<Label*>(label)); }
void LabeledLookChanged(void* label, void*) { static_cast<Label*>(label)->Update(nullptr); }
void OwnCaptionChanged(void* label) { Relayout(static_cast<Label*>(label)); }

// Must name the same two properties as the watches set in SetLabeledWindow.
void StopWatching(Label* label, Window* labeled) {
  com::oInstance_StopWatching(labeled, property_Window_text, label);
  com::oInstance_StopWatching(labeled, property_Window_disabled, label);
}

// The watches end while the reference still keeps the window alive, and the field is cleared
// before the reference is dropped, so nothing run by that release finds a stale pointer in the
// label.
void LetGo(Label* label) {
  Window* labeled = label->labeledWindow;
  if (!labeled) return;
  StopWatching(label, labeled);
  label->labeledWindow = nullptr;
  com::oInstance_DecRef(labeled);
}

bool Label_OnResizing(Window* window, int* w, int* h) {
  // A size given on both axes stands. Otherwise the given values are minimums for a captioned
  // label: a width of 100 and no height, with a caption of 120 by 13, gives 120 by 13.
  if (*w && *h) return true;
  Window* caption = CaptionWindow(AsLabel(window));
  bool hasText = caption && caption->text && *caption->text;
  // Measuring a space still yields the font's line height, so an empty label stays one line tall.
  const char* text = hasText ? caption->text : " ";
  int textWidth = 0, textHeight = 0;
  gfx::Display* display = GetDisplay(window);
  gfx::drivers::Font* font = window->usedFont ? window->usedFont->GetFont() : nullptr;
  if (display) display->FontExtent(font, text, static_cast<int>(strlen(text)), &textWidth, &textHeight);
  if (hasText)
    *w = *w > textWidth ? *w : textWidth;
  else
    *w = textWidth > widthWithoutCaption ? textWidth : widthWithoutCaption;
  *h = *h > textHeight ? *h : textHeight;
  return true;
}

void DrawGroupFrame(Window* window, gfx::Surface* surface) {
  int width = window->clientSize.w, height = window->clientSize.h;
  // The two bevels lie one pixel apart and start 6 to 7 pixels down, so the top edge runs through
  // the caption line.
  surface->Bevel(true, 1, 7, width - 2, height - 8);
  surface->Bevel(false, 0, 6, width, height - 6);
  // The caption cuts the frame's top edge on the colour behind the box.
  Window* parent = window->parent;
  if (parent && parent->GetBackground().value) {
    surface->TextOpacity(true);
    surface->SetBackground(gfx::ColorAlpha::FromColor(255, parent->GetBackground()));
  }
}

void Label_OnRedraw(Window* window, gfx::Surface* surface) {
  Label* label = AsLabel(window);
  int x = 0;
  if (label->isGroupBox) {
    DrawGroupFrame(window, surface);
    x = groupBoxCaptionX;
  }
  WriteCaption(CaptionWindow(label), surface, x, 0);
}

bool Label_OnLeftButtonDown(Window* window, int, int, uint) {
  Label* label = AsLabel(window);
  if (label->labeledWindow) Activate(label->labeledWindow);
  return label->isGroupBox;
}

// A labeled window that owns the label, or holds it, goes with it: the
// label lets go here, before the tree is torn down.
void Label_OnDestroy(Window* window) {
  Label* label = AsLabel(window);
  Window* labeled = label->labeledWindow;
  // Other labeled windows stay referenced until the setter or Destruct lets them go.
  if (labeled && (labeled == window->master || labeled == window->parent)) LetGo(label);
}

}  // namespace

void Label::SetLabeledWindow(Window* value) {
  LetGo(this);
  // Set before Relayout, which measures through CaptionWindow and would otherwise miss the new
  // window's text.
  labeledWindow = value;
  com::oInstance_IncRef(value);
  Relayout(this);
  if (value) {
    com::oInstance_Watch(value, property_Window_text, this, LabeledTextChanged);
    com::oInstance_Watch(value, property_Window_disabled, this, LabeledLookChanged);
  }
  com::FirePropertyWatchers(this, property_Label_labeledWindow);
}

void Label::SetIsGroupBox(bool32 value) {
  isGroupBox = value;
  SetInactive(!value);
  com::FirePropertyWatchers(this, property_Label_isGroupBox);
}

bool Label::Construct(void* instance) {
  auto* label = static_cast<Label*>(static_cast<com::Instance*>(instance));
  label->SetInactive(true);
  label->style.Set(WindowBits::clickThrough | WindowBits::drawBehind, true);
  label->SetOpacity(0.0f);
  return true;
}

void Label::Destruct(void* instance) {
  LetGo(static_cast<Label*>(static_cast<com::Instance*>(instance)));
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define LABEL_ACCESSOR(member) MethodThunk<&Label::member>::Call

const PropertyDecl labelProperties[] = {
    {"labeledWindow", "ovrin::gui::Window", LABEL_ACCESSOR(SetLabeledWindow),
     LABEL_ACCESSOR(GetLabeledWindow), &property_Label_labeledWindow, category::behavior},
    {"isGroupBox", "bool", LABEL_ACCESSOR(SetIsGroupBox), LABEL_ACCESSOR(GetIsGroupBox),
     &property_Label_isGroupBox, category::appearance},
};

#undef LABEL_ACCESSOR

}  // namespace

void RegisterModule_Label(Module* module) {
  ClassRegistration label = DeclareClass<Label, Window>(
      &class_Label, "ovrin::gui::controls::Label", "ovrin::gui::CommonControl", module);
  WindowBodies bodies;
  bodies.OnDestroy = Label_OnDestroy;
  bodies.OnResizing = Label_OnResizing;
  bodies.OnRedraw = Label_OnRedraw;
  bodies.OnLeftButtonDown = Label_OnLeftButtonDown;
  label.Fill(bodies);
  AddProperties(label.cls, labelProperties);
  // Font and text both change what Label_OnResizing measures.
  oProperty_SelfWatch(label.cls, "font", OwnCaptionChanged);
  oProperty_SelfWatch(label.cls, "text", OwnCaptionChanged);
  oClass_SetProperty(label.cls, "icon", ToClassValue("<:ovrin>controls/label.png"));
  DeclareImports(module, labelImports);
}

void UnregisterModule_Label(Module* module) {
  ForgetImports(module, labelImports);
  ForgetProperties(module, labelProperties);
  if (BelongsToProgram(module)) class_Label = nullptr;
}
