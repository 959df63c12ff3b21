/*
 * Measures, paints and hit-tests window frames in pixels, and supplies the fonts, cursor images
 * and frame button images that go with them. The size functions and SetWindowArea settle the
 * client area; UpdateNonClient then places bars and buttons around it, and ShowDecorations paints
 * bevel, caption and outline. FrameInsets and EdgeInset give the border widths that painting and
 * placing start from, and they have to agree with the amounts added up in GetDecorationsSize.
 * Several helpers sit outside the unnamed namespaces, and the text mode skin calls HitResizeAreas
 * and NewTahoma from here.
 */
#include "gui/skins/WindowsSkin.h"

#include <cstring>
#include <iterator>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/BitmapResource.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/Skin.h"
#include "gui/Window.h"
#include "gui/controls/Button.h"

namespace ovrin::gui::skins {

namespace {

// Painted as 19 rows of gradient and one line below them, which together make the 20.
constexpr int captionHeight = 20;
constexpr int menuBarHeight = 25;
constexpr int statusBarHeight = 18;
// FillScrollBarCorner and the ScrollBarBreadth function spell the same breadth out as 15 and 16,
// so all three have to change together.
constexpr int scrollBarBreadth = 16;
constexpr gfx::Color frameFace{0xD4D0C8};

bool Has(const Window* window, uint bits) { return window->style.Has(bits); }
bool Sizable(const Window* window) { return Has(window, WindowBits::sizable); }
bool Minimized(const Window* window) { return window->state == minimized; }
bool Normal(const Window* window) { return window->state == normal; }
bool SizableNormal(const Window* window) { return Sizable(window) && Normal(window); }

// A window maximized inside a parent with a menu bar shows no caption.
bool HasCaption(const Window* window) {
  if (!Has(window, WindowBits::fixed)) return false;
  return !(window->state == maximized && window->parent && window->parent->menuBar);
}

// Caption and frame-button insets: the frame's side, its top (where the
// caption starts) and its bottom.
struct Insets {
  int side, top, bottom;
};

// The order of the tests matters: minimized overrides every style, and sizable comes before fixed,
// so a window with both styles gets 4 in the normal state and no side or top inset when maximized.
Insets FrameInsets(const Window* window) {
  if (Minimized(window)) return {3, 3, 3};
  if (Sizable(window)) return Normal(window) ? Insets{4, 4, 4} : Insets{0, 0, 4};
  if (Has(window, WindowBits::fixed)) return {3, 3, 3};
  if (Has(window, WindowBits::contour)) return {1, 1, 1};
  return {0, 0, 0};
}

// The inset of the edges and frame buttons from the window's outline.
int EdgeInset(const Window* window) {
  if (Minimized(window)) return 3;
  if (Sizable(window)) {
    if (window->state == maximized && window->parent && window->parent->menuBar) return 2;
    return Normal(window) ? 4 : 0;
  }
  if (Has(window, WindowBits::fixed)) return 3;
  if (Has(window, WindowBits::contour)) return 1;
  return 0;
}

// Leaves two pixels above and below a button within the 19 gradient rows of the caption: 2 + 15 +
// 2.
constexpr int frameButtonSize = 15;

bool Within(int x, int y, int x1, int y1, int x2, int y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// The cursor id is the index here and in hotSpots, and only this array's length is checked, so
// both need the same order and count.
const char* const cursorImages[] = {
    "<:ovrin>cursors/arrow.png",
    "<:ovrin>cursors/ibeam.png",
    "<:ovrin>cursors/cross.png",
    "<:ovrin>cursors/move.png",
    "<:ovrin>cursors/size-northeast-southwest.png",
    "<:ovrin>cursors/size-north-south.png",
    "<:ovrin>cursors/size-northwest-southeast.png",
    "<:ovrin>cursors/size-west-east.png",
    "<:ovrin>cursors/move.png",
};

// The hand shows the move image and takes its hot spot, its centre.
const sys::Point hotSpots[] = {{0, 0}, {0, 0}, {8, 8}, {10, 10}, {8, 8},
                               {4, 10}, {7, 7}, {5, 0}, {10, 10}};

// Indexed by SkinBitmap values, so the order must follow that enumeration.
const char* const frameButtonImages[] = {
    "<:ovrin>elements/area-minimize.png",
    "<:ovrin>elements/area-maximize.png",
    "<:ovrin>elements/area-restore.png",
    "<:ovrin>elements/area-close.png",
};

}  // namespace

// Makes a new resource on each call. An index out of range or a failed creation gives null.
gfx::BitmapResource* FrameImage(int which) {
  if (which < 0 || which >= int(std::size(frameButtonImages))) return nullptr;
  auto* image = static_cast<gfx::BitmapResource*>(com::oInstance_New(gfx::class_BitmapResource));
  if (image) image->SetFileName(frameButtonImages[which]);
  return image;
}

namespace {

// A button already showing the image keeps it: a window being resized
// places its buttons on every step.
void ShowImage(controls::Button* button, SkinBitmap which) {
  const gfx::BitmapResource* shown = button->GetBitmap();
  // The file names are compared because FrameImage returns a new object each time, so comparing
  // pointers would never find a match.
  const char* name = shown ? shown->GetFileName() : nullptr;
  if (name && strcmp(name, frameButtonImages[which]) == 0) return;
  button->SetBitmap(FrameImage(which));
  button->Update(nullptr);
}

}  // namespace

// Does nothing for a null window or one that is not a Button. The two offsets are distances from
// the window's top and right edges, and the image is set before the button is shown.
void PlaceFrameButton(Window* window, SkinBitmap image, int top, int right) {
  if (!window || !com::oClass_IsDerived(window->_class, controls::class_Button)) return;
  auto* button = static_cast<controls::Button*>(window);
  Anchor anchor{};
  anchor.top = {anchorOffset, {top}};
  anchor.right = {anchorOffset, {right}};
  SetAnchor(button, &anchor);
  const sys::Size size{frameButtonSize, frameButtonSize};
  button->SetSize(&size);
  button->SetBevel(true);
  ShowImage(button, image);
  button->SetVisible(true);
}

// Each style adds its share for both sides at once. A normal sizable window with caption, menu bar
// and status bar gives 8 by 71: 8 for the border, then 20, 25 and 18. A normal fixed window that
// is not sizable, with a caption only, gives 6 by 26.
void WindowsSkin_GetDecorationsSize(Window* window, sys::MinMaxValue* w, sys::MinMaxValue* h) {
  int dw = 0, dh = 0;
  if ((Has(window, WindowBits::deep) || Has(window, WindowBits::bevel)) && !Minimized(window)) {
    dw += 4;
    dh += 4;
  }
  if (SizableNormal(window)) {
    dw += 8;
    dh += 8;
  }
  if (HasCaption(window)) {
    dh += captionHeight;
    // A normal sizable window has already counted its border above, and a maximized one has none,
    // so the three pixels a side are added only for the remaining captions.
    if (!Sizable(window) || Minimized(window)) {
      dw += 6;
      dh += 6;
    }
  }
  if (Has(window, WindowBits::contour) && !Has(window, WindowBits::fixed)) {
    dw += 2;
    dh += 2;
  }
  if (Has(window, WindowBits::hasMenuBar) && !Minimized(window)) dh += menuBarHeight;
  if (window->statusBar && !Minimized(window)) dh += statusBarHeight;
  *w = dw;
  *h = dh;
}

// A normal sizable window with a caption and both scroll bars comes to 124 by 67: the width is 60
// + 16 + 16 + 48 - 16, the height 3 + 16 + 48.
void WindowsSkin_SetWindowMinimum(Window* window, sys::MinMaxValue* mw, sys::MinMaxValue* mh) {
  bool caption = HasCaption(window);
  int w = caption ? 60 : 0, h = caption ? 3 : 0;
  if (SizableNormal(window)) w += 16;
  bool vertical = Has(window, WindowBits::hasVertScroll);
  bool horizontal = Has(window, WindowBits::hasHorzScroll);
  if (vertical) w += scrollBarBreadth;
  if (horizontal) h += scrollBarBreadth;
  if (vertical && horizontal) {
    w += 48;
    h += 48;
    if (SizableNormal(window)) w -= 16;
  }
  *mw = w;
  *mh = h;
}

// The origin takes the left and top share of the decorations, the size loses all of them. A normal
// sizable window of 300 by 200 with caption and menu bar starts its client area at 4, 49 and gives
// it 292 by 147, which leaves the 4 border rows at the bottom. A status bar shortens the area
// without moving the origin. Sizes never go below 0.
void WindowsSkin_SetWindowArea(Window* window, int* x, int* y, sys::MinMaxValue* w,
                               sys::MinMaxValue* h, sys::MinMaxValue* cw, sys::MinMaxValue* ch) {
  sys::MinMaxValue decoW = 0, decoH = 0;
  window_GetDecorationsSize(window, &decoW, &decoH);
  int cx = 0, cy = 0;
  if (Has(window, WindowBits::deep) || Has(window, WindowBits::bevel)) {
    cx += 2;
    cy += 2;
  }
  if (SizableNormal(window)) {
    cx += 4;
    cy += 4;
  }
  if (Has(window, WindowBits::hasMenuBar)) cy += menuBarHeight;
  if (HasCaption(window)) {
    cy += captionHeight;
    if (!Sizable(window) || Minimized(window)) {
      cx += 3;
      cy += 3;
    }
  }
  if (Has(window, WindowBits::contour) && !Has(window, WindowBits::fixed)) {
    cx += 1;
    cy += 1;
  }
  *x = cx;
  *y = cy;
  *cw = *w - decoW < 0 ? 0 : *w - decoW;
  *ch = *h - decoH < 0 ? 0 : *h - decoH;
}

void WindowsSkin_ShowDecorations(Window* window, gfx::drivers::Font* captionFont,
                                 gfx::Surface* surface, char* name, bool active, bool) {
  int width = window->size.w, height = window->size.h;
  Insets insets = FrameInsets(window);
  bool caption = HasCaption(window);
  if (Has(window, WindowBits::deep) || Has(window, WindowBits::bevel)) {
    int x = 0, y = 0, lower = 0;
    // With a contour the bevel moves inside the frame and below the caption; without one it
    // follows the window's outline. A normal sizable window with a caption gets it at 4, 24, with
    // 4 rows left below. Other states use the side inset for the bottom, because a maximized
    // sizable window has a bottom inset of 4 but sides of 0.
    if (Has(window, WindowBits::contour)) {
      x = insets.side;
      y = insets.top + (caption ? captionHeight : 0);
      lower = SizableNormal(window) ? insets.bottom : insets.side;
    }
    surface->Bevel(!Has(window, WindowBits::bevel), x, y, width - 2 * x, height - lower - y);
  }
  if (caption) {
    // The outer bevel takes two pixels and the rectangle at 2 fills the third; a normal sizable
    // window gets a fourth from the rectangle at 3. These are the 3 and 4 of FrameInsets. A
    // maximized sizable window has no side or top border, so nothing is drawn around it.
    if (!(window->state == maximized && Sizable(window))) {
      surface->Bevel(false, 0, 0, width, height);
      surface->SetForeground(gfx::ColorAlpha::FromColor(255, frameFace));
      surface->Rectangle(2, 2, width - 3, height - 3);
      if (SizableNormal(window)) surface->Rectangle(3, 3, width - 4, height - 4);
    }
    const gfx::ColorKey activeKeys[] = {{{0xFF0A246A}, 0.0f}, {{0xFFA6CAF0}, 1.0f}};
    const gfx::ColorKey inactiveKeys[] = {{{0xFF808080}, 0.0f}, {{0xFFC0C0C0}, 1.0f}};
    surface->Gradient(active ? activeKeys : inactiveKeys, 2, 1.0f, gfx::horizontal, insets.side,
                      insets.top, width - insets.side - 1, insets.top + 18);
    surface->SetForeground(gfx::ColorAlpha::FromColor(255, frameFace));
    if (!Minimized(window))
      surface->HLine(insets.side, width - insets.side - 1, insets.top + captionHeight - 1);
    surface->SetForeground(active ? gfx::ColorAlpha{0xFFFFFFFF}
                                  : gfx::ColorAlpha::FromColor(255, frameFace));
    surface->TextOpacity(false);
    surface->TextFont(captionFont);
    if (name && *name) {
      bool buttons = Has(window, WindowBits::hasMaximize) || Has(window, WindowBits::hasMinimize);
      // Room kept for the buttons at the right. At a width of 300 and a side inset of 4, the text
      // starts at 8 and gets 236 pixels, ending at 244, just short of the minimize button at 246.
      // With the close button alone it gets 270 and ends at 278, before the button at 279.
      int room = buttons ? 52 : 18;
      surface->WriteTextDots(gfx::left, insets.side + 4, insets.top + 2,
                             width - 2 * insets.side - room - 4, name, int(strlen(name)));
    }
  }
  if (Has(window, WindowBits::contour) && !Has(window, WindowBits::fixed)) {
    surface->SetForeground({0xFF000000});
    surface->Rectangle(0, 0, width - 1, height - 1);
  }
  FillScrollBarCorner(window, surface);
}

// Paints the 16 by 16 square diagonally below and right of the client area, where neither bar
// reaches. It needs both style bits and both bars present and visible; otherwise nothing is
// painted.
void FillScrollBarCorner(Window* window, gfx::Surface* surface) {
  bool bothBars = Has(window, WindowBits::hasHorzScroll) && Has(window, WindowBits::hasVertScroll);
  if (Minimized(window) || !bothBars || !window->sbh || !window->sbv ||
      !window->sbh->IsVisible() || !window->sbv->IsVisible())
    return;
  int x = window->clientStart.x + window->clientSize.w;
  int y = window->clientStart.y + window->clientSize.h;
  surface->SetBackground(gfx::ColorAlpha::FromColor(255, frameFace));
  surface->Area(x, y, x + 15, y + 15);
}

// The button whose state the window is in turns into the restore button: minimize while minimized,
// maximize while maximized. From the right, close covers 2 to 17 pixels past the edge inset,
// maximize 20 to 35 and minimize 35 to 50, so the last two touch and close stands 3 pixels apart.
void WindowsSkin_UpdateNonClient(Window* window) {
  int e = EdgeInset(window);
  PlaceMenuAndStatusBars(window, e);
  PlaceFrameButton(window->minimizeButton, Minimized(window) ? restoreBitmap : minimizeBitmap,
                   e + 2, e + 35);
  PlaceFrameButton(window->maximizeButton,
                   window->state == maximized ? restoreBitmap : maximizeBitmap, e + 2, e + 20);
  PlaceFrameButton(window->closeButton, closeBitmap, e + 2, e + 2);
}

// Relies on clientStart having been set for the current layout. A deep border narrows both bars by
// another 2 pixels a side: a window 300 wide with an edge of 4 gives them 288. The status bar
// keeps its own height and is placed only when the window is not minimized, while the menu bar is
// placed in either case and just hidden.
void PlaceMenuAndStatusBars(Window* window, int edge) {
  int e = edge;
  int f = e + (Has(window, WindowBits::deep) ? 2 : 0);
  int width = window->size.w - 2 * f;
  if (Window* menuBar = window->menuBar) {
    menuBar->SetVisible(!Minimized(window));
    const sys::Point at{window->clientStart.x, window->clientStart.y - menuBarHeight};
    const sys::Size size{width, menuBarHeight};
    menuBar->SetPosition(&at);
    menuBar->SetSize(&size);
  }
  if (Window* statusBar = window->statusBar) {
    statusBar->SetVisible(!Minimized(window));
    if (!Minimized(window)) {
      Anchor anchor{};
      anchor.left = {anchorOffset, {window->clientStart.x}};
      anchor.bottom = {anchorOffset, {e}};
      SetAnchor(statusBar, &anchor);
      const sys::Size size{width, statusBar->size.h};
      statusBar->SetSize(&size);
    }
  }
}

// In a normal sizable window 300 pixels wide this accepts x from 4 to 295 and y from 4 to 23, the
// 20 caption rows. The rows above belong to the resize zones.
bool WindowsSkin_IsMouseMoving(Window* window, int x, int y, int w, int) {
  if (!HasCaption(window)) return false;
  int b = SizableNormal(window) ? 4 : 0;
  return Within(x, y, b, b, w - b - 1, b + 19);
}

// Only a normal sizable window can be resized. The corner zones reach 8 or 9 pixels along the top
// and bottom edges, further than the border is thick, so at a width of 300 the point 5, 2 moves
// left and top together, while 20, 2 moves the top alone.
bool WindowsSkin_IsMouseResizing(Window* window, int x, int y, int w, int h, bool32* resizeX,
                                 bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY) {
  *resizeX = *resizeY = *resizeEndX = *resizeEndY = false;
  if (!SizableNormal(window)) return false;
  const ResizeArea areas[] = {
      {0, 0, 7, 3, true, true, false, false},
      {w - 9, 0, w - 1, 3, false, true, true, false},
      {0, h - 5, 7, h - 1, true, false, false, true},
      {w - 9, h - 5, w - 1, h - 1, false, false, true, true},
      {0, 4, 4, h - 5, true, false, false, false},
      {w - 5, 4, w - 1, h - 5, false, false, true, false},
      {8, 0, w - 9, 3, false, true, false, false},
      {8, h - 5, w - 9, h - 1, false, false, false, true},
  };
  return HitResizeAreas(areas, int(std::size(areas)), x, y, resizeX, resizeY, resizeEndX,
                        resizeEndY);
}

// Collects the flags of every zone that holds the point, bounds included, so zones may overlap or
// share an edge. It only ever sets flags: the caller has to clear them first, and all four
// pointers must be valid. The result tells whether any zone was hit.
bool HitResizeAreas(const ResizeArea* areas, int count, int x, int y, bool32* resizeX,
                    bool32* resizeY, bool32* resizeEndX, bool32* resizeEndY) {
  bool any = false;
  for (const ResizeArea* area = areas; area < areas + count; area++) {
    if (!Within(x, y, area->x1, area->y1, area->x2, area->y2)) continue;
    any = true;
    *resizeX |= area->resizeX;
    *resizeY |= area->resizeY;
    *resizeEndX |= area->resizeEndX;
    *resizeEndY |= area->resizeEndY;
  }
  return any;
}

// Returns a new font on each call, or null when it cannot be created.
gfx::FontResource* NewTahoma(float size, bool bold) {
  auto* font = static_cast<gfx::FontResource*>(com::oInstance_New(gfx::class_FontResource));
  if (!font) return nullptr;
  font->SetFaceName("Tahoma");
  font->SetSize(size);
  if (bold) font->SetBold(true);
  return font;
}

// Each output pointer may be null. An unknown id returns null and leaves the hot spot untouched,
// though paletteShades has been cleared by then. Id 3, for example, gives the move image with its
// hot spot at 10, 10.
const char* WindowsSkin_CursorsBitmaps(uint id, int* hotSpotX, int* hotSpotY, byte** paletteShades) {
  if (paletteShades) *paletteShades = nullptr;
  if (id >= std::size(cursorImages)) return nullptr;
  if (hotSpotX) *hotSpotX = hotSpots[id].x;
  if (hotSpotY) *hotSpotY = hotSpots[id].y;
  return cursorImages[id];
}

}  // namespace ovrin::gui::skins

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::skins;

namespace {

gfx::FontResource* SystemFont() { return NewTahoma(8.25f, false); }
gfx::FontResource* CaptionFont() { return NewTahoma(8.25f, true); }

int ScrollBarBreadth() { return 16; }

}  // namespace

// Fills the skin's table and the Window table in turn. GetBitmap can be FrameImage itself, since
// that checks its index and answers null for one it does not know.
void RegisterModule_WindowsSkin(Module* module) {
  SkinBodies skin;
  skin.SystemFont = SystemFont;
  skin.CaptionFont = CaptionFont;
  skin.CursorsBitmaps = WindowsSkin_CursorsBitmaps;
  skin.GetBitmap = FrameImage;
  skin.VerticalSBW = ScrollBarBreadth;
  skin.HorizontalSBH = ScrollBarBreadth;
  ClassRegistration provider = DeclareSkin("ovrin::gui::skins::WindowsSkin", "Windows",
                                           SkinMode::graphics, skin, module);
  oClass_SetProperty(provider.cls, "selectionColor", 0x0A246A);
  oClass_SetProperty(provider.cls, "disabledFrontColor", 0x808080);
  oClass_SetProperty(provider.cls, "disabledBackColor", 0xFFFFFF);

  WindowBodies frame;
  frame.GetDecorationsSize = WindowsSkin_GetDecorationsSize;
  frame.SetWindowMinimum = WindowsSkin_SetWindowMinimum;
  frame.SetWindowArea = WindowsSkin_SetWindowArea;
  frame.ShowDecorations = WindowsSkin_ShowDecorations;
  frame.IsMouseMoving = WindowsSkin_IsMouseMoving;
  frame.IsMouseResizing = WindowsSkin_IsMouseResizing;
  frame.UpdateNonClient = WindowsSkin_UpdateNonClient;
  DeclareInterface(nullptr, "ovrin::gui::skins::WindowsSkin_Window", "ovrin::gui::Window", module)
      .Fill(frame);
}

void UnregisterModule_WindowsSkin(Module*) {}
