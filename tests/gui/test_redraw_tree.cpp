// Repaint passes of a window tree built through creation on the recording
// platform interface, on a software display read back pixel by pixel: paint
// order, each window inside what shows of it and nothing painted twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Surface.h"
#include "gui/WindowRedraw.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// One OnRedraw: the window and the box it may paint, in root coordinates.
struct Painted {
  std::string window;
  sys::Box box;
};

std::vector<Painted> painted;

std::string Text(const sys::Box& box) {
  return std::to_string(box.left) + "," + std::to_string(box.top) + " " +
         std::to_string(box.right) + "," + std::to_string(box.bottom);
}

void LogRedraw(Window* window, gfx::Surface* surface) {
  sys::Box box = surface->box;
  painted.push_back({window->text, {box.left + surface->offset.x, box.top + surface->offset.y,
                                    box.right + surface->offset.x, box.bottom + surface->offset.y}});
}

// A window that lets its parent show through draws only a white 2 x 2 mark.
void MarkRedraw(Window* window, gfx::Surface* surface) {
  LogRedraw(window, surface);
  surface->SetBackground(gfx::ColorAlpha{0xFFFFFFFF});
  surface->Area(0, 0, 1, 1);
}

// A one-pixel frame around the client area, painted maroon.
void FramedArea(Window*, int* x, int* y, sys::MinMaxValue* w, sys::MinMaxValue* h,
                sys::MinMaxValue* cw, sys::MinMaxValue* ch) {
  *x = *y = 1;
  *cw = *w - 2;
  *ch = *h - 2;
}

void PaintFrame(Window*, gfx::drivers::Font*, gfx::Surface* surface, char*, bool, bool) {
  surface->SetBackground(gfx::ColorAlpha{0xFF800000});
  surface->Area(0, 0, surface->width, surface->height);
}

WindowBodies Framed() {
  WindowBodies bodies;
  bodies.SetWindowArea = FramedArea;
  bodies.PreShowDecorations = PaintFrame;
  return bodies;
}

WindowBodies RedrawnBy(decltype(WindowBodies::OnRedraw) onRedraw) {
  WindowBodies bodies;
  bodies.OnRedraw = onRedraw;
  return bodies;
}

constexpr uint maroon = 0x800000;
constexpr uint navy = 0x000080, red = 0xFF0000, green = 0x00FF00, yellow = 0xFFFF00,
               white = 0xFFFFFF;

class RedrawTest : public test::GuiFixture {
 protected:
  Window* top = nullptr;
  Window* a = nullptr;  // opaque and framed, with a child reaching past its client area
  Window* c = nullptr;
  Window* b = nullptr;  // opaque, above a
  Window* t = nullptr;  // lets the top window show through

  RedrawTest() { realGraphics = true; }

  void SetUp() override {
    GuiFixture::SetUp();
    StartGui();
    painted.clear();
    top = Place(NewWindow("top"), 0, 0, 40, 24, navy);
    top->SetDisplayDriver("LFB");
    a = Place(NewWindow("a", top), 4, 4, 12, 8, red);
    FillInstance(a, Framed());
    c = Place(NewWindow("c", a), 8, 0, 8, 4, yellow);
    b = Place(NewWindow("b", top), 10, 6, 12, 8, green);
    t = Place(NewWindow("t", top), 28, 2, 8, 8, white);
    t->style.Set(WindowBits::drawBehind, true);
    t->SetOpacity(0);
    FillInstance(t, RedrawnBy(MarkRedraw));
    ASSERT_TRUE(top->Create());
    ASSERT_TRUE(top->display->Resize(40, 24));
    for (Window* child : {a, c, b, t}) ASSERT_TRUE(child->Create());
  }

  Window* Place(Window* window, int x, int y, int w, int h, uint color) {
    sys::Point at{x, y};
    sys::Size size{w, h};
    window->SetPosition(&at);
    window->SetSize(&size);
    window->SetBackground(gfx::Color{color});
    FillInstance(window, RedrawnBy(LogRedraw));
    return window;
  }

