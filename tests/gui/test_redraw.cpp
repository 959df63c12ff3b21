// Redraw on a software display: a small window tree marked dirty, repainted
// in one pass and read back pixel by pixel, with the order in which the
// windows painted and the boxes each painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/registration.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gui/Window.h"
#include "gui/WindowRedraw.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gui;

namespace {

// One record per OnRedraw call. The name is copied as a string, so a record stays readable however
// the window changes later.
struct Paint {
  std::string window;
  sys::Box box;  // client coordinates
};

// Shared between the redraw callback, a plain function with no access to the fixture, and the
// tests. SetUp empties it, and a test that only cares about a later pass clears it again first.
std::vector<Paint> paints;

std::string NameOf(const Window* window) { return window->text ? window->text : "?"; }

// Draws a white line along the client area's top row, so that a test can
// tell what a window drew from the background it was cleared to.
void OnRedraw(Window* window, gfx::Surface* surface) {
  paints.push_back({NameOf(window), surface->box});
  surface->SetForeground({0xFFFFFFFF});
  // The line spans the whole client width whatever box is being painted. Its end is inclusive, so
  // a client area 64 wide ends at x 63.
  surface->HLine(0, window->clientSize.w - 1, 0);
}

// The class is declared on the first call and the same pointer is returned afterwards, so all
// tests share one registration. Declaring it needs the loaded runtime, which SetUp checks before
// it places the root.
com::Class* PaintingWindow() {
  static com::Class* cls = nullptr;
  if (!cls) {
    cls = com::DeclareInterface(nullptr, "PaintingWindow", "ovrin::gui::Window",
                                test::LoadedRuntime::runtime)
              .cls;
    WindowBodies bodies;
    bodies.OnRedraw = OnRedraw;
    com::ClassRegistration{cls}.Fill(bodies);
  }
  return cls;
}

constexpr uint red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;

// Windows are wired together field by field instead of through their own creation, so each test
// controls exactly the state that a repaint pass reads.
class Redraw : public ::testing::Test {
 protected:
  gfx::DisplaySystem* system = nullptr;
  gfx::Display* display = nullptr;
  std::vector<Window*> windows;
  Window* root = nullptr;

  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    paints.clear();
    system = static_cast<gfx::DisplaySystem*>(com::oInstance_New(gfx::class_DisplaySystem));
    ASSERT_TRUE(system->Create("LFB", nullptr, false));
    display = static_cast<gfx::Display*>(com::oInstance_New(gfx::class_Display));
    ASSERT_TRUE(display->Create(system, nullptr));
    ASSERT_TRUE(display->Resize(64, 48));
    root = Place("root", nullptr, 0, 0, 64, 48, red);
    // The root has no parent to take a root window from, so it is set here, before any child is
    // placed: Place copies rootWindow from the parent.
    root->rootWindow = root;
    root->display = display;
  }

  void TearDown() override {
    // A parent is placed before its children, so walking backwards detaches each child while its
    // parent still exists. The display goes after all windows, and the system it was created on
    // goes last.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      Window* window = *it;
      window->display = nullptr;
      window->created = false;
      if (window->parent) window->parent->children.Remove(window);
      window->parent = nullptr;
      com::oInstance_DecRef(window);
    }
    com::oInstance_Delete(display);
    com::oInstance_Delete(system);
  }

  // A created, shown window at (x, y) in its parent's client area, without
  // frame; one drawn behind with an alpha of 0 in `background` is transparent.
  Window* Place(const char* name, Window* parent, int x, int y, int w, int h, uint background) {
    auto* window = static_cast<Window*>(com::oInstance_New(PaintingWindow()));
    // This reference belongs to the fixture and is given back in TearDown.
    com::oInstance_IncRef(window);
    windows.push_back(window);
    window->SetTextProperty(name);
    window->background = {background};
    window->style.Set(WindowBits::drawBehind, (background >> 24) == 0);
    window->position = window->placedPosition = {x, y};
    window->size = window->clientSize = {w, h};
    // Boxes include their right and bottom edges: a 20 x 16 window gets 0,0 to 19,15.
    window->box = {0, 0, w - 1, h - 1};
    window->clientArea = window->box;
    // Without a frame, the client area starts at the window's own corner, so positions simply add
    // up: a child at 4,4 in a window at 8,8 lies at 12,12.
    window->absPosition = parent ? sys::Point{parent->absPosition.x + x, parent->absPosition.y + y}
                                 : sys::Point{x, y};
    window->created = window->shown = true;
    if (parent) {
      parent->children.Add(window);
      window->parent = parent;
      window->rootWindow = parent->rootWindow;
      // Points into the parent instead of copying, so the parent must outlive the child's use of
      // it.
      window->parentClip = &parent->clientArea;
    }
    return window;
  }

  uint Pixel(int x, int y) {
    auto* grabbed = static_cast<gfx::Bitmap*>(com::oInstance_New(gfx::class_Bitmap));
    EXPECT_TRUE(grabbed->Allocate(nullptr, 1, 1, 0, gfx::pixelFormat888, false));
    EXPECT_TRUE(display->Grab(grabbed, x, y, 1, 1));
    // The top byte is forced to 0xFF so that the value compares equal to the opaque colour
    // constants.
    uint value = reinterpret_cast<uint*>(grabbed->picture)[0] | 0xFF000000;
    com::oInstance_Delete(grabbed);
    return value;
  }

  // A pass runs with the display locked. ASSERT_TRUE returns from this function only, so it must
  // stay void.
  void Pass() {
    ASSERT_TRUE(display->Lock(true));
    root->UpdateDisplay();
    display->Unlock();
  }

  // A window that painted several boxes appears several times, so comparing the whole list also
  // checks the number of paints.
  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const Paint& paint : paints) order.push_back(paint.window);
    return order;
  }

  bool PassRegionsEmpty() const {
    for (const Window* window : windows)
      if (window->dirtyArea.First() || window->renderArea.First() ||
          window->overRenderArea.First() || window->clipExtent.First())
        return false;
    return !root->dirtyBack.First() && !root->dirty;
  }
};

