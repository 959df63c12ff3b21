// The whole runtime loaded once for a test program, with a GUI application
// on the real "Win32" platform interface (the "GDI" driver), and the
// platform's input pass run while a test waits for what real input does:
//
//   ::testing::Environment* const runtime =
//       ::testing::AddGlobalTestEnvironment(new ovrin::test::Win32Runtime);
//   EXPECT_TRUE(ovrin::test::PumpUntil([&] { return window->active != 0; }));
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "com/instance.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "sys/System.h"
#include "sys/Time.h"

namespace ovrin::test {

class Win32Runtime : public ::testing::Environment {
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
