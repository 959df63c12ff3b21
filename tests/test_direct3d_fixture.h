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
  HWND window = CreateWindowExA(0, "static", nullptr, WS_POPUP | WS_VISIBLE, 20, 30, width, height,
                                nullptr, nullptr, nullptr, nullptr);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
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

}  // namespace ovrin::test
