// A program that does nothing, built and linked like the runtime's program,
// to time the process start-up that every program pays.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
