/*
 * Carries a window from construction to destruction: its place among parents and masters, its
 * display, resources and fonts, its caption and visibility, and its properties as the runtime sees
 * them. Create links the window, gives it a display, calls OnCreate, loads its graphics and then
 * creates its children and slaves; TearDown takes all this down, and Destruct cuts the remaining
 * ties and frees what the window owns. The flags `created` and `destroyed` separate these stages,
 * and many setters touch the screen only once `created` is set. SetParent, Create, TearDown and
 * Destruct share the parent's lists, counts and font watch and must leave them in step.
 */
#include "gui/Window.h"
#include "gui/WindowActivation.h"
#include "gui/WindowDocuments.h"
#include "gui/WindowKeys.h"
#include "gui/WindowMouse.h"
#include "gui/WindowRedraw.h"
#include "gui/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/FontResource.h"
#include "gfx/Resource.h"
#include "gfx/Surface.h"
#include "gui/Cursor.h"
#include "gui/Desktop3D.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Skin.h"
#include "gui/Timer.h"
#include "gui/WindowLayout.h"
#include "gui/controls/Menu.h"
#include "sys/Mutex.h"
#include "sys/String.h"

namespace ovrin::gui {

com::Class* class_Window;

// Expands the method list into one slot variable per virtual method, through which calls such as
// window_OnCreate(this) go. The same list makes the imports and the count check in the
// registration part, so a method added to it reaches all three.
#define OVRIN_DEFINE_WINDOW_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> window_##name;
OVRIN_WINDOW_METHODS(OVRIN_DEFINE_WINDOW_SLOT)
#undef OVRIN_DEFINE_WINDOW_SLOT

namespace {

// The windowProperties table hands the addresses of these to AddProperties, and the setters name
// them again to fire the watchers.
com::PropertyGlobals property_Window_parent;
com::PropertyGlobals property_Window_master;
com::PropertyGlobals property_Window_text;
com::PropertyGlobals property_Window_visible;
com::PropertyGlobals property_Window_font;

// The message box that asks before a modified document closes, and the
// document command that saves it.
com::Class* class_MessageBox;
com::Property* property_MessageBox_type;
com::Property* property_MessageBox_contents;
constexpr int yesNoCancelBox = 3;
// Bound through windowImports. ConfirmClosingDocument tests it for null before calling it.
bool (*window_MenuFileSave)(Window* window, com::Instance* selection, uint mods);

}  // namespace

}  // namespace ovrin::gui

// ---- Window helpers ----

namespace ovrin::gui {

namespace {

// The link only borrows the window: no reference is taken, so a window has to be unlinked before
// it is freed, as Destruct does. The list that takes the link frees it through Delete.
sys::Link* NewLink(Window* window) {
  auto* link = static_cast<sys::Link*>(com::oSystem_New0(sizeof(sys::Link)));
  if (link) link->data = window;
  return link;
}

// Clears the caller's pointer together with the link, so a second call finds null and does
// nothing. Destruct relies on this for a window whose links SetInactive has already removed.
void DeleteLink(sys::List* list, sys::Link** link) {
  if (*link) list->Delete(*link);
  *link = nullptr;
}

// A null master, or a slave the master has no link for, is no error. Create calls this before
// AddSlaveLink so that a slave already linked by SetMaster is not listed twice.
void RemoveSlaveLink(Window* master, Window* slave) {
  if (!master) return;
  if (sys::Link* link = master->slaves.FindLink(slave)) master->slaves.Delete(link);
}

void AddSlaveLink(Window* master, Window* slave) {
  if (master) master->slaves.Add(NewLink(slave));
}

// The links a window that is not `inactive` owns in its parent's two
// circular lists, placed after the active child's.
void InsertCycleLinks(Window* window, Window* parent) {
  Window* active = parent->activeChild;
  // A noCycle window stays out of childrenCycle but still gets its order link, because
  // SuccessorCandidate finds the next window to activate by walking childrenOrder.
  if (!window->style.Has(WindowBits::noCycle)) {
    window->cycleLink = NewLink(window);
    parent->childrenCycle.Insert(active ? active->cycleLink : nullptr, window->cycleLink);
  }
  window->orderLink = NewLink(window);
  // With no active child, or one without an order link of its own, the new link goes after the
  // last one in the list.
  sys::Link* after = active && active->orderLink
                         ? active->orderLink
                         : static_cast<sys::Link*>(parent->childrenOrder.last);
  parent->childrenOrder.Insert(after, window->orderLink);
}

void RemoveCycleLinks(Window* window, Window* parent) {
  DeleteLink(&parent->childrenCycle, &window->cycleLink);
  DeleteLink(&parent->childrenOrder, &window->orderLink);
}

bool IsStayOnTop(const Window* window) { return window->style.Has(WindowBits::stayOnTop); }

// Where a window goes in its parent's z-order: above the ordinary children,
// below the stay-on-top ones unless it is one of them.
Window* ZOrderPlace(const Window* window, Window* fromLast) {
  Window* after = fromLast;
  // Walks down from the top past the stay-on-top windows. With children A, B and T from bottom to
  // top, T staying on top, an ordinary window passes T and goes after B, while a stay-on-top one
  // goes after T. The result is null when every child passed stays on top.
  if (!IsStayOnTop(window))
    while (after && IsStayOnTop(after)) after = after->previous;
  return after;
}

// Looks at the style alone. A torn down window keeps these bits, which is why CountShownClients
// tests `destroyed` as well.
bool IsShownClient(const Window* window) {
  return window->style.Has(WindowBits::isActiveClient) && !window->IsHidden();
}

// The parent counts its shown clients, and the minimized ones among them,
// afresh from its children: a client may take its bit before or after its
// parent, be hidden before it is created, or be torn down and created again,
// and a running count would have to know which of these it had already seen.
// A client torn down is no longer shown; one not created yet already is.
void CountShownClients(Window* parent) {
  if (!parent || parent == Desktop()) return;
  // Of three clients, one hidden, one minimized and one normal, two are shown and one is
  // minimized.
  int shown = 0, minimizedOnes = 0;
  for (const Window* child = parent->FirstChild(); child; child = child->next) {
    if (!IsShownClient(child) || child->destroyed) continue;
    shown++;
    if (child->state == minimized) minimizedOnes++;
  }
  parent->numShownClients = shown;
  parent->numMinimized = minimizedOnes;
}

// Repaints, in the parent, the rectangle the window covered.
void RepaintCovered(Window* parent, const Window* window) {
  // An x of MININT is what SetParent leaves in a window not yet placed under its new parent: it
  // has covered nothing there.
  if (!parent || window->placedPosition.x == sys::MININT) return;
  int x = window->placedPosition.x;
  int y = window->placedPosition.y;
  // A non-client window is placed from the corner of the parent's frame, while Update takes a box
  // in client coordinates.
  if (window->style.Has(WindowBits::nonClient)) {
    x -= parent->clientStart.x;
    y -= parent->clientStart.y;
  }
  // Both edges of a box belong to it: a window 100 wide at x 10 covers 10 to 109.
  sys::Box covered{x, y, x + window->size.w - 1, y + window->size.h - 1};
  parent->Update(&covered);
}

// Nothing else gave the window a font: the skin's default, kept as its
// system font.
void TakeSkinSystemFont(Window* window) {
  if (!guiApp || !guiApp->currentSkin) return;
  gfx::FontResource* font = skin_SystemFont.OfClass(guiApp->currentSkin);
  if (!font) return;
  // This reference backs the `systemFont` field and is given back by DropHeldFont or Destruct.
  // AddResource takes another for the resource list, and `usedFont` has none.
  com::oInstance_IncRef(reinterpret_cast<com::Instance*>(font));
  window->systemFont = window->usedFont = font;
  AddResource(window, font);
}

// Lets go of a font the window holds in `field` and keeps among its resources.
void DropHeldFont(Window* window, gfx::FontResource** field) {
  gfx::FontResource* font = *field;
  if (!font) return;
  *field = nullptr;
  // `usedFont` only borrows the pointer, so it must not outlive the reference released below.
  // Callers run ComputeUsedFont afterwards to choose another.
  if (window->usedFont == font) window->usedFont = nullptr;
  RemoveResource(window, font);
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(font));
}

// A window that moves under another parent takes its font from there.
void ReleaseSystemFont(Window* window) { DropHeldFont(window, &window->systemFont); }

// Tries the window's own font, then the one its parent uses, then the system font, and last the
// skin's. A parent without a parent of its own, such as the desktop, passes no font down, so
// top-level windows fall back on the system font. Callers fire the font watchers afterwards, since
// nothing is announced here.
void ComputeUsedFont(Window* window) {
  if (window->ownFont)
    window->usedFont = window->ownFont;
  else if (window->parent && window->parent->parent)
    window->usedFont = window->parent->usedFont;
  else
    window->usedFont = window->systemFont;
  if (!window->usedFont) TakeSkinSystemFont(window);
}

// The caption font comes from the skin in force each time graphics load.
void TakeSkinCaptionFont(Window* window) {
  com::Class* skin = CurrentSkin();
  // The resource list holds the one reference taken on this font here, so the field must be
  // cleared whenever that entry is removed. Without a skin it is null, which AddResource passes
  // over.
  window->captionFont = skin ? skin_CaptionFont.OfClass(skin) : nullptr;
  AddResource(window, window->captionFont);
}

// Firing this window's own font property lets the children that watch it do the same, so a change
// travels down the tree level by level. It stops at a window with a font of its own, which does
// not watch its parent.
void OnParentFontChanged(void* object, void*) {
  Window* window = static_cast<Window*>(object);
  ComputeUsedFont(window);
  com::FirePropertyWatchers(window, property_Window_font);
  window->Update(nullptr);
}

// Acts on the present `parent`, so SetParent has to stop the watch before it changes that pointer
// and start it again afterwards.
void WatchParentFont(Window* window, bool watch) {
  Window* parent = window->parent;
  com::Property* font = property_Window_font.program;
  if (!parent || !font) return;
  // Any former watch is removed first, so asking twice leaves a single one.
  com::oInstance_StopWatching(parent, font, window);
  if (watch) com::oInstance_Watch(parent, font, window, OnParentFontChanged);
}

// The area a window's anchor refers to in `parent`: the client size, the
// whole size for a non-client window, or, for a window without a frame, the
// scroll area on each axis that scrolls it.
sys::Size ReferenceArea(const Window* window, const Window* parent) {
  if (window->style.Has(WindowBits::nonClient)) return parent->size;
  sys::Size area = parent->clientSize;
  // An axis without a scroll area keeps the client size. A client area of 300 by 200 with a scroll
  // area of 0 by 900 gives a frameless child 300 by 900, or 300 by 200 if the child has
  // dontScrollVert.
  if (!window->style.Has(WindowBits::fixed)) {
    if (parent->scrollArea.w && !window->style.Has(WindowBits::dontScrollHorz))
      area.w = parent->scrollArea.w;
    if (parent->scrollArea.h && !window->style.Has(WindowBits::dontScrollVert))
      area.h = parent->scrollArea.h;
  }
  return area;
}

// One axis of the anchor rewritten to give the window's place in the
// reference extent, keeping each side's kind.
void RewriteAxis(AnchorValue* low, AnchorValue* high, int place, int extent, int reference) {
  // With neither side anchored, the distance runs from the middle of the reference to the middle
  // of the window. A window 100 wide at 40 in a reference of 300 gets 50 + 40 - 150 = -60.
  if (low->type == anchorNone && high->type == anchorNone) {
    low->distance = extent / 2 + place - reference / 2;
    return;
  }
  // The same offset as a fraction of the reference: -60 in 300 is stored as -0.2. An empty
  // reference gives 0 rather than a division by zero.
  if (low->type == anchorMiddleRelative && high->type == anchorNone) {
    low->percent = reference ? float(extent / 2 + place - reference / 2) / reference : 0;
    return;
  }
  // A side of another kind is left alone, so an anchor that held one side still holds only that
  // one.
  auto rewrite = [reference](AnchorValue* side, int distance) {
    if (side->type == anchorOffset) side->distance = distance;
    if (side->type == anchorRelative) side->percent = reference ? float(distance) / reference : 0;
  };
  // Each distance runs inwards from its own edge. A window 100 wide at 40 in 300 has 40 on the low
  // side and 300 - 40 - 100 = 160 on the high side.
  rewrite(low, place);
  rewrite(high, reference - place - extent);
}

// Works from the window's present position and size, so SetParent converts `position` to the new
// parent's coordinates before it calls this.
void RewriteAnchor(const Window* window, const Window* parent, Anchor* anchor) {
  sys::Size reference = ReferenceArea(window, parent);
  RewriteAxis(&anchor->left, &anchor->right, window->position.x, window->size.w, reference.w);
  RewriteAxis(&anchor->top, &anchor->bottom, window->position.y, window->size.h, reference.h);
}

}  // namespace

