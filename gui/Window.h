// The window record: the base of the desktop, every top-level window and
// dialog, and every control. A window is a node of one tree (parent and
// ordered children, bottom of the z-order first), may be the slave of a master
// that receives its notifications, and carries its style word, geometry,
// document state, graphics resources and redraw regions.
//
// Behaviour is reached through the 54 virtual methods below, in slot order
// after the root type's ten; a derived window overrides them by name, and a
// window that creates a control binds the control's Notify slots to its own
// handlers on that instance alone (FillInstance).
//
// Every field named like a registered property is written through that
// property's setter, so that watchers see each change.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gui/Anchor.h"
#include "gui/Extent.h"
#include "gui/forward.h"
#include "sys/FileMonitor.h"
#include "sys/List.h"
#include "sys/forward.h"
#include "sys/unicode.h"
#include "sys/units.h"

namespace ovrin::gui {

enum DialogResult : int32_t { cancel = 0, yes = 1, no = 2, ok = 3 };

enum WindowState : int32_t { normal = 0, minimized = 1, maximized = 2 };

// The style word. The low five bits are a BorderBits value.
struct WindowBits {
  uint value;

  static constexpr uint contour = 1u << 0;
  static constexpr uint fixed = 1u << 1;
  static constexpr uint sizable = 1u << 2;
  static constexpr uint deep = 1u << 3;
  static constexpr uint bevel = 1u << 4;
  static constexpr uint borderBits = 0x1F;
  static constexpr uint hidden = 1u << 5;
  static constexpr uint isActiveClient = 1u << 6;
  static constexpr uint hasHorzScroll = 1u << 7;
  static constexpr uint hasVertScroll = 1u << 8;
  static constexpr uint stayOnTop = 1u << 9;
  static constexpr uint modal = 1u << 10;
  static constexpr uint isDefault = 1u << 12;
  static constexpr uint inactive = 1u << 13;
  static constexpr uint isRemote = 1u << 14;
  static constexpr uint drawBehind = 1u << 15;
  static constexpr uint interim = 1u << 16;
  static constexpr uint tabCycle = 1u << 17;
  static constexpr uint noCycle = 1u << 18;
  static constexpr uint dontScrollHorz = 1u << 19;
  static constexpr uint dontScrollVert = 1u << 20;
  static constexpr uint hasMaximize = 1u << 21;
  static constexpr uint hasMinimize = 1u << 22;
  static constexpr uint hasClose = 1u << 23;
  static constexpr uint embedded = 1u << 24;
  static constexpr uint hasMenuBar = 1u << 26;
  static constexpr uint isDocument = 1u << 27;
  static constexpr uint showInTaskBar = 1u << 28;
  static constexpr uint hasStatusBar = 1u << 29;
  static constexpr uint nonClient = 1u << 30;
  static constexpr uint clickThrough = 1u << 31;

  constexpr bool Has(uint bits) const { return (value & bits) != 0; }
  void Set(uint bits, bool on) { value = on ? value | bits : value & ~bits; }
};

// The snapping and `dontHide` bits of the scroll bars.
struct ScrollFlags {
  uint value;

