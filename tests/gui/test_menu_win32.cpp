// Menus on real Win32 windows under the "Windows" skin, driven by real X
// input (xdotool): a pop-up comes up as a top-level window of its own below
// its menu bar item, items chosen by keys and by the mouse reach their
// commands, and the caption's double click and the system menu change the
// window's state.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Window.h"
#include "gui/controls/Menu.h"
#include "sys/System.h"
#include "sys/Time.h"
#include "tests/support/test_image_fixture.h"
#include "tests/support/native_runtime.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

// Sends keyboard and mouse input through xdotool to a native frame and waits with PumpUntil for
// the effect. Input goes out as a separate process, so a test pumps messages until the window's
// state or this vector shows the result. The item callback appends to the vector and SetUp empties
// it. Screen points are worked out from the live window positions by OnBar and OnRow, or from the
// frame's fixed place.
std::vector<std::string> chosen;

// Records the window's caption and the item's text, so choosing Save in the frame leaves
// "MenuProbe:Save".
bool Chose(Window* window, MenuItem* item, uint) {
  chosen.push_back(std::string(window->text) + ":" + item->text);
  return true;
}

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::NativeRuntime);

using test::PumpUntil;

struct Geometry {
  int x = -1, y = -1, w = 0, h = 0;
};

// Place and size of the whole frame on the screen; the tests add offsets to left and top to hit
// the caption or the client area.
constexpr int left = 100, top = 120, width = 320, height = 220;
const char* const caption = "MenuProbe";

class MenuWin32 : public ::testing::Test {
 protected:
  test::ToolFolder tools;
  Menu* menu = nullptr;
  Window* frame = nullptr;
  std::string listing;  // the X server's last answer

  void SetUp() override {
    // A choice left from an earlier test would satisfy the wait for a non-empty vector at once.
    chosen.clear();
    menu = NewMenu();
    oInstance_IncRef(menu);
    Menu* file = NewMenu("File");
    file->SetHotKey(KeyValue(KeyCode::f));
    menu->AddSubMenu(file);
    // Each item gets its own hot key but the same callback, which tells them apart by the item's
    // text.
    for (auto [text, key] : {std::pair{"Open", KeyCode::o}, std::pair{"Save", KeyCode::s}}) {
      MenuItem* item = NewMenuItem(text, KeyValue(key));
      MenuItemBodies bodies;
      bodies.NotifySelect = Chose;
      FillInstance(item, bodies);
      file->AddItem(item);
    }
    // The fixture holds a reference to the frame as well as the menu, and TearDown releases both.
    frame = static_cast<Window*>(oInstance_New(class_Window));
    oInstance_IncRef(frame);
    frame->SetTextProperty(caption);
    frame->SetBorderStyle(WindowBits::contour | WindowBits::fixed);
    frame->SetHasMaximize(true);
    frame->SetHasMinimize(true);
    frame->SetHasClose(true);
    frame->style.Set(WindowBits::hasMenuBar, true);
    SetProperty(oClass_FindProperty(frame->_class, "menu", nullptr), frame,
                static_cast<Instance*>(menu));
    const sys::Point at{left, top};
    const sys::Size size{width, height};
    frame->SetPosition(&at);
    frame->SetSize(&size);
    ASSERT_TRUE(frame->Create());
    ASSERT_NE(frame->menuBar, nullptr);
    HWND handle = static_cast<HWND>(frame->systemHandle);
    // Keys from xdotool go to the window that has the keyboard, so the frame is shown and brought
    // to the foreground, and its messages pumped, before a test sends input.
    ShowWindow(handle, SW_SHOWNORMAL);
    SetForegroundWindow(handle);
    test::Pump(100);
  }

  void TearDown() override {
    // A frame that failed to create, or was closed by a test, is not destroyed again.
    if (frame->created) frame->Destroy(0);
    oInstance_DecRef(frame);
    oInstance_DecRef(menu);
    // The pointer is left in the screen's corner, off the place where the next test's frame
    // appears.
    tools.Run("xdotool mousemove 0 0");
  }

  void Input(const std::string& actions) {
    // A failed assertion here returns from Input alone; the calling test goes on to its own waits.
    ASSERT_EQ(tools.Run("xdotool " + actions), 0) << actions;
  }

  // Where the X server shows each of its top-level windows.
  std::vector<Geometry> Shown() {
    tools.Run("xwininfo -root -children > shown.txt");
    std::vector<Geometry> found;
    listing = test::ReadFileText(tools.Win("shown.txt"));
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      Geometry g;
      // The window's title comes before the last closing parenthesis, so parsing starts after it
      // and the title's text cannot disturb it. From a tail of "120x60+0+0  +102+145" the pair
      // +0+0 is read but not stored, giving w 120, h 60, x 102 and y 145. Lines that do not yield
      // four numbers are skipped.
      size_t at = line.rfind(')');
      if (at != std::string::npos &&
          sscanf(line.c_str() + at + 1, " %dx%d+%*d+%*d +%d+%d", &g.w, &g.h, &g.x, &g.y) == 4)
        found.push_back(g);
    }
    return found;
  }

  PopupMenu* Open() { return OpenPopupOf(frame->menuBar); }

  // A point of the bar's client area, on the screen.
  std::string OnBar(int x, int y) {
    Window* bar = frame->menuBar;
    return std::to_string(bar->absPosition.x + bar->clientStart.x + x) + " " +
           std::to_string(bar->absPosition.y + bar->clientStart.y + y);
  }

  // The middle of a pop-up's row, on the screen.
  static std::string OnRow(PopupMenu* popup, int row) {
    // Rows are counted from 0 and taken as equally high: with a row height of 18, row 3 gives 3 *
    // 18 + 9 = 63 pixels below the client top. A divider above the row would shift it.
    return std::to_string(popup->absPosition.x + popup->clientStart.x + 20) + " " +
           std::to_string(popup->absPosition.y + popup->clientStart.y + row * popup->rowHeight +
                          popup->rowHeight / 2);
  }
};

