// Threads as objects: a class derived from Thread overrides the virtual Main,
// and Create runs it on a new system thread. The running thread holds a
// reference on its object, so the object outlives its owner's release until
// Main returns.
//
// The block move and fill functions live here too; they count elements, not
// bytes, and only MoveBytes accepts overlapping areas (the forward copies are
// right for an overlap only when dest lies before source).
#pragma once

#include "com/instance.h"

namespace ovrin::sys {

struct Thread : com::Instance {
  void* handle;  // the system thread while one runs, else null
  uint id;
  uint returnCode;  // what Main returned
  bool32 started;   // set by Create, cleared when the thread ends or is killed

  // Starts Main on a new system thread, unless one runs already.
  void Create();
  // Terminates the running thread; nothing when none runs.
  void Kill();
  // Returns when the thread has ended; at once when none runs.
  void Wait();

  bool32 GetCreated() const { return started; }

  static void Destruct(void* thread);
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Thread) == 28 && offsetof(Thread, handle) == 12 && offsetof(Thread, id) == 16 &&
                  offsetof(Thread, returnCode) == 20 && offsetof(Thread, started) == 24,
              "Thread is the header plus its registered data");
#pragma GCC diagnostic pop

// The registered class, and the virtual Main that derived classes override.
extern com::Class* class_Thread;
extern com::VirtualSlot<uint(Thread*)> thread_Main;

int GetCurrentThreadID();

void MoveBytes(void* dest, const void* source, uint count);
void CopyBytes(void* dest, const void* source, uint count);
void CopyBytesBy2(void* dest, const void* source, uint count);
void CopyBytesBy4(void* dest, const void* source, uint count);
void FillBytes(void* area, byte value, uint count);
void FillBytesBy2(void* area, uint16 value, uint count);
void FillBytesBy4(void* area, uint value, uint count);

}  // namespace ovrin::sys