  static constexpr uint snapX = 1u << 0;
  static constexpr uint snapY = 1u << 1;
  static constexpr uint dontHide = 1u << 2;
};

// A requested size, of the whole window or of its client area per axis.
struct SizeAnchor {
  sys::Size size;
  bool32 isClientW;
  bool32 isClientH;
};

static_assert(sizeof(SizeAnchor) == 16, "SizeAnchor is a size and two flags");

// One graphics resource of a window; `loaded` is the display system's handle.
struct ResPtr {
  ResPtr* prev;
  ResPtr* next;
  gfx::Resource* resource;  // held
  void* loaded;
};

// One child's hot key, in its parent's `hotKeys`.
struct HotKeySlot {
  HotKeySlot* prev;
  HotKeySlot* next;
  Window* window;
  uint key;  // a Key
};

struct IntPair {
  int x;
  int y;
};

struct Window : com::Instance {
  Window* previous;  // siblings in the parent's `children`
  Window* next;
  WindowBits style;
  char* text;  // owned
  Window* parent;
  sys::List children;
  Window* activeChild;
  Window* activeClient;
  Window* activeBeforeDefault;  // held
  bool32 active;
  Window* master;
  sys::List slaves;  // of sys::Link, data = the slave
  gfx::Display* display;
  sys::Point position;
  sys::Point absPosition;
  sys::Point clientStart;
  sys::Size size;
  sys::Size clientSize;
  sys::Size scrollArea;
  sys::Size requestedScrollArea;
  sys::Point scroll;
  Window* sbh;  // the scroll bars, or null
  Window* sbv;
  Cursor* cursor;
  WindowState state;
  Window* menuBar;
  Window* statusBar;  // held
  Window* minimizeButton;
  Window* maximizeButton;
  Window* closeButton;
  char* fileName;  // owned; null = untitled
  bool32 modifiedDocument;
  sys::Box clientArea;
  uint hotKeyCode;  // a Key
  HotKeySlot* hotKeySlot;
  int numDocuments;
  int numShownClients;
  com::Instance* menu;  // held
  ScrollFlags scrollFlags;
  int id;
  int documentID;
  bool32 disabled;
  gfx::ColorAlpha background;  // opacity in the top byte
  gfx::Color foreground;
  com::Class* displayDriver;
  sys::List childrenCycle;  // circular, of sys::Link
  sys::Link* cycleLink;
  sys::List childrenOrder;  // circular, of sys::Link
  sys::Link* orderLink;
  Window* modalSlave;
  Window* rootWindow;
  void* systemHandle;
  bool32 activating;
  bool32 shown;
  bool32 destroyed;
  DialogResult returnCode;
  IntPair lineStep;
  Anchor stateAnchor;
  SizeAnchor stateSizeAnchor;
  Anchor normalAnchor;
  SizeAnchor normalSizeAnchor;
  IntPair skinMinSize;
  sys::Point placedPosition;
  sys::Box box;
  const sys::Box* parentClip;
  Extent dirtyArea;
  Extent renderArea;
  Extent overRenderArea;
  Extent clipExtent;
  Extent scrollExtent;
  sys::Point scrollDelta;
  Extent dirtyBack;
  bool32 dirty;
  sys::List hotKeys;  // of HotKeySlot
  Window* defaultControl;
  sys::Size minClientSize;
  sys::Size maxClientSize;
  gfx::ColorAlpha* palette;
  int caretSize;
  sys::Point caretPos;
  int minimizedSlot;
  int numMinimized;
  int arrangeIndex;
  sys::Mutex* mutex;
  bool32 mouseInside;
  WindowState previousState;
  bool32 inLayout;
  sys::FileMonitor* fileMonitor;  // held
  bool32 created;
  bool32 is3D;
  gfx::FontResource* ownFont;     // held
  gfx::FontResource* systemFont;  // held
  gfx::FontResource* usedFont;
  gfx::FontResource* captionFont;
  sys::List resources;  // of ResPtr
  Window* saveDialog;
  bool32 mergeMenus;
  bool32 modifyVirtualArea;
  bool32 scrollAreaSet;
  bool32 closing;
  bool32 autoCreate;
  Anchor anchor;
  SizeAnchor sizeAnchor;
  com::ObjectInfo* designObject;
  Window* designOwner;
  bool32 designVisible;
  bool32 wasCreated;
  Extent tempExtents[4];
  bool32 fullRender;
  gfx::BitmapResource* icon;  // held
  bool32 moveable;
  bool32 alphaBlend;
  // Not registered fields: the room of the watcher lists that the runtime
  // keeps in every window for the watchable `font`, `text` and `disabled`
  // (a label follows the caption and the look of the window it labels), so
  // that the fields of a derived record begin where the runtime lays them
  // out, after those lists.
  sys::List fontWatchers;
  sys::List textWatchers;
  sys::List disabledWatchers;

  bool IsHidden() const { return style.Has(WindowBits::hidden); }
  bool IsVisible() const { return !IsHidden() && designVisible; }
  bool IsRoot() const { return rootWindow == this; }
  Window* FirstChild() const { return static_cast<Window*>(children.first); }
  Window* LastChild() const { return static_cast<Window*>(children.last); }

  // Lifecycle.
  bool Create();
  bool Destroy(int code);
  bool CloseConfirmation(bool parentClosing);
  DialogResult Modal();
  DialogResult DoModal();
  void DoModalStart();
  bool DoModalLoop();
  DialogResult DoModalEnd();
  bool ButtonCloseDialog(Window* button, int x, int y, uint mods);

