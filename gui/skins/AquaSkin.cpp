// The "Aqua" skin. Index:
//   Images          the twenty shared images, made with the module's instances
//   Frames          AquaSkin_Window: the border images, decorations, minimum,
//                   client area, drawing, moving and resizing areas, frame
//                   controls, opacity
//   Buttons         AquaSkin_Button: pill-shaped text buttons
//   Scroll bars     AquaSkin_ScrollBar: image arrows and the rounded thumb
//   Registration    the provider and its three companions
#include "gui/skins/AquaSkin.h"

#include <cstring>
#include <iterator>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/Display.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "gui/WindowLayout.h"
#include "gui/controls/Button.h"
#include "gui/controls/ScrollBar.h"
#include "gui/skins/WindowsSkin.h"

namespace ovrin::gui::skins {

// Draws and measures window frames, caption buttons and vertical scroll bars from a set of shared
// images, and answers the hit tests that go with those shapes. RegisterModule_AquaSkin hands the
// functions to the provider and to one companion each for windows, buttons and scroll bars. The
// images are made once by CreateModuleInstances_AquaSkin; a window adds the ones it needs when its
// graphics are applied, and drawing reads them through Picture, skipping those not loaded. The
// same pixel lengths recur in measuring, drawing and hit testing, so a change to one must be
// carried through the others.
com::Class* class_AquaSkin;

namespace {

using controls::Button;
using controls::ScrollBar;

// ---- Images ----

enum AquaImage : int {
  // The values index both imageFiles and images, so the names there must stand in this same order:
  // scrollUp is 6 and takes the seventh file name.
  upMiddle, upLeft, upRight, downMiddle, downLeft, downRight,
  scrollUp, scrollDown, scrollVert, thumbUp, thumbDown, thumbVert,
  leftBorder, rightBorder, topBorder, bottomBorder,
  topLeftBorder, topRightBorder, bottomLeftBorder, bottomRightBorder,
  imageCount
};

const char* const imageFiles[imageCount] = {
    "<:ovrin>aqua/upMiddle.png",       "<:ovrin>aqua/upLeft.png",
    "<:ovrin>aqua/upRight.png",        "<:ovrin>aqua/downMiddle.png",
    "<:ovrin>aqua/downLeft.png",       "<:ovrin>aqua/downRight.png",
    "<:ovrin>aqua/scrollUp.png",       "<:ovrin>aqua/scrollDown.png",
    "<:ovrin>aqua/scrollVert.png",     "<:ovrin>aqua/thumbUp.png",
    "<:ovrin>aqua/thumbDown.png",      "<:ovrin>aqua/thumbVert.png",
    "<:ovrin>aqua/leftBorder.png",     "<:ovrin>aqua/rightBorder.png",
    "<:ovrin>aqua/topBorder.png",      "<:ovrin>aqua/bottomBorder.png",
    "<:ovrin>aqua/topLeftBorder.png",  "<:ovrin>aqua/topRightBorder.png",
    "<:ovrin>aqua/bottomLeftBorder.png", "<:ovrin>aqua/bottomRightBorder.png",
};

// One shared instance per image for every window of this skin; an entry is null before
// CreateModuleInstances_AquaSkin, after DestroyModuleInstances_AquaSkin, and when its instance
// could not be made.
gfx::BitmapResource* images[imageCount];

constexpr AquaImage borderImages[] = {leftBorder,    rightBorder,    topBorder,
                                      bottomBorder,  topLeftBorder,  topRightBorder,
                                      bottomLeftBorder, bottomRightBorder};
// Both the raised and the pressed pieces are held from the start, so a press finds its pictures in
// the button's own resources.
constexpr AquaImage pillImages[] = {upLeft, upMiddle, upRight, downLeft, downMiddle, downRight};
constexpr AquaImage scrollImages[] = {scrollUp, scrollDown, scrollVert,
                                      thumbUp,  thumbDown,  thumbVert};

// The picture of a shared image as the window's display system loaded it;
// null before it is loaded.
gfx::Bitmap* Picture(AquaImage image) { return images[image] ? images[image]->bitmap : nullptr; }

// An image not loaded counts as 0 wide, so layout computed from it shrinks instead of failing.
int WidthOf(AquaImage image) {
  gfx::Bitmap* picture = Picture(image);
  return picture ? picture->width : 0;
}

int HeightOf(AquaImage image) {
  gfx::Bitmap* picture = Picture(image);
  return picture ? picture->height : 0;
}

// The graphics are applied again on every switch of mode or skin: a window
// keeps one entry of each image.
template <size_t N>
void AddImages(Window* window, const AquaImage (&which)[N]) {
  for (AquaImage image : which)
    if (!HoldsResource(window, images[image])) AddResource(window, images[image]);
}

// Makes a new instance on each call and takes no reference itself; CreateModuleInstances_AquaSkin
// adds one for the shared images. Returns null when no instance can be made.
gfx::BitmapResource* NewImage(const char* fileName, bool alphaBlend) {
  auto* image = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
  if (!image) return nullptr;
  image->SetAlphaBlend(alphaBlend);
  image->SetFileName(fileName);
  return image;
}

// ---- Frames ----

constexpr int captionHeight = 22;
// Both GetDecorationsSize and SetWindowArea add these bar heights: one takes them off the client's
// height, the other moves its top down, and the two must agree.
constexpr int menuBarHeight = 25;
constexpr int statusBarHeight = 18;
constexpr gfx::ColorAlpha activeText{0xFFFFFFFF};
constexpr gfx::ColorAlpha inactiveText{0xFFA9A9A5};

bool Has(const Window* window, uint bits) { return window->style.Has(bits); }
bool Minimized(const Window* window) { return window->state == minimized; }
bool Normal(const Window* window) { return window->state == normal; }
bool FixedNormal(const Window* window) { return Has(window, WindowBits::fixed) && Normal(window); }
bool Sunken(const Window* window) { return Has(window, WindowBits::deep | WindowBits::bevel); }
// The one-pixel outline belongs to windows without the fixed style; on a fixed window the frame
// takes its place.
bool ContourOnly(const Window* window) {
  return Has(window, WindowBits::contour) && !Has(window, WindowBits::fixed);
}
bool BothBars(const Window* window) {
  return Has(window, WindowBits::hasHorzScroll) && Has(window, WindowBits::hasVertScroll);
}

// A maximized child whose parent has a menu bar loses its caption, and with it the caption's
// height, borders and dragging area.
bool HasCaption(const Window* window) {
  if (!Has(window, WindowBits::fixed)) return false;
  return !(window->state == maximized && window->parent && window->parent->menuBar);
}

// Both far bounds are inclusive, so a caller passes the last pixel, such as w - 1, and not the
// width.
bool Within(int x, int y, int x1, int y1, int x2, int y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// Sums what the frame takes from the window's size. A normal fixed window without bars or bevel
// takes 12 x 31: 5 left and 7 right, 3 above and 6 below, and the 22 of the caption. Minimized, it
// keeps the caption's height but drops the bevel and both bars.
void AquaSkin_GetDecorationsSize(Window* window, sys::MinMaxValue* w, sys::MinMaxValue* h) {
  int dw = 0, dh = 0;
  if (Sunken(window) && !Minimized(window)) {
    dw += 4;
    dh += 4;
  }
  if (FixedNormal(window)) {
    dw += 12;
    dh += 9;
  }
  if (HasCaption(window)) dh += captionHeight;
  if (ContourOnly(window)) {
    dw += 2;
    dh += 2;
  }
  if (Has(window, WindowBits::hasMenuBar) && !Minimized(window)) dh += menuBarHeight;
  if (window->statusBar && !Minimized(window)) dh += statusBarHeight;
  *w = dw;
  *h = dh;
}

// Adds up the least size from the parts the window has. A normal fixed window needs 68 + 32 = 100
// by 8; with both scroll bars it needs 100 + 16 + 48 - 32 = 132 by 8 + 16 + 48 = 72.
void AquaSkin_SetWindowMinimum(Window* window, sys::MinMaxValue* mw, sys::MinMaxValue* mh) {
  bool caption = HasCaption(window);
  int w = caption ? 68 : 0, h = caption ? 8 : 0;
  if (FixedNormal(window)) w += 32;
  if (Has(window, WindowBits::hasVertScroll)) w += 16;
  if (Has(window, WindowBits::hasHorzScroll)) h += 16;
  if (BothBars(window)) {
    w += 48;
    h += 48;
    // The 48 for the two bars replaces the normal frame's 32 instead of adding to it.
    if (FixedNormal(window)) w -= 32;
  }
  *mw = w;
  *mh = h;
}

// Finds the client's corner from the top and left insets, and its size by taking the decorations
// off the window's. A plain captioned window of 300 x 200 gets its client at (5, 25) with 288 x
// 169, which leaves 7 at the right and 6 below. A window smaller than its decorations gets a
// client size of 0, not a negative one.
void AquaSkin_SetWindowArea(Window* window, int* x, int* y, sys::MinMaxValue* w,
                            sys::MinMaxValue* h, sys::MinMaxValue* cw, sys::MinMaxValue* ch) {
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(window, &decoW, &decoH);
  int cx = 0, cy = 0;
  if (Sunken(window)) {
    cx += 2;
    cy += 2;
  }
  if (FixedNormal(window)) {
    cx += 5;
    cy += 3;
  }
  if (Has(window, WindowBits::hasMenuBar)) cy += menuBarHeight;
  if (HasCaption(window)) cy += captionHeight;
  if (ContourOnly(window)) {
    cx += 1;
    cy += 1;
  }
  *x = cx;
  *y = cy;
  *cw = *w - decoW < 0 ? 0 : *w - decoW;
  *ch = *h - decoH < 0 ? 0 : *h - decoH;
}

// A captioned root window's frame is translucent: what lies under its
// shadowed edges starts clear, and the border images blend onto it.
void AquaSkin_PreShowDecorations(Window* window, gfx::drivers::Font*, gfx::Surface* surface,
                                 char*, bool, bool) {
  if (!HasCaption(window) || !window->IsRoot()) return;
  // The strips follow the borders that DrawBorders paints later: the bottom one starts at h - 9
  // and the right one at w - 9, as the images there do. The top strip is as high as the loaded top
  // image.
  int w = window->size.w, h = window->size.h, top = HeightOf(topBorder);
  surface->SetBackground({0});
  surface->Area(0, 0, w, top);
  surface->Area(0, 0, 8, h);
  surface->Area(w - 9, top, w - 1, h);
  surface->Area(0, h - 9, w - 1, h);
}

struct Insets {
  int top, side, bottom;
};

// The margins that the caption's text and the bevel are placed from. They repeat the 3, 5 and 6 of
// the measuring functions; a maximized fixed window keeps 3 and 6 but has no side margin.
Insets DrawingInsets(const Window* window) {
  if (Minimized(window)) return {0, 0, 0};
  if (Has(window, WindowBits::fixed)) return {3, Normal(window) ? 5 : 0, 6};
  if (Has(window, WindowBits::contour)) return {1, 1, 1};
  return {0, 0, 0};
}

void DrawImage(gfx::Surface* surface, AquaImage image, int x, int y) {
  if (gfx::Bitmap* picture = Picture(image))
    surface->Blit(picture, x, y, 0, 0, picture->width, picture->height);
}

void StretchImage(gfx::Surface* surface, AquaImage image, int x, int y, int w, int h) {
  if (gfx::Bitmap* picture = Picture(image))
    surface->Stretch(picture, x, y, 0, 0, w, h, picture->width, picture->height);
}

// Corners keep their own size and the pieces between them stretch. The sides start at 27, below
// the top corners, and are h - 36 high, so they end at h - 9 where the bottom row begins: for h =
// 200, 164 pixels from 27 to 191. The left corners' widths are taken off both ends of the top and
// bottom pieces, so a right corner has to be as wide as its left one for the seams to meet.
void DrawBorders(gfx::Surface* surface, int w, int h) {
  int cornerW = WidthOf(topLeftBorder), bottomCornerW = WidthOf(bottomLeftBorder);
  DrawImage(surface, topLeftBorder, 0, 0);
  StretchImage(surface, topBorder, cornerW, 0, w - 2 * cornerW, HeightOf(topBorder));
  DrawImage(surface, topRightBorder, w - WidthOf(topRightBorder), 0);
  StretchImage(surface, leftBorder, 0, 27, WidthOf(leftBorder), h - 36);
  StretchImage(surface, rightBorder, w - 9, 27, WidthOf(rightBorder), h - 36);
  DrawImage(surface, bottomLeftBorder, 0, h - 9);
  StretchImage(surface, bottomBorder, bottomCornerW, h - 9, w - 2 * bottomCornerW,
               HeightOf(bottomBorder));
  DrawImage(surface, bottomRightBorder, w - WidthOf(bottomRightBorder), h - 9);
}

void DrawCaption(Window* window, gfx::drivers::Font* font, gfx::Surface* surface, char* name,
                 bool active, const Insets& insets) {
  int w = window->size.w;
  // Blending is set before the borders are drawn, so that their translucent edges mix with what
  // PreShowDecorations cleared.
  surface->SetAlphaWrite(gfx::AlphaWriteMode::blend);
  DrawBorders(surface, w, window->size.h);
  surface->SetBlend(true);
  surface->SetForeground(active ? activeText : inactiveText);
  surface->TextOpacity(false);
  surface->TextFont(font);
  if (!name || !*name) return;
  bool buttons = Has(window, WindowBits::hasMaximize | WindowBits::hasMinimize);
  // The title stops short of the frame buttons, with more room kept when there is a maximize or
  // minimize button. For a normal window 300 wide with them, room is 65, and the text starts at 15
  // with a width of 300 - 70 - 10 = 220, ending at 235.
  int room = insets.side + (buttons ? 60 : 26);
  surface->WriteTextDots(gfx::left, insets.side + 10, insets.top + 2, w - (room + insets.side) - 10,
                         name, int(strlen(name)));
}

void AquaSkin_ShowDecorations(Window* window, gfx::drivers::Font* captionFont,
                              gfx::Surface* surface, char* name, bool active, bool) {
  int w = window->size.w, h = window->size.h;
  Insets insets = DrawingInsets(window);
  bool caption = HasCaption(window);
  if (Sunken(window)) {
    int x = 0, y = 0, lower = 0;
    // With a contour the bevel moves inside the frame and below the caption; without one it runs
    // round the whole window. For a normal captioned window of 300 x 200 it is drawn at (5, 25)
    // with 290 x 169.
    if (Has(window, WindowBits::contour)) {
      x = insets.side;
      y = insets.top + (caption ? captionHeight : 0);
      lower = FixedNormal(window) ? insets.bottom : insets.side;
    }
    surface->Bevel(!Has(window, WindowBits::bevel), x, y, w - 2 * x, h - lower - y);
  }
  if (caption) DrawCaption(window, captionFont, surface, name, active, insets);
  if (ContourOnly(window)) {
    surface->SetForeground({0xFF000000});
    surface->Rectangle(0, 0, w - 1, h - 1);
  }
  FillScrollBarCorner(window, surface);
}

// The dragging area is the caption's own 22 rows: 3 to 24 in a normal window and 0 to 21
// otherwise, both ends included.
bool AquaSkin_IsMouseMoving(Window* window, int x, int y, int w, int) {
  if (!HasCaption(window)) return false;
  int a = FixedNormal(window) ? 5 : 0, b = FixedNormal(window) ? 3 : 0;
  return Within(x, y, a, b, w - a - 1, b + 21);
}

bool AquaSkin_IsMouseResizing(Window* window, int x, int y, int w, int h, bool32* resizeX,
                              bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY) {
  *resizeX = *resizeY = *resizeEndX = *resizeEndY = false;
  // The four results are cleared before this test, so a caller that gets false never reads
  // leftover values.
  if (!Has(window, WindowBits::sizable) || !Normal(window)) return false;
  // The four corners come first, then the four edges. The first two flags of an entry mark the
  // left and top sides as moving, the last two the right and bottom ones; a corner sets one of
  // each direction. The corners reach 16 pixels along the top, and the bottom areas are deeper
  // than the top ones, which end at row 2.
  const ResizeArea areas[] = {
      {0, 0, 15, 2, true, true, false, false},
      {w - 17, 0, w - 1, 2, false, true, true, false},
      {0, h - 7, 15, h - 1, true, false, false, true},
      {w - 17, h - 7, w - 1, h - 1, false, false, true, true},
      {0, 3, 5, h - 7, true, false, false, false},
      {w - 6, 3, w - 1, h - 7, false, false, true, false},
      {16, 0, w - 17, 2, false, true, false, false},
      {16, h - 7, w - 17, h - 1, false, false, false, true},
  };
  return HitResizeAreas(areas, int(std::size(areas)), x, y, resizeX, resizeY, resizeEndX,
                        resizeEndY);
}

// The frame's top and side insets of the frame controls.
Insets ControlInsets(const Window* window) {
  if (Minimized(window)) return {0, 0, 0};
  if (Has(window, WindowBits::fixed)) {
    // Such a window has no caption of its own, so its buttons get small insets of 2 in place of
    // the frame's.
    if (window->state == maximized && window->parent && window->parent->menuBar) return {2, 2, 0};
    return Normal(window) ? Insets{3, 5, 0} : Insets{0, 0, 0};
  }
  if (Has(window, WindowBits::contour)) return {1, 1, 0};
  return {0, 0, 0};
}

// Places the bars and then the three frame buttons, whose pictures follow the state: a minimized
// window shows restore in the minimize button, a maximized one in the maximize button. In a normal
// window the insets 3 and 5 give an offset of 7 for the row and 15, 33 and 48 for close, maximize
// and minimize.
void AquaSkin_UpdateNonClient(Window* window) {
  Insets insets = ControlInsets(window);
  int t = insets.top, e = insets.side;
  PlaceMenuAndStatusBars(window, e);
  PlaceFrameButton(window->minimizeButton, Minimized(window) ? restoreBitmap : minimizeBitmap,
                   t + 4, e + 43);
  PlaceFrameButton(window->maximizeButton,
                   window->state == maximized ? restoreBitmap : maximizeBitmap, t + 4, e + 28);
  PlaceFrameButton(window->closeButton, closeBitmap, t + 4, e + 10);
}

bool AquaSkin_IsOpaque(Window* window) {
  if (Has(window, WindowBits::drawBehind | WindowBits::fixed)) return false;
  // A background with any transparency lets what lies behind show through, so only an alpha of 255
  // counts as opaque.
  return window->background.a() == 255;
}

bool AquaSkin_OnPostCreate(Window* window) {
  AddImages(window, borderImages);
  return true;
}

// A window made under another skin comes to this one with its graphics made
// and never runs OnPostCreate here: it takes the borders when its graphics
// are applied after the switch.
void AquaSkin_OnApplyGraphics(Window* window) { AddImages(window, borderImages); }

// The borders go with the window's graphics, so that under a skin that draws
// no images the window holds none and they are no longer kept loaded; when
// the graphics come back under this skin, OnApplyGraphics adds them again.
void AquaSkin_OnUnloadGraphics(Window* window) {
  for (AquaImage image : borderImages) RemoveResource(window, images[image]);
}

// ---- Buttons ----
//
// The caps are drawn for a button 96 pixels high as 107 x 178 images with
// the button's own top-left corner at (40, 7) of the left cap; every length
// below scales from there with the button's height.

com::Property* property_Window_drawBehind;

// Button's own behaviour, as registered, for the buttons this skin leaves alone.
void** PlainButtonTable() {
  // Either the entry or the table it points at may be null; the class's current table then serves.
  void*** unskinned = UnskinnedTableOf(controls::class_Button);
  return unskinned && *unskinned ? *unskinned : controls::class_Button->_vTbl;
}

bool HasPicture(const Button* button) { return button->bitmaps[controls::up] != nullptr; }

// A button with a picture, or with neither picture nor caption (a scroll
// bar's thumb), keeps the plain look and size: a pill is a caption's frame.
bool IsTextButton(const Button* button) {
  return !HasPicture(button) && button->text && *button->text;
}

void AquaSkin_Button_OnApplyGraphics(Window* window) {
  auto* button = static_cast<Button*>(window);
  if (!IsTextButton(button)) {
    window_OnApplyGraphics.Entry(PlainButtonTable())(window);
    return;
  }
  // The pill does not fill its rectangle, so the button's background is made clear and what lies
  // behind is drawn first; otherwise the corners would show a filled box.
  button->SetOpacity(0);
  com::SetProperty<bool32>(property_Window_drawBehind, button, true);
  AddImages(button, pillImages);
}

// Lets the plain button choose its size, then adds the width of two spaces to a text button for
// the pill's round ends. If spaces are 3 wide, the button grows by 6. Without a font or a display
// to measure with, the plain size stands.
bool AquaSkin_Button_OnResizing(Window* window, int* w, int* h) {
  bool result = window_OnResizing.Entry(PlainButtonTable())(window, w, h);
  auto* button = static_cast<Button*>(window);
  if (!IsTextButton(button) || !button->fontObject) return result;
  gfx::Display* display = window->display ? window->display
                          : window->rootWindow ? window->rootWindow->display
                                               : nullptr;
  if (!display) return result;
  int spaceW = 0, spaceH = 0;
  display->FontExtent(button->fontObject, " ", 1, &spaceW, &spaceH);
  *w += 2 * spaceW;
  return result;
}

// Widens the box to what OnRedraw paints outside the button. At a height of 96 the picture's 178
// rows are 7 above, 96 on and 75 below the button; at a height of 24 the box grows by 10 at each
// side, 1 above and 18 below. Multiplying before dividing keeps the integer scale exact to the
// pixel.
void AquaSkin_Button_SetBox(Window* window, sys::Box* box) {
  auto* button = static_cast<Button*>(window);
  if (!IsTextButton(button)) {
    window_SetBox.Entry(PlainButtonTable())(window, box);
    return;
  }
  int h = window->size.h;
  box->left -= h * 40 / 96;
  box->right += h * 40 / 96;
  box->top -= h * 7 / 96;
  box->bottom += h * 75 / 96;
}

// Whether a cap's pixel is part of the pill. A cap not loaded, or one whose
// pixels this display keeps to itself, leaves the whole rectangle to the
// button; a point beyond the cap's pixels is not on it.
bool OnCap(AquaImage cap, int x, int y) {
  gfx::Bitmap* picture = Picture(cap);
  if (!picture || !picture->picture) return true;
  if (picture->pixelFormat != gfx::pixelFormat888 && picture->pixelFormat != gfx::pixelFormatRGBA)
    return true;
  if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return false;
  // The stride is used as a count of 32-bit pixels, not bytes, and the alpha sits in the top eight
  // bits.
  uint pixel = reinterpret_cast<const uint*>(picture->picture)[y * picture->stride + x];
  return (pixel >> 24) > 75;
}

// Scales a point back to the cap's pixels and tests it there; between the caps every point is
// inside. For a 100 x 24 button e is 16, so (10, 12) reads the left cap at (80, 55). The right cap
// meets the middle at its own column 0, so no 40 is added there: x = 95 reads column (95 - 84) * 4
// = 44. The raised caps are tested even while the button is down, so a press does not change its
// shape.
bool AquaSkin_Button_IsInside(Window* window, int x, int y) {
  auto* button = static_cast<Button*>(window);
  int w = window->size.w, h = window->size.h;
  if (!IsTextButton(button)) return window_IsInside.Entry(PlainButtonTable())(window, x, y);
  // A button of no height has no shape to scale the caps to.
  if (h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  int e = h * 67 / 96;
  if (x < e) return OnCap(upLeft, x * 96 / h + 40, y * 96 / h + 7);
  if (x > w - e) return OnCap(upRight, (x - (w - e)) * 96 / h, y * 96 / h + 7);
  return true;
}

void FilterImage(gfx::Surface* surface, AquaImage image, int x, int y, int w, int h) {
  if (gfx::Bitmap* picture = Picture(image))
    surface->Filter(picture, x, y, 0, 0, w, h, picture->width, picture->height);
}

void DrawButtonText(Button* button, gfx::Surface* surface, int offset) {
  if (!button->text || !*button->text) return;
  int len = int(strlen(button->text));
  int textW = 0, textH = 0, spaceW = 0, spaceH = 0;
  surface->TextFont(button->fontObject);
  surface->TextOpacity(false);
  surface->TextExtent(button->text, len, &textW, &textH);
  surface->TextExtent(" ", 1, &spaceW, &spaceH);
  surface->SetForeground(gfx::ColorAlpha::FromColor(255, button->textColors[controls::up]));
  int x = button->clientSize.w / 2 + offset - textW / 2;
  // The line's place comes from the height of a space and not of the caption, so every text in one
  // font sits at the same level. With a height of 24 and a space 13 high, (24 - 14.3) * 0.5 = 4.85
  // gives 4, or 5 when the press offset is 1.
  int y = int((button->clientSize.h - 1.1 * spaceH) * 0.5 + offset);
  surface->WriteText(x, y, button->text, len);
}

void AquaSkin_Button_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* button = static_cast<Button*>(window);
  if (!IsTextButton(button)) {
    window_OnRedraw.Entry(PlainButtonTable())(window, surface);
    return;
  }
  bool down = button->state == controls::down;
  int offset = down && button->options.Has(controls::ButtonBits::offset) ? 1 : 0;
  int w = window->size.w, h = window->size.h;
  // The caps start outside the button, so x0 and y0 are negative and e is the part of a cap that
  // lies on it. For 100 x 24: x0 is -10, y0 is -1, a cap is 26 x 44, e is 16 and the middle 68, so
  // the right cap starts at 84 and overhangs by 10 as the left one does.
  int x0 = -h * 40 / 96, y0 = -h * 7 / 96;
  int capW = h * 107 / 96, capH = h * 178 / 96;
  int e = capW + x0, middle = w - 2 * e;
  surface->SetAlphaWrite(gfx::AlphaWriteMode::blend);
  FilterImage(surface, down ? downLeft : upLeft, x0, y0, capW, capH);
  if (gfx::Bitmap* picture = Picture(down ? downMiddle : upMiddle))
    surface->FilterHTile(picture, e, y0, middle, capH);
  FilterImage(surface, down ? downRight : upRight, e + middle, y0, capW, capH);
  DrawButtonText(button, surface, offset);
}

// ---- Scroll bars ----

constexpr int arrowLength = 24;

// Each rounded end is 10 high and reaches 6 pixels beyond the thumb, with the tiled middle between
// them. For h = 40 the ends cover -6 to 4 and 36 to 46, and the middle the 32 rows from 4 to 36.
// Thumb_SetBox grows the box by the same 6.
void Thumb_OnRedraw(Window* thumb, gfx::Surface* surface) {
  int h = thumb->size.h;
  surface->SetAlphaWrite(gfx::AlphaWriteMode::blend);
  StretchImage(surface, thumbUp, 1, -6, 14, 10);
  if (gfx::Bitmap* picture = Picture(thumbVert)) surface->HTile(picture, 1, 4, 14, h - 8);
  StretchImage(surface, thumbDown, 1, h - 4, 14, 10);
}

// The rounded ends that stick out do not take the mouse; the thumb's own rectangle does.
bool Thumb_IsInside(Window* thumb, int x, int y) {
  return x >= 0 && y >= 0 && x < thumb->size.w && y < thumb->size.h;
}

// Room for the rounded ends above and below, none at the sides.
void Thumb_SetBox(Window*, sys::Box* box) {
  box->top -= 6;
  box->bottom += 6;
  box->left += 1;
  box->right -= 1;
}

// Drops the bevel and the press offset, since the picture is the whole arrow and should not shift.
// An arrow that already shows this file keeps it, so applying the graphics again makes no second
// image.
void GiveArrowImage(Button* arrow, const char* fileName) {
  if (arrow->GetBevel()) arrow->SetBevel(false);
  arrow->options.Set(controls::ButtonBits::offset, false);
  if (!controls::ShowsImage(arrow, fileName)) arrow->SetBitmap(NewImage(fileName, true));
}

// The image arrows and the rounded thumb of a vertical bar. Given again each
// time the graphics are applied, they reach a bar made under another skin at
// the switch; the bar takes its plain buttons back under a skin that leaves
// it alone.
void DressVerticalBar(ScrollBar* bar) {
  GiveArrowImage(bar->downBtn, "<:ovrin>aqua/scrollDown.png");
  GiveArrowImage(bar->upBtn, "<:ovrin>aqua/scrollUp.png");
  WindowBodies thumb;
  thumb.OnRedraw = Thumb_OnRedraw;
  thumb.IsInside = Thumb_IsInside;
  thumb.SetBox = Thumb_SetBox;
  com::FillInstance(bar->thumb, thumb);
}

bool AquaSkin_ScrollBar_OnPostCreate(Window* window) {
  // The bar's own creation runs first, because the dressing below works on its two arrows and its
  // thumb.
  controls::ScrollBar_OnPostCreate(window);
  auto* bar = static_cast<ScrollBar*>(window);
  AddImages(bar, scrollImages);
  if (bar->IsVertical()) DressVerticalBar(bar);
  return true;
}

void AquaSkin_ScrollBar_OnApplyGraphics(Window* window) {
  auto* bar = static_cast<ScrollBar*>(window);
  AddImages(bar, scrollImages);
  if (!bar->IsVertical()) return;
  // The arrows get their images before they are docked at their new length, and the thumb is reset
  // before it is placed from the position.
  DressVerticalBar(bar);
  controls::DockArrowButtons(bar, arrowLength);
  controls::ResetThumb(bar, 16);
  // The thumb stays where the position puts it.
  controls::PlaceThumb(bar);
}

void AquaSkin_ScrollBar_OnRedraw(Window* window, gfx::Surface* surface) {
  if (gfx::Bitmap* picture = Picture(scrollVert))
    surface->VTile(picture, 0, 0, window->clientSize.w, window->clientSize.h);
}

// Fills property_Window_drawBehind, which a text button sets when its graphics are applied;
// registration and unregistration must pass this same list.
const com::ImportDecl aquaImports[] = {
    com::ImportProperty(&property_Window_drawBehind, "ovrin::gui::Window", "drawBehind"),
};

// ---- The provider ----

gfx::FontResource* SystemFont() { return NewTahoma(8.25f, false); }
gfx::FontResource* CaptionFont() { return NewTahoma(10.0f, true); }

// Serves as the width of vertical bars and the height of horizontal ones. SetWindowMinimum adds
// the same 16 per bar, and the thumb's pictures fit it with 14 pixels and 1 at each side.
int ScrollBarBreadth() { return 16; }

}  // namespace
}  // namespace ovrin::gui::skins

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::skins;

void RegisterModule_AquaSkin(Module* module) {
  SkinBodies skin;
  skin.SystemFont = SystemFont;
  skin.CaptionFont = CaptionFont;
  skin.CursorsBitmaps = WindowsSkin_CursorsBitmaps;
  skin.GetBitmap = FrameImage;
  skin.VerticalSBW = ScrollBarBreadth;
  skin.HorizontalSBH = ScrollBarBreadth;
  ClassRegistration provider =
      DeclareSkin("ovrin::AquaSkin", "Aqua", SkinMode::graphics, skin, module);
  // The global class pointer is set for the program's own module alone, and
  // UnregisterModule_AquaSkin clears it under the same test, so another module's registration
  // leaves it untouched.
  if (BelongsToProgram(module)) class_AquaSkin = provider.cls;
  oClass_SetProperty(provider.cls, "selectionColor", 0x0A246A);

  WindowBodies frame;
  frame.OnPostCreate = AquaSkin_OnPostCreate;
  frame.OnApplyGraphics = AquaSkin_OnApplyGraphics;
  frame.OnUnloadGraphics = AquaSkin_OnUnloadGraphics;
  frame.GetDecorationsSize = AquaSkin_GetDecorationsSize;
  frame.SetWindowMinimum = AquaSkin_SetWindowMinimum;
  frame.SetWindowArea = AquaSkin_SetWindowArea;
  frame.ShowDecorations = AquaSkin_ShowDecorations;
  frame.PreShowDecorations = AquaSkin_PreShowDecorations;
  frame.IsMouseMoving = AquaSkin_IsMouseMoving;
  frame.IsMouseResizing = AquaSkin_IsMouseResizing;
  frame.UpdateNonClient = AquaSkin_UpdateNonClient;
  frame.IsOpaque = AquaSkin_IsOpaque;
  DeclareInterface(nullptr, "ovrin::AquaSkin_Window", "ovrin::gui::Window", module).Fill(frame);

  WindowBodies button;
  button.OnResizing = AquaSkin_Button_OnResizing;
  button.OnApplyGraphics = AquaSkin_Button_OnApplyGraphics;
  button.OnRedraw = AquaSkin_Button_OnRedraw;
  button.SetBox = AquaSkin_Button_SetBox;
  button.IsInside = AquaSkin_Button_IsInside;
  DeclareInterface(nullptr, "ovrin::AquaSkin_Button", "ovrin::gui::controls::Button", module)
      .Fill(button);

  WindowBodies bar;
  bar.OnPostCreate = AquaSkin_ScrollBar_OnPostCreate;
  bar.OnApplyGraphics = AquaSkin_ScrollBar_OnApplyGraphics;
  bar.OnRedraw = AquaSkin_ScrollBar_OnRedraw;
  DeclareInterface(nullptr, "ovrin::AquaSkin_ScrollBar", "ovrin::gui::controls::ScrollBar", module)
      .Fill(bar);
  DeclareImports(module, aquaImports);
}

void UnregisterModule_AquaSkin(Module* module) {
  ForgetImports(module, aquaImports);
  if (BelongsToProgram(module)) class_AquaSkin = nullptr;
}

void CreateModuleInstances_AquaSkin() {
  for (int i = 0; i < imageCount; i++) {
    images[i] = NewImage(imageFiles[i], true);
    // This reference keeps the instance alive when the windows that use it drop theirs in
    // OnUnloadGraphics. An image that could not be made stays null, and drawing skips it.
    if (images[i]) oInstance_IncRef(images[i]);
  }
}

void DestroyModuleInstances_AquaSkin() {
  for (gfx::BitmapResource*& image : images) {
    oInstance_DecRef(image);
    // Cleared after the release so that Picture answers null from here on and does not reach a
    // released instance.
    image = nullptr;
  }
}
