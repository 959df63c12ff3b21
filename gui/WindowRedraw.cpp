// The repaint pass of a root window. A helper of the Window file.
//
// A pass works bottom-up over the tree: each window's visible region (what
// no opaque sibling above it or opaque child covers), the part of it to
// paint (its own dirty region and what transparent windows above need), the
// part to paint over its children, then paints in z-order and presents only
// the boxes painted. The root lends its four scratch regions to the algebra.
#include "gui/WindowRedraw.h"

#include <algorithm>

#include "com/registration.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/FontResource.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Window.h"

namespace ovrin::gui {

namespace {

constexpr int captionBufferSize = 2048;

// Takes the box by value, so the caller's copy stays put. Boxes here include their right and
// bottom edges: ten pixels starting at 4 run from 4 to 13.
sys::Box Moved(sys::Box box, int dx, int dy) {
  return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

// A window without a display of its own draws through its root's. The result is null when neither
// has one, which callers must check before drawing.
gfx::Display* DisplayOf(const Window* window) {
  if (window->display) return window->display;
  return window->rootWindow ? window->rootWindow->display : nullptr;
}

// The window's offset from its root.
sys::Point OffsetInRoot(const Window* window) {
  const Window* root = window->rootWindow;
  return {window->absPosition.x - root->absPosition.x, window->absPosition.y - root->absPosition.y};
}

// The region steps and PaintTree must apply this same test: a child skipped while clip regions are
// built has none for the render step to use up.
bool TakesPart(const Window* child) {
  return !child->IsHidden() && !child->is3D && child->rootWindow;
}

// Full-screen drawing waits while another program holds the screen.
bool ScreenHeld() {
  Window* desktop = Desktop();
  return InFullScreen() && desktop && !desktop->active;
}

// ---- Surfaces ----

gfx::Surface* SurfaceOver(Window* window, sys::Box box, sys::Point origin, const sys::Box& limit) {
  // `box` comes in window coordinates, while `limit` is relative to `origin`, so the box is moved
  // before it is clipped. With an origin of (4, 20), the box {0, 0, 99, 29} becomes {-4, -20, 95,
  // 9}, and a limit starting at (0, 0) cuts it to {0, 0, 95, 9}. An empty result gives null and
  // nothing is drawn.
  gfx::Display* display = DisplayOf(window);
  if (!display || ScreenHeld()) return nullptr;
  box = Moved(box, -origin.x, -origin.y);
  box.Clip(&limit);
  if (box.IsEmpty()) return nullptr;
  sys::Point at = OffsetInRoot(window);
  return display->GetSurface(at.x + origin.x, at.y + origin.y, &box);
}

// The surface's origin is the client corner, so hooks draw in client coordinates although the
// region boxes are in window coordinates.
gfx::Surface* ClientSurface(Window* window, const sys::Box& box) {
  return SurfaceOver(window, box, window->clientStart, window->clientArea);
}

// The origin is the window's own corner and the limit its whole box, so the skin can draw the
// frame outside the client area.
gfx::Surface* FrameSurface(Window* window, const sys::Box& box) {
  return SurfaceOver(window, box, {0, 0}, window->box);
}

// Each surface obtained through SurfaceOver carries a reference that the painting function gives
// back here once, after its last drawing call.
void Release(gfx::Surface* surface) { com::oInstance_DecRef(surface); }

gfx::drivers::Font* FontOf(gfx::FontResource* resource) { return resource ? resource->font : nullptr; }

// ---- Painting ----

void PaintFrame(Window* window, const sys::Box& box, bool decorations) {
  // Runs twice for a window in a pass: before the client is painted, with `decorations` false, and
  // after its client children, with it true. The desktop has no frame to paint.
  if (!window->shown || window == Desktop()) return;
  gfx::Surface* surface = FrameSurface(window, box);
  if (!surface) return;
  char caption[captionBufferSize];
  window->ComposeCaption(caption, captionBufferSize);
  bool moving = guiApp && guiApp->windowMoving == window;
  auto step = decorations ? window_ShowDecorations : window_PreShowDecorations;
  step(window, FontOf(window->captionFont), surface, caption, window->active, moving);
  Release(surface);
}

// Every box gets a new surface, so the drawing state is set again before each hook runs. The
// foreground is forced to full opacity here.
void PrepareSurface(Window* window, gfx::Surface* surface) {
  surface->DrawingChar(' ');
  surface->SetBackground(window->background);
  surface->SetForeground(gfx::ColorAlpha::FromColor(255, window->foreground));
  surface->TextFont(FontOf(window->usedFont));
  surface->TextOpacity(false);
}

// Without an application or skin data the caret is drawn as a bar; only a text-mode skin turns
// that off.
bool SkinDrawsCaret() {
  const SkinData* skin = guiApp ? GetSkinData(guiApp->currentSkin) : nullptr;
  return !skin || !skin->textMode;
}

// The bar takes the inverse of the background, made opaque, so that it stands out: a background of
// 0x102030 gives 0xFFEFDFCF. The caret position is in content coordinates and loses the scroll
// offset first. RefreshCaret invalidates this same two-column shape, so the two must change
// together.
void PaintCaret(Window* window, gfx::Surface* surface) {
  if (window->disabled || !guiApp || guiApp->caretOwner != window || !guiApp->caretShown ||
      !SkinDrawsCaret())
    return;
  surface->SetForeground({0xFF000000 | (~window->background.value & 0xFFFFFF)});
  int x = window->caretPos.x - window->scroll.x;
  int y = window->caretPos.y - window->scroll.y;
  surface->Area(x + 1, y, x + 2, y + window->caretSize - 1);
}

// The order matters: the early frame step, the background, the window's own drawing, then the
// caret on top. It runs once for each box of the render area, so OnRedraw may be called several
// times in one pass, each time with a surface clipped to one box.
void PaintClient(Window* window, const sys::Box& box) {
  PaintFrame(window, box, false);
  gfx::Surface* surface = ClientSurface(window, box);
  if (!surface) return;
  PrepareSurface(window, surface);
  gfx::ColorAlpha background = window->background;
  // Alpha 0 leaves the pixels beneath as they are. Alpha 128 is drawn as a filled area when the
  // display supports alpha; alpha 255, or a display without it, clears the surface instead.
  if (background.a()) {
    bool blends = DisplayOf(window)->GetFlags().alpha && background.a() != 255 && background.value;
    if (blends)
      surface->Area(0, 0, window->clientSize.w, window->clientSize.h);
    else
      surface->Clear(gfx::colorBuffer);
  }
  window_OnRedraw(window, surface);
  PaintCaret(window, surface);
  Release(surface);
}

// Comes after the client children are painted, so whatever is drawn here lies over them, with the
// frame decorations last.
void PaintOverlay(Window* window, const sys::Box& box) {
  if (gfx::Surface* surface = ClientSurface(window, box)) {
    PrepareSurface(window, surface);
    window_OnDrawOverChildren(window, surface);
    Release(surface);
  }
  PaintFrame(window, box, true);
}

// Paints the boxes of `area` with `paint`, collecting them (in root
// coordinates) into `present` when it is given.
void PaintBoxes(Window* window, Extent* area, void (*paint)(Window*, const sys::Box&),
                Extent* present) {
  Window* root = window->rootWindow;
  // A full render ignores the regions and paints the whole box. The dirty area is emptied here
  // because ComputeRegions skips BuildRenderRegions, which otherwise does it. Nothing is added to
  // `present`; UpdateDisplay adds the root's box itself.
  if (root->fullRender) {
    paint(window, window->box);
    window->dirtyArea.Empty();
    return;
  }
  sys::Point offset = OffsetInRoot(window);
  for (BoxItem* item = area->First(); item; item = static_cast<BoxItem*>(item->next)) {
    paint(window, item->box);
    if (present) {
      sys::Box onRoot = Moved(item->box, offset.x, offset.y);
      present->UnionBox(&onRoot, &root->tempExtents[0]);
    }
  }
}

// Children are walked from the bottom of the z-order to the top. Non-client children wait until
// the overlay and frame are done, or the frame would be painted over them. Both areas are emptied
// at the end because they belong to one pass only.
void PaintTree(Window* window, Extent* present) {
  PaintBoxes(window, &window->renderArea, PaintClient, present);
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (TakesPart(child) && !child->style.Has(WindowBits::nonClient)) PaintTree(child, present);
  PaintBoxes(window, &window->overRenderArea, PaintOverlay, present);
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (TakesPart(child) && child->style.Has(WindowBits::nonClient)) PaintTree(child, present);
  window->renderArea.Empty();
  window->overRenderArea.Empty();
}

// ---- Regions of a pass ----

// Where a child may show in its parent (parent window coordinates): the
// parent's client area, or its whole box for a non-client child. A child
// that reaches past it neither paints over the parent's frame nor keeps the
// parent from painting there. `parentClip` is in the parent's client
// coordinates for a client child.
sys::Box ShowingArea(const Window* parent, const Window* child) {
  // Without a `parentClip` the child is limited by the parent's whole box. Otherwise a client
  // child's limit is moved into window coordinates: with clientStart (4, 20), {0, 0, 199, 99}
  // becomes {4, 20, 203, 119}.
  if (!child->parentClip) return parent->box;
  sys::Box limit = *child->parentClip;
  if (!child->style.Has(WindowBits::nonClient))
    limit = Moved(limit, parent->clientStart.x, parent->clientStart.y);
  return limit;
}

// Gives each window the area its parent leaves it (`clipExtent`, which also
// holds what its children cover, for painting over them) and keeps in
// `renderArea`, until the render step, the part nothing opaque covers: a
// window never paints where an opaque child or upper sibling will paint.
void BuildClipRegions(Window* window) {
  Window* root = window->rootWindow;
  Extent clip{};
  // A working copy, because `clipExtent` must survive whole until the overlay area is restricted
  // to it.
  clip.Copy(&window->clipExtent);
  // From the topmost child down: each opaque client child is cut out of `clip` after its own turn,
  // so a child's region lacks only what the siblings above it cover.
  for (Window* child = window->LastChild(); child; child = child->previous) {
    if (!TakesPart(child)) continue;
    bool opaque = window_IsOpaque(child);
    int dx = child->absPosition.x - window->absPosition.x;
    int dy = child->absPosition.y - window->absPosition.y;
    child->clipExtent.Empty();
    child->clipExtent.Copy(&clip);
    sys::Box showing = ShowingArea(window, child);
    // The limit is in this window's coordinates and must be applied before the offset; the child's
    // box is in the child's own and must be applied after it.
    child->clipExtent.IntersectBox(&showing);
    child->clipExtent.Offset(-dx, -dy);
    child->clipExtent.IntersectBox(&child->box);
    BuildClipRegions(child);
    // Non-client children are not cut out, so the frame is still painted beneath them. The covered
    // box is clipped to where the child may show, since its hidden overhang must not stop the
    // parent from painting there.
    if (opaque && !child->style.Has(WindowBits::nonClient)) {
      sys::Box covered = Moved(child->box, dx, dy);
      covered.Clip(&showing);
      clip.ExcludeBox(&covered, &root->tempExtents[0]);
    }
  }
  window->renderArea.Empty();
  window->renderArea.Copy(&clip);
  clip.Empty();
}

// Gathers, in root coordinates, the dirt of every non-opaque window below `window`, since whatever
// lies under such a window must be painted again first. Opaque children add no dirt of their own
// but are still searched for transparent descendants. Recursion waits for a second loop because
// each level reuses the same scratch region.
void CollectTransparentDirt(Window* window, Extent* dirty) {
  Window* root = window->rootWindow;
  for (Window* child = window->LastChild(); child; child = child->previous) {
    if (!TakesPart(child) || window_IsOpaque(child)) continue;
    Extent& moved = root->tempExtents[1];
    moved.Copy(&child->dirtyArea);
    sys::Point offset = OffsetInRoot(child);
    moved.Offset(offset.x, offset.y);
    dirty->Union(&moved, &root->tempExtents[0]);
    moved.Empty();
  }
  for (Window* child = window->LastChild(); child; child = child->previous)
    if (TakesPart(child)) CollectTransparentDirt(child, dirty);
}

// `area` = (`own` united with `extra` moved into the window) within `limit`.
void Restrict(Window* window, Extent* area, Extent* extra, Extent* limit) {
  Window* root = window->rootWindow;
  Extent* t = root->tempExtents;
  sys::Point offset = OffsetInRoot(window);
  // `extra` is shared by the whole pass, so a copy is moved. For a window at (30, 40) in its root,
  // a corner at (35, 45) becomes (5, 5). The copy must be emptied before Intersection takes the
  // same region as scratch.
  t[1].Copy(extra);
  t[1].Offset(-offset.x, -offset.y);
  area->Union(&t[1], &t[0]);
  t[1].Empty();
  area->Intersection(limit, &t[0], &t[1], &t[2]);
}

// Carries out a pending scroll by moving pixels on the display, so that only what cannot be moved
// is painted. Parts about to be painted anyway are taken out first. In a pass limited to a region
// the rest stays pending, with its delta, for the next full pass.
void ScrollContent(Window* window, bool repaintAll) {
  Window* root = window->rootWindow;
  Extent* t = root->tempExtents;
  window->scrollExtent.Exclusion(&window->renderArea, &t[0]);
  if (repaintAll) return;
  window->scrollExtent.Intersection(&window->clipExtent, &t[0], &t[1], &t[2]);
  sys::Point offset = OffsetInRoot(window);
  window->scrollExtent.Offset(offset.x, offset.y);
  // The moved boxes count as pending on the display until UpdateDisplay empties `dirtyBack`.
  root->dirtyBack.Union(&window->scrollExtent, &t[0]);
  t[3].Empty();
  gfx::Display* display = DisplayOf(window);
  // Scroll reports into the fourth scratch region, the one the region operations here leave alone.
  // What it collects is moved back into window coordinates and joins the area to paint.
  for (BoxItem* item = window->scrollExtent.First(); item; item = static_cast<BoxItem*>(item->next))
    display->Scroll(&item->box, window->scrollDelta.x, window->scrollDelta.y, &t[3]);
  window->scrollDelta = {0, 0};
  window->scrollExtent.Empty();
  t[3].Offset(-offset.x, -offset.y);
  window->renderArea.Union(&t[3], &t[0]);
  t[3].Empty();
}

// Works from the topmost window down, children before their parent, so both shared regions hold
// what the windows above need. `dirty` shrinks at each opaque window, which hides what is beneath;
// `overDirty` grows with each overlay area, because a parent's overlay must be drawn again
// wherever a child was painted. A non-null `back` replaces the windows' own dirty areas as the
// source.
void BuildRenderRegions(Window* window, Extent* dirty, Extent* overDirty, Extent* back) {
  Window* root = window->rootWindow;
  Extent* t = root->tempExtents;
  bool opaque = window_IsOpaque(window);
  for (Window* child = window->LastChild(); child; child = child->previous)
    if (TakesPart(child)) BuildRenderRegions(child, dirty, overDirty, back);
  sys::Point offset = OffsetInRoot(window);
  // The visible region left by BuildClipRegions moves out of `renderArea`, so the member can be
  // refilled with the area to paint while `visible` still limits it.
  Extent visible = window->renderArea;
  window->renderArea = Extent{};
  if (back) {
    window->renderArea.Copy(back);
    window->renderArea.Offset(-offset.x, -offset.y);
    window->overRenderArea.Copy(back);
    window->overRenderArea.Offset(-offset.x, -offset.y);
  } else {
    window->renderArea.Copy(&window->dirtyArea);
    window->overRenderArea.Copy(&window->dirtyArea);
  }
  Restrict(window, &window->renderArea, dirty, &visible);
  Restrict(window, &window->overRenderArea, overDirty, &window->clipExtent);
  visible.Empty();
  // Only an opaque window scrolls by moving pixels. Its box then leaves `dirty`, so windows
  // beneath do not repaint for transparent dirt it hides.
  if (opaque) {
    if (window->scrollExtent.First()) ScrollContent(window, back != nullptr);
    sys::Box covered = Moved(window->box, offset.x, offset.y);
    dirty->ExcludeBox(&covered, &t[0]);
  }
  Extent painted{};
  painted.Copy(&window->overRenderArea);
  painted.Offset(offset.x, offset.y);
  overDirty->Union(&painted, &t[0]);
  painted.Empty();
  // A limited pass removes only what it will paint, so dirt outside the region waits for a later
  // pass. A full pass settles everything at once.
  if (back) {
    window->dirtyArea.Exclusion(&window->renderArea, &t[0]);
    window->dirtyArea.Exclusion(&window->overRenderArea, &t[0]);
  } else {
    window->dirtyArea.Empty();
  }
  // The next pass adds to the root's clip region instead of replacing it, so each pass must leave
  // it empty.
  window->clipExtent.Empty();
}

// Visits hidden and 3D children too, so no region survives from an earlier pass. Dirty areas are
// left for PaintBoxes to empty.
void ClearPassRegions(Window* window) {
  window->clipExtent.Empty();
  window->renderArea.Empty();
  for (Window* child = window->FirstChild(); child; child = child->next) ClearPassRegions(child);
}

// Everything pending in the root, computed for a pass limited to `clip`
// (root coordinates) with the pending part `back`, or the root's whole box.
void ComputeRegions(Window* root, const sys::Box& clip, Extent* back) {
  root->clipExtent.AddBox(&clip);
  if (root->fullRender) {
    ClearPassRegions(root);
    return;
  }
  Extent dirty{}, overDirty{};
  // Clip regions are built from the root down and must be complete before the render step uses
  // them up. Transparent dirt is not collected for a limited pass, where every window already
  // starts from `back`.
  BuildClipRegions(root);
  if (!back) CollectTransparentDirt(root, &dirty);
  BuildRenderRegions(root, &dirty, &overDirty, back);
  dirty.Empty();
  overDirty.Empty();
}

int CountBoxes(Extent* region) {
  int count = 0;
  for (BoxItem* item = region->First(); item; item = static_cast<BoxItem*>(item->next)) count++;
  return count;
}

// Above the bound, the pending region becomes its bounding box.
void BoundDirtyBack(Window* root) {
  // Passing this test means there are boxes to merge. {0, 0, 9, 9} and {20, 5, 29, 14} become {0,
  // 0, 29, 14}: the result may cover clean pixels but loses no pending ones. The next item is
  // fetched before the current one is deleted.
  if (CountBoxes(&root->dirtyBack) <= maxDirtyBack) return;
  BoxItem* first = root->dirtyBack.First();
  sys::Box bounds = first->box;
  for (BoxItem* item = static_cast<BoxItem*>(first->next); item;) {
    bounds = {std::min(bounds.left, item->box.left), std::min(bounds.top, item->box.top),
              std::max(bounds.right, item->box.right), std::max(bounds.bottom, item->box.bottom)};
    BoxItem* next = static_cast<BoxItem*>(item->next);
    root->dirtyBack.Delete(item);
    item = next;
  }
  first->box = bounds;
}

}  // namespace

// Marks `region`, in client coordinates, as needing paint; null means the whole window with its
// frame. Nothing is painted until UpdateDisplay or a system repaint. The area is recorded in this
// window, in every child it meets, and in root coordinates in the root's `dirtyBack`.
void Window::Update(const sys::Box* region) {
  Window* desktop = Desktop();
  gfx::Display* display = DisplayOf(this);
  if (!destroyed && shown && display && rootWindow) {
    Window* root = rootWindow;
    // Wholly dirty already; a region left from before a cleared pass does not count.
    BoxItem* only = dirtyArea.First();
    if (root->dirty && only && !only->next && only->box.Contains(box)) return;
    // A flipping display presents whole frames, so the first change after a pass dirties the
    // entire root. Once the root is dirty, later calls go on normally and usually end at the test
    // above.
    if (display->GetFlags().flipping && !root->dirty) {
      if (root != this) return root->Update(nullptr);
      region = nullptr;
    }
    root->dirty = true;
    // With clientStart (4, 20), the region {0, 0, 9, 9} becomes {4, 20, 13, 29} before it is
    // clipped to the window.
    sys::Box area = region ? Moved(*region, clientStart.x, clientStart.y) : box;
    area.Clip(&box);
    if (area.IsEmpty()) return;
    dirtyArea.UnionBox(&area, &root->tempExtents[0]);
    for (Window* child = FirstChild(); child; child = child->next) {
      if (child->is3D) continue;
      // The area goes into the child's window coordinates to be tested against its box, then into
      // its client coordinates, which is what Update expects.
      sys::Box inChild = Moved(area, absPosition.x - child->absPosition.x,
                               absPosition.y - child->absPosition.y);
      if (!inChild.Meets(child->box)) continue;
      inChild = Moved(inChild, -child->clientStart.x, -child->clientStart.y);
      child->Update(&inChild);
    }
    sys::Point offset = OffsetInRoot(this);
    sys::Box onRoot = Moved(area, offset.x, offset.y);
    root->dirtyBack.UnionBox(&onRoot, &root->tempExtents[0]);
  } else if (this == desktop) {
    // A desktop that has no display to draw on passes the request to its children, each of which
    // then marks its own root.
    for (Window* child = FirstChild(); child; child = child->next) {
      if (child->is3D) continue;
      if (!region) {
        child->Update(nullptr);
        continue;
      }
      sys::Box inChild = Moved(*region, absPosition.x - child->absPosition.x,
                               absPosition.y - child->absPosition.y);
      child->Update(&inChild);
    }
  }
}

// Paints and presents everything pending, for the whole root whichever window is asked. Regions
// are computed before painting, and the pending marks are dropped only after the display has been
// updated.
void Window::UpdateDisplay() {
  if (rootWindow && rootWindow != this) return rootWindow->UpdateDisplay();
  if (!display) return;
  display->StartUpdate();
  ComputeRegions(this, box, nullptr);
  Extent* temp = &tempExtents[0];
  if (display->GetFlags().flipping) {
    PaintTree(this, nullptr);
    display->Update(nullptr);
  } else {
    Extent present{};
    PaintTree(this, &present);
    // PaintBoxes collects nothing in a full render, so the whole box is presented.
    if (fullRender) present.UnionBox(&box, temp);
    for (BoxItem* item = present.First(); item; item = static_cast<BoxItem*>(item->next))
      display->Update(&item->box);
    present.Empty();
  }
  display->EndUpdate();
  dirtyBack.Empty();
  dirty = false;
}

// Computes and paints without presenting: the display's update bracket, `dirty` and `dirtyBack`
// are left to the caller. `painted` may be null when the boxes are not wanted.
void PaintRoot(Window* root, Extent* painted) {
  ComputeRegions(root, root->box, nullptr);
  PaintTree(root, painted);
}

// Brings one box of the root up to date, painting only the pending part inside it. If nothing is
// pending there, `back` is empty but still not null, so outside a full render no window paints and
// the box is just presented again. `dirty` stays set for the rest.
void RepaintRegion(Window* root, const sys::Box* box) {
  if (!root || !root->display || !box) return;
  Extent back{};
  back.Copy(&root->dirtyBack);
  back.IntersectBox(box);
  root->display->StartUpdate();
  ComputeRegions(root, *box, &back);
  back.Empty();
  PaintTree(root, nullptr);
  root->display->Update(root->display->GetFlags().flipping ? nullptr : box);
  root->display->EndUpdate();
  root->dirtyBack.ExcludeBox(box, &root->tempExtents[0]);
  // Cutting a box out of a larger one can leave up to four pieces, so the count is bounded again
  // after each repaint.
  BoundDirtyBack(root);
}

// All the refusals come before Lock, so each lock has its Unlock. On a flipping display the given
// box is ignored and the whole root is drawn again.
void HandleSystemRepaint(Window* root, const sys::Box* box) {
  if (!root || !root->shown || !root->display || ScreenHeld()) return;
  if (guiApp && guiApp->modeSwitching) return;
  root->display->Lock(true);
  if (root->display->GetFlags().flipping) {
    root->Update(nullptr);
    root->UpdateDisplay();
  } else {
    RepaintRegion(root, box);
  }
  root->display->Unlock();
}

// The strips are in client coordinates, as Update expects, hence the negative starts. For a 200 by
// 100 window with clientStart (4, 20) and a 192 by 76 client, the left strip is {-4, 0, -1, 75}
// and the bottom one {-4, 76, 195, 79}.
void InvalidateFrame(Window* window) {
  sys::Point cs = window->clientStart;
  sys::Size size = window->size, client = window->clientSize;
  const sys::Box strips[] = {
      {-cs.x, -cs.y, size.w - cs.x - 1, 0},
      {-cs.x, client.h, size.w - cs.x - 1, size.h - cs.y - 1},
      {-cs.x, 0, -1, client.h - 1},
      {client.w, 0, size.w - cs.x - 1, client.h - 1},
  };
  for (const sys::Box& strip : strips) window->Update(&strip);
}

// A window is shown only if its parent is, it is not hidden and it has been created. When the
// state does not change the walk stops, since the children depend on it alone. The flag is set
// before Update, which ignores windows that are not shown.
void PropagateShown(Window* window, bool shown) {
  bool effective = shown && !window->IsHidden() && window->created;
  if (effective == static_cast<bool>(window->shown)) return;
  window->shown = effective;
  for (Window* child = window->FirstChild(); child; child = child->next)
    PropagateShown(child, effective);
  window->Update(nullptr);
}

// ---- Caret and scroll position ----

namespace {

// The caret bar last drawn: its window and place.
struct CaretRecord {
  // Null when no caret is on record; otherwise the place is in client coordinates with the scroll
  // already taken off.
  Window* window;
  int x, y, size;
} lastCaret;

void SetPlatformCaret(int x, int y, int size) {
  if (guiApp && guiApp->interfaceDriver)
    interface_SetCaret.OfClass(guiApp->interfaceDriver, x, y, size);
}

// ScrollBarAction's setPosition.
constexpr int setPosition = 5;

// The scroll bars are controls of their own, registered later.
bool (*scrollBar_Action)(Window* bar, int action, int position, uint key);

// ScrollBarAction answers false for as long as this pointer is null, so scrolling requests made
// before then do nothing.
const com::ImportDecl scrollImports[] = {
    com::ImportMethod(&scrollBar_Action, "ovrin::gui::controls::ScrollBar", "Action"),
};

// One direction's values, so that ScrollTo serves both. A null `bar` means the window keeps the
// position itself, and an `area` of 0 means the content is no larger than the client.
struct ScrollAxis {
  Window* bar;
  int client;
  int lineStep;
  bool snap;
  int area;
  int current;
  int textStep;
  decltype(window_OnHScroll)& notify;
};

// The position the axis takes for `value`; the window hears of a change.
int ScrollTo(Window* window, const ScrollAxis& axis, int value) {
  // The lower bounds of 1 keep the remainders from dividing by zero. With client 100, step 16,
  // area 400 and snapping, `seen` is 96 and positions run from 0 to 304; a request for 50 is
  // rounded up to 64. Without snapping the last position is 300. With no area the only position is
  // 0.
  int seen = std::max(axis.client, 1);
  int step = std::max(axis.lineStep, 1);
  if (axis.snap) seen -= seen % step;
  int total = axis.area ? axis.area : seen;
  int range = std::max(total - seen + 1, 1);
  value = std::min(std::max(value, 0), range - 1);
  if (axis.snap && value % step) value += step - value % step;
  // The window is told before the caller stores the result, so during this call its scroll field
  // still holds the old position.
  if (value != axis.current) axis.notify(window, setPosition, value, 0);
  if (TextMode()) value -= value % axis.textStep;
  return value;
}

}  // namespace

bool ScrollBarAction(Window* bar, int action, int position, uint key) {
  return scrollBar_Action && scrollBar_Action(bar, action, position, key);
}

// Moves the platform's caret and invalidates the drawn bar; PaintCaret draws it in the next pass.
// Only the caret's owner has any effect. `force` invalidates even an unmoved caret, and
// `eraseOnly` invalidates without moving the platform's caret or updating the record.
void RefreshCaret(Window* window, bool force, bool eraseOnly) {
  if (!guiApp || guiApp->caretOwner != window) return;
  int x = window->caretPos.x - window->scroll.x;
  int y = window->caretPos.y - window->scroll.y;
  const sys::Box& area = window->clientArea;
  bool inside = area.IsPointInside({x, y});
  // A caret of no size, or one scrolled out of the client area, is withdrawn from the platform and
  // forgotten.
  if (!(eraseOnly || window->caretSize) || !inside) {
    SetPlatformCaret(0, 0, 0);
    lastCaret.window = nullptr;
    guiApp->caretShown = false;
    return;
  }
  bool same = lastCaret.window == window;
  if (!eraseOnly) {
    SetPlatformCaret(x + window->absPosition.x + window->clientStart.x,
                     y + window->absPosition.y + window->clientStart.y, window->caretSize);
    guiApp->caretShown = true;
    if (same && lastCaret.x == x && lastCaret.y == y && lastCaret.size == window->caretSize &&
        !force)
      return;
  }
  sys::Box bar{x + 1, y, x + 2, y + window->caretSize - 1};
  // One box covers the old and new bars. Moving a 16-high caret from x 10 to 50 at y 0 gives {11,
  // 0, 52, 15}, so the old bar is erased in the same pass that draws the new one.
  if (same) {
    bar.left = std::min(bar.left, lastCaret.x + 1);
    bar.top = std::min(bar.top, lastCaret.y);
    bar.right = std::max(bar.right, lastCaret.x + 2);
    bar.bottom = std::max(bar.bottom, lastCaret.y + lastCaret.size - 1);
  }
  window->Update(&bar);
  if (!eraseOnly) lastCaret = {window, x, y, window->caretSize};
}

// An axis with a scroll bar hands the request to the bar and does not write the scroll field here;
// an axis without one stores what ScrollTo returns. Both axes read their current position before
// either hook runs. The caret is refreshed here unless both bars exist.
void SetScrollPosition(Window* window, int x, int y) {
  bool snapX = window->scrollFlags.value & ScrollFlags::snapX;
  bool snapY = window->scrollFlags.value & ScrollFlags::snapY;
  const ScrollAxis horizontal{window->sbh, window->clientSize.w, window->lineStep.x, snapX,
                              window->scrollArea.w, window->scroll.x, 8, window_OnHScroll};
  const ScrollAxis vertical{window->sbv, window->clientSize.h, window->lineStep.y, snapY,
                            window->scrollArea.h, window->scroll.y, 16, window_OnVScroll};
  if (horizontal.bar)
    ScrollBarAction(horizontal.bar, setPosition, x, 0);
  else
    window->scroll.x = ScrollTo(window, horizontal, x);
  if (vertical.bar)
    ScrollBarAction(vertical.bar, setPosition, y, 0);
  else
    window->scroll.y = ScrollTo(window, vertical, y);
  if (!window->sbh || !window->sbv) RefreshCaret(window, false, false);
}

void RegisterRedrawMethods(com::Class* window) {
  com::ClassRegistration{window}.Method("SetScrollPosition",
                                        "void SetScrollPosition(int x, int y)", SetScrollPosition);
}

void RegisterRedraw(com::Module* module) { com::DeclareImports(module, scrollImports); }

void UnregisterRedraw(com::Module* module) { com::ForgetImports(module, scrollImports); }

}  // namespace ovrin::gui
