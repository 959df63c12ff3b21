/*
 * Checks the mutex, the semaphore, the block copy and fill functions and the Thread objects
 * against real Windows threads. The primitives are driven from a HelperThread, while Thread
 * objects run through a registered class whose Main slot is overridden with a small function.
 * Those functions report through globals and events that the fixture prepares before each test.
 * That a thread is blocked is shown by a short wait timing out, and that it got on by a long wait
 * succeeding.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/Mutex.h"
#include "sys/Semaphore.h"
#include "sys/Thread.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

namespace {

constexpr DWORD longEnough = 10000;  // ms: only reached when something hangs
// A larger value only slows passing tests. A smaller one could miss a thread that wrongly gets in,
// but late.
constexpr DWORD settleTime = 200;    // ms: time given to a thread that must stay blocked

// A system thread of the test's own, so the primitives are checked against a
// thread that the code under test did not create.
class HelperThread {
 public:
  // Only the pointer reaches the thread, and Run<Body> restores its type. The body must therefore
  // outlive the helper, so tests declare it first.
  template <typename Body>
  explicit HelperThread(Body* body)
      : handle(CreateThread(nullptr, 0, Run<Body>, body, 0, nullptr)) {}
  // Closing a handle does not end its thread. Waiting first keeps the locals that the body
  // captured by reference alive while it runs, for at most longEnough.
  ~HelperThread() {
    WaitForSingleObject(handle, longEnough);
    CloseHandle(handle);
  }
  // An ended thread's handle stays signalled, so asking here does not disturb the wait in the
  // destructor.
  bool EndsWithin(DWORD ms) const { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }

 private:
  template <typename Body>
  static DWORD WINAPI Run(void* body) {
    (*static_cast<Body*>(body))();
    return 0;
  }
  HANDLE handle;
};

// A semaphore or event is empty when a zero time-out wait finds nothing.
bool IsEmpty(void* handle) { return WaitForSingleObject(handle, 0) == WAIT_TIMEOUT; }

struct MutexFixture : testing::Test {
  Mutex mutex;
  void SetUp() override { Mutex::Construct(&mutex); }
  void TearDown() override { Mutex::Destruct(&mutex); }
};

TEST_F(MutexFixture, EnteredTwiceMustBeReleasedTwiceBeforeAnotherThreadGetsIn) {
  // A manual-reset event stays set after a successful wait, and starts unset here.
  HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Mutex::Wait(&mutex);
  Mutex::Wait(&mutex);
  auto enter = [&] {
    Mutex::Wait(&mutex);
    SetEvent(entered);
    Mutex::Release(&mutex);
  };
  // The helper starts only after both entries, otherwise it could get the mutex first and set the
  // event early.
  HelperThread other(&enter);

  Mutex::Release(&mutex);
  EXPECT_EQ(WaitForSingleObject(entered, settleTime), WAIT_TIMEOUT) << "got in after one release";
  Mutex::Release(&mutex);
  EXPECT_EQ(WaitForSingleObject(entered, longEnough), WAIT_OBJECT_0);
  EXPECT_TRUE(other.EndsWithin(longEnough));
  CloseHandle(entered);
}

TEST(Mutex, NullMutexDoesNothing) {
  Mutex::Wait(nullptr);
  Mutex::Release(nullptr);
}

struct SemaphoreFixture : testing::Test {
  Semaphore semaphore;
  // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a semaphore that
  // was not built.
  void SetUp() override { ASSERT_TRUE(Semaphore::Construct(&semaphore)); }
  void TearDown() override { Semaphore::Destruct(&semaphore); }
};

TEST_F(SemaphoreFixture, StartsEmptyWithMaximumOne) {
  ASSERT_NE(semaphore.handle, nullptr);
  EXPECT_EQ(semaphore.GetInitCount(), 0);
  EXPECT_EQ(semaphore.GetMaxCount(), 1);
  EXPECT_TRUE(IsEmpty(semaphore.handle));
  semaphore.TryWait();  // must not block on the empty semaphore
}

// With a maximum of 1 the second release finds the semaphore full and adds nothing, so one TryWait
// empties it.
TEST_F(SemaphoreFixture, ReleasesPendingTogetherMergeIntoOne) {
  semaphore.Release();
  semaphore.Release();
  semaphore.TryWait();
  EXPECT_TRUE(IsEmpty(semaphore.handle));
}

// Either side may come first: a release made before the wait stays pending, so the test does not
// depend on timing.
TEST_F(SemaphoreFixture, WaitReturnsOnceAnotherThreadReleases) {
  auto release = [&] { semaphore.Release(); };
  HelperThread releaser(&release);
  semaphore.Wait();
  EXPECT_TRUE(IsEmpty(semaphore.handle));
}

TEST_F(SemaphoreFixture, MaximumOfFiveHoldsUpToFiveUnits) {
  semaphore.SetMaxCount(5);
  EXPECT_EQ(semaphore.GetMaxCount(), 5);
  for (int i = 0; i < 3; i++) semaphore.Release();
  // The waits run on a helper so that a lost unit shows as a failed EndsWithin instead of blocking
  // the test itself for good.
  auto takeThree = [&] {
    for (int i = 0; i < 3; i++) semaphore.Wait();
  };
  HelperThread taker(&takeThree);
  EXPECT_TRUE(taker.EndsWithin(longEnough)) << "three waits blocked after three releases";
  EXPECT_TRUE(IsEmpty(semaphore.handle));

  for (int i = 0; i < 7; i++) semaphore.Release();
  // IsEmpty takes a unit whenever it finds one, so this loop drains the semaphore while counting.
  // Of the 7 releases only 5 fit under the maximum.
  int units = 0;
  while (!IsEmpty(semaphore.handle)) units++;
  EXPECT_EQ(units, 5);
}

TEST_F(SemaphoreFixture, ChangingACountRecreatesItAndDropsPendingUnits) {
  semaphore.SetMaxCount(5);
  semaphore.Release();
  // The unit released above belongs to the old semaphore. The new one starts with exactly 2, where
  // a kept unit would make the count 3.
  semaphore.SetInitCount(2);
  EXPECT_EQ(semaphore.GetInitCount(), 2);
  int units = 0;
  while (!IsEmpty(semaphore.handle)) units++;
  EXPECT_EQ(units, 2);
}

TEST_F(SemaphoreFixture, ImpossibleCountsLeaveANullHandleThatNeverBlocks) {
  semaphore.SetInitCount(3);  // above the maximum of 1
  // Windows refuses an initial count above the maximum, which leaves no handle. The three calls
  // below must return even so, and a valid count brings the semaphore back.
  EXPECT_EQ(semaphore.handle, nullptr);
  semaphore.Wait();
  semaphore.TryWait();
  semaphore.Release();
  semaphore.SetInitCount(0);
  EXPECT_NE(semaphore.handle, nullptr);
}

// Each copy or fill writes exactly its count of units and nothing behind them.
TEST(BlockFunctions, WriteExactlyTheirCountOfUnits) {
  // bytesWritten is units times unit size, for example 3 units of 4 bytes make 12. Lambdas without
  // captures become plain function pointers, so functions of different unit sizes share one
  // signature.
  const struct {
    const char* name;
    void (*run)(void* dest, const void* source);
    size_t bytesWritten;
  } cases[] = {
      {"CopyBytes 5", [](void* d, const void* s) { CopyBytes(d, s, 5); }, 5},
      {"CopyBytesBy2 3", [](void* d, const void* s) { CopyBytesBy2(d, s, 3); }, 6},
      {"CopyBytesBy4 3", [](void* d, const void* s) { CopyBytesBy4(d, s, 3); }, 12},
      {"MoveBytes 7", [](void* d, const void* s) { MoveBytes(d, s, 7); }, 7},
      {"CopyBytesBy4 0", [](void* d, const void* s) { CopyBytesBy4(d, s, 0); }, 0},
  };
  for (const auto& c : cases) {
    byte source[32], dest[32];
    // The source holds 1 to 32 and so never 0xEE. A byte copied too far therefore cannot pass for
    // the untouched fill.
    for (int i = 0; i < 32; i++) source[i] = static_cast<byte>(i + 1);
    memset(dest, 0xEE, sizeof dest);
    c.run(dest, source);
    EXPECT_EQ(memcmp(dest, source, c.bytesWritten), 0) << c.name;
    for (size_t i = c.bytesWritten; i < sizeof dest; i++)
      EXPECT_EQ(dest[i], 0xEE) << c.name << " wrote byte " << i;
  }
}

TEST(BlockFunctions, FillsRepeatTheirUnit) {
  byte area[16];
  memset(area, 0, sizeof area);
  FillBytes(area, 0xAB, 3);
  // The fourth byte compared is the zero right behind the three filled ones, which shows that the
  // fill stopped in time.
  EXPECT_EQ(memcmp(area, "\xAB\xAB\xAB\0", 4), 0);

  uint16 words[5] = {};
  FillBytesBy2(words, 0x1234, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(words[i], 0x1234);
  EXPECT_EQ(words[4], 0);

  uint dwords[5] = {};
  FillBytesBy4(dwords, 0xDEADBEEF, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(dwords[i], 0xDEADBEEFu);
  EXPECT_EQ(dwords[4], 0u);

  // An unaligned area, as pixel rows of odd widths give.
  FillBytesBy4(area + 1, 0x01020304, 2);
  // The lowest byte of each unit comes first in memory, so 0x01020304 reads back as 04 03 02 01.
  EXPECT_EQ(memcmp(area + 1, "\x04\x03\x02\x01\x04\x03\x02\x01", 8), 0);
}

TEST(BlockFunctions, OverlappingMoves) {
  char text[] = "abcdefgh";
  // "abcde" lands on positions 2 to 6. A bytewise copy from the front would read bytes it had
  // already overwritten and give "abababah".
  MoveBytes(text + 2, text, 5);  // backwards overlap: only MoveBytes promises it
  EXPECT_STREQ(text, "ababcdeh");
  char forward[] = "abcdefgh";
  // Positions 0 to 4 receive "cdefg" and the last three characters stay "fgh". Each source byte is
  // read before the copy overwrites it.
  CopyBytes(forward, forward + 2, 5);  // dest before source: the forward copies handle it
  EXPECT_STREQ(forward, "cdefgfgh");
  uint16 units[] = {1, 2, 3, 4, 5};
  CopyBytesBy2(units, units + 1, 4);
  EXPECT_EQ(units[0], 2);
  EXPECT_EQ(units[3], 5);
}

TEST(Threads, CurrentThreadIdIsTheSystemOne) {
  EXPECT_EQ(GetCurrentThreadID(), static_cast<int>(GetCurrentThreadId()));
  int otherId = 0;
  auto record = [&] { otherId = GetCurrentThreadID(); };
  { HelperThread other(&record); }
  // The block above has already destroyed the helper, and its destructor waited, so otherId is no
  // longer being written.
  EXPECT_NE(otherId, 0);
  EXPECT_NE(otherId, GetCurrentThreadID());
}

// ---- Thread objects, on the real runtime ----

std::atomic<int> mainRuns;
// A Main function receives only its Thread, so the tests get its results through these globals.
std::atomic<int> mainThreadId;
HANDLE gate;       // Gated threads run until the test opens it
HANDLE destroyed;  // set by the test class's destructor

// 7 differs from both the 1 of the default Main and the 0 that a test stores beforehand, so it
// proves that this body ran.
uint ReturnSeven(Thread*) {
  mainRuns++;
  mainThreadId = GetCurrentThreadID();
  return 7;
}

uint Gated(Thread*) {
  // Counted before blocking, so a test can tell that the thread has entered Main while the gate is
  // still closed.
  mainRuns++;
  WaitForSingleObject(gate, INFINITE);
  return 3;
}

void NoteDestroyed(void*) { SetEvent(destroyed); }

class ThreadFixture : public test::RuntimeFixture {
 protected:
  Mutex memoryLock;

  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Thread(module);
    // Threads free objects while the test allocates: lock as a loaded runtime does.
    Mutex::Construct(&memoryLock);
    // The pointer is published only once the mutex is built, and TearDown clears it before
    // destroying the mutex, so memoryMutex never refers to an unusable one.
    memoryMutex = &memoryLock;
    // Both events are manual-reset: an opened gate stays open, and a destruction noted before the
    // test waits for it is not lost.
    gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    destroyed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    mainRuns = 0;
  }

  void TearDown() override {
    memoryMutex = nullptr;
    Mutex::Destruct(&memoryLock);
    CloseHandle(gate);
    CloseHandle(destroyed);
    UnregisterModule_Thread(module);
    RuntimeFixture::TearDown();
  }

  // An instance of a class derived from Thread whose Main is `main`, with one
  // reference held by the test.
  Thread* NewThread(uint (*main)(Thread*), const char* className = "TestThread") {
    // NoteDestroyed is registered as the destructor, so freeing the instance sets the `destroyed`
    // event.
    Class* cls = Register(normalClass, className, "ovrin::sys::Thread", 0, 0, nullptr, NoteDestroyed);
    ClassRegistration{cls}.Override("Main", main);
    Thread* thread = static_cast<Thread*>(oInstance_New(cls));
    oInstance_IncRef(thread);
    return thread;
  }
};

TEST_F(ThreadFixture, WaitGivesTheReturnCodeAndTheThreadReleasesItsReference) {
  Thread* thread = NewThread(ReturnSeven);
  thread->Create();
  thread->Wait();
  EXPECT_EQ(thread->returnCode, 7u);
  EXPECT_FALSE(thread->GetCreated());
  EXPECT_EQ(thread->handle, nullptr);
  // Create adds a reference for the running thread, which is given back before Wait returns. What
  // remains is the test's own.
  EXPECT_EQ(thread->_refCount, 1);
  // The id remains readable after the end although the handle is cleared, and matches the one
  // recorded inside Main.
  EXPECT_EQ(static_cast<int>(thread->id), mainThreadId.load());
  EXPECT_NE(mainThreadId.load(), GetCurrentThreadID());
  oInstance_DecRef(thread);
}

TEST_F(ThreadFixture, MainIsReachedThroughTheRegisteredSlot) {
  ASSERT_NE(class_Thread, nullptr);
  Method* main = oClass_FindMethod(class_Thread, "Main", module);
  ASSERT_NE(main, nullptr);
  // Equal vids mean thread_Main refers to the same table slot that an override of Main fills.
  EXPECT_EQ(thread_Main.vid, main->vid);
  EXPECT_STREQ(main->dataTypeString, "unsigned int Main(void)");

  // A Thread that does not override Main runs the default body: true.
  Thread* plain = static_cast<Thread*>(oInstance_New(class_Thread));
  oInstance_IncRef(plain);
  plain->Create();
  plain->Wait();
  EXPECT_EQ(plain->returnCode, 1u);
  oInstance_DecRef(plain);
}

TEST_F(ThreadFixture, CreatedPropertyReadsTheStartedFlag) {
  Property* created = oClass_FindProperty(class_Thread, "created", module);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Set, nullptr);
  // The closed gate keeps the thread running, so the flag can be read as true without racing
  // against its end.
  Thread* thread = NewThread(Gated);
  EXPECT_FALSE(GetProperty<bool32>(created, thread));
  thread->Create();
  EXPECT_TRUE(GetProperty<bool32>(created, thread));
  SetEvent(gate);
  thread->Wait();
  EXPECT_FALSE(GetProperty<bool32>(created, thread));
  oInstance_DecRef(thread);
}

TEST_F(ThreadFixture, ObjectOutlivesItsOwnerUntilMainReturns) {
  Thread* thread = NewThread(Gated);
  thread->Create();
  oInstance_DecRef(thread);  // the owner lets go; the running thread still holds it
  EXPECT_EQ(WaitForSingleObject(destroyed, settleTime), WAIT_TIMEOUT);
  SetEvent(gate);
  // The object may be gone as soon as the gate opens, so from here on the test watches the event
  // and no longer touches the pointer.
  EXPECT_EQ(WaitForSingleObject(destroyed, longEnough), WAIT_OBJECT_0);
}

TEST_F(ThreadFixture, SecondCreateWhileRunningStartsNothingAndHoldsNothingMore) {
  Thread* thread = NewThread(Gated);
  thread->Create();
  thread->Create();
  // One reference is the test's and one the running thread's. A second Create that took its own
  // would make it 3.
  EXPECT_EQ(thread->_refCount, 2);
  SetEvent(gate);
  thread->Wait();
  EXPECT_EQ(mainRuns.load(), 1);
  EXPECT_EQ(thread->_refCount, 1);
  oInstance_DecRef(thread);
}

// Threads that end at once race Create storing their handle; every round must
// still end idle, or the next Create would start nothing.
TEST_F(ThreadFixture, EndedThreadCanBeCreatedAgainAndAgain) {
  Thread* thread = NewThread(ReturnSeven);
  constexpr int rounds = 200;
  for (int round = 0; round < rounds; round++) {
    // Cleared each round, so the 7 checked below must come from this run and not from the one
    // before.
    thread->returnCode = 0;
    thread->Create();
    thread->Wait();
    ASSERT_EQ(thread->returnCode, 7u) << "round " << round;
    ASSERT_EQ(thread->handle, nullptr) << "round " << round;
    ASSERT_FALSE(thread->GetCreated()) << "round " << round;
  }
  EXPECT_EQ(mainRuns.load(), rounds);
  EXPECT_EQ(thread->_refCount, 1);
  oInstance_DecRef(thread);
}

TEST_F(ThreadFixture, KillEndsARunningThreadAndReleasesItsReferenceOnce) {
  Thread* thread = NewThread(Gated);
  thread->Create();
  while (mainRuns.load() == 0) Sleep(1);
  // The loop above has seen the thread enter Main. The gate is never opened in this test, so only
  // Kill can end it.
  thread->Kill();
  EXPECT_FALSE(thread->GetCreated());
  EXPECT_EQ(thread->handle, nullptr);
  // A killed thread cannot give back its own reference, so Kill does it, from 2 down to 1. A
  // second release by the next Kill would free the object while the test still uses it.
  EXPECT_EQ(thread->_refCount, 1);
  thread->Kill();  // nothing runs any more
  thread->Wait();  // returns at once
  EXPECT_EQ(thread->_refCount, 1);
  oInstance_DecRef(thread);
}

TEST_F(ThreadFixture, KillAfterTheThreadEndedReleasesNothing) {
  Thread* thread = NewThread(ReturnSeven);
  thread->Create();
  thread->Wait();
  // The thread has already released its reference on ending. One more release here would bring the
  // count to 0.
  thread->Kill();
  EXPECT_EQ(thread->_refCount, 1);
  EXPECT_EQ(thread->returnCode, 7u);
  oInstance_DecRef(thread);
}

TEST_F(ThreadFixture, SeveralWaitersAllReturnWhenTheThreadEnds) {
  Thread* thread = NewThread(Gated);
  thread->Create();
  std::atomic<int> returned{0};
  auto wait = [&] {
    thread->Wait();
    returned++;
  };
  {
    // The helpers live in an inner block, so all three have been waited for before the final count
    // is read and the Thread released.
    HelperThread a(&wait), b(&wait), c(&wait);
    Sleep(settleTime);
    // Any waiter that returned before the gate opened would already have raised the count.
    EXPECT_EQ(returned.load(), 0);
    SetEvent(gate);
    EXPECT_TRUE(a.EndsWithin(longEnough) && b.EndsWithin(longEnough) && c.EndsWithin(longEnough));
  }
  EXPECT_EQ(returned.load(), 3);
  EXPECT_EQ(thread->returnCode, 3u);
  oInstance_DecRef(thread);
}

}  // namespace
