// Displays: surfaces clipped to the display, the render lock order, grabs,
// render states forwarded to the driver, and what a display created on
// nothing does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_display_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::uint;
using ovrin::sys::Box;
using ovrin::test::recording;

namespace {

// Plain globals, because the replacement driver functions below are bare functions with no fixture
// to write to. Each holds what the latest driver call saw.
Box surfaceBox;
int systemLocksAtDisplayLock;
int displayLocksAtDisplayLock;

// Stands in the driver's GetSurface slot and copies the box Display computed. It dereferences clip
// unchecked, so Display must pass a box even when its caller gave none.
bool KeepSurfaceBox(Display*, Surface*, int, int, const Box* clip) {
  surfaceBox = *clip;
  return recording.answer;
}

// Records the call itself so that "Lock" still appears in Operations(), then notes how deep both
// locks are at the moment the driver is reached. It succeeds whatever recording.answer says.
bool NoteLockDepths(Display* display) {
  recording.calls.push_back({"Lock", display, {}, {}});
  systemLocksAtDisplayLock = display->displaySystem->lockCount;
  displayLocksAtDisplayLock = display->lockCount;
  return true;
}

class DisplayTest : public ovrin::test::GraphicsCoreFixture {};

TEST_F(DisplayTest, CreateCountsTheDisplayAndTheDestructorUndoesIt) {
  auto* display = static_cast<Display*>(oInstance_New(class_Display));
  // Without a display system Create gives up before anything is counted.
  EXPECT_FALSE(display->Create(nullptr, nullptr));
  EXPECT_EQ(system->numDisplays, 0);
  recording.answer = false;
  int window = 0;
  // A refusal by the driver comes later: the display is already counted and keeps its window, so
  // the destructor has to lower the count and call DestroyDisplay although CreateDisplay answered
  // false.
  EXPECT_FALSE(display->Create(system, &window));
  EXPECT_EQ(system->numDisplays, 1);
  EXPECT_EQ(display->window, &window);
  oInstance_Delete(display);
  EXPECT_EQ(system->numDisplays, 0);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"CreateDisplay", "DestroyDisplay"}));
}

TEST_F(DisplayTest, SurfaceBoxIsTheDisplayAreaSeenFromTheOrigin) {
  // Boxes include their right and bottom edges and are relative to the surface's origin. For a 100
  // by 50 display and origin (10, 20), left is 0 - 10 = -10, top 0 - 20 = -20, right 99 - 10 = 89
  // and bottom 49 - 20 = 29. A caller's clip is given in the same coordinates and intersected with
  // that.
  Override("GetSurface", KeepSurfaceBox);
  Display* display = NewDisplay(100, 50);
  const Box inside = {0, 0, 39, 9};
  const Box outside = {200, 200, 300, 300};
  struct Case {
    int x, y;
    const Box* clip;
    Box expected;
  } cases[] = {
      {10, 20, nullptr, {-10, -20, 89, 29}},
      {0, 0, nullptr, {0, 0, 99, 49}},
      {10, 20, &inside, {0, 0, 39, 9}},
      {-5, -5, nullptr, {5, 5, 104, 54}},
  };
  for (const Case& c : cases) {
    Surface* surface = display->GetSurface(c.x, c.y, c.clip);
    ASSERT_NE(surface, nullptr);
    // The size runs from the origin to the display's far edge, so an origin of -5 gives a width of
    // 105, although the box starts at 5.
    EXPECT_EQ(surface->width, 100 - c.x);
    EXPECT_EQ(surface->height, 50 - c.y);
    EXPECT_EQ(surface->display, display);
    EXPECT_EQ(surface->driver, driver);
    EXPECT_EQ(surface->displaySystem, nullptr);
    EXPECT_EQ(surfaceBox.left, c.expected.left) << c.x;
    EXPECT_EQ(surfaceBox.top, c.expected.top) << c.x;
    EXPECT_EQ(surfaceBox.right, c.expected.right) << c.x;
    EXPECT_EQ(surfaceBox.bottom, c.expected.bottom) << c.x;
    oInstance_DecRef(surface);
  }
  // A clip wholly outside still yields a surface, but with an empty box: left is 200 while right
  // stops at 99.
  Surface* surface = display->GetSurface(0, 0, &outside);
  ASSERT_NE(surface, nullptr);
  EXPECT_GT(surfaceBox.left, surfaceBox.right);
  oInstance_DecRef(surface);
  oInstance_Delete(display);
}

