// The anchor records: how each side of a window relates to its parent's
// reference area, registered with their text forms by the Anchor file. The
// layout that resolves them is the window's (gui/WindowLayout.h).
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

// A side seen as the window's middle: `anchorNone` centres the window
// `distance` pixels off the centre, `anchorMiddleRelative` centres it at
// `percent` + 0.5 of the reference extent.
struct MiddleAnchorValue {
  AnchorValueType type;
  union {
    int distance;
    float percent;
  };
};

// Four sides, each 8 bytes; left doubles as the horizontal middle value and
// top as the vertical one.
struct Anchor {
  union {
    AnchorValue left;
    MiddleAnchorValue horz;
  };
  union {
    AnchorValue top;
    MiddleAnchorValue vert;
  };
  AnchorValue right;
  AnchorValue bottom;
};

static_assert(sizeof(AnchorValue) == 8 && sizeof(MiddleAnchorValue) == 8 && sizeof(Anchor) == 32,
              "Anchor is four 8-byte sides");

// A side takes part in the layout unless it is none.
constexpr bool IsSet(const AnchorValue& side) { return side.type != anchorNone; }

}  // namespace ovrin::gui

