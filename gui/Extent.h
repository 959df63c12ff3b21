// A region of the plane as a list of inclusive boxes. Regions built only
// through UnionBox, Union, ExcludeBox, Exclusion, IntersectBox and
// Intersection keep their boxes pairwise disjoint; AddBox and Copy append
// as given. Every operation walks the boxes first to last and appends at the
// end, so the order of the boxes is part of each result.
//
// Operations that need a working list take it from the caller (`temp`...),
// which keeps the only allocations to the boxes themselves; each leaves its
// scratch lists empty, and a scratch list must be none of the operands.
// An all-zero record is an empty region; a region in a local variable is
// emptied with Empty before it goes.
#pragma once

#include "com/instance.h"
#include "sys/List.h"
#include "sys/units.h"

namespace ovrin::gui {

struct BoxItem : sys::Item {
  sys::Box box;
};

OVRIN_ASSERT_LAYOUT(sizeof(BoxItem) == 24 && offsetof(BoxItem, box) == 8,
                    "BoxItem is an Item followed by its box");

struct Extent : sys::List {
  BoxItem* First() const { return static_cast<BoxItem*>(first); }

  void Empty();
  void AddBox(const sys::Box* box);
  void Copy(Extent* source);
  void IntersectBox(const sys::Box* box);
  void ExcludeBox(const sys::Box* box, Extent* temp);
  void UnionBox(const sys::Box* box, Extent* temp);
  void Union(Extent* b, Extent* temp);
  void Intersection(Extent* b, Extent* temp, Extent* temp2, Extent* temp3);
  void Exclusion(Extent* b, Extent* temp);
  void Offset(int x, int y);
};

static_assert(sizeof(Extent) == sizeof(sys::List), "Extent adds no data to List");

extern com::Class* class_BoxItem;

}  // namespace ovrin::gui
