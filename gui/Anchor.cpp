/*
 * Writes window anchors as text, parses them back, and edits them through a drop box with a
 * pull-down of toggles. The text functions and the pull-down work on the same Anchor: typed text
 * is parsed into it, while a clicked toggle changes a side's type and then has the numbers worked
 * out from where the edited window stands. Both ways end in the data box that owns the value,
 * which is given the new anchor through its SetData. The pull-down window is made with its drop
 * box and kept, but its buttons are built at each drop and destroyed at each close. Registration
 * has to run first, because the editors are made through class pointers it fills in.
 */
#include "gui/Anchor.h"
#include "gui/AnchorEditors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/WindowActivation.h"
#include "gui/controls/DataBox.h"
#include "gui/controls/EditBox.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// The root type's generic member-list parser, for an anchor's text: the
// root class's live slot (its registered method keeps the slot's default).
Class* class_root;
VirtualSlot<bool(Class*, void*, const char*)> root_OnGetDataFromString;

// Loading and unloading pass this same table, so whatever is bound in RegisterModule_Anchor is
// what UnregisterModule_Anchor forgets.
const ImportDecl anchorImports[] = {
    ImportClass(&class_root, "class"),
    ImportSlot(&root_OnGetDataFromString, "class", "OnGetDataFromString"),
};

// "%f" with the trailing zeros cut, one kept after the point: a fraction
// always shows its point, so it never reads back as a pixel distance.
char* WriteFraction(char* text, float fraction) {
  snprintf(text, dataStringSize, "%f", fraction);
  // Cutting starts at the terminator and stops at the last zero after the point: 0.25 is printed
  // as "0.250000" and becomes "0.25", while 1 is printed as "1.000000" and becomes "1.0".
  char* end = text + strlen(text);
  while (end > text + 1 && end[-1] == '0' && end[-2] != '.') *--end = 0;
  return text;
}

// Common ending of the text functions: clears the caller's flag if there is one and returns the
// buffer. Callers in this code that have no use for the flag pass null.
char* Written(char* text, bool32* needClass) {
  if (needClass) *needClass = false;
  return text;
}

// A type other than offset or relative leaves both the buffer and needClass untouched, so a caller
// that wants empty text for an unset side must clear the buffer beforehand.
char* AnchorValue_OnGetString(Class*, const AnchorValue* value, char* tempString, void*,
                              bool32* needClass) {
  if (value->type == anchorOffset) {
    snprintf(tempString, dataStringSize, "%d", value->distance);
    return Written(tempString, needClass);
  }
  if (value->type == anchorRelative) return Written(WriteFraction(tempString, value->percent), needClass);
  return tempString;
}

// The point decides the kind: "0.5" is a fraction of the reference area, "12" a pixel distance.
// Empty or null text resets the value to none yet returns false; text with no leading number also
// returns false but leaves the value as it was.
bool AnchorValue_OnGetDataFromString(Class*, AnchorValue* value, const char* string) {
  if (!string || !*string) {
    value->type = anchorNone;
    value->distance = 0;
    return false;
  }
  char* end = nullptr;
  if (strchr(string, '.')) {
    double fraction = strtod(string, &end);
    if (end != string) {
      value->type = anchorRelative;
      value->percent = static_cast<float>(fraction);
      return true;
    }
  }
  // Base 0 takes the C prefixes, so "0x10" reads as 16 and "010" as 8. Text after the number is
  // ignored.
  long distance = strtol(string, &end, 0);
  if (end == string) return false;
  value->type = anchorOffset;
  value->distance = static_cast<int>(distance);
  return true;
}

// For a middle value, type none means centred, with distance as the shift from the centre. A shift
// of zero writes nothing, whereas a fraction is written even when it is 0.0.
char* MiddleAnchorValue_OnGetString(Class*, const MiddleAnchorValue* value, char* tempString,
                                    void*, bool32* needClass) {
  if (value->type == anchorMiddleRelative)
    return Written(WriteFraction(tempString, value->percent), needClass);
  if (value->type == anchorNone && value->distance) {
    snprintf(tempString, dataStringSize, "%d", value->distance);
    return Written(tempString, needClass);
  }
  return tempString;
}

