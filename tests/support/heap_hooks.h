// The program's heap calls as one table that can be swapped. Every heap
// allocation of a program (the runtime's allocator, zlib, libpng, libjpeg,
// FreeType, the C runtime's callers) goes through its import slots of
// malloc, calloc, realloc and free; bodies put there see them all.
#pragma once

#include <windows.h>

#include <malloc.h>

#include <cstddef>

namespace ovrin::test {

extern "C" {
extern void* (*_imp__malloc)(size_t);
extern void* (*_imp__calloc)(size_t, size_t);
extern void* (*_imp__realloc)(void*, size_t);
extern void (*_imp__free)(void*);
}

struct HeapFunctions {
  void* (*malloc)(size_t);
  void* (*calloc)(size_t, size_t);
  void* (*realloc)(void*, size_t);
  void (*free)(void*);
};

template <typename Function>
Function SwapSlot(Function* slot, Function body) {
  DWORD old;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  Function previous = *slot;
  *slot = body;
  VirtualProtect(slot, sizeof *slot, old, &old);
  return previous;
}

// Puts `bodies` in the slots; what they held before comes back.
inline HeapFunctions SwapHeapFunctions(const HeapFunctions& bodies) {
  return {SwapSlot(&_imp__malloc, bodies.malloc), SwapSlot(&_imp__calloc, bodies.calloc),
          SwapSlot(&_imp__realloc, bodies.realloc), SwapSlot(&_imp__free, bodies.free)};
}

// The most heap bytes held at once, beyond what was held at Start, while
// installed. One per program at a time.
class HeapPeak {
 public:
  void Start() {
    held_ = peak_ = 0;
    real_ = SwapHeapFunctions({Malloc, Calloc, Realloc, Free});
  }
  // Puts the real bodies back; the peak stays readable.
  size_t Stop() {
    SwapHeapFunctions(real_);
    return peak_;
  }

 private:
  static inline HeapFunctions real_{};
  static inline volatile ptrdiff_t held_ = 0;
  static inline volatile ptrdiff_t peak_ = 0;

  static void Held(size_t added, size_t removed) {
    held_ = held_ + ptrdiff_t(added) - ptrdiff_t(removed);
    if (held_ > peak_) peak_ = held_;
  }
  static void* Malloc(size_t size) {
    void* block = real_.malloc(size);
    if (block) Held(_msize(block), 0);
    return block;
  }
  static void* Calloc(size_t count, size_t size) {
    void* block = real_.calloc(count, size);
    if (block) Held(_msize(block), 0);
    return block;
  }
  static void* Realloc(void* old, size_t size) {
    size_t before = old ? _msize(old) : 0;
    void* block = real_.realloc(old, size);
    if (block)
      Held(_msize(block), before);
    else if (size == 0)
      Held(0, before);
    return block;
  }
  static void Free(void* block) {
    if (block) Held(0, _msize(block));
    real_.free(block);
  }
};

}  // namespace ovrin::test
