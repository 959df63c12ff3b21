// The software driver's systems, displays, bitmaps, surfaces, colours and
// mesh storage.
#include <gtest/gtest.h>

#include <climits>

#include "gfx3D/Mesh.h"
#include "tests/support/test_lfb_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::drivers;
using ovrin::test::TestBitmap;
using ovrin::test::TestSurface;

namespace {

// Wraps the driver's allocate and free entry points for tests that need a bare Bitmap. OfClass
// runs the method body of the class given, here lfb, and the null display passed along shows that
// bitmap calls work without one.
class LFBBitmapTest : public ovrin::test::LFBFixture {
 protected:
  bool Allocate(Bitmap* bitmap, int width, int height, int stride, PixelFormat format,
                bool ownPalette = false) {
    return displayDriver_AllocateBitmap.OfClass(lfb, nullptr, bitmap, width, height, stride,
                                                format, ownPalette);
  }
  void Free(Bitmap* bitmap) { displayDriver_FreeBitmap.OfClass(lfb, nullptr, bitmap); }
};

// The stride is counted in pixels, but the padding rounds a row up to whole 4-byte units. Five
// 8-bit pixels become 8, five 565 pixels (10 bytes) become 6 pixels or 12 bytes, and 32-bit rows
// need no padding.
TEST_F(LFBBitmapTest, StrideZeroPadsRowsByThePixelSize) {
  struct Case {
    PixelFormat format;
    int width, height, stride, sizeBytes;
  };
  // The last column is stride times height times the bytes per pixel: 565 at 5 x 3 gives 6 * 3 * 2
  // = 36. The alpha row gives 4 * 2 * 2 = 16, so that format is allocated two bytes a pixel, and
  // the 4-bit format takes a whole byte.
  const Case cases[] = {
      {pixelFormat8, 5, 3, 8, 24},      {pixelFormat4, 5, 1, 8, 8},
      {pixelFormat565, 5, 3, 6, 36},    {pixelFormat555, 6, 2, 6, 24},
      {pixelFormat888, 5, 3, 5, 60},    {pixelFormatRGBA, 1, 1, 1, 4},
      {pixelFormatAlpha, 3, 2, 4, 16},  {pixelFormat8, 4, 1, 4, 4},
  };
  for (const Case& c : cases) {
    Bitmap bitmap{};
    ASSERT_TRUE(Allocate(&bitmap, c.width, c.height, 0, c.format)) << c.format;
    EXPECT_EQ(bitmap.stride, c.stride) << c.format << " width " << c.width;
    // size counts pixels including the padding, while sizeBytes scales that by the pixel width;
    // the two agree for the 8-bit formats.
    EXPECT_EQ(bitmap.size, c.stride * c.height);
    EXPECT_EQ(bitmap.sizeBytes, c.sizeBytes);
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.pixelFormat, c.format);
    // New pixels must be zero, padding included. Other tests lean on this when they expect 0
    // wherever nothing was drawn. The ASSERT stops at the first wrong byte instead of reporting
    // each one.
    for (int i = 0; i < c.sizeBytes; i++) ASSERT_EQ(bitmap.picture[i], 0);
    Free(&bitmap);
    EXPECT_EQ(bitmap.picture, nullptr);
  }
}

TEST_F(LFBBitmapTest, AGivenStrideIsKeptAndPalettesAreSharedUnlessOwned) {
  Bitmap shared{};
  // A stride of 12 for a width of 5 is more than padding would give (8), so the result shows that
  // the caller's value is used as it stands: 12 * 2 = 24 bytes.
  ASSERT_TRUE(Allocate(&shared, 5, 2, 12, pixelFormat8));
  EXPECT_EQ(shared.stride, 12);
  EXPECT_EQ(shared.sizeBytes, 24);
  EXPECT_EQ(shared.palette, GetDefaultPalette());
  EXPECT_FALSE(shared.allocatePalette);
  Free(&shared);
  // Freeing must leave a shared palette pointer alone, because the default palette belongs to the
  // library and other bitmaps point at it. An owned palette, checked below, is released and its
  // pointer cleared.
  EXPECT_EQ(shared.palette, GetDefaultPalette());

  Bitmap owned{};
  ASSERT_TRUE(Allocate(&owned, 5, 2, 0, pixelFormat8, true));
  ASSERT_NE(owned.palette, nullptr);
  EXPECT_NE(owned.palette, GetDefaultPalette());
  // An owned palette starts as a copy of the default one: 256 entries of 4 bytes are 1024 bytes.
  EXPECT_EQ(memcmp(owned.palette, GetDefaultPalette(), 1024), 0);
  Free(&owned);
  EXPECT_EQ(owned.palette, nullptr);
}