// Unlike a side, a middle value accepts whatever it is given: null, empty or unreadable text gives
// zero, which is dead centre, and the result is true.
bool MiddleAnchorValue_OnGetDataFromString(Class*, MiddleAnchorValue* value, const char* string) {
  if (!string) string = "";
  if (strchr(string, '.')) {
    value->type = anchorMiddleRelative;
    value->percent = static_cast<float>(strtod(string, nullptr));
  } else {
    value->type = anchorNone;
    value->distance = static_cast<int>(strtol(string, nullptr, 0));
  }
  return true;
}

// A side seen as a middle value says something only when the opposite side
// is none and it centres the window at a fraction or off the centre.
bool ShowsMiddle(const AnchorValue& side, const AnchorValue& opposite) {
  if (IsSet(opposite)) return false;
  return side.type == anchorMiddleRelative || (side.type == anchorNone && side.distance);
}

// Joins labelled parts in a caller's buffer, which must hold dataStringSize bytes and start out
// empty. An empty value adds nothing, not even its label, and the comma goes in only once
// something precedes it.
struct AnchorText {
  char* text;
  int length = 0;

  void AddPart(const char* label, const char* value) {
    if (!*value) return;
    length += snprintf(text + length, dataStringSize - length, "%s%s%s", length ? ", " : "", label,
                       value);
    // snprintf returns the length it wanted, not what fitted. Without this limit the next part
    // would start past the buffer; with it, one byte remains and later parts add only the
    // terminator.
    if (length >= dataStringSize) length = dataStringSize - 1;
  }
};

// Builds text such as "left = 10, vert = 0.25". The labels are the names under which the members
// are registered, which is what lets the root class's member-list parser read the text back.
char* Anchor_OnGetString(Class*, const Anchor* anchor, char* tempString, void*, bool32* needClass) {
  char part[dataStringSize];
  tempString[0] = 0;
  AnchorText out{tempString};
  auto side = [&](const char* label, const AnchorValue& value) {
    // An unset side writes nothing, so without this the previous side's text would be repeated
    // under the new label.
    part[0] = 0;
    out.AddPart(label, AnchorValue_OnGetString(nullptr, &value, part, nullptr, nullptr));
  };
  auto middle = [&](const char* label, const MiddleAnchorValue& value, bool shown) {
    part[0] = 0;
    if (shown) out.AddPart(label, MiddleAnchorValue_OnGetString(nullptr, &value, part, nullptr, nullptr));
  };
  side("left = ", anchor->left);
  middle("horz = ", anchor->horz, ShowsMiddle(anchor->left, anchor->right));
  side("top = ", anchor->top);
  side("right = ", anchor->right);
  middle("vert = ", anchor->vert, ShowsMiddle(anchor->top, anchor->bottom));
  side("bottom = ", anchor->bottom);
  return Written(tempString, needClass);
}

// The anchor is reset before parsing, so members the text doesn't name end up at their defaults.
// This also happens when parsing fails, which is why callers here parse into a copy and keep the
// old anchor until the result is true.
bool Anchor_OnGetDataFromString(Class* type, Anchor* anchor, const char* string) {
  *anchor = Anchor{};
  return class_root && root_OnGetDataFromString.OfClass(class_root, type, anchor, string);
}

// One number has two meanings: from a side it is a distance inward, tagged offset; for a middle
// value it is a shift from the centre, tagged none.
template <typename Value>
void FromDistance(Value* value, int distance) {
  value->type = std::is_same_v<Value, AnchorValue> ? anchorOffset : anchorNone;
  value->distance = distance;
}

template <typename Value>
void FromFraction(Value* value, double fraction) {
  value->type = std::is_same_v<Value, AnchorValue> ? anchorRelative : anchorMiddleRelative;
  value->percent = static_cast<float>(fraction);
}

// Reads the field without consulting type, so the number means something only when the value is of
// the matching kind.
template <typename Value>
int ToDistance(const Value* value) {
  return value->distance;
}

template <typename Value>
double ToFraction(const Value* value) {
  return value->percent;
}

