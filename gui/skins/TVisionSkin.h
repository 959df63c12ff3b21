// The "TVision" skin, the look of text mode: frames, captions and the corner
// between the scroll bars drawn with the console code page's line-drawing
// characters in character cells of 8 x 16 pixels, in blue, white, grey and
// light green. Its Window companion gives every window class that geometry
// while the skin is applied.
#pragma once

#include "com/forward.h"

namespace ovrin::gui::skins {

// The character-cell caption's ellipsis: where "... " stands on a caption
// of a window `width` pixels wide.
int CaptionEllipsisX(int width);

}  // namespace ovrin::gui::skins
