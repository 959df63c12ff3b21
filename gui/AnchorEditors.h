// The design-time editors of an anchor, registered by the Anchor file: a
// drop box showing the anchor's text whose pull-down holds a frame standing
// for the edited window, a toggle per side (the side is anchored) and a
// "%" toggle per side (its distance is relative). Each toggle recomputes the
// whole anchor from where the window stands now, so that it stays there.
#pragma once

#include <cstddef>

#include "gui/Anchor.h"
#include "gui/controls/Button.h"
#include "gui/controls/DropBox.h"

namespace ovrin::gui {

enum AnchorSide : int32_t { sideLeft = 0, sideTop = 1, sideRight = 2, sideBottom = 3 };

struct AnchorButton : controls::Button {
  static bool Construct(void* instance);
};

struct AnchorRelButton : controls::Button {
  static bool Construct(void* instance);
};

struct AnchorEditor : Window {
  static bool Construct(void* instance);
};

struct AnchorDropBox : controls::DropBox {
  Anchor anchor;
  Window* control;  // the window whose anchor is edited
  AnchorRelButton* relButtons[4];  // by side, while the pull-down is open
  AnchorButton* sideButtons[4];
  AnchorEditor* editor;  // held

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(AnchorDropBox, anchor) == sizeof(controls::DropBox) &&
                        sizeof(AnchorDropBox) == sizeof(controls::DropBox) + 32 + 40,
                    "AnchorDropBox's fields follow the drop box's in registered order");

extern com::Class* class_AnchorDropBox;

// The anchor that keeps `control` where it stands with the sides' types of
// `anchor`: distances and fractions measured in its parent's reference area.
// A parent of no width or height gives fractions of 0.
Anchor AnchorFromPlace(const Anchor& anchor, const Window* control);

}  // namespace ovrin::gui
