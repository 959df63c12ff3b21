// Bitmaps and displays on the software driver, read back pixel by pixel:
// row strides, surfaces that stay inside their bitmap at every edge, the
// greyed and highlight images of icons, grabs, softened block seams and an
// "LFB" display drawn through the display's own surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/bitmaps/imageFile.h"
#include "gfx/drivers/LFBBlitters.h"
#include "gfx/drivers/LFBConverters.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "sys/File.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_display_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::test::Pixels888;
using ovrin::byte;
using ovrin::uint;
using ovrin::uint16;
using ovrin::sys::Box;

namespace {

// A 5 x 3 icon: index 1 is black, index 2 white, 0 the background. Its width
// is not a multiple of 4, so its 8-bit rows are longer than its 32-bit ones.
const byte iconIndices[3][5] = {{0, 1, 0, 2, 0}, {1, 0, 0, 0, 2}, {0, 0, 2, 0, 0}};

// Loads the icon above from any file, as an 8-bit software bitmap.
bool LoadIcon(Bitmap* bitmap, ovrin::sys::File*) {
  // A stride of 0 lets Allocate choose the row length, which for 5 one-byte pixels is 8. The last
  // argument asks for a palette, and the next two lines write into it.
  if (!bitmap->Allocate(nullptr, 5, 3, 0, pixelFormat8, true)) return false;
  bitmap->palette[1] = {0xFF000000};
  bitmap->palette[2] = {0xFFFFFFFF};
  // The rows are copied one at a time because the source rows are 5 bytes long and the bitmap's
  // are 8. One memcpy of 15 bytes would put the start of row 1 into the padding of row 0.
  for (int y = 0; y < 3; y++) memcpy(bitmap->picture + y * bitmap->stride, iconIndices[y], 5);
  return true;
}

// A palette body that has nothing to offer, so a palette obtained for an icon file has to come
// from somewhere other than this function.
ColorAlpha* NoPalette(const char*, const char*) { return nullptr; }

// The null entry ends the list.
const char* iconExtensions[] = {"icon", nullptr};

// Registers the modules that software bitmaps and displays need and owns the bitmaps a test
// creates. A test gets them from NewBitmap or Image888 and leaves deleting them to TearDown.
class SoftwareBitmapTest : public ovrin::test::RuntimeFixture {
 protected:
  ovrin::test::TempFolder folder{"pixels"};
  std::vector<Bitmap*> bitmaps;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // The basic data types come before the module registrations, and those run from the types that
    // others build on up to displays and surfaces.
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_File(module);
    // Bitmaps first: the software driver finds its frame-buffer class by name.
    RegisterModule_Bitmap(module);
    RegisterModule_LFBDisplayDriver(module);
    RegisterModule_LFBBlitters(module);
    RegisterModule_LFBConverters(module);
    RegisterModule_Display(module);
    RegisterModule_DisplaySystem(module);
    RegisterModule_Surface(module);
  }
  void TearDown() override {
    // The bitmaps go first, while their class and the driver behind them are still registered. The
    // modules then leave in the reverse of the order in which SetUp added them.
    for (Bitmap* bitmap : bitmaps) oInstance_Delete(bitmap);
    UnregisterModule_Surface(module);
    UnregisterModule_DisplaySystem(module);
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    UnregisterModule_LFBConverters(module);
    UnregisterModule_LFBBlitters(module);
    UnregisterModule_LFBDisplayDriver(module);
    UnregisterModule_Bitmap(module);
    UnregisterModule_File(module);
    UnregisterModule_dataTypes(module);
    RuntimeFixture::TearDown();
  }

  // The pointer is recorded at once, so a test that stops early at a failed ASSERT still has its
  // bitmap deleted.
  Bitmap* NewBitmap() {
    bitmaps.push_back(static_cast<Bitmap*>(oInstance_New(class_Bitmap)));
    return bitmaps.back();
  }

  // Builds a 32-bit image from 0xAARRGGBB values in row order. One memcpy is enough because rows
  // of four-byte pixels have no padding, so the stride equals the width. The vector must not hold
  // more than width * height values; an empty one leaves the picture zeroed.
  Bitmap* Image888(int width, int height, const std::vector<uint>& pixels) {
    Bitmap* bitmap = NewBitmap();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE(bitmap->Allocate(nullptr, width, height, 0, pixelFormat888, false));
    if (!pixels.empty()) memcpy(bitmap->picture, pixels.data(), pixels.size() * 4);
    return bitmap;
  }