  // The pointer capture: true when this window holds it (now or already),
  // false while another window does.
  bool Capture();
  void ReleaseCapture();
  // Confines the pointer to a box in client coordinates; null frees it (the
  // desktop's box in full-screen mode).
  void SetMouseRange(const sys::Box* range);
  void SetMouseRangeToClient();
  void SetMouseRangeToWindow();
  // The pointer in client coordinates (desktop coordinates for the desktop).
  void GetMousePosition(int* x, int* y) const;

  // Drawing and text.
  void Update(const sys::Box* region);
  // Moves the client area's pixels by (dx, dy) on the next pass where the
  // display can scroll; repaints it otherwise.
  void Scroll(int dx, int dy);
  // Copies the window's area (decorations included or not; the whole window
  // for a null box) from its root's display into the bitmap.
  bool Grab(gfx::Bitmap* bitmap, const sys::Box* region, bool decorations);
  void UpdateDisplay();
  // The caption pushed to the platform, composed into `buffer` of `size`
  // bytes and cut there (always terminated).
  void ComposeCaption(char* buffer, int size) const;

  // Property accessors (the registered setters and getters).
  void SetParent(Window* value);
  Window* GetParent() const { return parent; }
  void SetMaster(Window* value);
  Window* GetMaster() const { return master ? master : parent; }
  void SetTextProperty(const char* value);
  const char* GetText() const { return text; }
  void SetVisible(bool32 value);
  bool32 GetVisible() const { return IsVisible(); }
  void SetInactive(bool32 value);
  void SetStayOnTop(bool32 value);
  void SetIsDefault(bool32 value);
  void SetNonClient(bool32 value);
  void SetHasClose(bool32 value);
  void SetHasMinimize(bool32 value);
  void SetHasMaximize(bool32 value);
  void SetBorderStyle(int value);
  int GetBorderStyle() const { return static_cast<int>(style.value & WindowBits::borderBits); }
  void SetHotKey(uint value);
  uint GetHotKey() const { return hotKeySlot ? hotKeySlot->key : 0; }
  void SetBackground(gfx::Color value);
  gfx::Color GetBackground() const { return background.color(); }
  void SetForeground(gfx::Color value);
  gfx::Color GetForeground() const { return foreground; }
  void SetOpacity(float value);
  float GetOpacity() const { return background.a() / 255.0f; }
  void SetDisabled(bool32 value);
  bool32 GetDisabled() const { return disabled; }
  bool32 GetIsEnabled() const;
  void SetFileName(const char* value);
  const char* GetFileName() const { return fileName; }
  void SetModifiedDocument(bool32 value);
  bool32 GetModifiedDocument() const { return modifiedDocument; }
  void SetPosition(const sys::Point* value);
  void GetPosition(sys::Point* value) const { *value = position; }
  void SetSize(const sys::Size* value);
  void GetSize(sys::Size* value) const { *value = size; }
  void SetClientSize(const sys::Size* value);
  void GetClientSize(sys::Size* value) const { *value = clientSize; }
  void SetDisplayDriver(const char* value);
  const char* GetDisplayDriver() const;

