// Window states, arrangement and the document commands. A helper of the
// Window file.
#include "gui/WindowStates.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "com/registration.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"
#include "gui/Key.h"
#include "gui/Skin.h"
#include "gui/WindowActivation.h"
#include "gui/WindowKeys.h"
#include "gui/WindowLayout.h"
#include "gui/WindowMouse.h"
#include "gui/controls/Button.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/Menu.h"
#include "gui/dialogs/WindowList.h"

namespace ovrin::gui {

using controls::Menu;
using controls::MenuItem;

namespace {

// Both the width of a minimized window and the column step between icons, so neighbours touch
// without overlapping.
constexpr int minimizedWidth = 160;  // MINIMIZED_WIDTH
constexpr int iconRowHeight = 24;
constexpr int textIconRowHeight = 16;
// Most windows that AddWindowList enters in the menu. Documents after the tenth in the ring are
// reached through MenuWindowWindows instead.
constexpr int windowMenuLength = 10;

bool Has(const Window* window, uint bits) { return window->style.Has(bits); }

// A document window of its parent: a shown client.
bool IsDocumentWindow(const Window* window) {
  return Has(window, WindowBits::isActiveClient) && !window->IsHidden();
}

// The lowest index from 0 that `taken` says no sibling of `window` other
// than it holds.
template <typename Taken>
int LowestFree(const Window* parent, const Window* window, int first, Taken taken) {
  // The search starts at `first` (0 for slots and arrange indexes, 1 for document IDs) and scans
  // the siblings again for each candidate. It ends because each sibling can rule out only one
  // number: with 0 and 2 taken the answer is 1.
  for (int index = first;; index++) {
    bool used = false;
    for (const Window* child = parent->FirstChild(); child && !used; child = child->next)
      used = child != window && taken(child, index);
    if (!used) return index;
  }
}

// `window` itself is left out of the test, so a window that is minimized again may keep its slot
// or drop into a lower one that has come free. Lining up the icons relies on this.
int FreeMinimizedSlot(const Window* window) {
  return LowestFree(window->parent, window, 0, [](const Window* sibling, int slot) {
    return sibling->state == minimized && sibling->minimizedSlot == slot;
  });
}

// The icons run in rows of MINIMIZED_WIDTH slots along the parent's bottom;
// a parent narrower than one slot still holds one per row.
void SetMinimizedAnchors(Window* window) {
  window->minimizedSlot = FreeMinimizedSlot(window);
  // With a client width of 500 a row holds 500 / 160 = 3 icons. Slot 4 then lands in column 4 % 3
  // = 1 and row 4 / 3 = 1, which is 160 from the left and 24 up from the bottom, or 16 up in text
  // mode.
  int perRow = window->parent ? window->parent->clientSize.w / minimizedWidth : 1;
  if (perRow < 1) perRow = 1;
  int rowHeight = TextMode() ? textIconRowHeight : iconRowHeight;
  window->stateAnchor = {};
  window->stateAnchor.left = {anchorOffset, {(window->minimizedSlot % perRow) * minimizedWidth}};
  window->stateAnchor.bottom = {anchorOffset, {(window->minimizedSlot / perRow) * rowHeight}};
  window->stateSizeAnchor = {{minimizedWidth, 0}, false, false};
}

// Only shown document windows count in the parent's numMinimized. ApplyStateLayout calls this with
// 1 on entering the minimized state and with -1 on leaving it, so each step must match a real
// change of state.
void CountMinimized(Window* window, int step) {
  if (window->parent && IsDocumentWindow(window)) window->parent->numMinimized += step;
}

// True for roots other than the desktop while a platform interface is present. SetState must tell
// the platform about the state and position of these.
bool IsRootOnPlatform(const Window* window) {
  return PlatformInterface() && window->IsRoot() && window != Desktop();
}

}  // namespace

// Derives the anchors in force from the state and leaves normalAnchor and normalSizeAnchor
// untouched, which is how a window finds its old place again after being maximized or minimized.
void SetStateAnchors(Window* window, WindowState state) {
  if (state == maximized) {
    // An offset of 0 from all four sides makes the window fill its parent, so no size anchor is
    // needed.
    const AnchorValue edge{anchorOffset, {0}};
    window->stateAnchor = {};
    window->stateAnchor.left = window->stateAnchor.top = edge;
    window->stateAnchor.right = window->stateAnchor.bottom = edge;
    window->stateSizeAnchor = {};
  } else if (state == minimized) {
    SetMinimizedAnchors(window);
  } else {
    window->stateAnchor = window->normalAnchor;
    window->stateSizeAnchor = window->normalSizeAnchor;
  }
}

// Carries out a state change without asking OnStateChange or telling the platform; SetState does
// both around it. It also accepts the state the window already has and then just computes the
// layout again.
void ApplyStateLayout(Window* window, WindowState state) {
  WindowState old = window->state;
  // Applying the same state again must not overwrite previousState, or the state before the last
  // real change would be lost.
  if (state != old) window->previousState = old;
  window->state = state;
  if (old == minimized && state != minimized) CountMinimized(window, -1);
  // A window minimized again (lining up the icons) keeps its count.
  if (state == minimized && old != minimized) CountMinimized(window, 1);
  // The anchors are chosen first because ReapplyStateLayout works from stateAnchor and
  // stateSizeAnchor.
  SetStateAnchors(window, state);
  ReapplyStateLayout(window);
  Window* parent = window->parent;
  // The parent's menu depends on the state of its active client, since MergeClientMenu leaves out
  // the menu of a minimized one. Menus are therefore built again here even though the active
  // client is the same.
  if (parent && !Has(window, WindowBits::inactive) && !Has(window, WindowBits::interim) &&
      parent->activeClient == window)
    SyncMenus(parent, nullptr);
  // Runs after `state` is set: the host of the frame buttons and their symbols both follow from
  // it.
  SyncFrameControls(window);
}

void SetState(Window* window, WindowState newState, bool, uint mods) {
  // Before creation only the wish is stored; no event is sent and no layout is done.
  if (!window->created) {
    window->state = newState;
    return;
  }
  // OnStateChange can refuse a real change, and nothing has been touched by then. Setting the
  // present state again skips the question but still goes through the layout, which Tile, Cascade
  // and MenuWindowArrangeIcons use to place icons anew.
  if (newState != window->state && !window_OnStateChange(window, newState, mods)) return;
  EndMoveSize(window);
  bool root = IsRootOnPlatform(window);
  com::Class* platform = PlatformInterface();
  // The platform hears of the state before the layout and of the position after it, because
  // position and size get their new values only in ApplyStateLayout.
  if (root) interface_SetRootWindowState.OfClass(platform, window, newState, !window->IsHidden());
  ApplyStateLayout(window, newState);
  if (root)
    interface_PositionRootWindow.OfClass(platform, window, window->position.x, window->position.y,
                                         window->size.w, window->size.h, true, true);
  Window* parent = window->parent;
  // Once a window that can be maximized ends up in another state, its maximized siblings go back
  // to normal too. They go through ApplyStateLayout directly, so their OnStateChange is not asked
  // and cannot refuse.
  if (parent && window->state != maximized && Has(window, WindowBits::hasMaximize)) {
    for (Window* sibling = parent->FirstChild(); sibling; sibling = sibling->next)
      if (sibling != window && sibling->state == maximized) ApplyStateLayout(sibling, normal);
  }
  // A moved or resized child can change the area its parent has to scroll. The scroll bars
  // themselves are excluded, as their own state changes say nothing about the parent's contents.
  if (parent && !Has(window, WindowBits::nonClient) && (parent->sbh || parent->sbv) &&
      window != parent->sbh && window != parent->sbv)
    RefreshScrollBars(parent, true, true);
  // The windows have moved under a pointer that stayed still, so a mouse move is made up to let
  // the window now beneath it take notice.
  SynthesizeMouseMove(window->rootWindow, false);
}

// ---- Numbers ----

int AllocateArrangeIndex(const Window* parent, const Window* except) {
  // Only shown document windows occupy an index, so the number of a hidden one can be handed out
  // again.
  return LowestFree(parent, except, 0, [](const Window* sibling, int index) {
    return IsDocumentWindow(sibling) && sibling->arrangeIndex == index;
  });
}

int AllocateDocumentID(Window* parent, const Window* window) {
  // numDocuments grows with each call and is independent of the ID returned. With IDs 1 and 3 in
  // use the new document gets 2, whatever the counter says.
  parent->numDocuments++;
  return LowestFree(parent, window, 1, [](const Window* sibling, int id) {
    // A document torn down gives its number up; created again it takes a new one.
    return Has(sibling, WindowBits::isDocument) && !sibling->destroyed && sibling->documentID == id;
  });
}

// ---- Menus ----

namespace {

// Walks the document windows of a parent forwards through its cycle ring,
// from `from`; `visit` answers true to stop.
template <typename Visit>
void ForEachDocumentFrom(Window* from, Visit visit) {
  // A null window, or one outside the cycle ring, gives no start and so no visits. Otherwise the
  // walk goes once round and ends on meeting the start link again.
  sys::Link* start = from ? from->cycleLink : nullptr;
  if (!start) return;
  sys::Link* link = start;
  do {
    auto* window = static_cast<Window*>(link->data);
    // Links without a window, hidden windows and non-client windows are passed over without
    // calling `visit`, so they use up no number in the window list.
    if (window && IsDocumentWindow(window) && !Has(window, WindowBits::nonClient) && visit(window))
      return;
    link = link->next;
  } while (link && link != start);
}

// Numbers the documents from 1, starting with the active client, and adds each to the menu as a
// dynamic item. MenuWindowSelectWindow repeats the same walk to turn an item back into a window,
// so order and filter must stay the same in both.
void AddWindowList(Window* parent, Menu* windowMenu) {
  int number = 0;
  ForEachDocumentFrom(parent->activeClient, [&](Window* document) {
    number++;
    char text[256];
    // Longer titles are cut to fit the buffer, with the number always kept in front.
    snprintf(text, sizeof text, "%d %s", number, document->text ? document->text : "");
    MenuItem* item = controls::NewMenuItem(text, KeyValue(static_cast<KeyCode>(number + 1)));
    if (!item) return true;
    // The id is the zero-based place in the walk: the entry shown as 3 has id 2.
    // MenuWindowSelectWindow compares its own count with it.
    item->SetId(number - 1);
    controls::MenuItemBodies bodies;
    bodies.NotifySelect = MenuWindowSelectWindow;
    com::FillInstance(item, bodies);
    windowMenu->AddDynamic(item, parent, false);
    // True ends the walk once the tenth entry is in; a failed item creation above ends it as well.
    return number == windowMenuLength;
  });
}

template <typename Handler>
void EnableItem(Menu* menu, Handler handler, bool enabled) {
  // Items are found by the command they run, not by their text, so captions may change freely. A
  // menu without the command is simply left alone.
  if (MenuItem* item = menu->FindItem(controls::CommandOf(handler), 0)) item->SetDisabled(!enabled);
}

void SyncDocumentItems(Window* parent, Menu* menu, Window* previousClient) {
  Window* client = parent->activeClient;
  if (!previousClient || !client) {
    EnableItem(menu, MenuWindowCloseAll, true);
    EnableItem(menu, MenuWindowNext, true);
    EnableItem(menu, MenuWindowPrevious, true);
    EnableItem(menu, MenuWindowCascade, true);
    EnableItem(menu, MenuWindowTileHorz, true);
    EnableItem(menu, MenuWindowTileVert, true);
    EnableItem(menu, MenuWindowArrangeIcons, true);
    EnableItem(menu, MenuWindowWindows, true);
  }
  // Set on every call, outside the condition above, because the right to close belongs to the
  // particular client that is active now.
  EnableItem(menu, MenuFileClose, client && Has(client, WindowBits::hasClose));
}

void MergeClientMenu(Menu* menu, Window* client) {
  if (client && client->menu && client->state != minimized)
    menu->Merge(static_cast<Menu*>(client->menu), true, client);
}

}  // namespace

// Brings the parent's menu and frame buttons into line with its active client. It runs when that
// client changes state as well as when it changes, and in the first case previousClient is null.
void SyncMenus(Window* parent, Window* previousClient) {
  // A maximized client keeps its frame buttons on the bar while it is the active one.
  if (parent->menuBar) {
    RefreshCaption(parent);
    // RefreshCaption comes first, and a parent that is destroyed gets no frame buttons built. Both
    // clients are synced because the old one may have to give up its place on the bar to the new
    // one.
    if (!parent->destroyed) {
      SyncFrameControls(parent->activeClient);
      SyncFrameControls(previousClient);
    }
  }
  if (auto* menu = static_cast<Menu*>(parent->menu)) {
    // Clean comes before anything is merged or added, since each call puts in the client menus and
    // the numbered windows again.
    menu->Clean(parent);
    if (parent->mergeMenus) {
      MergeClientMenu(menu, parent->activeClient);
      // The active child can be the active client itself; the comparison keeps its menu from being
      // merged twice.
      if (parent->activeChild != parent->activeClient) MergeClientMenu(menu, parent->activeChild);
    }
    // Looked up after the merge, so a "Window" menu that a client brings along can be found too.
    // Without an active client there is nowhere to start the list.
    if (Menu* windowMenu = parent->activeClient ? menu->FindMenu("Window") : nullptr)
      AddWindowList(parent, windowMenu);
    SyncDocumentItems(parent, menu, previousClient);
    if (parent->menuBar) parent->menuBar->Update(nullptr);
  }
  // Sent last, so a handler sees the menus already in their new form.
  window_OnActivateClient(parent, parent->activeClient, previousClient);
}

void FillWindowList(Window* parent, controls::ListBox* listBox) {
  if (!parent || !listBox) return;
  // Takes the children in sibling order, not ring order. Unlike the numbered menu entries, hidden
  // windows are listed too: the test looks at the isActiveClient bit without asking IsHidden.
  for (Window* child = parent->FirstChild(); child; child = child->next) {
    if (!child->cycleLink || !Has(child, WindowBits::isActiveClient) ||
        Has(child, WindowBits::nonClient))
      continue;
    // The caption as the window's title shows it: its document name and
    // modified mark too. The row's tag is the window it stands for.
    char caption[sys::MAX_F_STRING];
    child->ComposeCaption(caption, sizeof caption);
    if (controls::DataRow* row = listBox->AddString(caption))
      row->SetTag(static_cast<int>(reinterpret_cast<intptr_t>(child)));
  }
}

// ---- Arrangement ----

namespace {

// The document windows of a parent in the order an arrangement handles them:
// backwards through the cycle ring from the active child.
template <typename Visit>
void ForEachDocumentBackwards(sys::Link* start, Visit visit) {
  if (!start) return;
  sys::Link* link = start;
  do {
    auto* window = static_cast<Window*>(link->data);
    // The next step is read before the visit, because activating or raising a window inside
    // `visit` may change the ring.
    sys::Link* before = link->prev;
    if (window && IsDocumentWindow(window)) visit(window);
    link = before;
  } while (link && link != start);
}

// Without an active child in the ring the arrangement starts from the ring's first link. An empty
// ring gives null, and the walks then do nothing.
sys::Link* CycleStart(Window* parent) {
  Window* active = parent->activeChild;
  if (active && active->cycleLink) return active->cycleLink;
  return static_cast<sys::Link*>(parent->childrenCycle.first);
}

// The window's anchors as arranged: its left side of the arrangement's type.
void TakeArrangedAnchor(Window* window, AnchorValueType type) {
  Anchor anchor = window->anchor;
  // Only the type of the left side changes; its value and the other sides stay as they were.
  anchor.left.type = type;
  SetAnchor(window, &anchor);
  window->normalSizeAnchor = window->sizeAnchor;
  window->normalAnchor = anchor;
  // For a window with the `fixed` bit the arranged place is worked out once and stored as plain
  // offsets and a size. A tile resolved to x 200, y 0, 200 by 300 is kept as left 200, top 0 and
  // that size, no longer tied to the tiling type.
  if (Has(window, WindowBits::fixed)) {
    int x, y, w, h;
    ResolveLayoutBox(window, window->normalAnchor, window->normalSizeAnchor, &x, &y, &w, &h);
    window->normalAnchor = {};
    window->normalAnchor.left = {anchorOffset, {x}};
    window->normalAnchor.top = {anchorOffset, {y}};
    window->normalSizeAnchor = {{w, h}, false, false};
  }
  // SetState may have been refused by OnStateChange, leaving the window maximized. Its new place
  // then waits in normalAnchor until SetStateAnchors copies it on the return to normal.
  if (window->state == normal) {
    window->stateAnchor = window->normalAnchor;
    window->stateSizeAnchor = window->normalSizeAnchor;
    ReapplyStateLayout(window);
  }
}

// Puts every shown document that is not minimized into the tiling, the active child first, and
// lines up the icons of the minimized ones on the way.
void Tile(Window* parent, AnchorValueType type, uint mods) {
  Window* first = nullptr;
  int index = 0;
  ForEachDocumentBackwards(CycleStart(parent), [&](Window* window) {
    if (!first) first = window;
    if (window->state == minimized) {
      SetState(window, minimized, false, mods);
      return;
    }
    // Minimized windows take no index, so the tiles leave no gap: of three windows with the second
    // minimized, the others get 0 and 1.
    window->arrangeIndex = index++;
    SetState(window, normal, false, mods);
    ActivateWindow(window, true, false, false, false, nullptr, nullptr);
    TakeArrangedAnchor(window, type);
  });
  // Each window was activated in turn, so the one the walk began with has to be activated once
  // more to end up active.
  if (first) ActivateWindow(first, true, false, false, false, nullptr, nullptr);
}

void Cascade(Window* parent, uint mods) {
  sys::Link* start = CycleStart(parent);
  Window* last = nullptr;
  int index = 0;
  // Starting one link before the active child makes it the last one visited. In a ring A, B, C
  // with A active the order is C, B, A.
  ForEachDocumentBackwards(start ? start->prev : nullptr, [&](Window* window) {
    if (window->state == minimized) {
      SetState(window, minimized, false, mods);
      return;
    }
    window->arrangeIndex = index++;
    SetState(window, normal, false, mods);
    // Each window is raised above those handled before it, so the cascade overlaps in index order
    // and the last window lies on top.
    RaiseAmongSiblings(window);
    TakeArrangedAnchor(window, anchorCascade);
    last = window;
  });
  // The last window arranged is activated; if all are minimized there is none and activation stays
  // as it was.
  if (last) ActivateWindow(last, true, false, false, false, nullptr, nullptr);
}

}  // namespace

// In the arrangement commands `window` is the parent whose documents are arranged. In Restore,
// Minimize, Maximize and Close below it is the window that changes.
bool MenuWindowCascade(Window* window, MenuItem*, uint mods) {
  Cascade(window, mods);
  return true;
}

bool MenuWindowTileHorz(Window* window, MenuItem*, uint mods) {
  Tile(window, anchorHTiled, mods);
  return true;
}

bool MenuWindowTileVert(Window* window, MenuItem*, uint mods) {
  Tile(window, anchorVTiled, mods);
  return true;
}

bool MenuWindowArrangeIcons(Window* window, MenuItem*, uint mods) {
  for (Window* child = window->FirstChild(), *next; child; child = next) {
    next = child->next;
    // Minimizing an icon again moves it to the lowest slot its siblings leave free, which closes
    // the gaps left by restored windows.
    if (IsDocumentWindow(child) && child->state == minimized) SetState(child, minimized, false, mods);
  }
  return true;
}

// ---- Window commands ----

bool MenuWindowRestore(Window* window, MenuItem*, uint) {
  if (window->state != normal) SetState(window, normal, false, 0);
  return true;
}

bool MenuWindowMinimize(Window* window, MenuItem*, uint) {
  if (Has(window, WindowBits::hasMinimize) && window->state != minimized) {
    // The window is held because its parent is still read after SetState, which runs event
    // handlers.
    Held hold(window);
    SetState(window, minimized, false, 0);
    // As with the minimize button, the parent moves on to another child.
    if (window->parent) CycleChildren(window->parent, false, true, false);
  }
  return true;
}

bool MenuWindowMaximize(Window* window, MenuItem*, uint) {
  if (Has(window, WindowBits::hasMaximize) && window->state != maximized)
    SetState(window, maximized, false, 0);
  return true;
}

bool MenuWindowSelectWindow(Window* window, MenuItem* selection, uint) {
  if (!selection) return true;
  uint count = 0;
  ForEachDocumentFrom(window->activeClient, [&](Window* document) {
    // Counts along the walk AddWindowList used until the item's id is reached: id 2 activates the
    // third document. An id beyond the last document activates nothing.
    if (count++ != selection->id) return false;
    Activate(document);
    return true;
  });
  return true;
}

bool MenuWindowWindows(Window* window, MenuItem*, uint) {
  dialogs::WindowList* list = dialogs::NewWindowList();
  if (!list) return true;
  Held hold(list);
  list->SetMaster(window);
  // The list answers with the chosen window, or 0.
  auto* chosen = reinterpret_cast<Window*>(static_cast<intptr_t>(list->Modal()));
  // The dialog may have been left without a choice, or the chosen window may have been destroyed
  // while the dialog was open.
  if (!chosen || chosen->destroyed) return true;
  // If the active child is maximized, the chosen window is maximized as well, so switching keeps
  // the view filled. Otherwise only a minimized window changes state, as it could not be seen
  // properly when activated.
  Window* active = window->activeChild;
  if (active && active->state == maximized)
    SetState(chosen, maximized, true, 0);
  else if (chosen->state == minimized)
    SetState(chosen, normal, true, 0);
  Activate(chosen);
  return true;
}

bool MenuWindowCloseAll(Window* window, MenuItem*, uint) {
  Held hold(window);
  for (Window* child = window->FirstChild(), *next; child; child = next) {
    // The following client is found, and held below, before `child` is destroyed, because the
    // sibling link of a destroyed window can no longer be relied on.
    next = child->next;
    while (next && !Has(next, WindowBits::isActiveClient)) next = next->next;
    // The search for the next client does not cover the very first child, which may be some other
    // kind of window.
    if (!Has(child, WindowBits::isActiveClient)) continue;
    Held holdNext(next);
    // A visible window that refuses to close stops the command and makes it return false; the ones
    // closed before it stay closed. A hidden window that refuses is skipped.
    if (!child->Destroy(0) && !child->IsHidden()) return false;
  }
  return true;
}

bool MenuWindowClose(Window* window, MenuItem*, uint) {
  // Only a window with hasClose can be closed this way, whereas MenuFileExit closes its window
  // without asking for the bit.
  if (Has(window, WindowBits::hasClose)) window->Destroy(0);
  return true;
}

bool MenuFileExit(Window* window, MenuItem*, uint) {
  window->Destroy(0);
  return true;
}

bool MenuFileClose(Window* window, MenuItem*, uint) {
  if (Window* child = window->activeChild) child->Destroy(0);
  return true;
}

// ---- System menu ----

namespace {

using Command = bool (*)(Window*, MenuItem*, uint);

// Describes one command of the system menu, with `command` becoming the item's NotifySelect.
struct SystemItem {
  const char* text;
  KeyCode hotKey;
  Command command;
  int icon;  // a SkinBitmap, or -1
};

// Returns the new item for further settings, or null if it could not be made, in which case the
// menu goes without it. Commands that do not apply are added disabled, not left out.
MenuItem* AddSystemItem(Window* window, Menu* menu, const SystemItem& entry, bool disabled) {
  MenuItem* item = controls::NewMenuItem(entry.text, KeyValue(entry.hotKey));
  if (!item) return nullptr;
  controls::MenuItemBodies bodies;
  bodies.NotifySelect = entry.command;
  com::FillInstance(item, bodies);
  item->SetDisabled(disabled);
  if (entry.icon >= 0) item->SetBitmap(GetIcon(window, entry.icon));
  menu->AddItem(item);
  return item;
}

}  // namespace

// Builds the system menu for the window's present state and opens it as a popup mastered by the
// window. The result tells whether the popup was created.
bool ShowSysMenu(Window* window, int x, int y) {
  Menu* menu = controls::NewMenu();
  if (!menu || !controls::class_PopupMenu) return false;
  // This function's own reference keeps the menu alive while it is filled and handed to the popup;
  // it is dropped at the end whether or not the popup opened.
  com::oInstance_IncRef(menu);
  bool resizable = Has(window, WindowBits::hasMaximize) || Has(window, WindowBits::hasMinimize);
  bool framed = Has(window, WindowBits::fixed);
  WindowState state = window->state;
  // Availability follows bits and state together. A maximized window with all bits set can be
  // restored, minimized and closed, but not moved, sized or maximized again; a minimized one can
  // be moved, restored, maximized and closed.
  AddSystemItem(window, menu, {"Restore", KeyCode::r, MenuWindowRestore, restoreBitmap},
                !resizable || state == normal);
  AddSystemItem(window, menu, {"Move", KeyCode::m, MenuWindowMove, -1},
                !framed || state == maximized);
  AddSystemItem(window, menu, {"Size", KeyCode::s, MenuWindowSize, -1},
                !Has(window, WindowBits::sizable) || state != normal);
  AddSystemItem(window, menu, {"Minimize", KeyCode::n, MenuWindowMinimize, minimizeBitmap},
                !Has(window, WindowBits::hasMinimize) || state == minimized);
  AddSystemItem(window, menu, {"Maximize", KeyCode::x, MenuWindowMaximize, maximizeBitmap},
                !Has(window, WindowBits::hasMaximize) || state == maximized);
  if (MenuItem* onTop = AddSystemItem(
          window, menu, {"Stay On Top", KeyCode::t, MenuWindowStayOnTop, -1}, !framed)) {
    onTop->SetCheckable(true);
    onTop->SetChecked(Has(window, WindowBits::stayOnTop));
  }
  if (MenuItem* divider = controls::NewMenuDivider()) menu->AddItem(divider);
  if (MenuItem* close = AddSystemItem(window, menu, {"Close", KeyCode::c, MenuWindowClose, closeBitmap},
                                      !Has(window, WindowBits::hasClose))) {
    close->SetBold(true);
    // These are the keys CloseHotKey gives the close button, with the desktop test first in both.
    // Change them together, or the menu will name a key that does not work.
    if (window->parent == Desktop())
      close->SetAccelerator(KeyValue(PredefinedKey::altF4));
    else if (Has(window, WindowBits::isActiveClient))
      close->SetAccelerator(KeyValue(PredefinedKey::ctrlF4));
  }
  auto* popup = static_cast<controls::PopupMenu*>(com::oInstance_New(controls::class_PopupMenu));
  bool created = false;
  if (popup) {
    popup->SetMaster(window);
    Anchor anchor{};
    // The popup's corner lies one unit right of and below the given point: (100, 50) opens it at
    // (101, 51).
    anchor.left = {anchorOffset, {x + 1}};
    anchor.top = {anchorOffset, {y + 1}};
    SetAnchor(popup, &anchor);
    popup->SetMenu(menu);
    created = popup->Create();
    if (!created) com::oInstance_DecRef(popup);
  }
  com::oInstance_DecRef(menu);
  return created;
}

void RegisterStateMethods(com::Class* cls) {
  com::ClassRegistration window{cls};
  window.Method(
      "SetState",
      "void SetState(ovrin::gui::WindowState newState, bool activate, ovrin::gui::Modifiers mods)",
      SetState);
  window.Method("ShowSysMenu", "void ShowSysMenu(int x, int y)", ShowSysMenu);
// The macro uses one name for the function, the registered method and its signature, so renaming a
// command function also renames the method that others look up.
#define OVRIN_MENU_COMMAND(name)                                                        \
  window.Method(#name,                                                                  \
                "bool " #name                                                           \
                "(ovrin::gui::controls::MenuItem selection, ovrin::gui::Modifiers mods)", \
                name);
  OVRIN_MENU_COMMAND(MenuWindowCascade)
  OVRIN_MENU_COMMAND(MenuWindowTileHorz)
  OVRIN_MENU_COMMAND(MenuWindowTileVert)
  OVRIN_MENU_COMMAND(MenuWindowArrangeIcons)
  OVRIN_MENU_COMMAND(MenuWindowRestore)
  OVRIN_MENU_COMMAND(MenuWindowMinimize)
  OVRIN_MENU_COMMAND(MenuWindowMaximize)
  OVRIN_MENU_COMMAND(MenuWindowClose)
  OVRIN_MENU_COMMAND(MenuWindowCloseAll)
  OVRIN_MENU_COMMAND(MenuWindowSelectWindow)
  OVRIN_MENU_COMMAND(MenuWindowWindows)
  OVRIN_MENU_COMMAND(MenuFileExit)
  OVRIN_MENU_COMMAND(MenuFileClose)
#undef OVRIN_MENU_COMMAND
}

}  // namespace ovrin::gui

