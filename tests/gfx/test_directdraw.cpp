// The DirectDraw driver on Wine's DirectDraw: the software driver draws into
// a locked system-memory surface, Update blits it onto the primary surface
// at the window's place, and the pixels are read back from the window and
// through the driver's GrabScreen; Windows text on the surface's context;
// windows that go and sizes no surface can have.
#include <gtest/gtest.h>

#include "gfx/drivers/DirectDrawDisplayDriver.h"

#include <algorithm>
#include <string>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "sys/System.h"
#include "tests/support/test_gdi_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using namespace ovrin::test;
using ovrin::gfx::drivers::DDrawDisplay;

namespace {

constexpr ColorAlpha red{0xFFFF0000}, green{0xFF00FF00}, blue{0xFF0000FF}, white{0xFFFFFFFF},
    black{0xFF000000};
// The window stands away from the screen's origin, so a frame blitted without the window's offset
// misses the pixels being checked: frame pixel (4, 4) is read at screen (64, 74).
constexpr int windowX = 60, windowY = 70;


// SetUp makes only the display system. A test that needs a window calls Open itself, once, because
// Open overwrites window and display without releasing earlier ones.
class DirectDrawTest : public ::testing::Test {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HWND window = nullptr;

  void SetUp() override {
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    ASSERT_TRUE(system->Create("DirectDraw", nullptr, false)) << TakeLog();
  }

  void TearDown() override {
    // The display goes before the system and the window it was created on. Tests that destroy the
    // window themselves set the member to null, so it isn't destroyed twice.
    if (display) oInstance_DecRef(display);
    oInstance_DecRef(system);
    if (window) DestroyWindow(window);
    TakeLog();
  }

  bool Open(int width, int height) {
    window = MakeWindow(windowX, windowY, width, height, WS_EX_TOPMOST);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    // Both objects are already in members here, so a false return still leaves them to TearDown.
    if (!display->Create(system, window) || !display->Resize(width, height)) return false;
    display->Position(windowX, windowY);
    return true;
  }

  // Holds a record only after a successful Create; a refused one leaves driverData null.
  DDrawDisplay* Record() const { return static_cast<DDrawDisplay*>(display->driverData); }