  static bool Construct(void* window);
  static void Destruct(void* window);
};

OVRIN_ASSERT_LAYOUT(offsetof(Window, style) == 20 && offsetof(Window, children) == 32 &&
                        offsetof(Window, master) == 68 && offsetof(Window, display) == 92 &&
                        offsetof(Window, sbh) == 160 && offsetof(Window, clientArea) == 204 &&
                        offsetof(Window, background) == 256 &&
                        offsetof(Window, childrenCycle) == 268 &&
                        offsetof(Window, returnCode) == 340 &&
                        offsetof(Window, stateAnchor) == 352 && offsetof(Window, box) == 464 &&
                        offsetof(Window, dirtyArea) == 484 && offsetof(Window, dirtyBack) == 592 &&
                        offsetof(Window, mutex) == 684 && offsetof(Window, anchor) == 772 &&
                        offsetof(Window, tempExtents) == 836 &&
                        offsetof(Window, fontWatchers) == 932 &&
                        offsetof(Window, textWatchers) == 952 &&
                        offsetof(Window, disabledWatchers) == 972 && sizeof(Window) == 992,
                    "Window is the header plus its fields in registered order, then the "
                    "watcher lists of its font, its text and its disabled flag");

// Every virtual method of Window, in slot order after the root type's ten, as
// (name, declaration, signature). Key, Modifiers, ScrollBarAction and
// DialogResult travel as 32-bit words.
#define OVRIN_WINDOW_METHODS(M)                                                                  \
  M(OnCreate, "bool OnCreate(void)", bool(Window*))                                              \
  M(OnDestroy, "void OnDestroy(void)", void(Window*))                                            \
  M(OnDestroyed, "void OnDestroyed(void)", void(Window*))                                        \
  M(OnClose, "bool OnClose(bool parentClosing)", bool(Window*, bool))                            \
  M(OnStateChange,                                                                               \
    "bool OnStateChange(ovrin::gui::WindowState state, ovrin::gui::Modifiers mods)",             \
    bool(Window*, WindowState, uint))                                                            \
  M(OnPostCreate, "bool OnPostCreate(void)", bool(Window*))                                      \
  M(OnMoving, "bool OnMoving(int * x, int * y, int w, int h)", bool(Window*, int*, int*, int, int)) \
  M(OnResizing, "bool OnResizing(int * width, int * height)", bool(Window*, int*, int*))         \
  M(OnResize, "void OnResize(int width, int height)", void(Window*, int, int))                   \
  M(OnPosition, "void OnPosition(int x, int y, int width, int height)",                          \
    void(Window*, int, int, int, int))                                                           \
  M(OnLoadGraphics, "bool OnLoadGraphics(void)", bool(Window*))                                  \
  M(OnApplyGraphics, "void OnApplyGraphics(void)", void(Window*))                                \
  M(OnUnloadGraphics, "void OnUnloadGraphics(void)", void(Window*))                              \
  M(OnRedraw, "void OnRedraw(ovrin::gfx::Surface surface)", void(Window*, gfx::Surface*))        \
  M(OnActivate,                                                                                  \
    "bool OnActivate(bool active, ovrin::gui::Window previous, bool * goOnWithActivation, "      \
    "bool direct)",                                                                              \
    bool(Window*, bool, Window*, bool32*, bool))                                                 \
  M(OnActivateClient,                                                                            \
    "void OnActivateClient(ovrin::gui::Window client, ovrin::gui::Window previous)",             \
    void(Window*, Window*, Window*))                                                             \
  M(OnKeyDown, "bool OnKeyDown(ovrin::gui::Key key, ovrin::com::unichar ch)",                    \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnKeyUp, "bool OnKeyUp(ovrin::gui::Key key, ovrin::com::unichar ch)",                        \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnKeyHit, "bool OnKeyHit(ovrin::gui::Key key, ovrin::com::unichar ch)",                      \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnSysKeyDown, "bool OnSysKeyDown(ovrin::gui::Key key, ovrin::com::unichar ch)",              \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnSysKeyUp, "bool OnSysKeyUp(ovrin::gui::Key key, ovrin::com::unichar ch)",                  \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnSysKeyHit, "bool OnSysKeyHit(ovrin::gui::Key key, ovrin::com::unichar ch)",                \
    bool(Window*, uint, com::unichar))                                                           \
  M(OnMouseOver, "bool OnMouseOver(int x, int y, ovrin::gui::Modifiers mods)",                   \
    bool(Window*, int, int, uint))                                                               \
  M(OnMouseLeave, "bool OnMouseLeave(ovrin::gui::Modifiers mods)", bool(Window*, uint))          \
  M(OnMouseMove, "bool OnMouseMove(int x, int y, ovrin::gui::Modifiers mods)",                   \
    bool(Window*, int, int, uint))                                                               \
  M(OnLeftButtonDown, "bool OnLeftButtonDown(int x, int y, ovrin::gui::Modifiers mods)",         \
    bool(Window*, int, int, uint))                                                               \
  M(OnLeftButtonUp, "bool OnLeftButtonUp(int x, int y, ovrin::gui::Modifiers mods)",             \
    bool(Window*, int, int, uint))                                                               \
  M(OnLeftDoubleClick, "bool OnLeftDoubleClick(int x, int y, ovrin::gui::Modifiers mods)",       \
    bool(Window*, int, int, uint))                                                               \
  M(OnRightButtonDown, "bool OnRightButtonDown(int x, int y, ovrin::gui::Modifiers mods)",       \
    bool(Window*, int, int, uint))                                                               \
  M(OnRightButtonUp, "bool OnRightButtonUp(int x, int y, ovrin::gui::Modifiers mods)",           \
    bool(Window*, int, int, uint))                                                               \
  M(OnRightDoubleClick, "bool OnRightDoubleClick(int x, int y, ovrin::gui::Modifiers mods)",     \
    bool(Window*, int, int, uint))                                                               \
  M(OnMiddleButtonDown, "bool OnMiddleButtonDown(int x, int y, ovrin::gui::Modifiers mods)",     \
    bool(Window*, int, int, uint))                                                               \
  M(OnMiddleButtonUp, "bool OnMiddleButtonUp(int x, int y, ovrin::gui::Modifiers mods)",         \
    bool(Window*, int, int, uint))                                                               \
  M(OnMiddleDoubleClick, "bool OnMiddleDoubleClick(int x, int y, ovrin::gui::Modifiers mods)",   \
    bool(Window*, int, int, uint))                                                               \
  M(OnMouseCaptureLost, "void OnMouseCaptureLost(void)", void(Window*))                          \
  M(OnHScroll,                                                                                   \
    "void OnHScroll(ovrin::gui::controls::ScrollBarAction action, int position, "                \
    "ovrin::gui::Key key)",                                                                      \
    void(Window*, int, int, uint))                                                               \
  M(OnVScroll,                                                                                   \
    "void OnVScroll(ovrin::gui::controls::ScrollBarAction action, int position, "                \
    "ovrin::gui::Key key)",                                                                      \
    void(Window*, int, int, uint))                                                               \
  M(OnDrawOverChildren, "void OnDrawOverChildren(ovrin::gfx::Surface surface)",                  \
    void(Window*, gfx::Surface*))                                                                \
  M(OnFileModified, "bool OnFileModified(ovrin::sys::FileChange fileChange, char * param)",      \
    bool(Window*, sys::FileChange, char*))                                                       \
  M(OnSaveFile, "bool OnSaveFile(char * fileName)", bool(Window*, char*))                        \
  M(GetDecorationsSize,                                                                          \
    "void GetDecorationsSize(ovrin::sys::MinMaxValue * w, ovrin::sys::MinMaxValue * h)",         \
    void(Window*, sys::MinMaxValue*, sys::MinMaxValue*))                                         \
  M(SetWindowMinimum,                                                                            \
    "void SetWindowMinimum(ovrin::sys::MinMaxValue * mw, ovrin::sys::MinMaxValue * mh)",         \
    void(Window*, sys::MinMaxValue*, sys::MinMaxValue*))                                         \
  M(SetWindowArea,                                                                               \
    "void SetWindowArea(int * x, int * y, ovrin::sys::MinMaxValue * w, "                         \
    "ovrin::sys::MinMaxValue * h, ovrin::sys::MinMaxValue * cw, ovrin::sys::MinMaxValue * ch)",  \
    void(Window*, int*, int*, sys::MinMaxValue*, sys::MinMaxValue*, sys::MinMaxValue*,           \
         sys::MinMaxValue*))                                                                     \
  M(ShowDecorations,                                                                             \
    "void ShowDecorations(ovrin::gfx::drivers::Font captionFont, ovrin::gfx::Surface surface, "  \
    "char * name, bool active, bool moving)",                                                    \
    void(Window*, gfx::drivers::Font*, gfx::Surface*, char*, bool, bool))                        \
  M(PreShowDecorations,                                                                          \
    "void PreShowDecorations(ovrin::gfx::drivers::Font captionFont, "                            \
    "ovrin::gfx::Surface surface, char * name, bool active, bool moving)",                       \
    void(Window*, gfx::drivers::Font*, gfx::Surface*, char*, bool, bool))                        \
  M(IsMouseMoving, "bool IsMouseMoving(int x, int y, int w, int h)",                             \
    bool(Window*, int, int, int, int))                                                           \
  M(IsMouseResizing,                                                                             \
    "bool IsMouseResizing(int x, int y, int w, int h, bool * resizeX, bool * resizeY, "          \
    "bool * resizeEndX, bool * resizeEndY)",                                                     \
    bool(Window*, int, int, int, int, bool32*, bool32*, bool32*, bool32*))                       \
  M(UpdateNonClient, "void UpdateNonClient()", void(Window*))                                    \
  M(SetBox, "void SetBox(ovrin::sys::Box box)", void(Window*, sys::Box*))                        \
  M(IsInside, "bool IsInside(int x, int y)", bool(Window*, int, int))                            \
  M(IsOpaque, "bool IsOpaque()", bool(Window*))                                                  \
  M(NotifyActivate,                                                                              \
    "bool ovrin::gui::Window::NotifyActivate(ovrin::gui::Window window, bool active, "           \
    "ovrin::gui::Window previous)",                                                              \
    bool(Window*, Window*, bool, Window*))                                                       \
  M(NotifyDestroyed,                                                                             \
    "void ovrin::gui::Window::NotifyDestroyed(ovrin::gui::Window window, "                       \
    "ovrin::gui::DialogResult result)",                                                          \
    void(Window*, Window*, DialogResult))                                                        \
  M(NotifySaved,                                                                                 \
    "void ovrin::gui::Window::NotifySaved(ovrin::gui::Window window, char * filePath)",          \
    void(Window*, Window*, char*))

#define OVRIN_DECLARE_WINDOW_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> window_##name;
OVRIN_WINDOW_METHODS(OVRIN_DECLARE_WINDOW_SLOT)
#undef OVRIN_DECLARE_WINDOW_SLOT

constexpr int windowMethodCount = 54;

// The bodies a window class fills, typed by the list above:
//
//   WindowBodies bodies;
//   bodies.OnRedraw = Picture_OnRedraw;   // void(Window*, gfx::Surface*)
//   picture.Fill(bodies);
//
// A body left null keeps the inherited one.
OVRIN_SLOT_BODIES(WindowBodies, OVRIN_WINDOW_METHODS)

extern com::Class* class_Window;

// A reference held on a window for one scope: the handlers an event reaches
// may destroy the windows it passes through.
struct Held {
  Window* window;
  explicit Held(Window* w) : window(w) { com::oInstance_IncRef(window); }
  ~Held() { com::oInstance_DecRef(window); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The current skin's image of a frame button (a SkinBitmap), new; null without a skin.
gfx::BitmapResource* GetIcon(Window* window, int iconID);
// The system menu's Stay On Top: toggles `stayOnTop`.
bool MenuWindowStayOnTop(Window* window, controls::MenuItem* selection, uint mods);

// The groups of the designer's property sheet that properties register under.
namespace category {
inline constexpr const char* appearance = "Appearance";
inline constexpr const char* behavior = "Behavior";
inline constexpr const char* layout = "Layout";
inline constexpr const char* windowStyle = "Window Style";
inline constexpr const char* document = "Document";
inline constexpr const char* data = "Data";
inline constexpr const char* design = "Design";
inline constexpr const char* hidden = "Private";
}  // namespace category

// The routines other files of the windowing core call.
void TearDown(Window* window, int code);
// Where a window class keeps its table as registered while a skin is
// applied (null otherwise); null for a class not derived from Window.
void*** UnskinnedTableOf(com::Class* cls);
// The registered Activate: activates the window with its ancestors
// (ActivateWindow, gui/WindowActivation.h, with cascade, even when inactive,
// bringing its root forward).
void Activate(Window* window);
// Root windows, displays and graphics of a subtree.
bool PrepareDisplays(Window* window);
bool LoadWindowGraphics(Window* window, bool thisOnly, bool fromNormal);
void ReleaseGraphics(Window* window, bool destroyRoot);
// Keeps a resource (referenced) in the window's list, loaded on its display
// system while the window has a display; null does nothing.
// Lock: takes the display system's lock.
void AddResource(Window* window, gfx::Resource* resource);
// Whether the resource is in the window's list.
bool HoldsResource(const Window* window, const gfx::Resource* resource);
// Unloads and drops the first entry of the resource; nothing when absent.
// Lock: takes the display system's lock.
void RemoveResource(Window* window, gfx::Resource* resource);

// The display the window draws on: its own, or its root's; null before
// the window has a root with a display.
gfx::Display* GetDisplay(const Window* window);
// Writes the window's caption at (x, y) with its hot-key letter underlined,
// greyed while the window or an ancestor is disabled; no text draws nothing.
void WriteCaption(Window* window, gfx::Surface* surface, int x, int y);

// Formats the caption printf-style (cut to 1023 bytes of whole UTF-8
// characters); a null format leaves no caption; a null window does nothing.
void SetText(Window* window, const char* format, ...);
// The `anchor` setter: the anchor as set and as the normal state's, laid out
// again once created.
void SetAnchor(Window* window, const Anchor* value);
// Composes the caption and hands it to the platform for a created root.
void RefreshCaption(Window* window);
// Gives the desktop its size and client origin (the work area); its created
// windows move with it and, with `relayout`, those anchored to anything but
// its top left corner are resolved against it again.
void PlaceDesktop(Window* desktop, int x, int y, int w, int h, bool relayout);
// True when `window` is `root` or lies below it.
bool IsInSubtree(const Window* window, const Window* root);

}  // namespace ovrin::gui

