// The software driver on its own: the driver interface and the driver
// registered into a test module, a stand-in bitmap class for display frame
// buffers, and bitmaps and surfaces as plain records driven through the
// driver's operation table, so that each test reads pixels straight out of
// memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "com/instance.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "tests/support/runtime_fixture.h"

namespace ovrin::test {

using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;

// Every pixel format that stores colours, with a readable name for tables.
struct FormatCase {
  PixelFormat format;
  const char* name;
};

inline const FormatCase colorFormats[] = {
    {pixelFormat8, "8"},     {pixelFormat444, "444"}, {pixelFormat555, "555"},
    {pixelFormat565, "565"}, {pixelFormat888, "888"}, {pixelFormatRGBA, "RGBA"},
};

// A bitmap allocated by the software driver and freed with the test.
struct TestBitmap {
  Bitmap bitmap{};

  TestBitmap(com::Class* driver, int width, int height, PixelFormat format, int stride = 0,
             bool ownPalette = false) {
    EXPECT_TRUE(displayDriver_AllocateBitmap.OfClass(driver, nullptr, &bitmap, width, height,
                                                     stride, format, ownPalette));
    bitmap.driver = driver;
  }
  ~TestBitmap() { displayDriver_FreeBitmap.OfClass(bitmap.driver, nullptr, &bitmap); }
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;

  Bitmap* operator->() { return &bitmap; }
  Bitmap* get() { return &bitmap; }

  int Shift() const { return GetColorDepthShifts(bitmap.pixelFormat); }
  uint At(int x, int y) const {
    size_t i = size_t(y) * bitmap.stride + x;
    if (Shift() == 0) return bitmap.picture[i];
    if (Shift() == 1) return reinterpret_cast<const uint16*>(bitmap.picture)[i];
    return reinterpret_cast<const uint*>(bitmap.picture)[i];
  }
  void Set(int x, int y, uint value) {
    size_t i = size_t(y) * bitmap.stride + x;
    if (Shift() == 0)
      bitmap.picture[i] = byte(value);
    else if (Shift() == 1)
      reinterpret_cast<uint16*>(bitmap.picture)[i] = uint16(value);
    else
      reinterpret_cast<uint*>(bitmap.picture)[i] = value;
  }
  void Fill(uint value) {
    for (int y = 0; y < bitmap.height; y++)
      for (int x = 0; x < bitmap.stride; x++) Set(x, y, value);
  }
  // The pixels of one row, 0 to width - 1.
  std::vector<uint> Row(int y) const {
    std::vector<uint> row;
    for (int x = 0; x < bitmap.width; x++) row.push_back(At(x, y));
    return row;
  }
};

// A surface on a bitmap, made and released through the driver.
struct TestSurface {
  com::Class* driver;
  Surface surface{};

  TestSurface(com::Class* driver, Bitmap* bitmap, int x = 0, int y = 0,
              const sys::Box* clip = nullptr)
      : driver(driver) {
    surface.driver = driver;
    surface.width = int(int64(bitmap->width) - x);
    surface.height = int(int64(bitmap->height) - y);
    surface.alphaWrite = AlphaWriteMode::blend;
    surface.blend = true;
    surface.writeColor = true;
    // Clip boxes come in pixels, also on text bitmaps, whose cells the driver counts.
    const bool text = bitmap->pixelFormat == pixelFormatText;
    const int cellW = text ? textCellW : 1;
    const int cellH = text ? textCellH : 1;
    sys::Box whole{};
    if (!clip) whole = {-x, -y, bitmap->width * cellW - 1 - x, bitmap->height * cellH - 1 - y};
    EXPECT_TRUE(displayDriver_GetBitmapSurface.OfClass(driver, nullptr, &surface, bitmap, x, y,
                                                       clip ? clip : &whole));
  }
  ~TestSurface() { displayDriver_ReleaseSurface.OfClass(driver, nullptr, &surface); }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;

  Surface* operator->() { return &surface; }
  Surface* get() { return &surface; }
  LFBSurface* record() { return static_cast<LFBSurface*>(surface.driverData); }

  void Foreground(ColorAlpha color) {
    surface.foreground = color;
    displayDriver_SetForeground.OfClass(driver, nullptr, &surface, color);
  }
  void Background(ColorAlpha color) {
    surface.background = color;
    displayDriver_SetBackground.OfClass(driver, nullptr, &surface, color);
  }
};

class LFBFixture : public RuntimeFixture {
 protected:
  com::Class* lfb = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // Frame buffers of displays are instances of the bitmap class.
    Register(com::normalClass, "ovrin::gfx::Bitmap", "", sizeof(Bitmap) - sizeof(com::Instance));
    RegisterModule_Display(module);
    RegisterModule_LFBDisplayDriver(module);
    lfb = class_LFBDisplayDriver;
    ASSERT_NE(lfb, nullptr);
  }

  void TearDown() override {
    UnregisterModule_LFBDisplayDriver(module);
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }
};

}  // namespace ovrin::test
