// One frame of the demonstration's scene through the drivers "Direct3D" and
// "Direct3D8", with "OpenGL" as the peer, all through the runtime's 3D
// drawing walk in one run: its 125 lit spheres of 25 x 25 in a 5 x 5 x 5
// grid, two lights, a 400 x 400 window. The three alternate in rounds and the
// medians are compared.
#include <cstdio>
#include <vector>

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include "bench/frame_scene.h"
#include "bench/support.h"
#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::bench::Median;
using ovrin::bench::Seconds;

namespace {

constexpr int side = 400;
constexpr int framesPerRound = 20;
constexpr int rounds = 7;

// The scene on one driver, in a window of its own.
class DriverScene {
 public:
  explicit DriverScene(const char* driverName) : name(driverName) {}

  bool Open(int x) {
    window = CreateWindowExA(0, "static", nullptr, WS_POPUP | WS_VISIBLE, x, 0, side, side, nullptr,
                             nullptr, nullptr, nullptr);
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    return system->Create(name, nullptr, false) && display->Create(system, window) &&
           display->Resize(side, side) && scene.Build(system, side);
  }

  // With `covered`, the pixels the spheres cover, read back before the
  // frame is presented.
  void Frame(int* covered = nullptr) {
    display->Lock(true);
    scene.Draw(display);
    if (covered) *covered = Covered();
    display->Update(nullptr);
    display->Unlock();
  }

  int Covered() {
    auto* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
    int count = 0;
    if (display->Grab(grab, 0, 0, side, side))
      for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
          count += (reinterpret_cast<const uint*>(grab->picture)[y * grab->stride + x] &
                    0xFFFFFF) != 0;
    grab->Free();
    oInstance_DecRef(grab);
    return count;
  }

  // Milliseconds per frame over one round.
  double Round() {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < framesPerRound; i++) Frame();
    QueryPerformanceCounter(&stop);
    return Seconds(start, stop) * 1000 / framesPerRound;
  }

  void Close() {
    scene.Close();
    oInstance_DecRef(display);
    oInstance_DecRef(system);
    DestroyWindow(window);
  }

  const char* name;
  std::vector<double> times;
  int covered = 0;

 private:
  HWND window = nullptr;
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  bench::FrameScene scene;
};

}  // namespace

int main() {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  demo::RegisterLumidots(app);
  DriverScene scenes[] = {DriverScene("Direct3D"), DriverScene("Direct3D8"), DriverScene("OpenGL")};
  int x = 0;
  for (DriverScene& scene : scenes) {
    bench::Require(scene.Open(x), "the %s display could not be opened", scene.name);
    scene.Frame(&scene.covered);
    bench::Require(scene.covered > 0, "the spheres covered no pixel through %s", scene.name);
    x += 20;
  }
  for (int round = 0; round < rounds; round++)
    for (DriverScene& scene : scenes) scene.times.push_back(scene.Round());
  for (DriverScene& scene : scenes) bench::RequireTime(Median(scene.times), scene.name);
  printf("bench_frame_d3d: 125 spheres of 25x25, two lights, %dx%d window, %d rounds of %d "
         "frames\n",
         side, side, rounds, framesPerRound);
  const double peer = Median(scenes[2].times);
  for (DriverScene& scene : scenes) {
    const double frame = Median(scene.times);
    printf("  %-10s %8.3f ms per frame (%d pixels covered), ratio to OpenGL %.3f\n", scene.name,
           frame, scene.covered, frame / peer);
    scene.Close();
  }
  oInstance_DecRef(app);
  return 0;
}
