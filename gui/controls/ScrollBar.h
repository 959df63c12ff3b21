// The scroll bar: two arrow buttons, a track and a thumb whose length shows
// the visible part of the whole. Every change of position goes through
// Action and is told to the bar's master through NotifyScrolling. Windows
// make one of each direction for their own scroll area (window-owned bars);
// any window may make more as ordinary controls.
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "gui/Window.h"

namespace ovrin::gui {
struct Timer;
}

namespace ovrin::gui::controls {

struct Button;

struct ScrollBarBits {
  uint value;

  static constexpr uint vertical = 1u << 0;
  static constexpr uint snap = 1u << 1;
  static constexpr uint window = 1u << 2;  // the scroll bar of its parent's own scroll area

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

enum class ScrollDirection : int32_t { horizontal = 0, vertical = 1 };

enum class ScrollBarAction : int32_t {
  none = 0,
  up = 1,
  down = 2,
  pageDown = 3,
  pageUp = 4,
  setPosition = 5,
  home = 6,
  end = 7,
  setRange = 8,
  wheelUp = 9,
  wheelDown = 10
};

struct ScrollBar : Window {
  ScrollBarBits bits;
  int lineStep;  // step of up, down and of snapping
  int pageStep;
  int range;  // positions: total - seen + 1, at least 1
  int seen;
  int total;
  Button* downBtn;  // held; the bottom or right end
  Button* upBtn;    // held; the top or left end
  Button* thumb;    // held
  int thumbPosition;
  int pointerAt;  // the pointer along the bar's axis when it last moved over the track
  int thumbSize;
  int thumbStart;  // from the bar's top or left
  Timer* delayTimer;   // held; the first repeat
  Timer* repeatTimer;  // held; the repeats after it
  ScrollBarAction heldAction;
  int pushX, pushY;  // where the thumb was pressed, in its own coordinates
  bool32 pointerOver;

  bool IsVertical() const { return bits.Has(ScrollBarBits::vertical); }

  // Performs one action and tells the master; true when the position moved.
  bool Action(ScrollBarAction action, int newPosition, uint key);

  // Property accessors.
  void SetDirection(ScrollDirection value);
  ScrollDirection GetDirection() const { return IsVertical() ? ScrollDirection::vertical : ScrollDirection::horizontal; }
  void SetWindowOwned(bool32 value);
  void SetSnap(bool32 value);
  bool32 GetSnap() const { return bits.Has(ScrollBarBits::snap); }
  void SetRange(int value);
  int GetRange() const { return range; }
  void SetSeen(int value);
  int GetSeen() const { return seen; }
  void SetTotal(int value);
  int GetTotal() const { return total; }
  void SetLineStep(int value);
  int GetLineStep() const { return lineStep; }
  void SetPageStep(int value);
  int GetPageStep() const { return pageStep; }
  void SetThumbPosition(int value);
  int GetThumbPosition() const { return thumbPosition; }

  static bool Construct(void* bar);
  static void Destruct(void* bar);
};

OVRIN_ASSERT_LAYOUT(sizeof(ScrollBar) - sizeof(Window) == 76 &&
                        offsetof(ScrollBar, downBtn) - sizeof(Window) == 24 &&
                        offsetof(ScrollBar, pointerOver) - sizeof(Window) == 72,
                    "ScrollBar is Window plus a private block of six words, the three "
                    "buttons and its own state");

// The slot the class adds after Window's: the bar's news for its master,
// called on the bar's own table (a window binds it per bar).
#define OVRIN_SCROLLBAR_METHODS(M)                                                            \
  M(NotifyScrolling,                                                                          \
    "void ovrin::gui::Window::NotifyScrolling(ovrin::gui::controls::ScrollBar scrollBar, "     \
    "ovrin::gui::controls::ScrollBarAction action, int position, ovrin::gui::Key key)",       \
    void(Window*, ScrollBar*, ScrollBarAction, int, uint))

#define OVRIN_DECLARE_SCROLLBAR_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> scrollBar_##name;
OVRIN_SCROLLBAR_METHODS(OVRIN_DECLARE_SCROLLBAR_SLOT)
#undef OVRIN_DECLARE_SCROLLBAR_SLOT

OVRIN_SLOT_BODIES(ScrollBarBodies, OVRIN_SCROLLBAR_METHODS)

extern com::Class* class_ScrollBar;

// The arrow buttons' length along the bar's axis.
int UpButtonLength(const ScrollBar* bar);
int DownButtonLength(const ScrollBar* bar);

// The arrow buttons `length` long at the bar's two ends, as wide as the bar.
void DockArrowButtons(ScrollBar* bar, int length);
// The thumb at the bar's start, its thickness at least `thickness` across.
void ResetThumb(ScrollBar* bar, int thickness);
// The thumb where the position puts it on the track (nothing while the
// range has one position).
void PlaceThumb(ScrollBar* bar);

// Whether the button shows the image of that file already: an arrow keeps
// its picture when the graphics are applied again.
bool ShowsImage(const Button* button, const char* fileName);

// The bar's own behaviour, for a skin's companion that runs it first.
bool ScrollBar_OnPostCreate(Window* bar);
void ScrollBar_OnApplyGraphics(Window* bar);

}  // namespace ovrin::gui::controls