// Sizes whose products wrap in 32 bits would otherwise give a small buffer
// for a large bitmap.
TEST_F(LFBBitmapTest, ImpossibleSizesAreRefusedWithoutPixels) {
  struct Case {
    int width, height, stride;
    PixelFormat format;
  };
  // The cases cover empty and negative sizes, a negative stride, a stride narrower than the width,
  // products too large, and format values outside the range. 65536 * 65536 is 2^32, which wraps to
  // 0. 32768 * 32768 is 2^30 pixels, but at two bytes each 2^31, one more than INT_MAX. Padding a
  // width of INT_MAX up to a multiple of four overflows in the same way.
  const Case cases[] = {
      {0, 10, 0, pixelFormat888},          {10, 0, 0, pixelFormat888},
      {-5, 10, 0, pixelFormat565},         {10, -1, 0, pixelFormat8},
      {10, 10, -4, pixelFormat8},          {10, 10, 6, pixelFormat8},
      {65536, 65536, 0, pixelFormat888},   {32768, 32768, 0, pixelFormat565},
      {INT_MAX, 1, 0, pixelFormat8},       {INT_MAX, 2, INT_MAX, pixelFormat8},
      {4, 4, 0, PixelFormat(9)},           {4, 4, 0, PixelFormat(-1)},
  };
  // Counting blocks around the whole loop catches a refusal that allocates something, such as a
  // palette, and then forgets it.
  uint before = BlocksInUse();
  for (const Case& c : cases) {
    Bitmap bitmap{};
    EXPECT_FALSE(Allocate(&bitmap, c.width, c.height, c.stride, c.format))
        << c.width << " x " << c.height << " stride " << c.stride;
    EXPECT_EQ(bitmap.picture, nullptr);
  }
  EXPECT_EQ(BlocksInUse(), before);
}

// Checks the contract between system and bitmap: the system announces one pixel format, and
// MakeDDBitmap converts a bitmap to it in place, so format and pixels change on the same Bitmap. A
// text bitmap has no such conversion and is refused.
TEST_F(LFBBitmapTest, DisplaySystemsHoldTheFormatEveryBitmapConvertsTo) {
  DisplaySystem system{};
  EXPECT_TRUE(displayDriver_CreateDisplaySystem.OfClass(lfb, &system));
  EXPECT_EQ(system.pixelFormat, pixelFormat888);
  EXPECT_EQ(system.flags.memBackBuffer, 1);

  // Each source format a loader produces becomes drawable on the system.
  for (PixelFormat format : {pixelFormat8, pixelFormat444, pixelFormat555, pixelFormat565,
                             pixelFormat888, pixelFormatRGBA}) {
    TestBitmap bitmap(lfb, 3, 2, format);
    EXPECT_TRUE(displayDriver_MakeDDBitmap.OfClass(lfb, &system, bitmap.get(), false)) << format;
    EXPECT_EQ(bitmap->pixelFormat, pixelFormat888);
    EXPECT_NE(bitmap->picture, nullptr);
  }
  TestBitmap text(lfb, 3, 2, pixelFormatText);
  EXPECT_FALSE(displayDriver_MakeDDBitmap.OfClass(lfb, &system, text.get(), false));
  EXPECT_EQ(text->picture, nullptr);

  // A derived driver's system keeps the format it chose.
  LFBSystem derived{};
  DisplaySystem window{};
  // driverData is filled in before the call, so CreateDisplaySystem meets a system that already
  // has a record and a format, unlike the zeroed one at the top of the test.
  window.driverData = &derived;
  window.pixelFormat = pixelFormat565;
  EXPECT_TRUE(displayDriver_CreateDisplaySystem.OfClass(lfb, &window));
  EXPECT_EQ(window.pixelFormat, pixelFormat565);
}

// Adds a display system and a display to the bitmap fixture. The system has to be created first,
// because the display points to it and takes its frame buffer's pixel format from it. Both are
// members, so they are still there when TearDown runs, after the locals of the test body are gone.
class LFBDisplayTest : public LFBBitmapTest {
 protected:
  DisplaySystem system{};
  Display display{};