namespace {

// The sibling that takes over when the window goes: the latest activated one
// still standing, a client preferred for a client.
Window* SuccessorCandidate(const Window* window) {
  Window* parent = window->parent;
  if (!parent || !window->orderLink) return nullptr;
  // The walk goes backwards round the circular childrenOrder from the window's own link and ends
  // when it comes back there. An inactive window has no such link and so no successor.
  sys::Link* start = window->orderLink;
  Window* candidate = nullptr;
  sys::Link* found = nullptr;
  for (sys::Link* link = start->prev; link && link != start; link = link->prev) {
    Window* other = static_cast<Window*>(link->data);
    if (!other) break;
    // Hidden siblings, and those not created or already torn down, cannot take the activation.
    if (!other->IsHidden() && !other->destroyed && other->created) {
      candidate = other;
      found = link;
      break;
    }
  }
  bool isClient = window->style.Has(WindowBits::isActiveClient) &&
                  !window->style.Has(WindowBits::nonClient);
  if (!candidate || !isClient) return candidate;
  // Goes on from the sibling already found, testing it once more as a client. If the order is A,
  // B, W and only A and W are clients, W hands over to A; a W that is no client hands over to B.
  // With no client left, B stands.
  for (sys::Link* link = found; link && link != start; link = link->prev) {
    Window* other = static_cast<Window*>(link->data);
    if (!other) break;
    if (!other->IsHidden() && !other->destroyed && other->created &&
        other->style.Has(WindowBits::isActiveClient) && !other->style.Has(WindowBits::nonClient))
      return other;
  }
  return candidate;
}

// The focus goes to the sibling activated before the window; an interim
// window without one is only told that it lost the focus.
void HandOffActivation(Window* window, Window* parent) {
  Window* candidate = SuccessorCandidate(window);
  bool interim = guiApp && guiApp->interimWindow == window;
  if (parent->activeChild == window || interim) {
    // The activation moves on only if the window had it and a sibling can take it. Otherwise the
    // parent is left without an active child, or an interim window is merely deactivated.
    if (candidate && candidate != window && window->active) {
      ActivateWindow(candidate, true, false, false, window->IsRoot(), nullptr, nullptr);
      // The candidate need not be a client, in which case the parent may still name the departing
      // window as its active client.
      if (parent->activeClient == window) {
        parent->activeClient = nullptr;
        SyncMenus(parent, nullptr);
      }
    } else if (interim) {
      bool32 goOn = true;
      ApplyActivation(window, false, nullptr, &goOn, true);
    } else {
      // Read before the fields are cleared, because SyncMenus is told which client the menus
      // belonged to.
      Window* formerClient = parent->activeClient;
      parent->activeChild = nullptr;
      if (!window->style.Has(WindowBits::nonClient) && formerClient == window)
        parent->activeClient = nullptr;
      SyncMenus(parent, formerClient);
    }
  } else if (parent->activeClient == window) {
    // Here another child has the focus, for instance a tool window over a document: the client
    // changes and the active child stays.
    parent->activeClient = candidate;
    SyncMenus(parent, window);
  }
  // A window going down never stays its parent's client.
  if (parent->activeClient == window) parent->activeClient = nullptr;
}

void StopWindowTimers(Window* window) {
  if (!guiApp) return;
  for (Timer* timer = static_cast<Timer*>(guiApp->timers.first); timer;) {
    // Read before Stop, which takes the timer out of the list and may delete it with the reference
    // it gives up.
    Timer* next = timer->next;
    // A timer belongs to a window only by its `userData`, so any timer pointing here is stopped,
    // whoever made it.
    if (timer->userData == window) timer->Stop();
    timer = next;
  }
}

void EmptyRegions(Window* window) {
  for (Extent* region : {&window->dirtyArea, &window->renderArea, &window->overRenderArea,
                         &window->clipExtent, &window->scrollExtent, &window->dirtyBack})
    region->Empty();
  for (Extent& scratch : window->tempExtents) scratch.Empty();
}

// Monitoring pauses while the handler runs and resumes only if OnFileModified returns true. The
// reference keeps the window, and with it the monitor, alive should the handler let go of the last
// other one.
bool WindowFileNotify(Window* window, sys::FileChange action, char* param) {
  com::oInstance_IncRef(window);
  window->fileMonitor->StopMonitoring();
  if (window_OnFileModified(window, action, param)) window->fileMonitor->StartMonitoring();
  com::oInstance_DecRef(window);
  return true;
}

// Each created child that has not been destroyed, the scan restarting after
// every teardown because one may take others with it.
void TearDownChildren(Window* window) {
  for (Window* child = window->FirstChild(); child;) {
    // TearDown clears `created`, so the restarted scan passes over children already done and the
    // loop comes to an end. They stay in the list, which lets Create bring them back later.
    if (child->created && !child->destroyed) {
      TearDown(child, 0);
      child = window->FirstChild();
    } else {
      child = child->next;
    }
  }
  // A slave that is also a child went down in the first loop and is passed over here. The rest
  // live under other parents but must not outlast their master.
  for (auto* link = static_cast<sys::Link*>(window->slaves.first); link;) {
    Window* slave = static_cast<Window*>(link->data);
    if (slave->created && !slave->destroyed) {
      TearDown(slave, 0);
      link = static_cast<sys::Link*>(window->slaves.first);
    } else {
      link = link->next;
    }
  }
}

}  // namespace

// A window lies in its own subtree, so SetParent's check also refuses a window as its own parent.
bool IsInSubtree(const Window* window, const Window* root) {
  for (const Window* w = window; w; w = w->parent)
    if (w == root) return true;
  return false;
}

// ---- Roots, displays and graphics ----

namespace {

// A window that owns a platform window and a display: a desktop child
// outside full-screen mode, or the desktop itself in full-screen mode.
bool OwnsRootDisplay(const Window* window) {
  Window* desktop = Desktop();
  if (window == desktop) return InFullScreen();
  return window->parent && window->parent == desktop && !InFullScreen();
}

// Wider than OwnsRootDisplay: the desktop in windowed mode and a window without a parent are roots
// as well, although CreateRootDisplays makes no display for them.
bool IsRootPlace(const Window* window) {
  return window == Desktop() || OwnsRootDisplay(window) || !window->parent;
}

// Roots record themselves; every other window takes its parent's root and
// is clipped by the parent's box (non-client) or client area.
bool AssignRoots(Window* window) {
  if (IsRootPlace(window)) {
    window->rootWindow = window;
    window->parentClip = nullptr;
  } else {
    Window* parent = window->parent;
    window->rootWindow = parent->rootWindow;
    window->parentClip =
        window->style.Has(WindowBits::nonClient) ? &parent->box : &parent->clientArea;
  }
  // The window comes before its children, because each child copies the root its parent has just
  // been given.
  for (Window* child = window->FirstChild(); child; child = child->next) AssignRoots(child);
  // True when the window is its own root or its root has been created; PrepareDisplays goes no
  // further otherwise, since there would be no display to share.
  Window* root = window->rootWindow;
  return root && (root == window || root->created);
}

// A driver set on the window comes before the application's. The result is null when neither is
// there, and CreateRootDisplay then fails at the missing driver data.
com::Class* DriverOf(const Window* window) {
  if (window->displayDriver) return window->displayDriver;
  return guiApp ? gfx::GetDisplayDriver(guiApp->driverName) : nullptr;
}

void ReleaseDisplay(Window* window) {
  com::oInstance_DecRef(window->display);
  window->display = nullptr;
}

// Builds from the platform window up: first that window, then the display system, then the
// display. A driver has one system, shared by its displays, and `numDisplays` tells when the last
// of them is gone. False means there is no display to draw on.
bool CreateRootDisplay(Window* window) {
  if (!guiApp || !guiApp->interfaceDriver || !gfx::class_Display) return false;
  const gfx::DisplayDriverData* driver = gfx::GetDriverData(DriverOf(window));
  if (!driver) return false;
  // A printer has no platform window. One that is already there is used again, as after
  // ReleaseGraphics with `destroyRoot` false.
  if (!driver->printer && !window->systemHandle)
    window->systemHandle = interface_CreateRootWindow.OfClass(guiApp->interfaceDriver, window);
  bool result = true;
  if (!window->display) {
    gfx::DisplaySystem* system = driver->displaySystem;
    if (!system) {
      system = static_cast<gfx::DisplaySystem*>(com::oInstance_New(gfx::class_DisplaySystem));
      // Only a full-screen system is tied to the platform window; in windowed mode the display
      // alone receives it.
      void* handle = InFullScreen() ? window->systemHandle : nullptr;
      if (!system || !system->Create(driver->name, handle, InFullScreen())) {
        com::oInstance_DecRef(system);
        system = nullptr;
        result = false;
      }
    }
    if (system) {
      auto* display = static_cast<gfx::Display*>(com::oInstance_New(gfx::class_Display));
      window->display = display;
      // The window's own reference on its display, given back by ReleaseDisplay.
      com::oInstance_IncRef(display);
      if (display) display->alphaBlend = window->alphaBlend;
      if (!display || !display->Create(system, window->systemHandle)) {
        ReleaseDisplay(window);
        // A system without displays is not kept, whether it was made just above or stood empty
        // before.
        if (!system->numDisplays) com::oInstance_DecRef(system);
        result = false;
      } else if (window == Desktop() && window->size.w > 0 && window->size.h > 0) {
        // The platform placed the desktop before its display existed, and
        // the desktop keeps that size: its display starts at it.
        display->Resize(window->size.w, window->size.h);
      }
    }
  }
  interface_SetIcon.OfClass(guiApp->interfaceDriver, window, window->icon);
  return result;
}

// Every created window of the subtree gets its display: roots their own,
// the others their root's. A child that fails does not stop its siblings.
bool CreateRootDisplays(Window* window) {
  // A window that is not a root borrows its root's display without a reference, so the root must
  // be served before its descendants. ReleaseOwnGraphics accordingly just clears a borrowed
  // pointer.
  bool result = true;
  if (OwnsRootDisplay(window))
    result = CreateRootDisplay(window);
  else if (window != Desktop() && window->rootWindow && window->rootWindow != window)
    window->display = window->rootWindow->display;
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (child->created && !CreateRootDisplays(child)) result = false;
  return result;
}

// Loads every resource of the window's list on its display system.
void LoadResources(Window* window) {
  // Items already loaded are passed over, and one whose `loaded` is still null is tried again the
  // next time. The caller has made sure of the display and holds its lock.
  gfx::DisplaySystem* system = window->display->displaySystem;
  for (auto* item = static_cast<ResPtr*>(window->resources.first); item; item = item->next)
    if (!item->loaded && system) item->loaded = system->LoadResource(item->resource);
}

// The window's fonts go back into its resources after the others, each
// loaded afresh: those set while the window had no display, too, and the
// caption font is the skin's of the moment. Whoever draws with them is told.
void LoadResourcesAndFonts(Window* window) {
  RemoveResource(window, window->ownFont);
  RemoveResource(window, window->systemFont);
  RemoveResource(window, window->captionFont);
  // The entry removed above had the list's reference on the caption font, so the pointer goes with
  // it. The other two fonts are still held by their own fields.
  window->captionFont = nullptr;
  LoadResources(window);
  AddResource(window, window->ownFont);
  AddResource(window, window->systemFont);
  com::FirePropertyWatchers(window, property_Window_font);
  TakeSkinCaptionFont(window);
}

void UnloadResources(Window* window) {
  gfx::DisplaySystem* system = window->display->displaySystem;
  // The entries stay in the list and lose only their loaded form, so LoadResources can bring them
  // back, on another display system if need be.
  for (auto* item = static_cast<ResPtr*>(window->resources.first); item; item = item->next) {
    if (!item->loaded) continue;
    if (system)
      system->UnloadResource(item->resource, static_cast<gfx::DisplaySystemResPtr*>(item->loaded));
    item->loaded = nullptr;
  }
}

ResPtr* FindResource(const Window* window, const gfx::Resource* resource) {
  for (auto* item = static_cast<ResPtr*>(window->resources.first); item; item = item->next)
    if (item->resource == resource) return item;
  return nullptr;
}

// Places a window from its anchors once its graphics are loaded. The layout
// is forced: a root's native window is created at a placeholder size, so its
// box reaches the platform and its display whatever the layout found.
void PlaceLoadedWindow(Window* window, bool fromNormal) {
  // The desktop takes its size from the platform, not from anchors.
  if (window == Desktop()) return;
  // Starts again from the normal state's anchors, so that those of a maximized or minimized state
  // are worked out afresh from them.
  if (fromNormal) {
    window->anchor = window->normalAnchor;
    window->sizeAnchor = window->normalSizeAnchor;
  }
  // A state set before the window had graphics takes effect here.
  SetStateAnchors(window, window->state);
  if (!ReapplyStateLayout(window)) return;
  // While Create runs the window is hidden, so this is passed over and SetVisible shows the
  // platform window later. It serves a root already on screen whose graphics are loaded again.
  if (window->IsRoot() && window->systemHandle && window->IsVisible() && guiApp &&
      guiApp->interfaceDriver)
    interface_SetRootWindowState.OfClass(guiApp->interfaceDriver, window, normal, true);
}

}  // namespace

// Each entry holds a reference of its own, and a resource added twice has two entries, of which
// RemoveResource takes one at a time. Without a display the resource is only listed, and
// LoadResources loads it later.
void AddResource(Window* window, gfx::Resource* resource) {
  if (!window || !resource) return;
  auto* item = static_cast<ResPtr*>(com::oSystem_New0(sizeof(ResPtr)));
  item->resource = resource;
  com::oInstance_IncRef(resource);
  window->resources.Add(item);
  if (gfx::Display* display = window->display) {
    // LoadWindowGraphics gets here through TakeSkinCaptionFont with the lock already held, so the
    // display's lock has to nest.
    display->Lock(false);
    if (display->displaySystem) item->loaded = display->displaySystem->LoadResource(resource);
    display->Unlock();
  }
}

bool HoldsResource(const Window* window, const gfx::Resource* resource) {
  return window && resource && FindResource(window, resource);
}

void RemoveResource(Window* window, gfx::Resource* resource) {
  ResPtr* item = window && resource ? FindResource(window, resource) : nullptr;
  if (!item) return;
  gfx::Display* display = window->display;
  // The loaded form goes first, while the entry's reference still keeps the resource alive for its
  // display system. Without a display there is nothing to unload and only the entry goes.
  if (display && item->loaded) {
    display->Lock(false);
    if (display->displaySystem)
      display->displaySystem->UnloadResource(
          resource, static_cast<gfx::DisplaySystemResPtr*>(item->loaded));
    display->Unlock();
    item->loaded = nullptr;
  }
  // Remove only unlinks the item, which is still needed until oSystem_Delete frees it.
  window->resources.Remove(item);
  com::oInstance_DecRef(resource);
  com::oSystem_Delete(item);
}

// Roots have to be assigned first, because every other window finds its display through its root.
// A 3D window is set up by its own routine instead. Create gives up on false.
bool PrepareDisplays(Window* window) {
  if (!window) return false;
  if (window->is3D) return Window3D_SetupDisplay(window);
  return AssignRoots(window) && CreateRootDisplays(window);
}

// Works downwards: the skin's minimum, resources and fonts, OnLoadGraphics and placement of this
// window, then the same for its created children. Create passes `thisOnly` because it creates the
// children itself afterwards. The windowed desktop has nothing of its own to load, so only its
// children are visited. A failing OnLoadGraphics ends the call before the children.
bool LoadWindowGraphics(Window* window, bool thisOnly, bool fromNormal) {
  // A window made before the skin was applied still shares the table as
  // registered: it takes the skin here.
  TakeUnskinnedEntries(window);
  TakeSkinnedEntries(window);
  Window* desktop = Desktop();
  bool windowedDesktop = window == desktop && !InFullScreen();
  bool result = true;
  if (!windowedDesktop) {
    // These start at zero, which stands wherever SetWindowMinimum leaves a value alone.
    sys::MinMaxValue minW = 0, minH = 0;
    window_SetWindowMinimum(window, &minW, &minH);
    window->skinMinSize = {minW, minH};
    gfx::Display* display = window->display;
    if (display) {
      display->Lock(false);
      // Only a root sets the palette, since the windows below it draw on the same display.
      if (window->IsRoot() && window->palette) display->SetPalette(window->palette, true);
      LoadResourcesAndFonts(window);
    }
    result = window_OnLoadGraphics(window);
    // The lock covers the resources and OnLoadGraphics, and is let go before the result is looked
    // at, so that a failure does not leave the display locked.
    if (display) display->Unlock();
    if (!result) return false;
    PlaceLoadedWindow(window, fromNormal);
    window->Update(nullptr);
  }
  if (!thisOnly) {
    // The menu bar is loaded ahead of its siblings and skipped among them. One child that fails
    // makes the result false without stopping the others.
    if (window->menuBar && window->menuBar->created &&
        !LoadWindowGraphics(window->menuBar, false, fromNormal))
      result = false;
    for (Window* child = window->FirstChild(); child; child = child->next)
      if (child != window->menuBar && child->created &&
          !LoadWindowGraphics(child, false, fromNormal))
        result = false;
    if (!windowedDesktop) {
      SyncFrameControls(window);
      window_OnApplyGraphics(window);
    }
  }
  if (windowedDesktop && window->activeChild && guiApp && guiApp->interfaceDriver)
    interface_ActivateRootWindow.OfClass(guiApp->interfaceDriver, window->activeChild);
  return result;
}

