// The graphics core registered over the recording test driver: bitmaps,
// displays, display systems and surfaces, a display system on the
// "Recording" driver, and the recording driver standing in for the software
// driver wherever the core falls back on it.
//
//   class MyTest : public ovrin::test::GraphicsCoreFixture {};
//   TEST_F(MyTest, Something) {
//     Display* display = NewDisplay(100, 50);
//     ...
//   }
//
// A test replaces one operation of the driver with Override("GetSurface", body).
#pragma once

#include <string>
#include <vector>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "tests/support/recording_driver.h"
#include "tests/support/runtime_fixture.h"

namespace ovrin::test {

// The pixels of a 32-bit bitmap row by row, without the row padding.
inline std::vector<uint> Pixels888(const gfx::Bitmap* bitmap) {
  std::vector<uint> pixels;
  const uint* words = reinterpret_cast<const uint*>(bitmap->picture);
  for (int y = 0; y < bitmap->height; y++)
    for (int x = 0; x < bitmap->width; x++) pixels.push_back(words[y * bitmap->stride + x]);
  return pixels;
}

// One 5 x 3 icon on a clear ground, black at (1,0) and (0,1), white at (3,0),
// (4,1) and (2,2), as its greyed image (dark bodies 0x808080, light ones
// 0xD4D0C8, white highlights below and right of dark pixels) and as its
// highlight image alone, row by row.
inline const std::vector<uint> greyedIcon = {
    0,          0xFF808080, 0,          0xFFD4D0C8, 0,           //
    0xFF808080, 0,          0xFFFFFFFF, 0,          0xFFD4D0C8,  //
    0,          0xFFFFFFFF, 0xFFD4D0C8, 0,          0};
inline const std::vector<uint> iconHighlights = {
    0, 0,          0,          0, 0,  //
    0, 0,          0xFFFFFFFF, 0, 0,  //
    0, 0xFFFFFFFF, 0,          0, 0};

class GraphicsCoreFixture : public RuntimeFixture {
 protected:
  com::Class* driver = nullptr;
  gfx::DisplaySystem* system = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Bitmap(module);
    RegisterModule_Display(module);
    RegisterModule_DisplaySystem(module);
    RegisterModule_Surface(module);
    driver = RegisterRecordingDriver(module);
    gfx::defaultDisplayDriver = driver;
    system = static_cast<gfx::DisplaySystem*>(com::oInstance_New(gfx::class_DisplaySystem));
    system->Create("Recording", nullptr, false);
    recording.Clear();
  }

  void TearDown() override {
    com::oInstance_Delete(system);
    UnregisterModule_Surface(module);
    UnregisterModule_DisplaySystem(module);
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    UnregisterModule_Bitmap(module);
    RuntimeFixture::TearDown();
  }

  template <typename Function>
  void Override(const char* operation, Function body) {
    com::oClass_AddMethod(driver, operation, nullptr, com::FunctionAddress(body),
                          com::publicAccess);
  }

  // A display created on the recording system, with the size a driver
  // would have given it.
  gfx::Display* NewDisplay(int width, int height) {
    auto* display = static_cast<gfx::Display*>(com::oInstance_New(gfx::class_Display));
    display->Create(system, nullptr);
    display->width = width;
    display->height = height;
    recording.Clear();
    return display;
  }

  static std::vector<std::string> Operations() {
    std::vector<std::string> names;
    for (const auto& call : recording.calls) names.push_back(call.operation);
    return names;
  }
};

}  // namespace ovrin::test
