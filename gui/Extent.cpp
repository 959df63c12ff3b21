/*
 * Implements region arithmetic on lists of inclusive boxes: union, intersection, exclusion and
 * shifting. Cutting carries most of it: ExcludeBox rebuilds a region from the pieces that
 * AddPiecesOutside leaves of each box, and UnionBox cuts the new box's area free before it grows a
 * neighbour over it or appends it. Union and Exclusion repeat this for each box of another region,
 * and Intersection joins clipped copies through Union. The two functions at the end register the
 * types and methods with the runtime and clear the class pointer again.
 */
#include "gui/Extent.h"

#include <algorithm>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gui {

com::Class* class_BoxItem;

namespace {

BoxItem* NextOf(const BoxItem* item) { return static_cast<BoxItem*>(item->next); }

// The pieces of `b` outside `cut`: full-width bands above and below, then
// bands left and right limited to the rows the two share.
void AddPiecesOutside(Extent* region, const sys::Box& b, const sys::Box& cut) {
  // Cutting 3,3..5,5 out of 0,0..9,9 gives a top band 0,0..9,2, a bottom band 0,6..9,9, a left
  // piece 0,3..2,5 and a right piece 6,3..9,5. The 1 added or taken keeps inclusive boxes from
  // sharing a pixel.
  if (b.top < cut.top) {
    sys::Box top{b.left, b.top, b.right, std::min(b.bottom, cut.top - 1)};
    region->AddBox(&top);
  }
  if (b.bottom > cut.bottom) {
    sys::Box bottom{b.left, std::max(cut.bottom + 1, b.top), b.right, b.bottom};
    region->AddBox(&bottom);
  }
  // With no shared rows, one of the bands above already holds all of `b`; going on would build
  // pieces whose top lies below their bottom.
  if (b.bottom < cut.top || b.top > cut.bottom) return;
  int sharedTop = std::max(cut.top, b.top);
  int sharedBottom = std::min(cut.bottom, b.bottom);
  if (b.left < cut.left) {
    sys::Box left{b.left, sharedTop, std::min(cut.left - 1, b.right), sharedBottom};
    region->AddBox(&left);
  }
  if (b.right > cut.right) {
    sys::Box right{std::max(cut.right + 1, b.left), sharedTop, b.right, sharedBottom};
    region->AddBox(&right);
  }
}

// Grows the item over a box that continues it along a whole side. The box
// must lie beside the item, not only near its far edge: a one-pixel box just
// right of a one-pixel item is one pixel from both of the item's edges, and
// taking it for a box on the left would turn the item inside out.
bool Absorb(BoxItem* item, const sys::Box& box) {
  sys::Box& own = item->box;
  // Bounds are inclusive, so a difference of 1 means the boxes touch without a gap.
  if (own.top == box.top && own.bottom == box.bottom) {
    if (box.right < own.left && own.left - box.right <= 1) {
      own.left = box.left;
      return true;
    }
    if (box.left > own.right && box.left - own.right <= 1) {
      own.right = box.right;
      return true;
    }
    return false;
  }
  if (own.left == box.left && own.right == box.right) {
    if (box.bottom < own.top && own.top - box.bottom <= 1) {
      own.top = box.top;
      return true;
    }
    if (box.top > own.bottom && box.top - own.bottom <= 1) {
      own.bottom = box.bottom;
      return true;
    }
  }
  return false;
}

}  // namespace

void Extent::Empty() { Free(nullptr); }

void Extent::AddBox(const sys::Box* box) {
  BoxItem* item = static_cast<BoxItem*>(com::oSystem_New0(sizeof(BoxItem)));
  // When the allocation fails the box is dropped without notice, and the region lacks that area.
  if (!item) return;
  item->box = *box;
  Add(item);
}

void Extent::Copy(Extent* source) {
  // `source` must be another region: this one is emptied before the walk begins.
  Empty();
  for (BoxItem* item = source->First(); item; item = NextOf(item)) AddBox(&item->box);
}

void Extent::IntersectBox(const sys::Box* box) {
  for (BoxItem* item = First(), *next; item; item = next) {
    // The next item is read first because Delete may take this one away. Clipping 0..3 to 5..9
    // gives 5..3, an empty box.
    next = NextOf(item);
    sys::Box& own = item->box;
    own.left = std::max(own.left, box->left);
    own.top = std::max(own.top, box->top);
    own.right = std::min(own.right, box->right);
    own.bottom = std::min(own.bottom, box->bottom);
    if (own.IsEmpty()) Delete(item);
  }
}

// An empty box covers nothing, so nothing is cut: its inverted bounds would
// otherwise make overlapping and inside-out pieces.
void Extent::ExcludeBox(const sys::Box* box, Extent* temp) {
  if (box->IsEmpty()) return;
  // The old boxes go to `temp` so that the pieces can be appended here without being walked again.
  // `box` must not point into this region, whose items go with Empty.
  temp->Copy(this);
  Empty();
  for (BoxItem* item = temp->First(); item; item = NextOf(item))
    AddPiecesOutside(this, item->box, *box);
  temp->Empty();
}