namespace {

// One window's loaded resources and display; a root's platform window.
void ReleaseOwnGraphics(Window* window, bool destroyRoot) {
  gfx::Display* display = window->display;
  if (display) display->Lock(false);
  // The program draws the pointer itself in full-screen mode, on the desktop's display.
  if (window == Desktop() && InFullScreen()) ReleasePointerImages(guiApp);
  if (display) {
    // Resources and OnUnloadGraphics both need the display, so they come while it is still
    // attached and locked.
    UnloadResources(window);
    window_OnUnloadGraphics(window);
    display->Unlock();
    if (window->IsRoot() && window->is3D) {
      Window3D_ReleaseDisplay(window);
    } else if (window->IsRoot()) {
      // Read before the release, which may delete the display. The system goes too when this was
      // its last one.
      gfx::DisplaySystem* system = display->displaySystem;
      ReleaseDisplay(window);
      if (system && !system->numDisplays) com::oInstance_DecRef(system);
    } else {
      window->display = nullptr;
    }
  }
  // Whether there is a platform window to destroy is judged by the present parent, so this has to
  // run while `parent` is still set. With `destroyRoot` false the platform window and its handle
  // remain for the next display.
  if (OwnsRootDisplay(window) && window->systemHandle && destroyRoot && guiApp &&
      guiApp->interfaceDriver) {
    interface_DestroyRootWindow.OfClass(guiApp->interfaceDriver, window);
    window->systemHandle = nullptr;
  }
}

}  // namespace

// Children come first because they borrow the root's display, which may be deleted with the root's
// own release.
void ReleaseGraphics(Window* window, bool destroyRoot) {
  if (!window) return;
  for (Window* child = window->FirstChild(); child; child = child->next)
    ReleaseGraphics(child, destroyRoot);
  ReleaseOwnGraphics(window, destroyRoot);
}

}  // namespace ovrin::gui

// ---- Lifecycle ----

namespace ovrin::gui {

bool Window::Construct(void* instance) {
  Window* window = static_cast<Window*>(static_cast<com::Instance*>(instance));
  window->fileMonitor = static_cast<sys::FileMonitor*>(com::oInstance_New(sys::class_FileMonitor));
  if (sys::FileMonitor* monitor = window->fileMonitor) {
    // This reference is the window's, given back in Destruct. The monitor's `userData` points back
    // without one, since two objects holding each other would never be freed.
    com::oInstance_IncRef(monitor);
    monitor->userData = window;
    monitor->fileChange = {sys::FileChange::modified};
    sys::FileMonitorBodies bodies;
    bodies.OnFileNotify = WindowFileNotify;
    com::FillInstance(monitor, bodies);
  }
  if (guiApp) EnsureInitialized(guiApp, true);
  // The first window's set-up may have applied the skin just now.
  TakeSkinnedEntries(window);
  window->designVisible = true;
  window->childrenCycle.circ = true;
  window->childrenOrder.circ = true;
  window->maxClientSize = {sys::MAXINT, sys::MAXINT};
  // The children list runs through the windows themselves, starting at `previous`, so a window can
  // be in one such list at a time and must leave it before it joins another.
  window->children.offset = com::FieldOffset<&Window::previous>();
  // White with full alpha, which is an opacity of 1.
  window->background = {0xFFFFFFFF};
  window->foreground = {0};
  window->mergeMenus = true;
  window->autoCreate = true;
  window->modifyVirtualArea = true;
  window->lineStep = {8, 8};
  if (guiApp) {
    window->cursor = guiApp->GetCursor(arrow);
    // A new window joins the desktop straight away, so that it has a parent and master before
    // Create. A later SetParent moves it, and its master along, as long as that is still the
    // desktop.
    window->SetParent(guiApp->desktop);
  }
  return true;
}

// Moves the window out of the old parent's lists and into the new one's, then brings fonts,
// display and anchors in line. Null stands for the desktop. Asking for the present parent, or for
// a window in its own subtree, which would close a ring, changes nothing and fires no watchers.
void Window::SetParent(Window* value) {
  Window* desktop = Desktop();
  Window* newParent = value ? value : desktop;
  if (!newParent) {
    com::FirePropertyWatchers(this, property_Window_parent);
    return;
  }
  if (IsInSubtree(newParent, this) || newParent == parent) return;
  Window* old = parent;
  // A window without a master, or mastered by the desktop only because that was its parent,
  // follows its new parent. A master chosen on its own is kept.
  if (!master || (master == old && old == desktop)) SetMaster(newParent);
  if (old) {
    old->children.Remove(this);
    // Has to come while `placedPosition` still tells where the window lay under the old parent.
    RepaintCovered(old, this);
  }
  // A document numbered under a parent is one of the documents it counts.
  if (old && documentID) old->numDocuments--;
  documentID = style.Has(WindowBits::isDocument) ? AllocateDocumentID(newParent, this) : 0;
  // The window has left the old list by now, so the recount no longer includes it. The new parent
  // is recounted further down, once the window is in its list.
  CountShownClients(old);
  Window* after = ZOrderPlace(this, newParent->LastChild());
  newParent->children.Insert(after, this);
  if (old) {
    RemoveCycleLinks(this, old);
    if (hotKeySlot) {
      // Remove and not Delete: the same slot moves over to the new parent.
      old->hotKeys.Remove(hotKeySlot);
      newParent->hotKeys.Add(hotKeySlot);
    }
    if (old->defaultControl == this) old->defaultControl = nullptr;
  }
  // A default control the new parent already has keeps its role.
  if (style.Has(WindowBits::isDefault) && !newParent->defaultControl)
    newParent->defaultControl = this;
  Anchor saved = anchor;
  // A created window keeps its place on the screen, so its position is shifted by the distance
  // between the two client origins. With the old origin at 100 and the new one at 160, an x of 20
  // becomes 20 + 100 - 160 = -40.
  if (created && old) {
    position.x += old->absPosition.x + old->clientStart.x - newParent->absPosition.x -
                  newParent->clientStart.x;
    position.y += old->absPosition.y + old->clientStart.y - newParent->absPosition.y -
                  newParent->clientStart.y;
    // Rewritten in a copy, which ApplyAnchor takes at the end once the window has its new root and
    // display.
    RewriteAnchor(this, newParent, &saved);
  }
  if (!ownFont) WatchParentFont(this, false);
  parent = newParent;
  // An inactive window has no links in these lists; SetInactive adds them when the bit is cleared.
  if (!style.Has(WindowBits::inactive)) InsertCycleLinks(this, newParent);
  if (IsShownClient(this)) arrangeIndex = AllocateArrangeIndex(newParent, this);
  CountShownClients(newParent);
  if (!ownFont) WatchParentFont(this, true);
  ReleaseSystemFont(this);
  ComputeUsedFont(this);
  com::FirePropertyWatchers(this, property_Window_font);
  if (newParent->rootWindow && rootWindow) {
    // With a root as the old parent, the graphics are let go before PrepareDisplays changes the
    // root, since ReleaseOwnGraphics asks whether the window is one. They are loaded again on the
    // display it has afterwards.
    bool release = old && old->IsRoot();
    if (release) ReleaseGraphics(this, false);
    PrepareDisplays(this);
    if (release) LoadWindowGraphics(this, false, false);
  }
  // The old place means nothing under the new parent, so it is marked as not placed and
  // RepaintCovered leaves it alone.
  placedPosition.x = sys::MININT;
  if (created) ApplyAnchor(this, saved);
  com::FirePropertyWatchers(this, property_Window_parent);
}

// Brings the window up, then the children and slaves due to come up with it. A window already
// created answers true at once. The answer is false without a driver, with a parent or master not
// created yet, with a modal window on a master that already has one, or when the display, OnCreate
// or the graphics fail.
bool Window::Create() {
  if (created) return true;
  if (!guiApp || !guiApp->driverName) return false;
  Window* desktop = Desktop();
  if (style.Has(WindowBits::embedded)) parent = desktop;
  if (parent && parent != desktop && !parent->created) return false;
  if (master && master != desktop && !master->created) return false;
  if (!parent) SetParent(desktop);
  // Set directly and not through SetMaster: the link in the master's list is added further down.
  if (!master) master = parent;
  if (style.Has(WindowBits::modal) && master->modalSlave) return false;

  Window* lastBefore = parent->LastChild();
  parent->children.Remove(this);
  RemoveSlaveLink(master, this);
  if (parent == desktop && !mutex)
    mutex = static_cast<sys::Mutex*>(com::oInstance_New(sys::class_Mutex));
  // The parent gives up the old number before a new one is allocated, so that the document is not
  // counted twice.
  if (documentID) parent->numDocuments--;
  documentID = style.Has(WindowBits::isDocument) ? AllocateDocumentID(parent, this) : 0;
  Window* after = ZOrderPlace(this, lastBefore == this ? nullptr : lastBefore);
  parent->children.Insert(after, this);
  if (!displayDriver) displayDriver = parent->displayDriver;
  destroyed = false;
  if (style.Has(WindowBits::modal)) master->modalSlave = this;
  box = sys::Box::Empty();

  // One reference lasts until TearDown gives it back; the other covers this method and goes at its
  // end. A handler that destroys the window on the way up therefore cannot have it deleted under
  // this method.
  _refCount += 2;
  AddSlaveLink(master, this);
  // SetHotKey only records the code before creation, and teardown deletes the slot but not the
  // code, so the slot is made from it here.
  if (hotKeyCode && !hotKeySlot) {
    hotKeySlot = static_cast<HotKeySlot*>(com::oSystem_New0(sizeof(HotKeySlot)));
    hotKeySlot->window = this;
    hotKeySlot->key = hotKeyCode;
    parent->hotKeys.Add(hotKeySlot);
  }
  if (style.Has(WindowBits::isDefault) && !parent->defaultControl) parent->defaultControl = this;
  // The anchors as requested become those of the normal state, from which PlaceLoadedWindow and
  // the other states start.
  normalAnchor = stateAnchor = anchor;
  normalSizeAnchor = stateSizeAnchor = sizeAnchor;
  // The window stays hidden while it is half made. SetVisible at the end restores the state noted
  // here, and because the bit is set now it sees a real change and does the showing.
  bool wasHidden = IsHidden();
  style.Set(WindowBits::hidden, true);
  shown = false;
  wasCreated = true;

  // Set before the steps that can fail, so that setters called from OnCreate treat the window as a
  // created one. The failure branch takes it back.
  created = true;
  // Each step needs the one before it, and the first to fail keeps the rest from running.
  bool ready = PrepareDisplays(this) && window_OnCreate(this) && LoadWindowGraphics(this, true, false);
  if (!ready) {
    // Nothing of a window that never came up stays on screen or loaded.
    ReleaseGraphics(this, true);
    created = false;
    style.Set(WindowBits::hidden, wasHidden);
    if (master->modalSlave == this) master->modalSlave = nullptr;
    // Both references taken above go: a window that never came up holds
    // none on itself, and its owner's release deletes it.
    _refCount -= 2;
    return false;
  }
  if (style.Has(WindowBits::hasMenuBar)) controls::CreateMenuBar(this, true);
  if (statusBar) statusBar->Create();
  // The state took effect when the graphics placed the window.
  SyncFrameControls(this);
  SyncMenus(this, nullptr);
  // Create takes a child out of the list and puts it back, so the next one is read beforehand.
  // `autoCreate` brings up new children, and `wasCreated` those that went down with their parent.
  for (Window* child = FirstChild(), *next; child; child = next) {
    next = child->next;
    if (!child->created && (child->autoCreate || child->wasCreated)) child->Create();
  }
  // Create replaces the slave's link with a new one, so the next link has to be read before the
  // call. Slaves that are also children were created above.
  for (auto* link = static_cast<sys::Link*>(slaves.first), *next = link; link; link = next) {
    next = link->next;
    Window* slave = static_cast<Window*>(link->data);
    if (!slave->created && (slave->autoCreate || slave->wasCreated)) slave->Create();
  }
  if (window_OnPostCreate(this)) window_OnApplyGraphics(this);
  // Still hidden here, a client is left out until showing it counts it.
  CountShownClients(parent);
  SetVisible(!wasHidden);
  ExtendParentScrollArea(this);
  if (IsVisible()) {
    RefreshCaption(this);
    ActivateWindow(this, true, false, true, true, nullptr, nullptr);
  }
  SynthesizeMouseMove(this, false);
  // Ends the cover taken for this method. If the window was destroyed meanwhile, this may delete
  // it, so nothing of it is touched afterwards.
  com::oInstance_DecRef(this);
  return true;
}

void Window::SetVisible(bool32 value) {
  bool show = value != 0;
  // Asking for the state it already has does nothing and fires no watchers.
  if (show == !IsHidden()) return;
  Window* desktop = Desktop();
  // For a window not created yet only the bit, the parent's count and the watchers change; Create
  // reads the bit and shows the window accordingly.
  style.Set(WindowBits::hidden, !show);
  CountShownClients(parent);
  if (show && created) {
    if (IsRoot() && guiApp->interfaceDriver)
      interface_SetRootWindowState.OfClass(guiApp->interfaceDriver, this, state, true);
    // A modal window blocks its master only while it is shown: hiding it below clears
    // `modalSlave`, and showing it sets it again.
    if (style.Has(WindowBits::modal) && master) master->modalSlave = this;
    if (style.Has(WindowBits::isActiveClient)) arrangeIndex = AllocateArrangeIndex(parent, this);
    ActivateWindow(this, true, false, true, true, nullptr, nullptr);
    // A window is shown only where its parent is. The desktop counts as shown whatever its own
    // flag says.
    PropagateShown(this, parent && (parent->shown || parent == desktop));
    SynthesizeMouseMove(this, false);
  } else if (created) {
    if (IsRoot() && guiApp->interfaceDriver)
      interface_SetRootWindowState.OfClass(guiApp->interfaceDriver, this, state, false);
    else
      RepaintCovered(parent, this);
    if (master && master->modalSlave == this) master->modalSlave = nullptr;
    if (parent) {
      // The hidden bit is set by now and the walk leaves out the window itself, so a candidate is
      // a sibling that can still be seen.
      Window* candidate = SuccessorCandidate(this);
      if (parent->activeChild == this || (guiApp && guiApp->interimWindow == this)) {
        // Without a sibling to take over, the window itself is passed with false and is simply
        // deactivated.
        bool handOver = candidate && candidate != this;
        ActivateWindow(handOver ? candidate : this, handOver, false, false, true, nullptr, nullptr);
      }
      if (parent->activeClient == this) {
        parent->activeClient = candidate;
        SyncMenus(parent, this);
      }
    }
    PropagateShown(this, false);
  }
  com::FirePropertyWatchers(this, property_Window_visible);
}

namespace {

// A new text formatted whole, however long.
__attribute__((format(printf, 1, 2))) char* FormatWhole(const char* format, ...) {
  va_list args, measuring;
  va_start(args, format);
  // The first pass uses up its argument list, so the measuring is done on a copy.
  va_copy(measuring, args);
  int length = vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // vsnprintf returns the length without the terminator: "Save changes to a.txt?" has 22
  // characters and gets 23 bytes. A negative result, its sign of failure, counts as 0 and leaves
  // room for an empty text. The caller frees the text with oSystem_Delete.
  auto* text = static_cast<char*>(com::oSystem_New(uint(std::max(length, 0)) + 1));
  vsnprintf(text, size_t(std::max(length, 0)) + 1, format, args);
  va_end(args);
  return text;
}

// The question a modified document asks, of whatever length its name is.
char* SaveQuestion(const Window* window) {
  return window->fileName ? FormatWhole("Save changes to %s?", window->fileName)
                          : FormatWhole("Save changes to Untitled %d?", window->documentID);
}

// The user's answer to saving a modified document; cancel when no box
// could ask it, which keeps the document.
DialogResult AskToSaveChanges(Window* window) {
  auto* box = static_cast<Window*>(com::oInstance_New(class_MessageBox));
  if (!box) return cancel;
  // Held across Modal, because the box gives up its own references as it closes. The release after
  // the answer ends its life.
  com::oInstance_IncRef(box);
  // The box is modal to the document's master, so that window is blocked while the question
  // stands.
  box->SetMaster(window->master);
  com::SetProperty<int>(property_MessageBox_type, box, yesNoCancelBox);
  box->SetTextProperty(window->parent ? window->parent->text : nullptr);
  char* question = SaveQuestion(window);
  com::SetProperty<const char*>(property_MessageBox_contents, box, question);
  com::oSystem_Delete(question);
  DialogResult answer = box->Modal();
  com::oInstance_DecRef(box);
  return answer;
}

// A modified document closes once saved or once the user lets its changes go.
bool ConfirmClosingDocument(Window* window) {
  switch (AskToSaveChanges(window)) {
    case yes:
      // Without a way to save, the document stays rather than lose its changes.
      return window_MenuFileSave && window_MenuFileSave(window, nullptr, 0);
    case no:
      return true;
    // Cancel, or an answer other than yes and no, keeps the document open.
    default:
      return false;
  }
}

}  // namespace

// Asks the window, then its slaves, then its children, and stops at the first that refuses.
// Nothing is taken down here; Destroy does that after a true answer. While the question is open
// `closing` makes a nested call answer false, so a handler cannot close the window it is being
// asked about.
bool Window::CloseConfirmation(bool parentClosing) {
  if (closing) return false;
  closing = true;
  bool result = window_OnClose(this, parentClosing);
  // A document already closed, its changes let go, has nothing more to ask.
  if (result && created && style.Has(WindowBits::isDocument) && modifiedDocument)
    result = ConfirmClosingDocument(this);
  for (auto* link = static_cast<sys::Link*>(slaves.first); result && link; link = link->next)
    result = static_cast<Window*>(link->data)->CloseConfirmation(true);
  // A child mastered by this window has been asked among the slaves already and must not be asked
  // twice.
  for (Window* child = FirstChild(); result && child; child = child->next)
    if (child->master != this) result = child->CloseConfirmation(true);
  closing = false;
  return result;
}

bool Window::Destroy(int code) {
  if (!CloseConfirmation(false)) return false;
  // TearDown gives up the reference Create took, so the window is held until the two flags below
  // are written.
  com::oInstance_IncRef(this);
  TearDown(this, code);
  // With both flags cleared, a later Create of the parent does not bring this window back. Windows
  // that go down with their parent or master keep theirs.
  autoCreate = false;
  wasCreated = false;
  com::oInstance_DecRef(this);
  return true;
}

// Takes a created window down without asking, and its children and slaves with it. Activation is
// handed on first, while the siblings still stand, then the graphics go, then master and window
// are told, and the children follow. The window stays in its parent's lists, so it can be created
// again; Destruct takes it out of them.
void TearDown(Window* window, int code) {
  // Comes before the early return, because SetParent starts the watch for windows that were never
  // created too.
  WatchParentFont(window, false);
  if (window->destroyed || !window->created) return;
  Desktop3DWindowGone(window);
  Window* parent = window->parent;
  // DoModalEnd returns this after the loop, and the master receives it with NotifyDestroyed.
  window->returnCode = static_cast<DialogResult>(code);
  // Set before any handler can run, so that a call coming back here returns at once.
  window->destroyed = true;
  // The slot is freed while `hotKeyCode` stays, from which Create makes a new slot.
  if (window->hotKeySlot && parent) parent->hotKeys.Delete(window->hotKeySlot);
  window->hotKeySlot = nullptr;
  if (guiApp && guiApp->pointerOver == window) {
    // Cleared before the handler runs, so that it does not find the window still under the
    // pointer.
    guiApp->pointerOver = nullptr;
    window_OnMouseLeave(window, 0);
  }
  if (guiApp && guiApp->caretOwner == window) HideCaret(window);
  // A parent that is going down itself needs no new active child.
  if (parent && !parent->destroyed) {
    if (parent->defaultControl == window) parent->defaultControl = nullptr;
    HandOffActivation(window, parent);
  }
  if (guiApp && guiApp->interimWindow == window) guiApp->interimWindow = nullptr;
  window->active = false;
  if (window->style.Has(WindowBits::modal) && window->master &&
      window->master->modalSlave == window)
    window->master->modalSlave = nullptr;
  if (parent) OfferCaret(parent);
  CountShownClients(parent);
  window->dirtyArea.Empty();
  window->dirtyBack.Empty();
  window->scrollExtent.Empty();
  // Cleared ahead of the graphics, so that setters called from the handlers below no longer
  // repaint or lay out the window.
  window->created = false;
  window->shown = false;
  // The children release theirs in their own teardown below.
  ReleaseOwnGraphics(window, true);
  if (window->activeBeforeDefault) com::oInstance_DecRef(window->activeBeforeDefault);
  window->activeBeforeDefault = nullptr;
  // The windows behind these pointers are not released here; the menu bar goes down with the other
  // children below.
  window->menuBar = window->sbh = window->sbv = nullptr;
  if (Window* master = window->master; master && !master->destroyed)
    com::Notify(window_NotifyDestroyed, master, window, window->returnCode);
  StopWindowTimers(window);
  EndPointerUse(window);
  window->rootWindow = nullptr;
  window_OnDestroy(window);
  DropForeignFrameButtons(window);
  TearDownChildren(window);
  // Each child's teardown offers the caret to its parent, which is this window, so it may have
  // become the owner again since HideCaret above.
  if (guiApp && guiApp->caretOwner == window) guiApp->caretOwner = nullptr;
  window->activeChild = nullptr;
  RepaintCovered(parent, window);
  TakeUnskinnedEntries(window);
  // Gives back the reference Create took. It may delete the window, so it has to be the last step.
  com::oInstance_DecRef(window);
}

// Ends a window's life: tears it down if it still stands, cuts its ties to master, parent,
// children and slaves, and then frees what it owns. The ties have to go in both directions,
// because the lists and pointers between windows hold no references.
void Window::Destruct(void* instance) {
  Window* window = static_cast<Window*>(static_cast<com::Instance*>(instance));
  WatchParentFont(window, false);
  // Teardown releases the window's reference on itself; the two taken here
  // keep that release from deleting the window a second time.
  if (!window->destroyed && window->created) {
    window->_refCount += 2;
    TearDown(window, 0);
  }
  RemoveSlaveLink(window->master, window);
  window->master = nullptr;
  if (Window* parent = window->parent) {
    RemoveCycleLinks(window, parent);
    parent->children.Remove(window);
    // The parent counts its documents as they come and go.
    if (window->documentID) parent->numDocuments--;
    CountShownClients(parent);
    window->parent = nullptr;
  }
  // Children are not deleted. Each is cut loose and lives on by whatever references it has.
  for (Window* child = window->FirstChild(); child; child = window->FirstChild()) {
    // Needs the child's `parent`, which is cleared a few lines further down.
    WatchParentFont(child, false);
    RemoveCycleLinks(child, window);
    window->children.Remove(child);
    child->parent = nullptr;
    // Out of the tree, the application can no longer reach it to take the
    // skinned entries away before a skin's tables are freed.
    TakeUnskinnedEntriesBelow(child);
  }
  // Each slave forgets its master before the link goes; its own Destruct would otherwise reach for
  // this window's list.
  while (auto* link = static_cast<sys::Link*>(window->slaves.first)) {
    static_cast<Window*>(link->data)->master = nullptr;
    window->slaves.Delete(link);
  }
  // A slot is pointed to by its window as well, so that end is cleared before the slot is freed.
  while (auto* slot = static_cast<HotKeySlot*>(window->hotKeys.first)) {
    slot->window->hotKeySlot = nullptr;
    window->hotKeys.Delete(slot);
  }
  // Only borrowed, so it is cleared without a release. The two fonts below are the ones the window
  // holds.
  window->usedFont = nullptr;
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(window->ownFont));
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(window->systemFont));
  com::oSystem_Delete(window->text);
  com::oSystem_Delete(window->fileName);
  com::oInstance_DecRef(window->menu);
  com::oInstance_DecRef(window->statusBar);
  // Comes when the texts, fonts and menu have been released, but while the method table it is
  // called through is still in place.
  window_OnDestroyed(window);
  // No reference was taken on the mutex when Create made it, so it is destructed and freed
  // directly.
  if (window->mutex) {
    sys::Mutex::Destruct(window->mutex);
    com::oSystem_Delete(window->mutex);
  }
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(window->icon));
  // A created window had its resources unloaded in TearDown, so only the references and the
  // entries are left.
  while (auto* item = static_cast<ResPtr*>(window->resources.first)) {
    com::oInstance_DecRef(item->resource);
    window->resources.Delete(item);
  }
  EmptyRegions(window);
  com::oInstance_DecRef(window->fileMonitor);
  // The runtime frees an instance's table whenever it is not its class's
  // live one: a shared unskinned table must not be taken for the window's own.
  TakeUnskinnedEntries(window);
  if (SharesClassTable(window)) window->_vTbl = nullptr;
}

