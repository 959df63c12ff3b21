// One 2D scene (lines, rectangles, areas, a blit, a stretched bitmap, text)
// drawn through every window driver by name and compared pixel by pixel
// with the software driver's drawing of it on a memory display; and one lit
// 3D scene drawn through the 3D drawing walk by every driver that draws
// meshes and compared with OpenGL's drawing of it.
//
// A driver joins with one line in `drivers` (2D) or `drivers3D` below: its
// name, whether its displays need a window, the largest channel difference
// allowed, and what it does differently by design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx/Surface.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "gfx3D/meshes/Sphere.h"
#include "tests/support/test_gdi_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using namespace ovrin::test;

namespace {

constexpr int sceneWidth = 96, sceneHeight = 72;
constexpr int textX = 4, textY = 46;
constexpr sys::Box stretchBox{68, 20, 83, 35};
const char* const text = "Ab";

struct DriverCase {
  const char* name;
  bool needsWindow;
  int tolerance;  // the largest difference allowed in any one channel
  // Windows rasterises this driver's text with its own fonts, not the font
  // engine's glyphs: only the place of the ink is compared there.
  bool windowsText;
  // Its textures are sampled with linear filtering, so a stretched bitmap
  // blends neighbouring pixels: only the stretched pixels amid a uniform
  // neighbourhood, where blending changes nothing, are compared.
  bool filtersStretch;
};

const DriverCase drivers[] = {
    {"LFB", false, 0, false, false},
    // Both draw everything but text with the software driver itself.
    {"GDI", true, 0, true, false},
    {"DirectDraw", true, 0, true, false},
    // Its glyphs are blended by the blending unit, which rounds by one
    // where the software driver truncates.
    {"OpenGL", true, 1, false, true},
    {"Direct3D8", true, 1, false, true},  // as OpenGL: blended glyphs, filtered stretch
    {"Direct3D", true, 1, false, true},
};

// 8 x 8 pixels: four coloured quadrants and a white diagonal.
Bitmap* NewPattern() {
  Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  if (!bitmap->Allocate(nullptr, 8, 8, 0, pixelFormat888, false)) return bitmap;
  auto* pixels = reinterpret_cast<uint*>(bitmap->picture);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const uint quadrant = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
      const uint colors[4] = {0xFFFF8000, 0xFF0080FF, 0xFF80FF00, 0xFFFF00FF};
      pixels[y * bitmap->stride + x] = x == y ? 0xFFFFFFFF : colors[quadrant];
    }
  return bitmap;
}

// The scene's pixels, 0xRRGGBB row by row, and the box its text covers.
struct Frame {
  std::vector<uint> pixels;
  sys::Box textBox;
  uint At(int x, int y) const { return pixels[size_t(y) * sceneWidth + x]; }
};

void DrawScene(Surface* s, Bitmap* pattern, drivers::Font* font, sys::Box* textBox) {
  s->SetBackground(ColorAlpha{0xFF202020});
  s->Clear(colorBuffer);
  s->SetBackground(ColorAlpha{0xFFFF0000});
  s->Area(4, 4, 27, 19);
  s->SetForeground(ColorAlpha{0xFFFFFFFF});
  s->Rectangle(32, 4, 59, 19);
  s->SetForeground(ColorAlpha{0xFF00FF00});
  s->DrawLine(2, 28, 61, 28);
  s->SetForeground(ColorAlpha{0xFFFFFF00});
  s->DrawLine(10, 24, 10, 40);
  s->Blit(pattern, 68, 4, 0, 0, 8, 8);
  s->Stretch(pattern, stretchBox.left, stretchBox.top, 0, 0, 16, 16, 8, 8);
  s->TextFont(font);
  s->SetForeground(ColorAlpha{0xFFFFFFFF});
  s->WriteText(textX, textY, text, 2);
  int width = 0, height = 0;
  s->TextExtent(text, 2, &width, &height);
  *textBox = {textX, textY, textX + width - 1, textY + height - 1};
}

// Under the display system's lock, where a driver such as OpenGL has the
// context its textures go into.
bool MakeDeviceDependent(DisplaySystem* system, Bitmap* bitmap) {
  if (!system->Lock()) return false;
  const bool made = bitmap->MakeDD(system);
  system->Unlock();
  return made;
}

// A driver's display system and display of the scene's size, in a window
// of its own where the driver needs one.
class DriverDisplay {
 public:
  DriverDisplay(const char* driverName, bool needsWindow) {
    if (needsWindow) window = MakeWindow(30, 40, sceneWidth, sceneHeight);
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    opened = system->Create(driverName, nullptr, false) && display->Create(system, window) &&
             display->Resize(sceneWidth, sceneHeight);
  }
  ~DriverDisplay() {
    oInstance_DecRef(display);
    oInstance_DecRef(system);
    if (window) DestroyWindow(window);
  }

