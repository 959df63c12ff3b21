// The 3D desktop mode on a software display under the "Windows" skin: a
// virtual desktop with a 3D window whose display shares the desktop's
// buffers, the painted boxes handed to the program, full screen, the
// pointer range kept inside the virtual desktop, and the mode ending with
// its virtual desktop.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/Display.h"
#include "gui/Desktop3D.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "tests/support/skin_display_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

constexpr uint navy = 0x000080, red = 0xFF0000;
constexpr int sizableStyle = 15;

struct Painted {
  Window* window;
  sys::Box box;
  uint colour;  // the shared buffer's pixel at the box's top left, as the program would copy it
};

std::vector<Painted> painted;
std::vector<sys::Size> setups;
test::SkinDisplayFixture* current = nullptr;

void* SetUp3D(Window*, int w, int h) {
  setups.push_back({w, h});
  return reinterpret_cast<void*>(0x3D);
}

class Desktop3DTest : public test::SkinDisplayFixture {
 protected:
  Window* virtualDesktop = nullptr;
  Window* window3D = nullptr;

  static void Updated(Window* window, sys::Box* box) {
    auto* self = static_cast<Desktop3DTest*>(current);
    painted.push_back({window, *box, self->Pixel(box->left, box->top)});
  }

  void SetUp() override {
    painted.clear();
    setups.clear();
    SkinDisplayFixture::SetUp();
    current = this;
    virtualDesktop = root = Place(class_Window, nullptr, 0, 0, 400, 300, navy);
    virtualDesktop->SetDisplayDriver("LFB");
    ASSERT_TRUE(virtualDesktop->Create());
  }

  void TearDown() override {
    current = nullptr;
    SkinDisplayFixture::TearDown();
  }

  void SwitchOn() {
    Desktop3DInitialize(virtualDesktop, SetUp3D, Updated);
    window3D = Place(class_Window, virtualDesktop, 20, 10, 120, 90, red, sizableStyle);
    window3D->is3D = true;
    ASSERT_TRUE(window3D->Create());
  }

  void* RangeEntry() { return PlatformInterface()->_vTbl[interface_SetMouseRange.vid]; }
};

TEST_F(Desktop3DTest, WithTheModeOffEverythingRendersAsUsual) {
  EXPECT_FALSE(Desktop3DUpdateDisplay());
  int w = 0, h = 0;
  Desktop3D_FixSize(&w, &h);
  EXPECT_EQ(w, 853);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(Desktop3DFullScreen(nullptr));
  EXPECT_EQ(virtualDesktop->state, normal);
  virtualDesktop->Update(nullptr);
  gui->UpdateDisplay();
  EXPECT_EQ(Pixel(5, 5), navy);
}

TEST_F(Desktop3DTest, A3DWindowPaintsIntoTheSharedBuffersAndHandsOverItsBoxes) {
  SwitchOn();
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0].w, 120);
  EXPECT_EQ(setups[0].h, 90);
  EXPECT_EQ(window3D->rootWindow, window3D);
  EXPECT_EQ(window3D->systemHandle, reinterpret_cast<void*>(0x3D));
  ASSERT_NE(window3D->display, nullptr);
  EXPECT_NE(window3D->display, virtualDesktop->display);
  EXPECT_EQ(window3D->display->driverData, virtualDesktop->display->driverData);

  window3D->Update(nullptr);
  ASSERT_TRUE(Desktop3DUpdateDisplay());
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted[0].window, window3D);
  // The window paints at its own origin; its client shows its colour.
  sys::Box whole = painted[0].box;
  for (const Painted& p : painted)
    whole = {std::min(whole.left, p.box.left), std::min(whole.top, p.box.top),
             std::max(whole.right, p.box.right), std::max(whole.bottom, p.box.bottom)};
  EXPECT_EQ(whole.left, 0);
  EXPECT_EQ(whole.top, 0);
  EXPECT_EQ(whole.right, 119);
  EXPECT_EQ(whole.bottom, 89);
  EXPECT_FALSE(window3D->dirty);
  // The virtual desktop was repainted over it afterwards, in its own colour.
  EXPECT_EQ(Pixel(200, 200), navy);
  EXPECT_FALSE(virtualDesktop->dirty);

  // Nothing dirty: no boxes.
  painted.clear();
  ASSERT_TRUE(Desktop3DUpdateDisplay());
  EXPECT_TRUE(painted.empty());
}

