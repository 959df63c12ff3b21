// A bar filled from the left in proportion to `progress` out of `range`,
// with the whole percentage written at the end of the fill.
#pragma once

#include "com/instance.h"
#include "gui/Window.h"

namespace ovrin::gui::controls {

struct ProgressBar : Window {
  uint progress;
  uint range;

  void SetProgress(uint value);
  uint GetProgress() const { return progress; }
  void SetRange(uint value);
  uint GetRange() const { return range; }

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(ProgressBar, progress) == sizeof(Window) &&
                        offsetof(ProgressBar, range) == sizeof(Window) + 4,
                    "ProgressBar's fields follow the window's in registered order");

extern com::Class* class_ProgressBar;

// The columns 0 to the result (inclusive) that the fill covers in a client
// `width` pixels wide; progress beyond the range fills the whole width.
int FilledColumns(uint progress, uint range, int width);
// The whole percentage shown, at most 100; 0 for an empty range.
int WholePercentage(uint progress, uint range);

}  // namespace ovrin::gui::controls
