// The allocator is checked through the records it keeps: every block's
// header, the slab holding it and the pool owning the slab.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "com/memory.h"
#include "sys/Mutex.h"

using namespace ovrin;
using namespace ovrin::com;

namespace {

// The header sits directly in front of the payload, so stepping back one MemBlock reaches it. The
// argument must be a non-null pointer that the allocator returned.
MemBlock* HeaderOf(void* memory) { return static_cast<MemBlock*>(memory) - 1; }

// Only for pooled blocks: a system-heap block has a null part, so there is no slab to follow to a
// pool.
BlockPool* PoolOf(void* memory) { return HeaderOf(memory)->part->pool; }

// The pool table is contiguous and pool 0 holds the 4-byte class.
BlockPool* PoolTable() {
  // The probe may go back at once, because the table pointer refers to the pool record and not to
  // the probe's block.
  void* probe = oSystem_New(4);
  BlockPool* table = PoolOf(probe);
  oSystem_Delete(probe);
  return table;
}

// Each call takes and returns a 4-byte probe through PoolTable, so the counters are the same
// afterwards.
int PoolIndexOf(void* memory) { return static_cast<int>(PoolOf(memory) - PoolTable()); }

// Comparing a snapshot from the start of a test with one from its end shows that blocks and
// requested bytes were all given back, in the pools and on the heap.
bool StatsEqual(const MemoryStats& a, const MemoryStats& b) {
  return a.pooledBlocks == b.pooledBlocks && a.pooledBytes == b.pooledBytes && a.heapBlocks == b.heapBlocks &&
         a.heapBytes == b.heapBytes;
}

// The range is half open: from is checked, to is not. An empty range counts as a match.
bool AllBytesAre(const void* memory, uint from, uint to, byte value) {
  const byte* bytes = static_cast<const byte*>(memory);
  for (uint index = from; index < to; index++)
    if (bytes[index] != value) return false;
  return true;
}

// A just-freed block filled with 0xAA, which the next request of its class
// gets back, so that zero-filling is seen to happen rather than found by luck.
void* DirtyFreedBlock(uint size) {
  // This relies on a freed block going to the head of its pool's free list. The returned pointer
  // is already freed, so callers only compare it with the address of their next request, which
  // must be of the same class.
  void* dirty = oSystem_New(size);
  memset(dirty, 0xAA, size);
  oSystem_Delete(dirty);
  return dirty;
}

}  // namespace

// Runs first: the first request of the process builds the table.
TEST(PooledAllocator, FirstRequestBuildsTheTableAndFillsTheSmallPools) {
  BlockPool* table = PoolTable();
  const uint expectedBlockSizes[numBlockPools] = {
      4,    8,    12,   16,    20,    28,    44,    64,    96,     144,    212,    316,    476,    712,    1068,  1600,
      2400, 3600, 5396, 8092,  12140, 18208, 27312, 40968, 61448,  92172,  138256, 207384, 311076, 466612, 699916};
  // The counts fit a limit of 1024 blocks or 131072 payload bytes, whichever comes first: 131072 /
  // 144 gives 910, 131072 / 212 gives 618 and 131072 / 316 gives 414, while 131072 / 96 would give
  // 1365 and is cut to 1024.
  const uint expectedPrefill[12] = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 910, 618, 414};
  for (int index = 0; index < numBlockPools; index++) {
    SCOPED_TRACE(index);
    EXPECT_EQ(table[index].blockSize, expectedBlockSizes[index]);
    // The 16 extra bytes are the room each block takes in its slab beyond the payload.
    EXPECT_EQ(table[index].blockSpace, expectedBlockSizes[index] + 16);
    if (index < 12) {
      EXPECT_EQ(table[index].totalSize, expectedPrefill[index]);
      EXPECT_EQ(table[index].numParts, 1);
    }
  }
}

