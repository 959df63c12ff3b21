// The pooled allocator behind every dynamic block of the runtime and its
// modules. Each block carries a MemBlock header 16 bytes in front of the
// caller's bytes, so freeing and resizing need no size argument.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "sys/forward.h"

namespace ovrin::com {

struct MemPart;
struct BlockPool;

struct MemBlock {
  MemBlock* prev;  // in-use list; null while free or when not pooled
  MemBlock* next;  // in-use list, or the free list while free
  MemPart* part;   // null for a block taken directly from the system heap
  uint size;       // the byte count last requested
};

static_assert(sizeof(MemBlock) == 16, "the block header is 16 bytes");
static_assert(offsetof(MemBlock, prev) == 0 && offsetof(MemBlock, next) == 4 &&
                  offsetof(MemBlock, part) == 8 && offsetof(MemBlock, size) == 12,
              "MemBlock fields in registered order");

// One slab of a pool's blocks.
struct MemPart {
  void* memory;
  int blocksUsed;
  int size;  // number of blocks in the slab
  BlockPool* pool;
};

static_assert(sizeof(MemPart) == 16, "MemPart is four 32-bit fields");
static_assert(offsetof(MemPart, memory) == 0 && offsetof(MemPart, blocksUsed) == 4 &&
                  offsetof(MemPart, size) == 8 && offsetof(MemPart, pool) == 12,
              "MemPart fields in registered order");

// The fixed-size blocks of one size class.
struct BlockPool {
  MemBlock* first;  // ends of the in-use list
  MemBlock* last;
  MemBlock* free;   // singly linked through next
  uint blockSize;   // usable bytes per block
  uint blockSpace;  // blockSize plus the header
  int numParts;
  int numBlocks;    // blocks in use
  uint totalSize;   // blocks in all slabs
  uint usedSpace;   // sum of the requested sizes of the blocks in use

  bool Expand(uint numBlocks);
  MemBlock* Add();
  void Remove(MemBlock* block);
};

static_assert(sizeof(BlockPool) == 36, "BlockPool is nine 32-bit fields");
static_assert(offsetof(BlockPool, first) == 0 && offsetof(BlockPool, last) == 4 &&
                  offsetof(BlockPool, free) == 8 && offsetof(BlockPool, blockSize) == 12 &&
                  offsetof(BlockPool, blockSpace) == 16 && offsetof(BlockPool, numParts) == 20 &&
                  offsetof(BlockPool, numBlocks) == 24 && offsetof(BlockPool, totalSize) == 28 &&
                  offsetof(BlockPool, usedSpace) == 32,
              "BlockPool fields in registered order");

constexpr int numBlockPools = 31;
constexpr uint largestPooledSize = 699913;

// Null until the runtime module creates it, last of its global instances;
// until then (and again after it is destroyed) allocation runs unlocked.
extern sys::Mutex* memoryMutex;

// The allocation interface: the public entry points.
// Lock: takes the memory mutex.
void* oSystem_New(uint size);
void* oSystem_New0(uint size);
void* oSystem_Renew(void* memory, uint size);
void* oSystem_Renew0(void* memory, uint size);
void oSystem_Delete(void* memory);

// What the allocator holds right now; bytes are the sizes the callers asked for.
struct MemoryStats {
  uint pooledBlocks;
  uint pooledBytes;
  uint heapBlocks;
  uint heapBytes;
};

// Lock: takes the memory mutex.
MemoryStats oSystem_GetMemoryStats();

void MemoryGuard_PushLoc(const char* location);
void MemoryGuard_PopLoc();

// The pool logic without locking.
// Lock: expects the memory mutex held (or not yet created).
void* _mymalloc(uint size);
void* _mycalloc(int count, uint size);
void _myfree(void* pointer);
void* _myrealloc(void* pointer, uint size);
void* _mycrealloc(void* pointer, uint size);

// The same with locking.
// Lock: takes the memory mutex; freeing the mutex itself takes nothing.
void* _malloc(uint size);
void* _calloc(int count, uint size);
void* _realloc(void* pointer, uint size);
void* _crealloc(void* pointer, uint size);
void _free(void* pointer);

// The smallest i from 0 to 32 with 2^i not below number.
uint log2i(uint number);
// 2^log2i(number), for numbers up to 2^31.
uint pow2i(uint number);
void memswap(byte* a, byte* b, uint size);
void CheckMemory();

}  // namespace ovrin::com
