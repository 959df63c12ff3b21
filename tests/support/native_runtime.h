// The whole runtime loaded for a test program whose windows are real native
// windows on the X display ("GDI" under the Win32 interface), and the
// platform's input pass run until a condition holds, for tests that drive
// those windows with real pointer and key input (xdotool):
//
//   ::testing::Environment* const runtime =
//       ::testing::AddGlobalTestEnvironment(new ovrin::test::NativeRuntime);
//   ASSERT_TRUE(ovrin::test::PumpUntil([&] { return window->scroll.y > 0; }));
#pragma once

#include <gtest/gtest.h>

#include "com/instance.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "sys/System.h"
#include "sys/Time.h"

#include <windows.h>

namespace ovrin::test {

class NativeRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    app = com::__ovrin_COM_Initialize(true, 0, nullptr);
    com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                            com::UnloadModule_ovrin);
    sys::SetLoggingMode(sys::buffer, nullptr);
    gui = static_cast<gui::GuiApplication*>(com::oInstance_New(gui::class_GuiApplication));
    com::oInstance_IncRef(gui);
    gui->isGUIApp = true;
    gui->SetDriver("GDI");
  }
  void TearDown() override {
    com::oInstance_DecRef(gui);
    com::oInstance_DecRef(app);
  }

  com::Application* app = nullptr;
  gui::GuiApplication* gui = nullptr;
};

// Runs the platform's input pass until `done` or two seconds have gone by.
template <typename Done>
bool PumpUntil(Done done) {
  double end = sys::GetTime() + 2.0;
  while (!done()) {
    if (sys::GetTime() > end) return false;
    gui::interface_ProcessInput.OfClass(gui::guiApp->interfaceDriver, true);
    Sleep(5);
  }
  return true;
}

inline void Pump(int milliseconds) {
  double end = sys::GetTime() + milliseconds / 1000.0;
  PumpUntil([end] { return sys::GetTime() > end; });
}

}  // namespace ovrin::test