TEST(PooledAllocator, ZeroBytesAndNullAreNoOps) {
  MemoryStats before = oSystem_GetMemoryStats();
  EXPECT_EQ(oSystem_New(0), nullptr);
  EXPECT_EQ(oSystem_New0(0), nullptr);
  oSystem_Delete(nullptr);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(PooledAllocator, RequestsFallIntoTheirSizeClass) {
  struct Case {
    uint size;
    int pool;
  };
  // The class is not simply the tightest fit. 7 goes to pool 2 (12 bytes) although pool 1 holds 8,
  // and 5396 goes to pool 19 (8092 bytes) although pool 18 holds exactly 5396. In contrast 4 and
  // 316 fill their classes completely.
  const Case cases[] = {{1, 0},   {4, 0},    {5, 1},    {6, 1},    {7, 2},    {9, 2},         {10, 3},
                        {316, 11}, {317, 12}, {4096, 18}, {4097, 18}, {5396, 19}, {699913, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* memory = oSystem_New(c.size);
    ASSERT_NE(memory, nullptr);
    MemBlock* header = HeaderOf(memory);
    // The header records the requested size, not the class size. Renew and the byte counters
    // depend on that.
    EXPECT_EQ(header->size, c.size);
    // A new block is appended at the tail of the pool's in-use chain, so it is last and has no
    // successor.
    EXPECT_EQ(PoolOf(memory)->last, header);
    EXPECT_EQ(header->next, nullptr);
    EXPECT_EQ(PoolIndexOf(memory), c.pool);
    memset(memory, 0x5C, c.size);
    oSystem_Delete(memory);
  }
}

TEST(PooledAllocator, OneByteBeyondTheLastClassComesFromTheSystemHeap) {
  MemoryStats before = oSystem_GetMemoryStats();
  void* memory = oSystem_New(largestPooledSize + 1);
  ASSERT_NE(memory, nullptr);
  // A null part is what marks a block as coming from the system heap.
  EXPECT_EQ(HeaderOf(memory)->part, nullptr);
  EXPECT_EQ(HeaderOf(memory)->size, largestPooledSize + 1);
  MemoryStats held = oSystem_GetMemoryStats();
  EXPECT_EQ(held.heapBlocks, before.heapBlocks + 1);
  // heapBytes counts the requested bytes without the header.
  EXPECT_EQ(held.heapBytes, before.heapBytes + largestPooledSize + 1);
  EXPECT_EQ(held.pooledBlocks, before.pooledBlocks);
  oSystem_Delete(memory);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(PooledAllocator, BlocksInUseAreChainedAndCounted) {
  MemoryStats before = oSystem_GetMemoryStats();
  // 15 bytes would fit the 16-byte class, yet the assertion below requires both requests to share
  // a pool, as 19 bytes cannot go that low.
  void* a = oSystem_New(19);
  void* b = oSystem_New(15);
  BlockPool* pool = PoolOf(a);
  ASSERT_EQ(PoolOf(b), pool);
  EXPECT_EQ(HeaderOf(b)->prev, HeaderOf(a));
  EXPECT_EQ(HeaderOf(a)->next, HeaderOf(b));
  MemoryStats held = oSystem_GetMemoryStats();
  EXPECT_EQ(held.pooledBlocks, before.pooledBlocks + 2);
  EXPECT_EQ(held.pooledBytes, before.pooledBytes + 34);
  // Both blocks must lie in one slab, or freeing a would not lower the use count read through b.
  ASSERT_EQ(HeaderOf(b)->part, HeaderOf(a)->part);
  int partUse = HeaderOf(a)->part->blocksUsed;

  oSystem_Delete(a);
  EXPECT_EQ(pool->free, HeaderOf(a));  // the freed block is the next one handed out
  // b becomes the head only because no other block of this class was in use before a.
  EXPECT_EQ(pool->first, HeaderOf(b));
  EXPECT_EQ(HeaderOf(b)->prev, nullptr);
  EXPECT_EQ(HeaderOf(b)->part->blocksUsed, partUse - 1);
  oSystem_Delete(b);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(PooledAllocator, New0ZeroFillsAReusedBlock) {
  void* dirty = DirtyFreedBlock(90);
  void* memory = oSystem_New0(90);
  // Without the same address back, the zero check would prove nothing, since fresh memory may
  // happen to be zero.
  ASSERT_EQ(memory, dirty);
  EXPECT_TRUE(AllBytesAre(memory, 0, 90, 0));
  oSystem_Delete(memory);
}

TEST(PooledAllocator, RenewWithinAClassStaysInPlace) {
  byte* memory = static_cast<byte*>(oSystem_New(5));
  memcpy(memory, "abcde", 5);
  uint usedBefore = PoolOf(memory)->usedSpace;
  // 5 and 6 bytes both belong to the 8-byte class, so only the recorded size and the pool's
  // usedSpace change, each by one.
  byte* resized = static_cast<byte*>(oSystem_Renew(memory, 6));
  EXPECT_EQ(resized, memory);
  EXPECT_EQ(HeaderOf(resized)->size, 6u);
  EXPECT_EQ(PoolOf(resized)->usedSpace, usedBefore + 1);
  EXPECT_EQ(memcmp(resized, "abcde", 5), 0);
  oSystem_Delete(resized);
}

TEST(PooledAllocator, RenewAcrossClassesMovesAndCopies) {
  MemoryStats before = oSystem_GetMemoryStats();
  byte* memory = static_cast<byte*>(oSystem_New(5));
  memcpy(memory, "abcde", 5);
  byte* moved = static_cast<byte*>(oSystem_Renew(memory, 7));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, memory);
  EXPECT_EQ(PoolIndexOf(moved), 2);
  EXPECT_EQ(memcmp(moved, "abcde", 5), 0);
  MemoryStats held = oSystem_GetMemoryStats();
  // One block more, not two: the move has freed the old 5-byte block.
  EXPECT_EQ(held.pooledBlocks, before.pooledBlocks + 1);
  EXPECT_EQ(held.pooledBytes, before.pooledBytes + 7);

  // Shrinking into a smaller class moves the block too, and only the 3 bytes that still fit are
  // copied.
  byte* shrunk = static_cast<byte*>(oSystem_Renew(moved, 3));
  EXPECT_EQ(PoolIndexOf(shrunk), 0);
  EXPECT_EQ(memcmp(shrunk, "abc", 3), 0);
  oSystem_Delete(shrunk);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(PooledAllocator, RenewBetweenPoolAndSystemHeap) {
  MemoryStats before = oSystem_GetMemoryStats();
  byte* memory = static_cast<byte*>(oSystem_New(100));
  memset(memory, 0x11, 100);
  // 800000 is above the last class of 699916 bytes, so the contents leave the pool for the system
  // heap.
  byte* large = static_cast<byte*>(oSystem_Renew(memory, 800000));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(HeaderOf(large)->part, nullptr);
  EXPECT_TRUE(AllBytesAre(large, 0, 100, 0x11));

  // A system-heap block stays on the heap however small it becomes.
  byte* small = static_cast<byte*>(oSystem_Renew(large, 50));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(HeaderOf(small)->part, nullptr);
  EXPECT_EQ(HeaderOf(small)->size, 50u);
  EXPECT_TRUE(AllBytesAre(small, 0, 50, 0x11));
  EXPECT_EQ(oSystem_GetMemoryStats().heapBytes, before.heapBytes + 50);
  oSystem_Delete(small);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(PooledAllocator, Renew0ZeroFillsTheGrowth) {
  void* dirty = DirtyFreedBlock(100);
  // A 10-byte request is of another class, so it leaves the dirty block at the head of its free
  // list for the Renew0 below.
  byte* memory = static_cast<byte*>(oSystem_New(10));
  memset(memory, 0x22, 10);
  byte* grown = static_cast<byte*>(oSystem_Renew0(memory, 100));
  ASSERT_EQ(grown, dirty);
  EXPECT_TRUE(AllBytesAre(grown, 0, 10, 0x22));
  EXPECT_TRUE(AllBytesAre(grown, 10, 100, 0));

  // In place: the block's spare bytes up to its block size are not trusted to be zero.
  memset(grown, 0x33, PoolOf(grown)->blockSize);
  // The block has to stay in place here, so that bytes 95 to 119 still hold 0x33 when it grows
  // again.
  byte* shrunk = static_cast<byte*>(oSystem_Renew0(grown, 95));
  ASSERT_EQ(shrunk, grown);
  // Zeroing must start at the recorded size of 95. Starting at the earlier 100 would leave 0x33 in
  // bytes 95 to 99.
  byte* regrown = static_cast<byte*>(oSystem_Renew0(shrunk, 120));
  ASSERT_EQ(regrown, grown);
  EXPECT_TRUE(AllBytesAre(regrown, 0, 95, 0x33));
  EXPECT_TRUE(AllBytesAre(regrown, 95, 120, 0));

  byte* large = static_cast<byte*>(oSystem_Renew0(regrown, 750000));
  ASSERT_NE(large, nullptr);
  memset(large + 120, 0x44, 750000 - 120);
  // The plain Renew lowers the recorded size to 700000 first. The 0x44 bytes that lay beyond it
  // may still be in memory, so the growth to 900000 must clear from 700000 and not from 750000.
  byte* larger = static_cast<byte*>(oSystem_Renew0(oSystem_Renew(large, 700000), 900000));
  ASSERT_NE(larger, nullptr);
  EXPECT_TRUE(AllBytesAre(larger, 0, 95, 0x33));
  EXPECT_TRUE(AllBytesAre(larger, 120, 700000, 0x44));
  EXPECT_TRUE(AllBytesAre(larger, 700000, 900000, 0));
  oSystem_Delete(larger);
}

TEST(PooledAllocator, RenewOfNullAllocates) {
  // With a null block, Renew acts as New and Renew0 as New0, so callers need no special case for
  // the first allocation.
  void* memory = oSystem_Renew(nullptr, 30);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(HeaderOf(memory)->size, 30u);
  oSystem_Delete(memory);

  void* dirty = DirtyFreedBlock(30);
  void* zeroed = oSystem_Renew0(nullptr, 30);
  ASSERT_EQ(zeroed, dirty);
  EXPECT_TRUE(AllBytesAre(zeroed, 0, 30, 0));
  oSystem_Delete(zeroed);
}

TEST(PooledAllocator, RenewToZeroKeepsTheBlockUnlessItIsOfTheSmallestClass) {
  const uint sizes[] = {8, 300, 800000};
  for (uint size : sizes) {
    SCOPED_TRACE(size);
    void* memory = oSystem_New(size);
    MemoryStats held = oSystem_GetMemoryStats();
    // A null result here does not mean the block was freed: it keeps its size and contents'
    // ownership stays with the caller, who must still delete it.
    EXPECT_EQ(oSystem_Renew(memory, 0), nullptr);
    EXPECT_EQ(oSystem_Renew0(memory, 0), nullptr);
    EXPECT_EQ(HeaderOf(memory)->size, size);
    EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), held));
    oSystem_Delete(memory);
  }

  void* tiny = oSystem_New(3);
  // Size 0 counts as a resize within the 4-byte class, so the same pointer comes back with a
  // recorded size of 0 and still has to be deleted.
  EXPECT_EQ(oSystem_Renew(tiny, 0), tiny);
  EXPECT_EQ(HeaderOf(tiny)->size, 0u);
  oSystem_Delete(tiny);
}

TEST(PooledAllocator, RequestsNearFourGigabytesFailInsteadOfWrapping) {
  MemoryStats before = oSystem_GetMemoryStats();
  // Adding the 16 bytes a block needs beyond its payload to UINT_MAX - 15 gives 2^32, which wraps
  // to 0 in 32 bits and would ask for a tiny block. UINT_MAX - 16 gives UINT_MAX, which does not
  // wrap but must fail as well.
  const uint hugeSizes[] = {UINT_MAX, UINT_MAX - 15, UINT_MAX - 16, 0xFFFFFFF0u};
  void* heapBlock = oSystem_New(800000);
  void* pooledBlock = oSystem_New(40);
  memset(heapBlock, 0x55, 800000);
  MemoryStats held = oSystem_GetMemoryStats();
  for (uint size : hugeSizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(oSystem_New(size), nullptr);
    EXPECT_EQ(oSystem_New0(size), nullptr);
    // A failed resize must leave the old block valid, with its size, contents and counters
    // untouched, which the checks after the loop confirm.
    EXPECT_EQ(oSystem_Renew(heapBlock, size), nullptr);
    EXPECT_EQ(oSystem_Renew0(heapBlock, size), nullptr);
    EXPECT_EQ(oSystem_Renew(pooledBlock, size), nullptr);
  }
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), held));
  EXPECT_EQ(HeaderOf(heapBlock)->size, 800000u);
  EXPECT_TRUE(AllBytesAre(heapBlock, 0, 800000, 0x55));
  oSystem_Delete(heapBlock);
  oSystem_Delete(pooledBlock);
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

