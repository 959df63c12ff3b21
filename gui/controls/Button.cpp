// The push button. Sections:
//   [styles]    radio, check-box, bevel and picture styles and their properties
//   [mouse]     press, release, hover and the capture
//   [keyboard]  Space, Enter, the hot key and Escape
//   [size]      caption measurement and the automatic size
//   [drawing]   face, check mark, picture, bevel, caption and focus
//   [register]  the class, its slots and properties
#include "gui/controls/Button.h"

#include <algorithm>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/WindowKeys.h"
#include "gui/WindowLayout.h"

namespace ovrin::gui::controls {

// Implements a clickable control that serves as push button, toggle, check box, radio button or
// flat button, its option bits deciding which. Mouse input drives a small press cycle kept in
// `state`, `pressed`, `captured` and `keyPressed`; keys reuse that cycle by calling the mouse
// slots at (0, 0), and the master is notified of push, release and click. Measuring the caption
// has to come before sizing, because the size is computed from the stored text extent. Drawing
// first reduces the button to a Look and then paints from it in layers; in the per-state tables a
// checked entry lies four slots above its unchecked one. NewButton gives null until registration
// has set the class.
com::Class* class_Button;

// Makes one slot object per entry of the method list, named button_ plus the method's name. The
// same list produces the import entries near the end, so a method added to it gets both.
#define OVRIN_DEFINE_BUTTON_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> button_##name;
OVRIN_BUTTON_METHODS(OVRIN_DEFINE_BUTTON_SLOT)
#undef OVRIN_DEFINE_BUTTON_SLOT

namespace {

// The window's own property, filled in through the import table; SetDrawBehind sets the value by
// way of it.
com::Property* property_Window_drawBehind;

// The records of the button's own properties, one per line of the table.
enum ButtonProperty {
  propertyOpacity,
  propertyDrawBehind,
  propertyIsRadio,
  propertyIsCheckbox,
  propertyBevel,
  propertyBevelOver,
  propertyToggle,
  propertyChecked,
  propertyAlignment,
  propertyBitmap,
  propertyStayUp,
  propertyScaleBitmap,
  propertyKeyRepeat,
  propertySymbol,
  propertyEllipsis,
  propertyStayDown,
  propertyOffset,
  propertyButtonState,
  // Has to stay last: it sizes the array of records below.
  buttonPropertyCount
};
com::PropertyGlobals buttonProperties[buttonPropertyCount];

// Setters call this after their fields have changed, so a watcher that reads the button finds the
// new value.
void Fire(Button* button, ButtonProperty property) {
  com::FirePropertyWatchers(button, buttonProperties[property]);
}

Button* AsButton(void* instance) {
  // A void* carries no type, so the cast names com::Instance first and goes down to Button from
  // there. Callers pass a Window* or an untyped instance.
  return static_cast<Button*>(static_cast<com::Instance*>(instance));
}

// A null text and an empty one both count as no caption.
bool HasCaption(const Button* button) { return button->text && *button->text; }

// ---- Notifications ----

bool Pushed(Button* button, int x, int y, uint mods) {
  // A false answer stops the press: an ordinary button does not become pressed, and a toggle sends
  // no click.
  return com::Notify(button_NotifyPushed, button->GetMaster(), button, x, y, mods);
}
bool Released(Button* button, int x, int y, uint mods) {
  // A false answer holds back the click that would follow a release; during deactivation it leaves
  // the press standing.
  return com::Notify(button_NotifyReleased, button->GetMaster(), button, x, y, mods);
}
bool Clicked(Button* button, int x, int y, uint mods) {
  return com::Notify(button_NotifyClicked, button->GetMaster(), button, x, y, mods);
}

}  // namespace

// ---- [styles] ----

namespace {

// The pictures of a radio button, by state; the hover slots are not its own.
struct RadioPicture {
  ButtonState slot;
  const char* fileName;
};
// Pressing shows no other picture, since `up` and `down` share one. The hover states have no row:
// PictureOf falls back from `over` to `up`, and from `overChecked` to `upChecked`.
constexpr RadioPicture radioPictures[] = {
    {up, "<:ovrin>elements/optionbox.png"},
    {down, "<:ovrin>elements/optionbox.png"},
    {disabled, "<:ovrin>elements/optionbox-disabled.png"},
    {upChecked, "<:ovrin>elements/optionbox-selected.png"},
    {downChecked, "<:ovrin>elements/optionbox-selected.png"},
    {disabledChecked, "<:ovrin>elements/optionbox-disabled-selected.png"},
};

void ReleaseSlot(Button* button, int slot) {
  // The slot is emptied along with the release, so that drawing can't reach a picture the window
  // may have let go.
  RemoveResource(button, button->bitmaps[slot]);
  button->bitmaps[slot] = nullptr;
}

// A new picture kept among the window's resources, which hold it.
gfx::BitmapResource* AddPicture(Button* button, const char* fileName, bool grayed) {
  // Name and graying are set before the window receives the resource, so they are in place when it
  // gets loaded. On failure the caller stores null in the slot, which drawing treats as no
  // picture.
  auto* picture = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
  if (!picture) return nullptr;
  if (fileName) picture->SetFileName(fileName);
  if (grayed) picture->SetGrayed(true);
  AddResource(button, picture);
  return picture;
}

void SetDrawBehind(Button* button, bool32 value) {
  com::SetProperty<bool32>(property_Window_drawBehind, button, value);
}

// Transparent styles let the parent show through; the bevel is opaque.
void SetSeeThrough(Button* button, bool seeThrough) {
  button->SetOpacity(seeThrough ? 0.0f : 1.0f);
  SetDrawBehind(button, seeThrough);
}

// A change of style changes what the caption needs: measured and sized again.
void Refit(Button* button) {
  // The order matters: Button_OnResizing computes the size from the textWidth and textHeight
  // stored by the measurement. The anchor's size is passed and not the current one, because a
  // plain button keeps any dimension that is not zero.
  window_OnLoadGraphics(button);
  ApplyInitialSize(button, button->sizeAnchor.size);
}

}  // namespace

void Button::RemoveRadio() {
  // Looks at the radio bit, so a style setter has to call this before clearing that bit itself.
  if (!IsRadio()) return;
  for (const RadioPicture& picture : radioPictures) ReleaseSlot(this, picture.slot);
  options.Set(ButtonBits::radio, false);
}

void Button::SetColor(ButtonState which, gfx::Color value) {
  // A state outside the table is ignored. Nothing is repainted here; the colour shows at the next
  // redraw.
  if (which >= up && which < buttonStateCount) colors[which] = value;
}

void Button::SetTextColor(ButtonState which, gfx::Color value) {
  if (which >= up && which < buttonStateCount) textColors[which] = value;
}

void Button::SetIsRadio(bool32 value) {
  if (value) {
    // A picture already in the `up` slot is kept, so a radio button can carry its own; the stock
    // set goes in when that slot is empty.
    if (!bitmaps[up]) {
      for (const RadioPicture& picture : radioPictures) {
        ReleaseSlot(this, picture.slot);
        bitmaps[picture.slot] = AddPicture(this, picture.fileName, false);
      }
    }
    // Radio, check box and bevel exclude one another, so switching one on clears the others.
    options.Set(ButtonBits::bevel | ButtonBits::checkBox, false);
    options.Set(ButtonBits::radio, true);
    SetSeeThrough(this, true);
  } else {
    RemoveRadio();
  }
  Refit(this);
  Fire(this, propertyIsRadio);
}

void Button::SetIsCheckbox(bool32 value) {
  if (value) {
    options.Set(ButtonBits::checkBox, true);
    // Must come before the radio bit is cleared below. Otherwise the radio pictures would stay in
    // their slots, and Button_OnRedraw would paint them in place of the drawn check box.
    RemoveRadio();
    options.Set(ButtonBits::bevel | ButtonBits::radio, false);
    SetSeeThrough(this, true);
  } else {
    // Clears the bit alone: opacity and drawBehind stay as the check box had them.
    options.Set(ButtonBits::checkBox, false);
  }
  Refit(this);
  Fire(this, propertyIsCheckbox);
}

void Button::SetBevel(bool32 value) {
  if (value) {
    options.Set(ButtonBits::bevel, true);
    RemoveRadio();
    // The permanent bevel replaces the one shown on hover, so bevelOver goes too.
    options.Set(ButtonBits::checkBox | ButtonBits::radio | ButtonBits::bevelOver, false);
    SetSeeThrough(this, false);
  } else {
    options.Set(ButtonBits::bevel, false);
    SetSeeThrough(this, true);
  }
  Fire(this, propertyBevel);
}

void Button::SetBevelOver(bool32 value) {
  // The push offset is switched together with the hover bevel, so setting false also clears an
  // offset that was turned on separately.
  options.Set(ButtonBits::bevelOver | ButtonBits::offset, value);
  if (value) options.Set(ButtonBits::bevel, false);
  Fire(this, propertyBevelOver);
}

bool32 Button::GetChecked() const { return IsToggle() ? state == down : checked; }

void Button::SetChecked(bool32 value) {
  if (IsToggle()) {
    // A toggle keeps its value in `state`, not in `checked`; GetChecked reads it back from there.
    state = value ? down : up;
  } else {
    // The group is the radio siblings of this class or a class below it.
    if (IsRadio() && value && parent) {
      for (Window* sibling = parent->FirstChild(); sibling; sibling = sibling->next) {
        if (sibling == this || !com::oClass_IsDerived(sibling->_class, _class)) continue;
        auto* other = static_cast<Button*>(sibling);
        // Passing false ends the recursion after one level, since the walk over the group runs for
        // a true value.
        if (other->IsRadio()) other->SetChecked(false);
      }
    }
    checked = value != 0;
  }
  Update(nullptr);
  Fire(this, propertyChecked);
}

void Button::SetAlignment(gfx::Alignment value) {
  alignment = value;
  Fire(this, propertyAlignment);
}

void Button::SetBitmap(gfx::BitmapResource* value) {
  // Kept first, so that a picture set again is not freed on the way.
  AddResource(this, value);
  RemoveResource(this, bitmaps[up]);
  bitmaps[up] = value;
  // The other slots may still hold pictures that go with the old one, a radio's stock set
  // included. With them empty, PictureOf falls back to `up`.
  for (int slot = down; slot < buttonStateCount; slot++) ReleaseSlot(this, slot);
  // The disabled look is a second resource over the same file, set to gray. Without a value it is
  // made with no file name.
  bitmaps[ButtonState::disabled] = AddPicture(this, value ? value->GetFileName() : nullptr, true);
  Fire(this, propertyBitmap);
}

void Button::SetSymbol(com::unichar value) {
  symbol = value;
  Fire(this, propertySymbol);
}

void Button::SetButtonState(ButtonState value) {
  // Drawing indexes its tables by the state: a value outside them is refused.
  if (value < up || value >= buttonStateCount) return;
  state = value;
  Fire(this, propertyButtonState);
}

namespace {

template <uint Bit, ButtonProperty property>
void SetOption(Button* button, bool32 value) {
  // Changes the bit and tells the watchers, without redrawing or refitting the button.
  button->options.Set(Bit, value);
  Fire(button, property);
}

template <uint Bit>
bool32 GetOption(const Button* button) {
  return button->options.Has(Bit);
}

float GetOpacity(const Button* button) { return button->GetOpacity(); }
void SetOpacity(Button* button, float value) {
  button->SetOpacity(value);
  Fire(button, propertyOpacity);
}

bool32 GetDrawBehind(const Button* button) {
  return button->style.Has(WindowBits::drawBehind);
}
// The property's setter. The styles call SetDrawBehind directly, so a change of style does not
// fire this record.
void SetDrawBehindProperty(Button* button, bool32 value) {
  SetDrawBehind(button, value);
  Fire(button, propertyDrawBehind);
}

bool SeesThroughByStyle(const Button* button) { return button->IsCheckBox() || button->IsRadio(); }

// A designer stores what differs from what the style gives.
bool OpacityIsSet(const Button* button) {
  // A check box at 0.0 or a bevelled button at 1.0 counts as unset, while 0.5 counts as set on
  // either.
  return button->GetOpacity() != (SeesThroughByStyle(button) ? 0.0f : 1.0f);
}
bool DrawBehindIsSet(const Button* button) {
  // On a check box or radio button this reports unset whatever the value, because the style setter
  // turns drawBehind on itself.
  return !SeesThroughByStyle(button) && GetDrawBehind(button);
}

// The face and caption colours follow the window's colours where they were
// the same as the `up` entry; the checked entries are the button's own.
void Follow(gfx::Color* table, gfx::Color now) {
  // Read before `up` is overwritten, because the old value decides which entries follow. With the
  // default faces, a background going from 0xD4D0C8 to 0xFF0000 changes up, down and over, while
  // the white disabled entry stays.
  gfx::Color old = table[up];
  table[up] = now;
  for (int slot : {down, over, disabled})
    if (table[slot].value == old.value) table[slot] = now;
}

void FollowBackground(void* instance) {
  Button* button = AsButton(instance);
  Follow(button->colors, button->GetBackground());
}

void FollowForeground(void* instance) {
  Button* button = AsButton(instance);
  Follow(button->textColors, button->GetForeground());
}

void RefitToCaption(void* instance) { Refit(AsButton(instance)); }

}  // namespace

// ---- [mouse] ----

namespace {

// On an 80 by 24 button (79, 23) is inside and (80, 23) is not. The point (0, 0) that the key
// handlers pass is inside unless the button has no area, which is what lets a key release click.
bool Inside(const Button* button, int x, int y) {
  return x >= 0 && y >= 0 && x < button->size.w && y < button->size.h;
}

void LetGoOfCapture(Button* button) {
  // Releases just a capture this button took itself; a press begun by a key takes none.
  if (!button->captured) return;
  button->captured = false;
  button->ReleaseCapture();
}

// Ends a press without a click and without notifying the master.
void EndPress(Button* button) {
  button->state = up;
  button->pressed = false;
  button->Update(nullptr);
}

// A toggle clicks on the press and has no press cycle.
bool TogglePress(Button* button, int x, int y, uint mods) {
  // Flipped before the notifications, so a handler that reads GetChecked sees the new value.
  // `pressed` stays false, and the release does nothing for a toggle.
  button->state = button->state == down ? up : down;
  if (Pushed(button, x, y, mods) && Clicked(button, x, y, mods)) button->Update(nullptr);
  return true;
}

bool Button_OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  Button* button = AsButton(window);
  if (!Inside(button, x, y)) return true;
  Held hold(button);
  if (button->IsToggle()) return TogglePress(button, x, y, mods);
  // A key press has no pointer to follow and so takes no capture. For the mouse the capture makes
  // a release outside the button arrive here; if it is refused, no press begins.
  if (!button->keyPressed) {
    if (!button->Capture()) return true;
    button->captured = true;
  }
  if (!Pushed(button, x, y, mods)) return true;
  button->pressed = true;
  // With stayUp the press runs its full course and can click, but the button is not shown lowered.
  if (!button->options.Has(ButtonBits::stayUp)) button->state = down;
  button->Update(nullptr);
  return true;
}

bool Button_OnLeftButtonUp(Window* window, int x, int y, uint mods) {
  Button* button = AsButton(window);
  if (button->IsToggle()) return true;
  Held hold(button);
  // Comes before the test of `pressed`, so that a press the master refused still gives its capture
  // back. NotifyReleased is sent for such a press as well.
  LetGoOfCapture(button);
  bool goOn = Released(button, x, y, mods);
  if (!button->pressed) return true;
  // Letting go outside the button cancels: no check changes and no click is sent.
  if (!Inside(button, x, y)) {
    EndPress(button);
    return true;
  }
  // The check changes before the click is sent, so a click handler reads the new value. A false
  // answer to NotifyReleased stops the click but not this change.
  if (button->IsCheckBox())
    button->SetChecked(!button->checked);
  else if (button->IsRadio())
    button->SetChecked(true);
  button->pressed = false;
  // With any modifier bit set the button returns to `up`, otherwise to `over`.
  button->state = mods ? up : over;
  button->Update(nullptr);
  return goOn ? Clicked(button, x, y, mods) : true;
}

void Button_OnMouseCaptureLost(Window* window) {
  Button* button = AsButton(window);
  // The capture is already gone, so the flag is cleared without calling ReleaseCapture. A press
  // under way ends with neither a release nor a click notification.
  button->captured = false;
  if (button->pressed) EndPress(button);
}

bool Button_OnActivate(Window* window, bool active, Window*, bool32*, bool) {
  Button* button = AsButton(window);
  Held hold(button);
  // Losing activation cancels a press; a toggle has none to cancel. The master is sent a release
  // at (0, 0), and if it agrees, keyPressed is cleared too, so the key coming up later clicks
  // nothing. Escape takes this same path.
  if (!active && !button->IsToggle()) {
    LetGoOfCapture(button);
    if (button->pressed && Released(button, 0, 0, 0)) {
      button->state = up;
      button->pressed = false;
      button->keyPressed = false;
    }
  }
  // The focus rectangle follows activation.
  button->Update(nullptr);
  return true;
}

bool Button_OnLeftDoubleClick(Window* window, int x, int y, uint mods) {
  Button* button = AsButton(window);
  return com::Notify(button_NotifyDoubleClick, button->GetMaster(), button, x, y, mods);
}

bool Button_OnMouseMove(Window* window, int x, int y, uint mods) {
  if (mods & Modifiers::isSideEffect) return true;
  Button* button = AsButton(window);
  return com::Notify(button_NotifyMouseMove, button->GetMaster(), button, x, y, mods);
}

bool Button_OnMouseOver(Window* window, int x, int y, uint mods) {
  Button* button = AsButton(window);
  // While a key holds the button down, the pointer must not change how it looks.
  if (button->keyPressed) return true;
  // A pointer that comes back during a press lowers the button again. A toggle that is down stays
  // down, as `state` is its value, and a stayUp button shows hover at most.
  if (!button->IsToggle() && !button->options.Has(ButtonBits::stayUp))
    button->state = button->pressed ? down : over;
  else if (button->state != down)
    button->state = over;
  // The state has already changed; a false answer skips just the repaint.
  if (com::Notify(button_NotifyMouseOver, button->GetMaster(), button, x, y, mods))
    button->Update(nullptr);
  return true;
}

bool Button_OnMouseLeave(Window* window, uint mods) {
  Button* button = AsButton(window);
  if (button->keyPressed) return true;
  // With stayDown a held press stays lowered when the pointer leaves, while `pressed` survives
  // either way. A toggle drops back to `up` from `over` alone, so one that is `down` keeps its
  // value.
  bool heldDown = button->options.Has(ButtonBits::stayDown) && button->pressed;
  bool toggledAway = button->IsToggle() && button->state != over;
  if (!heldDown && !toggledAway) button->state = up;
  if (com::Notify(button_NotifyMouseLeave, button->GetMaster(), button, mods))
    button->Update(nullptr);
  return true;
}

}  // namespace

