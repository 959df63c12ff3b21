/*
 * Lays out and paints windows on a grid of character cells, and hands the result to the GUI as a
 * table of skin functions and a table of window functions. The size functions decide how much room
 * frame, caption and bars take, SetWindowArea turns that into the client area, and UpdateNonClient
 * and ShowDecorations then place and paint around it. They read the window's style, state and
 * client rectangle and keep no state of their own. The same few predicates about frame and caption
 * steer measuring, painting and hit testing, so a changed predicate shifts all three together.
 */
#include "gui/skins/TVisionSkin.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "sys/String.h"
#include "gui/controls/Button.h"
#include "gui/skins/WindowsSkin.h"

namespace ovrin::gui::skins {

namespace {

// The resize zones in TVision_IsMouseResizing spell these sizes out as 7, 8, 15 and 16, so a
// change here has to be carried over there by hand.
constexpr int cellW = 8;
constexpr int cellH = 16;

constexpr gfx::Color frameBlue{0x0000FF};
constexpr gfx::Color white{0xFFFFFF};
constexpr gfx::Color inactiveGrey{0x808080};
constexpr gfx::Color movingGreen{0x90EE90};
constexpr gfx::Color activeMagenta{0xFF00FF};
constexpr gfx::Color cornerCyan{0x00FFFF};
constexpr gfx::Color black{0x000000};
constexpr gfx::Color face{0xD4D0C8};

// Code page 437 line drawing.
struct FrameChars {
  byte horizontal, vertical, topLeft, topRight, bottomRight, bottomLeft;
};
constexpr FrameChars singleFrame{0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0};
constexpr FrameChars doubleFrame{0xCD, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8};
constexpr byte space = 0x20;
// The same character as the bottom right corner of singleFrame, used alone in the scroll corner.
constexpr byte sizeGrip = 0xD9;

gfx::ColorAlpha Opaque(gfx::Color color) { return gfx::ColorAlpha::FromColor(255, color); }

bool Has(const Window* window, uint bits) { return window->style.Has(bits); }
bool Sizable(const Window* window) { return Has(window, WindowBits::sizable); }
bool Minimized(const Window* window) { return window->state == minimized; }
bool Normal(const Window* window) { return window->state == normal; }
// A maximized or minimized window has no sizing frame even when its style is sizable, so the
// frame's cells count in the normal state only.
bool SizingFrame(const Window* window) { return Sizable(window) && Normal(window); }

// A window maximized inside a parent that has the menu bar style shows no caption; maximized
// without such a parent, it keeps one.
bool HasCaption(const Window* window) {
  if (!Has(window, WindowBits::fixed)) return false;
  const Window* parent = window->parent;
  return !(window->state == maximized && parent && Has(parent, WindowBits::hasMenuBar));
}

// A caption row of its own: one above a frame that has no top line to sit on.
bool CaptionRow(const Window* window) {
  return HasCaption(window) && !Sizable(window) && Normal(window);
}

// Adds up whole cells. A normal sizable window with a menu bar and a status bar gives 16 by 48:
// two frame columns, two frame rows and the menu row. The caption adds nothing there because it is
// written on the frame's top line. A normal fixed window that is not sizable, with both bars,
// gives 0 by 48: caption, menu and status rows.
void TVision_GetDecorationsSize(Window* window, sys::MinMaxValue* w, sys::MinMaxValue* h) {
  int dw = 0, dh = 0;
  if (SizingFrame(window)) {
    dw += 2 * cellW;
    dh += 2 * cellH;
  }
  if (CaptionRow(window)) dh += cellH;
  if (Has(window, WindowBits::hasMenuBar) && !Minimized(window)) dh += cellH;
  // Inside a sizing frame the bar takes the bottom line's row.
  if (window->statusBar && !Minimized(window) && (!Sizable(window) || window->state == maximized))
    dh += cellH;
  *w = dw;
  *h = dh;
}

// Works from the style bits, not from whether the scroll bars are visible. A normal sizable window
// with a caption and both scroll bars comes to 56 by 80: the width is 24 + 16 + 8 + 24 - 16, the
// height 16 + 16 + 48.
void TVision_SetWindowMinimum(Window* window, sys::MinMaxValue* mw, sys::MinMaxValue* mh) {
  bool caption = HasCaption(window);
  int w = caption ? 3 * cellW : 0, h = caption ? cellH : 0;
  if (SizingFrame(window)) w += 2 * cellW;
  bool vertical = Has(window, WindowBits::hasVertScroll);
  bool horizontal = Has(window, WindowBits::hasHorzScroll);
  if (vertical) w += cellW;
  if (horizontal) h += cellH;
  if (vertical && horizontal) {
    w += 3 * cellW;
    h += 3 * cellH;
    if (SizingFrame(window)) w -= 2 * cellW;
  }
  *mw = w;
  *mh = h;
}

// The origin counts only what lies left of and above the client area, while the size loses the
// decorations on all sides. A normal sizable window of 320 by 200 with a menu bar gets its origin
// at 8, 32 and a client area of 304 by 152. A window smaller than its decorations gets a client
// size of 0, not a negative one.
void TVision_SetWindowArea(Window* window, int* x, int* y, sys::MinMaxValue* w,
                           sys::MinMaxValue* h, sys::MinMaxValue* cw, sys::MinMaxValue* ch) {
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(window, &decoW, &decoH);
  int cx = 0, cy = 0;
  if (SizingFrame(window)) {
    cx += cellW;
    cy += cellH;
  }
  if (CaptionRow(window)) cy += cellH;
  if (Has(window, WindowBits::hasMenuBar)) cy += cellH;
  *x = cx;
  *y = cy;
  *cw = *w - decoW < 0 ? 0 : *w - decoW;
  *ch = *h - decoH < 0 ? 0 : *h - decoH;
}

// Single lines while the window is inactive or moving, double while active.
struct FrameLook {
  const FrameChars* chars;
  gfx::Color color;
};

// Moving is tested first, so a window being dragged is green whether or not it is active.
FrameLook LookOf(bool active, bool moving) {
  if (moving) return {&singleFrame, movingGreen};
  if (!active) return {&singleFrame, inactiveGrey};
  return {&doubleFrame, white};
}

void Corner(gfx::Surface* surface, byte character, int x, int y) {
  surface->DrawingChar(character);
  surface->PutPixel(x, y);
}

// Draws the bottom line, the sides and the four corners; the top line is left to DrawCaption. Line
// ends are given as the left or top edge of the last cell, so at a width of 200 the bottom line
// runs from 8 to 184 and leaves the corner cells at 0 and 192 free.
void DrawSizingFrame(gfx::Surface* surface, int width, int height, FrameLook look) {
  surface->SetBackground(Opaque(frameBlue));
  surface->SetForeground(Opaque(look.color));
  surface->DrawingChar(look.chars->horizontal);
  surface->HLine(cellW, width - 2 * cellW, height - cellH);
  surface->DrawingChar(look.chars->vertical);
  surface->VLine(cellH, height - 2 * cellH, 0);
  surface->VLine(cellH, height - 2 * cellH, width - cellW);
  Corner(surface, look.chars->topLeft, 0, 0);
  Corner(surface, look.chars->topRight, width - cellW, 0);
  Corner(surface, look.chars->bottomRight, width - cellW, height - cellH);
  Corner(surface, look.chars->bottomLeft, 0, height - cellH);
}

void DrawTitle(gfx::Surface* surface, const char* name, int width, bool moving) {
  surface->TextOpacity(false);
  surface->SetForeground(Opaque(moving ? movingGreen : white));
  char title[1024];
  // The spaces around the name keep it apart from the frame line on both sides. A long name is cut
  // at the buffer's size, which can split a multibyte character, so the broken end is dropped
  // before the text is measured and written.
  snprintf(title, sizeof title, " %s ", name ? name : "");
  sys::DropPartialCharacter(title);
  int length = name ? static_cast<int>(strlen(name)) : 0;
  // At a width of 200 the limit is 136 pixels: 16 bytes of name take 128 and fit, 17 take 136 and
  // are too long.
  bool tooLong = length * cellW >= width - 64;
  const sys::Box room{0, 0, width - 49, cellH};
  if (tooLong) surface->Clip(&room);
  surface->WriteText(cellW, 0, title, static_cast<int>(strlen(title)));
  if (tooLong) {
    // The four cells from width - 80 end at width - 49, the right edge of the clip box, which
    // stays clear of the minimize button starting at width - 40. The clip must be lifted
    // afterwards, or later drawing on this surface would be cut to the title's room.
    surface->WriteText(CaptionEllipsisX(width), 0, "... ", 4);
    surface->Clip(nullptr);
  }
}

void DrawCaption(Window* window, gfx::Surface* surface, const char* name, bool active,
                 bool moving) {
  int width = window->size.w;
  surface->SetForeground(Opaque(white));
  // Without a sizing frame the caption is a bar of blank cells whose background tells active from
  // inactive; with one it is the frame's own top line, between the corners. The title goes on
  // last, over either.
  if (!SizingFrame(window)) {
    surface->SetBackground(Opaque(active ? activeMagenta : frameBlue));
    surface->DrawingChar(space);
    surface->HLine(0, width - cellW, 0);
  } else {
    FrameLook look = LookOf(active, moving);
    surface->SetBackground(Opaque(frameBlue));
    surface->SetForeground(Opaque(look.color));
    surface->DrawingChar(look.chars->horizontal);
    surface->HLine(cellW, width - 2 * cellW, 0);
  }
  DrawTitle(surface, name, width, moving);
}

// The style bits alone are not enough: each bar must also exist and be visible, since otherwise
// there is no corner between them to fill.
bool BothScrollBarsShown(const Window* window) {
  return Has(window, WindowBits::hasHorzScroll) && Has(window, WindowBits::hasVertScroll) &&
         window->sbh && window->sbv && window->sbh->IsVisible() && window->sbv->IsVisible();
}

// Fills the one cell diagonally below and right of the client area. A window without the fixed
// style gets plain frame blue, one that is not sizable or is maximized a cyan cell, and other
// sizable windows the size grip.
void DrawScrollCorner(Window* window, gfx::Surface* surface) {
  int x = window->clientStart.x + window->clientSize.w;
  int y = window->clientStart.y + window->clientSize.h;
  if (!Has(window, WindowBits::fixed)) {
    surface->SetBackground(Opaque(frameBlue));
    surface->Area(x, y, x + cellW - 1, y + cellH - 1);
  } else if (!Sizable(window) || window->state == maximized) {
    surface->SetBackground(Opaque(cornerCyan));
    Corner(surface, space, x, y);
  } else {
    surface->SetBackground(Opaque(frameBlue));
    surface->SetForeground(Opaque(movingGreen));
    Corner(surface, sizeGrip, x, y);
  }
}

// The frame comes first, because the caption draws the top line and title between the corners the
// frame has set.
void TVision_ShowDecorations(Window* window, gfx::drivers::Font*, gfx::Surface* surface,
                             char* name, bool active, bool moving) {
  surface->TextOpacity(true);
  if (SizingFrame(window))
    DrawSizingFrame(surface, window->size.w, window->size.h, LookOf(active, moving));
  if (HasCaption(window)) DrawCaption(window, surface, name, active, moving);
  if (!Minimized(window) && BothScrollBarsShown(window)) DrawScrollCorner(window, surface);
}

bool Within(int x, int y, int x1, int y1, int x2, int y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// The whole top row counts, less the corner cells of a sizing frame: at a width of 200 that is x
// from 8 to 191 and y from 0 to 15, both ends included.
bool TVision_IsMouseMoving(Window* window, int x, int y, int w, int) {
  if (!HasCaption(window)) return false;
  int b = SizingFrame(window) ? cellW : 0;
  return Within(x, y, b, 0, w - b - 1, cellH - 1);
}

// Tells which edges a drag at this point moves: resizeX the left, resizeY the top, resizeEndX the
// right and resizeEndY the bottom; a corner sets two. The flags are cleared first because
// HitResizeAreas only adds to them. In a window of 200 by 100, the point 3, 5 sets resizeX and
// resizeY, while 50, 90 sets resizeEndY alone.
bool TVision_IsMouseResizing(Window* window, int x, int y, int w, int h, bool32* resizeX,
                             bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY) {
  *resizeX = *resizeY = *resizeEndX = *resizeEndY = false;
  if (!SizingFrame(window)) return false;
  const ResizeArea areas[] = {
      {0, 0, 7, 15, true, true, false, false},
      {w - 8, 0, w - 1, 15, false, true, true, false},
      {0, h - 16, 7, h - 1, true, false, false, true},
      {w - 9, h - 16, w - 1, h - 1, false, false, true, true},
      {0, 16, 7, h - 17, true, false, false, false},
      {w - 8, 16, w - 1, h - 17, false, false, true, false},
      {8, 0, w - 9, 15, false, true, false, false},
      {8, h - 16, w - 9, h - 1, false, false, false, true},
  };
  return HitResizeAreas(areas, int(std::size(areas)), x, y, resizeX, resizeY, resizeEndX,
                        resizeEndY);
}

// Fixing both left and right ties the width to the parent's; the height remains the window's own.
void Anchored(Window* window, int left, int right, int bottom) {
  Anchor anchor{};
  anchor.left = {anchorOffset, {left}};
  anchor.right = {anchorOffset, {right}};
  anchor.bottom = {anchorOffset, {bottom}};
  SetAnchor(window, &anchor);
}

void PlaceStatusBar(Window* window, Window* statusBar) {
  statusBar->SetVisible(!Minimized(window));
  if (Minimized(window)) return;
  // Inside a sizing frame the bar sits on the bottom line, between the corners.
  bool framed = SizingFrame(window);
  Anchored(statusBar, framed ? cellW : 0, framed ? cellW : 0, 0);
  statusBar->SetBackground(framed ? black : face);
}

// A missing button is skipped. One that is not derived from Button is still placed and shown, but
// gets no face colours, since the cast would not be valid for it.
void PlaceFrameButton(Window* button, int right) {
  if (!button) return;
  Anchor anchor{};
  anchor.top = {anchorOffset, {0}};
  anchor.right = {anchorOffset, {right}};
  SetAnchor(button, &anchor);
  const sys::Size size{cellW, cellH};
  button->SetSize(&size);
  // A button's face colours follow its background: the background goes
  // first, so that it does not take the colours back.
  button->SetBackground(black);
  if (com::oClass_IsDerived(button->_class, controls::class_Button)) {
    auto* frameButton = static_cast<controls::Button*>(button);
    frameButton->SetColor(controls::up, white);
    frameButton->SetColor(controls::over, movingGreen);
  }
  button->SetVisible(true);
}

// Needs an up-to-date clientStart, because the menu bar is put in the row right above the client
// area. The frame buttons are set by their distance from the right edge: close leaves one cell
// free at the corner, and one more cell stays free between maximize and close.
void TVision_UpdateNonClient(Window* window) {
  if (Window* menuBar = window->menuBar) {
    const sys::Point at{window->clientStart.x, window->clientStart.y - cellH};
    const sys::Size size{window->size.w - (SizingFrame(window) ? 2 * cellW : 0), cellH};
    menuBar->SetPosition(&at);
    menuBar->SetSize(&size);
  }
  if (Window* statusBar = window->statusBar) PlaceStatusBar(window, statusBar);
  PlaceFrameButton(window->minimizeButton, 4 * cellW);
  PlaceFrameButton(window->maximizeButton, 3 * cellW);
  PlaceFrameButton(window->closeButton, cellW);
}

gfx::FontResource* BoldTahoma() { return NewTahoma(8.25f, true); }

// Text mode supplies neither cursor images nor button bitmaps, so both lookups answer null for
// every id.
const char* NoCursorImages(uint, int*, int*, byte**) { return nullptr; }
gfx::BitmapResource* NoBitmap(int) { return nullptr; }
int CellWidth() { return cellW; }
int CellHeight() { return cellH; }

}  // namespace

// Narrow captions hold the ellipsis at the third cell: a width of 200 gives 120, while 96 and
// anything below give 16.
int CaptionEllipsisX(int width) { return width - 80 > 2 * cellW ? width - 80 : 2 * cellW; }

}  // namespace ovrin::gui::skins

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::skins;

// Fills two tables: the skin's fonts, images and scroll bar sizes, and the functions that take
// over the geometry and painting of Window. A function added above has no effect until it is
// entered here.
void RegisterModule_TVisionSkin(Module* module) {
  SkinBodies skin;
  skin.SystemFont = BoldTahoma;
  skin.CaptionFont = BoldTahoma;
  skin.CursorsBitmaps = NoCursorImages;
  skin.GetBitmap = NoBitmap;
  skin.VerticalSBW = CellWidth;
  skin.HorizontalSBH = CellHeight;
  ClassRegistration provider =
      DeclareSkin("ovrin::gui::skins::TVisionSkin", "TVision", SkinMode::text, skin, module);
  oClass_SetProperty(provider.cls, "selectionColor", 0x0A246A);

  WindowBodies frame;
  frame.GetDecorationsSize = TVision_GetDecorationsSize;
  frame.SetWindowMinimum = TVision_SetWindowMinimum;
  frame.SetWindowArea = TVision_SetWindowArea;
  frame.ShowDecorations = TVision_ShowDecorations;
  frame.IsMouseMoving = TVision_IsMouseMoving;
  frame.IsMouseResizing = TVision_IsMouseResizing;
  frame.UpdateNonClient = TVision_UpdateNonClient;
  DeclareInterface(nullptr, "ovrin::gui::skins::TVisionSkin_Window", "ovrin::gui::Window", module)
      .Fill(frame);
}

void UnregisterModule_TVisionSkin(Module*) {}
