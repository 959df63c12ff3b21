// A periodic timer of the GUI application. A started timer sits in
// guiApp->timers; each pass of the event loop fires every due timer at most
// once, calling the DelayExpired of the timer's own table (a derived class's,
// or a per-instance override) with `userData` as the object, so the handler
// runs as a method of whatever userData is.
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "sys/Time.h"

namespace ovrin::gui {

struct Timer : com::Instance {
  Timer* prev;  // guiApp->timers
  Timer* next;
  sys::Seconds delay;
  sys::Time lastTime;  // started or last fired, on the GetTime clock
  void* userData;
  bool32 dispatched;  // fired in the current pass
  bool32 started;

  // A started timer holds a reference on itself until it is stopped.
  void Start();
  void Stop();

  void SetUserData(void* value);
  void* GetUserData() const { return userData; }
  void SetDelay(sys::Seconds value);
  sys::Seconds GetDelay() const { return delay; }
  void SetStarted(bool32 value);
  bool32 GetStarted() const { return started; }

  static void Destruct(void* timer);
};

OVRIN_ASSERT_LAYOUT(offsetof(Timer, prev) == 12 && offsetof(Timer, delay) == 24 &&
                        offsetof(Timer, lastTime) == 32 && offsetof(Timer, userData) == 40 &&
                        offsetof(Timer, started) == 48 && sizeof(Timer) == 56,
                    "Timer is the header plus its fields in registered order");

extern com::Class* class_Timer;
extern com::VirtualSlot<bool(void*)> timer_DelayExpired;

// The timer's one slot, run with `userData` as the object; an owner binds
// it per timer:
//
//   TimerBodies bodies;
//   bodies.DelayExpired = Blink;  // bool(void*)
//   com::FillInstance(timer, bodies);
#define OVRIN_TIMER_METHODS(M) M(DelayExpired, "bool any_object::DelayExpired(void)", bool(void*))
OVRIN_SLOT_BODIES(TimerBodies, OVRIN_TIMER_METHODS)

}  // namespace ovrin::gui