TEST_F(DisplayTest, RefusedSurfaceIsReleasedThroughTheDriver) {
  Display* display = NewDisplay(100, 50);
  recording.answer = false;
  EXPECT_EQ(display->GetSurface(0, 0, nullptr), nullptr);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetSurface", "ReleaseSurface"}));
  // The driver must be handed back the very surface it refused, since the caller gets only null.
  EXPECT_EQ(recording.calls[0].pointers[0], recording.calls[1].pointers[0]);
  oInstance_Delete(display);
}

// The display system's mutex and LockSystem come first, the display's
// mutex and Lock second, and Unlock releases them the other way round.
TEST_F(DisplayTest, RenderLockTakesTheSystemFirstAndReachesTheDriverAtTheOutermostLevel) {
  Override("Lock", NoteLockDepths);
  Display* display = NewDisplay(10, 10);
  EXPECT_TRUE(display->Lock(true));
  EXPECT_TRUE(display->Lock(true));
  // The system's count is raised before the driver's Lock and the display's after it. A second
  // driver call from the nested Lock would have overwritten these with 2 and 1.
  EXPECT_EQ(systemLocksAtDisplayLock, 1);
  EXPECT_EQ(displayLocksAtDisplayLock, 0);
  EXPECT_EQ(display->lockCount, 2);
  EXPECT_EQ(system->lockCount, 2);
  // The inner Unlock only lowers the counts; the driver hears nothing until the outermost one.
  display->Unlock();
  EXPECT_EQ(Operations(), (std::vector<std::string>{"LockSystem", "Lock"}));
  display->Unlock();
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"LockSystem", "Lock", "Unlock", "UnlockSystem"}));
  EXPECT_EQ(display->lockCount, 0);
  EXPECT_EQ(system->lockCount, 0);

  recording.Clear();
  // Without the render lock only the system is locked, and Unlock must know to leave out the
  // display's half.
  EXPECT_TRUE(display->Lock(false));
  display->Unlock();
  EXPECT_EQ(Operations(), (std::vector<std::string>{"LockSystem", "UnlockSystem"}));
  oInstance_Delete(display);
}

TEST_F(DisplayTest, FailedSystemLockSkipsTheDisplayLockButIsUndoneByUnlock) {
  Display* display = NewDisplay(10, 10);
  recording.answer = false;
  EXPECT_FALSE(display->Lock(true));
  EXPECT_EQ(display->lockCount, 0);
  // A false Lock still needs its Unlock: the system's side was entered before the driver refused,
  // while the display's count never rose.
  display->Unlock();
  EXPECT_EQ(Operations(), (std::vector<std::string>{"LockSystem", "UnlockSystem"}));
  EXPECT_EQ(system->lockCount, 0);
  oInstance_Delete(display);
}