// A pool of its own, outside the table, so that slab counts are exact.
class SlabPool : public testing::Test {
 protected:
  // pool{} has already zeroed the other fields, so the pool starts without slabs. blockSpace is
  // the 24-byte payload plus 16.
  SlabPool() {
    pool.blockSize = 24;
    pool.blockSpace = 40;
  }

  ~SlabPool() override {
    // A slab's blocks may be on the in-use chain, the free chain or both, so both are walked, and
    // the set makes sure each slab is freed once. All slabs are collected before the first free,
    // because the chain links lie inside the slab memory.
    std::set<MemPart*> parts;
    for (MemBlock* block = pool.first; block; block = block->next) parts.insert(block->part);
    for (MemBlock* block = pool.free; block; block = block->next) parts.insert(block->part);
    for (MemPart* part : parts) {
      free(part->memory);
      free(part);
    }
  }

  // First slab of 4 blocks, then a second of 2 added when the 5th is taken.
  void FillTwoSlabs() {
    ASSERT_TRUE(pool.Expand(4));
    // Blocks 0 to 3 use up the first slab. The fifth Add finds 4 in use and grows by 4 / 2 = 2, so
    // blocks 4 and 5 fill the second slab and the free list ends empty.
    for (int index = 0; index < 6; index++) blocks.push_back(pool.Add());
    ASSERT_EQ(pool.numParts, 2);
    ASSERT_EQ(blocks[4]->part->size, 2);
    ASSERT_NE(blocks[4]->part, blocks[3]->part);
  }

