// An application of the whole loaded runtime on the software display driver
// "LFB" under the "Windows" skin, as a program gets it, with windows placed
// on it and the pixels of a root's display read back:
//
//   class Painting : public ovrin::test::SkinDisplayFixture {};
//   TEST_F(Painting, Something) {
//     root = Place(myClass, nullptr, 0, 0, 200, 100, 0x000080);
//     root->SetDisplayDriver("LFB");
//     ASSERT_TRUE(root->Create());
//     Pass();
//     EXPECT_EQ(Pixel(2, 2), 0x000080u);
//   }
//
// The test program adds the LoadedRuntime environment (test_image_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"
#include "tests/support/recording_interface.h"
#include "tests/support/test_image_fixture.h"

namespace ovrin::test {

class SkinDisplayFixture : public ::testing::Test {
 protected:
  gui::GuiApplication* gui = nullptr;
  gui::Window* root = nullptr;  // the window whose display Pixel reads
  std::vector<gui::Window*> windows;  // held, released last first

  void SetUp() override {
    ASSERT_NE(LoadedRuntime::runtime, nullptr);
    PrepareRuntime();
    platform.Clear();
    platform.drivers = {"LFB"};
    gui = static_cast<gui::GuiApplication*>(com::oInstance_New(gui::class_GuiApplication));
    ASSERT_NE(gui, nullptr);
    com::oInstance_IncRef(gui);
    gui->isGUIApp = true;
    gui->SetDriver("LFB");
    ASSERT_STREQ(gui->GetSkin(), "Windows");
  }

  void TearDown() override {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) com::oInstance_DecRef(*it);
    com::oInstance_DecRef(gui);
    if (gfx::DisplaySystem* system = gfx::GetDisplaySystem("LFB")) {
      com::oClass_SetProperty(gfx::GetDisplayDriver("LFB"), "displaySystem", 0);
      com::oInstance_DecRef(system);
    }
  }

  // A window of `cls`, held by the fixture, at a position and size in its parent.
  gui::Window* Place(com::Class* cls, gui::Window* parent, int x, int y, int w, int h, uint color,
                     int border = 0) {
    auto* window = static_cast<gui::Window*>(com::oInstance_New(cls));
    com::oInstance_IncRef(window);
    windows.push_back(window);
    if (parent) window->SetParent(parent);
    window->SetBorderStyle(border);
    sys::Point at{x, y};
    sys::Size size{w, h};
    window->SetPosition(&at);
    window->SetSize(&size);
    window->SetBackground(gfx::Color{color});
    return window;
  }

  gfx::Bitmap* Frame() {
    return static_cast<gfx::drivers::LFBDisplay*>(root->display->driverData)->bitmap;
  }
  uint Pixel(int x, int y) {
    return reinterpret_cast<const uint*>(Frame()->picture)[y * Frame()->stride + x] & 0xFFFFFF;
  }
  // A point of `window` in root coordinates.
  uint At(const gui::Window* window, int x, int y) {
    return Pixel(window->absPosition.x + x, window->absPosition.y + y);
  }

  // One repaint pass of the root, as the application's loop runs it.
  void Pass() {
    ASSERT_TRUE(root->display->Lock(true));
    root->UpdateDisplay();
    root->display->Unlock();
  }

 private:
  static void PrepareRuntime() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    RegisterRecordingInterface(LoadedRuntime::runtime, "SkinDisplayInterface", "SkinDisplay");
  }
};

}  // namespace ovrin::test
