// One 2D scene (lines, rectangles, areas, a blit, a stretched bitmap, text)
// drawn through every window driver by name and compared pixel by pixel
// with the software driver's drawing of it on a memory display.
//
// A driver joins with one line in `drivers` below: its name, whether its
// displays need a window, the largest channel difference allowed, and
// whether its text comes from Windows' fonts rather than the font engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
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

// Drawn and grabbed under the render lock, where every driver has its
// frame at hand (OpenGL's context current, DirectDraw's surface locked).
bool DrawThrough(const DriverCase& driver, Frame* frame, std::string* failure) {
  HWND window = nullptr;
  if (driver.needsWindow) {
    window = MakeWindow(30, 40, sceneWidth, sceneHeight);
  }
  auto* system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
  oInstance_IncRef(system);
  auto* display = static_cast<Display*>(oInstance_New(class_Display));
  oInstance_IncRef(display);
  Bitmap* pattern = NewPattern();
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  drivers::Font* font = nullptr;
  bool drawn = false;
  if (!system->Create(driver.name, nullptr, false))
    *failure = "no display system";
  else if (!display->Create(system, window) || !display->Resize(sceneWidth, sceneHeight))
    *failure = "no display";
  else if (!MakeDeviceDependent(system, pattern))
    *failure = "the pattern is not made device-dependent";
  else if (!(font = DisplaySystem::LoadFont(system, OVRIN_DEJAVU_FONT ",Tahoma", 12, 0)))
    *failure = "no font";
  else if (display->Lock(true)) {
    Surface* s = display->GetSurface(0, 0, nullptr);
    if (s) DrawScene(s, pattern, font, &frame->textBox);
    oInstance_DecRef(s);
    drawn = s && display->Grab(grab, 0, 0, sceneWidth, sceneHeight) &&
            GetDepthBits(grab->pixelFormat) >= 24;
    if (!drawn) *failure = "no grab";
  }
  display->Unlock();
  for (int y = 0; drawn && y < sceneHeight; y++)
    for (int x = 0; x < sceneWidth; x++)
      frame->pixels.push_back(reinterpret_cast<const uint*>(grab->picture)[y * grab->stride + x] &
                              0xFFFFFF);
  if (font) DisplaySystem::UnloadFont(system, font);
  oInstance_DecRef(grab);
  oInstance_DecRef(pattern);
  oInstance_DecRef(display);
  oInstance_DecRef(system);
  if (window) DestroyWindow(window);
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

}  // namespace
