// The software driver under the graphics core's own classes: an "LFB"
// display system, a display on it, bitmaps made device-dependent there and
// drawn through surfaces, read back through the core.
#include <gtest/gtest.h>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;

namespace {

class LFBDisplaySystemTest : public ovrin::test::RuntimeFixture {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Bitmap(module);
    RegisterModule_Display(module);
    RegisterModule_DisplaySystem(module);
    RegisterModule_Surface(module);
    RegisterModule_LFBDisplayDriver(module);
    defaultDisplayDriver = drivers::class_LFBDisplayDriver;
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    ASSERT_TRUE(system->Create("LFB", nullptr, false));
    display = static_cast<Display*>(oInstance_New(class_Display));
    ASSERT_TRUE(display->Create(system, nullptr));
    ASSERT_TRUE(display->Resize(8, 4));
  }

  void TearDown() override {
    oInstance_Delete(display);
    oInstance_Delete(system);
    UnregisterModule_LFBDisplayDriver(module);
    UnregisterModule_Surface(module);
    UnregisterModule_DisplaySystem(module);
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    UnregisterModule_Bitmap(module);
    RuntimeFixture::TearDown();
  }

  Bitmap* NewBitmap(int width, int height, PixelFormat format) {
    auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
    EXPECT_TRUE(bitmap->Allocate(nullptr, width, height, 0, format, false));
    return bitmap;
  }
};

// Display systems served by the software driver once kept pixel format 4,
// so no bitmap could be made device-dependent on them.
TEST_F(LFBDisplaySystemTest, BitmapsOfEveryFormatDrawOnAnLFBDisplay) {
  struct Case {
    PixelFormat format;
    uint stored;
  };
  const Case cases[] = {
      {pixelFormat565, 0xF800},           {pixelFormat555, 0x7C00},
      {pixelFormat444, 0xF00},            {pixelFormat8, 62},  // red 0xF8 of the red ramp
      {pixelFormatRGBA, 0xFF0000F8},      {pixelFormat888, 0xFFF80000},
  };
  for (const Case& c : cases) {
    Bitmap* bitmap = NewBitmap(2, 1, c.format);
    const int shift = GetColorDepthShifts(c.format);
    for (int x = 0; x < 2; x++) {
      if (shift == 0) bitmap->picture[x] = byte(c.stored);
      if (shift == 1) reinterpret_cast<uint16*>(bitmap->picture)[x] = uint16(c.stored);
      if (shift == 2) reinterpret_cast<uint*>(bitmap->picture)[x] = c.stored;
    }
    const ColorAlpha expected = {0xFF000000 | (c.format == pixelFormat444 ? 0xF00000 : 0xF80000)};
    ASSERT_TRUE(bitmap->MakeDD(system)) << c.format;
    EXPECT_EQ(bitmap->pixelFormat, system->pixelFormat);
    Surface* surface = display->GetSurface(1, 1, nullptr);
    ASSERT_NE(surface, nullptr);
    surface->Blit(bitmap, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(surface->GetPixel(0, 0).value, expected.value) << c.format;
    EXPECT_EQ(surface->GetPixel(1, 0).value, expected.value) << c.format;
    EXPECT_EQ(surface->GetPixel(2, 0).value, 0u) << c.format;
    oInstance_DecRef(surface);
    oInstance_DecRef(bitmap);
  }
}

// Bitmaps without a display system draw as they are, 888 and RGBA alike.
TEST_F(LFBDisplaySystemTest, RGBABitmapsDrawOnTheDisplayAndGrabBack) {
  Bitmap* png = NewBitmap(2, 2, pixelFormatRGBA);
  auto* pixels = reinterpret_cast<uint*>(png->picture);
  pixels[0] = 0xFF332211;
  pixels[3] = 0xFF665544;
  Surface* surface = display->GetSurface(0, 0, nullptr);
  ASSERT_NE(surface, nullptr);
  surface->Blit(png, 3, 1, 0, 0, 2, 2);
  EXPECT_EQ(surface->GetPixel(3, 1).value, 0xFF112233u);
  EXPECT_EQ(surface->GetPixel(4, 2).value, 0xFF445566u);
  oInstance_DecRef(surface);

  Bitmap* grabbed = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(grabbed, 3, 1, 2, 2));
  EXPECT_EQ(grabbed->pixelFormat, pixelFormat888);
  EXPECT_EQ(reinterpret_cast<uint*>(grabbed->picture)[3], 0xFF445566u);
  oInstance_DecRef(grabbed);
  oInstance_DecRef(png);
}

// GetPixel once answered 0 on RGBA bitmaps, so smoothing a PNG's blocks
// painted black seams.
TEST_F(LFBDisplaySystemTest, SmoothingAnRGBABitmapAveragesItsBlocks) {
  Bitmap* bitmap = NewBitmap(4, 2, pixelFormatRGBA);
  auto* pixels = reinterpret_cast<uint*>(bitmap->picture);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) pixels[y * 4 + x] = x < 2 ? 0xFF0000C8 : 0xFFC80000;  // red, blue
  bitmap->SmoothEdges(2);
  // The seam between the blocks takes the mean of red 200 and blue 200.
  EXPECT_EQ(pixels[1], 0xFF640064u);
  EXPECT_EQ(pixels[2], 0xFF640064u);
  EXPECT_EQ(pixels[0], 0xFF0000C8u);
  oInstance_DecRef(bitmap);
}

}  // namespace
