// The fuzzer's allocator: every heap block of the program (through the C
// runtime's malloc, calloc, realloc and free) gets pages of its own, its
// last byte against a page that may not be touched, and a freed block's
// pages stay untouchable for a while; so a read or write past a block, or
// of a freed one, faults at the instruction that makes it instead of
// passing unseen. It also counts the bytes held, for the memory bounds.
#pragma once

#include <cstddef>

namespace ovrin::fuzz {

// Takes over the heap calls; blocks the C runtime handed out before are
// still freed by it. False when a block's guard or a freed block could be
// touched after all.
bool GuardHeap();

// Bytes held in blocks now, and the most held since the last ResetHeapPeak.
size_t HeapHeld();
size_t HeapPeak();
void ResetHeapPeak();

}  // namespace ovrin::fuzz
