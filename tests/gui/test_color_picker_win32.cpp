// The colour picker as a real native window under the "Windows" skin,
// driven by real X pointer and key input (xdotool): a drag on the plane that
// leaves it is clamped to its edges, and Enter in the picker that the colour
// drop box runs modally hands the chosen colour to the data box.
#include <gtest/gtest.h>

#include <string>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "gui/controls/ColorPicker.h"
#include "gui/controls/DataBox.h"
#include "tests/support/native_runtime.h"
#include "tests/support/tool_folder.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

::testing::Environment* const runtime =
    ::testing::AddGlobalTestEnvironment(new test::NativeRuntime);

using test::Pump;
using test::PumpUntil;

constexpr int left = 100, top = 80;

void ShowAt(Window* window, int width, int height) {
  HWND handle = static_cast<HWND>(window->systemHandle);
  ASSERT_NE(handle, nullptr);
  interface_PositionRootWindow.OfClass(guiApp->interfaceDriver, window, left, top, width, height,
                                       true, true);
  ShowWindow(handle, SW_SHOWNORMAL);
  SetForegroundWindow(handle);
  Pump(100);
}

std::string ScreenPoint(const Window* root, const Window* window, int x, int y) {
  return std::to_string(left + window->absPosition.x + window->clientStart.x -
                        root->absPosition.x + x) +
         " " +
         std::to_string(top + window->absPosition.y + window->clientStart.y -
                        root->absPosition.y + y);
}

TEST(Win32ColorPicker, ADragLeavingThePlaneIsClampedToItsCorner) {
  auto* picker = static_cast<ColorPicker*>(oInstance_New(class_ColorPicker));
  oInstance_IncRef(picker);
  ASSERT_TRUE(picker->Create());
  picker->SetColor(gfx::Color{0xFF0000});
  ShowAt(picker, picker->size.w, picker->size.h);
  ColorXYPlane* plane = picker->plane;

  test::ToolFolder folder;
  ASSERT_EQ(folder.Run("xdotool mousemove " + ScreenPoint(picker, plane, 128, 128)), 0);
  Pump(50);
  ASSERT_EQ(folder.Run("xdotool mousedown 1"), 0);
  ASSERT_TRUE(PumpUntil([&] { return plane->dragging; }));
  // Hue 0 at the middle of the plane: half saturation, half value.
  EXPECT_NEAR(picker->x, 0.5, 0.01);
  EXPECT_NEAR(picker->y, 0.5, 0.01);
  ASSERT_EQ(folder.Run("xdotool mousemove " + ScreenPoint(picker, plane, -60, 300)), 0);
  EXPECT_TRUE(PumpUntil([&] { return picker->x == 0 && picker->y == 0; }));
  ASSERT_EQ(folder.Run("xdotool mouseup 1"), 0);
  EXPECT_TRUE(PumpUntil([&] { return !plane->dragging; }));
  EXPECT_EQ(picker->GetColor().value, 0x000000u);

  picker->Destroy(0);
  oInstance_DecRef(picker);
}

TEST(Win32ColorPicker, EnterInTheCustomPickerStoresItsColourInTheDataBox) {
  auto* window = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(window);
  const sys::Point at{left, top};
  const sys::Size size{300, 120};
  window->SetPosition(&at);
  window->SetSize(&size);
  ASSERT_TRUE(window->Create());
  auto* data = static_cast<DataBox*>(oInstance_New(class_DataBox));
  oInstance_IncRef(data);
  data->SetParent(window);
  const sys::Size boxSize{200, 20};
  data->SetSize(&boxSize);
  gfx::Color value{0x123456};
  Application* app = static_cast<test::NativeRuntime*>(runtime)->app;
  data->type = oSystem_FindClass(app, "ovrin::gfx::Color");
  data->data = &value;
  ASSERT_TRUE(data->Create());
  ShowAt(window, 300, 120);
  auto* box = static_cast<gfx::ColorDropBox*>(data->editor);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(window_OnLeftButtonDown(box, 5, 5, 0));
  ASSERT_EQ(box->pulledWindow, box->pullDown);

  // The picker starts from the box's colour, which OK hands to the data box.
  box->color = gfx::Color{0x00FF00};
  // The picker runs modally from the click; the key comes once it is up.
  test::ToolFolder folder;
  // Without a window manager the keys go to the window under the pointer.
  ASSERT_TRUE(folder.Start(
      "id=$(xdotool search --sync --name 'Select Color' | head -n 1); sleep 0.5; "
      "xdotool mousemove --window \"$id\" 250 120 windowfocus \"$id\"; sleep 0.3; "
      "xdotool key Return"));
  Button* custom = box->customButton;
  window_OnLeftButtonDown(custom, 2, 2, 0);
  window_OnLeftButtonUp(custom, 2, 2, 0);
  EXPECT_EQ(box->picker->returnCode, ok);
  EXPECT_EQ(box->pulledWindow, nullptr);
  EXPECT_EQ(value.value, 0x00FF00u);
  EXPECT_EQ(box->GetContents(), std::string("Lime"));

  window->Destroy(0);
  oInstance_DecRef(data);
  oInstance_DecRef(window);
}

}  // namespace
