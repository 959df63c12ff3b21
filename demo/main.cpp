// The program's entry routine.
#include "com/instance.h"

#include <windows.h>

using namespace ovrin::com;

// Releasing the application unloads the modules it imported, the runtime's
// last: its global instances go, then every file's registrations.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  int exitCode = app->exitCode;
  oInstance_DecRef(app);
  return exitCode;
}
