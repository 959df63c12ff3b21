// The form designer. Sections: host calls, object search, marking designed
// objects, press/drag/release, drawing, the class designer's slots,
// registration.
#include "gui/FormDesigner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Surface.h"
#include "gui/GuiApplication.h"
#include "gui/Key.h"
#include "gui/WindowLayout.h"
#include "gui/WindowMouse.h"
#include "gui/controls/EditBox.h"
#include "gui/dialogs/MessageBox.h"

namespace ovrin::gui {

com::Class* class_FormDesigner;

namespace {

using com::DesignerBase;
using com::Instance;
using com::ObjectInfo;

// ---- Host calls ----

// The host's operations, called at the fixed moments below.
#define OVRIN_HOST_SLOT(name, declaration, ...) com::VirtualSlot<__VA_ARGS__> host_##name;
// The slot list is expanded twice, here into the host_ variables and below into the import table
// that binds them by name, so an entry added to the list reaches both.
OVRIN_DESIGNER_HOST_SLOTS(OVRIN_HOST_SLOT)
#undef OVRIN_HOST_SLOT

#define OVRIN_HOST_IMPORT(name, declaration, ...) \
  com::ImportSlot(&host_##name, "ovrin::com::DesignerBase", #name),
const com::ImportDecl hostImports[] = {OVRIN_DESIGNER_HOST_SLOTS(OVRIN_HOST_IMPORT)};
#undef OVRIN_HOST_IMPORT

// The cast is unchecked: the instance must really be a FormDesigner. Null stays null.
FormDesigner* AsDesigner(Instance* instance) { return static_cast<FormDesigner*>(instance); }

// The result may be null when no designer is active, so callers test it before they use a host
// slot.
DesignerBase* Host() { return com::GetActiveDesigner(); }

// The class designer the host uses: ours, as every window class is designed by it.
FormDesigner* HostsDesigner(const DesignerBase* host) {
  return host ? AsDesigner(host->classDesigner) : nullptr;
}

void ModifyCode(DesignerBase* host) {
  // Dragging works without a host too, so a missing one is passed over here.
  if (host) host_ModifyCode(host);
}

// ---- Object search ----

const char* NameOf(const Window* window) {
  // Null both for a window without a record and for a record without a name, which makes it the
  // test for a named object.
  return window->designObject ? window->designObject->name : nullptr;
}

// The upper bound is excluded: for 0 and 10 the values 0 to 9 pass, and a zero size lets nothing
// through.
bool Within(int value, int low, int high) { return low <= value && value < high; }

sys::Point ClientOrigin(const Window* window) {
  // Subtracting two of these origins converts a point from one window's client coordinates to
  // another's.
  return {window->absPosition.x + window->clientStart.x,
          window->absPosition.y + window->clientStart.y};
}

// The designed object at (x, y) in `parent`'s client coordinates, the deepest
// one winning over its ancestors, and the point in its client coordinates. A
// point on an object's frame gives the object without looking among its
// children; without `namedOnly` the frames reach 7 pixels further, where the
// selection handles lie. `only` restricts the first level.
Window* FindDesignObjectAt(Window* only, Window* parent, Window* exclude, int x, int y,
                           bool namedOnly, sys::Point* at) {
  // Walking from the last child backwards lets the later of two overlapping siblings win.
  for (Window* child = parent->LastChild(); child; child = child->previous) {
    // A window whose designOwner is another window is an inner part of a designed control. It is
    // skipped with its whole subtree, so a hit on it falls to the control itself. `exclude` drops
    // its descendants the same way.
    if (child == exclude || child->designOwner != child || (namedOnly && !NameOf(child)) ||
        (only && child != only))
      continue;
    int left = child->position.x, top = child->position.y;
    int width = child->size.w, height = child->size.h;
    if (!namedOnly) {
      left -= 7;
      top -= 7;
      width += 14;
      height += 14;
    }
    const sys::Point inClient{x - child->position.x - child->clientStart.x,
                              y - child->position.y - child->clientStart.y};
    bool insideClient = Within(inClient.x, 0, child->clientSize.w) &&
                        Within(inClient.y, 0, child->clientSize.h);
    bool insideBox = Within(x, left, left + width) && Within(y, top, top + height);
    // Children are also searched when the point is outside the box, since they may reach beyond
    // their parent. Take a child at 100,100 sized 50 by 50 with its client area at 4,20 sized 42
    // by 26: the point 102,130 becomes -2,10, which is on the frame, so the child itself is the
    // answer.
    if (insideClient || !insideBox) {
      if (Window* found = FindDesignObjectAt(nullptr, child, exclude, inClient.x, inClient.y,
                                             namedOnly, at))
        return found;
    }
    // `at` is written only on a hit; after a null result the caller must not read it.
    if (insideBox) {
      *at = inClient;
      return child;
    }
  }
  return nullptr;
}

// An object that became a direct child of the form goes just above the
// nearest child declared before it, so the form's children keep the order of
// their declarations.
void KeepDeclarationOrder(Window* object, Window* form) {
  if (!object->designObject) return;
  // Records without a window, or with one in another parent, are passed over. If none fits, the
  // object stays where it is in the list.
  for (ObjectInfo* record = object->designObject->prev; record; record = record->prev) {
    auto* declared = static_cast<Window*>(record->instance);
    if (declared && declared != object && declared->parent == form) {
      form->children.Move(object, declared);
      return;
    }
  }
}

// The designer's own pointers hold no reference: a designed window that goes
// takes itself out of them, so that the next press never reads it.
void Forget(FormDesigner* designer, const Window* window) {
  if (!designer) return;
  if (designer->selected == window) designer->selected = nullptr;
  if (designer->form == window) designer->form = nullptr;
  // A drag whose object goes must end as in EndDrag, or the mouse would stay confined.
  if (designer->dragging == window) {
    designer->dragging = nullptr;
    designer->resizeX = designer->resizeY = 0;
    FreeMouseRange();
  }
  // Designer_OnMouseMove ignores moves once this is null, as the start position is relative to
  // that parent.
  if (designer->startParent == window) designer->startParent = nullptr;
}

// ---- Marking designed objects ----

void Designed_OnDestroy(Window* window) {
  DesignerBase* host = Host();
  FormDesigner* designer = HostsDesigner(host);
  // Without a form, as after Designer_Reset, the window goes without the host being asked to
  // delete its object.
  if (designer && designer->form) host_DeleteObject(host, window->designObject);
  Forget(designer, window);
  // The instance's own slot holds this function, so the body of the class is reached through
  // OfClass.
  window_OnDestroy.OfClass(window->_class, window);
}

// A designed object reacts to no system key, and the key goes no further.
bool Designed_RefuseSystemKey(Window*, uint, com::unichar) { return false; }

bool Designed_OnActivate(Window*, bool active, Window*, bool32* goOnWithActivation, bool) {
  // Deactivation passes. Activation is answered with false, and the flag is set where the caller
  // gave one.
  if (!active) return true;
  if (goOnWithActivation) *goOnWithActivation = true;
  return false;
}

bool Designed_OnClose(Window*, bool) { return true; }

// A form's record is its own oClass, while a control's oClass leads to the record of its form;
// Designer_SelectObject finds the form that way.
bool IsClassRecord(const ObjectInfo* record) { return record && record->oClass == record; }

void MarkDesignTree(Window* window, Window* owner) {
  if (window == owner) {
    WindowBodies bodies;
    bodies.OnDestroy = Designed_OnDestroy;
    bodies.OnSysKeyDown = bodies.OnSysKeyHit = bodies.OnSysKeyUp = Designed_RefuseSystemKey;
    // A form keeps the activation and closing behaviour of its class; only the objects designed on
    // it get these two replaced.
    if (!IsClassRecord(window->designObject)) {
      bodies.OnActivate = Designed_OnActivate;
      bodies.OnClose = Designed_OnClose;
    }
    com::FillInstance(window, bodies);
  }
  window->designOwner = owner;
  // The owner is overwritten in all descendants, so this must run before designed children are
  // added, or they would be taken for parts of `owner`.
  for (Window* child = window->FirstChild(); child; child = child->next)
    MarkDesignTree(child, owner);
}

// ---- The selected object's frame ----

// The selected object's box in the designer's client coordinates.
struct Frame {
  int left, top, width, height;
};

Frame FrameOf(const FormDesigner* designer, const Window* object) {
  // Both positions are absolute, so the parents in between do not matter: an object at 130,90 with
  // the designer's client origin at 100,50 gives 30,40.
  sys::Point origin = ClientOrigin(designer);
  return {object->absPosition.x - origin.x, object->absPosition.y - origin.y, object->size.w,
          object->size.h};
}

// True when (x, y) lies in the band around the frame, where a press takes
// the selected object; a handle there also sets which edges a drag moves.
bool PressOnFrame(const Frame& f, int x, int y, int* resizeX, int* resizeY) {
  const int l = f.left, t = f.top, w = f.width, h = f.height;
  const bool acrossX = Within(x, l - 7, l + w + 6), acrossY = Within(y, t - 7, t + h + 6);
  // For l 100 and w 50 the handles take x 93 to 99, 122 to 127 and 150 to 155. Between them the
  // outputs are left alone; EndDrag zeroes them after a drag, so that a press there moves the
  // object instead of resizing it.
  auto handles = [&](int edgeY) {
    if (Within(x, l - 7, l)) *resizeX = -1, *resizeY = edgeY;
    else if (Within(x, l + w / 2 - 3, l + w / 2 + 3)) *resizeX = 0, *resizeY = edgeY;
    else if (Within(x, l + w, l + w + 6)) *resizeX = 1, *resizeY = edgeY;
  };
  bool middleY = Within(y, t + h / 2 - 3, t + h / 2 + 3);
  // The top and bottom bands come first and include the corners, which leaves only the middle
  // handles to the side bands.
  if (acrossX && Within(y, t - 7, t)) {
    handles(-1);
  } else if (acrossX && Within(y, t + h, t + h + 6)) {
    handles(1);
  } else if (Within(x, l - 7, l) && acrossY) {
    if (middleY) *resizeX = -1, *resizeY = 0;
  } else if (Within(x, l + w, l + w + 6) && acrossY) {
    if (middleY) *resizeX = 1, *resizeY = 0;
  } else {
    return false;
  }
  return true;
}

// ---- Press, drag, release ----

bool Designer_OnLeftButtonDown(Window* window, int x, int y, uint) {
  FormDesigner* designer = AsDesigner(window);
  DesignerBase* host = Host();
  // While a tool-box class is chosen the press does nothing, because the release places the new
  // object.
  if ((host && host->objectClass) || !designer->selected || !designer->form) return true;
  sys::Point at;
  // The search runs in the master's client coordinates and gets x and y unconverted, so it counts
  // on both windows having the same client origin.
  Window* hit =
      FindDesignObjectAt(designer->form, designer->GetMaster(), nullptr, x, y, false, &at);
  // The frame of the selected object is tested last and overrides the hit, so its handles work
  // even where they lie over another object.
  if (PressOnFrame(FrameOf(designer, designer->selected), x, y, &designer->resizeX,
                   &designer->resizeY))
    hit = designer->selected;
  if (!hit) return true;
  // The form may be dragged about the designer, any other object only within the form.
  Window* confine = hit == designer->form ? designer : designer->form;
  if (hit->parent && hit->parent->style.Has(WindowBits::nonClient))
    confine->SetMouseRangeToWindow();
  else
    confine->SetMouseRangeToClient();
  designer->dragStart = {x, y};
  // `selected` is not assigned here; Designer_SelectObject does that when it is called with the
  // new selection.
  if (hit != designer->selected && host) host_SelectObjectFromDesigner(host, hit->designObject);
  designer->Update(nullptr);
  designer->dragging = hit;
  // Each move is worked out from these values and not from the previous move, so the rounding to
  // the grid does not add up during a drag.
  designer->startPosition = hit->position;
  designer->startParent = hit->parent;
  designer->startSize = hit->size;
  return true;
}

// Where the drag puts the object: its new parent and box in that parent's
// client coordinates.
struct Placement {
  Window* target;
  int x, y, w, h;
};

// Resizing keeps the parent; each dragged edge follows the pointer by whole
// grid steps, never under 8 pixels.
void ResizeBy(FormDesigner* designer, Placement* place, int dx, int dy) {
  Window* dragging = designer->dragging;
  place->w = designer->startSize.w;
  place->h = designer->startSize.h;
  // A left edge moves the position and takes the same amount off the width: x 40 and w 80 with dx
  // 16 give x 56 and w 64, and the right edge stays at 120.
  if (designer->resizeX == -1) place->x += dx, place->w -= dx;
  if (designer->resizeX == 1) place->w += dx;
  if (designer->resizeY == -1) place->y += dy, place->h -= dy;
  if (designer->resizeY == 1) place->h += dy;
  if (designer->resizeX) {
    // Only the dragged axis is set. The other one keeps the object's current size, so a side
    // handle leaves the height alone.
    place->w = std::max(place->w, designGrid);
    const sys::Size size{place->w, dragging->size.h};
    dragging->SetSize(&size);
  }
  if (designer->resizeY) {
    place->h = std::max(place->h, designGrid);
    const sys::Size size{dragging->size.w, place->h};
    dragging->SetSize(&size);
  }
  // Only a dragged left or top edge snaps its position. The remainder takes the sign of the value,
  // so rounding goes towards zero: 45 becomes 40 and -5 becomes 0.
  if (designer->resizeX == -1) place->x -= place->x % designGrid;
  if (designer->resizeY == -1) place->y -= place->y % designGrid;
}

// Moving may carry the object into another named object under the pointer;
// it keeps the form as its master.
void MoveBy(FormDesigner* designer, Placement* place, int dx, int dy) {
  Window* dragging = designer->dragging;
  place->x += dx;
  place->y += dy;
  Window* parent = dragging->parent;
  if (place->target != parent) {
    // The place is still relative to the old parent. With client origins at 100 and 130, x 50
    // there is x 20 in the new parent.
    sys::Point from = ClientOrigin(parent), to = ClientOrigin(place->target);
    place->x += from.x - to.x;
    place->y += from.y - to.y;
    // The master is read before the parent changes and set again afterwards, so a change of parent
    // cannot lose it.
    Window* master = dragging->GetMaster();
    dragging->SetParent(place->target);
    if (place->target == designer->form) KeepDeclarationOrder(dragging, designer->form);
    if (master == designer->form) dragging->SetMaster(designer->form);
  }
  // Snapping comes after the conversion, so the object lands on the grid of its new parent.
  place->x -= place->x % designGrid;
  place->y -= place->y % designGrid;
}

float Fraction(int value, int reference) {
  // A reference of zero gives 0 instead of a division by zero; 50 of 200 gives 0.25.
  return reference ? static_cast<float>(static_cast<double>(value) / reference) : 0.0f;
}

// Every side keeps its type and takes its value from the object's new place,
// so that the layout puts it back where it was dropped.
Anchor AnchorOfPlace(Anchor anchor, const Window* object, sys::Size reference) {
  const int px = object->position.x, py = object->position.y;
  const int w = object->size.w, h = object->size.h;
  const int rw = reference.w, rh = reference.h;
  auto near = [](AnchorValue* side, int distance, int extent) {
    if (side->type == anchorOffset) side->distance = distance;
    if (side->type == anchorRelative) side->percent = Fraction(distance, extent);
  };
  // For a reference 400 wide and an object at x 40 with w 100, an offset on the right becomes 260,
  // one on the left 40, and a relative left side 0.1.
  near(&anchor.right, rw - (px + w), rw);
  near(&anchor.bottom, rh - (py + h), rh);
  auto middle = [](MiddleAnchorValue* side, const AnchorValue& farSide, int offCentre,
                   int extent) {
    // The offset from the centre counts only when neither the middle nor the far side is anchored.
    // In the same example it is 40 + 50 - 200 = -110.
    if (side->type == anchorNone && farSide.type == anchorNone) side->distance = offCentre;
    if (side->type == anchorMiddleRelative) side->percent = Fraction(offCentre, extent);
  };
  middle(&anchor.horz, anchor.right, px + w / 2 - rw / 2, rw);
  middle(&anchor.vert, anchor.bottom, py + h / 2 - rh / 2, rh);
  near(&anchor.left, px, rw);
  near(&anchor.top, py, rh);
  return anchor;
}

sys::Box FrameBox(const FormDesigner* designer, const Window* object) {
  Frame f = FrameOf(designer, object);
  // The box is inclusive, hence the 1 taken off: left 30 and width 50 end at 79.
  return {f.left, f.top, f.left + f.width - 1, f.top + f.height - 1};
}

bool Designer_OnMouseMove(Window* window, int x, int y, uint mods) {
  FormDesigner* designer = AsDesigner(window);
  Window* dragging = designer->dragging;
  if ((mods & Modifiers::isSideEffect) || !dragging || !designer->startParent) return true;
  if (!Within(x, 0, designer->clientSize.w) || !Within(y, 0, designer->clientSize.h)) return true;
  // The designer's pointer holds no reference, and the handlers and host calls below could let the
  // object go while it is still in use here.
  Held hold(dragging);
  const bool resizing = designer->resizeX || designer->resizeY;
  sys::Point at;
  // The dragged object is excluded along with its subtree, so it can never become its own parent
  // or move into one of its children.
  Window* target =
      resizing ? dragging->parent
               : FindDesignObjectAt(designer->form, designer->GetMaster(), dragging, x, y, true, &at);
  // When the form itself is dragged the search finds nothing, since the form is both the only
  // candidate and excluded; it then moves within the designer's master. Other objects fall back to
  // the form.
  if (!target) target = dragging == designer->form ? designer->GetMaster() : designer->form;
  if (!target) return true;
  const int dx = GridDistance(x - designer->dragStart.x);
  const int dy = GridDistance(y - designer->dragStart.y);
  // An earlier move may have changed the parent, so the start position is converted to the present
  // one: start x 40 with origins 100 then and 130 now gives 10. MoveBy goes on from there to the
  // target.
  sys::Point start = ClientOrigin(designer->startParent), now = ClientOrigin(dragging->parent);
  Placement place{target, designer->startPosition.x + start.x - now.x,
                  designer->startPosition.y + start.y - now.y, dragging->size.w,
                  dragging->size.h};
  // Anchor and frame are copied before anything moves: the anchor's side types decide what
  // AnchorOfPlace writes, and the old frame has to be repainted.
  const Anchor anchor = dragging->anchor;
  const sys::Box before = FrameBox(designer, dragging);
  if (resizing)
    ResizeBy(designer, &place, dx, dy);
  else
    MoveBy(designer, &place, dx, dy);

  DesignerBase* host = Host();
  ModifyCode(host);
  Move(dragging, place.x, place.y, place.w, place.h);
  // A dragged left or top edge stops where the size reached its minimum, and
  // the opposite edge stays where it was at the press.
  bool keepOpposite = false;
  if (designer->resizeX == -1) {
    // The size is read back because the window may refuse to shrink so far. With x 40, w 80 and a
    // minimum of 64, a drag by 32 asks for x 72 and w 48; the width comes back as 64, x becomes
    // min(72, 56) = 56, and the right edge is still at 120.
    place.w = dragging->size.w;
    place.x = std::min(place.x, designer->startPosition.x + designer->startSize.w - place.w);
    keepOpposite = true;
  }
  if (designer->resizeY == -1) {
    place.h = dragging->size.h;
    place.y = std::min(place.y, designer->startPosition.y + designer->startSize.h - place.h);
    keepOpposite = true;
  }
  if (keepOpposite) Move(dragging, place.x, place.y, place.w, place.h);

  // Position and size are taken from the object after Move, so the anchor describes the place it
  // really got and not the one asked for.
  const Anchor placed = AnchorOfPlace(anchor, dragging, AnchorReference(dragging, dragging->parent));
  SetAnchor(dragging, &placed);
  const sys::Box after = FrameBox(designer, dragging);
  // The old and the new frame are repainted together, with 7 pixels added for the handles: 30..79
  // moved to 46..95 repaints 23..102.
  const sys::Box repaint{std::min(before.left, after.left) - 7, std::min(before.top, after.top) - 7,
                         std::max(before.right, after.right) + 7,
                         std::max(before.bottom, after.bottom) + 7};
  designer->Update(&repaint);
  if (host) host_UpdateProperties(host);
  return true;
}

void EndDrag(FormDesigner* designer) {
  designer->dragging = nullptr;
  designer->resizeY = 0;
  designer->resizeX = 0;
  FreeMouseRange();
}

// The nearest named object at or above `target` takes a new object, the
// point following it out.
Window* NamedContainer(Window* target, sys::Point* at) {
  // Each step up puts the point into the parent's client coordinates: x 10 in a window at 20 whose
  // client area starts at 4 becomes 34. Null means that no ancestor has a name.
  while (target && !NameOf(target)) {
    at->x += target->position.x + target->clientStart.x;
    at->y += target->position.y + target->clientStart.y;
    target = target->parent;
  }
  return target;
}

// The tool-box class dropped at `at` in `target`'s client coordinates.
void PlaceNewObject(FormDesigner* designer, DesignerBase* host, Window* target, sys::Point at) {
  Window* form = designer->form;
  com::Class* cls = com::oSystem_FindClass(form->_class->module, host->objectClass);
  // The class must derive from Window, because the new instance is cast to one without a check.
  if (!cls || !com::oClass_IsDerived(cls, class_Window)) return;
  auto* object = static_cast<Window*>(com::oInstance_New(cls));
  if (!object) return;
  ObjectInfo* record = nullptr;
  // The host adds the object to the code and hands back its record, whose name becomes the
  // object's text below.
  host_CodeAddObject(host, object, &record);
  target = NamedContainer(target, &at);
  if (!record || !target) {
    com::oInstance_Delete(object);
    return;
  }
  // The record must be set before MarkDesignTree and KeepDeclarationOrder, which both read it.
  object->designObject = record;
  object->SetParent(target);
  object->SetMaster(form);
  // The drop point goes to the grid point above and to the left: 45,30 becomes 40,24.
  const sys::Point snapped{at.x - at.x % designGrid, at.y - at.y % designGrid};
  const sys::Point xFirst{snapped.x, object->position.y};
  object->SetPosition(&xFirst);
  object->SetPosition(&snapped);
  object->SetTextProperty(record->name);
  // Marking comes before Create, so the design-time handlers are in place when the object is
  // created.
  MarkDesignTree(object, object);
  object->Create();
  if (target == form) KeepDeclarationOrder(object, form);
  host_SheetAddObject(host, record);
  designer->Update(nullptr);
}

bool Designer_OnLeftButtonUp(Window* window, int x, int y, uint) {
  FormDesigner* designer = AsDesigner(window);
  // A release either ends a drag or places a new object, never both.
  if (designer->dragging) {
    EndDrag(designer);
    return true;
  }
  DesignerBase* host = Host();
  if (!host || !host->objectClass || !designer->form) return true;
  sys::Point at;
  // A release outside the form finds no target, and nothing is placed.
  if (Window* target = FindDesignObjectAt(designer->form, host, nullptr, x, y, true, &at))
    PlaceNewObject(designer, host, target, at);
  return true;
}

bool Designer_OnLeftDoubleClick(Window* window, int x, int y, uint) {
  FormDesigner* designer = AsDesigner(window);
  DesignerBase* host = Host();
  if (!host || !designer->selected) return true;
  sys::Point at;
  Window* hit = FindDesignObjectAt(designer->form, host, nullptr, x, y, false, &at);
  // Only a double click on the selected object adds a method; a miss gives null and ends here too.
  if (hit != designer->selected) return true;
  host_AddDefaultMethod(host, designer->selected, designer->form);
  return false;
}

// A class dragged from the tool box activates the host it hovers over.
bool Designer_OnMouseOver(Window* window, int x, int y, uint mods) {
  DesignerBase* host = Host();
  if (!host) return true;
  // The host tests the point against its own client area, so it is converted from the designer's
  // coordinates first.
  sys::Point from = ClientOrigin(window), to = ClientOrigin(host);
  const int hx = x + from.x - to.x, hy = y + from.y - to.y;
  if (Within(hx, 0, host->clientSize.w) && Within(hy, 0, host->clientSize.h) &&
      host->isDragging && !(mods & Modifiers::isSideEffect))
    Activate(host);
  return true;
}

bool Designer_OnMouseLeave(Window*, uint) { return true; }

// ---- Drawing ----

gfx::ColorAlpha Opaque(uint rgb) { return gfx::ColorAlpha::FromColor(255, gfx::Color{rgb}); }

// The grey band 7 pixels wide around the object, its eight white handles and
// their black outlines.
void DrawSelectionFrame(gfx::Surface* surface, const Frame& f) {
  const int l = f.left, t = f.top, w = f.width, h = f.height;
  const int mx = l + w / 2, my = t + h / 2;
  surface->SetBackground(Opaque(0xAAAAAA));
  // Area takes inclusive corners: for l 100 and w 50 the band runs from 93 to 156, 7 pixels on
  // either side. The handles are filled over the band and outlined last, so this order has to
  // stay.
  surface->Area(l - 7, t - 7, l + w + 6, t - 1);
  surface->Area(l - 7, t + h, l + w + 6, t + h + 6);
  surface->Area(l - 7, t - 7, l - 1, t + h + 6);
  surface->Area(l + w, t - 7, l + w + 6, t + h + 6);
  surface->SetBackground(Opaque(0xFFFFFF));
  surface->Area(l - 6, t - 6, l - 1, t - 1);
  surface->Area(mx - 2, t - 6, mx + 2, t - 1);
  surface->Area(l + w + 1, t - 6, l + w + 5, t - 1);
  surface->Area(l - 6, t + h + 1, l - 1, t + h + 5);
  surface->Area(mx - 2, t + h + 1, mx + 2, t + h + 5);
  surface->Area(l + w + 1, t + h + 1, l + w + 5, t + h + 5);
  surface->Area(l - 6, my - 2, l - 1, my + 2);
  surface->Area(l + w, my - 2, l + w + 5, my + 2);
  surface->SetForeground(Opaque(0));
  surface->Rectangle(l - 7, t - 7, l - 1, t - 1);
  surface->Rectangle(mx - 3, t - 7, mx + 3, t - 1);
  surface->Rectangle(l + w, t - 7, l + w + 6, t - 1);
  surface->Rectangle(l - 7, t + h, l - 1, t + h + 6);
  surface->Rectangle(mx - 3, t + h, mx + 3, t + h + 6);
  surface->Rectangle(l + w, t + h, l + w + 6, t + h + 6);
  surface->Rectangle(l - 7, my - 3, l - 1, my + 3);
  surface->Rectangle(l + w, my - 3, l + w + 6, my + 3);
}

void Designer_OnRedraw(Window* window, gfx::Surface* surface) {
  FormDesigner* designer = AsDesigner(window);
  Window* master = designer->GetMaster();
  Window* selected = designer->selected;
  // FrameOf works from absolute positions and would give a box for a window in any tree, so
  // membership in the master's tree is checked first.
  if (master && selected && selected != master && IsInSubtree(selected, master))
    DrawSelectionFrame(surface, FrameOf(designer, selected));
}

// The form's own redraw while it is designed: a dot every 8 pixels, dark on
// a light background and light on a dark one.
void Form_OnRedraw(Window* form, gfx::Surface* surface) {
  gfx::Color background = form->GetBackground();
  // Blue is not looked at, so a pure blue background counts as dark and gets white dots.
  bool light = background.r() > 128 || background.g() > 128;
  surface->SetForeground(Opaque(light ? 0 : 0xFFFFFF));
  // The first dot is one step in from the edge: a client width of 24 has dots at 8 and 16.
  for (int y = designGrid; y < form->clientSize.h; y += designGrid)
    for (int x = designGrid; x < form->clientSize.w; x += designGrid) surface->PutPixel(x, y);
}

bool HasDesignedChild(const Window* window) {
  // Only direct children are looked at, and the inner parts of a control do not count, as their
  // designOwner is the control.
  for (Window* child = window->FirstChild(); child; child = child->next)
    if (child->designOwner == child) return true;
  return false;
}

// An OK and Cancel question over the form; true for OK.
bool ConfirmDeletion(Window* form, const char* title, const char* question) {
  dialogs::MessageBox* box = dialogs::NewMessageBox();
  // Without a box nobody can agree, so the answer is no and nothing is deleted.
  if (!box) return false;
  Held hold(box);
  box->SetMaster(form->GetMaster());
  box->SetType(dialogs::MessageBoxType::okCancel);
  box->SetTextProperty(title);
  box->SetContents(question);
  return box->Modal() == ok;
}

// Del on the form deletes the selected control, after asking when it holds
// code or designed controls of its own; the key never goes further.
bool Form_OnSysKeyDown(Window* form, uint key, com::unichar) {
  if (key != KeyValue(KeyCode::del)) return false;
  DesignerBase* host = Host();
  FormDesigner* designer = HostsDesigner(host);
  // The form itself cannot be deleted with this key.
  if (!designer || !designer->selected || designer->selected == designer->form) return false;
  Window* selected = designer->selected;
  // The questions run modally and Destroy makes the designer forget the object, so it is held
  // until the end.
  Held hold(selected);
  // Both questions may come up one after the other; a refusal of either keeps the control.
  if (host_ObjectContainsCode(host, selected->designObject) &&
      !ConfirmDeletion(form, "Deleting control with code", "Control contains code. Delete anyways?"))
    return false;
  if (HasDesignedChild(selected) &&
      !ConfirmDeletion(form, "Deleting control with children",
                       "Control contains other controls. Delete control and children?"))
    return false;
  ModifyCode(host);
  // Destroy runs Designed_OnDestroy, which tells the host and clears `selected`, so the update
  // that follows draws no frame around the lost control.
  selected->Destroy(0);
  designer->Update(nullptr);
  return false;
}

// ---- The class designer's slots ----

void Designer_Reset(Window* window) {
  FormDesigner* designer = AsDesigner(window);
  // With `form` cleared, windows destroyed after this no longer have their objects deleted through
  // the host.
  designer->form = designer->dragging = designer->selected = nullptr;
  FreeMouseRange();
}

// The tool-box class is placed as if dropped 8 pixels inside the form.
void Designer_AddObject(Window* window) {
  FormDesigner* designer = AsDesigner(window);
  if (!designer->form) return;
  sys::Point form = ClientOrigin(designer->form), self = ClientOrigin(designer);
  // The point is given in the designer's client coordinates: a form at 130,90 and a designer at
  // 100,50 give 38,48. The release handler does the placing, so the host's objectClass must be
  // set, and a drag still running would only be ended.
  window_OnLeftButtonUp(designer, form.x - self.x + designGrid, form.y - self.y + designGrid, 0);
  Activate(designer);
}

void Designer_SelectObject(Window* window, ObjectInfo* object, Instance* control) {
  FormDesigner* designer = AsDesigner(window);
  auto* form = object && object->oClass ? static_cast<Window*>(object->oClass->instance) : nullptr;
  // Selecting within the same form leaves its visibility alone. Another form hides the old one
  // first, and no object at all leaves the designer without a form.
  if (!object || form != designer->form) {
    if (designer->form) designer->form->SetVisible(false);
    designer->form = form;
    if (form) form->SetVisible(true);
  }
  designer->selected = static_cast<Window*>(control);
  designer->Update(nullptr);
}

void Designer_ListToolBoxClasses(Window* window, DesignerBase* host) {
  com::Class* controls = com::oSystem_FindClass(window->_class->module, "CommonControl");
  if (!controls || !host) return;
  // Only the classes listed directly under this one are offered; their own derivatives are not
  // walked.
  for (auto* link = static_cast<sys::Link*>(controls->derivatives.first); link; link = link->next)
    host_AddToolBoxClass(host, static_cast<com::Class*>(link->data));
}

void Designer_PrepareTestObject(DesignerBase* host, Instance* test) {
  static_cast<Window*>(test)->SetParent(host);
}

void Designer_CreateObject(DesignerBase* host, Instance* instance, ObjectInfo* object,
                           bool isClass, Instance*) {
  auto* window = static_cast<Window*>(instance);
  // IsClassRecord reads the record during the marking, so it has to be set first.
  window->designObject = object;
  MarkDesignTree(window, window);
  if (!isClass) return;
  window->SetParent(host);
  // This fill must follow MarkDesignTree: both set OnSysKeyDown, and in the other order the
  // refusing handler would win and Del would do nothing on the form.
  WindowBodies bodies;
  bodies.OnRedraw = Form_OnRedraw;
  bodies.OnSysKeyDown = Form_OnSysKeyDown;
  com::FillInstance(window, bodies);
}

void Designer_PostCreateObject(Instance* instance, ObjectInfo*, bool isClass, Instance*) {
  auto* window = static_cast<Window*>(instance);
  // The visibility given by the code is saved before the designer changes it for its own display.
  window->designVisible = window->GetVisible();
  if (isClass) {
    // A form is created hidden and appears when Designer_SelectObject makes it the current one.
    window->SetVisible(false);
    window->Create();
  } else if (window->parent == Desktop()) {
    window->autoCreate = false;
  } else {
    window->SetVisible(true);
  }
}

void Designer_DroppedObject(Instance* instance, ObjectInfo* object, bool, Instance* cls) {
  auto* window = static_cast<Window*>(instance);
  window->SetParent(static_cast<Window*>(cls));
  window->SetTextProperty(object ? object->name : nullptr);
  window->Create();
}

void Designer_DestroyObject(Instance* object) { static_cast<Window*>(object)->Destroy(0); }

// Called by the host after it set a property of `instance`.
void Designer_FixProperty(com::Property* property, Instance* instance) {
  auto* object = static_cast<Window*>(instance);
  // The name is compared with strcmp below, so a property without one must stop here.
  if (!property || !property->name || !object) return;
  FormDesigner* designer = HostsDesigner(Host());
  Window* form = designer ? designer->form : nullptr;
  if (!strcmp(property->name, "parent") && form) {
    // An object must not end up on the desktop while it is designed, so it goes back to the form,
    // and the next line then puts it in order there as well.
    if (object->parent == Desktop()) object->SetParent(form);
    if (object->parent == form) KeepDeclarationOrder(object, form);
  }
  if (!strcmp(property->name, "master") && form && !object->GetMaster()) object->SetMaster(form);
  // The object stays on screen while its property keeps the value just set.
  if (!strcmp(property->name, "visible")) {
    object->designVisible = !object->IsHidden();
    object->SetVisible(true);
  }
}

// The code of a new form, written at the top of the edit box.
void Designer_CreateNew(controls::EditBox* editBox, sys::Size* clientSize, char* name,
                        char* inherit) {
  if (!editBox || !clientSize) return;
  const sys::Size size = NewFormSize(*clientSize);
  // Null names become empty strings, as a std::string cannot be built from a null pointer.
  const std::string form = name ? name : "", base = inherit ? inherit : "";
  const std::string lines[] = {
      "import \"ovrin\"\n\n",
      "class " + form + " : " + base + "\n",
      "{\n",
      "   text = \"" + form + "\";\n",
      "   background = activeBorder;\n",
      "   borderStyle = sizable;\n",
      "   hasMaximize = true;\n",
      "   hasMinimize = true;\n",
      "   hasClose = true;\n",
      "   size = { " + std::to_string(size.w) + ", " + std::to_string(size.h) + " };\n",
      "}\n",
  };
  // The caret goes to the start once; each PutS then goes on where the last one ended, so the
  // order of the lines is the order of the text.
  editBox->Home();
  for (const std::string& line : lines) editBox->PutS(line.c_str());
}

}  // namespace

sys::Size NewFormSize(sys::Size clientSize) {
  sys::Size size{640, 480};
  // Only the width of the client area matters. A width of 800 leaves 560, and the height 560 * 480
  // / 640 = 420 is cut to 416; a width of 400 leaves 160, and both sides are raised to 304.
  int room = clientSize.w - 240;
  if (room < size.w) {
    size.w = room - room % designGrid;
    size.h = size.w * 480 / 640;
    size.h -= size.h % designGrid;
    size.w = std::max(size.w, 304);
    size.h = std::max(size.h, 304);
  }
  return size;
}

bool FormDesigner::Construct(void* instance) {
  auto* designer = static_cast<FormDesigner*>(static_cast<Instance*>(instance));
  // The designer is a see-through window kept above the form: the designed windows show through it
  // while its own mouse handlers work on them by position.
  designer->SetOpacity(0);
  designer->style.Set(WindowBits::drawBehind, true);
  designer->SetInactive(true);
  designer->SetStayOnTop(true);
  return true;
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using ovrin::gui::FormDesigner;

void RegisterModule_FormDesigner(Module* module) {
  // This 8 is text for the runtime and does not follow designGrid; a change to one has to be made
  // to the other by hand.
  oSystem_RegisterDefine("ovrin::gui::GridSnap", "8", module, privateAccess);
  ClassRegistration designer = DeclareClass<FormDesigner, ovrin::gui::Window>(
      &ovrin::gui::class_FormDesigner, "ovrin::gui::FormDesigner",
      "ovrin::com::ClassDesignerBase", module, privateAccess);
  ovrin::gui::WindowBodies window;
  window.OnRedraw = ovrin::gui::Designer_OnRedraw;
  window.OnMouseOver = ovrin::gui::Designer_OnMouseOver;
  window.OnMouseLeave = ovrin::gui::Designer_OnMouseLeave;
  window.OnMouseMove = ovrin::gui::Designer_OnMouseMove;
  window.OnLeftButtonDown = ovrin::gui::Designer_OnLeftButtonDown;
  window.OnLeftButtonUp = ovrin::gui::Designer_OnLeftButtonUp;
  window.OnLeftDoubleClick = ovrin::gui::Designer_OnLeftDoubleClick;
  designer.Fill(window);
  ovrin::gui::ClassDesignerBodies slots;
  slots.Reset = ovrin::gui::Designer_Reset;
  slots.AddObject = ovrin::gui::Designer_AddObject;
  slots.SelectObject = ovrin::gui::Designer_SelectObject;
  slots.ListToolBoxClasses = ovrin::gui::Designer_ListToolBoxClasses;
  slots.PrepareTestObject = ovrin::gui::Designer_PrepareTestObject;
  slots.CreateObject = ovrin::gui::Designer_CreateObject;
  slots.PostCreateObject = ovrin::gui::Designer_PostCreateObject;
  slots.DroppedObject = ovrin::gui::Designer_DroppedObject;
  slots.DestroyObject = ovrin::gui::Designer_DestroyObject;
  slots.FixProperty = ovrin::gui::Designer_FixProperty;
  slots.CreateNew = ovrin::gui::Designer_CreateNew;
  designer.Fill(slots);
  // The host_ slots are bound through this table, and UnregisterModule_FormDesigner must give back
  // the same one.
  DeclareImports(module, ovrin::gui::hostImports);
}

void UnregisterModule_FormDesigner(Module* module) {
  ForgetImports(module, ovrin::gui::hostImports);
  if (BelongsToProgram(module)) ovrin::gui::class_FormDesigner = nullptr;
}
