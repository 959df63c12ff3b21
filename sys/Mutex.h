// A recursive lock: the owning thread may enter again and must leave as many
// times. The record is the system critical section itself.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::sys {

struct Mutex {
  uint32_t section[6];  // a CRITICAL_SECTION; windows.h stays out of headers

  // Both do nothing on a null mutex, so a lock that does not exist yet
  // (the allocator's, early in start-up) can be taken unconditionally.
  static void Wait(Mutex* mutex);
  static void Release(Mutex* mutex);

  // The runtime builds and destroys the record with these (no-head class).
  static bool Construct(void* mutex);
  static void Destruct(void* mutex);
};

static_assert(sizeof(Mutex) == 24, "Mutex is a 32-bit CRITICAL_SECTION");

// The registered class, for code that creates mutexes with oInstance_New.
extern com::Class* class_Mutex;

}  // namespace ovrin::sys
