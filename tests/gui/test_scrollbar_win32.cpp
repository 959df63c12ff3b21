// A window's own scroll bar on a real native window under the "Windows"
// skin, dragged by real X pointer input (xdotool) as a user would drag it.
#include <gtest/gtest.h>

#include <string>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "gui/controls/ScrollBar.h"
#include "gui/controls/Button.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "tests/support/native_runtime.h"
#include "tests/support/test_image_fixture.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::gui::controls::ScrollBar;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::NativeRuntime);

using test::Pump;
using test::PumpUntil;

// The window's place and size in screen pixels. The pointer's targets are computed from them, so
// the native window has to stand exactly there.
constexpr int left = 140, top = 100, width = 200, height = 150;

TEST(Win32ScrollBar, DraggingTheThumbWithThePointerScrollsTheClient) {
  ASSERT_STREQ(guiApp->GetSkin(), "Windows");
  auto* window = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(window);
  window->SetTextProperty("scrolling");
  // Set before Create, so that the window already has its own vertical bar when sbv is read below.
  window->style.Set(WindowBits::hasVertScroll, true);
  const sys::Point at{left, top};
  const sys::Size size{width, height};
  window->SetPosition(&at);
  window->SetSize(&size);
  ASSERT_TRUE(window->Create());
  auto* content = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(content);
  const sys::Point place{10, 10};
  const sys::Size tall{50, 600};
  content->SetParent(window);
  content->SetPosition(&place);
  content->SetSize(&tall);
  ASSERT_TRUE(content->Create());
  HWND handle = static_cast<HWND>(window->systemHandle);
  ASSERT_NE(handle, nullptr);
  // Puts the native window at the place that the pointer arithmetic below takes for granted.
  interface_PositionRootWindow.OfClass(guiApp->interfaceDriver, window, left, top, width, height,
                                       true, true);
  ShowWindow(handle, SW_SHOWNORMAL);
  SetForegroundWindow(handle);
  Pump(100);

  auto* bar = static_cast<ScrollBar*>(window->sbv);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  // With a range of 1 there would be a single position, and no drag could scroll anything.
  ASSERT_GT(bar->range, 1);
  const Window* thumb = bar->thumb;
  // The middle of the thumb on the screen: its offset within the window added to the window's own
  // place.
  int x = left + thumb->absPosition.x - window->absPosition.x + thumb->size.w / 2;
  int y = top + thumb->absPosition.y - window->absPosition.y + thumb->size.h / 2;
  int contentTop = content->absPosition.y;

  test::ToolFolder folder;
  const std::string pointer = "xdotool mousemove " + std::to_string(x) + " ";
  ASSERT_EQ(folder.Run(pointer + std::to_string(y)), 0);
  Pump(100);
  // Messages are pumped after the press so that the thumb has taken it before the pointer moves.
  // Otherwise the moves could arrive with no drag under way.
  ASSERT_EQ(folder.Run("xdotool mousedown 1"), 0);
  Pump(100);
  ASSERT_EQ(folder.Run(pointer + std::to_string(y + 20)), 0);
  Pump(100);
  ASSERT_EQ(folder.Run(pointer + std::to_string(y + 40)), 0);
  // The first 20 pixels can be enough to end this wait. The full distance is therefore judged only
  // after the release and another Pump.
  EXPECT_TRUE(PumpUntil([&] { return window->scroll.y > 0; }));
  ASSERT_EQ(folder.Run("xdotool mouseup 1"), 0);
  Pump(100);

  // 40 pixels of a 118-pixel free track over 611 positions of 150 seen.
  EXPECT_GT(window->scroll.y, 100);
  // Bar, window and content have to agree: the scroll offset equals the bar's position, and the
  // content has moved up by the same amount.
  EXPECT_EQ(window->scroll.y, bar->thumbPosition);
  EXPECT_EQ(content->absPosition.y, contentTop - window->scroll.y);
  EXPECT_EQ(bar->heldAction, gui::controls::ScrollBarAction::none);

  // The window is destroyed while the test still holds its references to both objects, which are
  // dropped last. `bar` and `thumb` are borrowed pointers and must not be used from here on.
  window->Destroy(0);
  oInstance_DecRef(content);
  oInstance_DecRef(window);
}

}  // namespace