  int FreeListLength() const {
    int length = 0;
    for (MemBlock* block = pool.free; block; block = block->next) length++;
    return length;
  }

  BlockPool pool{};
  std::vector<MemBlock*> blocks;
};

TEST_F(SlabPool, ExpandChainsTheSlabInAddressOrder) {
  ASSERT_TRUE(pool.Expand(3));
  MemBlock* first = pool.free;
  ASSERT_NE(first, nullptr);
  // Blocks are blockSpace apart, so the three headers lie at offsets 0, 40 and 80 from the start
  // of the slab.
  EXPECT_EQ(reinterpret_cast<byte*>(first->next), reinterpret_cast<byte*>(first) + 40);
  EXPECT_EQ(reinterpret_cast<byte*>(first->next->next), reinterpret_cast<byte*>(first) + 80);
  EXPECT_EQ(first->next->next->next, nullptr);
  EXPECT_EQ(first->part->memory, first);
  EXPECT_EQ(first->part->pool, &pool);
  EXPECT_EQ(pool.totalSize, 3u);
  EXPECT_EQ(pool.numParts, 1);
  // Three Adds consume exactly this slab, so the free list runs out without another expansion.
  for (int index = 0; index < 3; index++) pool.Add();
  EXPECT_EQ(pool.numBlocks, 3);
  EXPECT_EQ(first->part->blocksUsed, 3);
  EXPECT_EQ(pool.first, first);
  EXPECT_EQ(pool.free, nullptr);
}