// Both value records get the same members and number conversions and differ only in their text
// functions. The two unnamed properties are the conversions, one for int as a distance and one for
// double as a fraction.
template <typename Value, typename GetString, typename GetData>
void RegisterSideValue(const char* name, GetString getString, GetData getData, Module* module) {
  ClassRegistration side = DeclareRecord<Value>(structClass, name, module);
  AddDataMembers(side.cls, {
      OVRIN_MEMBER(Value, type, "ovrin::gui::AnchorValueType"),
      OVRIN_MEMBER(Value, distance, "int"),
      OVRIN_MEMBER(Value, percent, "float"),
  });
  AddProperties(side.cls, {
      {nullptr, "int", FromDistance<Value>, ToDistance<Value>, nullptr},
      {nullptr, "double", FromFraction<Value>, ToFraction<Value>, nullptr},
  });
  side.Override("OnGetString", getString);
  side.Override("OnGetDataFromString", getData);
}

}  // namespace

// ---- The anchor editors ----

namespace ovrin::gui {

com::Class* class_AnchorDropBox;

namespace {

com::Class* class_AnchorButton;
com::Class* class_AnchorRelButton;
com::Class* class_AnchorEditor;
com::Class* class_Anchor;

constexpr int sideCount = 4;
constexpr uint dots = 0xAAAA;
constexpr gfx::ColorAlpha opaqueBlack{0xFF000000};

// Side numbers are also the buttons' ids and the indices into sideButtons and relButtons. A number
// that is not left, top or right gives the bottom.
AnchorValue& SideOf(Anchor& anchor, int side) {
  switch (side) {
    case sideLeft: return anchor.left;
    case sideTop: return anchor.top;
    case sideRight: return anchor.right;
    default: return anchor.bottom;
  }
}

bool IsHorizontal(int side) { return side == sideLeft || side == sideRight; }
// Depends on opposite sides being numbered two apart, so that 0 pairs with 2 and 1 with 3;
// renumbering the sides breaks it.
int Opposite(int side) { return (side + 2) % sideCount; }

// The editor's master is set to its drop box in AnchorDropBox::Construct, which is what makes this
// cast valid. The click handlers receive the editor and find their way to the anchor through here.
AnchorDropBox* BoxOfEditor(Window* editor) {
  return editor ? static_cast<AnchorDropBox*>(editor->master) : nullptr;
}

void ShowAnchor(AnchorDropBox* box) {
  char text[dataStringSize];
  text[0] = 0;
  Anchor_OnGetString(nullptr, &box->anchor, text, nullptr, nullptr);
  box->SetContents(text);
}

// The anchor goes to the data box holding the drop box, the only owner that
// stores values through SetData.
void HandToOwner(Window* owner, Anchor* anchor) {
  if (!owner || !controls::class_DataBox ||
      !oClass_IsDerived(owner->_class, controls::class_DataBox))
    return;
  controls::dataBox_SetData(static_cast<controls::DataBox*>(owner), anchor, false);
}

// A reference area of zero size, as for a window without a parent, gives 0 instead of a division
// by zero.
float Fraction(int part, int whole) { return whole ? float(part) / float(whole) : 0.0f; }

// The reference area the control's sides are measured in.
sys::Size ReferenceOf(const Window* control) {
  const Window* parent = control->parent;
  if (!parent) return {0, 0};
  if (control->style.Has(WindowBits::nonClient)) return parent->size;
  sys::Size area = parent->clientSize;
  // A fixed window is measured in the parent's scroll area, separately on each axis: an axis with
  // no scroll extent, or one the window opts out of, keeps the client size.
  if (control->style.Has(WindowBits::fixed)) {
    if (parent->scrollArea.w && !control->style.Has(WindowBits::dontScrollHorz))
      area.w = parent->scrollArea.w;
    if (parent->scrollArea.h && !control->style.Has(WindowBits::dontScrollVert))
      area.h = parent->scrollArea.h;
  }
  return area;
}

// Refreshes only the field that the side's type uses and leaves other types alone. A side 50
// pixels in, in an area 200 wide, becomes distance 50 or percent 0.25.
void PlaceSide(AnchorValue& side, int distance, int whole) {
  if (side.type == anchorOffset) side.distance = distance;
  if (side.type == anchorRelative) side.percent = Fraction(distance, whole);
}

// A centred axis keeps the control's centre where it is.
void PlaceMiddle(MiddleAnchorValue& middle, const AnchorValue& far, int start, int length,
                 int whole) {
  // A control starting at 30 and 40 long has its centre at 50; in an area of 200 that is 50 − 100
  // = −50, or −0.25 as a fraction.
  const int offCentre = (start + length / 2) - whole / 2;
  // Type none alone doesn't mean centred: if the far side is set, the control hangs from that side
  // and has no centre shift to record.
  if (middle.type == anchorNone && far.type == anchorNone) middle.distance = offCentre;
  if (middle.type == anchorMiddleRelative) middle.percent = Fraction(offCentre, whole);
}

}  // namespace

// Keeps the types of the given anchor and recomputes its numbers so that they describe where the
// control is now. Without a control the anchor comes back unchanged.
Anchor AnchorFromPlace(const Anchor& anchor, const Window* control) {
  Anchor placed = anchor;
  if (!control) return placed;
  const int x = control->position.x, y = control->position.y;
  const int w = control->size.w, h = control->size.h;
  const sys::Size area = ReferenceOf(control);
  PlaceSide(placed.left, x, area.w);
  PlaceSide(placed.top, y, area.h);
  // Right and bottom distances run inward from the far edge: with an area of 200, x 30 and width
  // 50, the right distance is 200 − 80 = 120.
  PlaceSide(placed.right, area.w - (x + w), area.w);
  PlaceSide(placed.bottom, area.h - (y + h), area.h);
  PlaceMiddle(placed.horz, placed.right, x, w, area.w);
  PlaceMiddle(placed.vert, placed.bottom, y, h, area.h);
  return placed;
}

namespace {

// Last step of both click handlers, which settle only the types. Taking the numbers from the
// control's present place means a click changes how the window is held, not where it is. The box's
// anchor must be stored first, as the text and the owner are both given that copy.
void Commit(AnchorDropBox* box, Anchor edited) {
  box->anchor = AnchorFromPlace(edited, box->control);
  ShowAnchor(box);
  HandToOwner(box->GetMaster(), &box->anchor);
}

void Uncheck(controls::Button* button) {
  if (button) button->SetChecked(false);
}

bool Side_NotifyClicked(Window* editor, controls::Button* button, int, int, uint) {
  AnchorDropBox* box = BoxOfEditor(editor);
  if (!box) return true;
  const int side = button->id;
  Anchor edited = box->anchor;
  // Zero is a placeholder: for a side just switched on, Commit replaces it with the measured
  // distance when the box has a control.
  SideOf(edited, side) = {button->GetChecked() ? anchorOffset : anchorNone, {0}};
  if (edited.left.type == anchorMiddleRelative && IsHorizontal(side)) {
    Uncheck(box->relButtons[sideLeft]);
    Uncheck(box->relButtons[sideRight]);
  }
  if (edited.top.type == anchorMiddleRelative && !IsHorizontal(side)) {
    Uncheck(box->relButtons[sideTop]);
    Uncheck(box->relButtons[sideBottom]);
  }
  // The clicked side is now an offset or none, so its fraction mark no longer applies.
  Uncheck(box->relButtons[side]);
  Commit(box, edited);
  return true;
}

// A percent button acts on the whole axis when the window is centred there and on its own side
// otherwise. The id tells which side was clicked.
bool Rel_NotifyClicked(Window* editor, controls::Button* button, int, int, uint) {
  AnchorDropBox* box = BoxOfEditor(editor);
  if (!box) return true;
  const int side = button->id;
  const bool checked = button->GetChecked();
  Anchor edited = box->anchor;
  // The near side, left or top, also carries the middle-relative type for its axis, so centring is
  // looked up and stored there even when the right or bottom button was clicked.
  AnchorValue& near = IsHorizontal(side) ? edited.left : edited.top;
  const AnchorValue& far = IsHorizontal(side) ? edited.right : edited.bottom;
  const bool centred =
      near.type == anchorMiddleRelative || (near.type == anchorNone && far.type == anchorNone);
  // With neither left nor right set, checking either horizontal percent button makes left
  // middle-relative and checks both buttons, since they show one shared state.
  if (centred) {
    near = {checked ? anchorMiddleRelative : anchorNone, {0}};
    if (controls::Button* other = box->relButtons[Opposite(side)]) other->SetChecked(checked);
  } else {
    // Only the type changes here: a checked side becomes a fraction and an unchecked one that was
    // set goes back to a pixel offset. Commit then works out the number, so the window stays put.
    AnchorValue& value = SideOf(edited, side);
    if (checked)
      value.type = anchorRelative;
    else
      value.type = IsSet(value) ? anchorOffset : anchorNone;
    if (box->sideButtons[side]) box->sideButtons[side]->SetChecked(true);
    if (edited.left.type == anchorMiddleRelative) edited.left = {anchorNone, {0}};
    if (edited.top.type == anchorMiddleRelative) edited.top = {anchorNone, {0}};
  }
  Commit(box, edited);
  return true;
}

void DottedRectangle(gfx::Surface* surface, int x1, int y1, int x2, int y2) {
  surface->LineStipple(dots);
  surface->Rectangle(x1, y1, x2, y2);
  // The stipple stays on the surface until changed, so it is turned off for the solid lines drawn
  // afterwards.
  surface->LineStipple(0);
}

// A checked toggle is filled with a solid outline, an unchecked one has only a dotted outline. The
// active button gets a second dotted rectangle two pixels further in.
void AnchorButton_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* button = static_cast<controls::Button*>(window);
  const int w = window->clientSize.w, h = window->clientSize.h;
  surface->SetForeground(opaqueBlack);
  if (button->GetChecked()) {
    surface->SetBackground(gfx::ColorAlpha{0xFF555555});
    surface->Area(0, 0, w - 1, h - 1);
    surface->Rectangle(0, 0, w - 1, h - 1);
  } else {
    DottedRectangle(surface, 0, 0, w - 1, h - 1);
  }
  if (window->active) DottedRectangle(surface, 2, 2, w - 3, h - 3);
}

void AnchorRelButton_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* button = static_cast<controls::Button*>(window);
  const int w = window->clientSize.w, h = window->clientSize.h;
  surface->SetForeground(button->GetChecked() ? opaqueBlack : gfx::ColorAlpha{0xFFAAAAAA});
  surface->WriteText(5, 2, "%", 1);
  // The percent sign may have been drawn grey; the focus rectangle is to be black in either state.
  surface->SetForeground(opaqueBlack);
  if (window->active) DottedRectangle(surface, 3, 3, w - 4, h - 4);
}