  void SetUp() override {
    LFBBitmapTest::SetUp();
    displayDriver_CreateDisplaySystem.OfClass(lfb, &system);
    display.displaySystem = &system;
    ASSERT_TRUE(displayDriver_CreateDisplay.OfClass(lfb, &display));
  }
  void TearDown() override {
    // The display goes before the base TearDown, while lfb can still be used for the call.
    // Destroying must clear driverData so that nothing keeps a pointer to the released record.
    displayDriver_DestroyDisplay.OfClass(lfb, &display);
    EXPECT_EQ(display.driverData, nullptr);
    LFBBitmapTest::TearDown();
  }
  // Valid between CreateDisplay and DestroyDisplay; outside that span driverData is null.
  LFBDisplay* record() { return static_cast<LFBDisplay*>(display.driverData); }
  Bitmap* frame() { return record()->bitmap; }
};

TEST_F(LFBDisplayTest, DisplaysOwnTheirFrameBufferAndItsPalette) {
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(record()->selfManaged);
  EXPECT_EQ(frame()->pixelFormat, system.pixelFormat);
  ASSERT_NE(frame()->palette, nullptr);
  // The frame buffer needs a palette of its own because SetPalette copies entries into it; writing
  // through a shared pointer would change the default palette for everyone.
  EXPECT_NE(frame()->palette, GetDefaultPalette());
  EXPECT_EQ(memcmp(frame()->palette, GetDefaultPalette(), 1024), 0);

  ASSERT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 7, 3));
  EXPECT_EQ(display.width, 7);
  EXPECT_EQ(display.height, 3);
  EXPECT_EQ(frame()->stride, 7);
  EXPECT_EQ(frame()->sizeBytes, 7 * 3 * 4);
  // Index 5 is column 5 of row 0 under both strides, 7 before the resize and 20 after. The check
  // therefore covers the bytes at the start of the buffer and does not promise that pixels in
  // lower rows keep their coordinates.
  reinterpret_cast<uint*>(frame()->picture)[5] = 0x12345678;
  // Growing keeps the bytes that were there.
  ASSERT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 20, 10));
  EXPECT_EQ(reinterpret_cast<uint*>(frame()->picture)[5], 0x12345678u);

  displayDriver_DisplayPosition.OfClass(lfb, &display, 40, 50);
  EXPECT_EQ(record()->x, 40);
  EXPECT_EQ(record()->y, 50);
}

// A failed resize must change nothing: same buffer, same frame size, same display size. 40000 x
// 40000 is the subtle case, since 1.6 billion pixels still fit an int but their 6.4 billion bytes
// do not.
TEST_F(LFBDisplayTest, ASizeBeyondMemoryKeepsTheOldBufferAndSize) {
  ASSERT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 8, 8));
  byte* picture = frame()->picture;
  for (auto [w, h] : {std::pair{65536, 65536}, {40000, 40000}, {-1, 5}, {5, -1}}) {
    EXPECT_FALSE(displayDriver_DisplaySize.OfClass(lfb, &display, w, h)) << w << " x " << h;
    EXPECT_EQ(frame()->picture, picture);
    EXPECT_EQ(frame()->width, 8);
    EXPECT_EQ(frame()->sizeBytes, 256);
    EXPECT_EQ(display.width, 8);
  }
  // Zero by zero is a valid size, unlike a negative one: the call succeeds and the buffer is given
  // up.
  EXPECT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 0, 0));
  EXPECT_EQ(frame()->picture, nullptr);
}

TEST_F(LFBDisplayTest, GrabKeepsABitmapThatFitsAndRemakesOneThatDoesNot) {
  ASSERT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 6, 4));
  auto* pixels = reinterpret_cast<uint*>(frame()->picture);
  // Each pixel holds its own index under an opaque alpha, so a grabbed value tells where it came
  // from: x + 6 * y.
  for (int i = 0; i < 24; i++) pixels[i] = 0xFF000000u | uint(i);

  TestBitmap fits(lfb, 4, 3, pixelFormat888, 8);
  byte* kept = fits->picture;
  // Grabbing 2 x 2 from (1, 1) puts frame pixel 1 + 6 * 1 = 7 at the top left and 2 + 6 * 2 = 14
  // (0x0E) at (1, 1). The bitmap's stride of 8 differs from the frame's 6, so each side must step
  // by its own.
  EXPECT_TRUE(displayDriver_GrabScreen.OfClass(lfb, &display, fits.get(), 1, 1, 2, 2));
  EXPECT_EQ(fits->picture, kept);
  EXPECT_EQ(fits->stride, 8);
  EXPECT_EQ(fits.At(0, 0), 0xFF000007u);
  EXPECT_EQ(fits.At(1, 1), 0xFF00000Eu);

  // This bitmap is too narrow for three columns and also in another format. It is remade in the
  // display's format, at the size grabbed.
  TestBitmap small(lfb, 2, 2, pixelFormat565);
  EXPECT_TRUE(displayDriver_GrabScreen.OfClass(lfb, &display, small.get(), 0, 0, 3, 2));
  EXPECT_EQ(small->pixelFormat, pixelFormat888);
  EXPECT_EQ(small->width, 3);
  EXPECT_EQ(small->stride, 3);
  EXPECT_EQ(small.Row(1), (std::vector<uint>{0xFF000006, 0xFF000007, 0xFF000008}));

  EXPECT_FALSE(displayDriver_GrabScreen.OfClass(lfb, &display, nullptr, 0, 0, 1, 1));
}