  uint Pixel(int x, int y) {
    auto* frame = static_cast<gfx::drivers::LFBDisplay*>(top->display->driverData)->bitmap;
    return reinterpret_cast<const uint*>(frame->picture)[y * frame->stride + x] & 0xFFFFFF;
  }

  std::vector<std::string> Order() {
    std::vector<std::string> order;
    for (const Painted& p : painted)
      if (order.empty() || order.back() != p.window) order.push_back(p.window);
    return order;
  }

  // Root-coordinate boxes that `window` may show on: its box, inside every
  // ancestor's client area, minus the opaque windows above it.
  static bool Visible(Window* window, int x, int y) {
    for (Window* w = window; w->parent && w != w->rootWindow; w = w->parent) {
      Window* parent = w->parent;
      int px = x - parent->absPosition.x - parent->clientStart.x;
      int py = y - parent->absPosition.y - parent->clientStart.y;
      const sys::Box& area = parent->clientArea;
      if (px < area.left || px > area.right || py < area.top || py > area.bottom) return false;
      for (Window* above = w->next; above; above = above->next) {
        int ax = x - above->absPosition.x, ay = y - above->absPosition.y;
        if (window_IsOpaque(above) && ax >= 0 && ay >= 0 && ax < above->size.w &&
            ay < above->size.h)
          return false;
      }
    }
    int wx = x - window->absPosition.x, wy = y - window->absPosition.y;
    return wx >= 0 && wy >= 0 && wx < window->size.w && wy < window->size.h;
  }

  // Every painted pixel is visible for its window and painted once by it.
  void ExpectPaintedOnlyWhereVisibleAndOnce() {
    for (size_t i = 0; i < painted.size(); i++) {
      const Painted& p = painted[i];
      Window* window = Find(p.window);
      for (int y = p.box.top; y <= p.box.bottom; y++)
        for (int x = p.box.left; x <= p.box.right; x++)
          ASSERT_TRUE(Visible(window, x, y)) << p.window << " at " << x << "," << y;
      for (size_t k = i + 1; k < painted.size(); k++) {
        const Painted& q = painted[k];
        if (q.window != p.window) continue;
        bool overlap = p.box.left <= q.box.right && q.box.left <= p.box.right &&
                       p.box.top <= q.box.bottom && q.box.top <= p.box.bottom;
        EXPECT_FALSE(overlap) << p.window << " painted a box twice";
      }
    }
  }

  Window* Find(const std::string& name) {
    for (Window* window : {top, a, c, b, t})
      if (name == window->text) return window;
    return nullptr;
  }

  void ExpectEmptyRegions() {
    for (Window* window : {top, a, c, b, t}) {
      EXPECT_EQ(window->dirtyArea.count, 0) << window->text;
      EXPECT_EQ(window->renderArea.count, 0) << window->text;
      EXPECT_EQ(window->overRenderArea.count, 0) << window->text;
      EXPECT_EQ(window->clipExtent.count, 0) << window->text;
    }
    EXPECT_EQ(top->dirtyBack.count, 0);
    EXPECT_FALSE(top->dirty);
  }
};

TEST_F(RedrawTest, AFirstPassPaintsEachWindowInPaintOrderWhereItShows) {
  ASSERT_TRUE(top->dirty);
  top->UpdateDisplay();
  EXPECT_EQ(Order(), (std::vector<std::string>{"top", "a", "c", "b", "t"}));
  ExpectPaintedOnlyWhereVisibleAndOnce();
  ExpectEmptyRegions();

  struct Case {
    int x, y;
    uint color;
    const char* why;
  } cases[] = {
      {0, 0, navy, "the top window's background"},
      {4, 4, maroon, "a's frame"},
      {5, 5, red, "a's client area"},
      {11, 7, green, "b above a"},
      {13, 5, yellow, "c inside a's client area"},
      {15, 5, maroon, "c past a's client area does not cover a's frame"},
      {17, 5, navy, "c past a's box is not shown"},
      {13, 6, green, "b above c"},
      {28, 2, white, "the mark of t"},
      {31, 5, navy, "the top window under t, which lets it show"},
  };
  for (const Case& k : cases) EXPECT_EQ(Pixel(k.x, k.y), k.color) << k.why;
}

