/*
 * Lets a Mutex record serve as the Windows critical section itself: each method casts the record's
 * address and calls the system function on it. Construct has to run before the first Wait, and
 * Destruct only once no thread holds or awaits the lock.
 */
#include "sys/Mutex.h"

#include <windows.h>

#include "com/registration.h"
#include "com/runtimeFiles.h"

static_assert(sizeof(CRITICAL_SECTION) == sizeof(ovrin::sys::Mutex), "record must be the critical section");

namespace ovrin::sys {

com::Class* class_Mutex;

static CRITICAL_SECTION* Section(Mutex* mutex) { return reinterpret_cast<CRITICAL_SECTION*>(mutex); }

void Mutex::Wait(Mutex* mutex) {
  if (mutex) EnterCriticalSection(Section(mutex));
}

void Mutex::Release(Mutex* mutex) {
  if (mutex) LeaveCriticalSection(Section(mutex));
}

bool Mutex::Construct(void* mutex) {
  InitializeCriticalSection(Section(static_cast<Mutex*>(mutex)));
  return true;
}

void Mutex::Destruct(void* mutex) { DeleteCriticalSection(Section(static_cast<Mutex*>(mutex))); }

}  // namespace ovrin::sys

using namespace ovrin::com;
using ovrin::sys::Mutex;

void RegisterModule_Mutex(Module* module) {
  ClassRegistration mutex =
      DeclareRecord<Mutex>(&ovrin::sys::class_Mutex, noHeadClass, "ovrin::sys::Mutex", module);
  // Wait and Release are static and take the mutex as their argument, so they are registered
  // without a MethodThunk.
  mutex.Method("Wait", "void Wait(void)", Mutex::Wait);
  mutex.Method("Release", "void Release(void)", Mutex::Release);
}

void UnregisterModule_Mutex(Module* module) {
  if (BelongsToProgram(module)) ovrin::sys::class_Mutex = nullptr;
}