TEST_F(MenuWin32, APopupIsATopLevelWindowBelowItsItemAndKeysChooseFromIt) {
  // The pointer rests in the frame's client area, away from the bar, so the pop-up is opened by
  // the key alone.
  Input("mousemove " + std::to_string(left + 150) + " " + std::to_string(top + 120) +
        " key alt+f");
  ASSERT_TRUE(PumpUntil([&] { return Open() != nullptr; }));
  PopupMenu* open = Open();
  ASSERT_NE(open->systemHandle, nullptr);
  test::Pump(100);
  // Its own native window, just under the bar's File item.
  const int expectedX = frame->absPosition.x + frame->clientStart.x + 2;
  const int expectedY = frame->absPosition.y + frame->clientStart.y;
  EXPECT_EQ(open->absPosition.x, expectedX);
  EXPECT_EQ(open->absPosition.y, expectedY);
  bool seen = false;
  for (const Geometry& g : Shown())
    if (g.x == expectedX && g.y == expectedY && g.w == open->size.w && g.h == open->size.h)
      seen = true;
  EXPECT_TRUE(seen) << "no top-level window at " << expectedX << "," << expectedY << " of "
                    << open->size.w << "x" << open->size.h << " among:\n" << listing;

  // The pointer lies on Open while the key S is sent, so getting Save shows that the hot key
  // decides and not the row under the pointer.
  Input("mousemove " + OnRow(open, 0) + " key s");
  ASSERT_TRUE(PumpUntil([] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{std::string(caption) + ":Save"}));
  EXPECT_TRUE(PumpUntil([&] { return Open() == nullptr; }));

  // Alt pressed and released alone gives the bar the keyboard; Down opens File.
  auto* bar = static_cast<PopupMenu*>(frame->menuBar);
  Input("mousemove " + std::to_string(left + 150) + " " + std::to_string(top + 120) +
        " key alt");
  // Down is sent only after the bar reports a focus, since an earlier key could arrive before the
  // bar takes the keyboard.
  ASSERT_TRUE(PumpUntil([&] { return bar->focus != 0; }));
  Input("key Down");
  EXPECT_TRUE(PumpUntil([&] { return Open() != nullptr; }));
}

TEST_F(MenuWin32, AClickOpensTheMenuAndAClickOnARowChoosesIt) {
  // Eight pixels into the bar lies on File, its first item.
  Input("mousemove " + OnBar(8, 8) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Open() != nullptr; }));
  PopupMenu* open = Open();
  Input("mousemove " + OnRow(open, 0) + " click 1");
  ASSERT_TRUE(PumpUntil([] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{std::string(caption) + ":Open"}));
}

TEST_F(MenuWin32, TheCaptionsDoubleClickAndTheSystemMenuChangeTheState) {
  const std::string onCaption = std::to_string(left + 60) + " " + std::to_string(top + 10);
  // The two clicks come 80 milliseconds apart, close enough to count as a double click.
  Input("mousemove " + onCaption + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(PumpUntil([&] { return frame->state == maximized; }));
  // Maximizing moved the frame, so the caption is located again from its present position.
  Input("mousemove " + std::to_string(frame->absPosition.x + 60) + " " +
        std::to_string(frame->absPosition.y + 10) + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(PumpUntil([&] { return frame->state == normal; }));

  // A right press on the caption opens the system menu there; its fourth
  // row minimizes.
  Input("mousemove " + onCaption + " click 3");
  PopupMenu* system = nullptr;
  // The predicate also stores the pop-up it finds. This one belongs to the frame itself, not to
  // the menu bar.
  ASSERT_TRUE(PumpUntil([&] { return (system = OpenPopupOf(frame)) != nullptr; }));
  // The menu's corner lies one pixel right of and below the press at (160, 130), that is at (161,
  // 131).
  EXPECT_EQ(system->absPosition.x, left + 60 + 1);
  EXPECT_EQ(system->absPosition.y, top + 10 + 1);
  ASSERT_NE(system->menu, nullptr);
  EXPECT_STREQ(system->menu->First()->next->next->next->item->text, "Minimize");
  // Row 3 counts from 0, so it is the fourth item just checked by name.
  Input("mousemove " + OnRow(system, 3) + " click 1");
  EXPECT_TRUE(PumpUntil([&] { return frame->state == minimized; }));
}

}  // namespace
