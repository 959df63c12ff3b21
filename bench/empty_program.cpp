// A program that does nothing, linked against the same system libraries as
// the runtime's program, to time the process start-up that every such
// program pays: under Wine, loading the user-interface and graphics
// libraries is most of it.
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>

// One entry of each library the runtime's program imports, so that the
// linker keeps the import and the loader maps and initialises the library.
void* const importedEntries[] = {
    reinterpret_cast<void*>(&RegOpenKeyExW),  reinterpret_cast<void*>(&DirectDrawCreate),
    reinterpret_cast<void*>(&CreateDCW),      reinterpret_cast<void*>(&wglCreateContext),
    reinterpret_cast<void*>(&GetMessageW),    reinterpret_cast<void*>(&timeGetTime),
};

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return *static_cast<void* const volatile*>(&importedEntries[0]) ? 0 : 1;
}
