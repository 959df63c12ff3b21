// The GDI driver on real Windows GDI: scenes drawn into real windows on the
// X display, read back from the window and through the driver's own
// GrabScreen; a per-pixel-alpha window; DIB-section bitmaps; Windows text;
// and windows that go or displays that cannot be made.
#include <gtest/gtest.h>

#include "gfx/drivers/GDIDisplayDriver.h"

#include <algorithm>
#include <string>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBConverters.h"
#include "gui/Extent.h"
#include "sys/System.h"
#include "tests/support/test_gdi_fixture.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using namespace ovrin::test;
using ovrin::gfx::drivers::GDIBitmap;
using ovrin::gfx::drivers::GDIDisplay;
using ovrin::gfx::drivers::GDISystem;

namespace {

// Values are 0xAARRGGBB, so all of these are opaque; comparisons that should ignore the alpha byte
// pass through Rgb first.
constexpr ColorAlpha red{0xFFFF0000}, green{0xFF00FF00}, blue{0xFF0000FF}, white{0xFFFFFFFF},
    black{0xFF000000};

// 0xRRGGBB of a window pixel as Windows holds it.
uint WindowPixel(HWND window, int x, int y) {
  // A null window gives the DC of the whole screen, and x and y are then screen coordinates; the
  // layered window test relies on this.
  HDC dc = GetDC(window);
  const COLORREF c = ::GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  // COLORREF keeps red in its low byte, the reverse of the 0xRRGGBB used here, so the channels are
  // reassembled one by one. A failed read, CLR_INVALID, comes out as 0xFFFFFF, the same as white.
  return uint(GetRValue(c)) << 16 | uint(GetGValue(c)) << 8 | GetBValue(c);
}

// A display system on "GDI" and one display on a window of its own.
class GDITest : public ::testing::Test {
 protected:
  DisplaySystem* system = nullptr;
  Display* display = nullptr;
  HWND window = nullptr;

  void SetUp() override {
    system = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
    oInstance_IncRef(system);
    ASSERT_TRUE(system->Create("GDI", nullptr, false)) << TakeLog();
    // Drops what creation logged, so that a test can compare the log with an exact string.
    TakeLog();
  }

  void TearDown() override {
    // The display goes before the system and the window it was created on. The null checks matter
    // because some tests release the display or the window themselves, and because Open may never
    // have run.
    if (display) oInstance_DecRef(display);
    oInstance_DecRef(system);
    if (window) DestroyWindow(window);
    TakeLog();
  }

  // Makes the window at screen position 40,50 and a display of the same size on it. Even when this
  // returns false both pointers are set, so TearDown still cleans up. A test that opens more than
  // once must first release the previous pair, since the pointers are simply overwritten.
  bool Open(int width, int height, bool alpha = false) {
    window = MakeWindow(40, 50, width, height, alpha ? WS_EX_LAYERED | WS_EX_TOPMOST : 0);
    display = static_cast<Display*>(oInstance_New(class_Display));
    oInstance_IncRef(display);
    display->SetAlphaBlend(alpha);
    return display->Create(system, window) && display->Resize(width, height);
  }

  // Usable only after Open, as it reads through the current display.
  GDIDisplay* Record() const { return static_cast<GDIDisplay*>(display->driverData); }

  // Lines, rectangles and areas on a black ground, the way the windowing
  // core paints: locked for rendering, then presented in one update.
  void DrawShapes() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(display->Lock(true));
    Surface* s = display->GetSurface(0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    DrawShapeScene(s);
    // The surface reference is given back while the display is still locked; presenting comes
    // after the unlock.
    oInstance_DecRef(s);
    display->Unlock();
    Present();
  }

  void Present() {
    display->StartUpdate();
    // A null box stands for the whole display.
    display->Update(nullptr);
    display->EndUpdate();
    PumpMessages();
  }