// ---- Frame buttons ----

namespace ovrin::gui {

namespace {

using controls::Button;

// The frame buttons of a window, each a Button mastered by the window.
enum FrameButton { closeButton, maximizeButton, minimizeButton };

// Gives the address of the field, not its value, so that callers can replace or clear the button
// in place.
Window** FieldOf(Window* window, FrameButton which) {
  switch (which) {
    case closeButton:
      return &window->closeButton;
    case maximizeButton:
      return &window->maximizeButton;
    case minimizeButton:
      break;
  }
  return &window->minimizeButton;
}

// The buttons of a window maximized under a parent's menu bar sit on that
// menu bar, while it is the parent's active client; elsewhere on the window.
Window* FrameButtonHost(Window* window) {
  Window* parent = window->parent;
  if (window->state != maximized || !parent || !parent->menuBar) return window;
  // Null means that no place exists for the buttons, and SyncFrameButton then destroys them. A
  // maximized client that is not active thus keeps none on the shared bar.
  return parent->activeClient == window ? parent->menuBar : nullptr;
}

bool HasAnyFrameButton(const Window* window) {
  return window->style.Has(WindowBits::hasClose | WindowBits::hasMaximize |
                           WindowBits::hasMinimize);
}

// Says whether a button exists, while Refresh says whether it can be used. Close is wanted along
// with the other buttons and may be disabled; maximize and minimize share one test, so they come
// and go as a pair.
bool Wanted(const Window* window, FrameButton which) {
  if (which == closeButton) return HasAnyFrameButton(window);
  return window->style.Has(WindowBits::hasMaximize | WindowBits::hasMinimize);
}

// `window` is the button's master, so the handlers act on the right window even when the button
// sits on the parent's menu bar.
bool CloseClicked(Window* window, Button*, int, int, uint) {
  window->Destroy(0);
  return true;
}

bool MaximizeClicked(Window* window, Button*, int, int, uint mods) {
  // The button toggles: on a maximized window it restores. Refresh changes the symbol to match.
  SetState(window, window->state == maximized ? normal : maximized, false, mods);
  return false;
}

bool MinimizeClicked(Window* window, Button*, int, int, uint mods) {
  if (window->state == minimized) {
    SetState(window, normal, false, mods);
    return false;
  }
  SetState(window, minimized, false, mods);
  // The focus moves on to a window that can take keys.
  if (window->parent) CycleChildren(window->parent, false, true, false);
  return false;
}

// Being a child of the desktop counts before being an active client. A window that is neither gets
// 0.
uint CloseHotKey(const Window* window) {
  if (window->parent && window->parent == Desktop()) return KeyValue(PredefinedKey::altF4);
  if (window->style.Has(WindowBits::isActiveClient)) return KeyValue(PredefinedKey::ctrlF4);
  return 0;
}

uint HotKeyOf(const Window* window, FrameButton which) {
  switch (which) {
    case closeButton:
      return CloseHotKey(window);
    case maximizeButton:
      return KeyValue(PredefinedKey::altEnter);
    case minimizeButton:
      break;
  }
  return KeyValue(PredefinedKey::altM);
}

void BindClick(Button* button, FrameButton which) {
  controls::ButtonBodies bodies;
  bodies.NotifyClicked = which == closeButton      ? CloseClicked
                         : which == maximizeButton ? MaximizeClicked
                                                   : MinimizeClicked;
  com::FillInstance(button, bodies);
}

Button* NewFrameButton(Window* window, Window* host, FrameButton which) {
  Button* button = controls::NewButton();
  if (!button) return nullptr;
  // Parent and master differ for a window maximized under a menu bar: the host shows the button,
  // the window receives its clicks.
  button->SetParent(host);
  button->SetMaster(window);
  button->SetInactive(true);
  button->SetNonClient(true);
  // The skin places and shows it.
  button->SetVisible(false);
  button->SetHotKey(HotKeyOf(window, which));
  BindClick(button, which);
  if (!button->Create()) {
    // Nothing else holds a button that failed to be created, so taking and dropping one reference
    // releases it.
    com::oInstance_IncRef(button);
    com::oInstance_DecRef(button);
    return nullptr;
  }
  return button;
}

// The symbol a text skin shows, and whether the button can be used.
void Refresh(Window* window, Button* button, FrameButton which) {
  switch (which) {
    case closeButton:
      button->SetSymbol(88);
      button->SetDisabled(!window->style.Has(WindowBits::hasClose));
      return;
    case maximizeButton:
      // Symbol 18 stands on whichever button would bring the window back to normal: this one while
      // maximized, the minimize button while minimized.
      button->SetSymbol(window->state == maximized ? 18 : 24);
      button->SetDisabled(!window->style.Has(WindowBits::hasMaximize));
      return;
    case minimizeButton:
      button->SetSymbol(window->state == minimized ? 18 : 25);
      button->SetDisabled(!window->style.Has(WindowBits::hasMinimize));
      return;
  }
}

// Makes one button match the window's bits, state and host: it destroys a button that is unwanted
// or on the wrong host, creates a missing one and refreshes what is there.
void SyncFrameButton(Window* window, Window* host, FrameButton which) {
  Window** field = FieldOf(window, which);
  bool wanted = host && Wanted(window, which);
  // A button is never moved between hosts. When the active client is maximized under a menu bar,
  // its buttons on the window are destroyed and new ones are made on the bar.
  if (*field && (!wanted || (*field)->parent != host)) {
    // The field is cleared before Destroy, so code that runs during the destruction does not find
    // the dying button through it.
    Window* unwanted = *field;
    *field = nullptr;
    unwanted->Destroy(0);
  }
  if (!wanted) return;
  if (!*field) *field = NewFrameButton(window, host, which);
  // Done on every pass, as a change of state or bits alters symbol and availability without
  // needing a new button.
  if (*field) Refresh(window, static_cast<Button*>(*field), which);
}

}  // namespace

void SyncFrameControls(Window* window) {
  // Null is accepted because SyncMenus passes on its active and previous clients, either of which
  // may be missing.
  if (!window || window->destroyed) return;
  Window* host = FrameButtonHost(window);
  for (FrameButton which : {closeButton, maximizeButton, minimizeButton})
    SyncFrameButton(window, host, which);
  SyncScrollBars(window);
  // Comes after the buttons and scroll bars are settled, since new buttons start invisible and
  // wait for the skin to place them.
  window_UpdateNonClient(window);
}

// Clears all three fields but destroys only the buttons sitting on another window, such as the
// parent's menu bar. Those that are the window's own children are merely forgotten here.
void DropForeignFrameButtons(Window* window) {
  for (FrameButton which : {closeButton, maximizeButton, minimizeButton}) {
    Window** field = FieldOf(window, which);
    Window* button = *field;
    *field = nullptr;
    if (button && button->parent != window) button->Destroy(0);
  }
}

}  // namespace ovrin::gui