  // Read back through the driver's GrabScreen, under the render lock.
  bool Grab(std::vector<uint>* pixels) {
    Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
    const bool grabbed = display->Grab(grab, 0, 0, sceneWidth, sceneHeight) &&
                         GetDepthBits(grab->pixelFormat) >= 24;
    for (int y = 0; grabbed && y < sceneHeight; y++)
      for (int x = 0; x < sceneWidth; x++)
        pixels->push_back(reinterpret_cast<const uint*>(grab->picture)[y * grab->stride + x] &
                          0xFFFFFF);
    oInstance_DecRef(grab);
    return grabbed;
  }

  HWND window = nullptr;
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  bool opened = false;
};

// Drawn and grabbed under the render lock, where every driver has its
// frame at hand (OpenGL's context current, DirectDraw's surface locked).
bool DrawThrough(const DriverCase& driver, Frame* frame, std::string* failure) {
  DriverDisplay target(driver.name, driver.needsWindow);
  DisplaySystem* system = target.system;
  Display* display = target.display;
  Bitmap* pattern = NewPattern();
  drivers::Font* font = nullptr;
  bool drawn = false;
  if (!target.opened)
    *failure = "no display";
  else if (!MakeDeviceDependent(system, pattern))
    *failure = "the pattern is not made device-dependent";
  else if (!(font = DisplaySystem::LoadFont(system, OVRIN_DEJAVU_FONT ",Tahoma", 12, 0)))
    *failure = "no font";
  else if (display->Lock(true)) {
    Surface* s = display->GetSurface(0, 0, nullptr);
    if (s) DrawScene(s, pattern, font, &frame->textBox);
    oInstance_DecRef(s);
    drawn = s && target.Grab(&frame->pixels);
    if (!drawn) *failure = "no grab";
  }
  display->Unlock();
  if (font) DisplaySystem::UnloadFont(system, font);
  oInstance_DecRef(pattern);
  return drawn;
}

const Frame& Reference() {
  static Frame frame;
  static bool drawn = false;
  std::string failure;
  if (!drawn) drawn = DrawThrough(drivers[0], &frame, &failure);
  return frame;
}

int ChannelDifference(uint a, uint b) {
  int largest = 0;
  for (int shift = 0; shift < 24; shift += 8)
    largest = std::max(largest, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
  return largest;
}

bool Inside(const sys::Box& box, int x, int y, int margin) {
  return x >= box.left - margin && x <= box.right + margin && y >= box.top - margin &&
         y <= box.bottom + margin;
}

bool UniformAround(const Frame& frame, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; dy++)
    for (int dx = -radius; dx <= radius; dx++) {
      const int nx = std::clamp(x + dx, 0, sceneWidth - 1);
      const int ny = std::clamp(y + dy, 0, sceneHeight - 1);
      if (frame.At(nx, ny) != frame.At(x, y)) return false;
    }
  return true;
}

class CrossDriverTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(CrossDriverTest, SceneMatchesTheSoftwareDriver) {
  const DriverCase& driver = GetParam();
  if (!GetDisplayDriver(driver.name)) GTEST_SKIP() << driver.name << " is not registered";
  const Frame& reference = Reference();
  ASSERT_EQ(reference.pixels.size(), size_t(sceneWidth * sceneHeight));
  Frame frame;
  std::string failure;
  ASSERT_TRUE(DrawThrough(driver, &frame, &failure)) << driver.name << ": " << failure;
  // Windows text may be wider or taller than the font engine's: its ink is
  // allowed a few pixels around the reference text box, and nowhere else.
  const int textMargin = 4;
  int mismatches = 0;
  int textInk = 0;
  int stretchCompared = 0;
  for (int y = 0; y < sceneHeight; y++)
    for (int x = 0; x < sceneWidth; x++) {
      const uint want = reference.At(x, y), got = frame.At(x, y);
      if (driver.windowsText && Inside(reference.textBox, x, y, textMargin)) {
        textInk += got != 0x202020;
        continue;
      }
      // Two stretched pixels per source pixel: a radius of two reaches
      // every source pixel the filter blends in.
      if (driver.filtersStretch && Inside(stretchBox, x, y, 0) &&
          !UniformAround(reference, x, y, 2))
        continue;
      stretchCompared += Inside(stretchBox, x, y, 0);
      if (ChannelDifference(want, got) > driver.tolerance && mismatches++ < 10)
        ADD_FAILURE() << driver.name << " at " << x << "," << y << ": " << std::hex << got
                      << " where the software driver has " << want;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(stretchCompared, 16) << "the stretched bitmap went uncompared";
  if (driver.windowsText) {
    EXPECT_GT(textInk, 10) << "no text drawn";
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CrossDriverTest, ::testing::ValuesIn(drivers),
                         [](const ::testing::TestParamInfo<DriverCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- The lit 3D scene ----

// Three spheres of radius 12 side by side at z = 0, seen by a camera at
// (0, 0, -200) looking along +z and lit by one white directional light
// shining along the view: each sphere's centre faces the light and shows
// its material's diffuse colour. Only a directional light: the Direct3D
// drivers light a point light as a directional one, where OpenGL places it.
constexpr uint background3D = 0x203040;
constexpr double sphereRadius = 12;
constexpr double cameraDistance = 200;
struct SphereCase {
  const char* material;
  double x;
  ColorRGB diffuse;
};
const SphereCase spheres[] = {
    {"left", -30, {1, 0.25f, 0.25f}},
    {"middle", 0, {0.25f, 1, 0.5f}},
    {"right", 30, {0.5f, 0.25f, 1}},
};

struct Driver3DCase {
  const char* name;
  int tolerance;  // the largest difference allowed in any one channel
};

// The reference is OpenGL's drawing. The software driver ("LFB") fills no
// camera, light or primitive operation, so it draws no meshes, and GDI and
// DirectDraw take those operations from it: none of the three is here.
const Driver3DCase drivers3D[] = {
    // Both light each vertex in fixed function as OpenGL does; the colour
    // interpolated across each triangle rounds differently by a few steps.
    {"Direct3D8", 4},
    {"Direct3D", 4},
};

struct Scene3D {
  gfx3D::Camera* camera = nullptr;
  gfx3D::Object* model = nullptr;  // holds the one sphere mesh the spheres share
  gfx3D::Object* group = nullptr;

  ~Scene3D() {
    if (group) oInstance_DecRef(group);
    if (model) oInstance_DecRef(model);
    if (camera) oInstance_DecRef(camera);
  }

  void MakeCamera() {
    camera = static_cast<gfx3D::Camera*>(oInstance_New(gfx3D::class_Camera));
    oInstance_IncRef(camera);
    camera->position = {0, 0, -cameraDistance};
    camera->fov = 0.5;  // radians: each sphere about 11 pixels in radius
    camera->Setup(sceneWidth, sceneHeight, nullptr);
    camera->Update();
  }

  bool Build(DisplaySystem* system) {
    MakeCamera();
    model = gfx3D::NewObject();
    if (!system->Lock()) return false;
    const bool built = gfx3D::meshes::BuildSphere(model->InitializeMesh(system), 25, 25, system);
    system->Unlock();
    group = gfx3D::NewObject();
    for (const SphereCase& sphere : spheres) AddSphere(system, sphere);
    group->UpdateTransform();
    group->SetMinMaxRadius(false);
    return built;
  }

  void AddSphere(DisplaySystem* system, const SphereCase& sphere) {
    gfx3D::Object* child = gfx3D::NewObject();  // the group releases it
    child->flags.ownMesh = 0;
    child->Duplicate(model);
    group->AddName(child, nullptr);
    gfx3D::Transform transform = child->transform;
    transform.position = {sphere.x, 0, 0};
    transform.scaling = {sphereRadius, sphereRadius, sphereRadius};
    child->SetTransform(transform);
    gfx3D::Material* material = system->AddNamedMaterial(sphere.material);
    material->opacity = 1;
    material->diffuse = sphere.diffuse;
    material->power = 1;
    child->SetMaterial(material);
  }

  void Draw(Display* display, Surface* surface) {
    surface->SetBackground(ColorAlpha{0xFF000000 | background3D});
    surface->Clear(colorAndDepth);
    Light light = {};
    light.diffuse = {1, 1, 1};
    light.orientation = {1, 0, 0, 0};
    light.multiplier = 1;
    SetCamera(display, surface, camera);
    SetLight(display, 0, &light);
    DrawObject(display, group);
    SetCamera(display, surface, nullptr);
  }

  // Where a sphere's centre lands on the display, and its radius there.
  int CentreX(const SphereCase& sphere) const {
    return int(std::lround(sceneWidth / 2 + camera->focalX * sphere.x / cameraDistance));
  }
  double RadiusOnScreen() const { return camera->focalX * sphereRadius / cameraDistance; }
};

bool Draw3DThrough(const char* driverName, std::vector<uint>* pixels, std::string* failure) {
  DriverDisplay target(driverName, true);
  Scene3D scene;
  bool drawn = false;
  if (!target.opened)
    *failure = "no display";
  else if (!scene.Build(target.system))
    *failure = "no sphere mesh";
  else if (target.display->Lock(true)) {
    Surface* s = target.display->GetSurface(0, 0, nullptr);
    if (s) scene.Draw(target.display, s);
    oInstance_DecRef(s);
    drawn = s && target.Grab(pixels);
    if (!drawn) *failure = "no grab";
  }
  target.display->Unlock();
  return drawn;
}

// Seen through its projected centre, a sphere shows the point that faces
// the camera, lit at the angle between the view ray and the light.
uint Expected(const SphereCase& sphere) {
  const double lit = cameraDistance / std::hypot(cameraDistance, sphere.x);
  auto channel = [lit](float value) { return uint(std::lround(value * lit * 255)); };
  return channel(sphere.diffuse.r) << 16 | channel(sphere.diffuse.g) << 8 |
         channel(sphere.diffuse.b);
}

// A sphere's silhouette: a pixel with both background and sphere within one
// pixel of it in the reference. Multisampling blends such pixels with the
// background by its coverage, which differs with each driver's sample count
// and pattern, so they are left out of the comparison.
bool OnAnEdge(const std::vector<uint>& reference, int x, int y) {
  bool background = false, sphere = false;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const int nx = std::clamp(x + dx, 0, sceneWidth - 1);
      const int ny = std::clamp(y + dy, 0, sceneHeight - 1);
      (reference[size_t(ny) * sceneWidth + nx] == background3D ? background : sphere) = true;
    }
  return background && sphere;
}

const std::vector<uint>& Reference3D() {
  static std::vector<uint> pixels;
  static bool drawn = false;
  std::string failure;
  if (!drawn && GetDisplayDriver("OpenGL")) drawn = Draw3DThrough("OpenGL", &pixels, &failure);
  return pixels;
}

// The reference itself against what the scene must show: each centre the
// material's diffuse colour, the corners the background, and the spheres
// where the projection puts them.
TEST(CrossDriver3DReference, OpenGLShowsTheMaterialsWhereTheSpheresAre) {
  if (!GetDisplayDriver("OpenGL")) GTEST_SKIP() << "OpenGL is not registered";
  const std::vector<uint>& reference = Reference3D();
  ASSERT_EQ(reference.size(), size_t(sceneWidth * sceneHeight));
  Scene3D scene;
  scene.MakeCamera();
  const auto at = [&](int x, int y) { return reference[size_t(y) * sceneWidth + x]; };
  const int centreY = sceneHeight / 2;
  const int radius = int(scene.RadiusOnScreen());
  ASSERT_GT(radius, 4);
  for (const SphereCase& sphere : spheres) {
    const int x = scene.CentreX(sphere);
    const uint want = Expected(sphere);
    EXPECT_LE(ChannelDifference(at(x, centreY), want), 4)
        << "centre " << x << ": " << std::hex << at(x, centreY) << " for " << want;
    // Just inside and just outside the silhouette, left and right.
    for (int side : {-1, 1}) {
      EXPECT_NE(at(x + side * (radius - 2), centreY), background3D) << "inside at " << x;
      EXPECT_EQ(at(x + side * (radius + 2), centreY), background3D) << "outside at " << x;
    }
  }
  for (int y : {0, sceneHeight - 1})
    for (int x : {0, sceneWidth - 1}) EXPECT_EQ(at(x, y), background3D) << x << "," << y;
}

class CrossDriver3DTest : public ::testing::TestWithParam<Driver3DCase> {};

TEST_P(CrossDriver3DTest, LitSpheresMatchOpenGL) {
  const Driver3DCase& driver = GetParam();
  if (!GetDisplayDriver(driver.name)) GTEST_SKIP() << driver.name << " is not registered";
  if (!GetDisplayDriver("OpenGL")) GTEST_SKIP() << "OpenGL is not registered";
  const std::vector<uint>& reference = Reference3D();
  ASSERT_EQ(reference.size(), size_t(sceneWidth * sceneHeight));
  std::vector<uint> pixels;
  std::string failure;
  ASSERT_TRUE(Draw3DThrough(driver.name, &pixels, &failure)) << driver.name << ": " << failure;
  Scene3D scene;
  scene.MakeCamera();
  const double radius = scene.RadiusOnScreen();
  int mismatches = 0, sphereCompared = 0;
  for (int y = 0; y < sceneHeight; y++)
    for (int x = 0; x < sceneWidth; x++) {
      if (OnAnEdge(reference, x, y)) continue;
      const uint want = reference[size_t(y) * sceneWidth + x];
      const uint got = pixels[size_t(y) * sceneWidth + x];
      sphereCompared += want != background3D;
      if (ChannelDifference(want, got) > driver.tolerance && mismatches++ < 10)
        ADD_FAILURE() << driver.name << " at " << x << "," << y << ": " << std::hex << got
                      << " where OpenGL has " << want;
    }
  EXPECT_EQ(mismatches, 0);
  // At least half of each sphere's disc is compared, not only the background.
  EXPECT_GT(sphereCompared, int(3 * 0.5 * 3.14159 * radius * radius));
}

INSTANTIATE_TEST_SUITE_P(Drivers, CrossDriver3DTest, ::testing::ValuesIn(drivers3D),
                         [](const ::testing::TestParamInfo<Driver3DCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