// Escape is passed on with the drop box as its target, because the pull-down is a window of its
// own. Other keys are answered with true and go no further from here.
bool AnchorEditor_OnKeyDown(Window* editor, uint key, com::unichar ch) {
  AnchorDropBox* box = BoxOfEditor(editor);
  if (box && FoldKey(key) == KeyValue(KeyCode::escape)) return window_OnKeyDown(box, key, ch);
  return true;
}

// ---- The pull-down's contents ----

template <typename T>
T* NewEditorChild(com::Class* cls, Window* editor, const Anchor& anchor, int w, int h) {
  // Children are only set up here; the editor's Create in AnchorDropBox_OnDropDown comes after all
  // of them. Zero for both w and h leaves the size to the anchor, as AddFrame does by anchoring
  // all four sides.
  auto* child = static_cast<T*>(com::oInstance_New(cls));
  if (!child) return nullptr;
  child->SetParent(editor);
  SetAnchor(child, &anchor);
  if (w || h) {
    const sys::Size size{w, h};
    child->SetSize(&size);
  }
  return child;
}

// At `distance` from the side, `along` pixels off the centre along it.
Anchor AtSide(int side, int distance, int along) {
  // AtSide(sideLeft, 5, 16) puts a child 5 pixels from the left edge with its centre 16 pixels
  // below the editor's middle.
  Anchor anchor{};
  const AnchorValue at{anchorOffset, {distance}};
  const MiddleAnchorValue centred{anchorNone, {along}};
  switch (side) {
    case sideLeft: anchor.left = at; anchor.vert = centred; break;
    case sideTop: anchor.top = at; anchor.horz = centred; break;
    case sideRight: anchor.right = at; anchor.vert = centred; break;
    default: anchor.bottom = at; anchor.horz = centred; break;
  }
  return anchor;
}