TEST_F(SlabPool, AnEmptyPoolGrowsByHalfItsBlocksInUse) {
  std::vector<int> slabSizes;
  for (int index = 0; index < 10; index++) {
    // Read before Add, which may refill the free list and so hide that it expanded.
    bool expands = pool.free == nullptr;
    MemBlock* block = pool.Add();
    ASSERT_NE(block, nullptr);
    if (expands) slabSizes.push_back(block->part->size);
  }
  // Each new slab has half the number of blocks in use, but at least 1. With 0, 1, 2 and 3 in use
  // that gives 1 each time, with 4 it gives 2, with 6 it gives 3 and with 9 it gives 4, for 13
  // blocks in 7 slabs.
  EXPECT_EQ(slabSizes, (std::vector<int>{1, 1, 1, 1, 2, 3, 4}));
  EXPECT_EQ(pool.numParts, 7);
  EXPECT_EQ(pool.totalSize, 13u);
  EXPECT_EQ(pool.numBlocks, 10);
}

TEST_F(SlabPool, AnEmptiedSlabStaysWhileUsageIsNearTheTotal) {
  FillTwoSlabs();
  pool.Remove(blocks[4]);
  pool.Remove(blocks[5]);  // 4 in use: 6 is not above 4 + 2
  EXPECT_EQ(pool.numParts, 2);
  EXPECT_EQ(pool.totalSize, 6u);
  // The emptied slab stays usable: both of its blocks are waiting on the free list.
  EXPECT_EQ(FreeListLength(), 2);
}