TEST_F(Desktop3DTest, AFullScreenWindowFillsTheVirtualDesktop) {
  SwitchOn();
  ASSERT_TRUE(Desktop3DFullScreen(window3D));
  EXPECT_EQ(window3D->state, maximized);
  EXPECT_EQ(window3D->size.w, virtualDesktop->clientSize.w);
  EXPECT_EQ(window3D->size.h, virtualDesktop->clientSize.h);
  int w = 0, h = 0;
  Desktop3D_FixSize(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  painted.clear();
  ASSERT_TRUE(Desktop3DUpdateDisplay());
  // Shown alone: its pixels are what the virtual desktop presents, and no
  // boxes go to the program.
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(Pixel(200, 200), red);
  EXPECT_TRUE(Desktop3DFullScreen(nullptr));
  Desktop3D_FixSize(&w, &h);
  EXPECT_EQ(w, 853);
}

TEST_F(Desktop3DTest, ThePointerRangeOfA3DWindowIsKeptInsideTheVirtualDesktop) {
  SwitchOn();
  test::platform.ranges.clear();
  const sys::Box range{1, 2, 30, 40};
  window3D->SetMouseRange(&range);
  EXPECT_EQ(Desktop3DGetClippedWindow(), window3D);
  sys::Box clip{};
  Desktop3DGetClipBox(&clip);
  // As the interface gets it, on the desktop: past the window's place and frame.
  const sys::Point client{window3D->absPosition.x + window3D->clientStart.x,
                          window3D->absPosition.y + window3D->clientStart.y};
  EXPECT_EQ(clip.left, client.x + 1);
  EXPECT_EQ(clip.bottom, client.y + 40);
  // The real pointer goes to the virtual desktop's client area instead.
  ASSERT_EQ(test::platform.ranges.size(), 1u);
  EXPECT_EQ(test::platform.ranges[0], "0,0,399,299");
  window3D->SetMouseRange(nullptr);
  EXPECT_EQ(Desktop3DGetClippedWindow(), nullptr);
  EXPECT_EQ(test::platform.ranges.back(), "free");
  // Other windows reach the interface as before.
  virtualDesktop->SetMouseRange(&range);
  EXPECT_EQ(test::platform.ranges.back(), "1,2,30,40");
}

TEST_F(Desktop3DTest, TheModeEndsWithItsVirtualDesktop) {
  void* interfaceOwn = RangeEntry();
  SwitchOn();
  EXPECT_NE(RangeEntry(), interfaceOwn);
  const int references = virtualDesktop->_refCount;
  // A 3D window that goes leaves the desktop's buffers to it.
  ASSERT_TRUE(window3D->Destroy(0));
  virtualDesktop->Update(nullptr);
  ASSERT_TRUE(Desktop3DUpdateDisplay());
  EXPECT_EQ(Pixel(200, 200), navy);

  ASSERT_TRUE(virtualDesktop->Destroy(0));
  EXPECT_EQ(RangeEntry(), interfaceOwn);
  EXPECT_FALSE(Desktop3DUpdateDisplay());
  EXPECT_LT(virtualDesktop->_refCount, references);
}

TEST_F(Desktop3DTest, ATitleBarClickIsOnTheClickedWindowsOwnCaption) {
  SwitchOn();
  Window* child = Place(class_Window, window3D, 10, 10, 30, 20, navy);
  ASSERT_TRUE(child->Create());
  const sys::Point at = window3D->absPosition;
  EXPECT_TRUE(Desktop3DTitleBarClicked(window3D, at.x + 40, at.y + 12));
  EXPECT_FALSE(Desktop3DTitleBarClicked(window3D, at.x + 40, at.y + 60));
  // Over the child, the deepest window is not the clicked one.
  const sys::Point inChild = child->absPosition;
  EXPECT_FALSE(Desktop3DTitleBarClicked(window3D, inChild.x + 2, inChild.y + 2));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