TEST_F(LFBDisplayTest, ColourMatchingBuildsTheLookupAndLightTable) {
  displayDriver_SetPalette.OfClass(lfb, &display, nullptr, true);
  const LFBDisplay* r = record();
  const ColorAlpha* palette = GetDefaultPalette();
  // The index nearest black is looked up instead of assumed. Level 0 of the light table must give
  // that index for all 256 colours.
  const byte black = byte(BestColorMatch(palette, 256, Color{0}));
  for (int i = 0; i < 256; i++) ASSERT_EQ(r->lightTable[i][0], black) << i;
  // rgbLookup is indexed by a 5-5-5 colour and answers with a palette index. Each 5-bit channel is
  // widened by a shift of three, so 0x7FFF stands for 0xF8F8F8 and not for full white.
  EXPECT_EQ(r->rgbLookup[0x7FFF], BestColorMatch(palette, 256, Color{0xF8F8F8}));
  // Level 31 of pure white is 31/32 of it: 0xF7 in every channel.
  EXPECT_EQ(r->lightTable[15][31], r->rgbLookup[(0xF7 >> 3) * 0x421]);

  // A palette of its own is matched and copied into the frame buffer.
  ColorAlpha reds[256];
  for (int i = 0; i < 256; i++) reds[i] = {0xFF000000u | uint(i) << 16};
  displayDriver_SetPalette.OfClass(lfb, &display, reds, true);
  // 0x7C00 is red 31 with no green or blue, widened to 0xF8 or 248. Entry i of this palette is red
  // i, so the exact match is entry 248.
  EXPECT_EQ(r->rgbLookup[0x7C00], 248);
  EXPECT_EQ(frame()->palette[200].value, reds[200].value);
}

// With a null palette argument the system's record supplies the palette if it has one, and
// otherwise the default is used. A palette passed by the caller wins over both.
TEST_F(LFBDisplayTest, PalettesComeFromTheCallerTheSystemOrTheDefault) {
  ColorAlpha blues[256];
  for (int i = 0; i < 256; i++) blues[i] = {0xFF000000u | uint(i)};
  LFBSystem sys{};
  sys.palette = blues;
  system.driverData = &sys;
  displayDriver_SetPalette.OfClass(lfb, &display, nullptr, true);
  EXPECT_EQ(frame()->palette[77].value, blues[77].value);

  // Without matching, the palette is copied and the lookup left as it was.
  ColorAlpha greens[256];
  for (int i = 0; i < 256; i++) greens[i] = {0xFF000000u | uint(i) << 8};
  // 0x3E0 is pure green in 5-5-5. Matching against greens would find the exact entry 248, so an
  // unchanged value shows that the lookup was not rebuilt.
  const byte before = record()->rgbLookup[0x3E0];
  displayDriver_SetPalette.OfClass(lfb, &display, greens, false);
  EXPECT_EQ(frame()->palette[77].value, greens[77].value);
  EXPECT_EQ(record()->rgbLookup[0x3E0], before);

  // sys is a local while system is a fixture member, so this also removes a pointer that would
  // dangle by the time TearDown destroys the display.
  system.driverData = nullptr;
  displayDriver_SetPalette.OfClass(lfb, &display, nullptr, false);
  EXPECT_EQ(memcmp(frame()->palette, GetDefaultPalette(), 1024), 0);
}