// ---- [keyboard] ----

namespace {

bool IsKey(uint key, KeyCode code) { return KeyCodeOf(key) == static_cast<uint>(code); }
// The modifier bits are the upper half of the key word; shifted down, they serve as the `mods` of
// the mouse slots.
uint ModifiersOf(uint key) { return key >> 16; }
bool WithoutModifiers(uint key) { return (key & ~keyCodeMask) == 0; }

bool Button_OnKeyDown(Window* window, uint key, com::unichar) {
  Button* button = AsButton(window);
  if (key & (keyCtrl | keyAlt)) return true;
  // With keyRepeat the hot key is left to Button_OnKeyHit, which makes a whole click of each hit.
  bool hotKey = IsKey(key, KeyCode::hotKey) && !button->options.Has(ButtonBits::keyRepeat);
  if (IsKey(key, KeyCode::space) || IsKey(key, KeyCode::defaultKey) || hotKey) {
    Held hold(button);
    // Set before the call, because Button_OnLeftButtonDown reads it to decide against taking the
    // mouse capture.
    button->keyPressed = true;
    window_OnLeftButtonDown(button, 0, 0, ModifiersOf(key));
    // Space and the default key are used up here and answer false. A hot key answers true on the
    // press and false on its release.
    return hotKey;
  }
  if (IsKey(key, KeyCode::escape) && button->keyPressed) {
    // Cancelled as if the button had lost activation, so the master still hears of the release but
    // gets no click.
    window_OnActivate(button, false, nullptr, nullptr, true);
    return false;
  }
  return true;
}

bool Button_OnKeyUp(Window* window, uint key, com::unichar) {
  Button* button = AsButton(window);
  bool hotKeyRelease = IsKey(key, KeyCode::hotKey) && WithoutModifiers(key) &&
                       !button->options.Has(ButtonBits::keyRepeat);
  // A press begun by defaultKey is ended by either Enter key, with or without modifiers; Space and
  // the hot key must come up without any.
  bool ends = (IsKey(key, KeyCode::space) && WithoutModifiers(key)) ||
              IsKey(key, KeyCode::enter) || IsKey(key, KeyCode::keyPadEnter) || hotKeyRelease;
  // A release whose press did not begin here, or was cancelled by Escape, finds keyPressed false
  // and clicks nothing.
  if (ends && button->keyPressed) {
    Held hold(button);
    button->keyPressed = false;
    window_OnLeftButtonUp(button, 0, 0, ModifiersOf(key));
  }
  // A plain hot key release is used up even when no press was under way.
  return !hotKeyRelease;
}

// A repeating hot key clicks once on every hit, the keyboard's repeats too.
void ClickWhole(Button* button) {
  Held hold(button);
  // Raised around the press alone, so that no capture is taken; the release then completes the
  // click at (0, 0).
  button->keyPressed = true;
  window_OnLeftButtonDown(button, 0, 0, 0);
  button->keyPressed = false;
  window_OnLeftButtonUp(button, 0, 0, 0);
}

bool Button_OnKeyHit(Window* window, uint key, com::unichar) {
  Button* button = AsButton(window);
  bool back = IsKey(key, KeyCode::up) || IsKey(key, KeyCode::left);
  bool forth = IsKey(key, KeyCode::right) || IsKey(key, KeyCode::down);
  // The arrows move among the parent's children. The key counts as used when CycleChildren reports
  // true; otherwise, or without a parent, it is passed on.
  if (back || forth) return !(button->parent && CycleChildren(button->parent, forth, false, false));
  if (IsKey(key, KeyCode::hotKey) && button->options.Has(ButtonBits::keyRepeat)) {
    ClickWhole(button);
    return false;
  }
  return true;
}

}  // namespace