  // Ties the "icon" extension to LoadIcon. A test has to call this before it loads the path from
  // IconFile.
  void RegisterIconFormat() {
    BitmapFormatBodies bodies;
    bodies.Load = LoadIcon;
    bodies.LoadPalette = NoPalette;
    ovrin::gfx::bitmaps::DeclareBitmapFormat(nullptr, "IconFormat", iconExtensions, bodies, module,
                                             publicAccess);
  }

  // The file has to exist under the right extension, but its text is irrelevant, because LoadIcon
  // ignores the file it is given and produces the fixed icon.
  std::string IconFile() {
    std::string path = folder / "picture.icon";
    ovrin::test::WriteFileText(path, "icon");
    return path;
  }
};

// Rows are padded to a multiple of 4 bytes and the stride is counted in pixels. Five 565 pixels
// take 10 bytes, padded to 12, which gives a stride of 6 and 6 * 3 * 2 = 36 bytes. An explicit
// stride of 7 stays as it is, although its 14 bytes are no multiple of 4.
TEST_F(SoftwareBitmapTest, RowsAreRoundedByPixelSizeAndAGivenStrideIsKept) {
  struct Case {
    int width, height, stride;
    PixelFormat format;
    int expectedStride, expectedBytes;
  } cases[] = {
      {5, 3, 0, pixelFormat8, 8, 24},      {5, 3, 0, pixelFormat565, 6, 36},
      {5, 3, 0, pixelFormat888, 5, 60},    {5, 3, 0, pixelFormat555, 6, 36},
      {5, 3, 0, pixelFormatRGBA, 5, 60},   {5, 3, 7, pixelFormat565, 7, 42},
      {5, 3, 0, pixelFormat444, 6, 36},    {5, 3, 0, pixelFormatText, 6, 36},
      {8, 1, 0, pixelFormat8, 8, 8},
  };
  for (const Case& c : cases) {
    Bitmap* bitmap = NewBitmap();
    ASSERT_TRUE(bitmap->Allocate(nullptr, c.width, c.height, c.stride, c.format, false));
    EXPECT_EQ(bitmap->stride, c.expectedStride) << c.format;
    // The size counts pixels with the padding included, while sizeBytes counts bytes. Code that
    // walks the buffer must pick the one that matches its pointer type.
    EXPECT_EQ(bitmap->size, c.expectedStride * c.height) << c.format;
    EXPECT_EQ(bitmap->sizeBytes, c.expectedBytes) << c.format;
    EXPECT_EQ(bitmap->driver, defaultDisplayDriver);
    // A new picture starts as zeros, padding included. The surface test below relies on this to
    // tell written pixels from untouched ones.
    for (int i = 0; i < bitmap->sizeBytes; i++) ASSERT_EQ(bitmap->picture[i], 0) << i;
  }
  Bitmap* refused = NewBitmap();
  // 65536 * 65536 is 2^32 pixels, which wraps to 0 in 32 bits. The request must be refused before
  // such a product is used as a buffer size, and no picture may be left behind.
  EXPECT_FALSE(refused->Allocate(nullptr, 65536, 65536, 0, pixelFormat888, false));
  EXPECT_EQ(refused->picture, nullptr);
  // The refused bitmap can still be allocated afterwards. Without a display system AllocateDD
  // gives an ordinary 888 bitmap.
  EXPECT_TRUE(refused->AllocateDD(nullptr, 3, 2));
  EXPECT_EQ(refused->pixelFormat, pixelFormat888);
  EXPECT_EQ(refused->displaySystem, nullptr);
}

