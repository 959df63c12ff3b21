/*
 * Keeps running timers in the application's list and offers them to the runtime as a class with
 * three watched properties. Start and Stop are the two transitions, both guarded by `started`; the
 * list entry and the timer's reference on itself come and go with that flag, and SetStarted and
 * Destruct act through these two alone. Registration declares the class first, then its slot,
 * methods, properties and imports.
 */
#include "gui/Timer.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"

namespace ovrin::gui {

com::Class* class_Timer;
com::VirtualSlot<bool(void*)> timer_DelayExpired;

namespace {

com::PropertyGlobals property_Timer_userData;
com::PropertyGlobals property_Timer_delay;
com::PropertyGlobals property_Timer_started;

}  // namespace

void Timer::Start() {
  if (started || !guiApp) return;
  // Taken before the timer joins the list. Stop gives it back as its last step, since that release
  // may delete the timer.
  com::oInstance_IncRef(this);
  guiApp->timers.Add(this);
  started = true;
  // The first delay counts from here, not from an earlier run.
  lastTime = sys::GetTime();
}

void Timer::Stop() {
  if (!started) return;
  // Cleared first, so that Destruct, if the release below leads there, finds nothing left to stop.
  started = false;
  if (guiApp) guiApp->timers.Remove(this);
  com::oInstance_DecRef(this);
}

void Timer::SetUserData(void* value) {
  userData = value;
  com::FirePropertyWatchers(this, property_Timer_userData);
}

void Timer::SetDelay(sys::Seconds value) {
  delay = value;
  com::FirePropertyWatchers(this, property_Timer_delay);
}

void Timer::SetStarted(bool32 value) {
  if (value)
    Start();
  else
    Stop();
  com::FirePropertyWatchers(this, property_Timer_started);
}

void Timer::Destruct(void* instance) {
  static_cast<Timer*>(static_cast<com::Instance*>(instance))->Stop();
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

const ImportDecl timerImports[] = {
    ImportSlot(&timer_DelayExpired, "ovrin::gui::Timer", "DelayExpired"),
};

}  // namespace

void RegisterModule_Timer(Module* module) {
  ClassRegistration timer = DeclareClass<Timer>(&class_Timer, "ovrin::gui::Timer", "", module);
  timer.DeclareSlots(TimerBodies{});
  timer.Method("Start", "void Start(void)", MethodThunk<&Timer::Start>::Call);
  timer.Method("Stop", "void Stop(void)", MethodThunk<&Timer::Stop>::Call);
  AddProperties(timer.cls, {
      {"userData", "void *", MethodThunk<&Timer::SetUserData>::Call,
       MethodThunk<&Timer::GetUserData>::Call, &property_Timer_userData},
      {"delay", "ovrin::sys::Seconds", MethodThunk<&Timer::SetDelay>::Call,
       MethodThunk<&Timer::GetDelay>::Call, &property_Timer_delay},
      {"started", "bool", MethodThunk<&Timer::SetStarted>::Call,
       MethodThunk<&Timer::GetStarted>::Call, &property_Timer_started},
  });
  DeclareImports(module, timerImports);
}

void UnregisterModule_Timer(Module* module) {
  ForgetImports(module, timerImports);
  ForgetProperties(module,
                   {&property_Timer_userData, &property_Timer_delay, &property_Timer_started});
  if (BelongsToProgram(module)) class_Timer = nullptr;
}
