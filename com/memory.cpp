/*
 * Serves small requests from pools of fixed-size blocks, one pool per size class, and larger ones
 * straight from malloc. A MemBlock header sits directly before the bytes handed out, and its
 * `part` field tells freeing and resizing which of the two a block came from. The `_my` functions
 * do the work without locking; the `_malloc` family and the oSystem functions wrap them in
 * memoryMutex, which also guards the pools and counters. The pools are built by the first request
 * for more than zero bytes.
 */
#include "com/memory.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "com/runtimeFiles.h"
#include "sys/Mutex.h"

namespace ovrin::com {

sys::Mutex* memoryMutex;

namespace {

constexpr uint headerSize = sizeof(MemBlock);
constexpr int numPrefilledPools = 12;
constexpr uint prefillBlocks = 1024;
constexpr uint prefillBytes = 131072;
constexpr uint smallBlockSize = 128;

constexpr std::array<uint, numBlockPools> MakeSizeClasses() {
  std::array<uint, numBlockPools> classes{};
  uint size = 4;
  for (uint& entry : classes) {
    entry = size;
    // Integer division rounds down, so the sequence runs 4, 6, 9, 13, 19, 28, 42, 63, 94, 141,
    // 211, 316 and on.
    size = size * 3 / 2;
  }
  return classes;
}

constexpr std::array<uint, numBlockPools> sizeClasses = MakeSizeClasses();
static_assert(sizeClasses[11] == 316 && sizeClasses[30] == largestPooledSize,
              "the size-class sequence");

// Small requests find their class with one look-up instead of a walk up the sequence.
constexpr uint directLookupLimit = 4096;

// Finds the first class that holds `size`: 20 passes over 19 and lands on index 5, the class of
// 28. Size 0 gives index 0.
constexpr int WalkToClass(uint size) {
  int index = 0;
  while (index < numBlockPools && sizeClasses[index] < size) index++;
  return index;
}

constexpr std::array<uint8_t, directLookupLimit + 1> MakeClassLookup() {
  std::array<uint8_t, directLookupLimit + 1> lookup{};
  for (uint size = 0; size <= directLookupLimit; size++) lookup[size] = WalkToClass(size);
  return lookup;
}

constexpr std::array<uint8_t, directLookupLimit + 1> classLookup = MakeClassLookup();

// A size beyond every class gives numBlockPools.
int SizeClassOf(uint size) {
  return size <= directLookupLimit ? classLookup[size] : WalkToClass(size);
}

BlockPool* pools;
uint heapBlocks;
uint heapBytes;

void BuildPools() {
  pools = static_cast<BlockPool*>(calloc(numBlockPools, sizeof(BlockPool)));
  if (!pools) return;
  for (int index = 0; index < numBlockPools; index++) {
    BlockPool& pool = pools[index];
    // Block sizes are rounded up to a multiple of 4, which keeps the headers of neighbouring
    // blocks aligned: class 13 gets blocks of 16 bytes, class 141 blocks of 144.
    pool.blockSize = (sizeClasses[index] + 3) & ~3u;
    pool.blockSpace = pool.blockSize + headerSize;
    if (index < numPrefilledPools) {
      // Blocks under 128 bytes are prepared 1024 at a time, larger ones by bytes: 131072 / 144
      // gives 910. A failed prefill is ignored, since Add expands the pool again when it finds no
      // free block.
      uint blocks = pool.blockSize < smallBlockSize ? prefillBlocks : prefillBytes / pool.blockSize;
      pool.Expand(blocks ? blocks : 1);
    }
  }
}

// Valid only for pointers this allocator handed out; for others the bytes in front are not a
// header.
MemBlock* HeaderOf(void* memory) { return static_cast<MemBlock*>(memory) - 1; }
void* BytesOf(MemBlock* block) { return block + 1; }

bool IsPooled(const MemBlock* block) { return block->part && block->part->pool; }

int PoolIndexOf(const MemBlock* block) { return static_cast<int>(block->part->pool - pools); }

void* AllocateFromHeap(uint size) {
  // Without this test, adding the header could wrap around and allocate far less than was asked
  // for.
  if (size > UINT_MAX - headerSize) return nullptr;
  MemBlock* block = static_cast<MemBlock*>(malloc(size + headerSize));
  if (!block) return nullptr;
  *block = MemBlock{nullptr, nullptr, nullptr, size};
  heapBlocks++;
  heapBytes += size;
  return BytesOf(block);
}

void FreeToHeap(MemBlock* block) {
  heapBlocks--;
  heapBytes -= block->size;
  free(block);
}

MemBlock* ResizeOnHeap(MemBlock* block, uint size) {
  // On null the old block is untouched, and Resize goes on to try a fresh allocation.
  if (size == 0 || size > UINT_MAX - headerSize) return nullptr;
  uint oldSize = block->size;
  MemBlock* resized = static_cast<MemBlock*>(realloc(block, size + headerSize));
  if (!resized) return nullptr;
  // The difference may wrap when the block shrinks, but unsigned addition still arrives at the
  // right total.
  heapBytes += size - oldSize;
  resized->size = size;
  return resized;
}

void ZeroGrowth(void* memory, uint oldSize, uint newSize) {
  if (newSize > oldSize) memset(static_cast<byte*>(memory) + oldSize, 0, newSize - oldSize);
}

void* Resize(void* memory, uint size, bool zeroGrowth) {
  if (!memory) return zeroGrowth ? _mycalloc(1, size) : _mymalloc(size);
  MemBlock* block = HeaderOf(memory);
  // Read before resizing, because realloc may free the old header.
  uint oldSize = block->size;
  if (!IsPooled(block)) {
    if (MemBlock* resized = ResizeOnHeap(block, size)) {
      if (zeroGrowth) ZeroGrowth(BytesOf(resized), oldSize, size);
      return BytesOf(resized);
    }
  } else if (SizeClassOf(size) == PoolIndexOf(block)) {
    // The new size still belongs to the block's class, so just the bookkeeping changes: going from
    // 20 to 28 bytes stays in place, 29 has to move.
    BlockPool* pool = block->part->pool;
    pool->usedSpace += size - oldSize;
    block->size = size;
    if (zeroGrowth) ZeroGrowth(memory, oldSize, size);
    return memory;
  }
  // Reached when a pooled block changes class or realloc failed. If this allocation fails too, the
  // old block remains valid and still belongs to the caller. That is also the outcome for size 0,
  // except in the smallest pool, where the block stays in place with size 0.
  void* moved = _mymalloc(size);
  if (!moved) return nullptr;
  memcpy(moved, memory, oldSize < size ? oldSize : size);
  if (zeroGrowth) ZeroGrowth(moved, oldSize, size);
  _myfree(memory);
  return moved;
}

// Unlocks on every path out of an entry point.
class MemoryLock {
 public:
  MemoryLock() : mutex(memoryMutex) { sys::Mutex::Wait(mutex); }
  ~MemoryLock() { sys::Mutex::Release(mutex); }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  sys::Mutex* mutex;
};

}  // namespace

bool BlockPool::Expand(uint numBlocks) {
  if (numBlocks == 0 || numBlocks > UINT_MAX / blockSpace) return false;
  byte* memory = static_cast<byte*>(malloc(numBlocks * blockSpace));
  if (!memory) return false;
  MemPart* part = static_cast<MemPart*>(calloc(1, sizeof(MemPart)));
  if (!part) {
    ::free(memory);
    return false;
  }
  *part = MemPart{memory, 0, static_cast<int>(numBlocks), this};
  for (uint index = 0; index < numBlocks; index++) {
    MemBlock* block = reinterpret_cast<MemBlock*>(memory + index * blockSpace);
    MemBlock* following = index + 1 < numBlocks ? reinterpret_cast<MemBlock*>(memory + (index + 1) * blockSpace) : nullptr;
    *block = MemBlock{nullptr, following, part, 0};
  }
  // This overwrites the free list instead of extending it, so Expand may be called only when the
  // list is empty, as in Add and for the new pools in BuildPools.
  free = reinterpret_cast<MemBlock*>(memory);
  numParts++;
  totalSize += numBlocks;
  return true;
}

MemBlock* BlockPool::Add() {
  // The pool grows by half of the blocks in use: 1024 in use add 512 more, and 0 or 1 in use add a
  // single block.
  if (!free && !Expand(numBlocks / 2 ? numBlocks / 2 : 1)) return nullptr;
  MemBlock* block = free;
  free = block->next;
  block->prev = last;
  block->next = nullptr;
  if (last)
    last->next = block;
  else
    first = block;
  last = block;
  block->part->blocksUsed++;
  numBlocks++;
  return block;
}

void BlockPool::Remove(MemBlock* block) {
  if (block->prev)
    block->prev->next = block->next;
  else
    first = block->next;
  if (block->next)
    block->next->prev = block->prev;
  else
    last = block->prev;
  block->prev = nullptr;
  block->next = free;
  free = block;
  MemPart* part = block->part;
  part->blocksUsed--;
  numBlocks--;
  // Must use the size recorded at allocation, as that is what was added to `usedSpace`.
  usedSpace -= block->size;

  // Keeping a slab while usage hovers near a slab boundary avoids churning the system heap.
  uint inUse = static_cast<uint>(numBlocks);
  // An empty slab is given back only if the pool keeps more than half again what is in use. With
  // 1536 blocks in total, 1000 in use release it (1500 is less), while 1100 keep it. A pool with
  // nothing in use keeps its slabs.
  if (part->blocksUsed == 0 && inUse > 0 && totalSize > inUse + inUse / 2) {
    // The slab's blocks are still on the free list, including the one just returned, and must be
    // unlinked before their memory goes.
    MemBlock** link = &free;
    while (*link) {
      if ((*link)->part == part)
        *link = (*link)->next;
      else
        link = &(*link)->next;
    }
    totalSize -= part->size;
    numParts--;
    ::free(part->memory);
    ::free(part);
  }
}

void* _mymalloc(uint size) {
  if (size == 0) return nullptr;
  if (!pools) {
    BuildPools();
    if (!pools) return nullptr;
  }
  int index = SizeClassOf(size);
  if (index >= numBlockPools) return AllocateFromHeap(size);
  BlockPool& pool = pools[index];
  MemBlock* block = pool.Add();
  if (!block) return nullptr;
  // The header keeps the requested size, not the class size; the usage totals and the copy in
  // Resize depend on it.
  block->size = size;
  pool.usedSpace += size;
  return BytesOf(block);
}

void* _mycalloc(int count, uint size) {
  // Rejects products that would wrap: 4 items of 0x40000000 bytes would come out as 0. A count or
  // size of 0 passes but yields null from _mymalloc.
  if (count < 0 || (count > 0 && size > UINT_MAX / static_cast<uint>(count))) return nullptr;
  uint bytes = static_cast<uint>(count) * size;
  void* memory = _mymalloc(bytes);
  if (memory) memset(memory, 0, bytes);
  return memory;
}

void _myfree(void* pointer) {
  if (!pointer) return;
  MemBlock* block = HeaderOf(pointer);
  if (IsPooled(block))
    block->part->pool->Remove(block);
  else
    FreeToHeap(block);
}

void* _myrealloc(void* pointer, uint size) { return Resize(pointer, size, false); }

void* _mycrealloc(void* pointer, uint size) { return Resize(pointer, size, true); }

void* _malloc(uint size) {
  MemoryLock lock;
  return _mymalloc(size);
}

void* _calloc(int count, uint size) {
  MemoryLock lock;
  return _mycalloc(count, size);
}

void* _realloc(void* pointer, uint size) {
  MemoryLock lock;
  return _myrealloc(pointer, size);
}

void* _crealloc(void* pointer, uint size) {
  MemoryLock lock;
  return _mycrealloc(pointer, size);
}

// Destroying the mutex frees it through here, so freeing the mutex itself
// must neither take it nor release it afterwards.
void _free(void* pointer) {
  bool freeingMutex = pointer == memoryMutex;
  if (!freeingMutex) sys::Mutex::Wait(memoryMutex);
  _myfree(pointer);
  if (!freeingMutex && memoryMutex) sys::Mutex::Release(memoryMutex);
}

void* oSystem_New(uint size) { return _malloc(size); }

void* oSystem_New0(uint size) { return _calloc(1, size); }

void* oSystem_Renew(void* memory, uint size) { return _realloc(memory, size); }

void* oSystem_Renew0(void* memory, uint size) { return _crealloc(memory, size); }

void oSystem_Delete(void* memory) {
  if (memory) _free(memory);
}

MemoryStats oSystem_GetMemoryStats() {
  MemoryLock lock;
  MemoryStats stats{0, 0, heapBlocks, heapBytes};
  // Before the first allocation there are no pools, and the pooled figures stay 0. The byte
  // figures count requested sizes, without headers or rounding.
  for (int index = 0; pools && index < numBlockPools; index++) {
    stats.pooledBlocks += pools[index].numBlocks;
    stats.pooledBytes += pools[index].usedSpace;
  }
  return stats;
}

void MemoryGuard_PushLoc(const char* location) {}

void MemoryGuard_PopLoc() {}

uint log2i(uint number) {
  // Rounds up: 1000 and 1024 give 10, 1025 gives 11, and both 0 and 1 give 0. The 64-bit shift
  // keeps the comparison correct for exponents up to 31.
  uint exponent = 0;
  while (exponent < 32 && (uint64{1} << exponent) < number) exponent++;
  return exponent;
}

// Beyond 2^31 the power no longer fits and wraps to 0.
uint pow2i(uint number) { return static_cast<uint>(uint64{1} << log2i(number)); }

void memswap(byte* a, byte* b, uint size) {
  // Swaps through a fixed stack buffer, so nothing is allocated: 2500 bytes go as 1024, 1024 and
  // 452. The two ranges must not overlap, as memcpy requires.
  byte buffer[1024];
  while (size > 0) {
    uint chunk = size < sizeof(buffer) ? size : sizeof(buffer);
    memcpy(buffer, a, chunk);
    memcpy(a, b, chunk);
    memcpy(b, buffer, chunk);
    a += chunk;
    b += chunk;
    size -= chunk;
  }
}

void CheckMemory() {}

}  // namespace ovrin::com

void RegisterModule_memory(ovrin::com::Module* module) {}

void UnregisterModule_memory(ovrin::com::Module* module) {}
