// A platform interface for tests: every one of its 39 operations records its
// name, and the operations the event loop depends on answer as the test sets:
//
//   RegisterModule_Interface(module);
//   ovrin::test::RegisterRecordingInterface(module);   // lists display driver "Recording"
//   platform.pendingMessages = 3;                       // ProcessInput dispatches them
//   EXPECT_EQ(platform.Count("Wait"), 1);
//
// ProcessInput dispatches one pending message, or all with processAll, and
// answers whether it dispatched any; Wait runs `onWait` (so that a test can
// end a loop that would otherwise sleep) and never blocks. The pointer is
// where the test or SetMousePosition put it; the shapes and ranges asked
// for are kept in order.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gui/Interface.h"
#include "sys/units.h"

namespace ovrin::test {

struct InterfaceLog {
  std::vector<std::string> calls;
  std::vector<const char*> drivers{"Recording"};
  bool initializeAnswer = true;
  bool screenModeAnswer = true;
  int pendingMessages = 0;
  std::vector<int> dispatched;  // per ProcessInput call
  std::vector<bool> processAll;
  std::vector<double> timerResolutions;
  std::vector<std::string> captions;
  std::function<void()> onWait;
  std::function<void()> onProcessInput;
  int nextHandle = 0x1000;
  int pointerX = 0;
  int pointerY = 0;
  std::vector<int> cursors;          // SystemCursor values
  std::vector<std::string> ranges;   // "left,top,right,bottom", or "free"

  void Clear() { *this = InterfaceLog(); }
  int Count(const std::string& operation) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), operation));
  }
};

inline InterfaceLog platform;

namespace interface_detail {

using namespace ovrin::gui;

template <typename Signature>
struct Recorder;

template <typename R, typename... A>
struct Recorder<R(A...)> {
  template <const char* Name>
  static R Call(A...) {
    platform.calls.push_back(Name);
    if constexpr (std::is_same_v<R, bool>)
      return true;
    else if constexpr (!std::is_void_v<R>)
      return R{};
  }
};

#define OVRIN_RECORDED_OPERATION_NAME(name, declaration, ...) \
  inline constexpr char name##Name[] = #name;
OVRIN_INTERFACE_OPERATIONS(OVRIN_RECORDED_OPERATION_NAME)
#undef OVRIN_RECORDED_OPERATION_NAME

inline bool Initialize() {
  platform.calls.push_back("Initialize");
  return platform.initializeAnswer;
}

inline bool ProcessInput(bool processAll) {
  platform.calls.push_back("ProcessInput");
  platform.processAll.push_back(processAll);
  int count = processAll ? platform.pendingMessages : std::min(platform.pendingMessages, 1);
  platform.pendingMessages -= count;
  platform.dispatched.push_back(count);
  if (platform.onProcessInput) platform.onProcessInput();
  return count > 0;
}

inline void Wait() {
  platform.calls.push_back("Wait");
  if (platform.onWait) platform.onWait();
}

inline const char** GraphicsDrivers(int* numDrivers) {
  *numDrivers = static_cast<int>(platform.drivers.size());
  return platform.drivers.data();
}

inline bool ScreenMode(bool, gfx::Resolution, gfx::PixelFormat, int, bool32*) {
  platform.calls.push_back("ScreenMode");
  return platform.screenModeAnswer;
}

inline void SetTimerResolution(double seconds) {
  platform.calls.push_back("SetTimerResolution");
  platform.timerResolutions.push_back(seconds);
}

inline void SetRootWindowCaption(Window*, const char* name) {
  platform.calls.push_back("SetRootWindowCaption");
  platform.captions.push_back(name ? name : "");
}

inline void* CreateRootWindow(Window*) {
  platform.calls.push_back("CreateRootWindow");
  return reinterpret_cast<void*>(static_cast<intptr_t>(platform.nextHandle++));
}

inline void GetMousePosition(int* x, int* y) {
  platform.calls.push_back("GetMousePosition");
  *x = platform.pointerX;
  *y = platform.pointerY;
}

inline void SetMousePosition(int x, int y) {
  platform.calls.push_back("SetMousePosition");
  platform.pointerX = x;
  platform.pointerY = y;
}

inline void SetMouseCursor(int cursor) {
  platform.calls.push_back("SetMouseCursor");
  platform.cursors.push_back(cursor);
}

inline void SetMouseRange(Window*, const sys::Box* box) {
  platform.calls.push_back("SetMouseRange");
  platform.ranges.push_back(box ? std::to_string(box->left) + "," + std::to_string(box->top) + "," +
                                      std::to_string(box->right) + "," + std::to_string(box->bottom)
                                : "free");
}

}  // namespace interface_detail

// Registers an interface class derived from Interface (registered already or
// later) with every operation filled, and sets its name.
inline com::Class* RegisterRecordingInterface(com::Module* module,
                                              const char* className = "RecordingInterface",
                                              const char* interfaceName = "Recording") {
  using namespace interface_detail;
  InterfaceBodies bodies;
#define OVRIN_RECORD_INTERFACE_OPERATION(name, declaration, ...) \
  bodies.name = &Recorder<__VA_ARGS__>::template Call<name##Name>;
  OVRIN_INTERFACE_OPERATIONS(OVRIN_RECORD_INTERFACE_OPERATION)
#undef OVRIN_RECORD_INTERFACE_OPERATION
  bodies.Initialize = interface_detail::Initialize;
  bodies.ProcessInput = interface_detail::ProcessInput;
  bodies.Wait = interface_detail::Wait;
  bodies.GraphicsDrivers = interface_detail::GraphicsDrivers;
  bodies.ScreenMode = interface_detail::ScreenMode;
  bodies.SetTimerResolution = interface_detail::SetTimerResolution;
  bodies.SetRootWindowCaption = interface_detail::SetRootWindowCaption;
  bodies.CreateRootWindow = interface_detail::CreateRootWindow;
  bodies.GetMousePosition = interface_detail::GetMousePosition;
  bodies.SetMousePosition = interface_detail::SetMousePosition;
  bodies.SetMouseCursor = interface_detail::SetMouseCursor;
  bodies.SetMouseRange = interface_detail::SetMouseRange;
  return RegisterInterface(module, className, interfaceName, bodies);
}

}  // namespace ovrin::test