DialogResult Window::Modal() {
  // Set before Create, which reads the bit to enter the window as its master's modal slave and
  // fails if there is one already. A window that cannot come up answers cancel.
  style.Set(WindowBits::modal, true);
  if (!Create()) return cancel;
  return DoModal();
}

// The three steps are separate so that a caller can run a loop of its own between start and end.
// The reference taken here keeps `returnCode` readable after TearDown has released the window, and
// DoModalEnd gives it back.
void Window::DoModalStart() {
  style.Set(WindowBits::modal, true);
  com::oInstance_IncRef(this);
}

// The loop ends with the window's teardown, and also when the application is gone or has no driver
// left.
bool Window::DoModalLoop() { return !destroyed && guiApp && guiApp->driverName; }

DialogResult Window::DoModalEnd() {
  // Read first, because the release on the next line may delete the window.
  DialogResult result = returnCode;
  com::oInstance_DecRef(this);
  return result;
}

DialogResult Window::DoModal() {
  DoModalStart();
  while (DoModalLoop()) {
    // The display is brought up to date before the loop may sleep, and it sleeps only after a pass
    // in which ProcessInput reports nothing done.
    guiApp->UpdateDisplay();
    if (!guiApp->ProcessInput(false)) guiApp->Wait();
  }
  return DoModalEnd();
}

// Closes a dialog from one of its buttons. The button's `id` becomes the return code, so a button
// whose id is `yes` makes Modal return yes; without a button the code is 0.
bool Window::ButtonCloseDialog(Window* button, int, int, uint) {
  Destroy(button ? button->id : 0);
  return true;
}

}  // namespace ovrin::gui

// ---- Text, caption and drawing ----