// Callers pass pixel coordinates and the driver turns them into character cells of 8 x 16. Offset
// (17, 33) becomes (2, 2), and the inclusive edges 639 and 399 become 79 and 24, the last cell of
// an 80 x 25 screen.
TEST_F(LFBDisplayTest, TextDisplaySurfacesCountCells) {
  frame()->pixelFormat = pixelFormatText;
  ASSERT_TRUE(displayDriver_DisplaySize.OfClass(lfb, &display, 80, 25));
  Surface surface{};
  const sys::Box clip{0, 0, 639, 399};
  ASSERT_TRUE(displayDriver_GetSurface.OfClass(lfb, &display, &surface, 17, 33, &clip));
  EXPECT_EQ(surface.offset.x, 2);
  EXPECT_EQ(surface.offset.y, 2);
  EXPECT_EQ(surface.box.right, 79);
  EXPECT_EQ(surface.box.bottom, 24);
  EXPECT_EQ(surface.unclippedBox.right, 79);
  EXPECT_EQ(static_cast<LFBSurface*>(surface.driverData)->drawingChar, 219);

  // The clip is converted in the same way, 16 / 8 and 32 / 16, without adding the surface's
  // offset. The oversized right and bottom edges are held to the surface's own limits.
  const sys::Box cells{16, 32, 10000, 10000};
  displayDriver_Clip.OfClass(lfb, &display, &surface, &cells);
  EXPECT_EQ(surface.box.left, 2);
  EXPECT_EQ(surface.box.top, 2);
  EXPECT_EQ(surface.box.right, 79);
  EXPECT_EQ(surface.box.bottom, 24);
  // A null clip restores the box the surface was made with.
  displayDriver_Clip.OfClass(lfb, &display, &surface, nullptr);
  EXPECT_EQ(surface.box.left, 0);
  displayDriver_ReleaseSurface.OfClass(lfb, &display, &surface);
  EXPECT_EQ(surface.driverData, nullptr);
}

// Clip intersects with the box given when the surface was made, here 2 to 7 with both edges
// included. A larger box leaves those limits, a smaller one narrows them, and null brings them
// back.
TEST_F(LFBBitmapTest, ClipNeverWidensTheSurface) {
  TestBitmap bitmap(lfb, 10, 10, pixelFormat8);
  const sys::Box made{2, 2, 7, 7};
  TestSurface surface(lfb, bitmap.get(), 0, 0, &made);
  const sys::Box larger{0, 0, 50, 50};
  displayDriver_Clip.OfClass(lfb, nullptr, surface.get(), &larger);
  EXPECT_EQ(surface->box.left, 2);
  EXPECT_EQ(surface->box.right, 7);
  const sys::Box inside{3, 4, 5, 6};
  displayDriver_Clip.OfClass(lfb, nullptr, surface.get(), &inside);
  EXPECT_EQ(surface->box.top, 4);
  EXPECT_EQ(surface->box.right, 5);
  displayDriver_Clip.OfClass(lfb, nullptr, surface.get(), nullptr);
  EXPECT_EQ(surface->box.left, 2);
  EXPECT_EQ(surface->box.bottom, 7);
}

TEST_F(LFBBitmapTest, ColoursBecomeTheDeviceValuesOfEachFormat) {
  const ColorAlpha color{0x80FF8040};  // alpha 0x80, red 0xFF, green 0x80, blue 0x40
  struct Case {
    PixelFormat format;
    uint expected;
  };
  // The 16-bit formats drop alpha and keep the top bits of each channel: 0x80 is 0x10 in five bits
  // and 0x20 in the six bits of 565 green. RGBA keeps red in the lowest byte, so the same colour
  // reads 0x804080FF.
  const Case cases[] = {
      {pixelFormat444, 0xF84},
      {pixelFormat555, (0x1F << 10) | (0x10 << 5) | 0x08},
      {pixelFormat565, (0x1F << 11) | (0x20 << 5) | 0x08},
      {pixelFormat888, 0x80FF8040},
      {pixelFormatRGBA, 0x804080FF},
      {pixelFormat8, uint(BestColorMatch(GetDefaultPalette(), 256, Color{0xFF8040}))},
      {pixelFormatAlpha, 0x1234},  // unchanged
      {pixelFormat4, 0x1234},      // unchanged
  };
  for (const Case& c : cases) {
    TestBitmap bitmap(lfb, 2, 2, c.format);
    TestSurface surface(lfb, bitmap.get());
    // The marker is written straight into the record, so a format that ignores the colour call can
    // be told from one that stores zero.
    surface.record()->foreground = 0x1234;
    surface.Foreground(color);
    EXPECT_EQ(surface.record()->foreground, c.expected) << c.format;
  }
  TestBitmap text(lfb, 2, 2, pixelFormatText);
  TestSurface surface(lfb, text.get());
  surface.Foreground({0xFFFFFF55});  // text colour 14, yellow
  surface.Background({0xFF0000AA});  // text colour 1, blue
  // In text mode the foreground index sits in bits 8 to 11 and the background index in bits 12 to
  // 15, so the two can be combined in one cell without overlapping.
  EXPECT_EQ(surface.record()->foreground, 14u << 8);
  EXPECT_EQ(surface.record()->background, 1u << 12);
}