// Middle-relative is left out because left and top may hold it on behalf of a centred axis, in
// which case no side is attached.
bool SideChecked(const Anchor& anchor, int side) {
  const AnchorValueType type = SideOf(const_cast<Anchor&>(anchor), side).type;
  return type != anchorNone && type != anchorMiddleRelative;
}

bool RelChecked(const Anchor& anchor, int side) {
  const AnchorValueType type = SideOf(const_cast<Anchor&>(anchor), side).type;
  if (type == anchorRelative || type == anchorMiddleRelative) return true;
  // A centred axis keeps its fraction in left or top, so right and bottom must look there for both
  // percent buttons to light up together, as they do after a click.
  if (side == sideRight) return anchor.left.type == anchorMiddleRelative;
  if (side == sideBottom) return anchor.top.type == anchorMiddleRelative;
  return false;
}

// The frame is an inert button standing for the window being anchored. Its inset of 28 equals the
// length of the toggles, which therefore reach from the editor's edge to the frame.
void AddFrame(Window* editor) {
  Anchor inset{};
  inset.left = inset.top = inset.right = inset.bottom = {anchorOffset, {28}};
  auto* frame =
      NewEditorChild<controls::Button>(controls::class_Button, editor, inset, 0, 0);
  if (!frame) return;
  frame->SetInactive(true);
  frame->SetDisabled(true);
}

