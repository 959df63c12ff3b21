// The demonstration's module as the entry routine brings it up: its classes
// registered, the application evolved into its own class, its globals, and
// its window answering the pointer, the wheel and Escape.
#include "demo/Spheres.h"

#include <gtest/gtest.h>

#include <cmath>

#include "com/registration.h"
#include "demo/Scene.h"
#include "gfx3D/Camera.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "sys/Semaphore.h"
#include "sys/System.h"

#include <windows.h>

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// Converts degrees to radians, so the expected spin rates can be written in degrees.
constexpr double degree = 3.141592653589793 / 180;

// Google Test sets this up once, before the first test, so the tests share one application and one
// window. Each test has to set the state it depends on.
class Demonstration : public ::testing::Environment {
 public:
  void SetUp() override {
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
    // A graphics skin, so that the application's switch to its driver succeeds.
    DeclareSkin("DemoTestSkin", "Test", SkinMode::graphics, SkinBodies{}, app);
    // The order matters: MyApp has a base from the "ovrin" module, so that is loaded first, and
    // the class must be registered before the application can evolve into it.
    demo::RegisterDemonstration(app);
    oInstance_Evolve(reinterpret_cast<Instance**>(&app), oSystem_FindClass(app, "MyApp"));
    demo::CreateDemonstrationInstances();
  }
  void TearDown() override {
    // The instances go first, while the application that they were created under still exists.
    demo::DestroyDemonstrationInstances();
    oInstance_DecRef(app);
  }
  Application* app = nullptr;
};

// Initialised before main runs, which registers the environment in time. Google Test owns the
// object and deletes it.
Demonstration* const demonstration =
    static_cast<Demonstration*>(::testing::AddGlobalTestEnvironment(new Demonstration));

TEST(Demonstration, ItsClassesAndDefinesArePrivateToItsModule) {
  Module* module = demonstration->app;
  struct Case {
    const char* name;
    const char* base;
  };
  const Case classes[] = {{"MyApp", "ovrin::gui::GuiApplication"},
                          {"Lumidots", "ovrin::gfx3D::Object"},
                          {"Test3D", "ovrin::gui::Window"}};
  for (const Case& c : classes) {
    Class* cls = oSystem_FindClass(module, c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(cls->base, oSystem_FindClass(module, c.base)) << c.name;
    EXPECT_EQ(oSystem_FindClass(runtimeModule, c.name), nullptr) << c.name;  // private
  }
  ASSERT_NE(oSystem_FindDefine(module, "numSpheres"), nullptr);
  // A define keeps its value as text, suffix included, so it is compared as a string.
  EXPECT_STREQ(oSystem_FindDefine(module, "spacing")->value, "0.75f");
}

TEST(Demonstration, TheEvolvedApplicationIsTheGuiApplicationOnOpenGL) {
  EXPECT_EQ(static_cast<Instance*>(guiApp), static_cast<Instance*>(demonstration->app));
  EXPECT_STREQ(guiApp->driverName, "OpenGL");
  EXPECT_STREQ(GetInterfaceData(guiApp->interfaceDriver)->name, "Win32");
  // The periodic wake-up runs at 14 ms.
  HANDLE wake = static_cast<HANDLE>(sys::systemState.eventSemaphore->handle);
  // Uses up a wake-up that may already be pending, so that timing starts close to a fresh one; the
  // result does not matter.
  WaitForSingleObject(wake, 100);
  DWORD start = GetTickCount();
  // Twenty periods of 14 ms are about 280 ms. The bounds of 200 and 600 below leave room for the
  // coarse tick count and a busy machine.
  for (int i = 0; i < 20; i++) ASSERT_EQ(WaitForSingleObject(wake, 200), WAIT_OBJECT_0);
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GT(elapsed, 200u);
  EXPECT_LT(elapsed, 600u);
}

TEST(Demonstration, TheWindowIsABorderlessAlphaSquareOnTop) {
  demo::Test3D* window = demo::test3D;
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->text, "Cube");
  EXPECT_EQ(window->clientSize.w, 400);
  EXPECT_EQ(window->clientSize.h, 400);
  EXPECT_TRUE(window->style.Has(WindowBits::stayOnTop));
  EXPECT_EQ(window->GetBorderStyle(), 0);
  EXPECT_TRUE(window->alphaBlend);
  EXPECT_TRUE(window->moveable);
  EXPECT_EQ(window->background.value, 0u);  // black, fully transparent
  ASSERT_NE(window->scene, nullptr);
  EXPECT_EQ(demo::camera->position.z, -520);
  EXPECT_TRUE(demo::lightObject->flags.light);
}

