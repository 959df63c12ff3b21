// The scroll bar. Index:
//   Position arithmetic   range, thumb length and place, drag, snapping
//   Action                the one entry for every change of position
//   Track and keys        the bar's own Window slots
//   Buttons and repeat    the three buttons' notifications, the two timers
//   Construction          buttons and timers made and released
//   Properties            the registered setters
//   Registration
#include "gui/controls/ScrollBar.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/BitmapResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/Timer.h"
#include "gui/WindowLayout.h"
#include "gui/controls/Button.h"

namespace ovrin::gui::controls {

com::Class* class_ScrollBar;
// Called on the bar's master by Action; scrollBarImports fills it in.
com::VirtualSlot<void(Window*, ScrollBar*, ScrollBarAction, int, uint)> scrollBar_NotifyScrolling;

namespace {

using int64 = std::int64_t;

// Set through the property system by Dock and BindThumb, so both depend on the imports having been
// resolved.
com::Property* property_Button_stayUp;
com::Property* property_Window_sizeAnchor;

const com::ImportDecl scrollBarImports[] = {
    com::ImportProperty(&property_Button_stayUp, "ovrin::gui::controls::Button", "stayUp"),
    com::ImportProperty(&property_Window_sizeAnchor, "ovrin::gui::Window", "sizeAnchor"),
    com::ImportSlot(&scrollBar_NotifyScrolling, "ovrin::gui::controls::ScrollBar",
                    "NotifyScrolling"),
};

com::PropertyGlobals property_ScrollBar_direction;
com::PropertyGlobals property_ScrollBar_windowOwned;
com::PropertyGlobals property_ScrollBar_snap;
com::PropertyGlobals property_ScrollBar_range;
com::PropertyGlobals property_ScrollBar_seen;
com::PropertyGlobals property_ScrollBar_total;
com::PropertyGlobals property_ScrollBar_lineStep;
com::PropertyGlobals property_ScrollBar_pageStep;
com::PropertyGlobals property_ScrollBar_thumbPosition;

// The wait before a held press starts to repeat, then the interval between repeats, both handed to
// Timer::SetDelay.
constexpr double firstRepeat = 0.5;
constexpr double nextRepeats = 0.1;
constexpr int arrowLength = 16;
constexpr int wheelLines = 3;
constexpr gfx::Color barFace{0xE0E0E0};
constexpr gfx::Color buttonFace{0xD4D0C8};
constexpr gfx::Color textFace{0x00AAAA};
constexpr gfx::Color heldTrack{0x555555};
constexpr gfx::Color textTrack{0x0000AA};
constexpr byte textTrackChar = 0xB1;

ScrollBar* AsBar(Window* window) { return static_cast<ScrollBar*>(window); }

// ---- Position arithmetic ----
//
// Ranges may run to the millions (a bar over a long document in pixels), so
// the products below are taken in 64 bits.

int Clamp32(int64 value) {
  // Saturates at the ends of int instead of wrapping, so an oversized result keeps its sign and
  // direction.
  return static_cast<int>(std::min<int64>(std::max<int64>(value, INT32_MIN), INT32_MAX));
}

// Counts the positions the thumb can take, from 0 to range - 1. A total of 100 with 30 seen gives
// 71 positions, 0 to 70. When everything is visible the result is 1, never 0 or less.
int RangeOf(int total, int seen) { return std::max(Clamp32(int64(total) - seen + 1), 1); }

// A step of 0 would divide; it snaps like 1.
int StepOf(const ScrollBar* bar) { return std::max(bar->lineStep, 1); }

// Rounds a positive value up to a multiple of step: 23 with a step of 10 becomes 30, and 30 stays.
// Negative values are returned as they are. The step must not be 0.
int64 SnapUp(int64 value, int step) {
  int64 remainder = value % step;
  return remainder > 0 ? value + step - remainder : value;
}

// Rounds towards negative infinity. The remainder takes the sign of the value in C++, hence the
// separate branch: 23 with a step of 10 gives 20, and -23 gives -23 + 3 - 10 = -30.
int64 SnapDownTo(int64 value, int step) {
  int64 remainder = value % step;
  return remainder < 0 ? value - remainder - step : value - remainder;
}

// In text mode the thumb keeps to the character cells.
int TextStep(const ScrollBar* bar) { return bar->IsVertical() ? textCellHeight : textCellWidth; }

// Outside text mode the value passes through unchanged.
int64 ToCells(const ScrollBar* bar, int64 value) {
  return TextMode() && value > 0 ? SnapUp(value, TextStep(bar)) : value;
}

int LengthAlong(const ScrollBar* bar, const Window* window) {
  return bar->IsVertical() ? window->size.h : window->size.w;
}

// What the two arrows leave of the client length: 200 pixels with arrows of 16 leave 168. A
// missing button takes no room.
int Track(const ScrollBar* bar) {
  int client = bar->IsVertical() ? bar->clientSize.h : bar->clientSize.w;
  return client - UpButtonLength(bar) - DownButtonLength(bar);
}

int MinimumThickness() { return TextMode() ? textCellWidth : arrowLength; }

// The thumb is to the track as the seen part is to the total: a track of 168 with 30 of 100 seen
// gives 50. It is first held below the track length so that it can move, then raised to the
// minimum, which wins when the two conflict. A total of 0 skips the division.
int ThumbLength(const ScrollBar* bar) {
  int track = Track(bar);
  int64 length = bar->total ? int64(track) * bar->seen / bar->total : 0;
  length = std::min<int64>(length, track - 1);
  return Clamp32(std::max<int64>(length, bar->IsVertical() ? arrowLength : MinimumThickness()));
}

// The distance the thumb's start can travel; a track of 168 and a thumb of 50 leave 118. It reads
// the stored thumbSize, which must be refreshed beforehand.
int64 FreeTrack(const ScrollBar* bar) { return ToCells(bar, int64(Track(bar)) - bar->thumbSize); }

}  // namespace

void PlaceThumb(ScrollBar* bar) {
  // With a single position there is nowhere to go, and the division by range - 1 below would be by
  // zero.
  if (bar->range < 2) return;
  // Position 0 puts the thumb right after the up button and range - 1 at the far end. With 118
  // free, range 71, position 35 and an arrow of 16, the start is 118 * 35 / 70 + 16 = 75.
  int64 offset = FreeTrack(bar) * bar->thumbPosition / (bar->range - 1) + UpButtonLength(bar);
  bar->thumbStart = Clamp32(ToCells(bar, offset));
  if (bar->IsVertical())
    Move(bar->thumb, 0, bar->thumbStart, bar->clientSize.w, bar->thumbSize);
  else
    Move(bar->thumb, bar->thumbStart, 0, bar->thumbSize, bar->clientSize.h);
}

namespace {

// The position a thumb dragged to `along` (its start in the bar) stands for.
int64 DraggedPosition(const ScrollBar* bar, int64 along, int64 free) {
  // The inverse of PlaceThumb: a start of 75 gives (75 - 16) * 70 / 118 = 35. The caller must rule
  // out a free of 0. The result may lie outside the range, as Action clamps it.
  int64 position = (along - UpButtonLength(bar)) * (bar->range - 1) / free;
  if (TextMode() && position > 0) position = SnapUp(position, TextStep(bar));
  // A drag snaps down to whole lines. Action's rounding up then finds a multiple already and
  // leaves it alone.
  if (bar->GetSnap()) position = SnapDownTo(position, StepOf(bar));
  return position;
}

// Gives the wished position before snapping and clamping, so it may be negative or past the end;
// 64 bits keep the sums from overflowing. Only setPosition and setRange look at newPosition.
int64 TargetOf(const ScrollBar* bar, ScrollBarAction action, int newPosition) {
  int64 position = bar->thumbPosition;
  int64 line = bar->lineStep;
  switch (action) {
    case ScrollBarAction::up: return position - line;
    case ScrollBarAction::down: return position + line;
    case ScrollBarAction::pageDown: return position + bar->pageStep;
    case ScrollBarAction::pageUp: return position - bar->pageStep;
    case ScrollBarAction::setPosition:
    case ScrollBarAction::setRange: return newPosition;
    case ScrollBarAction::home: return 0;
    // Relies on a current range, which Action recomputes before it calls this.
    case ScrollBarAction::end: return bar->range - 1;
    case ScrollBarAction::wheelUp: return position - wheelLines * line;
    case ScrollBarAction::wheelDown: return position + wheelLines * line;
    case ScrollBarAction::none: break;
  }
  return position;
}

// The thumb follows the range and the position; the master hears nothing.
void FitThumb(ScrollBar* bar) {
  // The order matters: the thumb's place is worked out from both the range and the thumb's length.
  bar->range = RangeOf(bar->total, bar->seen);
  bar->thumbSize = ThumbLength(bar);
  PlaceThumb(bar);
}

}  // namespace

int UpButtonLength(const ScrollBar* bar) { return bar->upBtn ? LengthAlong(bar, bar->upBtn) : 0; }

int DownButtonLength(const ScrollBar* bar) {
  return bar->downBtn ? LengthAlong(bar, bar->downBtn) : 0;
}

// ---- Action ----

bool ScrollBar::Action(ScrollBarAction action, int newPosition, uint key) {
  // Remembered for the return value, which says whether the position really changed.
  int old = thumbPosition;
  // The setters change only total and seen; the range is always derived again here, before the
  // target and the limits use it.
  range = RangeOf(total, seen);
  if (thumb) thumbSize = ThumbLength(this);
  int64 position = TargetOf(this, action, newPosition);
  // Snapping comes before clamping so that the last position stays reachable when it is no
  // multiple of the step. With range 71 and a step of 20, position 65 snaps to 80 and is then held
  // at 70.
  if (GetSnap() && position > 0) position = SnapUp(position, StepOf(this));
  thumbPosition = static_cast<int>(std::min<int64>(std::max<int64>(position, 0), range - 1));
  if (thumb) PlaceThumb(this);
  // The master is told after the bar is up to date, and also when the position stayed the same.
  // The key argument carries mouse modifiers when the action came from the mouse.
  if (master) com::Notify(scrollBar_NotifyScrolling, master, this, action, thumbPosition, key);
  return thumbPosition != old;
}

namespace {

// The 0 is a filler: none of the actions passed through here reads newPosition.
bool Act(Window* bar, ScrollBarAction action, uint key) { return AsBar(bar)->Action(action, 0, key); }

// ---- Track and keys ----

int AlongAxis(const ScrollBar* bar, int x, int y) { return bar->IsVertical() ? y : x; }

bool IsHeldPage(ScrollBarAction action) {
  return action == ScrollBarAction::pageUp || action == ScrollBarAction::pageDown;
}

bool IsHeldArrow(ScrollBarAction action) {
  return action == ScrollBarAction::up || action == ScrollBarAction::down;
}

// Stops both timers because the hold may be ending in either phase, during the first wait or while
// repeating.
void StopRepeats(ScrollBar* bar) {
  bar->delayTimer->Stop();
  bar->repeatTimer->Stop();
}

bool ScrollBar_OnLeftButtonDown(Window* window, int x, int y, uint mods) {
  ScrollBar* bar = AsBar(window);
  // Captures the mouse so that the release reaches the bar even if the pointer has left it by
  // then; the release is what stops the timers.
  bar->Capture();
  // The press itself says where the pointer is: the repeats page towards it
  // even when no move came before the press.
  bar->pointerAt = AlongAxis(bar, x, y);
  // Anything at or past the thumb's start pages down, since presses on the thumb itself go to
  // Thumb_NotifyPushed.
  bar->heldAction =
      bar->pointerAt < bar->thumbStart ? ScrollBarAction::pageUp : ScrollBarAction::pageDown;
  // The first page comes at once; the delay timer leads to the repeats.
  bar->Action(bar->heldAction, 0, mods);
  bar->delayTimer->Start();
  bar->Update(nullptr);
  return true;
}

bool ScrollBar_OnLeftButtonUp(Window* window, int, int, uint) {
  ScrollBar* bar = AsBar(window);
  // Cleared before the repaint is asked for, so that the highlighted part of the track disappears.
  bar->heldAction = ScrollBarAction::none;
  StopRepeats(bar);
  bar->ReleaseCapture();
  bar->Update(nullptr);
  return true;
}

bool ScrollBar_OnMouseMove(Window* window, int x, int y, uint) {
  // RepeatStep runs from a timer and is given no coordinates, so the latest position along the bar
  // is kept for it.
  AsBar(window)->pointerAt = AlongAxis(AsBar(window), x, y);
  return true;
}

bool ScrollBar_OnMouseOver(Window* window, int, int, uint) {
  // Lets RepeatStep go on paging and the redraw show the held track.
  AsBar(window)->pointerOver = true;
  return true;
}

bool ScrollBar_OnMouseLeave(Window* window, uint) {
  // The timers are left running. RepeatStep pages only while the pointer is over the bar, so a
  // held press pauses here and goes on when the pointer returns. The repaint takes the highlight
  // away meanwhile.
  ScrollBar* bar = AsBar(window);
  bar->pointerOver = false;
  if (IsHeldPage(bar->heldAction)) bar->Update(nullptr);
  return true;
}

// Both key handlers let the keys go on to further handling.
bool ScrollBar_OnKeyDown(Window* bar, uint key, com::unichar) {
  // Home and End act on key down and the stepping keys on key hit; the two sets do not overlap, so
  // no key is acted on twice.
  if (key == KeyValue(KeyCode::home)) Act(bar, ScrollBarAction::home, key);
  if (key == KeyValue(KeyCode::end)) Act(bar, ScrollBarAction::end, key);
  return true;
}

bool ScrollBar_OnKeyHit(Window* bar, uint key, com::unichar) {
  // Left and right work as up and down whatever the bar's direction.
  if (key == KeyValue(KeyCode::up) || key == KeyValue(KeyCode::left))
    Act(bar, ScrollBarAction::up, key);
  else if (key == KeyValue(KeyCode::down) || key == KeyValue(KeyCode::right))
    Act(bar, ScrollBarAction::down, key);
  else if (key == KeyValue(KeyCode::pageUp))
    Act(bar, ScrollBarAction::pageUp, key);
  else if (key == KeyValue(KeyCode::pageDown))
    Act(bar, ScrollBarAction::pageDown, key);
  return true;
}

// A bar given no length gets 100 pixels; it keeps room for its arrows and a thumb.
bool ScrollBar_OnResizing(Window* window, int* width, int* height) {
  // Only a length of 0 takes the default; a shorter one is raised to the minimum. A vertical bar
  // asked to be 20 high becomes 3 * 16 = 48.
  int thickness = MinimumThickness();
  if (AsBar(window)->IsVertical()) {
    if (!*height) *height = 100;
    *width = std::max(*width, thickness);
    *height = std::max(*height, 3 * arrowLength);
  } else {
    if (!*width) *width = 100;
    *height = std::max(*height, arrowLength);
    *width = std::max(*width, 3 * thickness);
  }
  return true;
}

void ScrollBar_OnResize(Window* window, int, int) {
  ScrollBar* bar = AsBar(window);
  // FitThumb uses the thumb without testing it.
  if (!bar->thumb) return;
  // A window's own bar follows the window's layout, which tells the window
  // itself; another bar's master hears of the new geometry.
  if (bar->bits.Has(ScrollBarBits::window))
    FitThumb(bar);
  else
    bar->Action(ScrollBarAction::setPosition, bar->thumbPosition, 0);
}

// The part of the track between the held arrow's end and the thumb's middle.
void DrawHeldTrack(ScrollBar* bar, gfx::Surface* surface) {
  int w = bar->clientSize.w, h = bar->clientSize.h;
  int end = TextMode() ? textCellWidth : arrowLength;
  // The fill runs to the thumb's middle so that it reaches under the thumb. Area includes its last
  // row and column, hence the - 1. In a vertical bar 200 high with the thumb at 75 and 50 long,
  // the middle is 100: paging up paints rows 16 to 99, paging down rows 100 to 183.
  int middle = bar->thumbStart + bar->thumbSize / 2;
  bool before = bar->heldAction == ScrollBarAction::pageUp;
  surface->SetBackground(gfx::ColorAlpha::FromColor(255, heldTrack));
  if (bar->IsVertical()) {
    if (before)
      surface->Area(0, arrowLength, w - 1, middle - 1);
    else
      surface->Area(0, middle, w - 1, h - arrowLength - 1);
  } else if (before) {
    surface->Area(end, 0, middle - 1, h - 1);
  } else {
    surface->Area(middle, 0, w - end - 1, h - 1);
  }
}

void ScrollBar_OnRedraw(Window* window, gfx::Surface* surface) {
  ScrollBar* bar = AsBar(window);
  if (TextMode()) {
    // The character and colour must be chosen before Area, which paints with them.
    surface->DrawingChar(textTrackChar);
    surface->SetForeground(gfx::ColorAlpha::FromColor(255, textTrack));
    surface->Area(0, 0, bar->clientSize.w - 1, bar->clientSize.h - 1);
  }
  // Tied to the pointer as RepeatStep is, so the highlight shows only while the hold would really
  // page.
  if (IsHeldPage(bar->heldAction) && bar->pointerOver) DrawHeldTrack(bar, surface);
}

// ---- Geometry of the buttons ----

Anchor SidesAt(bool left, bool top, bool right, bool bottom) {
  // The chosen sides are pinned at distance 0 from the parent's edges; the others keep their
  // zero-initialised value.
  const AnchorValue edge{anchorOffset, {0}};
  Anchor anchor{};
  if (left) anchor.left = edge;
  if (top) anchor.top = edge;
  if (right) anchor.right = edge;
  if (bottom) anchor.bottom = edge;
  return anchor;
}

// A size of 0 on one axis leaves that extent to the two opposite anchors. The arrows of a vertical
// bar pass {0, length} and stretch across its width.
void Dock(Button* button, const Anchor& anchor, sys::Size size) {
  SetAnchor(button, &anchor);
  const SizeAnchor requested{size, false, false};
  com::SetProperty<const SizeAnchor*>(property_Window_sizeAnchor, button, &requested);
}

// What each arrow shows in both modes: a picture, and a single character as its symbol.
struct ArrowImages {
  const char* down;
  com::unichar downSymbol;
  const char* up;
  com::unichar upSymbol;
};

constexpr ArrowImages verticalArrows{"<:ovrin>elements/arrow-down.png", 31,
                                     "<:ovrin>elements/arrow-up.png", 30};
constexpr ArrowImages horizontalArrows{"<:ovrin>elements/arrow-right.png", 16,
                                       "<:ovrin>elements/arrow-left.png", 17};

void GiveImage(Button* button, const char* fileName, com::unichar symbol) {
  // Set before the image is made, so the button has its symbol even if no bitmap can be created.
  button->SetSymbol(symbol);
  auto* image = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
  if (!image) return;
  image->SetFileName(fileName);
  button->SetBitmap(image);
}

void ShowPlainArrow(Button* arrow, const char* fileName, com::unichar symbol) {
  // Compared by file name first, so that applying the graphics again does not make a new bitmap
  // each time.
  if (!ShowsImage(arrow, fileName)) GiveImage(arrow, fileName, symbol);
  if (!arrow->GetBevel()) arrow->SetBevel(true);
  arrow->options.Set(ButtonBits::offset, true);
}

// A skin may dress the bar's buttons in a look of its own: other arrow
// images without bevel or push offset, a thumb drawn and shaped by methods
// of its own. Under a skin that leaves the bar alone the buttons take the
// plain look back each time the graphics are applied, so that after a switch
// of skins nothing of the one before stays.
void TakePlainButtons(ScrollBar* bar) {
  const ArrowImages& images = bar->IsVertical() ? verticalArrows : horizontalArrows;
  ShowPlainArrow(bar->downBtn, images.down, images.downSymbol);
  ShowPlainArrow(bar->upBtn, images.up, images.upSymbol);
  // Taken from the button class's own table. Writing these entries into the thumb undoes whatever
  // was bound on that instance for drawing, hit testing and shape, while the handlers from
  // BindThumb are not among them and stay.
  void** buttonTable = bar->thumb->_class->_vTbl;
  WindowBodies plain;
  plain.OnRedraw = window_OnRedraw.Entry(buttonTable);
  plain.IsInside = window_IsInside.Entry(buttonTable);
  plain.SetBox = window_SetBox.Entry(buttonTable);
  com::FillInstance(bar->thumb, plain);
}

}  // namespace

// False when the button has no bitmap or the bitmap has no file name, so both cases lead
// ShowPlainArrow to give it a new image.
bool ShowsImage(const Button* button, const char* fileName) {
  const gfx::BitmapResource* shown = button->GetBitmap();
  const char* name = shown ? shown->GetFileName() : nullptr;
  return name && !strcmp(name, fileName);
}

// The down button sits at the bottom or right end and the up button at the top or left; length
// runs along the bar.
void DockArrowButtons(ScrollBar* bar, int length) {
  if (bar->IsVertical()) {
    Dock(bar->downBtn, SidesAt(true, false, true, true), {0, length});
    Dock(bar->upBtn, SidesAt(true, true, true, false), {0, length});
  } else {
    Dock(bar->downBtn, SidesAt(false, true, true, true), {length, 0});
    Dock(bar->upBtn, SidesAt(true, true, false, true), {length, 0});
  }
}

// Puts the thumb at the bar's origin with its full thickness and its stored length. It does not
// look at the position, so PlaceThumb has to follow.
void ResetThumb(ScrollBar* bar, int thickness) {
  if (bar->IsVertical())
    Move(bar->thumb, 0, 0, std::max(thickness, bar->clientSize.w), bar->thumbSize);
  else
    Move(bar->thumb, 0, 0, bar->thumbSize, std::max(arrowLength, bar->clientSize.h));
}

bool ScrollBar_OnPostCreate(Window* window) {
  ScrollBar* bar = AsBar(window);
  // Pictures first: a skin may size a button by whether it has one.
  const ArrowImages& images = bar->IsVertical() ? verticalArrows : horizontalArrows;
  GiveImage(bar->downBtn, images.down, images.downSymbol);
  GiveImage(bar->upBtn, images.up, images.upSymbol);
  DockArrowButtons(bar, arrowLength);
  // Comes after docking, because the track is measured from the arrows' sizes. The position is the
  // current one; the call is made to size and place the thumb and to tell the master.
  bar->Action(ScrollBarAction::setPosition, bar->thumbPosition, 0);
  return true;
}

void ScrollBar_OnApplyGraphics(Window* window) {
  ScrollBar* bar = AsBar(window);
  bool text = TextMode();
  for (Button* button : {bar->downBtn, bar->upBtn, bar->thumb})
    button->SetBackground(text ? textFace : buttonFace);
  bar->SetBackground(text ? textFace : barFace);
  // The look is restored before anything is measured, and the arrows are docked before PlaceThumb,
  // which reads their lengths to find the start of the track.
  TakePlainButtons(bar);
  DockArrowButtons(bar, arrowLength);
  ResetThumb(bar, MinimumThickness());
  PlaceThumb(bar);
}

namespace {

// ---- Buttons and repeat ----

bool Arrow_NotifyPushed(Window* window, Button* button, int, int, uint mods) {
  ScrollBar* bar = AsBar(window);
  // Both arrows share this handler, so the button itself tells the direction. heldAction is kept
  // for the repeats.
  bar->heldAction = button == bar->upBtn ? ScrollBarAction::up : ScrollBarAction::down;
  bar->Action(bar->heldAction, 0, mods);
  bar->delayTimer->Start();
  return true;
}

// Serves the arrows and the thumb alike: for an arrow it ends the repeats, for the thumb it ends
// the drag by clearing setPosition.
bool Button_NotifyReleased(Window* window, Button*, int, int, uint) {
  ScrollBar* bar = AsBar(window);
  bar->heldAction = ScrollBarAction::none;
  StopRepeats(bar);
  return true;
}

bool Arrow_NotifyMouseLeave(Window* window, Button*, uint) {
  // heldAction is kept, which is how Arrow_NotifyMouseOver knows to resume when the pointer comes
  // back with the button still held.
  StopRepeats(AsBar(window));
  return true;
}

bool Arrow_NotifyMouseOver(Window* window, Button*, int, int, uint) {
  ScrollBar* bar = AsBar(window);
  // Resumes at the repeat rate, without the longer first wait.
  if (IsHeldArrow(bar->heldAction)) bar->repeatTimer->Start();
  return true;
}

bool Thumb_NotifyPushed(Window* window, Button*, int x, int y, uint) {
  ScrollBar* bar = AsBar(window);
  // Where within the thumb it was grabbed; the drag keeps this point under the pointer.
  bar->pushX = x;
  bar->pushY = y;
  bar->heldAction = ScrollBarAction::setPosition;
  return true;
}

bool Thumb_NotifyMouseMove(Window* window, Button* thumb, int x, int y, uint mods) {
  ScrollBar* bar = AsBar(window);
  // Only moves during a drag count. Moves marked as side effects are dropped, because the drag
  // itself shifts the thumb under the pointer and would otherwise feed on its own result.
  if (bar->heldAction != ScrollBarAction::setPosition || (mods & Modifiers::isSideEffect))
    return true;
  int64 free = FreeTrack(bar);
  // The thumb has no room to move, and DraggedPosition would divide by zero.
  if (!free) return true;
  const sys::Point at = thumb->position;
  // The coordinates are relative to the thumb, so its own position is added. Grabbed at 10 with
  // the thumb at 75, a move to 30 gives a new start of 30 - 10 + 75 = 95.
  int64 along = bar->IsVertical() ? int64(y) - bar->pushY + at.y : int64(x) - bar->pushX + at.x;
  bar->Action(ScrollBarAction::setPosition, Clamp32(DraggedPosition(bar, along, free)), mods);
  return true;
}

// An arrow held repeats its step; the track held pages towards the pointer
// until the thumb covers it.
void RepeatStep(ScrollBar* bar) {
  if (IsHeldArrow(bar->heldAction)) {
    bar->Action(bar->heldAction, 0, 0);
    return;
  }
  // While the pointer is away the timer keeps ticking without effect, so paging can resume.
  if (!bar->pointerOver) return;
  // The direction is chosen again on each tick. Once the thumb covers the pointer the action
  // becomes none, but the timer runs on, so moving the pointer past the thumb with the button held
  // starts the paging again.
  if (bar->pointerAt < bar->thumbStart)
    bar->heldAction = ScrollBarAction::pageUp;
  else if (bar->pointerAt < bar->thumbStart + bar->thumbSize)
    bar->heldAction = ScrollBarAction::none;
  else
    bar->heldAction = ScrollBarAction::pageDown;
  if (bar->heldAction != ScrollBarAction::none) bar->Action(bar->heldAction, 0, 0);
  // The highlighted part depends on both the action and the thumb's place, either of which may
  // just have changed.
  bar->Update(nullptr);
}

// NewHeldTimer stores the bar as a Window pointer, so the void pointer must be turned back into
// that type first and only then into a ScrollBar.
ScrollBar* BarOf(void* userData) { return AsBar(static_cast<Window*>(userData)); }

bool Delay_Expired(void* userData) {
  ScrollBar* bar = BarOf(userData);
  // The delay timer serves once per press and then hands over. The step is taken here as well, so
  // with the delays above a held press acts at 0, 0.5, 0.6 and so on.
  bar->delayTimer->Stop();
  bar->repeatTimer->Start();
  RepeatStep(bar);
  return true;
}

bool Repeat_Expired(void* userData) {
  RepeatStep(BarOf(userData));
  return true;
}

// ---- Construction ----

Button* NewHeldButton(ScrollBar* bar) {
  Button* button = NewButton();
  if (!button) return nullptr;
  // The bar's own reference, given back in Destruct and independent of the parent link made next.
  com::oInstance_IncRef(button);
  button->SetParent(bar);
  return button;
}

Timer* NewHeldTimer(ScrollBar* bar, double delay, bool (*expired)(void*)) {
  auto* timer = static_cast<Timer*>(com::oInstance_New(class_Timer));
  if (!timer) return nullptr;
  // Held by the bar until Destruct. The timer is only prepared here; a press starts it.
  com::oInstance_IncRef(timer);
  timer->SetUserData(static_cast<Window*>(bar));
  timer->SetDelay(delay);
  TimerBodies bodies;
  bodies.DelayExpired = expired;
  com::FillInstance(timer, bodies);
  return timer;
}

// The handlers go into this one button, so other buttons in the program keep their own behaviour.
void BindArrow(Button* arrow) {
  arrow->SetInactive(true);
  ButtonBodies bodies;
  bodies.NotifyMouseLeave = Arrow_NotifyMouseLeave;
  bodies.NotifyReleased = Button_NotifyReleased;
  bodies.NotifyMouseOver = Arrow_NotifyMouseOver;
  bodies.NotifyPushed = Arrow_NotifyPushed;
  com::FillInstance(arrow, bodies);
}

void BindThumb(Button* thumb) {
  // Needs the imported property, so the imports must be resolved before the first bar is
  // constructed.
  com::SetProperty<bool32>(property_Button_stayUp, thumb, true);
  ButtonBodies bodies;
  bodies.NotifyReleased = Button_NotifyReleased;
  bodies.NotifyPushed = Thumb_NotifyPushed;
  bodies.NotifyMouseMove = Thumb_NotifyMouseMove;
  com::FillInstance(thumb, bodies);
}

void ShowThumbWhenEnabled(void* instance) {
  auto* bar = static_cast<ScrollBar*>(static_cast<com::Instance*>(instance));
  // A disabled bar has nothing to drag, so its thumb is hidden. The test covers a change of the
  // property while there is no thumb.
  if (bar->thumb) bar->thumb->SetVisible(!bar->disabled);
}

}  // namespace

bool ScrollBar::Construct(void* instance) {
  auto* bar = static_cast<ScrollBar*>(static_cast<com::Instance*>(instance));
  bar->downBtn = NewHeldButton(bar);
  bar->upBtn = NewHeldButton(bar);
  bar->thumb = NewHeldButton(bar);
  bar->delayTimer = NewHeldTimer(bar, firstRepeat, Delay_Expired);
  bar->repeatTimer = NewHeldTimer(bar, nextRepeats, Repeat_Expired);
  // Past this point all five parts exist, so the handlers can use the timers and buttons without
  // testing them.
  if (!bar->downBtn || !bar->upBtn || !bar->thumb || !bar->delayTimer || !bar->repeatTimer)
    return false;
  bar->SetBackground(barFace);
  BindArrow(bar->downBtn);
  BindArrow(bar->upBtn);
  BindThumb(bar->thumb);
  // Written straight into the fields, since several of the setters would run Action and notify a
  // master. The range must agree with the rest: 100 - 1 + 1 = 100.
  bar->lineStep = 1;
  bar->pageStep = 5;
  bar->seen = 1;
  bar->total = 100;
  bar->range = 100;
  return true;
}

void ScrollBar::Destruct(void* instance) {
  auto* bar = static_cast<ScrollBar*>(static_cast<com::Instance*>(instance));
  // Each pointer is nulled after its release, so that UpButtonLength, Action and the other
  // functions that test for a missing button see none.
  for (Button** button : {&bar->downBtn, &bar->upBtn, &bar->thumb}) {
    com::oInstance_DecRef(*button);
    *button = nullptr;
  }
  for (Timer** timer : {&bar->delayTimer, &bar->repeatTimer}) {
    // Stopped before the release, because the timer holds the bar as its user data and must not
    // fire for a bar that is going away.
    if (*timer) (*timer)->Stop();
    com::oInstance_DecRef(*timer);
    *timer = nullptr;
  }
}

// ---- Properties ----

void ScrollBar::SetDirection(ScrollDirection value) {
  // Any value other than vertical counts as horizontal.
  bits.Set(ScrollBarBits::vertical, value == ScrollDirection::vertical);
  com::FirePropertyWatchers(this, property_ScrollBar_direction);
}

void ScrollBar::SetWindowOwned(bool32 value) {
  // Makes ScrollBar_OnResize refit the thumb silently instead of notifying the master.
  bits.Set(ScrollBarBits::window, value);
  com::FirePropertyWatchers(this, property_ScrollBar_windowOwned);
}

void ScrollBar::SetSnap(bool32 value) {
  // Takes effect from the next change of position; the current one is not rounded here.
  bits.Set(ScrollBarBits::snap, value);
  com::FirePropertyWatchers(this, property_ScrollBar_snap);
}

void ScrollBar::SetRange(int value) {
  // The range is not stored as given but turned into a total: 71 with 30 seen gives 100, from
  // which Action derives 71 again.
  total = Clamp32(int64(value) + seen - 1);
  // Passing the current position keeps it where it is unless the new range forces it back.
  Action(ScrollBarAction::setRange, thumbPosition, 0);
  com::FirePropertyWatchers(this, property_ScrollBar_range);
}

// Snapping rounds the visible part down to whole lines, but never to nothing.
void ScrollBar::SetSeen(int value) {
  // With snapping and a step of 20, a value of 47 becomes 40, while 15 would round to 0 and is
  // raised to 1.
  int64 visible = std::max(value, 1);
  if (GetSnap()) visible = std::max<int64>(SnapDownTo(visible, StepOf(this)), 1);
  seen = static_cast<int>(visible);
  Action(ScrollBarAction::setRange, thumbPosition, 0);
  com::FirePropertyWatchers(this, property_ScrollBar_seen);
}

void ScrollBar::SetTotal(int value) {
  // A total of 0 stands for exactly what is seen, which leaves a single position.
  total = value ? value : seen;
  Action(ScrollBarAction::setRange, thumbPosition, 0);
  com::FirePropertyWatchers(this, property_ScrollBar_total);
}

void ScrollBar::SetLineStep(int value) {
  // Stored as given, even 0: StepOf guards the divisions, and a line step of 0 simply does not
  // move the thumb.
  lineStep = value;
  com::FirePropertyWatchers(this, property_ScrollBar_lineStep);
}

void ScrollBar::SetPageStep(int value) {
  pageStep = value;
  com::FirePropertyWatchers(this, property_ScrollBar_pageStep);
}

void ScrollBar::SetThumbPosition(int value) {
  // Action clamps and may snap the value, so the property can read back differently: 500 in a
  // range of 71 becomes 70.
  Action(ScrollBarAction::setPosition, value, 0);
  com::FirePropertyWatchers(this, property_ScrollBar_thumbPosition);
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// The registered Action, as the window core imports it.
bool ScrollBar_Action(ScrollBar* bar, ScrollBarAction action, int newPosition, uint key) {
  // A null bar answers false, the same as a position that did not change.
  return bar && bar->Action(action, newPosition, key);
}

using ovrin::gui::category::appearance;
using ovrin::gui::category::behavior;

const PropertyDecl scrollBarProperties[] = {
    {"direction", "ovrin::gui::controls::ScrollDirection",
     MethodThunk<&ScrollBar::SetDirection>::Call, MethodThunk<&ScrollBar::GetDirection>::Call,
     &property_ScrollBar_direction, appearance},
    {"windowOwned", "bool", MethodThunk<&ScrollBar::SetWindowOwned>::Call, nullptr,
     &property_ScrollBar_windowOwned},
    {"snap", "bool", MethodThunk<&ScrollBar::SetSnap>::Call, MethodThunk<&ScrollBar::GetSnap>::Call,
     &property_ScrollBar_snap, behavior},
    {"range", "int", MethodThunk<&ScrollBar::SetRange>::Call,
     MethodThunk<&ScrollBar::GetRange>::Call, &property_ScrollBar_range, behavior},
    {"seen", "int", MethodThunk<&ScrollBar::SetSeen>::Call, MethodThunk<&ScrollBar::GetSeen>::Call,
     &property_ScrollBar_seen, behavior},
    {"total", "int", MethodThunk<&ScrollBar::SetTotal>::Call,
     MethodThunk<&ScrollBar::GetTotal>::Call, &property_ScrollBar_total, behavior},
    {"lineStep", "int", MethodThunk<&ScrollBar::SetLineStep>::Call,
     MethodThunk<&ScrollBar::GetLineStep>::Call, &property_ScrollBar_lineStep, behavior},
    {"pageStep", "int", MethodThunk<&ScrollBar::SetPageStep>::Call,
     MethodThunk<&ScrollBar::GetPageStep>::Call, &property_ScrollBar_pageStep, behavior},
    {"thumbPosition", "int", MethodThunk<&ScrollBar::SetThumbPosition>::Call,
     MethodThunk<&ScrollBar::GetThumbPosition>::Call, &property_ScrollBar_thumbPosition,
     behavior},
};

void RegisterScrollBarTypes(Module* module) {
  AddBitMembers(DeclareRecord<ScrollBarBits>(bitClass, "ovrin::gui::controls::ScrollBarBits",
                                             module, "", privateAccess)
                    .cls,
                {{"vertical", "bool", 1}, {"snap", "bool", 1}, {"window", "bool", 1}});
  DeclareEnum("ovrin::gui::controls::ScrollDirection", {{"horizontal", 0}, {"vertical", 1}},
              module);
  // Callers that go through the registered Action pass these numbers, so they must stay equal to
  // the values of the C++ enum.
  DeclareEnum("ovrin::gui::controls::ScrollBarAction",
              {{"none", 0},
               {"up", 1},
               {"down", 2},
               {"pageDown", 3},
               {"pageUp", 4},
               {"setPosition", 5},
               {"home", 6},
               {"end", 7},
               {"setRange", 8},
               {"wheelUp", 9},
               {"wheelDown", 10}},
              module);
}

}  // namespace

void RegisterModule_ScrollBar(Module* module) {
  // The types come first because the properties and the signature of Action name them.
  RegisterScrollBarTypes(module);
  ClassRegistration bar = DeclareClass<ScrollBar, Window>(
      &class_ScrollBar, "ovrin::gui::controls::ScrollBar", "ovrin::gui::CommonControl", module);
  if (!bar.cls) return;
  // Declares NotifyScrolling as a slot of this class, which the import list refers to in turn.
  bar.DeclareSlots(ScrollBarBodies{});
  WindowBodies bodies;
  bodies.OnPostCreate = ScrollBar_OnPostCreate;
  bodies.OnResizing = ScrollBar_OnResizing;
  bodies.OnResize = ScrollBar_OnResize;
  bodies.OnApplyGraphics = ScrollBar_OnApplyGraphics;
  bodies.OnRedraw = ScrollBar_OnRedraw;
  bodies.OnKeyDown = ScrollBar_OnKeyDown;
  bodies.OnKeyHit = ScrollBar_OnKeyHit;
  bodies.OnMouseOver = ScrollBar_OnMouseOver;
  bodies.OnMouseLeave = ScrollBar_OnMouseLeave;
  bodies.OnMouseMove = ScrollBar_OnMouseMove;
  bodies.OnLeftButtonDown = ScrollBar_OnLeftButtonDown;
  bodies.OnLeftButtonUp = ScrollBar_OnLeftButtonUp;
  bar.Fill(bodies);
  bar.Method("Action",
             "bool Action(ovrin::gui::controls::ScrollBarAction action, int newPosition, "
             "ovrin::gui::Key key)",
             ScrollBar_Action);
  // The private block starts at bits and stands for 24 bytes of the bar's state; only the three
  // buttons are published by name.
  AddDataMembers(bar.cls,
                 {
                     {"__ovrinPrivateData0", "byte[24]", 24, 4, privateAccess,
                      FieldOffset<&ScrollBar::bits>(), int(sizeof(ScrollBar))},
                     OVRIN_MEMBER(ScrollBar, downBtn, "ovrin::gui::controls::Button"),
                     OVRIN_MEMBER(ScrollBar, upBtn, "ovrin::gui::controls::Button"),
                     OVRIN_MEMBER(ScrollBar, thumb, "ovrin::gui::controls::Button"),
                 });
  AddProperties(bar.cls, scrollBarProperties);
  oClass_SetProperty(bar.cls, "icon", ToClassValue("<:ovrin>controls/scrollbar-horiz.png"));
  // Watches the inherited property, so the thumb follows it without a setter of the bar's own.
  oProperty_SelfWatch(bar.cls, "disabled", ShowThumbWhenEnabled);
  // Left to the end because one of the imports is the bar's own slot, which has to be declared by
  // then.
  DeclareImports(module, scrollBarImports);
}

void UnregisterModule_ScrollBar(Module* module) {
  // Undoes the registration's imports and properties; the class pointer is cleared only for a
  // module that belongs to the program.
  ForgetImports(module, scrollBarImports);
  ForgetProperties(module, scrollBarProperties);
  if (BelongsToProgram(module)) class_ScrollBar = nullptr;
}