// Runs at each drop and builds the buttons from the box's current anchor. Ids and checked states
// are set before Create, so the pull-down appears in its right state and the click handlers can
// tell the sides apart.
Window* AnchorDropBox_OnDropDown(controls::DropBox* dropBox) {
  auto* box = static_cast<AnchorDropBox*>(dropBox);
  AnchorEditor* editor = box->editor;
  if (!editor) return nullptr;
  AddFrame(editor);
  for (int side = 0; side < sideCount; side++) {
    const bool across = IsHorizontal(side);
    AnchorButton* toggle = box->sideButtons[side] = NewEditorChild<AnchorButton>(
        class_AnchorButton, editor, AtSide(side, 0, 0), across ? 28 : 10, across ? 10 : 28);
    if (toggle) {
      toggle->id = side;
      toggle->SetChecked(SideChecked(box->anchor, side));
    }
    // The percent button is 16 pixels square and centred 16 off the middle, so it spans 8 to 24.
    // The toggle, 10 thick, reaches 5, which leaves 3 pixels between them.
    AnchorRelButton* rel = box->relButtons[side] =
        NewEditorChild<AnchorRelButton>(class_AnchorRelButton, editor, AtSide(side, 5, 16), 16, 16);
    if (rel) {
      rel->id = side;
      rel->SetChecked(RelChecked(box->anchor, side));
    }
  }
  editor->Create();
  return editor;
}

// The editor's children go with it; the next pull-down builds them afresh.
void AnchorDropBox_OnCloseDropDown(controls::DropBox* dropBox, Window* pullDown) {
  auto* box = static_cast<AnchorDropBox*>(dropBox);
  if (Window* master = box->GetMaster()) master->Update(nullptr);
  pullDown->Destroy(0);
  // These pointers would otherwise outlive the buttons; the click handlers test them for null
  // before use. The editor itself stays referenced by the box until Destruct.
  for (int side = 0; side < sideCount; side++) {
    box->sideButtons[side] = nullptr;
    box->relButtons[side] = nullptr;
  }
}

// An unconfirmed entry is undone by showing the stored anchor again. A confirmed one is taken with
// its numbers as typed, not remeasured from the control as Commit does, and unreadable text
// changes neither the box nor the owner.
bool AnchorDropBox_NotifyTextEntry(Window* master, controls::DropBox* dropBox, char* text,
                                   bool confirmed) {
  auto* box = static_cast<AnchorDropBox*>(dropBox);
  if (!confirmed) {
    ShowAnchor(box);
    return true;
  }
  Anchor parsed = box->anchor;
  if (Anchor_OnGetDataFromString(class_Anchor, &parsed, text)) {
    HandToOwner(master, &parsed);
    box->anchor = parsed;
  }
  return true;
}

// ---- Anchor's value editor ----

