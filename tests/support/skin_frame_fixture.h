// A skin's Window companion registered into the test runtime of GuiFixture,
// with windows of that companion standing for skinned windows and the frame
// geometry read through the window slots:
//
//   class MySkinTest : public ovrin::test::SkinFrameFixture {
//     void SetUp() override { SetUpSkin(RegisterModule_MySkin, "ovrin::gui::skins::MySkin_Window"); }
//   };
//   TEST_F(MySkinTest, Something) { EXPECT_EQ(Decorations(Framed(fixed)).h, 16); }
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/gui_fixture.h"

namespace ovrin::test {

// A point of a frame and the sides that a press there resizes.
struct ResizeCase {
  int x, y;
  bool result, left, top, right, bottom;
};

class SkinFrameFixture : public GuiFixture {
 protected:
  Class* skinned = nullptr;
  Window* parent = nullptr;

  void SetUpSkin(void (*registerSkin)(Module*), const char* companion) {
    GuiFixture::SetUp();
    registerSkin(module);
    // The companion is what ApplySkin copies into every window class; its
    // own instances stand for skinned windows here.
    skinned = oSystem_FindClass(module, companion);
    ASSERT_NE(skinned, nullptr);
    parent = NewWindow("parent");
  }

  Window* Framed(uint style, WindowState state = normal) {
    auto* window = static_cast<Window*>(oInstance_New(skinned));
    oInstance_IncRef(window);
    held.push_back(window);
    window->style.value = style;
    window->state = state;
    window->parent = parent;
    return window;
  }

  sys::Size Decorations(Window* window) {
    sys::MinMaxValue w = -1, h = -1;
    window_GetDecorationsSize(window, &w, &h);
    return {w, h};
  }

  sys::Point ClientOrigin(Window* window, int w = 200, int h = 100, sys::Size* client = nullptr) {
    int x = -1, y = -1;
    sys::MinMaxValue cw = -1, ch = -1;
    window_SetWindowArea(window, &x, &y, &w, &h, &cw, &ch);
    if (client) *client = {cw, ch};
    return {x, y};
  }

  void ExpectResizing(Window* window, int w, int h, const std::vector<ResizeCase>& cases) {
    for (const ResizeCase& c : cases) {
      bool32 left = 7, top = 7, right = 7, bottom = 7;
      EXPECT_EQ(window_IsMouseResizing(window, c.x, c.y, w, h, &left, &top, &right, &bottom),
                c.result)
          << c.x << "," << c.y;
      EXPECT_EQ(bool(left), c.left) << c.x << "," << c.y;
      EXPECT_EQ(bool(top), c.top) << c.x << "," << c.y;
      EXPECT_EQ(bool(right), c.right) << c.x << "," << c.y;
      EXPECT_EQ(bool(bottom), c.bottom) << c.x << "," << c.y;
    }
  }

  sys::Size Minimum(Window* window) {
    sys::MinMaxValue w = -1, h = -1;
    window_SetWindowMinimum(window, &w, &h);
    return {w, h};
  }
};

}  // namespace ovrin::test
