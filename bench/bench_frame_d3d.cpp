// One frame of the demonstration's scene through the drivers "Direct3D" and
// "Direct3D8", with "OpenGL" as the peer, all through the runtime's 3D
// drawing walk in one run: 125 lit spheres of 25 x 25 in a 5 x 5 x 5 grid,
// two lights, a 400 x 400 window. The three alternate in rounds and the
// medians are compared.
#include <cstdio>
#include <vector>

// Before windows.h, whose macros would rename three of its functions.
#include "sys/System.h"

#include <windows.h>

#include "bench/support.h"
#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/Display3D.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/meshes/Sphere.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using gfx3D::Object;
using ovrin::bench::Median;
using ovrin::bench::Seconds;

namespace {

constexpr int side = 400;
constexpr int framesPerRound = 20;
constexpr int rounds = 7;
constexpr float grid[5] = {-1, -0.5f, 0, 0.5f, 1};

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
           display->Resize(side, side) && Build();
  }

  // With `covered`, the pixels the spheres cover, read back before the
  // frame is presented.
  void Frame(int* covered = nullptr) {
    display->Lock(true);
    Surface* surface = display->GetSurface(0, 0, nullptr);
    surface->SetBackground({0});
    surface->Clear(colorAndDepth);
    camera->Update();
    SetCamera(display, surface, camera);
    SetLight(display, 0, &light0);
    SetLight(display, 1, &carrier->light);
    DrawObject(display, scene);
    SetCamera(display, surface, nullptr);
    oInstance_DecRef(surface);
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
    for (Object* object : {scene, model, carrier})
      if (object) oInstance_DecRef(object);
    if (camera) oInstance_DecRef(camera);
    oInstance_DecRef(display);
    oInstance_DecRef(system);
    DestroyWindow(window);
  }

  const char* name;
  std::vector<double> times;
  int covered = 0;

 private:
  bool Build() {
    model = gfx3D::NewObject();
    system->Lock();
    const bool built = gfx3D::meshes::BuildSphere(model->InitializeMesh(system), 25, 25, system);
    system->Unlock();
    if (!built) return false;
    scene = gfx3D::NewObject();
    for (float x : grid)
      for (float y : grid)
        for (float z : grid) AddSphere(x, y, z);
    gfx3D::Transform transform = scene->transform;
    transform.scaling = {100, 100, 100};
    scene->SetTransform(transform);
    scene->UpdateTransform();
    scene->SetMinMaxRadius(false);
    camera = static_cast<gfx3D::Camera*>(oInstance_New(gfx3D::class_Camera));
    oInstance_IncRef(camera);
    camera->position = {0, 0, -520};
    camera->fov = 0.9250245035569946;
    camera->Setup(side, side, nullptr);
    light0.diffuse = {1, 1, 1};
    light0.orientation = {1, 0, 0, 0};
    light0.multiplier = 0.5f;
    carrier = gfx3D::NewObject();
    carrier->flags.light = 1;
    carrier->light = Light{};
    carrier->light.diffuse = carrier->light.specular = {1, 1, 1};
    carrier->light.lightObject = carrier;
    carrier->light.multiplier = 1;
    carrier->light.direction = {0, 0, -114.28571510314941};
    return true;
  }

  void AddSphere(float x, float y, float z) {
    Object* child = gfx3D::NewObject();  // the scene releases it
    child->flags.ownMesh = 0;
    child->Duplicate(model);
    scene->AddName(child, nullptr);
    gfx3D::Transform transform = child->transform;
    transform.position = {x, y, z};
    transform.scaling = {0.14285715f, 0.14285715f, 0.14285715f};
    child->SetTransform(transform);
    auto* material = static_cast<gfx3D::Material*>(oSystem_New0(sizeof(gfx3D::Material)));
    material->opacity = 1;
    material->diffuse = material->ambient = {(x + 1) / 2, (y + 1) / 2, (z + 1) / 2};
    material->specular = {1, 1, 1};
    material->power = 32;
    child->SetMaterial(material);
    system->AddMaterial(material);
    child->mesh->ApplyTranslucency(child);
  }

  HWND window = nullptr;
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  gfx3D::Camera* camera = nullptr;
  Object* model = nullptr;  // holds the one sphere mesh the grid shares
  Object* scene = nullptr;
  Object* carrier = nullptr;  // of the point light
  Light light0 = {};
};

}  // namespace

int main() {
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  DriverScene scenes[] = {DriverScene("Direct3D"), DriverScene("Direct3D8"), DriverScene("OpenGL")};
  int x = 0;
  for (DriverScene& scene : scenes) {
    if (!scene.Open(x)) {
      printf("bench_frame_d3d: the %s display could not be opened\n", scene.name);
      return 1;
    }
    scene.Frame(&scene.covered);
    x += 20;
  }
  for (int round = 0; round < rounds; round++)
    for (DriverScene& scene : scenes) scene.times.push_back(scene.Round());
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