TEST_F(LFBBitmapTest, SurfaceStateIsKeptInTheRecord) {
  TestBitmap bitmap(lfb, 2, 2, pixelFormat888);
  TestSurface surface(lfb, bitmap.get());
  // The pattern is 16 bits long; the bit above them is dropped, so 0x1F0F0 is stored as 0xF0F0.
  displayDriver_LineStipple.OfClass(lfb, nullptr, surface.get(), 0x1F0F0u);
  displayDriver_TextOpacity.OfClass(lfb, nullptr, surface.get(), true);
  displayDriver_DrawingChar.OfClass(lfb, nullptr, surface.get(), '#');
  EXPECT_EQ(surface.record()->stipple, 0xF0F0);
  EXPECT_TRUE(surface.record()->opaque);
  EXPECT_EQ(surface.record()->drawingChar, '#');
  EXPECT_EQ(surface.record()->bitmap, bitmap.get());
}

// The feature flags say which arrays a mesh should have: AllocateMesh creates those whose bit is
// set, and FreeMesh releases those whose bit is clear. To free an array, clear its bit first;
// calling FreeMesh with the bit still set leaves the array in place.
TEST_F(LFBBitmapTest, MeshesAndIndicesArePlainArrays) {
  gfx3D::Mesh mesh{};
  mesh.flags.vertices = 1;
  mesh.flags.texCoords1 = 1;
  mesh.nVertices = 10;
  ASSERT_TRUE(displayDriver_AllocateMesh.OfClass(lfb, nullptr, &mesh));
  ASSERT_NE(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.normals, nullptr);
  ASSERT_NE(mesh.texCoords, nullptr);
  mesh.vertices[9].z = 1.5f;
  EXPECT_TRUE(displayDriver_LockMesh.OfClass(lfb, nullptr, &mesh, 1));
  // Only arrays whose feature bit is cleared are freed.
  mesh.flags.texCoords1 = 0;
  displayDriver_FreeMesh.OfClass(lfb, nullptr, &mesh);
  EXPECT_NE(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.texCoords, nullptr);
  mesh.flags.vertices = 0;
  displayDriver_FreeMesh.OfClass(lfb, nullptr, &mesh);
  EXPECT_EQ(mesh.vertices, nullptr);

  mesh.flags.normals = 1;
  // INT_MAX / 4 is 536870911, so an element of more than four bytes takes the byte count past
  // INT_MAX. The call must fail and leave the pointer null.
  mesh.nVertices = INT_MAX / 4;
  EXPECT_FALSE(displayDriver_AllocateMesh.OfClass(lfb, nullptr, &mesh));
  EXPECT_EQ(mesh.normals, nullptr);

  void* indices = displayDriver_AllocateIndices.OfClass(lfb, nullptr, 6, true);
  ASSERT_NE(indices, nullptr);
  // Locking returns the pointer that was allocated, since the indices are ordinary memory with
  // nothing to map.
  EXPECT_EQ(displayDriver_LockIndices.OfClass(lfb, nullptr, indices), indices);
  displayDriver_FreeIndices.OfClass(lfb, nullptr, indices);
  // 1073741823 indices wider than two bytes exceed INT_MAX bytes. A negative count is refused too,
  // instead of turning into a huge unsigned size.
  EXPECT_EQ(displayDriver_AllocateIndices.OfClass(lfb, nullptr, INT_MAX / 2, true), nullptr);
  EXPECT_EQ(displayDriver_AllocateIndices.OfClass(lfb, nullptr, -1, false), nullptr);
}

TEST_F(LFBBitmapTest, RegisteredAsTheSoftwareDriver) {
  EXPECT_EQ(GetDisplayDriver("LFB"), lfb);
  EXPECT_EQ(lfb->base, class_DisplayDriver);
  EXPECT_NE(class_LFBSurface, nullptr);
  EXPECT_EQ(class_LFBDisplay->size, int(sizeof(LFBDisplay)));
  // Slots it leaves alone keep the default body.
  EXPECT_TRUE(displayDriver_Lock.OfClass(lfb, nullptr));
}

}  // namespace