bool Inside(const sys::Box& inner, const sys::Box& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Edges are inclusive, so boxes that share a column meet, while one ending at x 7 and one starting
// at x 8 do not.
bool Meet(const sys::Box& a, const sys::Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

TEST_F(Redraw, AWholePassPaintsBottomUpAndNeverUnderAnOpaqueChild) {
  Window* opaque = Place("opaque", root, 8, 8, 20, 16, green);
  Place("clear", root, 36, 8, 20, 16, 0x00000000);
  Window* inner = Place("inner", opaque, 4, 4, 8, 6, blue);
  root->Update(nullptr);
  Pass();

  EXPECT_EQ(Order().front(), "root");
  // Every window paints after its parent, and below the opaque child its
  // parent painted nothing.
  std::vector<std::string> order = Order();
  // Index of a window's first paint.
  auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
  EXPECT_LT(at("root"), at("opaque"));
  EXPECT_LT(at("opaque"), at("inner"));
  EXPECT_LT(at("opaque"), at("clear"));
  // Derived from the placements: 8 + 20 - 1 = 27 and 8 + 16 - 1 = 23. Each box is in the parent's
  // client coordinates, the same ones the parent's paints are recorded in.
  sys::Box opaqueOnRoot{8, 8, 27, 23};
  sys::Box innerOnOpaque{4, 4, 11, 9};
  for (const Paint& paint : paints) {
    if (paint.window == "root") {
      EXPECT_FALSE(Meet(paint.box, opaqueOnRoot));
    }
    if (paint.window == "opaque") {
      EXPECT_FALSE(Meet(paint.box, innerOnOpaque));
    }
    if (paint.window == "inner") {
      EXPECT_TRUE(Inside(paint.box, inner->box));
    }
  }
  // The root painted under the transparent child, which painted too.
  bool rootUnderClear = false;
  for (const Paint& paint : paints)
    if (paint.window == "root" && Meet(paint.box, {36, 8, 55, 23})) rootUnderClear = true;
  EXPECT_TRUE(rootUnderClear);

  // Root coordinates, chosen at the corners of each window and one pixel outside the opaque one,
  // so a shift by a single pixel shows. Inner covers 12,12 to 19,17.
  const struct {
    int x, y;
    uint color;
  } pixels[] = {
      {0, 0, white},  {63, 0, white},  {0, 1, red},    {63, 47, red},   // the root's line and colour
      {8, 8, white},  {27, 8, white},  {8, 9, green},  {27, 23, green}, // opaque
      {12, 12, white}, {19, 12, white}, {12, 13, blue}, {19, 17, blue}, // inner, inside opaque
      {36, 8, white}, {55, 8, white},  {36, 9, red},   {55, 23, red},   // the root through clear
      {7, 8, red},    {28, 24, red},
  };
  for (const auto& p : pixels) EXPECT_EQ(Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
  EXPECT_TRUE(PassRegionsEmpty());
}

TEST_F(Redraw, ASmallDirtyBoxRepaintsOnlyTheWindowsItMeetsInsideIt) {
  // The two halves cover the root completely, so the root has nothing to paint in the second pass.
  Window* left = Place("left", root, 0, 0, 32, 48, green);
  Place("right", root, 32, 0, 32, 48, blue);
  root->Update(nullptr);
  Pass();
  paints.clear();

  sys::Box box{2, 3, 9, 7};  // left's client coordinates
  left->Update(&box);
  EXPECT_TRUE(root->dirty);
  Pass();
  ASSERT_EQ(Order(), (std::vector<std::string>{"left"}));
  EXPECT_TRUE(Inside(paints[0].box, box));
  EXPECT_TRUE(PassRegionsEmpty());
}

TEST_F(Redraw, UpdateOutsideTheWindowMarksNothingButTheRoot) {
  Window* child = Place("child", root, 8, 8, 10, 10, green);
  root->Update(nullptr);
  Pass();
  sys::Box outside{20, 20, 30, 30};
  child->Update(&outside);
  EXPECT_TRUE(root->dirty);
  EXPECT_EQ(child->dirtyArea.First(), nullptr);
  EXPECT_EQ(root->dirtyBack.First(), nullptr);
  sys::Box all = child->box;
  child->Update(&all);
  // The same item with no successor shows that repeating an update neither replaced the box nor
  // added another.
  BoxItem* once = child->dirtyArea.First();
  child->Update(&all);
  EXPECT_EQ(child->dirtyArea.First(), once);
  EXPECT_EQ(once->next, nullptr);
}

TEST_F(Redraw, ANonClientChildHidesNothingBelowIt) {
  Place("under", root, 0, 0, 64, 48, green);
  Window* bar = Place("bar", root, 0, 40, 64, 8, blue);
  // Set before the first update, so the first pass already treats the bar as non-client.
  bar->style.Set(WindowBits::nonClient, true);
  root->Update(nullptr);
  Pass();
  bool underBelowBar = false;
  for (const Paint& paint : paints)
    if (paint.window == "under" && Meet(paint.box, {0, 40, 63, 47})) underBelowBar = true;
  EXPECT_TRUE(underBelowBar);
  EXPECT_EQ(Pixel(10, 44), blue);  // painted last, over the client children
}

TEST_F(Redraw, ASystemRepaintServesItsBoxAndKeepsThePendingRest) {
  Place("child", root, 0, 0, 64, 48, green);
  root->Update(nullptr);
  Pass();
  for (int i = 0; i < 12; i++) {
    // Boxes cover columns 0-1, 5-6 and so on to 55-56; the gaps keep them separate. The request
    // matches the first, which leaves 5 to 56 as the bounds of the rest.
    sys::Box box{i * 5, 0, i * 5 + 1, 1};
    root->Update(&box);
  }
  paints.clear();
  sys::Box request{0, 0, 1, 1};
  ASSERT_TRUE(display->Lock(true));
  RepaintRegion(root, &request);
  display->Unlock();
  ASSERT_FALSE(paints.empty());
  for (const Paint& paint : paints) EXPECT_TRUE(Inside(paint.box, request));
  // Eleven boxes stayed pending: they became their bounding box.
  BoxItem* pending = root->dirtyBack.First();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->next, nullptr);
  EXPECT_EQ(pending->box.left, 5);
  EXPECT_EQ(pending->box.right, 56);
}

TEST_F(Redraw, InvalidatingTheFrameMarksTheStripsAroundTheClient) {
  Window* framed = Place("framed", root, 4, 4, 40, 30, green);
  // Overrides the frameless layout from Place: borders of 3 left, right and below, and 20 above,
  // around a 34 x 7 client area.
  framed->clientStart = {3, 20};
  framed->clientSize = {34, 7};
  framed->clientArea = {0, 0, 33, 6};
  InvalidateFrame(framed);
  int area = 0;
  for (BoxItem* item = framed->dirtyArea.First(); item; item = static_cast<BoxItem*>(item->next))
    area += (item->box.right - item->box.left + 1) * (item->box.bottom - item->box.top + 1);
  // 1200 - 204 = 996. The sum counts a pixel twice if two strips share it, so overlapping strips
  // would raise it.
  EXPECT_EQ(area, 40 * 30 - 34 * 6);  // the top strip takes the client's first row
}

}  // namespace

// The environment is registered before the run because the tests read its runtime. GoogleTest
// takes ownership of it, so it must not be deleted here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
