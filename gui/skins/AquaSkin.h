// The "Aqua" skin: frames drawn from eight shadowed, alpha-blended border
// images with a glassy caption, pill-shaped text buttons drawn from six cap
// and middle images, and vertical scroll bars with image arrows and a
// rounded thumb. Its companions give Window, Button and ScrollBar their
// look while the skin is applied; the twenty images are shared by every
// window that draws with them.
#pragma once

#include "com/forward.h"

namespace ovrin::gui::skins {

extern com::Class* class_AquaSkin;

}  // namespace ovrin::gui::skins