  // 0xRRGGBB of the primary surface at a screen position: what DirectDraw
  // shows, which Wine composes outside the window's GDI pixels.
  uint ScreenPixel(int x, int y) const {
    DDSURFACEDESC desc{};
    // DirectDraw refuses a descriptor whose dwSize doesn't state its own size.
    desc.dwSize = sizeof desc;
    IDirectDrawSurface* primary = Record()->primary;
    if (FAILED(primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
      return 0xDEAD;
    // 0xDEAD marks a failed lock and 0xBAD a depth other than 32 bits, so a failed comparison
    // tells the two apart.
    uint pixel = 0xBAD;
    // lPitch counts bytes, so it is divided by 4 to step in 32-bit pixels: with a pitch of 5120 a
    // row is 1280 pixels, and (64, 74) is element 74 * 1280 + 64 = 94784.
    if (desc.ddpfPixelFormat.dwRGBBitCount == 32)
      pixel = static_cast<const uint*>(desc.lpSurface)[y * (desc.lPitch / 4) + x];
    primary->Unlock(desc.lpSurface);
    return Rgb(pixel);
  }

  // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  // Update has to come before Unlock, while the frame's pixels are still held.
  void DrawShapes() {
    ASSERT_TRUE(display->Lock(true));
    Surface* s = display->GetSurface(0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    DrawShapeScene(s);
    oInstance_DecRef(s);
    display->Update(nullptr);
    display->Unlock();
    PumpMessages();
  }
};

TEST_F(DirectDrawTest, FramesDrawnInSystemMemoryReachTheWindow) {
  ASSERT_TRUE(Open(64, 48)) << TakeLog();
  EXPECT_EQ(display->GetPixelFormat(), pixelFormat888);
  DrawShapes();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(Record()->bitmap->picture, nullptr);  // unlocked outside the render lock
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(grab, 0, 0, 64, 48));
  for (const ScenePoint& p : shapeScenePoints) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
    // Unlike lPitch, stride counts pixels, so it indexes the uint array undivided.
    EXPECT_EQ(Rgb(reinterpret_cast<const uint*>(grab->picture)[p.y * grab->stride + p.x]), p.rgb);
    EXPECT_EQ(ScreenPixel(windowX + p.x, windowY + p.y), p.rgb);
  }
  oInstance_DecRef(grab);
  // Pixels read through a surface are the frame's, not a made-up 0.
  ASSERT_TRUE(display->Lock(true));
  // Nothing is drawn under this second lock, so the colours must have survived the unlock and
  // relock.
  Surface* s = display->GetSurface(0, 0, nullptr);
  EXPECT_EQ(Rgb(s->GetPixel(4, 4).value), 0xFF0000u);
  EXPECT_EQ(Rgb(s->GetPixel(0, 30).value), 0x00FF00u);
  oInstance_DecRef(s);
  display->Unlock();
}

TEST_F(DirectDrawTest, WindowsTextLandsOnTheSurfaceInsideItsExtent) {
  ASSERT_TRUE(Open(120, 40)) << TakeLog();
  drivers::Font* font = DisplaySystem::LoadFont(system, "Tahoma", 12, 0);
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(display->Lock(true));
  Surface* s = display->GetSurface(0, 0, nullptr);
  // On a frame cleared to black, a pixel with any colour left is ink.
  s->SetBackground(black);
  s->Clear(colorBuffer);
  s->TextFont(font);
  s->SetForeground(white);
  s->WriteText(10, 8, "Hello", 5);
  int width = 0, height = 0;
  s->TextExtent("Hello", 5, &width, &height);
  const Bitmap* frame = Record()->bitmap;
  ASSERT_NE(frame->picture, nullptr);  // the render lock has its pixels back
  // The box starts inside out, so the first inked pixel sets all four sides. With no ink it stays
  // {120, 40, -1, -1}, which passes the four bounds below but fails the width check, as -1 - 120
  // is not above width / 2.
  sys::Box inked{frame->width, frame->height, -1, -1};
  for (int y = 0; y < frame->height; y++)
    for (int x = 0; x < frame->width; x++)
      if (Rgb(reinterpret_cast<const uint*>(frame->picture)[y * frame->stride + x])) {
        inked = {std::min(inked.left, x), std::min(inked.top, y), std::max(inked.right, x),
                 std::max(inked.bottom, y)};
      }
  EXPECT_GE(inked.left, 10);
  EXPECT_GE(inked.top, 8);
  EXPECT_LE(inked.right, 10 + width);
  EXPECT_LE(inked.bottom, 8 + height);
  EXPECT_GT(inked.right - inked.left, width / 2);
  int a = 0, space = 0, both = 0;
  s->TextExtent("A", 1, &a, &height);
  s->TextExtent(" ", 1, &space, &height);
  // The length rules, not the NUL: the two positions from the NUL on measure as one space each,
  // the B included. If A were 8 wide and a space 3, the result would be 14.
  s->TextExtent("A\0B", 3, &both, &height);
  EXPECT_EQ(both, a + 2 * space);
  oInstance_DecRef(s);
  display->Unlock();
  DisplaySystem::UnloadFont(system, font);
}

TEST_F(DirectDrawTest, SurfaceFormatsByDepthAndGreenMask) {
  // At 16 bits only the green mask tells the formats apart: 0x3E0 is five bits wide, 0x7E0 six.
  // The last row's format is not compared, as 24 bits must be refused.
  const struct {
    DWORD bits, greenMask;
    bool known;
    PixelFormat format;
  } cases[] = {{8, 0, true, pixelFormat8},         {15, 0x3E0, true, pixelFormat555},
               {16, 0x3E0, true, pixelFormat555},  {16, 0x7E0, true, pixelFormat565},
               {32, 0xFF00, true, pixelFormat888}, {24, 0xFF00, false, pixelFormat888}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    DDPIXELFORMAT format{};
    format.dwRGBBitCount = c.bits;
    format.dwGBitMask = c.greenMask;
    // No row expects pixelFormat4, so a result left unwritten fails the comparison.
    PixelFormat result = pixelFormat4;
    EXPECT_EQ(drivers::PixelFormatOfSurface(format, &result), c.known);
    if (c.known) {
      EXPECT_EQ(result, c.format);
    }
  }
}

TEST_F(DirectDrawTest, AWindowClosedBeforeTheDisplayIsRefusedAndLogged) {
  // Destroying the window at once leaves a handle that is not null but names no window, so the
  // refusal has to come from DirectDraw.
  window = CreateWindowExA(0, "static", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  DestroyWindow(window);
  display = static_cast<Display*>(oInstance_New(class_Display));
  oInstance_IncRef(display);
  EXPECT_FALSE(display->Create(system, window));
  window = nullptr;
  EXPECT_NE(TakeLog().find("cooperative level"), std::string::npos);
  EXPECT_EQ(display->driverData, nullptr);
}

TEST_F(DirectDrawTest, AWindowClosedUnderTheDisplayDrawsAndPresentsWithoutCrashing) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  DestroyWindow(window);
  window = nullptr;
  DrawShapes();
  // The result is ignored because either answer will do without a window. DrawShapes still
  // requires the lock and the surface to succeed before and after it.
  display->Resize(40, 40);
  DrawShapes();
  TakeLog();
}

TEST_F(DirectDrawTest, ASizeNoSurfaceCanHaveFailsAndDrawsNothing) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  // At 32 bits a pixel this would take 2^40 * 4 bytes, or 4 TiB.
  EXPECT_FALSE(display->Resize(1 << 20, 1 << 20));
  EXPECT_NE(TakeLog().find("no surface"), std::string::npos);
  // The failed Resize leaves the display lockable but without pixels. A surface may be given or
  // not; if it is, drawing on it must cope with the null picture.
  ASSERT_TRUE(display->Lock(true));
  EXPECT_EQ(Record()->bitmap->picture, nullptr);
  Surface* s = display->GetSurface(0, 0, nullptr);
  if (s) {
    s->SetBackground(red);
    s->Area(0, 0, 100, 100);
    oInstance_DecRef(s);
  }
  display->Unlock();
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  EXPECT_FALSE(display->Grab(grab, 0, 0, 8, 8));
  oInstance_DecRef(grab);
  // A usable size brings the display back after the failure, down to pixels on the screen.
  EXPECT_TRUE(display->Resize(32, 32));
  DrawShapes();
  EXPECT_EQ(ScreenPixel(windowX + 4, windowY + 4), 0xFF0000u);
}

}  // namespace
