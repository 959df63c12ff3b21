// The intrusive linked list used throughout the runtime. Every item carries
// its own prev/next pair `offset` bytes into it, so linking and unlinking
// never allocate; the list record holds only the ends, the count, that
// offset and whether the chain is a ring.
#pragma once

#include "com/ovrin.h"

namespace ovrin::sys {

// Plain item records for callers whose items are nothing but list entries.
// The link pointers address the neighbouring items themselves.
struct Item {
  Item* prev;
  Item* next;

  // Copies what follows the two link pointers; `size` is the whole item's size.
  void Copy(Item* src, int size);
};

struct NamedItem {
  NamedItem* prev;
  NamedItem* next;
  char* name;
};

struct Link {
  Link* prev;
  Link* next;
  void* data;

  void Free();
  // The same, in the shape List::Free and List::RemoveAll take.
  static void Free(void* link);
};

struct NamedLink {
  NamedLink* prev;
  NamedLink* next;
  char* name;
  void* data;
};

static_assert(sizeof(Item) == 8, "Item is two pointers");
static_assert(sizeof(NamedItem) == 12 && offsetof(NamedItem, name) == 8,
              "NamedItem keeps its name third");
static_assert(sizeof(Link) == 12 && offsetof(Link, data) == 8, "Link keeps its data third");
static_assert(sizeof(NamedLink) == 16 && offsetof(NamedLink, name) == 8 &&
                  offsetof(NamedLink, data) == 12,
              "NamedLink keeps its name third and its data fourth");

struct List {
  void* first;
  void* last;
  int count;
  uint offset;  // of each item's link record
  bool32 circ;  // last's next is first and first's prev is last

  void Add(void* item);
  // Inserts in ascending strcmp order of names, in front of equal names.
  bool AddName(void* item);
  // Zeroes all five fields without touching any item.
  void Clear();
  // Rebuilds this list as a copy of `src`, allocating `size`-byte items; both
  // lists keep their links at offset 0.
  void Copy(List* src, int size, void (*copy)(void* dest, void* src));
  // Unlinks the item and frees its memory.
  void Delete(void* item);
  Link* FindLink(void* data);
  // Expects ascending name order.
  void* FindName(const char* name, bool warn = false);
  // The data of the named link called `name`.
  void* FindNamedLink(const char* name, bool warn = false);
  // Frees every item after passing it to `freeFn` (when given).
  void Free(void (*freeFn)(void*));
  // Links `item` right after `prevItem`, or at the front for a null prevItem.
  bool Insert(void* prevItem, void* item);
  // Moves `item` right after `prevItem`, or to the front for a null prevItem.
  void Move(void* item, void* prevItem);
  // Stores through `place` the item after which `name` belongs in name order.
  bool PlaceName(const char* name, void** place);
  void Remove(void* item);
  // Forgets every item after passing it to `freeFn` (when given).
  void RemoveAll(void (*freeFn)(void*));
  // Stable merge sort.
  void Sort(int (*compare)(void*, void*, void*), void* data);
  void Swap(void* item1, void* item2);

  // Moves the items of two sorted lists into `dest` in merged order; ties
  // take list1's item first.
  static void Merge(List* dest, List* list1, List* list2, int (*compare)(void*, void*, void*),
                    void* data);
};

static_assert(sizeof(List) == 20, "List is five 32-bit fields");
static_assert(offsetof(List, first) == 0 && offsetof(List, last) == 4 &&
                  offsetof(List, count) == 8 && offsetof(List, offset) == 12 &&
                  offsetof(List, circ) == 16,
              "List fields in registered order");

}  // namespace ovrin::sys