  uint Grabbed(Bitmap* grab, int x, int y) const {
    // The stride counts pixels, not bytes, because it is applied to a uint pointer; this holds
    // only for bitmaps of four bytes per pixel.
    return reinterpret_cast<const uint*>(grab->picture)[y * grab->stride + x];
  }
};

// ---- Windows ----

TEST_F(GDITest, ShapesReachTheWindowAndTheGrab) {
  ASSERT_TRUE(Open(64, 48)) << TakeLog();
  EXPECT_EQ(display->GetPixelFormat(), pixelFormat888);
  DrawShapes();
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(grab, 0, 0, 64, 48));
  for (const ScenePoint& p : shapeScenePoints) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
    // The same point is checked by two routes, the driver's grab and a direct GDI read, so an
    // error in one of them cannot hide behind the other.
    EXPECT_EQ(Rgb(Grabbed(grab, p.x, p.y)), p.rgb);
    EXPECT_EQ(WindowPixel(window, p.x, p.y), p.rgb);
  }
  oInstance_DecRef(grab);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(GDITest, UpdateBoxPresentsOnlyThatPart) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  Surface* s = display->GetSurface(0, 0, nullptr);
  s->SetBackground(white);
  s->Clear(colorBuffer);
  oInstance_DecRef(s);
  display->Unlock();
  display->StartUpdate();
  // Box edges are inclusive: 0 to 15 is sixteen columns, so columns 15 and 16 lie on either side
  // of the edge.
  const sys::Box part{0, 0, 15, 31};
  display->Update(&part);
  display->EndUpdate();
  EXPECT_EQ(WindowPixel(window, 15, 5), 0xFFFFFFu);
  // The whole frame is white by now, so anything but white here shows that the column was not
  // copied to the window.
  EXPECT_NE(WindowPixel(window, 16, 5), 0xFFFFFFu);
}

// Scrolling moves the window and the memory bitmap together.
TEST_F(GDITest, ScrollMovesTheFrameBuffer) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  DrawShapes();
  display->StartUpdate();
  const sys::Box whole{0, 0, 31, 31};
  // A pixel takes the content found at its own position plus the offset, so an offset of 3 moves
  // the picture up: row 1 shows the old row 4, row 10 the old row 13 and row 27 the old row 30.
  display->Scroll(&whole, 0, 3, nullptr);
  display->Update(nullptr);
  display->EndUpdate();
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(grab, 0, 0, 32, 32));
  EXPECT_EQ(Rgb(Grabbed(grab, 4, 1)), 0xFF0000u);
  EXPECT_EQ(Rgb(Grabbed(grab, 4, 10)), 0xFF0000u);
  EXPECT_EQ(Rgb(Grabbed(grab, 4, 11)), 0u);
  EXPECT_EQ(Rgb(Grabbed(grab, 0, 27)), 0x00FF00u);
  oInstance_DecRef(grab);
  EXPECT_EQ(WindowPixel(window, 0, 27), 0x00FF00u);
}

// What a scroll uncovers comes back as dirty boxes: inside the scrolled box,
// exactly the pixels whose content would come from outside it, in a paint
// pass or outside one, and the whole box when the move is larger than it.
TEST_F(GDITest, ScrollReportsTheUncoveredBoxes) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  // Worked case: the box 4,4 to 19,19 by 5,-4 reads from x + 5 and y - 4. Columns 15 to 19 would
  // read beyond 19 and rows 4 to 7 above 4, so those are uncovered. An offset of 40 uncovers all
  // of its box, and 0,0 uncovers nothing.
  const struct {
    sys::Box box;
    int x, y;
    bool inPass;
  } cases[] = {
      {{0, 0, 31, 31}, 0, 3, true},   {{0, 0, 31, 31}, -2, 0, true},
      {{4, 4, 19, 19}, 5, -4, true},  {{4, 4, 19, 19}, -3, 6, false},
      {{2, 3, 12, 9}, 0, 40, true},   {{0, 0, 31, 31}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.left << "," << c.box.top << " by " << c.x << ","
                                    << c.y << (c.inPass ? " in a pass" : ""));
    if (c.inPass) display->StartUpdate();
    gui::Extent dirty{};
    display->Scroll(&c.box, c.x, c.y, &dirty);
    if (c.inPass) display->EndUpdate();
    // The boxes are painted into a pixel map, so the check depends on the area they cover and not
    // on how it is split up or whether boxes overlap.
    bool marked[32][32] = {};
    for (gui::BoxItem* item = dirty.First(); item; item = static_cast<gui::BoxItem*>(item->next))
      for (int y = item->box.top; y <= item->box.bottom; y++)
        for (int x = item->box.left; x <= item->box.right; x++)
          if (x >= 0 && x < 32 && y >= 0 && y < 32) marked[y][x] = true;
    dirty.Empty();
    int wrong = 0;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) {
        const bool inside = c.box.IsPointInside({x, y});
        const bool uncovered = inside && !c.box.IsPointInside({x + c.x, y + c.y});
        // The count goes up only on a mismatch, and the first four per case are reported to keep a
        // failure readable.
        if (marked[y][x] != uncovered && wrong++ < 4)
          ADD_FAILURE() << x << "," << y << (uncovered ? " uncovered" : " covered");
      }
  }
}

