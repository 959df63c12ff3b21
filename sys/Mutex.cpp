#include "sys/Mutex.h"

#include <windows.h>

static_assert(sizeof(CRITICAL_SECTION) == sizeof(ovrin::sys::Mutex), "record must be the critical section");

namespace ovrin::sys {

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