Window* Anchor_OnEdit(Class*, Anchor* value, controls::DataBox* dataBox, Window* master, int x,
                      int y, int w, int h, void* userData) {
  if (!class_AnchorDropBox) return nullptr;
  auto* box = static_cast<AnchorDropBox*>(oInstance_New(class_AnchorDropBox));
  if (!box) return nullptr;
  // This reference keeps the box alive during setup. If Create fails, releasing it below lets the
  // box go, and null is returned.
  oInstance_IncRef(box);
  box->SetEditText(true);
  box->SetParent(dataBox);
  box->SetMaster(master);
  const sys::Point at{x, y};
  box->SetPosition(&at);
  const sys::Size client{w, h};
  box->SetClientSize(&client);
  box->sizeAnchor.size.w = w;
  box->sizeAnchor.isClientW = false;
  box->normalSizeAnchor = box->sizeAnchor;
  if (value) box->anchor = *value;
  // userData is the window the anchor belongs to, the one AnchorFromPlace measures. When it is
  // null, clicks still change types but the numbers are not measured.
  box->control = static_cast<Window*>(userData);
  const bool created = box->Create();
  ShowAnchor(box);
  // Filling in the text is not an edit by the user. Anchor_OnSaveEdit does nothing for an
  // unmodified document, so the mark must start out clear.
  if (box->editBox) box->editBox->SetModifiedDocument(false);
  // Created, the window tree holds the editor.
  oInstance_DecRef(box);
  return created ? box : nullptr;
}

// A text that reads as no anchor is no save: the data box keeps its value.
bool Anchor_OnSaveEdit(Class*, Anchor*, Window* editor, void*) {
  if (!editor || !class_AnchorDropBox || !oClass_IsDerived(editor->_class, class_AnchorDropBox))
    return false;
  auto* box = static_cast<AnchorDropBox*>(editor);
  if (!box->editBox || !box->editBox->modifiedDocument) return false;
  char* text = const_cast<char*>(box->editBox->GetContents());
  // This copy only finds out whether the text is readable, for the return value. The storing is
  // done by the notification that follows, which parses the text again and hands the result to the
  // master.
  Anchor parsed = box->anchor;
  const bool readable = Anchor_OnGetDataFromString(class_Anchor, &parsed, text);
  Notify(controls::dropBox_NotifyTextEntry, box->GetMaster(), static_cast<controls::DropBox*>(box),
         text, true);
  box->editBox->SetModifiedDocument(false);
  return readable;
}

}  // namespace

// The toggle option makes the button keep the checked state that the handlers read. The bevel is
// off because AnchorButton_OnRedraw draws the whole look.
bool AnchorButton::Construct(void* instance) {
  auto* button = static_cast<AnchorButton*>(static_cast<Instance*>(instance));
  button->options.Set(controls::ButtonBits::toggle, true);
  button->options.Set(controls::ButtonBits::bevel, false);
  return true;
}

bool AnchorRelButton::Construct(void* instance) {
  auto* button = static_cast<AnchorRelButton*>(static_cast<Instance*>(instance));
  button->options.Set(controls::ButtonBits::toggle, true);
  button->options.Set(controls::ButtonBits::bevel, false);
  button->SetTextProperty("%");
  return true;
}

bool AnchorEditor::Construct(void* instance) {
  auto* editor = static_cast<AnchorEditor*>(static_cast<Instance*>(instance));
  editor->style.Set(WindowBits::interim, true);
  editor->SetBorderStyle(WindowBits::deep | WindowBits::contour);
  // The width is kept. Of the height of 92, the frame's insets take 28 at top and bottom, leaving
  // 36 for the frame and the border.
  const sys::Size size{editor->size.w, 92};
  editor->SetSize(&size);
  return true;
}

// Fails if the editor class is not registered or the editor can't be made. The box holds its own
// reference to the editor, and autoCreate is off because Create has to wait until a drop has added
// the buttons.
bool AnchorDropBox::Construct(void* instance) {
  auto* box = static_cast<AnchorDropBox*>(static_cast<Instance*>(instance));
  if (!class_AnchorEditor) return false;
  box->editor = static_cast<AnchorEditor*>(oInstance_New(class_AnchorEditor));
  if (!box->editor) return false;
  oInstance_IncRef(box->editor);
  box->editor->SetMaster(box);
  box->editor->autoCreate = false;
  return true;
}

void AnchorDropBox::Destruct(void* instance) {
  auto* box = static_cast<AnchorDropBox*>(static_cast<Instance*>(instance));
  // A pull-down that is still open is destroyed before the box lets go of its reference.
  if (box->editor && box->editor->created) box->editor->Destroy(0);
  oInstance_DecRef(box->editor);
  box->editor = nullptr;
}

}  // namespace ovrin::gui

