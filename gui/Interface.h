// The platform interface contract. An interface is a class derived from
// Interface that sets its class property "name" and fills some of the 39
// operation slots of its own class table; it has no instances, and the
// windowing core reaches it only through guiApp->interfaceDriver and these
// slots. An unfilled slot runs the runtime's default body (nothing, true).
#pragma once

#include "com/instance.h"
#include "com/registration.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gui/forward.h"
#include "sys/units.h"

namespace ovrin::gui {

// Every operation, in slot order, as (name, declaration, signature).
// A Key, WindowState, MouseButtons and SystemCursor travel as 32-bit words.
#define OVRIN_INTERFACE_OPERATIONS(OP)                                                        \
  OP(Initialize, "bool ::Initialize()", bool())                                          \
  OP(Terminate, "void ::Terminate()", void())                                            \
  OP(ProcessInput, "bool ::ProcessInput(bool processAll)", bool(bool))                        \
  OP(Wait, "void ::Wait()", void())                                                      \
  OP(Lock, "void ::Lock(ovrin::gui::Window window)", void(Window*))                           \
  OP(Unlock, "void ::Unlock(ovrin::gui::Window window)", void(Window*))                       \
  OP(SetTimerResolution, "void ::SetTimerResolution(ovrin::sys::Seconds seconds)",            \
     void(double))                                                                            \
  OP(GraphicsDrivers, "char ** ::GraphicsDrivers(int * numDrivers)", const char**(int*))      \
  OP(EnsureFullScreen, "void ::EnsureFullScreen(bool * fullScreen)", void(bool32*))           \
  OP(GetCurrentMode,                                                                          \
     "void ::GetCurrentMode(bool * fullScreen, ovrin::gfx::Resolution * resolution, "         \
     "ovrin::gfx::PixelFormat * colorDepth, int * refreshRate)",                              \
     void(bool32*, gfx::Resolution*, gfx::PixelFormat*, int*))                                \
  OP(ScreenMode,                                                                              \
     "bool ::ScreenMode(bool fullScreen, ovrin::gfx::Resolution resolution, "                 \
     "ovrin::gfx::PixelFormat colorDepth, int refreshRate, bool * textMode)",                 \
     bool(bool, gfx::Resolution, gfx::PixelFormat, int, bool32*))                             \
  OP(CreateRootWindow, "void * ::CreateRootWindow(ovrin::gui::Window window)", void*(Window*)) \
  OP(DestroyRootWindow, "void ::DestroyRootWindow(ovrin::gui::Window window)", void(Window*))  \
  OP(SetRootWindowCaption,                                                                    \
     "void ::SetRootWindowCaption(ovrin::gui::Window window, char * name)",                   \
     void(Window*, const char*))                                                              \
  OP(PositionRootWindow,                                                                      \
     "void ::PositionRootWindow(ovrin::gui::Window window, int x, int y, int w, int h, "      \
     "bool move, bool resize)",                                                               \
     void(Window*, int, int, int, int, bool, bool))                                           \
  OP(OffsetWindow, "void ::OffsetWindow(ovrin::gui::Window window, int * x, int * y)",        \
     void(Window*, int*, int*))                                                               \
  OP(UpdateRootWindow, "void ::UpdateRootWindow(ovrin::gui::Window window)", void(Window*))    \
  OP(SetRootWindowState,                                                                      \
     "void ::SetRootWindowState(ovrin::gui::Window window, ovrin::gui::WindowState state, "   \
     "bool visible)",                                                                         \
     void(Window*, int, bool))                                                                \
  OP(ActivateRootWindow, "void ::ActivateRootWindow(ovrin::gui::Window window)",              \
     void(Window*))                                                                           \
  OP(OrderRootWindow, "void ::OrderRootWindow(ovrin::gui::Window window, bool topMost)",      \
     void(Window*, bool))                                                                     \
  OP(SetRootWindowColor, "void ::SetRootWindowColor(ovrin::gui::Window window)",              \
     void(Window*))                                                                           \
  OP(StartMoving,                                                                             \
     "void ::StartMoving(ovrin::gui::Window window, int x, int y, bool fromKeyBoard)",        \
     void(Window*, int, int, bool))                                                           \
  OP(StopMoving, "void ::StopMoving(ovrin::gui::Window window)", void(Window*))                \
  OP(GetMousePosition, "void ::GetMousePosition(int * x, int * y)", void(int*, int*))         \
  OP(SetMousePosition, "void ::SetMousePosition(int x, int y)", void(int, int))               \
  OP(SetMouseRange, "void ::SetMouseRange(ovrin::gui::Window window, ovrin::sys::Box box)",   \
     void(Window*, const sys::Box*))                                                          \
  OP(SetMouseCapture, "void ::SetMouseCapture(ovrin::gui::Window window)", void(Window*))      \
  OP(SetMouseCursor, "void ::SetMouseCursor(ovrin::gui::SystemCursor cursor)", void(int))     \
  OP(SetCaret, "void ::SetCaret(int caretX, int caretY, int size)", void(int, int, int))      \
  OP(ClearClipboard, "void ::ClearClipboard()", void())                                  \
  OP(AllocateClipboard,                                                                       \
     "bool ::AllocateClipboard(ovrin::gui::ClipBoard clipBoard, unsigned int size)",          \
     bool(ClipBoard*, uint))                                                                  \
  OP(SaveClipboard, "bool ::SaveClipboard(ovrin::gui::ClipBoard clipBoard)", bool(ClipBoard*)) \
  OP(LoadClipboard, "bool ::LoadClipboard(ovrin::gui::ClipBoard clipBoard)", bool(ClipBoard*)) \
  OP(UnloadClipboard, "void ::UnloadClipboard(ovrin::gui::ClipBoard clipBoard)",              \
     void(ClipBoard*))                                                                        \
  OP(AcquireInput, "bool ::AcquireInput(ovrin::gui::Window window, bool state)",              \
     bool(Window*, bool))                                                                     \
  OP(GetMouseState,                                                                           \
     "bool ::GetMouseState(ovrin::gui::MouseButtons * buttons, int * x, int * y)",            \
     bool(uint*, int*, int*))                                                                 \
  OP(GetJoystickState, "bool ::GetJoystickState(int device, ovrin::gui::Joystick joystick)",  \
     bool(int, Joystick*))                                                                    \
  OP(GetKeyState, "bool ::GetKeyState(ovrin::gui::Key key)", bool(uint))                      \
  OP(SetIcon, "bool ::SetIcon(ovrin::gui::Window window, ovrin::gfx::BitmapResource icon)",   \
     bool(Window*, gfx::BitmapResource*))

// One typed slot per operation, called on the interface class:
// interface_Wait.OfClass(guiApp->interfaceDriver).
#define OVRIN_DECLARE_INTERFACE_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> interface_##name;
OVRIN_INTERFACE_OPERATIONS(OVRIN_DECLARE_INTERFACE_SLOT)
#undef OVRIN_DECLARE_INTERFACE_SLOT

constexpr int interfaceOperationCount = 39;

// The bodies an interface fills, one typed pointer per operation, all null:
//
//   InterfaceBodies bodies;
//   bodies.Wait = Win32Wait;  // void Win32Wait(); another signature does not compile
//   RegisterInterface(module, "ovrin::gui::drivers::Win32Interface", "Win32", bodies);
//
// A body left null keeps the inherited one (the runtime's default at first).
OVRIN_SLOT_BODIES(InterfaceBodies, OVRIN_INTERFACE_OPERATIONS)

// Registers an interface class derived from Interface, fills its bodies and
// sets its name (a literal: not copied). Null on a redefinition.
com::Class* RegisterInterface(com::Module* module, const char* className, const char* name,
                              const InterfaceBodies& bodies);

// A joystick's axes and its buttons, bit n for button n pressed.
struct Joystick {
  int x, y, z;
  int rx, ry, rz;
  uint buttons;
};

extern com::Class* class_Interface;

// The class data of Interface, one copy in every interface class.
struct InterfaceData {
  static constexpr com::Class* const* declaredBy = &class_Interface;