// A screen deeper than 16 bits (a 24-bit one included) gets a 32-bit DIB
// section: the software driver writes four bytes per pixel, and a section
// of three would end before the frame's last row.
TEST_F(GDITest, DeepScreensGetDibSectionsOfTheFrameBuffersWidth) {
  for (int depth : {24, 32}) {
    SCOPED_TRACE(depth);
    // Changes the depth the driver has recorded, not the screen's own, and does so before Open
    // because the section is made there.
    static_cast<GDISystem*>(system->driverData)->depth = depth;
    ASSERT_TRUE(Open(33, 17)) << TakeLog();
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it returns
    // the smaller size of a BITMAP, so the exact size also proves the kind.
    ASSERT_EQ(GetObjectA(Record()->dib, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    Bitmap* frame = Record()->bitmap;
    // For 33 by 17 pixels, rows of three bytes pad from 99 to 100 and need 1700 bytes, while four
    // bytes per pixel need at least 2244.
    EXPECT_GE(section.dsBmih.biSizeImage, uint(frame->sizeBytes));
    ASSERT_TRUE(display->Lock(true));
    Surface* s = display->GetSurface(0, 0, nullptr);
    s->SetForeground(red);
    // The last pixel of the last row, the first place where a section that is too short would
    // show.
    s->PutPixel(32, 16);
    EXPECT_EQ(Rgb(s->GetPixel(32, 16).value), 0xFF0000u);
    oInstance_DecRef(s);
    display->Unlock();
    oInstance_DecRef(display);
    display = nullptr;
    DestroyWindow(window);
    window = nullptr;
  }
}

// An 8-bit screen, as the display system would have found it: a windowed
// display keeps the system's first and last ten palette entries whatever
// palette is set, a full-screen one takes the whole palette; the DIB
// section's colour table follows.
TEST_F(GDITest, EightBitPalettesKeepTheStaticEntriesOfWindowedDisplays) {
  ColorAlpha given[256];
  // Green rises with the index while blue falls, so every entry differs; entry 10 is 0xFF000AF5.
  for (uint i = 0; i < 256; i++) given[i] = ColorAlpha{0xFF000000 | i << 8 | (255 - i)};
  HDC screen = GetDC(nullptr);
  PALETTEENTRY system8[256]{};
  GetSystemPaletteEntries(screen, 0, 256, system8);
  ReleaseDC(nullptr, screen);
  for (bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen);
    // Format and full-screen flag are set on the system before Open, so that the new display is
    // made under them.
    system->pixelFormat = pixelFormat8;
    system->flags.fullScreen = fullScreen;
    ASSERT_TRUE(Open(16, 8)) << TakeLog();
    display->SetPalette(given, true);
    const ColorAlpha* palette = Record()->bitmap->palette;
    RGBQUAD table[256]{};
    // GetDIBColorTable reads the section currently selected into the DC, so this also needs the
    // driver to keep its DIB selected in memDC.
    ASSERT_EQ(GetDIBColorTable(Record()->memDC, 0, 256, table), 256u);
    // Both ends plus the indices on each side of the two limits: 9 and 246 are kept in a window,
    // 10 and 245 are replaced.
    for (int i : {0, 9, 10, 128, 245, 246, 255}) {
      SCOPED_TRACE(i);
      const bool fixed = !fullScreen && (i < 10 || i > 245);
      const PALETTEENTRY& entry = system8[i];
      const uint want = fixed ? uint(entry.peRed) << 16 | uint(entry.peGreen) << 8 | entry.peBlue
                              : Rgb(given[i].value);
      EXPECT_EQ(Rgb(palette[i].value), want);
      EXPECT_EQ(uint(table[i].rgbRed) << 16 | uint(table[i].rgbGreen) << 8 | table[i].rgbBlue,
                want);
    }
    oInstance_DecRef(display);
    display = nullptr;
    DestroyWindow(window);
    window = nullptr;
  }
}

// ---- Layered windows ----

TEST_F(GDITest, LayeredWindowShowsTheWholeFrameWithItsAlpha) {
  ASSERT_TRUE(Open(40, 30, true)) << TakeLog();
  // Matches the position MakeWindow was given; the driver's windowX is checked against it below.
  display->Position(40, 50);
  ASSERT_TRUE(display->Lock(true));
  Surface* s = display->GetSurface(0, 0, nullptr);
  s->SetBackground(ColorAlpha{0x00000000});
  s->Clear(colorBuffer);
  s->SetBackground(green);
  s->Area(10, 10, 29, 19);
  oInstance_DecRef(s);
  display->Unlock();
  display->StartUpdate();
  const sys::Box corner{0, 0, 0, 0};
  display->Update(&corner);
  display->EndUpdate();
  PumpMessages();
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(Record()->windowX, 40);
  Bitmap* grab = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(display->Grab(grab, 0, 0, 40, 30));
  // Compared with its alpha byte, unlike the opaque windows' tests, since the grab has to keep
  // alpha here.
  EXPECT_EQ(Grabbed(grab, 15, 15), green.value);
  EXPECT_EQ(Grabbed(grab, 2, 2) >> 24, 0u);
  oInstance_DecRef(grab);
  // The whole window went, not only the one-pixel box.
  EXPECT_EQ(WindowPixel(nullptr, 40 + 15, 50 + 15), 0x00FF00u);
}

// ---- Text ----

class GDITextTest : public GDITest {
 protected:
  drivers::Font* font = nullptr;

  void TearDown() override {
    // The font is unloaded through the system, so this must come before the base class releases
    // it.
    if (font) DisplaySystem::UnloadFont(system, font);
    GDITest::TearDown();
  }

  // Needs an open display, which the tests also lock first. The caller releases the surface, while
  // the font stays with the fixture; calling this again without unloading it would lose the
  // earlier font.
  Surface* TextSurface() {
    font = DisplaySystem::LoadFont(system, "Tahoma", 12, 0);
    Surface* s = display->GetSurface(0, 0, nullptr);
    s->SetBackground(black);
    s->Clear(colorBuffer);
    s->TextFont(font);
    s->SetForeground(white);
    return s;
  }

  // The box of pixels that are not black, or an empty box.
  sys::Box Inked(Bitmap* frame) const {
    // Starts inside out, so the first inked pixel sets all four edges; with no ink, left stays
    // greater than right.
    sys::Box box{frame->width, frame->height, -1, -1};
    const auto* rows = reinterpret_cast<const uint*>(frame->picture);
    for (int y = 0; y < frame->height; y++)
      for (int x = 0; x < frame->width; x++)
        if (Rgb(rows[y * frame->stride + x]) != 0) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }
};

TEST_F(GDITextTest, TextIsDrawnByWindowsInsideItsExtentWithAlphaRestored) {
  ASSERT_TRUE(Open(120, 40)) << TakeLog();
  ASSERT_NE(system->driverData, nullptr);
  ASSERT_TRUE(display->Lock(true));
  Surface* s = TextSurface();
  ASSERT_NE(font, nullptr);
  s->WriteText(10, 8, "Hello", 5);
  int width = 0, height = 0;
  s->TextExtent("Hello", 5, &width, &height);
  const sys::Box inked = Inked(Record()->bitmap);
  EXPECT_GE(inked.left, 10);
  EXPECT_GE(inked.top, 8);
  EXPECT_LE(inked.right, 10 + width);
  EXPECT_LE(inked.bottom, 8 + height);
  EXPECT_GT(inked.right - inked.left, width / 2);
  const auto* rows = reinterpret_cast<const uint*>(Record()->bitmap->picture);
  // The frame was cleared to opaque black and GDI text output does not maintain the alpha byte, so
  // 0xFF beside the glyphs shows that the driver put it back.
  EXPECT_EQ(rows[(inked.top + 1) * Record()->bitmap->stride + inked.left] >> 24, 0xFFu);
  oInstance_DecRef(s);
  display->Unlock();
}

TEST_F(GDITextTest, ClipToOneColumnOrToNothing) {
  ASSERT_TRUE(Open(120, 40)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  const struct {
    sys::Box clip;
    // Edges are inclusive, so 14 to 14 is a single column, while 20 to 19 is empty.
    bool inks;
  } cases[] = {{{14, 0, 14, 39}, true}, {{20, 0, 19, 39}, false}};
  for (const auto& c : cases) {
    Surface* s = TextSurface();
    s->Clip(&c.clip);
    s->WriteText(10, 8, "WWWW", 4);
    const sys::Box inked = Inked(Record()->bitmap);
    if (c.inks) {
      EXPECT_EQ(inked.left, 14);
      EXPECT_EQ(inked.right, 14);
    } else {
      EXPECT_GT(inked.left, inked.right);
    }
    oInstance_DecRef(s);
    // Unloaded on each round because TextSurface loads a new font; the null keeps TearDown from
    // unloading it twice.
    DisplaySystem::UnloadFont(system, font);
    font = nullptr;
  }
  display->Unlock();
}

TEST_F(GDITextTest, TextAfterAZeroCountsAsSpaces) {
  ASSERT_TRUE(Open(120, 40)) << TakeLog();
  ASSERT_TRUE(display->Lock(true));
  Surface* s = TextSurface();
  int a = 0, space = 0, both = 0, height = 0, zeroHeight = 0;
  s->TextExtent("A", 1, &a, &height);
  s->TextExtent(" ", 1, &space, &height);
  s->TextExtent("A\0B", 3, &both, &height);
  // The length of 3 carries the measurement past the zero; the zero and the B after it each count
  // as one space.
  EXPECT_EQ(both, a + 2 * space);
  s->TextExtent("", 0, &both, &zeroHeight);
  EXPECT_EQ(both, 0);
  EXPECT_EQ(zeroHeight, 0);
  int fontWidth = 0;
  DisplaySystem::FontExtent(system, font, reinterpret_cast<const byte*>("A"), 1, &fontWidth,
                            &height);
  EXPECT_EQ(fontWidth, a);
  oInstance_DecRef(s);
  display->Unlock();
}

// ---- Bitmaps ----

TEST_F(GDITest, BitmapsAreDibSectionsOfTheFormatsWindowsDraws) {
  // Formats outside those GDI draws are replaced on allocation: 565 and RGBA both become 888.
  const struct {
    PixelFormat requested, made;
  } cases[] = {{pixelFormat8, pixelFormat8},
               {pixelFormat555, pixelFormat555},
               {pixelFormat565, pixelFormat888},
               {pixelFormatRGBA, pixelFormat888}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.requested));
    Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
    ASSERT_TRUE(bitmap->Allocate("GDI", 7, 5, 0, c.requested, false));
    EXPECT_EQ(bitmap->pixelFormat, c.made);
    auto* record = static_cast<GDIBitmap*>(bitmap->driverData);
    ASSERT_NE(record, nullptr);
    DIBSECTION section{};
    ASSERT_NE(GetObjectA(record->dib, sizeof section, &section), 0);
    // The bitmap's pixels are the section's own memory, not a copy of it.
    EXPECT_EQ(section.dsBm.bmBits, bitmap->picture);
    // Compared with the stride and not with the requested 7, since rows may be longer than the
    // visible width.
    EXPECT_EQ(section.dsBm.bmWidth, bitmap->stride);
    oInstance_DecRef(bitmap);
  }
}