TEST_F(SlabPool, AnEmptiedSlabIsReleasedWhenThePoolHoldsFarMoreThanItUses) {
  FillTwoSlabs();
  MemPart* kept = blocks[0]->part;
  // Freeing one block of the first slab lowers the use count to 3 at the end without emptying that
  // slab.
  pool.Remove(blocks[0]);
  pool.Remove(blocks[4]);
  pool.Remove(blocks[5]);  // 3 in use: 6 is above 3 + 1
  EXPECT_EQ(pool.numParts, 1);
  EXPECT_EQ(pool.totalSize, 4u);
  // Releasing a slab must also unlink its blocks from the free list, or a later Add would hand out
  // freed memory. Only the block from the surviving slab remains.
  ASSERT_EQ(FreeListLength(), 1);
  EXPECT_EQ(pool.free, blocks[0]);
  EXPECT_EQ(pool.free->part, kept);
  EXPECT_EQ(pool.numBlocks, 3);
}

TEST_F(SlabPool, TheLastBlockInUseNeverReleasesItsSlab) {
  FillTwoSlabs();
  // The fourth Remove leaves 2 in use, and 6 is above 2 + 1. From here on blocks 0 to 3 point into
  // freed memory.
  for (int index = 0; index < 4; index++) pool.Remove(blocks[index]);  // the first slab goes
  EXPECT_EQ(pool.numParts, 1);
  pool.Remove(blocks[4]);
  // With 0 in use the total of 2 is above 0 + 0, yet the slab stays: a pool that has just become
  // empty keeps its last slab for the next request.
  pool.Remove(blocks[5]);
  EXPECT_EQ(pool.numParts, 1);
  EXPECT_EQ(pool.totalSize, 2u);
  EXPECT_EQ(pool.numBlocks, 0);
  EXPECT_EQ(pool.first, nullptr);
  EXPECT_EQ(pool.last, nullptr);
  EXPECT_EQ(FreeListLength(), 2);
}

