// Redraw follows the dirty region: in a tree of 200 windows on a software
// display, repainting one small dirty box against repainting the whole tree.
#include <cstdio>
#include <set>
#include <vector>

#include "bench/support.h"
#include "com/registration.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gui/Window.h"

using namespace ovrin;
using namespace ovrin::gui;

namespace {

// The root, 11 columns of 17 cells, and a badge over one corner: 200 windows.
constexpr int columns = 11, cellsPerColumn = 17;
// Divided among 11 columns and 17 cells, this gives columns 60 pixels wide, which fill the width
// exactly, and cells 28 high, which leave 4 rows at the bottom.
constexpr int width = 660, height = 480;
constexpr int runs = 41;

// The windows painted since the pass began; a window painting several boxes
// of its visible part counts once.
std::set<const Window*> painted;

void OnRedraw(Window* window, gfx::Surface* surface) {
  painted.insert(window);
  surface->SetForeground({0xFF202020});
  surface->Rectangle(0, 0, window->clientSize.w - 1, window->clientSize.h - 1);
}

// Parents come before their children here, and each entry holds a reference; main's teardown walks
// the list backwards.
std::vector<Window*> windows;

Window* Place(com::Class* cls, Window* parent, int x, int y, int w, int h, uint background) {
  auto* window = static_cast<Window*>(com::oInstance_New(cls));
  com::oInstance_IncRef(window);
  windows.push_back(window);
  window->background = {background};
  window->position = window->placedPosition = {x, y};
  window->size = window->clientSize = {w, h};
  // Boxes include their last pixel, hence the -1: a width of 60 spans 0 to 59.
  window->box = window->clientArea = {0, 0, w - 1, h - 1};
  // Absolute positions add up from the parent's, which must already be set. The last cell lies at
  // 600 + 2 = 602 across.
  window->absPosition = parent ? sys::Point{parent->absPosition.x + x, parent->absPosition.y + y}
                               : sys::Point{x, y};
  // The window is never put through Create; its state is set by hand, so main undoes it by hand as
  // well.
  window->created = window->shown = true;
  if (parent) {
    parent->children.Add(window);
    window->parent = parent;
    // Copied at this moment, so the root must point to itself before any child is placed.
    window->rootWindow = parent->rootWindow;
  }
  return window;
}

// The median pass; `windowsPainted`, how many windows each pass painted.
double TimePass(Window* root, gfx::Display* display, Window* dirty, const sys::Box* box,
                int* windowsPainted) {
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    LARGE_INTEGER start, end;
    // Cleared before the clock starts; the insertions made by OnRedraw do fall inside the timed
    // part.
    painted.clear();
    QueryPerformanceCounter(&start);
    // Marking the box dirty is timed along with painting it. A null `box`, as main passes for the
    // root, stands for the whole window.
    dirty->Update(box);
    display->Lock(true);
    root->UpdateDisplay();
    display->Unlock();
    QueryPerformanceCounter(&end);
    times.push_back(bench::Seconds(start, end));
    const int count = int(painted.size());
    // The first pass has nothing to compare with and sets the count that the later ones must
    // match.
    bench::Require(i == 0 || count == *windowsPainted,
                   "passes of one dirty box painted %d and %d windows", *windowsPainted, count);
    *windowsPainted = count;
  }
  return bench::Median(times);
}

}  // namespace

int main() {
  com::Application* app = bench::StartRuntime();
  com::Class* cls =
      com::DeclareInterface(nullptr, "BenchWindow", "ovrin::gui::Window", com::runtimeModule).cls;
  WindowBodies bodies;
  bodies.OnRedraw = OnRedraw;
  com::ClassRegistration{cls}.Fill(bodies);

  auto* system = static_cast<gfx::DisplaySystem*>(com::oInstance_New(gfx::class_DisplaySystem));
  auto* display = static_cast<gfx::Display*>(com::oInstance_New(gfx::class_Display));
  bench::Require(system->Create("LFB", nullptr, false) && display->Create(system, nullptr) &&
                     display->Resize(width, height),
                 "no software display");
  Window* root = Place(cls, nullptr, 0, 0, width, height, 0xFFC0C0C0);
  root->rootWindow = root;
  root->display = display;
  int columnWidth = width / columns, cellHeight = height / cellsPerColumn;
  Window* leaf = nullptr;
  for (int c = 0; c < columns; c++) {
    Window* column = Place(cls, root, c * columnWidth, 0, columnWidth, height, 0xFFE0E0E0);
    // `leaf` ends as the bottom cell of the last column, 56 x 24 pixels at (602, 450), the one the
    // small box dirties.
    for (int r = 0; r < cellsPerColumn; r++)
      leaf = Place(cls, column, 2, r * cellHeight + 2, columnWidth - 4, cellHeight - 4,
                   0xFF000000 | (c * 20) << 8 | r * 14);
  }
  // Placed last, at (620, 460), the badge overlaps that bottom cell but not the small box, which
  // covers 605 to 612 across.
  Place(cls, root, width - 40, height - 20, 36, 16, 0xFF8080FF);
  sys::Box small{3, 3, 10, 10};
  int wholePainted = 0, partPainted = 0;
  double whole = TimePass(root, display, root, nullptr, &wholePainted);
  double part = TimePass(root, display, leaf, &small, &partPainted);
  const int showing = int(windows.size()) - 1;  // the columns cover the root whole
  bench::Require(wholePainted == showing, "the whole tree's pass painted %d of %d windows",
                 wholePainted, showing);
  bench::Require(partPainted > 0 && partPainted < wholePainted,
                 "the small box's pass painted %d windows", partPainted);
  bench::RequireTime(whole, "the whole tree's pass");
  bench::RequireTime(part, "the small box's pass");
  printf("bench_redraw: %d windows on a %d x %d software display, median of %d passes\n",
         int(windows.size()), width, height, runs);
  printf("  whole tree dirty:      %8.1f us  (%d windows painted)\n", whole * 1e6, wholePainted);
  printf("  one 8 x 8 box dirty:   %8.1f us  (%d windows painted)\n", part * 1e6, partPainted);
  printf("  small / whole:         %8.2f %%  (target: under 10 %%)\n", 100 * part / whole);

  // Going backwards takes each child out of its parent while the parent still exists. The display
  // pointers are cleared before the display is deleted.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    Window* window = *it;
    window->display = nullptr;
    window->created = false;
    if (window->parent) window->parent->children.Remove(window);
    window->parent = nullptr;
    com::oInstance_DecRef(window);
  }
  // The display was created on the system, so it goes first.
  com::oInstance_Delete(display);
  com::oInstance_Delete(system);
  com::oInstance_DecRef(app);
  return 0;
}
