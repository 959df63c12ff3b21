// A counting semaphore over the system's. The application wakes its GUI
// thread through one of these: with the default maximum of 1, wake-ups that
// arrive while one is pending merge into one.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::sys {

struct Semaphore {
  void* handle;   // null when creation failed; waits then return at once
  int initCount;  // units present when the system semaphore is (re)created
  int maxCount;

  void Wait();
  // Takes a unit when one is there; never blocks.
  void TryWait();
  void Release();

  // Changing either count recreates the system semaphore: pending units are lost.
  int GetInitCount() const { return initCount; }
  void SetInitCount(int count);
  int GetMaxCount() const { return maxCount; }
  void SetMaxCount(int count);

  // The runtime builds and destroys the record with these (no-head class).
  static bool Construct(void* semaphore);
  static void Destruct(void* semaphore);

 private:
  void Recreate();
};

static_assert(sizeof(Semaphore) == 12 && offsetof(Semaphore, initCount) == 4 &&
                  offsetof(Semaphore, maxCount) == 8,
              "Semaphore fields in registered order");

// The registered class, for code that creates semaphores with oInstance_New.
extern com::Class* class_Semaphore;

}  // namespace ovrin::sys