// Converting reports what it did: the DIB bitmap's pixels really change
// format, and a conversion the converters cannot make fails.
TEST_F(GDITest, ConvertingADibBitmapConvertsItsPixels) {
  Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(bitmap->Allocate("GDI", 4, 2, 0, pixelFormat888, false));
  Surface* s = bitmap->GetSurface(0, 0, nullptr);
  s->SetForeground(red);
  s->PutPixel(3, 1);
  oInstance_DecRef(s);
  ASSERT_TRUE(bitmap->Convert(system, pixelFormat565, nullptr));
  EXPECT_EQ(bitmap->pixelFormat, pixelFormat565);
  // The format changes the pixel size, so the buffer is read again as 16-bit units with the stride
  // it has after converting.
  EXPECT_EQ(reinterpret_cast<const uint16*>(bitmap->picture)[1 * bitmap->stride + 3],
            drivers::Codec565::Write(red));
  // After the conversion no GDI record is attached to the bitmap any more.
  EXPECT_EQ(bitmap->driverData, nullptr);
  EXPECT_FALSE(bitmap->Convert(system, PixelFormat(99), nullptr));
  oInstance_DecRef(bitmap);
}

TEST_F(GDITest, BitmapSurfacesTakeWindowsText) {
  Bitmap* bitmap = static_cast<Bitmap*>(oInstance_New(class_Bitmap));
  ASSERT_TRUE(bitmap->Allocate("GDI", 60, 24, 0, pixelFormat888, false));
  drivers::Font* font = DisplaySystem::LoadFont(system, "Tahoma", 12, 0);
  Surface* s = bitmap->GetSurface(0, 0, nullptr);
  s->TextFont(font);
  s->SetForeground(white);
  s->WriteText(2, 2, "Wi", 2);
  oInstance_DecRef(s);
  int inked = 0;
  // The size counts pixels here, as it indexes four-byte units.
  for (int i = 0; i < bitmap->size; i++)
    inked += Rgb(reinterpret_cast<const uint*>(bitmap->picture)[i]) != 0;
  EXPECT_GT(inked, 5);
  DisplaySystem::UnloadFont(system, font);
  oInstance_DecRef(bitmap);
}