void Extent::UnionBox(const sys::Box* box, Extent* temp) {
  for (BoxItem* item = First(); item; item = NextOf(item))
    if (item->box.Contains(*box)) return;
  for (BoxItem* item = First(), *next; item; item = next) {
    next = NextOf(item);
    if (box->Contains(item->box)) Delete(item);
  }
  // After the cut no item overlaps the box, so an item may grow over it and the region stays
  // disjoint. Adding 5,0..14,9 to 0,0..9,9 first leaves 0,0..4,9, which then grows to 0,0..14,9.
  ExcludeBox(box, temp);
  if (box->IsEmpty()) return;
  for (BoxItem* item = First(); item; item = NextOf(item))
    if (Absorb(item, *box)) return;
  AddBox(box);
}

void Extent::Union(Extent* b, Extent* temp) {
  for (BoxItem* item = b->First(); item; item = NextOf(item)) UnionBox(&item->box, temp);
}

void Extent::Intersection(Extent* b, Extent* temp, Extent* temp2, Extent* temp3) {
  temp->Copy(this);
  Empty();
  for (BoxItem* item = b->First(); item; item = NextOf(item)) {
    // Each box of `b` clips a fresh copy of the old region. Joining with Union rather than
    // appending keeps an area covered by two boxes of `b` from being listed twice.
    temp2->Copy(temp);
    temp2->IntersectBox(&item->box);
    Union(temp2, temp3);
    temp2->Empty();
  }
  temp->Empty();
}

void Extent::Exclusion(Extent* b, Extent* temp) {
  for (BoxItem* item = b->First(); item; item = NextOf(item)) ExcludeBox(&item->box, temp);
}

void Extent::Offset(int x, int y) {
  for (BoxItem* item = First(); item; item = NextOf(item)) {
    item->box.left += x;
    item->box.right += x;
    item->box.top += y;
    item->box.bottom += y;
  }
}

}  // namespace ovrin::gui

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

const DefineDecl extentDefines[] = {
    {"ovrin::gui::MAX_DIRTY_BACK", "10"},
};

}  // namespace

void RegisterModule_Extent(Module* module) {
  ClassRegistration boxItem = DeclareRecord<BoxItem, sys::Item>(
      &class_BoxItem, noHeadClass, "ovrin::gui::BoxItem", module, "ovrin::sys::Item");
  AddDataMembers(boxItem.cls, {OVRIN_MEMBER(BoxItem, box, "ovrin::sys::Box")});
  ClassRegistration extent = DeclareRecord<Extent, sys::List>(structClass, "ovrin::gui::Extent",
                                                              module, "ovrin::sys::List");
  // The signatures are plain text that the compiler does not compare with the methods, so a
  // changed parameter list must be changed here too.
  extent.Method("Empty", "void Empty()", MethodThunk<&Extent::Empty>::Call);
  extent.Method("AddBox", "void AddBox(ovrin::sys::Box box)", MethodThunk<&Extent::AddBox>::Call);
  extent.Method("Copy", "void Copy(ovrin::gui::Extent source)", MethodThunk<&Extent::Copy>::Call);
  extent.Method("IntersectBox", "void IntersectBox(ovrin::sys::Box box)",
                MethodThunk<&Extent::IntersectBox>::Call);
  extent.Method("ExcludeBox", "void ExcludeBox(ovrin::sys::Box box, ovrin::gui::Extent temp)",
                MethodThunk<&Extent::ExcludeBox>::Call);
  extent.Method("UnionBox", "void UnionBox(ovrin::sys::Box box, ovrin::gui::Extent temp)",
                MethodThunk<&Extent::UnionBox>::Call);
  extent.Method("Union", "void Union(ovrin::gui::Extent b, ovrin::gui::Extent temp)",
                MethodThunk<&Extent::Union>::Call);
  extent.Method("Intersection",
                "void Intersection(ovrin::gui::Extent b, ovrin::gui::Extent temp, "
                "ovrin::gui::Extent temp2, ovrin::gui::Extent temp3)",
                MethodThunk<&Extent::Intersection>::Call);
  extent.Method("Exclusion", "void Exclusion(ovrin::gui::Extent b, ovrin::gui::Extent temp)",
                MethodThunk<&Extent::Exclusion>::Call);
  extent.Method("Offset", "void Offset(int x, int y)", MethodThunk<&Extent::Offset>::Call);
  RegisterDefines(module, extentDefines);
}

void UnregisterModule_Extent(Module* module) {
  if (BelongsToProgram(module)) class_BoxItem = nullptr;
}