TEST_F(DisplayTest, UnboundDisplayLocksNothingAndDrawsNothing) {
  auto* display = static_cast<Display*>(oInstance_New(class_Display));
  EXPECT_FALSE(display->Lock(true));
  display->Unlock();
  EXPECT_FALSE(display->Resize(10, 10));
  EXPECT_EQ(display->GetSurface(0, 0, nullptr), nullptr);
  display->Update(nullptr);
  // Starting at 7 shows that the zeros were written by FontExtent.
  int width = 7, height = 7;
  display->FontExtent(nullptr, "text", 4, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(recording.calls.empty());
  oInstance_Delete(display);

  // Bound to a display system whose driver was never found.
  auto* driverless = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
  // The failed Create leaves a display system that exists but has no driver, so these calls must
  // check for the driver as well as for the system.
  EXPECT_FALSE(driverless->Create("NoSuchDriver", nullptr, false));
  display = static_cast<Display*>(oInstance_New(class_Display));
  EXPECT_FALSE(display->Create(driverless, nullptr));
  EXPECT_FALSE(display->Lock(true));
  display->Unlock();
  display->FontExtent(nullptr, "text", 4, &width, &height);
  oInstance_Delete(display);
  EXPECT_EQ(driverless->numDisplays, 0);
  oInstance_Delete(driverless);
}

TEST_F(DisplayTest, GrabWithoutAreaFreesTheBitmapAndAsksNoDriver) {
  Display* display = NewDisplay(10, 10);
  auto* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  // Gives the bitmap the recording driver, so that freeing it shows up in the calls.
  bitmap->driver = driver;
  struct Case {
    int w, h;
  } refused[] = {{0, 5}, {5, 0}, {-1, 5}};
  for (const Case& c : refused) {
    recording.Clear();
    EXPECT_FALSE(display->Grab(bitmap, 0, 0, c.w, c.h));
    EXPECT_EQ(Operations(), std::vector<std::string>{"FreeBitmap"});
  }
  recording.Clear();
  // With no bitmap there is nothing to free either, so the driver isn't called at all.
  EXPECT_FALSE(display->Grab(nullptr, 0, 0, 5, 5));
  EXPECT_TRUE(recording.calls.empty());
  EXPECT_TRUE(display->Grab(bitmap, 1, 2, 3, 4));
  ASSERT_EQ(Operations(), std::vector<std::string>{"GrabScreen"});
  EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{1, 2, 3, 4}));
  recording.answer = false;
  // Only the call list is emptied, which keeps the false answer just set. A grab the driver
  // refuses must end with the bitmap freed.
  recording.calls.clear();
  EXPECT_FALSE(display->Grab(bitmap, 1, 2, 3, 4));
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GrabScreen", "FreeBitmap"}));
  bitmap->driver = nullptr;
  oInstance_Delete(bitmap);
  oInstance_Delete(display);
}

TEST_F(DisplayTest, RenderStatePropertiesReachTheDriverAndFireWatchers) {
  Display* display = NewDisplay(10, 10);
  struct Case {
    const char* property;
    uint value;
    RenderState state;
  } cases[] = {
      {"fillMode", wireframe, fillMode},   {"depthTest", 1, depthTest},
      {"depthWrite", 1, depthWrite},       {"fogColor", 0x123456, fogColor},
      {"blend", 1, blend},                 {"ambient", 0x808080, ambient},
      {"alphaWrite", 1, alphaWrite},       {"antiAlias", 1, antiAlias},
  };
  for (const Case& c : cases) {
    recording.Clear();
    Property* property = oClass_FindProperty(class_Display, c.property, module);
    ASSERT_NE(property, nullptr) << c.property;
    SetProperty<uint>(property, display, c.value);
    ASSERT_EQ(Operations(), std::vector<std::string>{"SetRenderState"}) << c.property;
    // The driver receives the state's number first and the value second, whichever property was
    // set.
    EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{c.state, c.value}));
  }
  recording.Clear();
  SetProperty<float>(oClass_FindProperty(class_Display, "fogDensity", module), display, 0.5f);
  ASSERT_EQ(recording.calls.size(), 1u);
  // A float travels as its bit pattern, not converted to an integer: 0.5f is 0x3F000000, where a
  // conversion would give 0.
  EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{fogDensity, 0x3F000000}));
  oInstance_Delete(display);
}

TEST_F(DisplayTest, FlagsAndPixelFormatComeFromTheDisplaySystem) {
  Display* display = NewDisplay(10, 10);
  // Set after the display was created, so the getters must read the system's current values and
  // not a copy taken at Create.
  system->pixelFormat = pixelFormat565;
  system->flags.text = 1;
  EXPECT_EQ(display->GetPixelFormat(), pixelFormat565);
  EXPECT_EQ(display->GetFlags().text, 1u);
  // Alpha blending set this way is kept without a driver call, unlike the "blend" property, which
  // sends a render state.
  display->SetAlphaBlend(true);
  EXPECT_TRUE(display->GetAlphaBlend());
  EXPECT_TRUE(recording.calls.empty());
  oInstance_Delete(display);
}

}  // namespace