// ---- Faults ----

TEST_F(GDITest, AWindowClosedUnderTheDisplayFailsAndLogs) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  DestroyWindow(window);
  // Cleared so that TearDown does not destroy the window a second time.
  window = nullptr;
  EXPECT_FALSE(display->Resize(48, 48));
  EXPECT_NE(TakeLog().find("window is gone"), std::string::npos);
  // The failed resize must leave the old size in place.
  EXPECT_EQ(display->width, 32);
  display->StartUpdate();
  display->Update(nullptr);
  display->EndUpdate();
  EXPECT_NE(TakeLog().find("could not be presented"), std::string::npos);
  // Locking and drawing must still work with the window gone, since the frame is in memory; only
  // presenting it fails.
  DrawShapes();
}

TEST_F(GDITest, ADisplayLargerThanADibSectionFailsAndKeepsItsFrame) {
  ASSERT_TRUE(Open(32, 32)) << TakeLog();
  // At four bytes per pixel the first size needs 3,600,000,000 bytes, more than a signed 32-bit
  // count holds. The second reaches 2^31 bytes in a single row, one past that limit.
  const struct {
    int width, height;
  } sizes[] = {{30000, 30000}, {1 << 29, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    EXPECT_FALSE(display->Resize(size.width, size.height));
    // Taking the log also empties it, so each round must produce exactly this one line.
    EXPECT_EQ(TakeLog(), "Error creating DIB Section\n");
    EXPECT_EQ(display->width, 32);
    EXPECT_EQ(Record()->bitmap->width, 32);
  }
  // Drawing and presenting after the failures shows that the old frame is still attached to the
  // window.
  DrawShapes();
  EXPECT_EQ(WindowPixel(window, 4, 4), 0xFF0000u);
}

}  // namespace
