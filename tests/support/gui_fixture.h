// The windowing core's files registered into a test runtime, with the
// graphics core's own bitmap and display classes over the recording display
// driver "Recording", the recording platform interface (which lists that
// driver), one graphics skin "Test" and a window class whose events are
// logged by caption:
//
//   class MyTest : public ovrin::test::GuiFixture {};
//   TEST_F(MyTest, Something) {
//     StartGui();                        // guiApp on the "Recording" interface
//     Window* window = NewWindow("main");
//     ASSERT_TRUE(window->Create());
//     EXPECT_EQ(events[0], "main.OnCreate");
//   }
#pragma once

#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "gui/Cursor.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Timer.h"
#include "gui/Window.h"
#include "sys/FileMonitor.h"
#include "sys/List.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "sys/Thread.h"
#include "tests/support/recording_driver.h"
#include "tests/support/recording_interface.h"
#include "tests/support/runtime_fixture.h"

namespace ovrin::test {

using namespace ovrin::gui;

inline std::vector<std::string> events;

namespace gui_detail {

inline std::string NameOf(const Window* window) {
  return window && window->text ? window->text : "?";
}

inline void Log(const Window* window, const char* event) {
  events.push_back(NameOf(window) + "." + event);
}

inline bool closeAnswer = true;

inline bool OnCreate(Window* w) { return Log(w, "OnCreate"), true; }
inline bool OnPostCreate(Window* w) { return Log(w, "OnPostCreate"), true; }
inline void OnApplyGraphics(Window* w) { Log(w, "OnApplyGraphics"); }
inline bool OnLoadGraphics(Window* w) { return Log(w, "OnLoadGraphics"), true; }
inline void OnUnloadGraphics(Window* w) { Log(w, "OnUnloadGraphics"); }
inline void OnDestroy(Window* w) { Log(w, "OnDestroy"); }
inline void OnDestroyed(Window* w) { Log(w, "OnDestroyed"); }
inline bool OnClose(Window* w, bool) { return Log(w, "OnClose"), closeAnswer; }
inline bool OnActivate(Window* w, bool active, Window*, bool32*, bool) {
  return Log(w, active ? "OnActivate(true)" : "OnActivate(false)"), true;
}
inline void NotifyDestroyed(Window* master, Window* window, DialogResult result) {
  events.push_back(NameOf(master) + ".NotifyDestroyed(" + NameOf(window) + "," +
                   std::to_string(result) + ")");
}

}  // namespace gui_detail

class GuiFixture : public RuntimeFixture {
 protected:
  GuiApplication* gui = nullptr;
  Class* testWindow = nullptr;
  Class* testSkin = nullptr;
  Class* recordingInterface = nullptr;
  std::vector<Window*> held;
  sys::Mutex memoryLock;
  // Set by a fixture's constructor: the graphics core's surface class and
  // the software driver "LFB" as well, for tests that paint and read the
  // pixels back.
  bool realGraphics = false;
  // Set by a fixture's constructor: the Button and ScrollBar controls as
  // well, registered before the window core as in the runtime module, whose
  // load resolves every import once all files have registered.
  bool controls = false;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // A window with a file name starts the monitors' polling thread, which
    // allocates while the test does, as in a loaded runtime.
    sys::Mutex::Construct(&memoryLock);
    memoryMutex = &memoryLock;
    events.clear();
    gui_detail::closeAnswer = true;
    platform.Clear();
    recording.Clear();
    if (controls) CollectImports();
    RegisterModule_dataTypes(module);
    RegisterModule_List(module);
    RegisterModule_Mutex(module);
    RegisterModule_Semaphore(module);
    RegisterModule_FileMonitor(module);
    RegisterModule_Thread(module);
    RegisterModule_Bitmap(module);
    RegisterModule_Display(module);
    RegisterModule_DisplaySystem(module);
    if (realGraphics) {
      RegisterModule_Surface(module);
      RegisterModule_LFBDisplayDriver(module);
      gfx::defaultDisplayDriver = gfx::drivers::class_LFBDisplayDriver;
    }
    RegisterModule_Interface(module);
    RegisterModule_Cursor(module);
    RegisterModule_Skin(module);
    RegisterModule_Timer(module);
    RegisterModule_Extent(module);
    if (controls) {
      RegisterModule_Button(module);
      RegisterModule_ScrollBar(module);
    }
    RegisterModule_Window(module);
    RegisterModule_GuiApplication(module);
    if (controls) ResolveCollectedImports(module);
    RegisterRecordingDriver(module);
    recordingInterface = RegisterRecordingInterface(module);
    testSkin = DeclareSkin("TestSkin", "Test", SkinMode::graphics, SkinBodies{}, module).cls;
    RegisterTestWindow();
  }

