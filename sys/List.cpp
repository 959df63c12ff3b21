/*
 * Links and unlinks items that callers allocate; neighbour pointers address whole items, and an
 * item's own links are found by adding the list's offset. Changes must keep first, last, count and
 * both link directions in step, and in a ring also the join between last and first. AddName gets a
 * position from PlaceName and passes it to Insert; FindName and PlaceName share one scan that
 * needs ascending names. Sort cuts the chain in two, recurses and rebuilds it through Merge. The
 * registration at the end makes the records and methods known to the runtime.
 */
#include "sys/List.h"

#include <cstring>
#include <initializer_list>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

namespace {

// The fields every link record starts with; named items keep their name in
// the third pointer, links their data there, named links their data fourth.
struct LinkRecord {
  void* prev;
  void* next;
  void* third;
  void* fourth;
};

// prev and next hold the start of an item, not of its link record, so the offset is added at each
// step. With offset 8, an item at 1000 has its links at 1008.
LinkRecord* LinkOf(const List* list, void* item) {
  return reinterpret_cast<LinkRecord*>(static_cast<byte*>(item) + list->offset);
}

const char* NameOf(const List* list, void* item) {
  return static_cast<const char*>(LinkOf(list, item)->third);
}

// The walk of a ring ends where it started, so every scan also stops at `first`.
void* NextInScan(const List* list, void* item) {
  void* next = LinkOf(list, item)->next;
  return next == list->first ? nullptr : next;
}

// The first item, skipping null names, whose name is not below `name`.
void* FirstNotBelow(const List* list, const char* name, int* comparison) {
  for (void* item = list->first; item; item = NextInScan(list, item)) {
    const char* itemName = NameOf(list, item);
    if (!itemName) continue;
    *comparison = strcmp(itemName, name);
    // Stopping here relies on ascending order: in b, a, c a search for a stops at b with a
    // positive comparison and never reaches a.
    if (*comparison >= 0) return item;
  }
  return nullptr;
}

void* Redirect(void* pointer, void* item1, void* item2) {
  if (pointer == item1) return item2;
  if (pointer == item2) return item1;
  return pointer;
}

}  // namespace

void Item::Copy(Item* src, int size) {
  if (!src || size <= static_cast<int>(sizeof(Item))) return;
  // The size includes the two 4-byte link pointers, so a size of 20 copies 12 bytes and this
  // item's own links stay as they are.
  memcpy(this + 1, src + 1, size - sizeof(Item));
}

void Link::Free() {
  com::oSystem_Delete(data);
  data = nullptr;
}

// Releases what the link points to, not the link: List::Free deletes the record afterwards, while
// RemoveAll leaves it allocated.
void Link::Free(void* link) {
  if (link) static_cast<Link*>(link)->Free();
}

void List::Add(void* item) {
  if (!item) return;
  LinkRecord* link = LinkOf(this, item);
  link->prev = last;
  if (last) LinkOf(this, last)->next = item;
  if (!first) first = item;
  last = item;
  if (circ) {
    // In a ring that was empty, first already equals item here, so the item becomes its own
    // neighbour on both sides.
    link->next = first;
    LinkOf(this, first)->prev = item;
  } else {
    link->next = nullptr;
  }
  count++;
}

bool List::Insert(void* prevItem, void* item) {
  if (!item || item == prevItem) return false;
  LinkRecord* link = LinkOf(this, item);
  // The front item of a ring has the last item before it. In an empty ring last is still null, and
  // the steps below make the item its own prev and next.
  link->prev = (!prevItem && circ) ? last : prevItem;
  if (prevItem) {
    LinkRecord* prevLink = LinkOf(this, prevItem);
    link->next = prevLink->next;
    prevLink->next = item;
  } else {
    link->next = first;
    first = item;
    if (circ) {
      if (last)
        LinkOf(this, last)->next = item;
      else
        link->next = item;
    }
  }
  // This covers the empty list too: prevItem and last are then both null, so the item becomes last
  // as well as first.
  if (prevItem == last) last = item;
  if (link->next) LinkOf(this, link->next)->prev = item;
  count++;
  return true;
}