// ---- [size] ----

namespace {

// Null while the button has no font in use; measuring then skips the extent.
gfx::drivers::Font* FontOf(const Button* button) {
  return button->usedFont ? button->usedFont->GetFont() : nullptr;
}

bool Button_OnLoadGraphics(Window* window) {
  Button* button = AsButton(window);
  button->fontObject = FontOf(button);
  // Without a caption a single space is measured, so the button still gets the height of a line of
  // text.
  const char* caption = HasCaption(button) ? button->text : " ";
  int width = 0, height = 0;
  gfx::Display* display = GetDisplay(button);
  // Without a display or a font the extent stays 0 by 0, and the automatic size of a captioned
  // button comes down to its margins or picture.
  if (display && button->fontObject)
    display->FontExtent(button->fontObject, caption, int(strlen(caption)), &width, &height);
  button->textHeight = height;
  // Stands in for the missing caption's width: a plain button without text becomes 80 + 12 = 92
  // wide outside text mode.
  button->textWidth = HasCaption(button) ? width : 80;
  return true;
}

// Check boxes, radio buttons and flat buttons: picture and caption side by side.
void FitBesideCaption(const Button* button, int* w, int* h) {
  // The picture supplies a dimension that was left at zero. With a 16 by 16 picture and a 60 by 14
  // caption the height is max(16, 14 + 2) = 16 and the width max(16, 60 + 26) = 86. Without a
  // caption the width is at least the height.
  const gfx::BitmapResource* picture = button->bitmaps[up];
  if (picture && picture->bitmap) {
    if (!*w) *w = picture->bitmap->width;
    if (!*h) *h = picture->bitmap->height;
  }
  *h = std::max(*h, button->textHeight + 2);
  if (HasCaption(button)) {
    *w = std::max(*w, button->textWidth + (TextMode() ? 34 : 26));
  } else {
    *w = std::max(*w, *h);
    if (TextMode()) *w = std::max(*w, 32);
  }
}

bool Button_OnResizing(Window* window, int* w, int* h) {
  Button* button = AsButton(window);
  // These styles raise even a given size to fit their content; the plain path below fills in zero
  // dimensions and keeps the others. Outside text mode a 60 by 14 caption gives 72 by 22.
  if (button->options.Has(ButtonBits::checkBox | ButtonBits::radio | ButtonBits::bevelOver)) {
    FitBesideCaption(button, w, h);
    return true;
  }
  bool textBevel = TextMode() && button->options.Has(ButtonBits::bevel);
  if (!*w) *w = std::max(0, button->textWidth + (textBevel ? 8 : 12));
  if (!*h) *h = std::max(0, button->textHeight + (textBevel ? 16 : 8));
  return true;
}

}  // namespace