  void TearDown() override {
    for (Window* window : held) oInstance_DecRef(window);
    held.clear();
    if (gui) oInstance_DecRef(gui);
    gui = nullptr;
    for (const char* driver : {"Recording", "LFB"}) {
      if (gfx::DisplaySystem* system = gfx::GetDisplaySystem(driver)) {
        oClass_SetProperty(gfx::GetDisplayDriver(driver), "displaySystem", 0);
        oInstance_DecRef(system);
      }
    }
    UnregisterModule_GuiApplication(module);
    UnregisterModule_Window(module);
    if (controls) {
      UnregisterModule_ScrollBar(module);
      UnregisterModule_Button(module);
    }
    UnregisterModule_Extent(module);
    UnregisterModule_Timer(module);
    UnregisterModule_Skin(module);
    UnregisterModule_Cursor(module);
    UnregisterModule_Interface(module);
    if (realGraphics) {
      UnregisterModule_LFBDisplayDriver(module);
      UnregisterModule_Surface(module);
    }
    UnregisterModule_DisplaySystem(module);
    if (realGraphics) DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    UnregisterModule_Bitmap(module);
    UnregisterModule_Thread(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
    memoryMutex = nullptr;
    sys::Mutex::Destruct(&memoryLock);
  }

  // The application object, its one-time set-up done and the "Recording"
  // interface chosen.
  void StartGui() {
    gui = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
    ASSERT_NE(gui, nullptr);
    oInstance_IncRef(gui);
    gui->isGUIApp = true;
    gui->SetDriver("Recording");
    ASSERT_NE(gui->interfaceDriver, nullptr);
  }

  // The driver operations recorded since `recording` was last cleared, each
  // as its name and number arguments: "DisplaySize 400,400".
  static std::vector<std::string> DriverCalls() {
    std::vector<std::string> calls;
    for (const RecordedCall& call : recording.calls) {
      std::string text = call.operation;
      for (size_t i = 0; i < call.values.size(); i++)
        text += (i ? "," : " ") + std::to_string(call.values[i]);
      calls.push_back(text);
    }
    return calls;
  }

  // A logging window, held by the fixture; its caption names it in `events`.
  Window* NewWindow(const char* name, Window* parent = nullptr) {
    Window* window = static_cast<Window*>(oInstance_New(testWindow));
    oInstance_IncRef(window);
    held.push_back(window);
    window->SetTextProperty(name);
    if (parent) window->SetParent(parent);
    return window;
  }

 private:
  void RegisterTestWindow() {
    using namespace gui_detail;
    testWindow = DeclareInterface(nullptr, "TestWindow", "ovrin::gui::Window", module).cls;
    WindowBodies bodies;
    bodies.OnCreate = OnCreate;
    bodies.OnPostCreate = OnPostCreate;
    bodies.OnApplyGraphics = OnApplyGraphics;
    bodies.OnLoadGraphics = OnLoadGraphics;
    bodies.OnUnloadGraphics = OnUnloadGraphics;
    bodies.OnDestroy = OnDestroy;
    bodies.OnDestroyed = OnDestroyed;
    bodies.OnClose = OnClose;
    bodies.OnActivate = OnActivate;
    bodies.NotifyDestroyed = NotifyDestroyed;
    ClassRegistration{testWindow}.Fill(bodies);
  }
};

}  // namespace ovrin::test
