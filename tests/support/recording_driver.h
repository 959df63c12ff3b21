// A display driver for tests: every one of its 66 operations records what it
// received, so that a test of the graphics core or the 3D engine can check the
// calls that reach the device without one.
//
//   RegisterModule_Display(module);
//   Class* driver = ovrin::test::RegisterRecordingDriver(module);
//   ... code under test, on a display system of driver "Recording" ...
//   EXPECT_EQ(recording.calls[0].operation, std::string("CreateDisplaySystem"));
//
// Each call keeps its first argument (the display or display system), its
// pointer arguments in order, and its other arguments as numbers in order
// (structs of up to 8 bytes, such as colours and flags, by their bits).
// Operations answer `recording.answer` where they return bool, null where
// they return a pointer, and zero otherwise.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "com/registration.h"
#include "gfx/Display.h"

namespace ovrin::test {

struct RecordedCall {
  std::string operation;
  const void* target;
  std::vector<const void*> pointers;
  std::vector<long long> values;
};

struct RecordingLog {
  std::vector<RecordedCall> calls;
  bool answer = true;

  void Clear() {
    calls.clear();
    answer = true;
  }
};

inline RecordingLog recording;

namespace recording_detail {

using namespace ovrin::gfx;

template <typename T>
void Capture(RecordedCall& call, T value) {
  if constexpr (std::is_pointer_v<T>) {
    call.pointers.push_back(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    call.values.push_back(static_cast<long long>(value));
  } else {
    static_assert(sizeof(T) <= sizeof(long long) && std::is_trivially_copyable_v<T>,
                  "small records travel by their bits");
    long long bits = 0;
    memcpy(&bits, &value, sizeof(T));
    call.values.push_back(bits);
  }
}

template <typename Signature>
struct Recorder;

template <typename R, typename Self, typename... A>
struct Recorder<R(Self, A...)> {
  template <const char* Name>
  static R Call(Self self, A... args) {
    RecordedCall call{Name, self, {}, {}};
    (Capture(call, args), ...);
    recording.calls.push_back(call);
    if constexpr (std::is_same_v<R, bool>)
      return recording.answer;
    else if constexpr (!std::is_void_v<R>)
      return R{};
  }
};

#define OVRIN_RECORDED_NAME(name, declaration, ...) inline constexpr char name##Name[] = #name;
OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_RECORDED_NAME)
#undef OVRIN_RECORDED_NAME

}  // namespace recording_detail

// Every operation filled with its recorder: the base of every test driver,
// which replaces the bodies it implements for real.
inline gfx::DisplayDriverBodies RecordingBodies() {
  using namespace recording_detail;
  gfx::DisplayDriverBodies bodies;
#define OVRIN_RECORD_OPERATION(name, declaration, ...) \
  bodies.name = &Recorder<__VA_ARGS__>::template Call<name##Name>;
  OVRIN_DISPLAY_DRIVER_OPERATIONS(OVRIN_RECORD_OPERATION)
#undef OVRIN_RECORD_OPERATION
  return bodies;
}

// Registers a driver class derived from DisplayDriver (registered already or
// later) with every operation filled, and sets its name.
inline com::Class* RegisterRecordingDriver(com::Module* module,
                                           const char* className = "RecordingDisplayDriver",
                                           const char* driverName = "Recording") {
  return gfx::DeclareDisplayDriver(nullptr, className, driverName, RecordingBodies(), module).cls;
}

}  // namespace ovrin::test