namespace ovrin::gui {

namespace {

com::VirtualSlot<bool(com::Instance*, com::Instance**, const char*)> designer_FindObject;
com::VirtualSlot<void(com::Instance*, com::ObjectInfo*, const char*)> designer_RenameObject;
com::Class* class_StatusBar;

// Appends printf-formatted text to the text already in `buffer`, cut at
// `size` bytes with the terminator.
void AppendText(char* buffer, int size, const char* format, ...) {
  // The buffer has to hold a terminated text already, as ComposeCaption sees to. With 7 characters
  // in a buffer of 10, two more fit beside the terminator; with 9 nothing is added.
  int used = static_cast<int>(strlen(buffer));
  if (used >= size - 1) return;
  va_list args;
  va_start(args, format);
  vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

void AppendSeparator(char* buffer, int size) {
  // A separator goes between parts only, so a window without a text does not start its caption
  // with a dash.
  if (buffer[0]) AppendText(buffer, size, " - ");
}

// A changed report.txt gives "report.txt *", and document 3 without a file gives "Untitled 3".
// Names pass through "%s", so a percent sign in one is not read as a format.
void AppendDocumentName(char* buffer, int size, const Window* window) {
  if (window->fileName)
    AppendText(buffer, size, "%s", window->fileName);
  else
    AppendText(buffer, size, "Untitled %d", window->documentID);
  if (window->modifiedDocument) AppendText(buffer, size, " *");
}

// A file name alone makes a window count as a document here, even without the isDocument bit.
bool IsDocumentLike(const Window* window) {
  return window->style.Has(WindowBits::isDocument) || window->fileName;
}

// The bound within which SetText formats, its terminator included. SetTextProperty copies a text
// of any length.
constexpr int textLimit = 1024;
constexpr int captionLimit = 2048;

void ReplaceText(Window* window, const char* value) {
  com::oSystem_Delete(window->text);
  // Null stays null and is not turned into an empty text; ComposeCaption treats both alike.
  window->text = value ? sys::CopyString(value) : nullptr;
  if (window->created) RefreshCaption(window);
  com::FirePropertyWatchers(window, property_Window_text);
}

}  // namespace

// Joins the window's text and document name with those of its active client, the latter only while
// that client is maximized and there is a menu bar. A window "Editor" whose maximized client has
// no text and a changed file a.txt gives "Editor - [a.txt *]". What does not fit is cut off.
void Window::ComposeCaption(char* buffer, int bufferSize) const {
  if (bufferSize <= 0) return;
  buffer[0] = 0;
  AppendText(buffer, bufferSize, "%s", text ? text : "");
  if (IsDocumentLike(this)) {
    AppendSeparator(buffer, bufferSize);
    AppendDocumentName(buffer, bufferSize, this);
  }
  const Window* client = activeClient;
  if (client && menuBar && client->state == maximized) {
    if (client->text) {
      AppendSeparator(buffer, bufferSize);
      AppendText(buffer, bufferSize, "%s", client->text);
    }
    if (IsDocumentLike(client)) {
      AppendSeparator(buffer, bufferSize);
      AppendText(buffer, bufferSize, "[");
      AppendDocumentName(buffer, bufferSize, client);
      AppendText(buffer, bufferSize, "]");
    }
  }
}

void RefreshCaption(Window* window) {
  // Only a created root has a platform window to carry a title, so callers need not test for one.
  if (!window->created || !window->IsRoot() || !guiApp || !guiApp->interfaceDriver) return;
  char caption[captionLimit];
  window->ComposeCaption(caption, captionLimit);
  // The cut at captionLimit may fall inside a character of several bytes; its remains are taken
  // off.
  sys::DropPartialCharacter(caption);
  interface_SetRootWindowCaption.OfClass(guiApp->interfaceDriver, window, caption);
}

void Window::SetTextProperty(const char* value) { ReplaceText(this, value); }

void Window::Scroll(int dx, int dy) {
  Window* root = rootWindow;
  if (!root) return;
  gfx::Display* target = display ? display : root->display;
  // A drawBehind window with no alpha shows what lies beneath it, and that must not move along, so
  // it is painted afresh instead.
  bool seen = !style.Has(WindowBits::drawBehind) || background.a() != 0;
  if (seen && target && target->GetFlags().scrolling) {
    // Client coordinates moved into those of the window, whose frame puts the client area at
    // `clientStart`.
    sys::Box client{clientArea.left + clientStart.x, clientArea.top + clientStart.y,
                    clientArea.right + clientStart.x, clientArea.bottom + clientStart.y};
    // Calls add up: scrolling by 5 and then by 3 leaves a delta of 8 and one extent covering both.
    scrollExtent.UnionBox(&client, &root->tempExtents[0]);
    scrollDelta.x += dx;
    scrollDelta.y += dy;
  } else {
    Update(&clientArea);
  }
  root->dirty = true;
}

// Copies what the window shows into `bitmap`. With `decorations` the region is measured from the
// window's corner, without them from its client area. False comes back without a display or
// bitmap, or when grabbing or converting fails.
bool Window::Grab(gfx::Bitmap* bitmap, const sys::Box* region, bool decorations) {
  gfx::Display* target = rootWindow ? rootWindow->display : nullptr;
  if (!target || !bitmap) return false;
  // Without a region the box is as wide as integers go, and the clip below cuts it down to the
  // whole window or its client area.
  sys::Box area = region ? *region : sys::Box{sys::MININT, sys::MININT, sys::MAXINT, sys::MAXINT};
  area.Clip(decorations ? &box : &clientArea);
  if (!IsRoot()) {
    // The root's display holds the root's area alone: a window's place on it
    // is its place on the desktop less the root's.
    int x = absPosition.x - rootWindow->absPosition.x;
    int y = absPosition.y - rootWindow->absPosition.y;
    area.left += x;
    area.right += x;
    area.top += y;
    area.bottom += y;
  }
  if (!decorations) {
    area.left += clientStart.x;
    area.right += clientStart.x;
    area.top += clientStart.y;
    area.bottom += clientStart.y;
  }
  // With page flipping, the root is drawn in full beforehand so that the grab finds a complete
  // picture.
  if (target->GetFlags().flipping) {
    rootWindow->Update(nullptr);
    rootWindow->UpdateDisplay();
  }
  if (!target->Grab(bitmap, area.left, area.top, area.GetWidth(), area.GetHeight())) return false;
  // Pixels in 888 or 8-bit format are handed over as they come. Others are converted to 888 in
  // place, and the result of that conversion is the result of the call.
  gfx::PixelFormat format = bitmap->pixelFormat;
  if (format == gfx::pixelFormat888 || format == gfx::pixelFormat8) return true;
  return bitmap->Convert(nullptr, gfx::pixelFormat888, nullptr);
}

// ---- Property setters ----

namespace {

// Instantiated once for each member pointer used below, so a property on a plain field needs no
// variable of its own. The setter and the table entry must name the same member to meet:
// "borderStyle" uses &Window::style in both places.
template <auto Field>
com::PropertyGlobals property_Window_field;

// The same for style bits, which share one field and so cannot be told apart by a member pointer.
template <uint Bit>
com::PropertyGlobals property_Window_bit;

com::PropertyGlobals property_Window_opacity;

// Stores the bit and nothing more. A bit that has to move the window or touch its parent, such as
// stayOnTop or inactive, has a setter of its own.
template <uint Bit>
void SetStyleBit(Window* window, bool32 value) {
  window->style.Set(Bit, value);
  com::FirePropertyWatchers(window, property_Window_bit<Bit>);
}

template <uint Bit>
bool32 GetStyleBit(const Window* window) {
  return window->style.Has(Bit);
}

// Taking or dropping the bit changes what the parent counts as its shown clients.
void SetIsActiveClient(Window* window, bool32 value) {
  SetStyleBit<WindowBits::isActiveClient>(window, value);
  CountShownClients(window->parent);
}

// The bar is a child held in `statusBar`; a created window creates it at once.
void AttachStatusBar(Window* window) {
  auto* bar = static_cast<Window*>(com::oInstance_New(class_StatusBar));
  if (!bar) return;
  // This reference backs the `statusBar` field; DropStatusBar or Destruct gives it back.
  com::oInstance_IncRef(bar);
  bar->SetParent(window);
  window->statusBar = bar;
  if (window->created) bar->Create();
}

void DropStatusBar(Window* window) {
  Window* bar = window->statusBar;
  // Cleared before Destroy, so that nothing called on the way finds a bar that is going down.
  window->statusBar = nullptr;
  bar->Destroy(0);
  com::oInstance_DecRef(bar);
}

void SetHasStatusBar(Window* window, bool32 value) {
  window->style.Set(WindowBits::hasStatusBar, value);
  if (value && !window->statusBar)
    AttachStatusBar(window);
  else if (!value && window->statusBar)
    DropStatusBar(window);
  // The skin leaves the bar's room out of the client area.
  if (window->created) LayOut(window);
  com::FirePropertyWatchers(window, property_Window_bit<WindowBits::hasStatusBar>);
}

// For fields that are simply read when needed: a change neither repaints the window nor lays it
// out.
template <auto Field, typename T>
void SetField(Window* window, T value) {
  window->*Field = value;
  com::FirePropertyWatchers(window, property_Window_field<Field>);
}

template <auto Field>
auto GetField(const Window* window) {
  return window->*Field;
}

// Frame controls changed: the skin's minimum and the layout follow.
void FrameChanged(Window* window) {
  // A window not created yet needs nothing here, because LoadWindowGraphics asks for the minimum
  // and places the window when it comes up.
  if (!window->created) return;
  window_SetWindowMinimum(window, &window->skinMinSize.x, &window->skinMinSize.y);
  LayOut(window);
  SyncFrameControls(window);
}

template <uint Bit>
void SetFrameButton(Window* window, bool32 value) {
  window->style.Set(Bit, value);
  // A frame button needs a fixed frame to sit on, so both bits come with it: a bevel border, 16,
  // becomes fixedBevel, 16 + 3 = 19. Taking the button away leaves the frame.
  if (value) window->style.Set(WindowBits::contour | WindowBits::fixed, true);
  FrameChanged(window);
  com::FirePropertyWatchers(window, property_Window_bit<Bit>);
}

}  // namespace

void Window::SetHasClose(bool32 value) { SetFrameButton<WindowBits::hasClose>(this, value); }
void Window::SetHasMinimize(bool32 value) { SetFrameButton<WindowBits::hasMinimize>(this, value); }
void Window::SetHasMaximize(bool32 value) { SetFrameButton<WindowBits::hasMaximize>(this, value); }

void Window::SetBorderStyle(int value) {
  // The other half of the rule in SetFrameButton: a border without the fixed bit cannot keep its
  // buttons.
  if (!(value & WindowBits::fixed))
    style.Set(WindowBits::hasMaximize | WindowBits::hasMinimize | WindowBits::hasClose, false);
  // Replaces the border bits alone; flags in the same word, such as hidden or stayOnTop, are kept.
  style.value = (style.value & ~WindowBits::borderBits) | (value & WindowBits::borderBits);
  FrameChanged(this);
  com::FirePropertyWatchers(this, property_Window_field<&Window::style>);
}

void Window::SetNonClient(bool32 value) {
  style.Set(WindowBits::nonClient, value);
  // Non-client windows lie above the ordinary children. Clearing nonClient does not clear
  // stayOnTop with it.
  if (value) SetStayOnTop(true);
  com::FirePropertyWatchers(this, property_Window_bit<WindowBits::nonClient>);
}

// Keeps the rule that a window with a parent has its cycle links exactly while it is not inactive.
// They change only when the bit really does, since a second insert would lose track of the first
// links.
void Window::SetInactive(bool32 value) {
  bool wasInactive = style.Has(WindowBits::inactive);
  if (parent && value && !wasInactive) {
    RemoveCycleLinks(this, parent);
    if (created) {
      active = false;
      if (parent->activeChild == this) parent->activeChild = nullptr;
      if (parent->activeClient == this) parent->activeClient = nullptr;
    }
  } else if (parent && !value && wasInactive) {
    InsertCycleLinks(this, parent);
  }
  style.Set(WindowBits::inactive, value);
  com::FirePropertyWatchers(this, property_Window_bit<WindowBits::inactive>);
}

// Rearranges a created window before the bit is written. A root is ordered by the platform, any
// other window by moving it within its parent's children. The watchers fire even when nothing
// changed.
void Window::SetStayOnTop(bool32 value) {
  bool was = IsStayOnTop(this);
  if (created && bool(value) != was && parent) {
    if (IsRoot()) {
      if (guiApp->interfaceDriver)
        interface_OrderRootWindow.OfClass(guiApp->interfaceDriver, this, value);
    } else if (value) {
      // Becoming stay-on-top puts the window last among the children, which is the top.
      if (parent->LastChild() != this) {
        parent->children.Move(this, parent->LastChild());
        Update(nullptr);
      }
    } else {
      // Dropping back, it goes just above the ordinary sibling activated most recently before it.
      // If none is found, null is passed as the place.
      Window* after = nullptr;
      if (orderLink) {
        auto* firstLink = static_cast<sys::Link*>(parent->childrenOrder.first);
        // The list is circular, so the walk has to stop by itself at the first link.
        for (sys::Link* link = orderLink == firstLink ? nullptr : orderLink->prev; link;
             link = link == firstLink ? nullptr : link->prev) {
          Window* other = static_cast<Window*>(link->data);
          if (other && other != this && !IsStayOnTop(other)) {
            after = other;
            break;
          }
        }
      } else {
        // A window without an order link has no activation history; it goes above the topmost
        // ordinary sibling instead.
        after = parent->LastChild();
        while (after && (after == this || IsStayOnTop(after))) after = after->previous;
      }
      parent->children.Move(this, after);
      Update(nullptr);
    }
  }
  style.Set(WindowBits::stayOnTop, value);
  com::FirePropertyWatchers(this, property_Window_bit<WindowBits::stayOnTop>);
}

void Window::SetIsDefault(bool32 value) {
  if (parent && value) {
    // A parent has one default at most, so the bit is taken from the siblings directly, without
    // firing their watchers.
    for (Window* child = parent->FirstChild(); child; child = child->next)
      if (child != this) child->style.Set(WindowBits::isDefault, false);
    parent->defaultControl = this;
  } else if (parent && parent->defaultControl == this) {
    parent->defaultControl = nullptr;
  }
  style.Set(WindowBits::isDefault, value);
  if (created) ApplyCurrentBox(this, true, true);
  com::FirePropertyWatchers(this, property_Window_bit<WindowBits::isDefault>);
}

void Window::SetMaster(Window* value) {
  // Follows the masters upwards from the new one, or the parents where there is no master, and
  // refuses a master that leads back here, since such a ring would have no end. A refusal fires no
  // watchers.
  for (Window* link = value; link; link = link->master ? link->master : link->parent)
    if (link == this) return;
  if (value != master) {
    RemoveSlaveLink(master, this);
    AddSlaveLink(value, this);
    master = value;
  }
  com::FirePropertyWatchers(this, property_Window_master);
}

// Zero means no key and deletes the slot. Before creation only the code is stored.
void Window::SetHotKey(uint value) {
  hotKeyCode = value;
  if (created && parent) {
    if (value) {
      if (!hotKeySlot) {
        hotKeySlot = static_cast<HotKeySlot*>(com::oSystem_New0(sizeof(HotKeySlot)));
        parent->hotKeys.Add(hotKeySlot);
      }
      hotKeySlot->window = this;
      hotKeySlot->key = value;
    } else if (hotKeySlot) {
      parent->hotKeys.Delete(hotKeySlot);
      hotKeySlot = nullptr;
    }
  }
  com::FirePropertyWatchers(this, property_Window_field<&Window::hotKeyCode>);
}

void Window::SetBackground(gfx::Color value) {
  // Takes the colour and keeps the present alpha, which belongs to SetOpacity.
  background = gfx::ColorAlpha::FromColor(background.a(), value);
  if (created) {
    Update(nullptr);
    if (IsRoot() && guiApp->interfaceDriver)
      interface_SetRootWindowColor.OfClass(guiApp->interfaceDriver, this);
  }
  com::FirePropertyWatchers(this, property_Window_field<&Window::background>);
}

void Window::SetForeground(gfx::Color value) {
  foreground = value;
  if (created) Update(nullptr);
  com::FirePropertyWatchers(this, property_Window_field<&Window::foreground>);
}

void Window::SetOpacity(float value) {
  // The fraction is cut off: 0.5 gives 127.5 and is stored as 127. Values below 0 or above 1 end
  // at 0 and 255.
  int alpha = static_cast<int>(value * 255);
  alpha = std::clamp(alpha, 0, 255);
  background = {static_cast<uint>(alpha) << 24 | (background.value & 0xFFFFFF)};
  // The bit follows the opacity: it is set at 0 and cleared at any other value, whatever it was
  // before.
  style.Set(WindowBits::drawBehind, alpha == 0);
  com::FirePropertyWatchers(this, property_Window_opacity);
}

void Window::SetDisabled(bool32 value) {
  bool changed = bool(value) != bool(disabled);
  disabled = value;
  if (changed && created) Update(nullptr);
  com::FirePropertyWatchers(this, property_Window_field<&Window::disabled>);
}

// A window counts as enabled only if no ancestor is disabled, so disabling a parent greys its
// children without touching their own flags.
bool32 Window::GetIsEnabled() const {
  for (const Window* w = this; w; w = w->parent)
    if (w->disabled) return false;
  return true;
}

void Window::SetFileName(const char* value) {
  com::oSystem_Delete(fileName);
  // An empty name counts as none, and the caption then falls back on "Untitled" for a document.
  fileName = value && *value ? sys::CopyString(value) : nullptr;
  // The parent's caption may show the name of its active client, so the parent's is the one to
  // refresh.
  if (parent && parent->activeClient == this)
    RefreshCaption(parent);
  else
    RefreshCaption(this);
  if (fileMonitor) fileMonitor->SetFileName(fileName);
  com::FirePropertyWatchers(this, property_Window_field<&Window::fileName>);
}

void Window::SetModifiedDocument(bool32 value) {
  bool changed = bool(value) != bool(modifiedDocument);
  modifiedDocument = value;
  if (changed && IsDocumentLike(this)) RefreshCaption(this);
  com::FirePropertyWatchers(this, property_Window_field<&Window::modifiedDocument>);
}

void Window::SetPosition(const sys::Point* value) {
  if (!value) return;
  // A position is an anchor that holds left and top by an offset and leaves the other sides free.
  // It replaces any anchor set before.
  anchor.left = {anchorOffset, {value->x}};
  anchor.top = {anchorOffset, {value->y}};
  anchor.right.type = anchorNone;
  anchor.bottom.type = anchorNone;
  // The normal state's anchor follows, so that a maximized window comes back to the new position.
  normalAnchor = anchor;
  position = *value;
  if (created) LayOut(this);
  com::FirePropertyWatchers(this, property_Window_field<&Window::position>);
}

void Window::SetSize(const sys::Size* value) {
  if (!value) return;
  // The two flags say per axis whether the size is that of the client area; false on both means
  // the whole window, frame included. SetClientSize passes true for both.
  sizeAnchor = {*value, false, false};
  normalSizeAnchor = sizeAnchor;
  size = *value;
  if (created) LayOut(this);
  com::FirePropertyWatchers(this, property_Window_field<&Window::size>);
}

void Window::SetClientSize(const sys::Size* value) {
  if (!value) return;
  sizeAnchor = {*value, true, true};
  normalSizeAnchor = sizeAnchor;
  clientSize = *value;
  if (created) LayOut(this);
  com::FirePropertyWatchers(this, property_Window_field<&Window::clientSize>);
}

namespace {

template <uint Bit>
com::PropertyGlobals property_Window_scrollFlag;

template <uint Bit>
void SetScrollFlag(Window* window, bool32 value) {
  window->scrollFlags.value = value ? window->scrollFlags.value | Bit : window->scrollFlags.value & ~Bit;
  // Keeping the bars visible changes the room left for the client, so the window's box is applied
  // again; the snap flags only need to reach the bars.
  if (Bit == ScrollFlags::dontHide && window->created) ApplyCurrentBox(window, false, true);
  if (Bit != ScrollFlags::dontHide) PassScrollSnap(window);
  com::FirePropertyWatchers(window, property_Window_scrollFlag<Bit>);
}

// A created window makes or takes away the bar at once and is laid out again.
template <uint Bit>
void SetScrollStyle(Window* window, bool32 value) {
  window->style.Set(Bit, value);
  if (window->created) {
    SyncFrameControls(window);
    ApplyCurrentBox(window, false, false);
  }
  com::FirePropertyWatchers(window, property_Window_bit<Bit>);
}

template <uint Bit>
bool32 GetScrollFlag(const Window* window) {
  return (window->scrollFlags.value & Bit) != 0;
}

void SetSizeAnchor(Window* window, const SizeAnchor* value) {
  if (!value) return;
  window->sizeAnchor = window->normalSizeAnchor = *value;
  if (window->created) LayOut(window);
  com::FirePropertyWatchers(window, property_Window_field<&Window::sizeAnchor>);
}

// The size as laid out, per axis in the units the anchor asks for.
void GetSizeAnchor(const Window* window, SizeAnchor* value) {
  *value = window->sizeAnchor;
  value->size.w = value->isClientW ? window->clientSize.w : window->size.w;
  value->size.h = value->isClientH ? window->clientSize.h : window->size.h;
}

}  // namespace

void SetAnchor(Window* window, const Anchor* value) {
  // Null leaves the anchor as it is, though the watchers still fire.
  if (value) ApplyAnchor(window, *value);
  com::FirePropertyWatchers(window, property_Window_field<&Window::anchor>);
}

namespace {

template <auto Field, typename T>
void GetRecord(const Window* window, T* value) {
  *value = window->*Field;
}

// A client size limit, read by the next layout.
template <auto Field>
void SetSizeField(Window* window, const sys::Size* value) {
  if (!value) return;
  window->*Field = *value;
  com::FirePropertyWatchers(window, property_Window_field<Field>);
}

void SetScroll(Window* window, const sys::Point* value) {
  if (!value) return;
  window->scroll = *value;
  if (window->created) window->Update(nullptr);
  com::FirePropertyWatchers(window, property_Window_field<&Window::scroll>);
}

void SetScrollAreaProperty(Window* window, const sys::Size* value) {
  if (value)
    SetScrollArea(window, value->w, value->h, false);
  else
    SetScrollArea(window, 0, 0, true);
  com::FirePropertyWatchers(window, property_Window_field<&Window::scrollArea>);
}

}  // namespace

void Window::SetDisplayDriver(const char* value) {
  // Looked up by name and kept as a class. It is read when a display is next made, so a display
  // already open goes on as before; Create copies the parent's driver when this is null.
  displayDriver = gfx::GetDisplayDriver(value);
  com::FirePropertyWatchers(this, property_Window_field<&Window::displayDriver>);
}

const char* Window::GetDisplayDriver() const {
  const gfx::DisplayDriverData* data = gfx::GetDriverData(displayDriver);
  return data ? data->name : nullptr;
}

namespace {

void SetFont(Window* window, gfx::FontResource* value) {
  // The parent's font matters only to a window without its own, so the watch is switched just when
  // `ownFont` comes or goes, and before the field changes.
  if (value && !window->ownFont) WatchParentFont(window, false);
  if (!value && window->ownFont) WatchParentFont(window, true);
  // Held before the old font goes: it may be that very font, held by no one else.
  com::oInstance_IncRef(reinterpret_cast<com::Instance*>(value));
  DropHeldFont(window, &window->ownFont);
  // The fallback goes as well; ComputeUsedFont takes one from the skin again if the window ends up
  // with no other font.
  ReleaseSystemFont(window);
  window->ownFont = value;
  AddResource(window, value);
  ComputeUsedFont(window);
  com::FirePropertyWatchers(window, property_Window_font);
  window->Update(nullptr);
}

gfx::FontResource* GetFont(const Window* window) { return window->usedFont; }

// ---- What a designer stores ----

bool FontIsSet(const Window* window) { return window->ownFont != nullptr; }

// A side held by anchorMiddleRelative is measured from the middle, so it does not pin down an edge
// and cannot give the extent.
bool SpansAxis(const AnchorValue& low, const AnchorValue& high) {
  return IsSet(low) && IsSet(high) && low.type != anchorMiddleRelative &&
         high.type != anchorMiddleRelative;
}

// An anchor holding both sides of both axes gives the size: no size is stored.
bool AnchorGivesSize(const Anchor& anchor) {
  return SpansAxis(anchor.left, anchor.right) && SpansAxis(anchor.top, anchor.bottom);
}

// Of the three forms of the requested size, the one its units call for.
bool SizeIsSet(const Window* window) {
  // Unless the anchor gives the size, exactly one of the three tests holds: both axes by window
  // size here, both by client size in ClientSizeIsSet, one of each in SizeAnchorIsSet.
  const SizeAnchor& size = window->sizeAnchor;
  return !AnchorGivesSize(window->anchor) && !size.isClientW && !size.isClientH;
}

bool ClientSizeIsSet(const Window* window) {
  const SizeAnchor& size = window->sizeAnchor;
  return !AnchorGivesSize(window->anchor) && size.isClientW && size.isClientH;
}

bool SizeAnchorIsSet(const Window* window) {
  const SizeAnchor& size = window->sizeAnchor;
  return !AnchorGivesSize(window->anchor) && bool(size.isClientW) != bool(size.isClientH);
}

// A plain position is stored as the position.
bool AnchorIsSet(const Window* window) {
  const Anchor& anchor = window->anchor;
  return !(anchor.left.type == anchorOffset && anchor.top.type == anchorOffset &&
           anchor.right.type == anchorNone && anchor.bottom.type == anchorNone);
}

void SetMenu(Window* window, com::Instance* value) {
  // Held before the old menu is released, so that setting the same menu again cannot delete it in
  // between.
  com::oInstance_IncRef(value);
  com::oInstance_DecRef(window->menu);
  window->menu = value;
  if (!value && window->menuBar) {
    Window* bar = window->menuBar;
    // Cleared before Destroy, which may call back into this window and must not find the old bar.
    // Without a menu the bar goes; with another menu the same bar is kept and takes it over.
    window->menuBar = nullptr;
    bar->Destroy(0);
  } else if (window->menuBar) {
    static_cast<controls::PopupMenu*>(window->menuBar)->SetMenu(static_cast<controls::Menu*>(value));
  } else if (window->created && window->style.Has(WindowBits::hasMenuBar)) {
    controls::CreateMenuBar(window, false);
  }
  if (window->created) SyncMenus(window, nullptr);
  com::FirePropertyWatchers(window, property_Window_field<&Window::menu>);
}

// Once created, the bar comes and goes with the bit.
void SetHasMenuBar(Window* window, bool32 value) {
  window->style.Set(WindowBits::hasMenuBar, value);
  // A window not created yet only keeps the bit, which Create reads to make the bar.
  if (window->created && value && !window->menuBar) {
    controls::CreateMenuBar(window, false);
  } else if (window->created && !value && window->menuBar) {
    Window* bar = window->menuBar;
    window->menuBar = nullptr;
    bar->Destroy(0);
  }
  com::FirePropertyWatchers(window, property_Window_bit<WindowBits::hasMenuBar>);
}

void SetIcon(Window* window, gfx::BitmapResource* value) {
  // The new icon is held first for the same reason as in SetMenu: it may be the old one.
  com::oInstance_IncRef(reinterpret_cast<com::Instance*>(value));
  com::oInstance_DecRef(reinterpret_cast<com::Instance*>(window->icon));
  window->icon = value;
  if (window->created && window->IsRoot() && guiApp->interfaceDriver)
    interface_SetIcon.OfClass(guiApp->interfaceDriver, window, value);
  com::FirePropertyWatchers(window, property_Window_field<&Window::icon>);
}

void SetCursor(Window* window, Cursor* value) {
  // No reference is taken on the cursor, and Destruct releases none.
  window->cursor = value;
  if (window->created) RefreshPointerShape(window->rootWindow);
  com::FirePropertyWatchers(window, property_Window_field<&Window::cursor>);
}

void SetStateProperty(Window* window, WindowState value) {
  SetState(window, value, false, 0);
  com::FirePropertyWatchers(window, property_Window_field<&Window::state>);
}

void SetName(Window* window, const char* value) {
  com::Instance* designer = reinterpret_cast<com::Instance*>(com::GetActiveDesigner());
  // The name is kept by the design object and not by the window, so without a designer nothing is
  // renamed.
  if (designer && window->designObject) designer_RenameObject(designer, window->designObject, value);
  com::FirePropertyWatchers(window, property_Window_field<&Window::designObject>);
}

const char* GetName(const Window* window) {
  return window->designObject ? window->designObject->name : nullptr;
}

Window* GetFirstSlave(const Window* window) {
  auto* link = static_cast<sys::Link*>(window->slaves.first);
  return link ? static_cast<Window*>(link->data) : nullptr;
}

Window* GetFirstChild(const Window* window) { return window->FirstChild(); }
Window* GetLastChild(const Window* window) { return window->LastChild(); }

// The driver-level font of the effective font, which its resource loads.
void* GetFontObject(const Window* window) {
  return window->usedFont ? window->usedFont->GetFont() : nullptr;
}

gfx::DisplaySystem* GetDisplaySystem(const Window* window) {
  const gfx::Display* display = GetDisplay(window);
  return display ? display->displaySystem : nullptr;
}

void GetInitSize(const Window* window, sys::Size* value) { *value = window->sizeAnchor.size; }

}  // namespace

bool MenuWindowStayOnTop(Window* window, controls::MenuItem*, uint) {
  window->SetStayOnTop(!IsStayOnTop(window));
  return true;
}

namespace {

void SetCaret(Window* window, int x, int y, int size) {
  if (window->destroyed) return;
  // Position and size are recorded for any window that still stands, but only an active window
  // that is not interim goes on to claim the application's caret.
  window->caretPos = {x, y};
  window->caretSize = size;
  if (!guiApp || !window->active || window->style.Has(WindowBits::interim)) return;
  // A size of 0 gives the caret up and takes it off the screen below. With another size the window
  // becomes the owner and nothing is drawn here.
  guiApp->caretOwner = size ? window : nullptr;
  if (size) return;
  if (guiApp->interfaceDriver) interface_SetCaret.OfClass(guiApp->interfaceDriver, 0, 0, 0);
  guiApp->caretShown = false;
}

void GetCaretPosition(const Window* window, sys::Point* caretPos) { *caretPos = window->caretPos; }
int GetCaretSize(const Window* window) { return window->caretSize; }

// Draws the caret window's caret again, over whatever was painted on it.
void RestoreCaret() {
  if (guiApp && guiApp->caretOwner) RefreshCaret(guiApp->caretOwner, true, false);
}

}  // namespace

gfx::BitmapResource* GetIcon(Window*, int iconID) {
  // The image depends on the skin in force and not on the window; without a skin there is none.
  com::Class* skin = CurrentSkin();
  return skin ? skin_GetBitmap.OfClass(skin, iconID) : nullptr;
}

namespace {

// ---- Text forms ----

const char* Window_OnGetString(com::Class*, const Window* window, char*, void*, bool32*) {
  // While designing, the active designer itself stands for the desktop and is written as
  // "(Desktop)". Window_OnGetDataFromString turns that text back into the designer.
  if (reinterpret_cast<const void*>(window) == com::GetActiveDesigner()) return "(Desktop)";
  const char* name = window ? GetName(window) : nullptr;
  return name ? name : "";
}

bool Window_OnGetDataFromString(com::Class*, Window** value, const char* string) {
  // An empty text is accepted and leaves `*value` as it was.
  if (!string || !*string) return true;
  com::Instance* designer = reinterpret_cast<com::Instance*>(com::GetActiveDesigner());
  if (!designer) return false;
  if (!strcasecmp(string, "(Desktop)")) {
    *value = reinterpret_cast<Window*>(designer);
    return true;
  }
  return designer_FindObject(designer, reinterpret_cast<com::Instance**>(value), string);
}

// Two decimals at most, without trailing zeros or a bare point.
const char* Percentage_OnGetString(com::Class*, const float* value, char* tempString, void*,
                                   bool32*) {
  snprintf(tempString, textLimit, "%.2f", *value);
  // "0.50" becomes "0.5". In "1.00" both zeros go, `end` meets the point, and "1" is left.
  if (char* point = strchr(tempString, '.')) {
    char* end = point + strlen(point) - 1;
    while (end > point && *end == '0') *end-- = 0;
    if (end == point) *point = 0;
  }
  return tempString;
}

bool DefaultIsInside(Window* window, int x, int y) {
  // The edges belong to the window: a box from 0 to 99 holds x 99 but not 100.
  const sys::Box& box = window->box;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

bool DefaultIsOpaque(Window* window) {
  // Only drawBehind together with an alpha below 255 makes a window see-through; a lower alpha
  // without that bit still counts as opaque.
  return !(window->style.Has(WindowBits::drawBehind) && window->background.a() != 255);
}

void DefaultSetWindowArea(Window*, int*, int*, sys::MinMaxValue* w, sys::MinMaxValue* h,
                          sys::MinMaxValue* cw, sys::MinMaxValue* ch) {
  *cw = *w;
  *ch = *h;
}

}  // namespace

// A window without a display yet is answered with that of its parent's root, the one it would
// share when created.
gfx::Display* GetDisplay(const Window* window) {
  if (window->display) return window->display;
  const Window* root = window->parent ? window->parent->rootWindow : nullptr;
  return root ? root->display : nullptr;
}

// The caption with its hot-key letter marked, greyed while the window or an
// ancestor is disabled.
void WriteCaption(Window* window, gfx::Surface* surface, int x, int y) {
  if (window && window->text)
    DrawHotKeyTextDisabled(surface, x, y, window->text, window->GetHotKey(),
                           !window->GetIsEnabled());
}

// A null format clears the text. The result is cut to 1023 bytes, and then stored as it is,
// without being read as a format a second time.
void SetText(Window* window, const char* format, ...) {
  if (!window) return;
  if (!format) {
    window->SetTextProperty(nullptr);
    return;
  }
  char formatted[textLimit];
  va_list args;
  va_start(args, format);
  vsnprintf(formatted, sizeof formatted, format, args);
  va_end(args);
  // As in RefreshCaption, a character split by the cut is removed whole.
  sys::DropPartialCharacter(formatted);
  window->SetTextProperty(formatted);
}

}  // namespace ovrin::gui

// ---- Registration ----

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// The class data of Window, one record in every class derived from it.
struct WindowClassData {
  // Names the class this record was declared with, by which ClassData<WindowClassData> finds it in
  // a derived class.
  static constexpr Class* const* declaredBy = &class_Window;