// A surface whose origin lies inside the bitmap draws from that origin to
// the bitmap's edges and nowhere else: not into the next row, not past the
// buffer's end.
TEST_F(SoftwareBitmapTest, SurfacesStayInsideTheBitmapAtEveryEdge) {
  // Area takes surface coordinates, and the expected range is that box moved by the origin and
  // clipped to 0..5 by 0..3, both ends included. For "bottom edge", the box 0,1 to 1,9 at origin
  // 1,1 becomes 1,2 to 2,10 and is cut to 1,2 to 2,3.
  struct Case {
    const char* name;
    int x, y;
    Box area;
    int left, top, right, bottom;  // what must be filled, in bitmap pixels
  } cases[] = {
      {"past every edge", 0, 0, {-9, -9, 99, 99}, 0, 0, 5, 3},
      {"offset origin", 2, 1, {-9, -9, 99, 99}, 2, 1, 5, 3},
      {"left edge", 0, 0, {-3, 1, 1, 2}, 0, 1, 1, 2},
      {"right edge", 0, 0, {4, 1, 9, 2}, 4, 1, 5, 2},
      {"top edge", 0, 0, {1, -3, 2, 0}, 1, 0, 2, 0},
      {"bottom edge", 1, 1, {0, 1, 1, 9}, 1, 2, 2, 3},
      {"negative origin", -2, -1, {0, 0, 3, 2}, 0, 0, 1, 1},
      {"huge box", 0, 0, {-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF}, 0, 0, 5, 3},
      // Nothing at all: the filled range is empty.
      {"box far outside", 0, 0, {1000, 1000, 2000, 2000}, 1, 1, 0, 0},
      {"box far before", 0, 0, {-2000, -2000, -1000, -1000}, 1, 1, 0, 0},
      {"origin far outside", 1000, 1000, {-1000, -1000, 9, 9}, 1, 1, 0, 0},
  };
  // These three formats cover pixels of one, two and four bytes.
  for (PixelFormat format : {pixelFormat8, pixelFormat565, pixelFormat888}) {
    for (const Case& c : cases) {
      Bitmap* bitmap = NewBitmap();
      // Six 8-bit pixels get a stride of 8, so this format has two padding columns in which a
      // write past the right edge would show.
      ASSERT_TRUE(bitmap->Allocate(nullptr, 6, 4, 0, format, false));
      Surface* surface = bitmap->GetSurface(c.x, c.y, nullptr);
      ASSERT_NE(surface, nullptr);
      // White, so that a filled pixel cannot be mistaken for the zeros the buffer starts with.
      surface->SetBackground({0xFFFFFFFF});
      surface->Area(c.area.left, c.area.top, c.area.right, c.area.bottom);
      oInstance_DecRef(surface);
      // The helper returns the pixel size as a power of two: 0, 1 and 2 give 1, 2 and 4 bytes.
      int bytes = 1 << GetColorDepthShifts(format);
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < bitmap->stride; x++) {
          // x runs to the stride, not the width, so padding columns count as outside. The empty
          // cases have left 1 and right 0, which makes this false everywhere.
          bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
          const byte* pixel = bitmap->picture + (y * bitmap->stride + x) * bytes;
          bool written = false;
          // One nonzero byte is enough to count the pixel as written, so the check does not depend
          // on how a format encodes white.
          for (int b = 0; b < bytes; b++) written |= pixel[b] != 0;
          EXPECT_EQ(written, inside) << c.name << " format " << format << " at " << x << ","
                                     << y;
        }
    }
  }
}