  const char* name;  // not copied: interfaces set it from a literal
};

// The period of an interface's periodic wake-up for SetTimerResolution: the
// exact product of the seconds and 1000, truncated to whole milliseconds, so
// that 0.015 (stored just below it) gives 14 and 0.0155 gives 15. The
// product is formed in integers, as a double product would round 14.99...
// up to 15. 0 for a period that is not positive.
uint TimerPeriodMilliseconds(double seconds);

// The interface part of a class's data; null for a class that is not an
// interface.
inline InterfaceData* GetInterfaceData(com::Class* interfaceClass) {
  return com::ClassData<InterfaceData>(interfaceClass);
}

// Draws a label with its hot-key letter underlined: the text up to a TAB at
// (x, y), and what follows the TAB right-aligned on the surface as an
// accelerator. A disabled label is drawn in the skin's disabled colours with
// an embossed copy (in text mode without it). The letter marked is the
// first word start matching the key's letter, else its first occurrence;
// a key whose character the label lacks marks nothing. Null text draws nothing.
void DrawHotKeyText(gfx::Surface* surface, int x, int y, const char* text, uint hotKey);
void DrawHotKeyTextDisabled(gfx::Surface* surface, int x, int y, const char* text, uint hotKey,
                            bool disabled);

}  // namespace ovrin::gui