TEST_F(RedrawTest, ASmallDirtyBoxRepaintsOnlyTheWindowsThatShowThere) {
  top->UpdateDisplay();
  painted.clear();
  sys::Box corner{0, 0, 1, 1};
  b->Update(&corner);  // b is opaque: nothing below it repaints
  top->UpdateDisplay();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].window, "b");
  EXPECT_EQ(Text(painted[0].box), "10,6 11,7");

  painted.clear();
  t->Update(nullptr);  // t lets the top window show: both repaint, top first
  top->UpdateDisplay();
  EXPECT_EQ(Order(), (std::vector<std::string>{"top", "t"}));
  EXPECT_EQ(Text(painted[0].box), "28,2 35,9");
  ExpectPaintedOnlyWhereVisibleAndOnce();
  ExpectEmptyRegions();
}

TEST_F(RedrawTest, ASystemRepaintServesItsBoxAndKeepsTheRestPending) {
  top->UpdateDisplay();
  painted.clear();
  // Twelve separate pixels along the top row are pending.
  for (int i = 0; i < 12; i++) {
    sys::Box pixel{i * 3, 0, i * 3, 0};
    top->Update(&pixel);
  }
  ASSERT_EQ(top->dirtyBack.count, 12);
  sys::Box first{0, 0, 0, 0};
  HandleSystemRepaint(top, &first);
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(Text(painted[0].box), "0,0 0,0");
  // Eleven pending boxes are more than a root keeps: they become one.
  ASSERT_EQ(top->dirtyBack.count, 1);
  EXPECT_EQ(Text(top->dirtyBack.First()->box), "3,0 33,0");
}

TEST_F(RedrawTest, UpdatesThatChangeNothingAddNothing) {
  top->UpdateDisplay();
  top->Update(nullptr);
  EXPECT_EQ(top->dirtyArea.count, 1);
  top->Update(nullptr);  // already wholly dirty
  EXPECT_EQ(top->dirtyArea.count, 1);
  top->UpdateDisplay();

  top->dirty = false;
  sys::Box outside{100, 100, 120, 120};
  a->Update(&outside);
  EXPECT_TRUE(top->dirty);  // set before the clip
  EXPECT_EQ(a->dirtyArea.count, 0);
  EXPECT_EQ(top->dirtyBack.count, 0);
}

// Positions asked of a window without scroll bars: clamped to its scroll
// area, snapped to the line step, and in text mode on the character grid.
TEST_F(RedrawTest, AScrollPositionIsClampedSnappedAndKeptOnTheTextGrid) {
  a->scrollArea = {100, 100};  // a's client area is 10 x 6
  struct Case {
    bool snap, textMode;
    int x, y;
    int storedX, storedY;
  } cases[] = {
      {false, false, -5, -5, 0, 0},
      {false, false, 200, 200, 90, 94},  // the last position that still fills the client area
      {true, false, 13, 3, 16, 8},
      {false, true, 13, 21, 8, 16},
  };
  for (const Case& k : cases) {
    a->scrollFlags.value = k.snap ? ScrollFlags::snapX | ScrollFlags::snapY : 0;
    gui->textMode = k.textMode;
    SetScrollPosition(a, k.x, k.y);
    EXPECT_EQ(a->scroll.x, k.storedX) << k.x;
    EXPECT_EQ(a->scroll.y, k.storedY) << k.y;
  }
  gui->textMode = false;
}

// The caret window's caret follows the platform caret while it lies in the
// client area; outside it the platform caret is hidden.
TEST_F(RedrawTest, TheCaretOutsideTheClientAreaHidesThePlatformCaret) {
  gui->caretOwner = a;
  a->caretSize = 4;
  a->caretPos = {2, 1};
  test::platform.calls.clear();
  RefreshCaret(a, false, false);
  EXPECT_TRUE(gui->caretShown);
  EXPECT_EQ(test::platform.Count("SetCaret"), 1);
  a->caretPos = {50, 1};
  RefreshCaret(a, false, false);
  EXPECT_FALSE(gui->caretShown);
  EXPECT_EQ(test::platform.Count("SetCaret"), 2);
  gui->caretOwner = nullptr;
}

}  // namespace
