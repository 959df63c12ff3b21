// The spheres demonstration: its application class, which steps the spin on
// every pass of the event loop, and its window, which draws the scene and
// turns pointer drags, wheel notches and Escape into spin, size and closing.
#pragma once

#include "com/instance.h"
#include "gfx3D/forward.h"
#include "gui/GuiApplication.h"
#include "gui/Window.h"

namespace demo {

struct Lumidots;

struct MyApp : ovrin::gui::GuiApplication {
  static bool Construct(void* instance);
};

struct Test3D : ovrin::gui::Window {
  Lumidots* scene;  // held
  double yawRate;   // radians per second
  double pitchRate;
  int lastX;  // client coordinates of the last press or move
  int lastY;
  ovrin::bool32 dragging;
  double lastMoveTime;

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Test3D, scene) == sizeof(ovrin::gui::Window) &&
                        offsetof(Test3D, yawRate) == sizeof(ovrin::gui::Window) + 8 &&
                        offsetof(Test3D, lastMoveTime) == sizeof(ovrin::gui::Window) + 40,
                    "Test3D's fields follow the window's in registered order");

// The demonstration's application class, which the program's application becomes.
extern ovrin::com::Class* class_MyApp;
// The module's globals: the window, the camera and the pointer's light.
extern Test3D* test3D;
extern ovrin::gfx3D::Camera* camera;
extern ovrin::gfx3D::Object* lightObject;

// One step of the spin: the group turns by the rates over the time since the
// last step, the rates lose their share to friction, and the whole window is
// marked for repainting.
bool SpinStep(Test3D* window);

// True once the window has loaded its graphics on some display driver.
bool WindowCameUp();
// Runs the event loop; when the window could not come up on the display
// driver the application chose, logs it and runs the loop once more on the
// default driver. False when the window came up on neither.
bool RunDemonstration(ovrin::com::Application* application);

// Registers the demonstration's defines and classes into its module, every
// one private, and declares the imports of the runtime's properties and slots it uses.
void RegisterDemonstration(ovrin::com::Module* module);
// The module's globals in their initial state, and their release.
void CreateDemonstrationInstances();
void DestroyDemonstrationInstances();

}  // namespace demo