void List::Remove(void* item) {
  if (!item) return;
  LinkRecord* link = LinkOf(this, item);
  if (link->prev) LinkOf(this, link->prev)->next = link->next;
  if (link->next) LinkOf(this, link->next)->prev = link->prev;
  // The only item of a ring points to itself, so taking its neighbours would leave first and last
  // on the removed item.
  if (circ && first == last) {
    first = nullptr;
    last = nullptr;
  } else {
    if (last == item) last = link->prev;
    if (first == item) first = link->next;
  }
  count--;
  // With the links nulled, a caller walking the list must read next before it removes an item.
  link->prev = nullptr;
  link->next = nullptr;
}

void List::Delete(void* item) {
  if (!item) return;
  Remove(item);
  com::oSystem_Delete(item);
}

void List::Free(void (*freeFn)(void*)) {
  void* item = first;
  while (item) {
    // next is read while the item still exists, and first stays set until the loop ends because a
    // ring is recognised by coming back to it.
    void* next = LinkOf(this, item)->next;
    if (freeFn) freeFn(item);
    com::oSystem_Delete(item);
    item = next == first ? nullptr : next;
  }
  first = nullptr;
  last = nullptr;
  count = 0;
}

void List::RemoveAll(void (*freeFn)(void*)) {
  void* item = first;
  while (item) {
    void* next = LinkOf(this, item)->next;
    // Since next is already saved, freeFn may free the item itself.
    if (freeFn) freeFn(item);
    item = next == first ? nullptr : next;
  }
  first = nullptr;
  last = nullptr;
  count = 0;
}

void List::Clear() {
  first = nullptr;
  last = nullptr;
  count = 0;
  // A list whose items keep their links elsewhere than at 0 needs its offset set again before it
  // is used after this.
  offset = 0;
  circ = false;
}

void List::Move(void* item, void* prevItem) {
  if (!item || item == prevItem || (item == first && !prevItem)) return;
  LinkRecord* link = LinkOf(this, item);
  if (link->prev) LinkOf(this, link->prev)->next = link->next;
  if (link->next) LinkOf(this, link->next)->prev = link->prev;
  if (first == item) first = link->next;
  if (last == item) last = link->prev;

  // This test has to follow the unlinking. Moving B after A in the list A, B first makes A the
  // last item, and only then does the match with prevItem make B last again.
  if (prevItem == last) last = item;
  if (prevItem) {
    LinkRecord* prevLink = LinkOf(this, prevItem);
    link->next = prevLink->next;
    prevLink->next = item;
  } else {
    link->next = first;
    first = item;
  }
  link->prev = prevItem;
  if (link->next) LinkOf(this, link->next)->prev = item;
  if (!prevItem && circ) {
    link->prev = last;
    LinkOf(this, last)->next = item;
  }
}

void List::Swap(void* item1, void* item2) {
  if (!item1 || !item2 || item1 == item2) return;
  LinkRecord* link1 = LinkOf(this, item1);
  LinkRecord* link2 = LinkOf(this, item2);
  // Taking the other's neighbours, with each mention of the pair redirected,
  // also covers adjacent items and the two-item ring.
  void* prev1 = Redirect(link2->prev, item1, item2);
  void* next1 = Redirect(link2->next, item1, item2);
  void* prev2 = Redirect(link1->prev, item1, item2);
  void* next2 = Redirect(link1->next, item1, item2);
  // All four neighbours are known before any link is written. Swapping A and B in P, A, B, N gives
  // A the prev B and the next N, and B the prev P and the next A.
  link1->prev = prev1;
  link1->next = next1;
  link2->prev = prev2;
  link2->next = next2;
  if (prev1) LinkOf(this, prev1)->next = item1;
  if (next1) LinkOf(this, next1)->prev = item1;
  if (prev2) LinkOf(this, prev2)->next = item2;
  if (next2) LinkOf(this, next2)->prev = item2;
  first = Redirect(first, item1, item2);
  last = Redirect(last, item1, item2);
}

void List::Merge(List* dest, List* list1, List* list2, int (*compare)(void*, void*, void*),
                 void* data) {
  // Clear also resets the offset and the ring flag, so the offset is taken from list1 and the
  // result is an open chain. dest must be neither source, since it is emptied first.
  dest->Clear();
  dest->offset = list1->offset;
  // Without a comparison every pair ties, so list1 simply goes first.
  while (compare && list1->first && list2->first) {
    List* source = compare(list1->first, list2->first, data) > 0 ? list2 : list1;
    void* item = source->first;
    source->Remove(item);
    dest->Add(item);
  }
  for (List* rest : {list1, list2}) {
    while (void* item = rest->first) {
      rest->Remove(item);
      dest->Add(item);
    }
  }
}