TEST(PooledAllocator, ThreadsShareTheAllocatorUnderTheMemoryMutex) {
  MemoryStats before = oSystem_GetMemoryStats();
  auto* mutex = static_cast<sys::Mutex*>(oSystem_New0(sizeof(sys::Mutex)));
  sys::Mutex::Construct(mutex);
  // Set only once the mutex is constructed and before any thread starts, so the threads' requests
  // find it ready.
  memoryMutex = mutex;

  // Each thread fills its blocks with its own seed and checks them before freeing. A block handed
  // to two threads at once would show the other's byte. Failures are reported through a flag per
  // thread, which the main thread reads after the join.
  auto churn = [](int seed, bool* intact) {
    std::vector<byte*> live(48, nullptr);
    uint state = seed;
    for (int step = 0; step < 20000; step++) {
      // The unsigned arithmetic wraps, so each seed gives a repeatable sequence. The slot and size
      // are taken from higher bits because the lowest bits of such a generator repeat quickly.
      state = state * 1103515245u + 12345u;
      byte*& slot = live[(state >> 8) % live.size()];
      if (slot) {
        if (!AllBytesAre(slot, 0, HeaderOf(slot)->size, static_cast<byte>(seed))) *intact = false;
        oSystem_Delete(slot);
      }
      uint size = 1 + (state >> 16) % 600;
      // Steps 0, 3, 6 and so on go through Renew from an 8-byte block, so moves between classes
      // compete with plain requests. Sizes run from 1 to 600.
      slot = static_cast<byte*>(step % 3 ? oSystem_New(size) : oSystem_Renew(oSystem_New(8), size));
      memset(slot, seed, size);
    }
    // Slots that were never filled are still null, which Delete ignores.
    for (byte* block : live) oSystem_Delete(block);
  };
  bool intact[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  for (int index = 0; index < 4; index++) threads.emplace_back(churn, index + 1, &intact[index]);
  for (std::thread& thread : threads) thread.join();
  for (bool threadIntact : intact) EXPECT_TRUE(threadIntact);

  // Destroying the mutex frees it through the allocator while it is still set.
  sys::Mutex::Destruct(mutex);
  oSystem_Delete(mutex);
  // Cleared after the last Delete, since the pointer would otherwise keep naming a freed block.
  memoryMutex = nullptr;
  EXPECT_TRUE(StatsEqual(oSystem_GetMemoryStats(), before));
}

TEST(MemoryUtilities, Log2iAndPow2i) {
  struct Case {
    uint number, log, power;
  };
  // Both functions round up: 3 gives 2 and 4, 1000 gives 10 and 1024. Zero is treated like 1 and
  // gives 0 and 1.
  const Case cases[] = {{0, 0, 1},          {1, 0, 1},           {2, 1, 2},
                        {3, 2, 4},          {4, 2, 4},           {5, 3, 8},
                        {1000, 10, 1024},   {0x80000000u, 31, 0x80000000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(log2i(c.number), c.log);
    EXPECT_EQ(pow2i(c.number), c.power);
  }
  // Above 2^31 the logarithm rounds up to 32. pow2i is left out here because 2^32 does not fit in
  // a uint.
  EXPECT_EQ(log2i(0x80000001u), 32u);
  EXPECT_EQ(log2i(UINT_MAX), 32u);
}

TEST(MemoryUtilities, MemswapExchangesRangesLongerThanItsBuffer) {
  std::vector<byte> a(2500), b(2500);
  for (size_t index = 0; index < a.size(); index++) {
    a[index] = static_cast<byte>(index);
    // The two patterns differ at every index: their difference, 6 * index + 3, is odd and so never
    // 0 modulo 256. A byte left unswapped therefore always shows.
    b[index] = static_cast<byte>(index * 7 + 3);
  }
  std::vector<byte> originalA = a, originalB = b;
  memswap(a.data(), b.data(), 2500);
  EXPECT_EQ(a, originalB);
  EXPECT_EQ(b, originalA);
  // A length of 0 must leave both ranges as they are.
  memswap(a.data(), b.data(), 0);
  EXPECT_EQ(a, originalB);
}
