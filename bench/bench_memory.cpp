// Small-block churn through the pooled allocator against the C runtime's
// malloc/free: a working set of live blocks of 8 to 256 bytes, each step
// freeing a pseudo-randomly chosen block (so frees come in no stack order)
// and allocating a new one in its place.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support.h"
#include "com/memory.h"
#include "sys/Mutex.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Seconds;

constexpr int workingSet = 4096;
constexpr int stepsPerRun = 2000000;
constexpr int repetitions = 11;

struct Allocator {
  const char* name;
  void* (*allocate)(unsigned size);
  void (*release)(void* memory);
};

void* PooledNew(unsigned size) { return ovrin::com::oSystem_New(size); }
void PooledDelete(void* memory) { ovrin::com::oSystem_Delete(memory); }
void* HeapNew(unsigned size) { return malloc(size); }
void HeapDelete(void* memory) { free(memory); }

// The same sequence of sizes and slots for every allocator and every run.
double Churn(const Allocator& allocator) {
  std::vector<void*> live(workingSet, nullptr);
  unsigned state = 12345;
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  for (int step = 0; step < stepsPerRun; step++) {
    state = state * 1664525u + 1013904223u;
    void*& slot = live[(state >> 10) % workingSet];
    if (slot) allocator.release(slot);
    unsigned size = 8 + (state >> 22) % 249;
    slot = allocator.allocate(size);
    if (!slot) ovrin::bench::Fail("%s gave no block of %u bytes", allocator.name, size);
    *static_cast<volatile char*>(slot) = char(step);
  }
  for (void* memory : live) allocator.release(memory);
  QueryPerformanceCounter(&stop);
  return Seconds(start, stop);
}

// As after start-up, with the memory mutex in place.
double LockedChurn(const Allocator& allocator, ovrin::sys::Mutex* mutex) {
  ovrin::com::memoryMutex = mutex;
  double time = Churn(allocator);
  ovrin::com::memoryMutex = nullptr;
  return time;
}

}  // namespace

int main() {
  const Allocator pooled{"oSystem_New/oSystem_Delete", PooledNew, PooledDelete};
  const Allocator heap{"malloc/free", HeapNew, HeapDelete};
  auto* mutex = static_cast<ovrin::sys::Mutex*>(ovrin::com::oSystem_New0(sizeof(ovrin::sys::Mutex)));
  ovrin::sys::Mutex::Construct(mutex);

  // Warm-up builds the pools and grows the heap once; the runs then
  // alternate so that a change in machine load hits all three alike.
  Churn(heap);
  Churn(pooled);
  std::vector<double> heapTimes, pooledTimes, lockedTimes;
  for (int run = 0; run < repetitions; run++) {
    heapTimes.push_back(Churn(heap));
    pooledTimes.push_back(Churn(pooled));
    lockedTimes.push_back(LockedChurn(pooled, mutex));
  }
  ovrin::sys::Mutex::Destruct(mutex);
  ovrin::com::oSystem_Delete(mutex);

  double heapTime = Median(heapTimes), pooledTime = Median(pooledTimes), lockedTime = Median(lockedTimes);
  ovrin::bench::RequireTime(heapTime, heap.name);
  ovrin::bench::RequireTime(pooledTime, pooled.name);
  ovrin::bench::RequireTime(lockedTime, "oSystem_New/Delete, mutex held");
  printf("%d steps, %d live blocks of 8 to 256 bytes, median of %d runs\n", stepsPerRun, workingSet, repetitions);
  printf("%-34s %8.2f ms\n", heap.name, heapTime * 1000);
  printf("%-34s %8.2f ms  ratio %.2fx\n", pooled.name, pooledTime * 1000, heapTime / pooledTime);
  printf("%-34s %8.2f ms  ratio %.2fx\n", "oSystem_New/Delete, mutex held", lockedTime * 1000,
         heapTime / lockedTime);
  return 0;
}
