// The anchor records: how each side of a window relates to its parent's
// reference area. Their text forms and the layout that resolves them belong
// to the Anchor source file's registration.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::gui {

enum AnchorValueType : int32_t {
  anchorNone = 0,
  anchorOffset = 1,
  anchorRelative = 2,
  anchorMiddleRelative = 3,
  anchorCascade = 4,
  anchorVTiled = 5,
  anchorHTiled = 6
};

struct AnchorValue {
  AnchorValueType type;
  union {
    int distance;   // pixels
    float percent;  // a fraction of the reference extent
  };
};

// Four sides, each 8 bytes; left doubles as the horizontal middle value and
// top as the vertical one.
struct Anchor {
  AnchorValue left;
  AnchorValue top;
  AnchorValue right;
  AnchorValue bottom;
};

static_assert(sizeof(AnchorValue) == 8 && sizeof(Anchor) == 32, "Anchor is four 8-byte sides");

}  // namespace ovrin::gui

