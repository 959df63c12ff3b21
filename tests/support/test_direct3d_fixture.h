// The runtime loaded whole, as the program loads it, and a display system on
// a Direct3D driver chosen by name with one display on a window of its own
// on the X display. Frames are read back through the driver's own GrabScreen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "tests/support/shown_window.h"

namespace ovrin::test {

using namespace ovrin::com;
using namespace ovrin::gfx;

constexpr uint red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
constexpr uint black = 0xFF000000;

class Direct3DRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
    sys::SetLoggingMode(sys::buffer, nullptr);
  }
  void TearDown() override { oInstance_DecRef(app); }

 private:
  Application* app = nullptr;
};

inline std::string TakeLog() {
  std::string text = sys::systemState.errorBuffer ? sys::systemState.errorBuffer : "";
  if (sys::systemState.errorBuffer) sys::systemState.errorBuffer[0] = 0;
  return text;
}

inline HWND MakeWindow(int width, int height) {
  HWND window = CreateWindowExA(0, "static", nullptr, WS_POPUP, 20, 30, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  ShowUnactivated(window);
  return window;
}

inline Bitmap* MakeBitmap(int width, int height, const std::vector<uint>& pixels) {
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  EXPECT_TRUE(bitmap->Allocate(nullptr, width, height, width, pixelFormat888, false));
  memcpy(bitmap->picture, pixels.data(), pixels.size() * 4);
  return bitmap;
}

inline void Discard(Bitmap* bitmap) {
  bitmap->Free();
  oInstance_DecRef(bitmap);
}

// A display system on `driverName` and one display on a window of its own.
class Direct3DFixture {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HWND window = nullptr;
  Bitmap* frame = nullptr;  // the last grab

  bool Start(const char* driverName) {
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    return system->Create(driverName, nullptr, false);
  }

  void Stop() {
    if (frame) Discard(frame);
    if (display) oInstance_DecRef(display);
    oInstance_DecRef(system);
    if (window) DestroyWindow(window);
  }

  // Created and sized; false when either step fails.
  bool Open(int width, int height) {
    window = MakeWindow(width, height);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    return display->Create(system, window) && display->Resize(width, height);
  }

  Surface* WholeSurface() { return display->GetSurface(0, 0, nullptr); }

  // The whole back buffer, read while the display is locked.
  bool GrabFrame() {
    if (!frame) frame = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
    return display->Grab(frame, 0, 0, display->width, display->height);
  }

  // 0xRRGGBB of the last grab.
  uint Pixel(int x, int y) const {
    return reinterpret_cast<const uint*>(frame->picture)[y * frame->stride + x] & 0xFFFFFF;
  }
};

// Texture sides are powers of two up to 512 and a mipmapped texture has
// every level down to 1 x 1, however large the bitmap: as read from the
// texture itself (`Texture` and `Description` of the driver's version).
template <typename Texture, typename Description>
void ExpectTextureSizesAndLevels(DisplaySystem* system) {
  const struct {
    int width, height;
    bool mipMaps;
    UINT textureWidth, textureHeight, levels;
  } cases[] = {
      {600, 300, true, 512, 512, 10}, {600, 300, false, 512, 512, 1}, {2000, 1, true, 512, 1, 10},
      {1, 1, true, 1, 1, 1},          {5, 9, true, 8, 16, 5},        {3, 2, false, 4, 2, 1},
  };
  ASSERT_TRUE(system->Lock());
  for (const auto& sizes : cases) {
    Bitmap* bitmap = MakeBitmap(sizes.width, sizes.height,
                                std::vector<uint>(size_t(sizes.width) * sizes.height, green));
    ASSERT_TRUE(sizes.mipMaps ? bitmap->MakeMipMaps(system) : bitmap->MakeDD(system))
        << sizes.width << " x " << sizes.height << " " << TakeLog();
    auto* texture = reinterpret_cast<Texture*>(bitmap->picture);
    Description level0 = {}, last = {};
    texture->GetLevelDesc(0, &level0);
    texture->GetLevelDesc(texture->GetLevelCount() - 1, &last);
    EXPECT_EQ(level0.Width, sizes.textureWidth) << sizes.width << " x " << sizes.height;
    EXPECT_EQ(level0.Height, sizes.textureHeight) << sizes.width << " x " << sizes.height;
    EXPECT_EQ(texture->GetLevelCount(), sizes.levels) << sizes.width << " x " << sizes.height;
    if (sizes.mipMaps) {
      EXPECT_EQ(last.Width + last.Height, 2u) << sizes.width << " x " << sizes.height;
    }
    EXPECT_EQ(bitmap->width, sizes.width);
    Discard(bitmap);
  }
  system->Unlock();
}

// A device whose reset failed is lost: the display's lock and presentation
// fail and say so, and nothing crashes on the way down. `reset` makes the
// reset fail on the record's device.
template <typename Record, typename Reset>
void ExpectLostDeviceFails(DisplaySystem* system, Display* display, Reset reset) {
  ASSERT_TRUE(display->Lock(true)) << TakeLog();
  display->Unlock();
  Record* record = static_cast<Record*>(system->driverData);
  reset(record);
  EXPECT_FALSE(display->Lock(true));
  display->Unlock();
  EXPECT_NE(TakeLog().find("device is lost"), std::string::npos);
  display->Update(nullptr);
  display->Resize(24, 24);
  Surface* surface = display->GetSurface(0, 0, nullptr);
  if (surface) oInstance_DecRef(surface);
}

}  // namespace ovrin::test
