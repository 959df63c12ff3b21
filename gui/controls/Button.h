// The one push-button control: a bevelled or flat push button, a check box,
// a radio button (its group is its radio siblings of the same class), a
// toggle button, a bitmap button and a button clicked by its hot key. It
// tells its master what happens to it through seven Notify slots of its own
// table, which an owner binds per instance:
//
//   ButtonBodies bodies;
//   bodies.NotifyClicked = Dialog_OkClicked;  // bool(Window*, Button*, int, int, uint)
//   com::FillInstance(ok, bodies);
#pragma once

#include <cstddef>

#include "gfx/Color.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "com/registration.h"
#include "gui/Window.h"

namespace ovrin::gui::controls {

// The style bits.
struct ButtonBits {
  uint value;

  static constexpr uint bevel = 1u << 0;
  static constexpr uint scale = 1u << 1;
  static constexpr uint offset = 1u << 2;
  static constexpr uint stayDown = 1u << 3;
  static constexpr uint checkBox = 1u << 4;
  static constexpr uint toggle = 1u << 5;
  static constexpr uint radio = 1u << 6;
  static constexpr uint keyRepeat = 1u << 7;
  static constexpr uint bevelOver = 1u << 8;
  static constexpr uint ellipsis = 1u << 9;
  static constexpr uint stayUp = 1u << 10;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

// The visual state; a state plus 4 picks the checked variant's picture and face.
enum ButtonState : int32_t {
  up = 0,
  down = 1,
  over = 2,
  disabled = 3,
  upChecked = 4,
  downChecked = 5,
  overChecked = 6,
  disabledChecked = 7,
};

constexpr int buttonStateCount = 8;

struct Button : Window {
  ButtonBits options;
  ButtonState state;
  bool32 checked;  // check boxes and radio buttons; a toggle keeps it in `state`
  gfx::BitmapResource* bitmaps[buttonStateCount];  // kept among the window's resources
  int textHeight;
  int textWidth;  // 80 without a caption
  com::unichar symbol;
  gfx::Color textColors[buttonStateCount];  // 0: the `up` entry's
  gfx::drivers::Font* fontObject;
  bool32 pressed;     // a press is in progress
  bool32 keyPressed;  // ... and came from the keyboard
  gfx::Color colors[buttonStateCount];  // face colours; 0: the `up` entry's
  gfx::Alignment alignment;
  bool32 captured;  // this button took the capture for the press in progress

  bool IsToggle() const { return options.Has(ButtonBits::toggle); }
  bool IsRadio() const { return options.Has(ButtonBits::radio); }
  bool IsCheckBox() const { return options.Has(ButtonBits::checkBox); }

  void RemoveRadio();
  void SetColor(ButtonState which, gfx::Color value);
  void SetTextColor(ButtonState which, gfx::Color value);

  // Property accessors.
  void SetIsRadio(bool32 value);
  bool32 GetIsRadio() const { return IsRadio(); }
  void SetIsCheckbox(bool32 value);
  bool32 GetIsCheckbox() const { return IsCheckBox(); }
  void SetBevel(bool32 value);
  bool32 GetBevel() const { return options.Has(ButtonBits::bevel); }
  void SetBevelOver(bool32 value);
  bool32 GetBevelOver() const { return options.Has(ButtonBits::bevelOver); }
  void SetChecked(bool32 value);
  bool32 GetChecked() const;
  void SetAlignment(gfx::Alignment value);
  gfx::Alignment GetAlignment() const { return alignment; }
  void SetBitmap(gfx::BitmapResource* value);
  gfx::BitmapResource* GetBitmap() const { return bitmaps[up]; }
  void SetSymbol(com::unichar value);
  com::unichar GetSymbol() const { return symbol; }
  void SetButtonState(ButtonState value);
  ButtonState GetButtonState() const { return state; }

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Button, options) == sizeof(Window) &&
                        offsetof(Button, bitmaps) == sizeof(Window) + 12 &&
                        offsetof(Button, textColors) == sizeof(Window) + 56 &&
                        offsetof(Button, colors) == sizeof(Window) + 100 &&
                        offsetof(Button, captured) == sizeof(Window) + 136 &&
                        sizeof(Button) == sizeof(Window) + 140,
                    "Button's fields are 32-bit words after the window's, in registered order");

// The slots Button adds after Window's, in slot order; each is declared as a
// Window method and runs on the button's master with the button first.
#define OVRIN_BUTTON_METHODS(M)                                                                \
  M(NotifyClicked,                                                                             \
    "bool ovrin::gui::Window::NotifyClicked(ovrin::gui::controls::Button button, int x, int y, " \
    "ovrin::gui::Modifiers mods)",                                                             \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyDoubleClick,                                                                         \
    "bool ovrin::gui::Window::NotifyDoubleClick(ovrin::gui::controls::Button button, int x, "  \
    "int y, ovrin::gui::Modifiers mods)",                                                      \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyPushed,                                                                              \
    "bool ovrin::gui::Window::NotifyPushed(ovrin::gui::controls::Button button, int x, int y, "  \
    "ovrin::gui::Modifiers mods)",                                                             \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyReleased,                                                                            \
    "bool ovrin::gui::Window::NotifyReleased(ovrin::gui::controls::Button button, int x, "     \
    "int y, ovrin::gui::Modifiers mods)",                                                      \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyMouseMove,                                                                           \
    "bool ovrin::gui::Window::NotifyMouseMove(ovrin::gui::controls::Button button, int x, "    \
    "int y, ovrin::gui::Modifiers mods)",                                                      \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyMouseOver,                                                                           \
    "bool ovrin::gui::Window::NotifyMouseOver(ovrin::gui::controls::Button button, int x, "    \
    "int y, ovrin::gui::Modifiers mods)",                                                      \
    bool(Window*, Button*, int, int, uint))                                                    \
  M(NotifyMouseLeave,                                                                          \
    "bool ovrin::gui::Window::NotifyMouseLeave(ovrin::gui::controls::Button button, "          \
    "ovrin::gui::Modifiers mods)",                                                             \
    bool(Window*, Button*, uint))

#define OVRIN_DECLARE_BUTTON_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> button_##name;
OVRIN_BUTTON_METHODS(OVRIN_DECLARE_BUTTON_SLOT)
#undef OVRIN_DECLARE_BUTTON_SLOT

// The bodies a button subclass, or an owner for one button, fills.
OVRIN_SLOT_BODIES(ButtonBodies, OVRIN_BUTTON_METHODS)

extern com::Class* class_Button;

// A new button (unreferenced), or null before the class is registered.
Button* NewButton();

}  // namespace ovrin::gui::controls