namespace {

using ToggleRedraw = void (*)(Window*, gfx::Surface*);
using ToggleClicked = bool (*)(Window*, controls::Button*, int, int, uint);

// Derives a toggle class from Button that replaces just the redraw and click bodies, and passes
// global on to receive the new class. AnchorDropBox_OnDropDown makes its buttons from those
// pointers.
template <typename Toggle>
void RegisterToggle(Class** global, const char* name, ToggleRedraw redraw, ToggleClicked clicked,
                    Module* module) {
  ClassRegistration toggle =
      DeclareClass<Toggle, controls::Button>(global, name, "ovrin::gui::controls::Button", module);
  WindowBodies look;
  look.OnRedraw = redraw;
  toggle.Fill(look);
  controls::ButtonBodies clicks;
  clicks.NotifyClicked = clicked;
  toggle.Fill(clicks);
}

void RegisterAnchorEditors(Module* module) {
  RegisterToggle<AnchorButton>(&class_AnchorButton, "ovrin::gui::AnchorButton",
                               AnchorButton_OnRedraw, Side_NotifyClicked, module);
  RegisterToggle<AnchorRelButton>(&class_AnchorRelButton, "ovrin::gui::AnchorRelButton",
                                  AnchorRelButton_OnRedraw, Rel_NotifyClicked, module);

  ClassRegistration editor = DeclareClass<AnchorEditor, Window>(
      &class_AnchorEditor, "ovrin::gui::AnchorEditor", "ovrin::gui::Window", module);
  WindowBodies keys;
  keys.OnKeyDown = AnchorEditor_OnKeyDown;
  editor.Fill(keys);

  ClassRegistration box = DeclareClass<AnchorDropBox, controls::DropBox>(
      &class_AnchorDropBox, "ovrin::gui::AnchorDropBox", "ovrin::gui::controls::DropBox", module);
  controls::DropBoxBodies pullDown;
  pullDown.OnDropDown = AnchorDropBox_OnDropDown;
  pullDown.OnCloseDropDown = AnchorDropBox_OnCloseDropDown;
  pullDown.NotifyTextEntry = AnchorDropBox_NotifyTextEntry;
  box.Fill(pullDown);
}

}  // namespace

// The enum and the two value records are declared before Anchor, whose members name them as their
// types.
void RegisterModule_Anchor(Module* module) {
  DeclareEnum("ovrin::gui::AnchorValueType",
              {{"none", anchorNone},
               {"offset", anchorOffset},
               {"relative", anchorRelative},
               {"middleRelative", anchorMiddleRelative},
               {"cascade", anchorCascade},
               {"vTiled", anchorVTiled},
               {"hTiled", anchorHTiled}},
              module);
  RegisterSideValue<AnchorValue>("ovrin::gui::AnchorValue", AnchorValue_OnGetString,
                                 AnchorValue_OnGetDataFromString, module);
  RegisterSideValue<MiddleAnchorValue>("ovrin::gui::MiddleAnchorValue",
                                       MiddleAnchorValue_OnGetString,
                                       MiddleAnchorValue_OnGetDataFromString, module);

  ClassRegistration anchor = DeclareRecord<Anchor>(structClass, "ovrin::gui::Anchor", module);
  AddDataMembers(anchor.cls, {
      OVRIN_MEMBER(Anchor, left, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, horz, "ovrin::gui::MiddleAnchorValue"),
      OVRIN_MEMBER(Anchor, top, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, vert, "ovrin::gui::MiddleAnchorValue"),
      OVRIN_MEMBER(Anchor, right, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, bottom, "ovrin::gui::AnchorValue"),
  });
  anchor.Override("OnGetString", Anchor_OnGetString);
  anchor.Override("OnGetDataFromString", Anchor_OnGetDataFromString);
  anchor.Override("OnEdit", Anchor_OnEdit);
  anchor.Override("OnSaveEdit", Anchor_OnSaveEdit);
  // Kept because the text parser needs Anchor's class to look up members when the drop box calls
  // it directly.
  class_Anchor = anchor.cls;
  RegisterAnchorEditors(module);
  DeclareImports(module, anchorImports);
}

void UnregisterModule_Anchor(Module* module) {
  ForgetImports(module, anchorImports);
  // Anchor_OnEdit and Anchor_OnSaveEdit test this pointer, so once it is cleared they return
  // without making or reading an editor.
  if (BelongsToProgram(module)) class_AnchorDropBox = nullptr;
}
