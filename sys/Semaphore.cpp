/*
 * Wraps a Win32 semaphore as a registered class whose two counts are script-visible properties.
 * Setting either count goes through Recreate, which replaces the kernel object, so the current
 * count restarts at initCount. Construct must run before any other method, and Destruct closes the
 * handle.
 */
#include "sys/Semaphore.h"

#include <windows.h>

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

com::Class* class_Semaphore;

void Semaphore::Wait() { WaitForSingleObject(handle, INFINITE); }

void Semaphore::TryWait() { WaitForSingleObject(handle, 0); }

// Adds one to the count; when it already equals maxCount the call fails and the count stays
// unchanged.
void Semaphore::Release() { ReleaseSemaphore(handle, 1, nullptr); }

// No thread may be waiting on the old handle here. Creation fails and leaves handle null unless 0
// <= initCount <= maxCount and maxCount > 0. To go from 0/1 to 5/5, set maxCount first, as
// initCount 5 against maximum 1 fails.
void Semaphore::Recreate() {
  if (handle) CloseHandle(handle);
  handle = CreateSemaphoreA(nullptr, initCount, maxCount, nullptr);
}

void Semaphore::SetInitCount(int count) {
  initCount = count;
  Recreate();
}

void Semaphore::SetMaxCount(int count) {
  maxCount = count;
  Recreate();
}

bool Semaphore::Construct(void* record) {
  Semaphore* semaphore = static_cast<Semaphore*>(record);
  // Recreate closes any non-null handle, so the raw record's field must be cleared first.
  semaphore->handle = nullptr;
  // With 0 of 1, the first Wait blocks until a Release.
  semaphore->initCount = 0;
  semaphore->maxCount = 1;
  semaphore->Recreate();
  return true;
}

void Semaphore::Destruct(void* record) {
  Semaphore* semaphore = static_cast<Semaphore*>(record);
  if (semaphore->handle) CloseHandle(semaphore->handle);
  semaphore->handle = nullptr;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using ovrin::sys::Semaphore;

void RegisterModule_Semaphore(Module* module) {
  ClassRegistration semaphore = DeclareRecord<Semaphore>(&ovrin::sys::class_Semaphore, noHeadClass,
                                                         "ovrin::sys::Semaphore", module);
  semaphore.Method("Wait", "void Wait(void)", MethodThunk<&Semaphore::Wait>::Call);
  semaphore.Method("TryWait", "void TryWait(void)", MethodThunk<&Semaphore::TryWait>::Call);
  semaphore.Method("Release", "void Release(void)", MethodThunk<&Semaphore::Release>::Call);
  AddDataMembers(semaphore.cls, {
      OVRIN_MEMBER(Semaphore, handle, "void *", privateAccess),
      OVRIN_MEMBER(Semaphore, initCount, "int", privateAccess),
      OVRIN_MEMBER(Semaphore, maxCount, "int", privateAccess),
  });
  AddProperties(semaphore.cls, {
      {"initCount", "int", MethodThunk<&Semaphore::SetInitCount>::Call,
       MethodThunk<&Semaphore::GetInitCount>::Call, nullptr},
      {"maxCount", "int", MethodThunk<&Semaphore::SetMaxCount>::Call,
       MethodThunk<&Semaphore::GetMaxCount>::Call, nullptr},
  });
}

void UnregisterModule_Semaphore(Module* module) {
  if (BelongsToProgram(module)) ovrin::sys::class_Semaphore = nullptr;
}