// The source is 8-bit with a stride of 8 and the results are 32-bit with a stride of 5, so a
// conversion that used one stride for both images would shift the rows.
TEST_F(SoftwareBitmapTest, GreyedIconHasDarkBodiesLightBodiesAndHighlights) {
  RegisterIconFormat();
  std::string path = IconFile();
  Bitmap* greyed = NewBitmap();
  ASSERT_TRUE(greyed->LoadGrayed(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(greyed->pixelFormat, pixelFormat888);
  EXPECT_EQ(greyed->stride, 5);
  EXPECT_TRUE(greyed->transparent);
  EXPECT_EQ(Pixels888(greyed), ovrin::test::greyedIcon);
  Bitmap* highlight = NewBitmap();
  ASSERT_TRUE(highlight->LoadMonochrome(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(Pixels888(highlight), ovrin::test::iconHighlights);
  Bitmap* missing = NewBitmap();
  EXPECT_FALSE(missing->LoadGrayed((folder / "none.icon").c_str(), nullptr, nullptr));
}

TEST_F(SoftwareBitmapTest, GreyingATrueColourImageQuantizesItFirst) {
  RegisterIconFormat();
  // The second and third pixels are both white and differ in alpha alone. With the transparent
  // flag set, the clear one must get index 0 and opaque black must not.
  Bitmap* bitmap = Image888(3, 1, {0xFF000000, 0x00FFFFFF, 0xFFFFFFFF});
  bitmap->transparent = true;
  ASSERT_NE(bitmap->Quantize(1, 255), nullptr);
  EXPECT_EQ(bitmap->pixelFormat, pixelFormat8);
  EXPECT_NE(bitmap->picture[0], 0);
  EXPECT_EQ(bitmap->picture[1], 0);
  EXPECT_EQ(bitmap->palette[bitmap->picture[2]].value, 0xFFFFFFFFu);
  // The format's own palette body returns null, yet a palette must come back. The white looked for
  // below is entry 2 of the palette LoadIcon fills.
  ColorAlpha* palette = LoadPalette(IconFile().c_str(), nullptr);
  ASSERT_NE(palette, nullptr);
  bool hasWhite = false;
  for (int i = 0; i < 256; i++) hasWhite |= palette[i].value == 0xFFFFFFFF;
  EXPECT_TRUE(hasWhite);
  // The palette belongs to the caller, who frees it with oSystem_Delete.
  oSystem_Delete(palette);
}

TEST_F(SoftwareBitmapTest, GrabCopiesTheRectangleAtThePoint) {
  std::vector<uint> pixels;
  // The low byte of a pixel is its position, y * 4 + x, so the values show where a pixel came
  // from.
  for (uint i = 0; i < 16; i++) pixels.push_back(0xFF000000 | i);
  Bitmap* source = Image888(4, 4, pixels);
  Bitmap* grabbed = Image888(2, 2, {});
  // The destination's 2 x 2 size sets how much is taken. The first pixel comes from x 1, y 2,
  // which is 2 * 4 + 1 = 9, and the next row starts at 13.
  grabbed->Grab(source, 1, 2);
  EXPECT_EQ(Pixels888(grabbed), (std::vector<uint>{0xFF000009, 0xFF00000A, 0xFF00000D,
                                                   0xFF00000E}));
  Bitmap* copy = NewBitmap();
  ASSERT_TRUE(copy->Copy(source));
  EXPECT_EQ(Pixels888(copy), pixels);
  // Copy must give the new bitmap its own buffer, since both bitmaps are deleted separately in
  // TearDown.
  EXPECT_NE(copy->picture, source->picture);
}

TEST_F(SoftwareBitmapTest, SmoothEdgesBlendsTheSeamBetweenBlocks) {
  // Purple is the halved sum of red and blue: 0xFF / 2 is 127, or 0x7F, in both channels.
  const uint red = 0xFFFF0000, blue = 0xFF0000FF, purple = 0xFF7F007F;
  for (PixelFormat format : {pixelFormat888, pixelFormatRGBA}) {
    Bitmap* bitmap = Image888(4, 2, {red, red, blue, blue, red, red, blue, blue});
    ASSERT_TRUE(bitmap->Convert(nullptr, format, nullptr));
    // With blocks of 2 the seam lies between columns 1 and 2, and the pixels on both sides take
    // the blend. The image is just one block high, so there is no seam between rows.
    bitmap->SmoothEdges(2);
    ASSERT_TRUE(bitmap->Convert(nullptr, pixelFormat888, nullptr));
    EXPECT_EQ(Pixels888(bitmap),
              (std::vector<uint>{red, purple, purple, blue, red, purple, purple, blue}))
        << format;
    // Blending equal colours must give the same colour back, and a block size of 0 must leave the
    // image as it is.
    Bitmap* flat = Image888(4, 4, std::vector<uint>(16, 0xFF336699));
    flat->SmoothEdges(2);
    flat->SmoothEdges(0);
    EXPECT_EQ(Pixels888(flat), std::vector<uint>(16, 0xFF336699));
  }
}

TEST_F(SoftwareBitmapTest, SoftwareDisplayDrawsThroughItsSurfaceUnderTheRenderLock) {
  // The order matters here: the system is created before the display, the display is sized and
  // locked before its surface is taken, and everything is released in the opposite order.
  auto* system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
  ASSERT_TRUE(system->Create("LFB", nullptr, false));
  auto* display = static_cast<Display*>(oInstance_New(class_Display));
  ASSERT_TRUE(display->Create(system, nullptr));
  ASSERT_TRUE(display->Resize(8, 4));
  ASSERT_TRUE(display->Lock(true));
  Surface* surface = display->GetSurface(2, 1, nullptr);
  ASSERT_NE(surface, nullptr);
  surface->SetForeground({0xFF00FF00});
  surface->PutPixel(0, 0);
  // From the origin 2,1 this is pixel 8,4, one past the last column and the last row of the 8 x 4
  // display.
  surface->PutPixel(6, 3);  // beyond the display from this origin
  // The top byte is masked off, so the check is on the colour and not on alpha.
  EXPECT_EQ(surface->GetPixel(0, 0).value & 0xFFFFFF, 0x00FF00u);
  Bitmap* frame = surface->GetBitmap();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 8);
  int written = 0;
  const uint* words = reinterpret_cast<const uint*>(frame->picture);
  // The scan covers the whole frame, so the clipped pixel would be counted wherever it had landed.
  for (int i = 0; i < frame->size; i++) written += words[i] != 0;
  EXPECT_EQ(written, 1);
  EXPECT_NE(words[1 * frame->stride + 2], 0u);
  // The surface is released while the lock is still held, and the two lock counts must then both
  // be back at 0.
  oInstance_DecRef(surface);
  display->Unlock();
  EXPECT_EQ(display->lockCount, 0);
  EXPECT_EQ(system->lockCount, 0);
  oInstance_Delete(display);
  // Deleting the display takes it off its system, so the count is read before the system itself
  // goes.
  EXPECT_EQ(system->numDisplays, 0);
  oInstance_Delete(system);
}

}  // namespace
