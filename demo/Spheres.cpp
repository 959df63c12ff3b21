/*
 * Runs a window in which a group of spheres spins under the mouse. RegisterDemonstration must come
 * first, then CreateDemonstrationInstances, because the instances need the registered classes and
 * the resolved imports; RunDemonstration then enters the application's main loop. Mouse handlers
 * only add to the window's yaw and pitch rates, while SpinStep, called from the application's
 * cycle, turns the scene by them and lets them decay. Redrawing places the pointer's light and
 * draws the scene with the global camera and lights.
 */
#include "demo/Spheres.h"

#include "com/registration.h"
#include "demo/Scene.h"
#include "demo/Spin.h"
#include "gfx/Display.h"
#include "gfx/Surface.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Object.h"
#include "gui/WindowLayout.h"
#include "sys/Time.h"
#include "sys/System.h"

using namespace ovrin;
using com::Class;
using com::Module;
using com::Property;
using gui::Window;
using gui::guiApp;

namespace demo {

Test3D* test3D;
gfx3D::Camera* camera;
gfx3D::Object* lightObject;

Class* class_MyApp;

namespace {

Class* class_Test3D;

// These stay null until the imports are resolved, and the constructors below set properties
// through them, so no instance may be created before that.
Property* property_driver;
Property* property_timerResolution;
Property* property_text;
Property* property_background;
Property* property_borderStyle;
Property* property_moveable;
Property* property_clientSize;
Property* property_stayOnTop;
Property* property_opacity;
Property* property_alphaBlend;
com::VirtualSlot<void(com::Application*)> application_Main;

// What the demonstration reaches in the runtime, found once its classes are registered.
const com::ImportDecl demonstrationImports[] = {
    com::ImportProperty(&property_driver, "ovrin::gui::GuiApplication", "driver"),
    com::ImportProperty(&property_timerResolution, "ovrin::gui::GuiApplication",
                        "timerResolution"),
    com::ImportProperty(&property_text, "ovrin::gui::Window", "text"),
    com::ImportProperty(&property_background, "ovrin::gui::Window", "background"),
    com::ImportProperty(&property_borderStyle, "ovrin::gui::Window", "borderStyle"),
    com::ImportProperty(&property_moveable, "ovrin::gui::Window", "moveable"),
    com::ImportProperty(&property_clientSize, "ovrin::gui::Window", "clientSize"),
    com::ImportProperty(&property_stayOnTop, "ovrin::gui::Window", "stayOnTop"),
    com::ImportProperty(&property_opacity, "ovrin::gui::Window", "opacity"),
    com::ImportProperty(&property_alphaBlend, "ovrin::gui::Window", "alphaBlend"),
    com::ImportSlot(&application_Main, "ovrin::com::Application", "Main"),
};

constexpr uint keyEscape = 1;
constexpr uint keyWheelUp = 259;
constexpr uint keyWheelDown = 260;
constexpr int windowSide = 400;
constexpr const char* fallBackDriver = "GDI";
// Stored as a double just below 0.015, which the Win32 timer truncates to 14 ms.
constexpr double wakePeriod = 0.015;

// Time of the previous SpinStep, zero before the first one.
double lastCycle;
gfx::Light frontLight;

Test3D* AsTest3D(Window* window) { return static_cast<Test3D*>(window); }

// Gives null while the window has no root window, and callers check for that.
gfx::Display* DisplayOf(const Window* window) {
  return window->rootWindow ? window->rootWindow->display : nullptr;
}

// ---- MyApp ----

bool MyApp_Cycle(gui::GuiApplication*, bool) { return SpinStep(test3D); }

// ---- Test3D ----

void Test3D_OnResize(Window*, int width, int height) { camera->Setup(width, height, nullptr); }

// Set by the first graphics load and never cleared. RunDemonstration reads it after the main loop
// has ended to tell a window that was closed from one that never appeared.
bool windowCameUp;

bool Test3D_OnLoadGraphics(Window* window) {
  // Set even when there is no display, since reaching this handler is what counts as coming up.
  windowCameUp = true;
  if (gfx::Display* display = DisplayOf(window)) LoadScene(AsTest3D(window)->scene, display->displaySystem);
  return true;
}

void Test3D_OnUnloadGraphics(Window* window) {
  gfx::Display* display = DisplayOf(window);
  // Without a display the spheres still drop their materials, so a later load gives them new ones.
  AsTest3D(window)->scene->ReleaseMaterials(display ? display->displaySystem : nullptr);
}

// Asks for the pointer's position at each redraw instead of relying on move events, so the light
// follows without a drag. In a 400 x 400 client area a pointer at (200, 200) puts it straight in
// front of the origin.
void PlacePointerLight(Window* window) {
  int x = 0, y = 0;
  window->GetMousePosition(&x, &y);
  gfx3D::Vector3D at = PointerLightPosition(x, y, window->clientSize.w, window->clientSize.h);
  gfx3D::Transform transform = lightObject->transform;
  transform.position = at;
  lightObject->SetTransform(transform);
  // The light record carries its own direction, here the vector from the origin to the light, and
  // it is this record that the redraw passes to SetLight.
  lightObject->light.direction = at;
}

void Test3D_OnRedraw(Window* window, gfx::Surface* surface) {
  surface->Clear(gfx::colorAndDepth);
  // The camera and the pointer's light are brought up to date before either is handed to the
  // display.
  camera->Update();
  PlacePointerLight(window);
  gfx::Display* display = DisplayOf(window);
  if (!display) return;
  gfx::SetCamera(display, surface, camera);
  gfx::SetLight(display, 0, &frontLight);
  gfx::SetLight(display, 1, &lightObject->light);
  display->SetFogDensity(0);
  gfx::DrawObject(display, AsTest3D(window)->scene);
  // Ends the use of the camera begun above; the return for a missing display comes before that, so
  // the two calls stay paired.
  gfx::SetCamera(display, surface, nullptr);
}

bool Test3D_OnLeftButtonDown(Window* window, int x, int y, uint) {
  Test3D* self = AsTest3D(window);
  self->lastMoveTime = sys::GetTime();
  // Keeps mouse moves coming to this window when the pointer leaves it during a drag.
  window->Capture();
  self->dragging = true;
  // The first move is measured from the point of the press, so the scene doesn't jump.
  self->lastX = x;
  self->lastY = y;
  return true;
}

bool Test3D_OnLeftButtonUp(Window* window, int, int, uint) {
  Test3D* self = AsTest3D(window);
  // A release without a drag must not give up a capture this window didn't take. The rates are
  // left alone, so the scene spins on after the button is let go.
  if (self->dragging) {
    window->ReleaseCapture();
    self->dragging = false;
  }
  return true;
}

bool Test3D_OnMouseMove(Window* window, int x, int y, uint) {
  Test3D* self = AsTest3D(window);
  if (!self->dragging) return true;
  // Rates add up over a drag. A move from (100, 80) to (112, 90) adds DragRate(12) to yaw and
  // DragRate(-10) to pitch; y is subtracted the other way round because it grows downwards.
  self->yawRate += DragRate(x - self->lastX);
  self->pitchRate += DragRate(self->lastY - y);
  // Without this the same distance would be counted again at the next move.
  self->lastX = x;
  self->lastY = y;
  self->lastMoveTime = sys::GetTime();
  return true;
}

bool Test3D_OnKeyHit(Window* window, uint key, com::unichar) {
  if (key == keyWheelUp || key == keyWheelDown) {
    // The new side comes from the width alone; the height only helps to place the square. Other
    // keys skip this and just ask for a redraw.
    int side = WheelSide(window->size.w, key == keyWheelUp);
    sys::Point at = CentredSquare(window->position.x, window->position.y, window->size.w,
                                  window->size.h, side);
    gui::Move(window, at.x, at.y, side, side);
  }
  window->Update(nullptr);
  return true;
}

bool Test3D_OnKeyDown(Window* window, uint key, com::unichar) {
  if (key == keyEscape) window->Destroy(0);
  return true;
}

}  // namespace

bool WindowCameUp() { return windowCameUp; }

bool RunDemonstration(com::Application* application) {
  // Returns when the application has finished, so a window that came up has been used and closed
  // by the next line.
  application_Main(application);
  if (windowCameUp) return true;
  sys::Logf("The window could not be created with the %s driver; falling back to %s.\n",
            guiApp->driverName ? guiApp->driverName : "chosen", fallBackDriver);
  com::SetProperty<const char*>(property_driver, application, fallBackDriver);
  // Asks for the window to be created again in the second run. There is one fallback only: if that
  // run brings up no window either, the result is false.
  test3D->autoCreate = true;
  application_Main(application);
  return windowCameUp;
}

bool SpinStep(Test3D* window) {
  double now = sys::GetTime();
  double dt = SpinInterval(now, lastCycle);
  // A scene at rest skips the turn, but the update below still runs, because the pointer's light
  // may have moved.
  if (window->yawRate || window->pitchRate) {
    double friction = Friction(dt);
    // Turns at the rates as they were during the interval and reduces them afterwards; both axes
    // share one friction value.
    Turn(window->scene, window->yawRate, window->pitchRate, dt);
    window->yawRate = Decay(window->yawRate, friction);
    window->pitchRate = Decay(window->pitchRate, friction);
  }
  window->Update(nullptr);
  // Stored at rest too, so a spin that starts after a pause isn't turned by the whole idle time at
  // once.
  lastCycle = now;
  return true;
}

bool MyApp::Construct(void* instance) {
  // A first choice only: RunDemonstration replaces it if no window comes up.
  com::SetProperty<const char*>(property_driver, instance, "OpenGL");
  com::SetProperty<double>(property_timerResolution, instance, wakePeriod);
  return true;
}

bool Test3D::Construct(void* instance) {
  auto* window = static_cast<Test3D*>(static_cast<com::Instance*>(instance));
  window->scene = static_cast<Lumidots*>(com::oInstance_New(class_Lumidots));
  // Fails before any property is set, since the handlers use the scene without checking it.
  if (!window->scene) return false;
  com::oInstance_IncRef(window->scene);
  const sys::Size side{windowSide, windowSide};
  // The explicit types fix what each setter receives: true is passed as a bool32, not as a bool.
  com::SetProperty<const char*>(property_text, window, "Cube");
  com::SetProperty<gfx::Color>(property_background, window, gfx::Color{0});
  com::SetProperty<int>(property_borderStyle, window, 0);
  com::SetProperty<bool32>(property_moveable, window, true);
  com::SetProperty<const sys::Size*>(property_clientSize, window, &side);
  com::SetProperty<bool32>(property_stayOnTop, window, true);
  com::SetProperty<float>(property_opacity, window, 0.0f);
  com::SetProperty<bool32>(property_alphaBlend, window, true);
  return true;
}

void Test3D::Destruct(void* instance) {
  auto* window = static_cast<Test3D*>(static_cast<com::Instance*>(instance));
  // Gives back the reference taken in Construct.
  com::oInstance_DecRef(window->scene);
  window->scene = nullptr;
}

void RegisterDemonstration(Module* module) {
  com::oSystem_RegisterDefine("numSpheres", "5", module, com::privateAccess);
  com::oSystem_RegisterDefine("spacing", "0.75f", module, com::privateAccess);
  com::ClassRegistration app = com::DeclareClass<MyApp, gui::GuiApplication>(
      &class_MyApp, "MyApp", "ovrin::gui::GuiApplication", module, com::privateAccess);
  app.Override("Cycle", MyApp_Cycle);
  // Test3D's constructor creates a Lumidots, so this class has to be known before a window is
  // made.
  RegisterLumidots(module);
  com::ClassRegistration window = com::DeclareClass<Test3D, Window>(
      &class_Test3D, "Test3D", "ovrin::gui::Window", module, com::privateAccess);
  gui::WindowBodies bodies;
  bodies.OnResize = Test3D_OnResize;
  bodies.OnLoadGraphics = Test3D_OnLoadGraphics;
  bodies.OnUnloadGraphics = Test3D_OnUnloadGraphics;
  bodies.OnRedraw = Test3D_OnRedraw;
  bodies.OnKeyDown = Test3D_OnKeyDown;
  bodies.OnKeyHit = Test3D_OnKeyHit;
  bodies.OnMouseMove = Test3D_OnMouseMove;
  bodies.OnLeftButtonDown = Test3D_OnLeftButtonDown;
  bodies.OnLeftButtonUp = Test3D_OnLeftButtonUp;
  window.Fill(bodies);
  // Declared after the classes, as resolving the names relies on the registration being done.
  com::DeclareImports(module, demonstrationImports);
}

// All three globals must exist before the main loop starts, because the resize, redraw and cycle
// code uses them unchecked. Each holds a reference, given back by DestroyDemonstrationInstances.
void CreateDemonstrationInstances() {
  frontLight = FrontLight();
  test3D = static_cast<Test3D*>(com::oInstance_New(class_Test3D));
  com::oInstance_IncRef(test3D);
  camera = static_cast<gfx3D::Camera*>(com::oInstance_New(gfx3D::class_Camera));
  com::oInstance_IncRef(camera);
  SetUpCamera(camera);
  lightObject = gfx3D::NewObject();
  com::oInstance_IncRef(lightObject);
  SetUpLightObject(lightObject);
}

void DestroyDemonstrationInstances() {
  // The window is let go first, as its handlers read the camera and the light object.
  com::oInstance_DecRef(test3D);
  test3D = nullptr;
  com::oInstance_DecRef(camera);
  camera = nullptr;
  com::oInstance_DecRef(lightObject);
  lightObject = nullptr;
}

}  // namespace demo