TEST(Demonstration, ADragSpinsTheGroupAndTheSpinDiesAway) {
  demo::Test3D* window = demo::test3D;
  // The window is shared between tests, so leftover spin is cleared first.
  window->yawRate = window->pitchRate = 0;
  // The first step has no previous one: no time, no turn.
  gfx3D::Quaternion before = window->scene->transform.orientation;
  demo::SpinStep(window);
  EXPECT_EQ(window->scene->transform.orientation.w, before.w);

  window_OnMouseMove(window, 50, 50, 0);  // no button: no spin
  EXPECT_EQ(window->yawRate, 0);
  window_OnLeftButtonDown(window, 100, 100, 0);
  EXPECT_TRUE(window->dragging);
  window_OnMouseMove(window, 110, 100, 0);  // 10 pixels right
  // Moves add to the rates: 10 pixels right gave 40 degrees of yaw, 4 for each pixel, and this one
  // has no sideways part, so yaw stays while 5 pixels up give 20 of pitch.
  window_OnMouseMove(window, 110, 95, 0);   // 5 up
  window_OnLeftButtonUp(window, 110, 95, 0);
  EXPECT_FALSE(window->dragging);
  EXPECT_NEAR(window->yawRate, 40 * degree, 1e-12);
  EXPECT_NEAR(window->pitchRate, 20 * degree, 1e-12);
  window_OnMouseMove(window, 300, 300, 0);  // released: nothing more
  EXPECT_NEAR(window->yawRate, 40 * degree, 1e-12);

  // Each step turns the group and takes a share of both rates, never more.
  for (int i = 0; i < 5; i++) {
    double yaw = window->yawRate, pitch = window->pitchRate;
    // Lets time pass between steps, since both the turn and the slowing depend on it.
    Sleep(20);
    demo::SpinStep(window);
    EXPECT_LT(window->yawRate, yaw);
    EXPECT_GT(window->yawRate, 0);
    EXPECT_LT(window->pitchRate, pitch);
    EXPECT_GT(window->pitchRate, 0);
  }
  // An orientation without any turn has w equal to 1, so a smaller value shows that the group has
  // rotated.
  EXPECT_LT(window->scene->transform.orientation.w, 1);
  window->yawRate = window->pitchRate = 0;
}

TEST(Demonstration, TheWheelSizesAboutTheCentreAndOnlyPlainEscapeCloses) {
  demo::Test3D* window = demo::test3D;
  ASSERT_TRUE(window->Create());
  struct Case {
    uint key;
    int side, x, y;  // from 400 x 400 at (300, 200)
  };
  // The centre stays put. Growing by a tenth gives 440, and half of the 40 extra pixels moves the
  // corner from 300 to 280. Shrinking divides by 1.1, 363 in whole pixels, and the 37 lost move
  // the corner in by 19.
  const Case cases[] = {
      {259, 440, 280, 180},
      {260, 363, 319, 219},
      {259 | 0x10000, 400, 300, 200},  // with Shift: only a repaint
      {260 | 0x40000, 400, 300, 200},
      {57, 400, 300, 200},             // any other key: only a repaint
  };
  for (const Case& c : cases) {
    const sys::Point at{300, 200};
    const sys::Size side{400, 400};
    // Each case starts from the same square, because the one before may have resized it. Clearing
    // `dirty` as well ties the repaint to this key.
    window->SetPosition(&at);
    window->SetSize(&side);
    window->dirty = false;
    window_OnKeyHit(window, c.key, 0);
    EXPECT_EQ(window->size.w, c.side) << c.key;
    EXPECT_EQ(window->size.h, c.side) << c.key;
    EXPECT_EQ(window->position.x, c.x) << c.key;
    EXPECT_EQ(window->position.y, c.y) << c.key;
    EXPECT_TRUE(window->dirty) << c.key;
  }
  // The character is 27 in both calls, so only the modifier bit in the key keeps this one from
  // closing the window.
  window_OnKeyDown(window, 1 | 0x10000, 27);  // Shift+Escape
  EXPECT_TRUE(window->created);
  window_OnKeyDown(window, 1, 27);
  EXPECT_FALSE(window->created);
}

}  // namespace