// ---- [drawing] ----

namespace {

constexpr uint black = 0x000000, white = 0xFFFFFF, shadow = 0x555555, darkShadow = 0x404040,
               face = 0xD4D0C8, checkedFace = 0xE9E5DD, grayedBox = 0xDCDCDC,
               activeBox = 0x0000AA;

// Callers give plain RGB; the alpha byte is filled in here so that the lines are opaque.
void Pen(gfx::Surface* surface, uint rgb) { surface->SetForeground({0xFF000000u | rgb}); }
void Fill(gfx::Surface* surface, uint rgb) { surface->SetBackground({0xFF000000u | rgb}); }

// An entry of a per-state table, 0 outside it.
uint EntryOf(const gfx::Color* table, int slot) {
  // The index can leave the table: a checked button whose state was set to upChecked gives 4 + 4 =
  // 8.
  return slot >= 0 && slot < buttonStateCount ? table[slot].value : 0;
}
// A zero entry stands for the `up` one.
uint ColorOf(const gfx::Color* table, int slot) {
  // Because zero means unset, pure black in another slot is drawn in the `up` colour.
  uint color = EntryOf(table, slot);
  return color ? color : table[up].value;
}

gfx::Bitmap* LoadedPicture(const Button* button, int slot) {
  if (slot < 0 || slot >= buttonStateCount) return nullptr;
  const gfx::BitmapResource* resource = button->bitmaps[slot];
  return resource ? resource->bitmap : nullptr;
}

// What one pass draws from.
struct Look {
  int w, h;            // the client size
  int s;               // the state drawn, disabled substituted
  // Null when no suitable slot holds a loaded picture.
  gfx::Bitmap* picture;
  int p;               // the push offset
  int d;               // the default control's inset
  bool enabled;
  bool caption;
};

gfx::Bitmap* PictureOf(const Button* button, int checkedShift) {
  // Falls back from the exact state to the resting one of the same checkedness, then to plain
  // `up`. A checked button held down tries 1 + 4 = 5, then 4, then 0.
  gfx::Bitmap* picture = LoadedPicture(button, button->state + checkedShift);
  if (!picture) picture = LoadedPicture(button, checkedShift);
  if (!picture) picture = LoadedPicture(button, up);
  return picture;
}

// A disabled button shows its disabled picture, checked or not, even before
// it has loaded.
void SubstituteDisabled(const Button* button, int checkedShift, Look* look) {
  // From here on the press no longer shows: the caption takes the disabled colour, and the bevel
  // is lowered just by a checked button.
  look->s = disabled;
  // When neither slot has a resource, the picture already found for the state stays.
  for (int slot : {disabled + checkedShift, int(disabled)}) {
    if (const gfx::BitmapResource* resource = button->bitmaps[slot]) {
      look->picture = resource->bitmap;
      return;
    }
  }
}

Look LookOf(const Button* button) {
  Look look{};
  look.w = button->clientSize.w;
  look.h = button->clientSize.h;
  int checkedShift = button->checked ? 4 : 0;
  look.s = button->state;
  look.picture = PictureOf(button, checkedShift);
  look.enabled = button->GetIsEnabled();
  // Runs after PictureOf, since it replaces the picture chosen there.
  if (!look.enabled) SubstituteDisabled(button, checkedShift, &look);
  bool pushed = button->state == down && button->options.Has(ButtonBits::offset);
  // The content moves one pixel right and down while pressed with the offset option, and stays
  // moved while a bevelOver button is checked.
  look.p = pushed || (button->options.Has(ButtonBits::bevelOver) && button->checked) ? 1 : 0;
  // Leaves the outermost pixel free for the black frame that Button_OnRedraw puts around the
  // default control.
  look.d = button->style.Has(WindowBits::isDefault) ? 1 : 0;
  look.caption = HasCaption(button);
  return look;
}

void DrawFace(const Button* button, gfx::Surface* surface, const Look& look) {
  if (!button->options.Has(ButtonBits::bevel | ButtonBits::bevelOver)) return;
  // A stretched picture covers the client area, so no face is needed under it.
  if (button->options.Has(ButtonBits::scale) && look.picture) return;
  uint color = ColorOf(button->colors, button->state + (button->checked ? 4 : 0));
  // The colour comes from the state table, its alpha from the window's background.
  surface->SetBackground(gfx::ColorAlpha::FromColor(button->background.a(), gfx::Color{color}));
  surface->Area(0, 0, look.w - 1, look.h - 1);
}

void DrawCheckBox(const Button* button, gfx::Surface* surface, const Look& look) {
  // The box is 16 pixels square at the left edge, centred in height: a height of 22 gives y0 = 3.
  int y0 = (look.h - 16) / 2;
  // Without a caption the box itself shows activation: it is filled with activeBox and its mark
  // turns white.
  bool marked = button->active && !look.caption;
  uint box = !look.enabled ? grayedBox
             : marked      ? (look.p ? face : activeBox)
                           : (look.p ? face : white);
  Fill(surface, box);
  surface->Area(2, y0 + 2, 13, y0 + 13);
  Pen(surface, shadow);
  surface->HLine(0, 14, y0);
  surface->VLine(y0 + 1, y0 + 14, 0);
  Pen(surface, darkShadow);
  surface->HLine(1, 13, y0 + 1);
  surface->VLine(y0 + 2, y0 + 13, 1);
  Pen(surface, face);
  surface->HLine(1, 14, y0 + 14);
  surface->VLine(y0 + 1, y0 + 13, 14);
  Pen(surface, white);
  surface->HLine(0, 15, y0 + 15);
  surface->VLine(y0, y0 + 14, 15);
  if (!button->checked) return;
  // The mark is a short stroke down and a long one up, each doubled one pixel lower for thickness.
  Pen(surface, marked ? white : !look.enabled ? shadow : black);
  surface->DrawLine(4, y0 + 8, 7, y0 + 11);
  surface->DrawLine(4, y0 + 9, 7, y0 + 12);
  surface->DrawLine(7, y0 + 11, 11, y0 + 3);
  surface->DrawLine(7, y0 + 12, 11, y0 + 4);
}

void DrawPicture(const Button* button, gfx::Surface* surface, const Look& look) {
  gfx::Bitmap* picture = look.picture;
  int pw = picture->width, ph = picture->height;
  Pen(surface, white);
  const ButtonBits& options = button->options;
  if (options.Has(ButtonBits::radio | ButtonBits::checkBox)) {
    // Centred in the 18-pixel column left of the caption: a picture 16 wide lands at x = 1, or 2
    // when pushed.
    if (options.Has(ButtonBits::bevelOver) && look.caption)
      surface->Blit(picture, (18 - pw) / 2 + look.p, (look.h - ph) / 2 + look.p, 0, 0, pw, ph);
    else
      surface->Blit(picture, 0, (look.h - ph) / 2, 0, 0, pw, ph);
    return;
  }
  bool shifts = options.Has(ButtonBits::bevel | ButtonBits::offset);
  if (options.Has(ButtonBits::scale)) {
    // Leaves a margin for the bevel: an 80 by 24 button stretches the picture to 77 by 21 at (1,
    // 1), or at (2, 2) when pushed.
    if (shifts)
      surface->Stretch(picture, look.p + 1, look.p + 1, 0, 0, look.w - 3, look.h - 3, pw, ph);
    else
      surface->Stretch(picture, 0, 0, 0, 0, look.w, look.h, pw, ph);
    return;
  }
  int shift = shifts ? look.p : 0;
  surface->Blit(picture, (look.w - pw) / 2 + shift, (look.h - ph) / 2 + shift, 0, 0, pw, ph);
}

void DrawBevel(const Button* button, gfx::Surface* surface, const Look& look) {
  const ButtonBits& options = button->options;
  // Tests the state drawn and not the button's own, so a disabled button does not look pressed.
  bool lowered = look.s == down || button->checked;
  bool shown = options.Has(ButtonBits::bevel) ||
               (options.Has(ButtonBits::bevelOver) && (lowered || look.s == over));
  if (!shown) return;
  int w = look.w, h = look.h, d = look.d;
  if (lowered) {
    Pen(surface, shadow);
    surface->HLine(d, w - d - 2, 0);
    surface->VLine(d + 1, h - d - 2, 0);
    Pen(surface, white);
    surface->HLine(d, w - d - 1, h - d - 1);
    surface->VLine(d, h - d - 2, w - d - 1);
    return;
  }
  // Raised: white on the top and left, gray inside the bottom and right. At 80 by 24 without the
  // inset the gray lies on row 22 and column 78, leaving row 23 and column 79 to the black edge.
  Pen(surface, white);
  surface->HLine(d, w - d - 2, d);
  surface->VLine(d + 1, h - d - 2, d);
  Pen(surface, shadow);
  surface->HLine(d + 1, w - d - 2, h - d - 2);
  surface->VLine(d + 1, h - d - 3, w - d - 2);
  // The hover bevel stops here; the black outer edge belongs to the permanent bevel.
  if (!options.Has(ButtonBits::bevel)) return;
  Pen(surface, black);
  surface->HLine(d, w - d - 1, h - d - 1);
  surface->VLine(d, h - d - 2, w - d - 1);
}

void DrawCaption(Button* button, gfx::Surface* surface, const Look& look) {
  surface->TextOpacity(false);
  // Must be set before TextExtent below, which measures in the surface's font.
  surface->TextFont(button->fontObject);
  Pen(surface, ColorOf(button->textColors, look.s));
  if (!look.caption) return;
  int length = int(strlen(button->text));
  int tw = 0, th = 0;
  surface->TextExtent(button->text, length, &tw, &th);
  const ButtonBits& options = button->options;
  bool beside = options.Has(ButtonBits::checkBox | ButtonBits::radio);
  // A fixed start at 21 clears the 16-pixel box, whatever the alignment.
  if (beside && !options.Has(ButtonBits::bevelOver)) {
    WriteCaption(button, surface, 21, (look.h - th - 4) / 2);
    return;
  }
  int y = (look.h - th - 2) / 2 + look.p;
  int x = look.p + 6;
  // Six pixels are kept free on both sides. At a width of 92 with a 60-pixel caption the room is
  // 80, and centring gives x = 6 + 10 = 16, with 16 left over on the right. A caption as wide as
  // the room or wider starts at the left margin.
  int room = look.w - 12;
  if (options.Has(ButtonBits::ellipsis)) {
    // Gets the room and the alignment itself, so the placement below is skipped.
    surface->WriteTextDots(button->alignment, x, y, room, button->text, length);
    return;
  }
  bool besidePicture = options.Has(ButtonBits::radio | ButtonBits::bevelOver) && look.picture;
  if (options.Has(ButtonBits::checkBox) || besidePicture) x = look.p + 27;
  if (tw < room) {
    if (button->alignment == gfx::right) x += room - tw - 1;
    if (button->alignment == gfx::center) x += (room - tw) / 2;
  }
  WriteCaption(button, surface, x, y);
}

void DrawFocus(const Button* button, gfx::Surface* surface, const Look& look) {
  if (button->options.Has(ButtonBits::bevelOver) || button->style.Has(WindowBits::isRemote) ||
      !button->active)
    return;
  bool beside = button->options.Has(ButtonBits::checkBox | ButtonBits::radio);
  int p = look.p, w = look.w, h = look.h;
  int x1 = p + 3, y1 = p + 3, x2 = p + w - 5, y2 = p + h - 5;
  // Beside a box or radio picture the focus goes around the caption, starting at x = 18; without a
  // caption it takes in the picture.
  if (beside && look.caption) {
    x1 = 18, y1 = 0, x2 = w - 4, y2 = h - 4;
  } else if (beside) {
    x1 = p, y1 = p, x2 = p + w - 4, y2 = p + h - 4;
  }
  // The stipple dots line up on both ends of each side.
  if ((x2 - x1) % 2) x2++;
  if ((y2 - y1) % 2) y2++;
  Pen(surface, black);
  surface->LineStipple(0x5555);
  surface->Rectangle(x1, y1, x2, y2);
  // Switched off again, as later lines on this surface would otherwise be dotted.
  surface->LineStipple(0);
}

void Button_OnRedraw(Window* window, gfx::Surface* surface) {
  Button* button = AsButton(window);
  // Painted from back to front: the face, then the box or picture, the bevel over their edges, the
  // caption, the default frame, and the focus on top.
  Look look = LookOf(button);
  button->fontObject = FontOf(button);
  DrawFace(button, surface, look);
  if (button->IsCheckBox() && !look.picture) DrawCheckBox(button, surface, look);
  if (look.picture) DrawPicture(button, surface, look);
  DrawBevel(button, surface, look);
  DrawCaption(button, surface, look);
  if (look.d) {
    Pen(surface, black);
    surface->Rectangle(0, 0, look.w - 1, look.h - 1);
  }
  DrawFocus(button, surface, look);
}

}  // namespace

