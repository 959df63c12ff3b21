// The cost of an idle application: one created window on the software
// display, standing until a timer closes it, nothing to do, the event loop
// woken every 14 ms by the 0.015 s timer resolution that the demonstration
// asks for. Each wake-up services the timers, finds nothing and sleeps again
// on the wake-up semaphore. Its CPU time against the wall time is set beside
// a bare thread that sleeps on a semaphore released by the same multimedia
// timer.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "bench/support.h"
#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Timer.h"
#include "gui/Window.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

constexpr double idleSeconds = 4.0;
constexpr double timerResolution = 0.015;

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return double(counter.QuadPart) / double(frequency.QuadPart);
}

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](FILETIME t) {
    return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// ---- A platform interface with nothing to deliver ----

UINT wakeUpTimer;

void CALLBACK WakeUp(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (guiApp) guiApp->SignalEvent();
}

const char* idleDrivers[] = {"LFB"};

const char** IdleGraphicsDrivers(int* count) {
  *count = 1;
  return idleDrivers;
}

bool NothingToProcess(bool) { return false; }

void IdleWait() { guiApp->WaitEvent(); }

void IdleTimerResolution(double seconds) {
  if (wakeUpTimer) timeKillEvent(wakeUpTimer);
  wakeUpTimer = 0;
  UINT period = TimerPeriodMilliseconds(seconds);
  if (period) wakeUpTimer = timeSetEvent(period, period, WakeUp, 0, TIME_PERIODIC);
}

void RegisterIdlePlatform(Module* module) {
  InterfaceBodies bodies;
  bodies.GraphicsDrivers = IdleGraphicsDrivers;
  bodies.ProcessInput = NothingToProcess;
  bodies.Wait = IdleWait;
  bodies.SetTimerResolution = IdleTimerResolution;
  RegisterInterface(module, "IdleInterface", "Idle", bodies);
}

// The loop must have stood until the closing timer fired, with the window up.
bool closedWhileShown;

bool CloseWindow(Window* window) {
  closedWhileShown = window->created && window->IsVisible();
  window->Destroy(0);
  return true;
}

struct Usage {
  double wall;
  double cpu;
  double Percent() const { return 100 * cpu / wall; }
};

Usage RunIdleApplication(Module* module) {
  RegisterIdlePlatform(module);
  auto* app = static_cast<GuiApplication*>(oInstance_New(class_GuiApplication));
  oInstance_IncRef(app);
  app->isGUIApp = true;
  app->SetDriver("LFB");
  app->SetTimerResolution(timerResolution);
  auto* window = static_cast<Window*>(oInstance_New(class_Window));
  oInstance_IncRef(window);
  bench::Require(window->Create(), "the idle window could not be created");
  auto* closer = static_cast<Timer*>(oInstance_New(class_Timer));
  oInstance_IncRef(closer);
  closer->SetDelay(idleSeconds);
  closer->SetUserData(window);
  oInstance_SetMethod(closer, "DelayExpired", FunctionAddress(CloseWindow));
  closer->Start();

  double wallStart = Now(), cpuStart = ProcessCpuSeconds();
  app->Main();
  Usage usage{Now() - wallStart, ProcessCpuSeconds() - cpuStart};
  bench::Require(closedWhileShown && usage.wall >= idleSeconds - timerResolution,
                 "the event loop ended after %.2f s, before the window was closed", usage.wall);

  app->SetTimerResolution(0);
  closer->Stop();
  oInstance_DecRef(closer);
  oInstance_DecRef(window);
  oInstance_DecRef(app);
  return usage;
}

// ---- The peer: a thread that only sleeps between the same wake-ups ----

HANDLE peerSemaphore;

void CALLBACK WakePeer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  ReleaseSemaphore(peerSemaphore, 1, nullptr);
}

Usage RunBareWaits() {
  peerSemaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  UINT period = TimerPeriodMilliseconds(timerResolution);
  double wallStart = Now(), cpuStart = ProcessCpuSeconds();
  UINT timer = timeSetEvent(period, period, WakePeer, 0, TIME_PERIODIC);
  while (Now() - wallStart < idleSeconds) WaitForSingleObject(peerSemaphore, INFINITE);
  timeKillEvent(timer);
  Usage usage{Now() - wallStart, ProcessCpuSeconds() - cpuStart};
  CloseHandle(peerSemaphore);
  return usage;
}

}  // namespace

int main() {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  Usage idle = RunIdleApplication(app);
  Usage bare = RunBareWaits();
  oInstance_DecRef(app);

  printf("idle for %.0f s, woken every %u ms\n", idleSeconds,
         TimerPeriodMilliseconds(timerResolution));
  printf("%-36s wall %6.2f s  cpu %6.3f s  %6.2f %% of one core\n", "bare semaphore waits",
         bare.wall, bare.cpu, bare.Percent());
  printf("%-36s wall %6.2f s  cpu %6.3f s  %6.2f %% of one core  (target below 1 %%)\n",
         "idle application, one window", idle.wall, idle.cpu, idle.Percent());
  printf("%-36s %.2fx\n", "ratio", bare.cpu > 0 ? idle.cpu / bare.cpu : 0.0);
  return 0;
}
