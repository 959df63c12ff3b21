/*
 * Paints a bar and its percentage from two raw numbers, progress and range. The setters store what
 * they are given and ask for a repaint, so the two may be set in either order. Clamping and
 * scaling happen at paint time in FilledColumns and WholePercentage, which both answer 0 for a
 * range of 0.
 */
#include "gui/controls/ProgressBar.h"

#include <cstdio>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"

namespace ovrin::gui::controls {

com::Class* class_ProgressBar;

namespace {

com::PropertyGlobals property_ProgressBar_progress;
com::PropertyGlobals property_ProgressBar_range;

constexpr gfx::Color face{0xD4D0C8};
constexpr gfx::Color fill{0x0000AA};
constexpr int deepBorder = 8;
constexpr int defaultWidth = 80;
constexpr int defaultHeight = 20;

// Progress past the end draws a full bar, never beyond it.
uint Clamped(uint progress, uint range) { return progress < range ? progress : range; }

// Only an extent of exactly 0 takes its default, each axis separately.
bool ProgressBar_OnResizing(Window*, int* w, int* h) {
  if (!*w) *w = defaultWidth;
  if (!*h) *h = defaultHeight;
  return true;
}

void ProgressBar_OnRedraw(Window* window, gfx::Surface* surface) {
  auto* bar = static_cast<ProgressBar*>(window);
  // With no range there is no proportion to show, so neither the fill nor the text is drawn.
  if (!bar->range) return;
  int width = window->clientSize.w, height = window->clientSize.h;
  int filled = FilledColumns(bar->progress, bar->range, width);
  surface->SetBackground(gfx::ColorAlpha::FromColor(255, fill));
  surface->Area(0, 0, filled, height - 1);
  surface->SetForeground({0xFFFFFFFF});
  // The longest text is "100%", five bytes with its terminator, because WholePercentage never
  // exceeds 100.
  char text[8];
  snprintf(text, sizeof text, "%d%%", WholePercentage(bar->progress, bar->range));
  int length = static_cast<int>(strlen(text));
  int textWidth = 0, textHeight = 0;
  surface->TextExtent(text, length, &textWidth, &textHeight);
  // The text ends where the fill ends. Near the start it would begin left of the window, as with a
  // fill of 10 and a text 24 wide, so it is then held at 0.
  int x = filled - textWidth;
  surface->WriteText(x < 0 ? 0 : x, (height - textHeight) / 2, text, length);
}

}  // namespace

int FilledColumns(uint progress, uint range, int width) {
  if (!range) return 0;
  // The product is taken in floating point so that a large width and progress cannot overflow an
  // int. A width of 200 with progress 30 of 120 gives 6000 / 120 = 50.
  return static_cast<int>(static_cast<double>(width) * Clamped(progress, range) / range);
}

int WholePercentage(uint progress, uint range) {
  if (!range) return 0;
  // Widened before multiplying: a progress of 50,000,000 times 100 no longer fits 32 bits. The
  // division rounds down, so 999 of 1000 shows 99 and 100 appears only at the end of the range.
  return static_cast<int>(static_cast<uint64>(Clamped(progress, range)) * 100 / range);
}

// The value is kept unclamped, so a progress beyond the range regains its meaning if the range is
// raised later.
void ProgressBar::SetProgress(uint value) {
  progress = value;
  Update(nullptr);
  com::FirePropertyWatchers(this, property_ProgressBar_progress);
}

void ProgressBar::SetRange(uint value) {
  range = value;
  Update(nullptr);
  com::FirePropertyWatchers(this, property_ProgressBar_range);
}

bool ProgressBar::Construct(void* instance) {
  auto* bar = static_cast<ProgressBar*>(static_cast<com::Instance*>(instance));
  bar->SetBackground(face);
  bar->SetBorderStyle(deepBorder);
  return true;
}

}  // namespace ovrin::gui::controls

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace {

#define BAR_ACCESSOR(member) MethodThunk<&ProgressBar::member>::Call

const PropertyDecl progressBarProperties[] = {
    {"progress", "unsigned int", BAR_ACCESSOR(SetProgress), BAR_ACCESSOR(GetProgress),
     &property_ProgressBar_progress, category::data},
    {"range", "unsigned int", BAR_ACCESSOR(SetRange), BAR_ACCESSOR(GetRange),
     &property_ProgressBar_range, category::data},
};

#undef BAR_ACCESSOR

}  // namespace

void RegisterModule_ProgressBar(Module* module) {
  ClassRegistration bar = DeclareClass<ProgressBar, Window>(
      &class_ProgressBar, "ovrin::gui::controls::ProgressBar", "ovrin::gui::CommonControl",
      module);
  WindowBodies bodies;
  bodies.OnResizing = ProgressBar_OnResizing;
  bodies.OnRedraw = ProgressBar_OnRedraw;
  bar.Fill(bodies);
  AddProperties(bar.cls, progressBarProperties);
  oClass_SetProperty(bar.cls, "icon", ToClassValue("<:ovrin>controls/progressbar.png"));
}

// Mirrors the registration; the class pointer is cleared only for a module that belongs to the
// program.
void UnregisterModule_ProgressBar(Module* module) {
  ForgetProperties(module, progressBarProperties);
  if (BelongsToProgram(module)) class_ProgressBar = nullptr;
}