  const char* icon;       // not copied
  void** unskinnedTable;  // the class's table as it was before a skin was applied
  Class* unskinnedOf;     // the class that set unskinnedTable aside
};

}  // namespace

// Returns the place where the table is kept, so that a caller can both read and fill it; null for
// a class without Window's data. Take a class laid out while Window is skinned: its copied record
// still names Window in `unskinnedOf`, so the first call here empties the table and enters the
// class itself.
void*** ovrin::gui::UnskinnedTableOf(Class* cls) {
  WindowClassData* data = ClassData<WindowClassData>(cls);
  if (!data) return nullptr;
  // A class's data begins as a copy of its base's, made whenever the class is
  // laid out (declared under a skin, or completed below a placeholder), and
  // brings along a table an ancestor set aside: never one of this class's.
  if (data->unskinnedOf != cls) {
    data->unskinnedTable = nullptr;
    data->unskinnedOf = cls;
  }
  return &data->unskinnedTable;
}

namespace {

constexpr ClassPropertySetter SetClassIcon = SetClassDataField<&WindowClassData::icon>;
constexpr ClassPropertyGetter GetClassIcon = GetClassDataField<&WindowClassData::icon>;


// Table entries for bits with the plain setter. Bits with a setter of their own are written out in
// full in the table.
template <uint Bit>
PropertyDecl StyleBit(const char* name, const char* category) {
  return {name, "bool", SetStyleBit<Bit>, GetStyleBit<Bit>, &property_Window_bit<Bit>, category};
}

// Setter, getter and watcher record all come from the one member pointer, so they cannot drift
// apart.
template <auto Field>
PropertyDecl Stored(const char* name, const char* type, const char* category = nullptr) {
  using T = typename FieldTraits<decltype(Field)>::Type;
  return {name, type, SetField<Field, T>, GetField<Field>, &property_Window_field<Field>, category};
}

// A null setter makes the property read-only, and with no value ever set through it, it needs no
// watcher record.
template <auto Field>
PropertyDecl ReadOnly(const char* name, const char* type) {
  return {name, type, nullptr, GetField<Field>, nullptr};
}

template <auto Field>
PropertyDecl ReadOnlyPoint(const char* name) {
  return {name, "ovrin::sys::Point", nullptr, GetRecord<Field, sys::Point>, nullptr};
}

#define WINDOW_ACCESSOR(member) MethodThunk<&Window::member>::Call

// The same table registers the properties and forgets them on unregistration. A function after the
// category, such as FontIsSet, tells a designer whether the value is to be stored at all; with the
// size tests a window's size is stored in one form only.
const PropertyDecl windowProperties[] = {
    {"parent", "ovrin::gui::Window", WINDOW_ACCESSOR(SetParent), WINDOW_ACCESSOR(GetParent),
     &property_Window_parent, category::layout},
    {"master", "ovrin::gui::Window", WINDOW_ACCESSOR(SetMaster), WINDOW_ACCESSOR(GetMaster),
     &property_Window_master, category::behavior},
    {"text", "char *", WINDOW_ACCESSOR(SetTextProperty), WINDOW_ACCESSOR(GetText),
     &property_Window_text, category::appearance},
    {"hotKey", "ovrin::gui::Key", WINDOW_ACCESSOR(SetHotKey), WINDOW_ACCESSOR(GetHotKey),
     &property_Window_field<&Window::hotKeyCode>, category::behavior},
    {"background", "ovrin::gfx::Color", WINDOW_ACCESSOR(SetBackground),
     WINDOW_ACCESSOR(GetBackground), &property_Window_field<&Window::background>,
     category::appearance},
    {"opacity", "ovrin::gui::Percentage", WINDOW_ACCESSOR(SetOpacity), WINDOW_ACCESSOR(GetOpacity),
     &property_Window_opacity, category::appearance},
    {"foreground", "ovrin::gfx::Color", WINDOW_ACCESSOR(SetForeground),
     WINDOW_ACCESSOR(GetForeground), &property_Window_field<&Window::foreground>,
     category::appearance},
    {"borderStyle", "ovrin::gui::BorderStyle", WINDOW_ACCESSOR(SetBorderStyle),
     WINDOW_ACCESSOR(GetBorderStyle), &property_Window_field<&Window::style>, category::appearance},
    {"hasMaximize", "bool", WINDOW_ACCESSOR(SetHasMaximize), GetStyleBit<WindowBits::hasMaximize>,
     &property_Window_bit<WindowBits::hasMaximize>, category::windowStyle},
    {"hasMinimize", "bool", WINDOW_ACCESSOR(SetHasMinimize), GetStyleBit<WindowBits::hasMinimize>,
     &property_Window_bit<WindowBits::hasMinimize>, category::windowStyle},
    {"hasClose", "bool", WINDOW_ACCESSOR(SetHasClose), GetStyleBit<WindowBits::hasClose>,
     &property_Window_bit<WindowBits::hasClose>, category::windowStyle},
    {"nonClient", "bool", WINDOW_ACCESSOR(SetNonClient), GetStyleBit<WindowBits::nonClient>,
     &property_Window_bit<WindowBits::nonClient>, category::layout},
    {"inactive", "bool", WINDOW_ACCESSOR(SetInactive), GetStyleBit<WindowBits::inactive>,
     &property_Window_bit<WindowBits::inactive>, category::behavior},
    StyleBit<WindowBits::clickThrough>("clickThrough", category::behavior),
    StyleBit<WindowBits::isRemote>("isRemote", category::behavior),
    StyleBit<WindowBits::noCycle>("noCycle", category::behavior),
    StyleBit<WindowBits::interim>("interim", category::behavior),
    StyleBit<WindowBits::tabCycle>("tabCycle", category::behavior),
    StyleBit<WindowBits::modal>("isModal", category::behavior),
    {"isActiveClient", "bool", SetIsActiveClient, GetStyleBit<WindowBits::isActiveClient>,
     &property_Window_bit<WindowBits::isActiveClient>, category::behavior},
    StyleBit<WindowBits::showInTaskBar>("showInTaskBar", category::windowStyle),
    {"isDefault", "bool", WINDOW_ACCESSOR(SetIsDefault), GetStyleBit<WindowBits::isDefault>,
     &property_Window_bit<WindowBits::isDefault>, category::behavior},
    StyleBit<WindowBits::drawBehind>("drawBehind", category::windowStyle),
    {"hasMenuBar", "bool", SetHasMenuBar, GetStyleBit<WindowBits::hasMenuBar>,
     &property_Window_bit<WindowBits::hasMenuBar>, category::windowStyle},
    {"hasStatusBar", "bool", SetHasStatusBar, GetStyleBit<WindowBits::hasStatusBar>,
     &property_Window_bit<WindowBits::hasStatusBar>, category::windowStyle},
    {"stayOnTop", "bool", WINDOW_ACCESSOR(SetStayOnTop), GetStyleBit<WindowBits::stayOnTop>,
     &property_Window_bit<WindowBits::stayOnTop>, category::windowStyle},
    StyleBit<WindowBits::isDocument>("isDocument", category::document),
    {"hasHorzScroll", "bool", SetScrollStyle<WindowBits::hasHorzScroll>,
     GetStyleBit<WindowBits::hasHorzScroll>, &property_Window_bit<WindowBits::hasHorzScroll>,
     category::windowStyle},
    {"hasVertScroll", "bool", SetScrollStyle<WindowBits::hasVertScroll>,
     GetStyleBit<WindowBits::hasVertScroll>, &property_Window_bit<WindowBits::hasVertScroll>,
     category::windowStyle},
    StyleBit<WindowBits::dontScrollVert>("dontScrollVert", category::behavior),
    {"dontHideScroll", "bool", SetScrollFlag<ScrollFlags::dontHide>,
     GetScrollFlag<ScrollFlags::dontHide>, &property_Window_scrollFlag<ScrollFlags::dontHide>,
     category::behavior},
    StyleBit<WindowBits::dontScrollHorz>("dontScrollHorz", category::behavior),
    {"snapVertScroll", "bool", SetScrollFlag<ScrollFlags::snapY>, GetScrollFlag<ScrollFlags::snapY>,
     &property_Window_scrollFlag<ScrollFlags::snapY>, category::behavior},
    {"snapHorzScroll", "bool", SetScrollFlag<ScrollFlags::snapX>, GetScrollFlag<ScrollFlags::snapX>,
     &property_Window_scrollFlag<ScrollFlags::snapX>, category::behavior},
    {"minClientSize", "ovrin::sys::Size", SetSizeField<&Window::minClientSize>,
     GetRecord<&Window::minClientSize, sys::Size>, &property_Window_field<&Window::minClientSize>,
     category::layout},
    {"maxClientSize", "ovrin::sys::Size", SetSizeField<&Window::maxClientSize>,
     GetRecord<&Window::maxClientSize, sys::Size>, &property_Window_field<&Window::maxClientSize>,
     category::layout},
    {"menu", "ovrin::gui::controls::Menu", SetMenu, GetField<&Window::menu>,
     &property_Window_field<&Window::menu>, category::windowStyle},
    {"font", "ovrin::gfx::FontResource", SetFont, GetFont, &property_Window_font,
     category::appearance, FontIsSet},
    {"sizeAnchor", "ovrin::gui::SizeAnchor", SetSizeAnchor, GetSizeAnchor,
     &property_Window_field<&Window::sizeAnchor>, category::layout, SizeAnchorIsSet},
    {"size", "ovrin::sys::Size", WINDOW_ACCESSOR(SetSize), WINDOW_ACCESSOR(GetSize),
     &property_Window_field<&Window::size>, category::layout, SizeIsSet},
    {"clientSize", "ovrin::sys::Size", WINDOW_ACCESSOR(SetClientSize),
     WINDOW_ACCESSOR(GetClientSize), &property_Window_field<&Window::clientSize>, category::layout,
     ClientSizeIsSet},
    {"anchor", "ovrin::gui::Anchor", SetAnchor, GetRecord<&Window::anchor, Anchor>,
     &property_Window_field<&Window::anchor>, category::layout, AnchorIsSet},
    {"position", "ovrin::sys::Point", WINDOW_ACCESSOR(SetPosition), WINDOW_ACCESSOR(GetPosition),
     &property_Window_field<&Window::position>, category::layout},
    {"disabled", "bool", WINDOW_ACCESSOR(SetDisabled), WINDOW_ACCESSOR(GetDisabled),
     &property_Window_field<&Window::disabled>, category::behavior},
    {"state", "ovrin::gui::WindowState", SetStateProperty, GetField<&Window::state>,
     &property_Window_field<&Window::state>, category::behavior},
    {"visible", "bool", WINDOW_ACCESSOR(SetVisible), WINDOW_ACCESSOR(GetVisible),
     &property_Window_visible, category::behavior},
    Stored<&Window::mergeMenus>("mergeMenus", "bool", category::windowStyle),
    Stored<&Window::modifyVirtualArea>("modifyVirtualArea", "bool", category::behavior),
    Stored<&Window::autoCreate>("autoCreate", "bool"),
    Stored<&Window::closing>("closing", "bool"),
    Stored<&Window::fullRender>("fullRender", "bool"),
    Stored<&Window::moveable>("moveable", "bool"),
    Stored<&Window::alphaBlend>("alphaBlend", "bool"),
    Stored<&Window::is3D>("is3D", "bool", category::layout),
    Stored<&Window::id>("id", "int", category::data),
    {"saveDialog", "ovrin::gui::dialogs::FileDialog", SetField<&Window::saveDialog, Window*>,
     nullptr, &property_Window_field<&Window::saveDialog>},
    {"scroll", "ovrin::sys::Point", SetScroll, GetRecord<&Window::scroll, sys::Point>,
     &property_Window_field<&Window::scroll>, category::behavior},
    {"scrollArea", "ovrin::sys::Size", SetScrollAreaProperty,
     GetRecord<&Window::scrollArea, sys::Size>, &property_Window_field<&Window::scrollArea>,
     category::behavior},
    {"fileName", "char *", WINDOW_ACCESSOR(SetFileName), WINDOW_ACCESSOR(GetFileName),
     &property_Window_field<&Window::fileName>, category::document},
    {"modifiedDocument", "bool", WINDOW_ACCESSOR(SetModifiedDocument),
     WINDOW_ACCESSOR(GetModifiedDocument), &property_Window_field<&Window::modifiedDocument>,
     category::document},
    {"cursor", "ovrin::gui::Cursor", SetCursor, GetField<&Window::cursor>,
     &property_Window_field<&Window::cursor>, category::appearance},
    {"name", "char *", SetName, GetName, &property_Window_field<&Window::designObject>,
     category::design},
    {"displayDriver", "char *", WINDOW_ACCESSOR(SetDisplayDriver),
     WINDOW_ACCESSOR(GetDisplayDriver), &property_Window_field<&Window::displayDriver>,
     category::behavior},
    {"icon", "ovrin::gfx::BitmapResource", SetIcon, GetField<&Window::icon>,
     &property_Window_field<&Window::icon>},
    {"initSize", "ovrin::sys::Size", nullptr, GetInitSize, nullptr},
    {"isEnabled", "bool", nullptr, WINDOW_ACCESSOR(GetIsEnabled), nullptr},
    {"fontObject", "ovrin::gfx::drivers::Font", nullptr, GetFontObject, nullptr},
    ReadOnlyPoint<&Window::clientStart>("clientStart"),
    ReadOnlyPoint<&Window::absPosition>("absPosition"),
    {"normalAnchor", "ovrin::gui::Anchor", nullptr, GetRecord<&Window::normalAnchor, Anchor>,
     nullptr},
    ReadOnly<&Window::active>("active", "bool"),
    ReadOnly<&Window::created>("created", "bool"),
    {"firstSlave", "ovrin::gui::Window", nullptr, GetFirstSlave, nullptr},
    {"firstChild", "ovrin::gui::Window", nullptr, GetFirstChild, nullptr},
    {"lastChild", "ovrin::gui::Window", nullptr, GetLastChild, nullptr},
    ReadOnly<&Window::activeClient>("activeClient", "ovrin::gui::Window"),
    ReadOnly<&Window::activeChild>("activeChild", "ovrin::gui::Window"),
    {"display", "ovrin::gfx::Display", nullptr, GetDisplay, nullptr},
    {"displaySystem", "ovrin::gfx::DisplaySystem", nullptr, GetDisplaySystem, nullptr},
    ReadOnly<&Window::sbh>("horzScroll", "ovrin::gui::controls::ScrollBar"),
    ReadOnly<&Window::sbv>("vertScroll", "ovrin::gui::controls::ScrollBar"),
    ReadOnly<&Window::statusBar>("statusBar", "ovrin::gui::controls::StatusBar"),
    ReadOnly<&Window::rootWindow>("rootWindow", "ovrin::gui::Window"),
    ReadOnly<&Window::documentID>("documentID", "int"),
    ReadOnly<&Window::previous>("previous", "ovrin::gui::Window"),
    ReadOnly<&Window::next>("next", "ovrin::gui::Window"),
    ReadOnly<&Window::menuBar>("menuBar", "ovrin::gui::controls::PopupMenu"),
    ReadOnly<&Window::systemHandle>("systemHandle", "void *"),
    ReadOnly<&Window::minimizeButton>("minimizeButton", "ovrin::gui::controls::Button"),
    ReadOnly<&Window::maximizeButton>("maximizeButton", "ovrin::gui::controls::Button"),
    ReadOnly<&Window::closeButton>("closeButton", "ovrin::gui::controls::Button"),
};

#undef WINDOW_ACCESSOR

// Each method adds 1, so the sum is the length of the list. Changing the list without
// windowMethodCount stops the build here.
#define OVRIN_COUNT_WINDOW_METHOD(name, declaration, ...) +1
static_assert(0 OVRIN_WINDOW_METHODS(OVRIN_COUNT_WINDOW_METHOD) == windowMethodCount,
              "Window has 54 virtual methods");
#undef OVRIN_COUNT_WINDOW_METHOD

#define OVRIN_IMPORT_WINDOW_SLOT(name, declaration, ...) \
  ImportSlot(&window_##name, "ovrin::gui::Window", #name),
// Binds the slot variables to Window's own methods by name, along with what this code uses from
// other classes. Each slot entry brings its own comma, which is why none stands between the list
// and the next import.
const ImportDecl windowImports[] = {
    OVRIN_WINDOW_METHODS(OVRIN_IMPORT_WINDOW_SLOT)
        ImportSlot(&designer_FindObject, "ovrin::com::DesignerBase", "FindObject"),
    ImportSlot(&designer_RenameObject, "ovrin::com::DesignerBase", "RenameObject"),
    ImportClass(&class_StatusBar, "ovrin::gui::controls::StatusBar"),
    ImportClass(&class_MessageBox, "ovrin::gui::dialogs::MessageBox"),
    ImportProperty(&property_MessageBox_type, "ovrin::gui::dialogs::MessageBox", "type"),
    ImportProperty(&property_MessageBox_contents, "ovrin::gui::dialogs::MessageBox", "contents"),
    ImportMethod(&window_MenuFileSave, "ovrin::gui::Window", "MenuFileSave"),
};
#undef OVRIN_IMPORT_WINDOW_SLOT

// Declares the enums and records that Window's properties and methods name in their declarations,
// so it runs ahead of RegisterWindow.
void RegisterSmallTypes(Module* module) {
  DeclareEnum("ovrin::gui::DialogResult", {{"cancel", cancel}, {"yes", yes}, {"no", no}, {"ok", ok}},
              module);
  AddBitMembers(DeclareRecord<uint>(bitClass, "ovrin::gui::MouseButtons", module).cls,
                {{"left", "bool", 1}, {"right", "bool", 1}, {"middle", "bool", 1}});
  ClassRegistration sizeAnchor =
      DeclareRecord<SizeAnchor>(structClass, "ovrin::gui::SizeAnchor", module);
  AddDataMembers(sizeAnchor.cls, {
                                     OVRIN_MEMBER(SizeAnchor, size, "ovrin::sys::Size"),
                                     OVRIN_MEMBER(SizeAnchor, isClientW, "bool"),
                                     OVRIN_MEMBER(SizeAnchor, isClientH, "bool"),
                                 });
  AddBitMembers(DeclareRecord<ScrollFlags>(bitClass, "ovrin::gui::ScrollFlags", module).cls,
                {{"snapX", "bool", 1}, {"snapY", "bool", 1}, {"dontHide", "bool", 1}});
  AddBitMembers(DeclareRecord<uint>(bitClass, "ovrin::gui::BorderBits", module).cls,
                {{"contour", "bool", 1},
                 {"fixed", "bool", 1},
                 {"sizable", "bool", 1},
                 {"deep", "bool", 1},
                 {"bevel", "bool", 1}});
  // The two numbers are width and position. borderBits takes bits 0 to 4 and the flags follow one
  // by one up to 31, so hasClose at 23 is 0x800000. The positions must agree with the WindowBits
  // constants, because the setters go by those.
  AddBitMembers(DeclareRecord<WindowBits>(bitClass, "ovrin::gui::WindowBits", module,
                                          "ovrin::gui::BorderBits")
                    .cls,
                {{"borderBits", "ovrin::gui::BorderBits", 5, 0},
                 {"hidden", "bool", 1, 5},
                 {"isActiveClient", "bool", 1, 6},
                 {"hasHorzScroll", "bool", 1, 7},
                 {"hasVertScroll", "bool", 1, 8},
                 {"stayOnTop", "bool", 1, 9},
                 {"modal", "bool", 1, 10},
                 {"unused1", "bool", 1, 11},
                 {"isDefault", "bool", 1, 12},
                 {"inactive", "bool", 1, 13},
                 {"isRemote", "bool", 1, 14},
                 {"drawBehind", "bool", 1, 15},
                 {"interim", "bool", 1, 16},
                 {"tabCycle", "bool", 1, 17},
                 {"noCycle", "bool", 1, 18},
                 {"dontScrollHorz", "bool", 1, 19},
                 {"dontScrollVert", "bool", 1, 20},
                 {"hasMaximize", "bool", 1, 21},
                 {"hasMinimize", "bool", 1, 22},
                 {"hasClose", "bool", 1, 23},
                 {"embedded", "bool", 1, 24},
                 {"unused2", "bool", 1, 25},
                 {"hasMenuBar", "bool", 1, 26},
                 {"isDocument", "bool", 1, 27},
                 {"showInTaskBar", "bool", 1, 28},
                 {"hasStatusBar", "bool", 1, 29},
                 {"nonClient", "bool", 1, 30},
                 {"clickThrough", "bool", 1, 31}});
  // The values are sums of the border bits contour 1, fixed 2, sizable 4, deep 8 and bevel 16. So
  // sizable is 1 + 2 + 4 = 7, and sizableBevel adds 16 to make 23.
  DeclareEnum("ovrin::gui::BorderStyle",
              {{"none", 0},
               {"contour", 1},
               {"fixed", 3},
               {"sizable", 7},
               {"deep", 8},
               {"bevel", 16},
               {"sizableDeep", 15},
               {"sizableBevel", 23},
               {"fixedDeep", 11},
               {"fixedBevel", 19},
               {"deepContour", 9}},
              module, "ovrin::gui::BorderBits");
  DeclareEnum("ovrin::gui::WindowState",
              {{"normal", normal}, {"minimized", minimized}, {"maximized", maximized}}, module);
  ClassRegistration resPtr = DeclareRecord<ResPtr>(noHeadClass, "ovrin::gui::ResPtr", module);
  AddDataMembers(resPtr.cls, {
                                 OVRIN_MEMBER(ResPtr, prev, "ovrin::gui::ResPtr"),
                                 OVRIN_MEMBER(ResPtr, next, "ovrin::gui::ResPtr"),
                                 OVRIN_MEMBER(ResPtr, resource, "ovrin::gfx::Resource"),
                                 OVRIN_MEMBER(ResPtr, loaded, "void *"),
                             });
  ClassRegistration hotKeySlot =
      DeclareRecord<HotKeySlot>(noHeadClass, "ovrin::gui::HotKeySlot", module);
  AddDataMembers(hotKeySlot.cls, {
                                     OVRIN_MEMBER(HotKeySlot, prev, "ovrin::gui::HotKeySlot"),
                                     OVRIN_MEMBER(HotKeySlot, next, "ovrin::gui::HotKeySlot"),
                                     OVRIN_MEMBER(HotKeySlot, window, "ovrin::gui::Window"),
                                     OVRIN_MEMBER(HotKeySlot, key, "ovrin::gui::Key"),
                                 });
}

// Attaches the callable methods by name and declaration. Member functions pass through
// MethodThunk, and free functions that take the window first are given as they are. A declaration
// has to match its function, as callers go by the text.
void RegisterWindowMethods(const ClassRegistration& window) {
  RegisterActivation(window.cls);
  RegisterKeyDispatch(window.cls);
  RegisterRedrawMethods(window.cls);
  RegisterLayoutMethods(window.cls);
  window.Method("Create", "bool Create()", MethodThunk<&Window::Create>::Call);
  window.Method("Destroy", "bool Destroy(int code)", MethodThunk<&Window::Destroy>::Call);
  window.Method("CloseConfirmation", "bool CloseConfirmation(bool parentClosing)",
                MethodThunk<&Window::CloseConfirmation>::Call);
  window.Method("Modal", "ovrin::gui::DialogResult Modal(void)", MethodThunk<&Window::Modal>::Call);
  window.Method("DoModal", "ovrin::gui::DialogResult DoModal()",
                MethodThunk<&Window::DoModal>::Call);
  window.Method("DoModalStart", "void DoModalStart()", MethodThunk<&Window::DoModalStart>::Call);
  window.Method("DoModalLoop", "bool DoModalLoop()", MethodThunk<&Window::DoModalLoop>::Call);
  window.Method("DoModalEnd", "ovrin::gui::DialogResult DoModalEnd()",
                MethodThunk<&Window::DoModalEnd>::Call);
  window.Method("ButtonCloseDialog",
                "bool ButtonCloseDialog(ovrin::gui::controls::Button button, int x, int y, "
                "ovrin::gui::Modifiers mods)",
                MethodThunk<&Window::ButtonCloseDialog>::Call);
  window.Method("WriteCaption", "void WriteCaption(ovrin::gfx::Surface surface, int x, int y)",
                WriteCaption);
  window.Method("SetText", "void SetText(char * format, ...)", SetText);
  window.Method("SetCaret", "void SetCaret(int x, int y, int size)", SetCaret);
  window.Method("GetCaretPosition", "void GetCaretPosition(ovrin::sys::Point caretPos)",
                GetCaretPosition);
  window.Method("GetCaretSize", "int GetCaretSize(void)", GetCaretSize);
  // The leading "::" declares a method of the class as a whole: RestoreCaret takes no window and
  // works on the application's caret owner.
  window.Method("RestoreCaret", "void ::RestoreCaret()", RestoreCaret);
  window.Method("GetIcon", "ovrin::gfx::BitmapResource GetIcon(ovrin::gui::SkinBitmap iconID)",
                GetIcon);
  window.Method("MenuWindowStayOnTop",
                "bool MenuWindowStayOnTop(ovrin::gui::controls::MenuItem selection, "
                "ovrin::gui::Modifiers mods)",
                MenuWindowStayOnTop);
  window.Method("Scroll", "void Scroll(int x, int y)", MethodThunk<&Window::Scroll>::Call);
  window.Method("Grab", "bool Grab(ovrin::gfx::Bitmap bitmap, ovrin::sys::Box box, bool decorations)",
                MethodThunk<&Window::Grab>::Call);
  window.Method("Update", "void Update(ovrin::sys::Box region)", MethodThunk<&Window::Update>::Call);
  window.Method("UpdateDisplay", "void UpdateDisplay(void)",
                MethodThunk<&Window::UpdateDisplay>::Call);
  RegisterMouseRouting(window.cls);
  RegisterStateMethods(window.cls);
  RegisterDocumentMethods(window.cls);
  window.Method("AddResource", "void AddResource(ovrin::gfx::Resource resource)", AddResource);
  window.Method("RemoveResource", "void RemoveResource(ovrin::gfx::Resource resource)",
                RemoveResource);
}

void RegisterWindow(Module* module) {
  ClassRegistration window = DeclareClass<Window, Instance, WindowClassData>(
      &class_Window, "ovrin::gui::Window", "", module);
  if (!window.cls) return;
  // The class keeps the text it is given, as it keeps every designer name.
  window.cls->designerClass = const_cast<char*>("ovrin::gui::FormDesigner");
  // The slots whose default does something.
  WindowBodies defaults;
  defaults.SetWindowArea = DefaultSetWindowArea;
  defaults.IsInside = DefaultIsInside;
  defaults.IsOpaque = DefaultIsOpaque;
  defaults.IsMouseMoving = NoMovingArea;
  defaults.IsMouseResizing = NoResizingArea;
  // Slots left unset in `defaults` are declared too, without a body that does anything of its own.
  window.DeclareSlots(defaults);

  window.Override("OnGetString", Window_OnGetString);
  window.Override("OnGetDataFromString", Window_OnGetDataFromString);
  RegisterWindowMethods(window);
  // One private block stands for everything between the instance header and `sbh`, its size taken
  // from the field's offset. This puts the two scroll bars at their true places for classes that
  // use them directly.
  AddDataMembers(window.cls,
                 {
                     {"__ovrinPrivateData0", "byte[148]",
                      FieldOffset<&Window::sbh>() - int(sizeof(Instance)), 4, privateAccess},
                     OVRIN_MEMBER(Window, sbh, "ovrin::gui::controls::ScrollBar"),
                     OVRIN_MEMBER(Window, sbv, "ovrin::gui::controls::ScrollBar"),
                 });
  AddProperties(window.cls, windowProperties);
  oClass_AddClassProperty(window.cls, "icon", "char *", SetClassIcon, GetClassIcon);
  // The record ends with the fields it registers; the runtime puts the
  // font's watcher list right after them, in the room the record keeps.
  oClass_Resize(window.cls, FieldOffset<&Window::fontWatchers>());
  // These need the records that AddProperties has just filled. WatchParentFont depends on the
  // first: children follow their parent's font through it.
  oProperty_Watchable(property_Window_font.program);
  oProperty_Watchable(property_Window_text.program);
  oProperty_Watchable(property_Window_field<&Window::disabled>.program);
}

const DefineDecl windowDefines[] = {
    {"ovrin::gui::MINIMIZED_WIDTH", "160"},
    {"ovrin::gui::CASCADE_SPACE", "16"},
};

}  // namespace

// Declares the small types, then Window, then what is built on them. The imports follow the class,
// as many of them name Window's own slots.
void RegisterModule_Window(Module* module) {
  RegisterSmallTypes(module);
  RegisterWindow(module);
  DeclareInterface(nullptr, "ovrin::gui::CommonControl", "ovrin::gui::Window", module);
  ClassRegistration percentage =
      DeclareRecord<float>(unitClass, "ovrin::gui::Percentage", module, "float");
  percentage.Override("OnGetString", Percentage_OnGetString);
  RegisterDefines(module, windowDefines);
  DeclareImports(module, windowImports);
  RegisterRedraw(module);
  RegisterLayout(module);
}

// Goes in the reverse order of registration. The class pointer is cleared only for a module that
// belongs to the program.
void UnregisterModule_Window(Module* module) {
  UnregisterLayout(module);
  UnregisterRedraw(module);
  ForgetImports(module, windowImports);
  ForgetProperties(module, windowProperties);
  if (BelongsToProgram(module)) class_Window = nullptr;
}
