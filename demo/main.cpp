// The program's entry routine: the object runtime, the runtime module, the
// demonstration's module, its application object and globals, the event loop.
#include "com/instance.h"
#include "demo/Spheres.h"

#include <windows.h>

using namespace ovrin::com;

namespace {

Application* application;

}  // namespace

// Releasing the application unloads the modules it imported, the runtime's
// last: its global instances go, then every file's registrations.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  application = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(application, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  demo::RegisterDemonstration(application);
  // The application may move as it becomes the demonstration's own; its
  // constructors choose the display driver and start the periodic wake-up.
  oInstance_Evolve(reinterpret_cast<Instance**>(&application), demo::class_MyApp);
  demo::CreateDemonstrationInstances();
  // A program that never showed its window has failed, whatever its code.
  if (!demo::RunDemonstration(application)) application->exitCode = 1;
  demo::DestroyDemonstrationInstances();
  int exitCode = application->exitCode;
  oInstance_DecRef(application);
  application = nullptr;
  return exitCode;
}