void List::Sort(int (*compare)(void*, void*, void*), void* data) {
  if (count < 2 || !compare) return;
  // A ring is sorted as an open chain and closed again afterwards.
  bool32 ring = circ;
  if (ring) {
    LinkOf(this, first)->prev = nullptr;
    LinkOf(this, last)->next = nullptr;
    circ = false;
  }

  // The first half takes the odd item: 5 items split into 3 and 2, and the loop takes 2 steps from
  // first to the third item, where the chain is cut.
  int firstHalfCount = (count + 1) / 2;
  void* firstHalfEnd = first;
  for (int i = 1; i < firstHalfCount; i++) firstHalfEnd = LinkOf(this, firstHalfEnd)->next;
  void* secondHalfStart = LinkOf(this, firstHalfEnd)->next;
  LinkOf(this, firstHalfEnd)->next = nullptr;
  LinkOf(this, secondHalfStart)->prev = nullptr;

  // The halves hold the chain's ends themselves, so Merge can clear this list and refill it from
  // them.
  List firstHalf{first, firstHalfEnd, firstHalfCount, offset, false};
  List secondHalf{secondHalfStart, last, count - firstHalfCount, offset, false};
  firstHalf.Sort(compare, data);
  secondHalf.Sort(compare, data);
  Merge(this, &firstHalf, &secondHalf, compare, data);

  if (ring) {
    circ = true;
    LinkOf(this, first)->prev = last;
    LinkOf(this, last)->next = first;
  }
}

void* List::FindName(const char* name, bool warn) {
  if (!name) return nullptr;
  int comparison = 0;
  void* item = FirstNotBelow(this, name, &comparison);
  return item && comparison == 0 ? item : nullptr;
}

bool List::PlaceName(const char* name, void** place) {
  if (!place) return false;
  *place = nullptr;
  if (!name) return false;
  int comparison = 0;
  // An equal name ends the scan as well, so the place lies before all equals. For the names a, c
  // both b and c are placed after a, d after c, and a at the front.
  void* item = FirstNotBelow(this, name, &comparison);
  // In a ring the first item's prev is the last one, yet the place in front
  // of the first item is the front of the list.
  if (!item)
    *place = last;
  else if (item != first)
    *place = LinkOf(this, item)->prev;
  // A null place with a true result means the front of the list, so callers must test the result
  // and not the place.
  return true;
}

bool List::AddName(void* item) {
  if (!item) return false;
  void* place = nullptr;
  // An item with a null name is refused and stays unlinked.
  if (!PlaceName(NameOf(this, item), &place)) return false;
  return Insert(place, item);
}

Link* List::FindLink(void* data) {
  for (void* item = first; item; item = NextInScan(this, item))
    if (LinkOf(this, item)->third == data) return static_cast<Link*>(item);
  return nullptr;
}

void* List::FindNamedLink(const char* name, bool warn) {
  void* item = FindName(name, warn);
  // Null means either that the name is missing or that its data is null; FindName tells the two
  // apart.
  return item ? LinkOf(this, item)->fourth : nullptr;
}

