// The runtime brought up as the program's entry routine brings it up, and
// taken down again, with nothing in between: what every program built on it
// pays to start and to end. It fails when the runtime's module did not come
// up, so that a quick failure is never timed as a start-up.
#include <windows.h>

#include "bench/support.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return ovrin::bench::StartAndShutDownRuntime() ? 0 : 1;
}
