#include "fuzz/guarded_heap.h"

#include <windows.h>

#include <cstring>

#include "tests/support/heap_hooks.h"

namespace ovrin::fuzz {

namespace {

constexpr size_t pageSize = 4096;
// A block ends exactly where its guard page starts, so the first byte past
// it faults; a block is then aligned as far as its size is (eight bytes for
// a multiple of eight, as records holding doubles are).
constexpr unsigned headerMark = 0x6A17B10Cu;
// Freed blocks stay reserved and untouchable until this much address space
// is held by them; then the oldest are given back.
constexpr size_t quarantineBytes = 256u << 20;
constexpr size_t quarantineSlots = 4096;

// Just before each block, in its own pages.
struct Header {
  void* base;     // of the block's pages
  size_t pages;   // committed, the guard page not counted
  size_t size;    // asked for
  unsigned mark;
};

struct Freed {
  void* base;
  size_t bytes;
};

test::HeapFunctions real;
CRITICAL_SECTION lock;
volatile size_t held;
volatile size_t peak;
Freed quarantine[quarantineSlots];
size_t oldest;
size_t count;
size_t quarantined;

size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// The header of a block of ours, or null for one the C runtime made.
Header* HeaderOf(void* block) {
  if (!block) return nullptr;
  MEMORY_BASIC_INFORMATION region;
  Header* header = static_cast<Header*>(block) - 1;
  if (!VirtualQuery(header, &region, sizeof region) || region.State != MEM_COMMIT ||
      region.Protect != PAGE_READWRITE)
    return nullptr;
  if (header->mark != headerMark || header->base != region.AllocationBase) return nullptr;
  return header;
}

void Count(size_t added, size_t removed) {
  held = held + added - removed;
  if (held > peak) peak = held;
}

void Release(const Freed& freed) {
  VirtualFree(freed.base, 0, MEM_RELEASE);
  quarantined -= freed.bytes;
}

// The block's pages lose their memory but keep their addresses, untouchable,
// until the quarantine needs the room.
void Quarantine(void* base, size_t bytes) {
  VirtualFree(base, bytes, MEM_DECOMMIT);
  while (count && (count == quarantineSlots || quarantined + bytes > quarantineBytes)) {
    Release(quarantine[oldest]);
    oldest = (oldest + 1) % quarantineSlots;
    count--;
  }
  quarantine[(oldest + count) % quarantineSlots] = {base, bytes};
  count++;
  quarantined += bytes;
}

void* GuardedMalloc(size_t size) {
  if (size > 0x7FFF0000u) return nullptr;
  size_t used = sizeof(Header) + size;
  size_t pages = RoundUp(used, pageSize) / pageSize;
  unsigned char* base = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, (pages + 1) * pageSize, MEM_RESERVE, PAGE_NOACCESS));
  if (!base) return nullptr;
  if (!VirtualAlloc(base, pages * pageSize, MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  unsigned char* block = base + pages * pageSize - size;
  Header* header = reinterpret_cast<Header*>(block) - 1;
  *header = {base, pages, size, headerMark};
  EnterCriticalSection(&lock);
  Count(size, 0);
  LeaveCriticalSection(&lock);
  return block;
}

void GuardedFree(void* block) {
  if (!block) return;
  Header* header = HeaderOf(block);
  if (!header) {
    real.free(block);
    return;
  }
  Header kept = *header;
  EnterCriticalSection(&lock);
  Count(0, kept.size);
  Quarantine(kept.base, (kept.pages + 1) * pageSize);
  LeaveCriticalSection(&lock);
}

void* GuardedCalloc(size_t count, size_t size) {
  if (size && count > 0x7FFF0000u / size) return nullptr;
  // Fresh pages are zero already.
  return GuardedMalloc(count * size);
}

size_t SizeOf(void* block) {
  if (Header* header = HeaderOf(block)) return header->size;
  return _msize(block);
}

void* GuardedRealloc(void* old, size_t size) {
  if (!old) return GuardedMalloc(size);
  if (!size) {
    GuardedFree(old);
    return nullptr;
  }
  void* block = GuardedMalloc(size);
  if (!block) return nullptr;
  size_t oldSize = SizeOf(old);
  memcpy(block, old, oldSize < size ? oldSize : size);
  GuardedFree(old);
  return block;
}

bool Untouchable(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(address, &region, sizeof region) &&
         (region.State != MEM_COMMIT || region.Protect == PAGE_NOACCESS);
}

// The byte past a block and a freed block may not be touched; a heap on
// which either could would let the faults it is for pass unseen.
bool Guarded() {
  unsigned char* block = static_cast<unsigned char*>(GuardedMalloc(5));
  if (!block || !HeaderOf(block) || !Untouchable(block + 5)) return false;
  const uintptr_t freed = reinterpret_cast<uintptr_t>(block);
  GuardedFree(block);
  return Untouchable(reinterpret_cast<const void*>(freed));
}

}  // namespace

bool GuardHeap() {
  InitializeCriticalSection(&lock);
  real = test::SwapHeapFunctions({GuardedMalloc, GuardedCalloc, GuardedRealloc, GuardedFree});
  return Guarded();
}

size_t HeapHeld() { return held; }
size_t HeapPeak() { return peak; }
void ResetHeapPeak() { peak = held; }

}  // namespace ovrin::fuzz