void List::Copy(List* src, int size, void (*copy)(void* dest, void* src)) {
  // Items already in this list are forgotten, not freed. The copy is an open list even when src is
  // a ring.
  Clear();
  if (!src || size < static_cast<int>(sizeof(Item))) return;
  for (Item* item = static_cast<Item*>(src->first); item;
       item = item->next == src->first ? nullptr : item->next) {
    Item* copied = static_cast<Item*>(com::oSystem_New0(size));
    // When an allocation fails, the list keeps the items copied so far.
    if (!copied) return;
    Add(copied);
    // Add has already set the links, and this leaves them alone. The callback comes last, so it
    // can replace copied pointers that still address the source item's data.
    copied->Copy(item, size);
    if (copy) copy(copied, item);
  }
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using ovrin::sys::Item;
using ovrin::sys::Link;
using ovrin::sys::List;
using ovrin::sys::NamedItem;
using ovrin::sys::NamedLink;

// The signatures are plain text beside the C++ methods, so a changed parameter or result has to be
// changed in both places.
void RegisterModule_List(Module* module) {
  ClassRegistration item = DeclareRecord<Item>(noHeadClass, "ovrin::sys::Item", module);
  item.Method("Copy", "void Copy(ovrin::sys::Item src, int size)", MethodThunk<&Item::Copy>::Call);
  AddDataMembers(item.cls, {
      OVRIN_MEMBER(Item, prev, "ovrin::sys::Item"),
      OVRIN_MEMBER(Item, next, "ovrin::sys::Item"),
  });

  ClassRegistration namedItem =
      DeclareRecord<NamedItem>(noHeadClass, "ovrin::sys::NamedItem", module);
  AddDataMembers(namedItem.cls, {
      OVRIN_MEMBER(NamedItem, prev, "ovrin::sys::NamedItem"),
      OVRIN_MEMBER(NamedItem, next, "ovrin::sys::NamedItem"),
      OVRIN_MEMBER(NamedItem, name, "char *"),
  });

  ClassRegistration link = DeclareRecord<Link>(noHeadClass, "ovrin::sys::Link", module);
  // Free is overloaded; the cast picks the member version, and the static one is not registered.
  link.Method("Free", "void Free()", MethodThunk<static_cast<void (Link::*)()>(&Link::Free)>::Call);
  AddDataMembers(link.cls, {
      OVRIN_MEMBER(Link, prev, "ovrin::sys::Link"),
      OVRIN_MEMBER(Link, next, "ovrin::sys::Link"),
      OVRIN_MEMBER(Link, data, "void *"),
  });

  ClassRegistration namedLink =
      DeclareRecord<NamedLink>(noHeadClass, "ovrin::sys::NamedLink", module);
  AddDataMembers(namedLink.cls, {
      OVRIN_MEMBER(NamedLink, prev, "ovrin::sys::NamedLink"),
      OVRIN_MEMBER(NamedLink, next, "ovrin::sys::NamedLink"),
      OVRIN_MEMBER(NamedLink, name, "char *"),
      OVRIN_MEMBER(NamedLink, data, "void *"),
  });

  ClassRegistration list = DeclareRecord<List>(structClass, "ovrin::sys::List", module);
  list.Method("Add", "void Add(void * item)", MethodThunk<&List::Add>::Call);
  list.Method("AddName", "bool AddName(void * item)", MethodThunk<&List::AddName>::Call);
  list.Method("Clear", "void Clear(void)", MethodThunk<&List::Clear>::Call);
  list.Method("Copy",
              "void Copy(ovrin::sys::List src, int size, void (* copy)(void * dest, void * src))",
              MethodThunk<&List::Copy>::Call);
  list.Method("Delete", "void Delete(void * item)", MethodThunk<&List::Delete>::Call);
  list.Method("FindLink", "ovrin::sys::Link FindLink(void * data)",
              MethodThunk<&List::FindLink>::Call);
  list.Method("FindName", "void * FindName(char * name, bool warn)",
              MethodThunk<&List::FindName>::Call);
  list.Method("FindNamedLink", "void * FindNamedLink(char * name, bool warn)",
              MethodThunk<&List::FindNamedLink>::Call);
  list.Method("Free", "void Free(void (* freeFn)(void *))", MethodThunk<&List::Free>::Call);
  list.Method("Insert", "bool Insert(void * prevItem, void * item)",
              MethodThunk<&List::Insert>::Call);
  list.Method("Move", "void Move(void * item, void * prevItem)", MethodThunk<&List::Move>::Call);
  list.Method("PlaceName", "bool PlaceName(char * name, void ** place)",
              MethodThunk<&List::PlaceName>::Call);
  list.Method("Remove", "void Remove(void * item)", MethodThunk<&List::Remove>::Call);
  list.Method("RemoveAll", "void RemoveAll(void (* freeFn)(void *))",
              MethodThunk<&List::RemoveAll>::Call);
  list.Method("Sort", "void Sort(int (* compare)(void *, void *, void *), void * data)",
              MethodThunk<&List::Sort>::Call);
  list.Method("Swap", "void Swap(void * item1, void * item2)", MethodThunk<&List::Swap>::Call);
  AddDataMembers(list.cls, {
      OVRIN_MEMBER(List, first, "void *"),
      OVRIN_MEMBER(List, last, "void *"),
      OVRIN_MEMBER(List, count, "int"),
      OVRIN_MEMBER(List, offset, "uint"),
      OVRIN_MEMBER(List, circ, "bool"),
  });
}

// The registration keeps no globals to clear.
void UnregisterModule_List(Module* module) {}