// ---- [register] ----

bool Button::Construct(void* instance) {
  Button* button = AsButton(instance);
  // These two match the `up` entries filled in below, so a later change of background or
  // foreground carries the matching entries along through Follow.
  button->SetBackground(gfx::Color{face});
  button->SetForeground(gfx::Color{black});
  button->SetBorderStyle(0);
  // Starts as an opaque bevelled button, with radio, check box and bevelOver cleared.
  button->SetBevel(true);
  SetOption<ButtonBits::offset, propertyOffset>(button, true);
  button->alignment = gfx::center;
  button->state = up;
  button->pressed = false;
  // Zero is black here, since the `up` entry that it falls back to is zero as well.
  for (int slot : {up, down, over}) button->textColors[slot] = gfx::Color{0};
  button->textColors[ButtonState::disabled] = gfx::Color{shadow};
  // In the order of ButtonState, four unchecked entries and then four checked. A checked button
  // gets a lighter face in `up` and `down`.
  const uint faces[buttonStateCount] = {face,        face,        face, white,
                                        checkedFace, checkedFace, face, face};
  for (int slot = up; slot < buttonStateCount; slot++)
    button->colors[slot] = gfx::Color{faces[slot]};
  return true;
}

Button* NewButton() {
  // Null before the module is registered, and again once a module of the program has been
  // unregistered.
  if (!class_Button) return nullptr;
  return static_cast<Button*>(com::oInstance_New(class_Button));
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

using category::appearance;
using category::behavior;

// Wraps a member function in a free one, so that the tables can hold it next to plain functions
// such as SetOpacity.
#define BUTTON_ACCESSOR(member) MethodThunk<&Button::member>::Call

template <uint Bit, ButtonProperty property>
PropertyDecl OptionProperty(const char* name, const char* category) {
  // Ties the bit, its accessors and its record together, so that the record SetOption fires is the
  // one registered under this name.
  return {name, "bool", SetOption<Bit, property>, GetOption<Bit>, &buttonProperties[property],
          category};
}

// Each row hands over the record that Fire uses for that property. The rows for opacity and
// drawBehind end with a function that tells whether the value differs from what the style gives.
const PropertyDecl buttonPropertyTable[] = {
    {"opacity", "ovrin::gui::Percentage", SetOpacity, GetOpacity,
     &buttonProperties[propertyOpacity], nullptr, OpacityIsSet},
    {"drawBehind", "bool", SetDrawBehindProperty, GetDrawBehind,
     &buttonProperties[propertyDrawBehind], nullptr, DrawBehindIsSet},
    {"isRadio", "bool", BUTTON_ACCESSOR(SetIsRadio), BUTTON_ACCESSOR(GetIsRadio),
     &buttonProperties[propertyIsRadio], behavior},
    {"isCheckbox", "bool", BUTTON_ACCESSOR(SetIsCheckbox), BUTTON_ACCESSOR(GetIsCheckbox),
     &buttonProperties[propertyIsCheckbox], behavior},
    {"bevel", "bool", BUTTON_ACCESSOR(SetBevel), BUTTON_ACCESSOR(GetBevel),
     &buttonProperties[propertyBevel], behavior},
    {"bevelOver", "bool", BUTTON_ACCESSOR(SetBevelOver), BUTTON_ACCESSOR(GetBevelOver),
     &buttonProperties[propertyBevelOver], behavior},
    OptionProperty<ButtonBits::toggle, propertyToggle>("toggle", behavior),
    {"checked", "bool", BUTTON_ACCESSOR(SetChecked), BUTTON_ACCESSOR(GetChecked),
     &buttonProperties[propertyChecked], appearance},
    {"alignment", "ovrin::gfx::Alignment", BUTTON_ACCESSOR(SetAlignment),
     BUTTON_ACCESSOR(GetAlignment), &buttonProperties[propertyAlignment], appearance},
    {"bitmap", "ovrin::gfx::BitmapResource", BUTTON_ACCESSOR(SetBitmap), BUTTON_ACCESSOR(GetBitmap),
     &buttonProperties[propertyBitmap], appearance},
    OptionProperty<ButtonBits::stayUp, propertyStayUp>("stayUp", behavior),
    OptionProperty<ButtonBits::scale, propertyScaleBitmap>("scaleBitmap", appearance),
    OptionProperty<ButtonBits::keyRepeat, propertyKeyRepeat>("keyRepeat", behavior),
    {"symbol", "ovrin::com::unichar", BUTTON_ACCESSOR(SetSymbol), BUTTON_ACCESSOR(GetSymbol),
     &buttonProperties[propertySymbol], appearance},
    OptionProperty<ButtonBits::ellipsis, propertyEllipsis>("ellipsis", appearance),
    OptionProperty<ButtonBits::stayDown, propertyStayDown>("stayDown", behavior),
    OptionProperty<ButtonBits::offset, propertyOffset>("offset", behavior),
    {"buttonState", "ovrin::gui::controls::ButtonState", BUTTON_ACCESSOR(SetButtonState),
     BUTTON_ACCESSOR(GetButtonState), &buttonProperties[propertyButtonState]},
};

#undef BUTTON_ACCESSOR

// The entry ends in a comma, so the expanded list runs straight on into the property import that
// follows it.
#define OVRIN_IMPORT_BUTTON_SLOT(name, declaration, ...) \
  ImportSlot(&button_##name, "ovrin::gui::controls::Button", #name),
const ImportDecl buttonImports[] = {
    OVRIN_BUTTON_METHODS(OVRIN_IMPORT_BUTTON_SLOT)
        ImportProperty(&property_Window_drawBehind, "ovrin::gui::Window", "drawBehind"),
};
#undef OVRIN_IMPORT_BUTTON_SLOT

void RegisterButtonTypes(Module* module) {
  // The members carry a width but no position, so their order counts and has to agree with the
  // ButtonBits masks.
  AddBitMembers(DeclareRecord<ButtonBits>(bitClass, "ovrin::gui::controls::ButtonBits", module).cls,
                {{"bevel", "bool", 1},
                 {"scale", "bool", 1},
                 {"offset", "bool", 1},
                 {"stayDown", "bool", 1},
                 {"checkBox", "bool", 1},
                 {"toggle", "bool", 1},
                 {"radio", "bool", 1},
                 {"keyRepeat", "bool", 1},
                 {"bevelOver", "bool", 1},
                 {"ellipsis", "bool", 1},
                 {"stayUp", "bool", 1}});
  DeclareEnum("ovrin::gui::controls::ButtonState",
              {{"up", up},
               {"down", down},
               {"over", over},
               {"disabled", disabled},
               {"upChecked", upChecked},
               {"downChecked", downChecked},
               {"overChecked", overChecked},
               {"disabledChecked", disabledChecked}},
              module);
}

void FillWindowSlots(const ClassRegistration& button) {
  // Puts this file's handlers into the window's slots, which is how the direct calls through
  // window_OnLeftButtonDown and the like reach them. A derived class can override them there.
  WindowBodies bodies;
  bodies.OnResizing = Button_OnResizing;
  bodies.OnLoadGraphics = Button_OnLoadGraphics;
  bodies.OnRedraw = Button_OnRedraw;
  bodies.OnActivate = Button_OnActivate;
  bodies.OnKeyDown = Button_OnKeyDown;
  bodies.OnKeyUp = Button_OnKeyUp;
  bodies.OnKeyHit = Button_OnKeyHit;
  bodies.OnMouseOver = Button_OnMouseOver;
  bodies.OnMouseLeave = Button_OnMouseLeave;
  bodies.OnMouseMove = Button_OnMouseMove;
  bodies.OnLeftButtonDown = Button_OnLeftButtonDown;
  bodies.OnLeftButtonUp = Button_OnLeftButtonUp;
  bodies.OnLeftDoubleClick = Button_OnLeftDoubleClick;
  bodies.OnMouseCaptureLost = Button_OnMouseCaptureLost;
  button.Fill(bodies);
}

}  // namespace

void RegisterModule_Button(Module* module) {
  // The types come first, as the methods and properties registered below name ButtonState in their
  // declarations.
  RegisterButtonTypes(module);
  ClassRegistration button = DeclareClass<Button, Window>(
      &class_Button, "ovrin::gui::controls::Button", "ovrin::gui::CommonControl", module);
  // Without a class there is nothing to attach the slots, properties and imports to.
  if (!button.cls) return;
  button.DeclareSlots(ButtonBodies{});
  FillWindowSlots(button);
  button.Method("RemoveRadio", "void RemoveRadio()", MethodThunk<&Button::RemoveRadio>::Call);
  button.Method("SetColor",
                "void SetColor(ovrin::gui::controls::ButtonState state, ovrin::gfx::Color value)",
                MethodThunk<&Button::SetColor>::Call);
  button.Method("SetTextColor",
                "void SetTextColor(ovrin::gui::controls::ButtonState state, "
                "ovrin::gfx::Color value)",
                MethodThunk<&Button::SetTextColor>::Call);
  AddProperties(button.cls, buttonPropertyTable);
  // The button watches its own properties: colours carry the matching table entries along, while a
  // new font or text measures and sizes it again.
  oProperty_SelfWatch(button.cls, "background", FollowBackground);
  oProperty_SelfWatch(button.cls, "foreground", FollowForeground);
  oProperty_SelfWatch(button.cls, "font", RefitToCaption);
  oProperty_SelfWatch(button.cls, "text", RefitToCaption);
  oClass_SetProperty(button.cls, "icon", ToClassValue("<:ovrin>controls/button.png"));
  DeclareImports(module, buttonImports);
}

void UnregisterModule_Button(Module* module) {
  ForgetImports(module, buttonImports);
  ForgetProperties(module, buttonPropertyTable);
  // The class pointer is cleared just for a module that belongs to the program; NewButton then
  // returns null.
  if (BelongsToProgram(module)) class_Button = nullptr;
}
