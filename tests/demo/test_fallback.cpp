// The demonstration when its window cannot be made on the driver it asks
// for: the failure is logged and the window comes up on GDI instead, so the
// program never ends quietly without a window.
#include "demo/Spheres.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/registration.h"
#include "gfx/Display.h"
#include "gui/GuiApplication.h"
#include "gui/Skin.h"
#include "sys/System.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;

namespace {

// Set once the demonstration's loop has ended.
volatile LONG loopEnded = 0;

// Closes the demonstration's window through the platform, as the user would,
// once it is on the screen. It asks again until the loop has ended: the first
// window it finds may be the one made for OpenGL, which the fallback destroys
// before it ever sees the request.
DWORD WINAPI CloseTheWindowOnceShown(void*) {
  bool asked = false;
  for (int waited = 0; waited < 60000 && !loopEnded; waited += 20) {
    HWND window = FindWindowW(L"OVRIN Application", L"Cube");
    if (window && IsWindowVisible(window)) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      asked = true;
      Sleep(180);
      waited += 180;
    }
    Sleep(20);
  }
  return asked && loopEnded ? 0 : 1;
}

TEST(Fallback, AWindowThatCannotBeMadeOnItsDriverComesUpOnGdi) {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  sys::SetLoggingMode(sys::buffer, nullptr);
  gui::DeclareSkin("FallbackTestSkin", "Test", gui::SkinMode::graphics, gui::SkinBodies{}, app);
  demo::RegisterDemonstration(app);
  oInstance_Evolve(reinterpret_cast<Instance**>(&app), oSystem_FindClass(app, "MyApp"));
  ASSERT_STREQ(gui::guiApp->driverName, "OpenGL");
  // OpenGL's display system is up; from now on it can make no display, as
  // when the window's pixel format is refused.
  gfx::DisplayDriverBodies failing;
  failing.CreateDisplay = [](gfx::Display*) { return false; };
  ClassRegistration{gfx::GetDisplayDriver("OpenGL")}.Fill(failing);
  demo::CreateDemonstrationInstances();

  HANDLE closer = CreateThread(nullptr, 0, CloseTheWindowOnceShown, nullptr, 0, nullptr);
  EXPECT_TRUE(demo::RunDemonstration(app));
  InterlockedExchange(&loopEnded, 1);
  EXPECT_EQ(WaitForSingleObject(closer, 60000), WAIT_OBJECT_0);
  DWORD closed = 1;
  GetExitCodeThread(closer, &closed);
  CloseHandle(closer);
  EXPECT_EQ(closed, 0u);  // the window was shown, and closing it ended the loop
  EXPECT_STREQ(gui::guiApp->driverName, "GDI");
  ASSERT_NE(sys::systemState.errorBuffer, nullptr);
  EXPECT_NE(strstr(sys::systemState.errorBuffer,
                   "The window could not be created with the OpenGL driver; falling back to GDI."),
            nullptr)
      << sys::systemState.errorBuffer;

  demo::DestroyDemonstrationInstances();
  oInstance_DecRef(app);
}

}  // namespace
