// What the window-driver tests (GDI, DirectDraw, console, cross-driver)
// share: the runtime module loaded once for the whole program, as the
// program does; the log taken back; real windows on the X display.
#pragma once

#include <gtest/gtest.h>

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include <string>

#include "com/instance.h"
#include "gfx/Surface.h"
#include "tests/support/shown_window.h"

namespace ovrin::test {

class WindowDriverRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    app = com::__ovrin_COM_Initialize(true, 0, nullptr);
    com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                            com::UnloadModule_ovrin);
    sys::SetLoggingMode(sys::buffer, nullptr);
  }
  void TearDown() override { com::oInstance_DecRef(app); }

 private:
  com::Application* app = nullptr;
};

inline const auto* const windowDriverRuntime =
    ::testing::AddGlobalTestEnvironment(new WindowDriverRuntime);

// What the runtime logged since the last call.
inline std::string TakeLog() {
  std::string text = sys::systemState.errorBuffer ? sys::systemState.errorBuffer : "";
  if (sys::systemState.errorBuffer) sys::systemState.errorBuffer[0] = 0;
  return text;
}

// A shown popup window with nothing of its own drawn in it.
inline HWND MakeWindow(int x, int y, int width, int height, DWORD extendedStyle = 0) {
  HWND window = CreateWindowExA(extendedStyle, "static", nullptr, WS_POPUP, x, y, width, height,
                                nullptr, nullptr, nullptr, nullptr);
  ShowUnactivated(window);
  return window;
}

inline uint Rgb(uint pixel) { return pixel & 0xFFFFFF; }

// A red area, a green line and a blue rectangle on black, for a surface of
// 64 x 48 pixels or less.
inline void DrawShapeScene(gfx::Surface* s) {
  s->SetBackground(gfx::ColorAlpha{0xFF000000});
  s->Clear(gfx::colorBuffer);
  s->SetBackground(gfx::ColorAlpha{0xFFFF0000});
  s->Area(4, 4, 19, 13);
  s->SetForeground(gfx::ColorAlpha{0xFF00FF00});
  s->DrawLine(0, 30, 63, 30);
  s->SetForeground(gfx::ColorAlpha{0xFF0000FF});
  s->Rectangle(30, 2, 40, 12);
}

// Where the shape scene shows what, 0xRRGGBB.
struct ScenePoint {
  int x, y;
  uint rgb;
};

inline const ScenePoint shapeScenePoints[] = {
    {4, 4, 0xFF0000},  {19, 13, 0xFF0000}, {20, 13, 0},        {0, 30, 0x00FF00},
    {63, 30, 0x00FF00}, {30, 2, 0x0000FF}, {35, 12, 0x0000FF}, {35, 7, 0}, {50, 40, 0}};

}  // namespace ovrin::test
