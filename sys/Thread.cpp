#include "sys/Thread.h"

#include <windows.h>

#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

using com::Instance;

com::Class* class_Thread;
com::VirtualSlot<uint(Thread*)> thread_Main;

// The start routine closes a thread's handle while the owner may be about to
// wait on it, and Create stores the handle while the new thread may already be
// finishing. One lock orders every hand-over of a handle, so a waiter holds its
// own duplicate of a handle that is still open, and a thread that ends at once
// still finds the handle that Create stored.
static CRITICAL_SECTION* HandleLock() {
  struct Lock {
    CRITICAL_SECTION section;
    Lock() { InitializeCriticalSection(&section); }
  };
  static Lock lock;
  return &lock.section;
}

struct HandleGuard {
  HandleGuard() { EnterCriticalSection(HandleLock()); }
  ~HandleGuard() { LeaveCriticalSection(HandleLock()); }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
};

// Takes the handle of a thread that is ending by itself. Null when Kill got
// there first: Kill then owns the reference that Create took.
static HANDLE TakeRunningHandle(Thread* thread) {
  HandleGuard guard;
  HANDLE handle = thread->handle;
  thread->handle = nullptr;
  if (handle) thread->started = false;
  return handle;
}

// Terminated under the lock, so the thread cannot be holding it. False when no
// thread ran: one that already ended has released its reference itself.
static bool TerminateRunning(Thread* thread) {
  HandleGuard guard;
  if (!thread->handle) return false;
  TerminateThread(thread->handle, 0);
  CloseHandle(thread->handle);
  thread->handle = nullptr;
  thread->started = false;
  return true;
}

static DWORD WINAPI ThreadStart(void* parameter) {
  Thread* thread = static_cast<Thread*>(parameter);
  uint result = thread_Main(thread);
  thread->returnCode = result;
  if (HANDLE handle = TakeRunningHandle(thread)) {
    CloseHandle(handle);
    com::oInstance_DecRef(thread);
  }
  return result;
}

void Thread::Create() {
  HandleGuard guard;
  // A second Create while the thread runs starts nothing; taking another
  // reference then would leave one that no thread end ever releases.
  if (handle) return;
  started = true;
  DWORD threadId = 0;
  handle = CreateThread(nullptr, 0, ThreadStart, this, 0, &threadId);
  if (!handle) {
    // Nothing runs, so nothing may claim to, nor hold a reference for it.
    started = false;
    return;
  }
  id = threadId;
  com::oInstance_IncRef(this);
}

void Thread::Kill() {
  if (TerminateRunning(this)) com::oInstance_DecRef(this);
}

static HANDLE DuplicateRunningHandle(Thread* thread) {
  HandleGuard guard;
  if (!thread->handle) return nullptr;
  HANDLE duplicate = nullptr;
  HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, thread->handle, process, &duplicate, SYNCHRONIZE, FALSE, 0))
    return nullptr;
  return duplicate;
}

void Thread::Wait() {
  HANDLE waitable = DuplicateRunningHandle(this);
  if (!waitable) return;
  WaitForSingleObject(waitable, INFINITE);
  CloseHandle(waitable);
}

void Thread::Destruct(void* instance) {
  Thread* thread = static_cast<Thread*>(static_cast<Instance*>(instance));
  if (thread->handle) CloseHandle(thread->handle);
  thread->handle = nullptr;
}

int GetCurrentThreadID() { return static_cast<int>(GetCurrentThreadId()); }

void MoveBytes(void* dest, const void* source, uint count) { memmove(dest, source, count); }

// memmove is right for every overlap, so it keeps the one overlap the forward
// copies promise (dest before source) and cannot go wrong on the others.
void CopyBytes(void* dest, const void* source, uint count) { memmove(dest, source, count); }

void CopyBytesBy2(void* dest, const void* source, uint count) {
  memmove(dest, source, count * sizeof(uint16));
}

void CopyBytesBy4(void* dest, const void* source, uint count) {
  memmove(dest, source, count * sizeof(uint));
}

void FillBytes(void* area, byte value, uint count) { memset(area, value, count); }

template <typename Unit>
static void FillUnits(void* area, Unit value, uint count) {
  byte* unit = static_cast<byte*>(area);
  for (uint i = 0; i < count; i++, unit += sizeof(Unit)) memcpy(unit, &value, sizeof(Unit));
}

void FillBytesBy2(void* area, uint16 value, uint count) { FillUnits(area, value, count); }

void FillBytesBy4(void* area, uint value, uint count) { FillUnits(area, value, count); }

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

const FunctionDecl threadFunctions[] = {
    {"ovrin::sys::GetCurrentThreadID", "int ovrin::sys::GetCurrentThreadID(void)",
     GetCurrentThreadID},
    {"ovrin::sys::MoveBytes", "void ovrin::sys::MoveBytes(void * dest, void * source, uint count)",
     MoveBytes},
    {"ovrin::sys::CopyBytes", "void ovrin::sys::CopyBytes(void * dest, void * source, uint count)",
     CopyBytes},
    {"ovrin::sys::CopyBytesBy2",
     "void ovrin::sys::CopyBytesBy2(void * dest, void * source, uint count)", CopyBytesBy2},
    {"ovrin::sys::CopyBytesBy4",
     "void ovrin::sys::CopyBytesBy4(void * dest, void * source, uint count)", CopyBytesBy4},
    {"ovrin::sys::FillBytes", "void ovrin::sys::FillBytes(void * area, byte value, uint count)",
     FillBytes},
    {"ovrin::sys::FillBytesBy2",
     "void ovrin::sys::FillBytesBy2(void * area, uint16 value, uint count)", FillBytesBy2},
    {"ovrin::sys::FillBytesBy4",
     "void ovrin::sys::FillBytesBy4(void * area, uint value, uint count)", FillBytesBy4},
};

// The start routine runs each thread's own Main through this slot.
const ImportDecl threadImports[] = {
    ImportSlot(&thread_Main, "ovrin::sys::Thread", "Main"),
};

}  // namespace

void RegisterModule_Thread(Module* module) {
  ClassRegistration thread =
      DeclareClass<Thread>(&class_Thread, "ovrin::sys::Thread", "", module);
  thread.VirtualMethod("Main", "unsigned int Main(void)", nullptr);
  thread.Method("Create", "void Create()", MethodThunk<&Thread::Create>::Call);
  thread.Method("Kill", "void Kill()", MethodThunk<&Thread::Kill>::Call);
  thread.Method("Wait", "void Wait()", MethodThunk<&Thread::Wait>::Call);
  AddDataMembers(thread.cls, {
      OVRIN_MEMBER(Thread, handle, "void *", privateAccess),
      OVRIN_MEMBER(Thread, id, "uint", privateAccess),
      OVRIN_MEMBER(Thread, returnCode, "uint", privateAccess),
      OVRIN_MEMBER(Thread, started, "bool", privateAccess),
  });
  AddProperties(thread.cls, {
      {"created", "bool", nullptr, MethodThunk<&Thread::GetCreated>::Call, nullptr},
  });
  RegisterFunctions(module, threadFunctions);
  DeclareImports(module, threadImports);
}

void UnregisterModule_Thread(Module* module) {
  ForgetImports(module, threadImports);
  if (BelongsToProgram(module)) class_Thread = nullptr;
}
