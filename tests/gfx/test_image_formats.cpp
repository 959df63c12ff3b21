// Image files read and written through the format classes: files that
// ImageMagick makes are decoded to the same pixels as ImageMagick's own
// decoding, files the runtime writes decode in ImageMagick to the pixels
// written, and damaged headers and data are refused or cut at the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/bitmaps/bmp.h"
#include "gfx/bitmaps/gif.h"
#include "gfx/bitmaps/imageFile.h"
#include "gfx/bitmaps/jpg.h"
#include "gfx/bitmaps/pcx.h"
#include "gfx/bitmaps/png.h"
#include "gfx/bitmaps/rgb.h"
#include "sys/File.h"
#include "sys/System.h"
#include "tests/support/heap_hooks.h"
#include "tests/support/png_chunks.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using namespace ovrin::gfx::bitmaps;
using ovrin::test::LargestDifference;
using ovrin::test::PixelRGBA;
using ovrin::test::ReadFileBytes;
using ovrin::test::WriteFileBytes;

namespace {

// A photo-like image of odd size, so that every row of every format pads.
const std::string source = "-seed 7 -size 37x23 plasma:";
// Alpha grows with the column, i/w: fully transparent at column 0 and 36/37 opaque at the last
// column of the source image, so swapped or lost alpha shows in a comparison.
const std::string alphaRamp = " -alpha set -channel A -fx 'i/w' +channel";

// One temporary folder serves the whole suite, so a file name used by two tests refers to the same
// file and the later write replaces the earlier one. Each test gets a fresh bitmap of its own. A
// fixture derived from this one runs the same suite set-up again on the same static pointer, which
// the tear-down of the earlier suite has set back to null.
class ImageFormats : public ::testing::Test {
 protected:
  static inline test::ToolFolder* folder = nullptr;
  Bitmap* bitmap = nullptr;

  static void SetUpTestSuite() { folder = new test::ToolFolder; }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no bitmap is created unless the
    // environment that main registers has loaded the runtime.
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    bitmap = NewBitmap();
  }
  void TearDown() override { com::oInstance_DecRef(bitmap); }

  // The reference added here belongs to the caller, who gives it back with one oInstance_DecRef:
  // TearDown does so for the fixture's bitmap, and tests do it for the images they make
  // themselves.
  static Bitmap* NewBitmap() {
    Bitmap* made = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
    com::oInstance_IncRef(made);
    return made;
  }

  // Converts the shared source image with the given options and returns the path of the result.
  // The prefix, such as PNG24:, only tells ImageMagick which format to write and is not part of
  // the file name. A failed run is recorded with EXPECT because ASSERT cannot be used in a
  // function that returns a value; the path is returned all the same.
  static std::string Make(const std::string& name, const std::string& options,
                          const std::string& prefix = "") {
    EXPECT_EQ(folder->Run("convert " + source + " " + options + " '" + prefix + name + "'"), 0)
        << name;
    return folder->Win(name);
  }

  // Opens the file, hands it to the loader and drops the file reference whether or not the load
  // worked. A file that cannot be opened gives false just like a refused one, so tests that expect
  // a refusal depend on Make having reported that the file was really made.
  static bool LoadWith(decltype(BitmapFormatBodies::Load) load, Bitmap* into,
                       const std::string& path) {
    sys::File* file = sys::FileOpen(path.c_str(), sys::FileOpenMode::read);
    if (!file) return false;
    bool loaded = load(into, file);
    com::oInstance_DecRef(file);
    return loaded;
  }

  // Passes the bytes through a real file, because the loaders read from a sys::File. Each call
  // overwrites the same bytes.bin.
  static bool LoadBytes(decltype(BitmapFormatBodies::Load) load, Bitmap* into,
                        const std::vector<uint8_t>& bytes) {
    std::string path = folder->Win("bytes.bin");
    WriteFileBytes(path, bytes);
    return LoadWith(load, into, path);
  }
};

struct DecodeCase {
  const char* file;
  const char* options;  // ImageMagick's, after the source image
  const char* prefix;   // ImageMagick's format prefix of the output file
  decltype(BitmapFormatBodies::Load) load;
  PixelFormat format;
  int tolerance;  // per channel: the lossy format may round differently
  int depth;      // of ImageMagick's decoding; 16 compares high bytes
};

// The format column records what each loader yields: indexed BMP and PCX files stay indexed, GIF
// and JPEG come out as pixelFormat888, and PNG as RGBA even without alpha in the file. The
// multiplication by 0.9 gives 16-bit samples whose two bytes differ: white, 0xFFFF, becomes about
// 0xE665, so a loader that kept the low byte instead of the high one would be caught.
const DecodeCase decodeCases[] = {
    {"rle8.bmp", "-type Palette -colors 60 -compress RLE", "BMP3:", BMPLoad, pixelFormat8, 0, 8},
    {"plain8.bmp", "-type Palette -colors 60", "BMP3:", BMPLoad, pixelFormat8, 0, 8},
    {"rgb24.bmp", "-type TrueColor", "BMP3:", BMPLoad, pixelFormat888, 0, 8},
    {"p8.pcx", "-type Palette -colors 60", "", PCXLoad, pixelFormat8, 0, 8},
    {"rgb24.pcx", "-type TrueColor", "", PCXLoad, pixelFormat888, 0, 8},
    {"plain.gif", "-colors 60", "", GIFLoad, pixelFormat888, 0, 8},
    {"interlaced.gif", "-colors 60 -interlace GIF", "", GIFLoad, pixelFormat888, 0, 8},
    {"grey.jpg", "-colorspace Gray", "", JPGLoad, pixelFormat888, 1, 8},
    {"rgb.jpg", "", "", JPGLoad, pixelFormat888, 1, 8},
    {"cmyk.jpg", "-colorspace CMYK", "", JPGLoad, pixelFormat888, 1, 8},
    {"rgb8.png", "", "PNG24:", PNGLoad, pixelFormatRGBA, 0, 8},
    {"rgba8.png", "-alpha set -channel A -fx 'i/w' +channel", "PNG32:", PNGLoad, pixelFormatRGBA, 0,
     8},
    {"rgb16.png", "-depth 16 -evaluate multiply 0.9", "PNG48:", PNGLoad, pixelFormatRGBA, 0, 16},
    {"rgba16.png", "-alpha set -channel A -fx 'j/h' +channel -depth 16 -evaluate multiply 0.9",
     "PNG64:", PNGLoad, pixelFormatRGBA, 0, 16},
    {"interlaced.png", "-interlace PNG", "PNG24:", PNGLoad, pixelFormatRGBA, 0, 8},
    {"interlaced16.png",
     "-alpha set -channel A -fx 'i/w' +channel -depth 16 -evaluate multiply 0.9 -interlace PNG",
     "PNG64:", PNGLoad, pixelFormatRGBA, 0, 16},
};

// Both sides decode the same file, so what the conversion itself loses, by reducing colours or by
// JPEG compression, does not count as a difference. Only the decoders are compared.
TEST_F(ImageFormats, DecodeAsImageMagickDoes) {
  for (const DecodeCase& c : decodeCases) {
    SCOPED_TRACE(c.file);
    Bitmap* image = NewBitmap();
    ASSERT_TRUE(LoadWith(c.load, image, Make(c.file, c.options, c.prefix)));
    EXPECT_EQ(image->pixelFormat, c.format);
    EXPECT_EQ(image->width, 37);
    EXPECT_EQ(image->height, 23);
    EXPECT_LE(LargestDifference(image, folder->Decode(c.file, c.depth)), c.tolerance);
    com::oInstance_DecRef(image);
  }
}

// What the runtime writes, ImageMagick reads back as the pixels written.
// JPEG at quality 100 with the library's default 2 x 2 chroma sampling
// moves single pixels of this busy image far; on average it stays within
// what ImageMagick's own encoding with the same settings gives (4.9 over
// red, green, blue and alpha).
struct EncodeCase {
  const char* file;
  decltype(BitmapFormatBodies::Save) save;
  PixelFormat format;
  bool rle;
  int largest;  // per channel
  double mean;
};

// The lossless formats must match exactly, hence 0 for both limits. The format column also decides
// how the test prepares the bitmap before saving.
const EncodeCase encodeCases[] = {
    {"out8.bmp", BMPSave, pixelFormat8, false, 0, 0},
    {"out-rle8.bmp", BMPSave, pixelFormat8, true, 0, 0},
    {"out24.bmp", BMPSave, pixelFormat888, false, 0, 0},
    {"out8.pcx", PCXSave, pixelFormat8, false, 0, 0},
    {"out24.pcx", PCXSave, pixelFormat888, false, 0, 0},
    {"out.png", PNGSave, pixelFormatRGBA, false, 0, 0},
    {"out.jpg", JPGSave, pixelFormat888, false, 48, 5.5},
};

// The bitmaps to save come from this program's own loaders, so a broken BMPLoad or PNGLoad makes
// this test fail too. Indexed cases start from a palette BMP, the others from a PNG with an alpha
// ramp, which only the PNG output has to preserve.
TEST_F(ImageFormats, FilesWrittenDecodeInImageMagick) {
  std::string indexed = Make("indexed.bmp", "-type Palette -colors 60", "BMP3:");
  std::string rgb = Make("rgba.png", alphaRamp, "PNG32:");
  for (const EncodeCase& c : encodeCases) {
    SCOPED_TRACE(c.file);
    Bitmap* image = NewBitmap();
    if (c.format == pixelFormat8)
      ASSERT_TRUE(LoadWith(BMPLoad, image, indexed));
    else
      ASSERT_TRUE(LoadWith(PNGLoad, image, rgb));
    // The pixels are made opaque before saving because the comparison covers alpha, and
    // ImageMagick decodes a file without alpha as opaque. The loop shows that a pixelFormat888
    // pixel takes 32 bits in memory and that size counts pixels here, not bytes.
    if (c.format == pixelFormat888) {
      ASSERT_TRUE(image->Convert(nullptr, pixelFormat888, nullptr));
      // These formats keep no alpha.
      for (int i = 0; i < image->size; i++)
        reinterpret_cast<uint*>(image->picture)[i] |= 0xFF000000;
    }
    // The save option travels as a pointer to an int; null leaves the choice to the writer.
    // Compressed or not, the decoded pixels have to be the same.
    int rle = 1;
    ASSERT_TRUE(c.save(image, folder->Win(c.file).c_str(), c.rle ? &rle : nullptr));
    std::vector<uint8_t> decoded = folder->Decode(c.file);
    EXPECT_LE(LargestDifference(image, decoded), c.largest);
    EXPECT_LE(ovrin::test::MeanDifference(image, decoded), c.mean);
    com::oInstance_DecRef(image);
  }
}

// ---- BMP ----

std::vector<uint8_t> BMPFile(uint width, uint height, uint bitCount, uint compression,
                             uint clrUsed, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& pixels) {
  // Nothing here checks that the arguments agree with each other or with the bytes that follow,
  // which lets the tests build headers that lie about size, depth or palette.
  BMPHead head{};
  head.type = 19778;
  // Pixels start after the two heads, 14 + 40 bytes, and the palette. With the 64 bytes of
  // SmallPalette that is 118.
  head.offBits = static_cast<uint>(54 + palette.size());
  BMPInfo info{};
  info.size = 40;
  info.width = width;
  info.height = height;
  info.planes = 1;
  info.bitCount = static_cast<uint16>(bitCount);
  info.compression = compression;
  info.clrUsed = clrUsed;
  std::vector<uint8_t> bytes(54);
  // The structs are copied byte for byte into the file layout, so BMPHead must fill exactly 14
  // bytes and BMPInfo 40, without padding between members.
  memcpy(bytes.data(), &head, 14);
  memcpy(bytes.data() + 14, &info, 40);
  for (uint8_t b : palette) bytes.push_back(b);
  for (uint8_t b : pixels) bytes.push_back(b);
  return bytes;
}

// Sixteen entries i -> (blue i, green 2i, red 3i).
std::vector<uint8_t> SmallPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; i++)
    palette.insert(palette.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0});
  return palette;
}

// Lists the palette indices row by row from the top, stepping by stride and stopping at width, so
// padding at the end of a row never enters a comparison.
std::vector<int> Indices(const Bitmap* image) {
  std::vector<int> indices;
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) indices.push_back(image->picture[y * image->stride + x]);
  return indices;
}

TEST_F(ImageFormats, BMPPaletteOfClrUsedEntriesLeavesTheRestOpaqueBlack) {
  std::vector<uint8_t> pixels = {1, 15, 0, 0};  // one row of 2, padded to 4
  ASSERT_TRUE(LoadBytes(BMPLoad, bitmap, BMPFile(2, 1, 8, 0, 16, SmallPalette(), pixels)));
  // Entry 15 is stored as blue 15, green 30, red 45, that is 0x0F, 0x1E, 0x2D. Its fourth byte is
  // 0 in the file, yet the loaded colour has alpha 0xFF. Entry 16 is the first one past clrUsed.
  EXPECT_EQ(bitmap->palette[15].value, 0xFF2D1E0Fu);
  EXPECT_EQ(bitmap->palette[16].value, 0xFF000000u);
  EXPECT_EQ(bitmap->palette[255].value, 0xFF000000u);
  EXPECT_EQ(Indices(bitmap), (std::vector<int>{1, 15}));
}

// RLE8 streams of a 4 x 3 image, bottom row first.
struct RLECase {
  const char* what;
  std::vector<uint8_t> data;
  bool loads;
  std::vector<int> indices;  // top row first
};

// In the first stream, 0 3 introduces three literal bytes, and a pad byte keeps the stream even; 0
// 0 ends the row. 0 4 introduces four literals with no pad, 2 9 is a run of two nines, and 0 1
// ends the bitmap. The bottom row is thus 1 2 3 0, which comes last in the expected list. In the
// second stream, the 8 leaves the position at x = 1, and the delta 0 2 2 1 moves it 2 right and 1
// up, so the 9 lands at x = 3 of the middle row.
const RLECase rleCases[] = {
    {"odd absolute run is padded, even is not",
     {0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 7, 0, 0, 2, 9, 0, 1},
     true,
     {9, 9, 0, 0, 4, 5, 6, 7, 1, 2, 3, 0}},
    {"delta skips pixels, which stay 0",
     {1, 8, 0, 2, 2, 1, 1, 9, 0, 1},
     true,
     {0, 0, 0, 0, 0, 0, 0, 9, 8, 0, 0, 0}},
    {"runs past the row end are cut at the edge",
     {200, 3, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 1},
     true,
     {0, 0, 0, 0, 1, 2, 3, 4, 3, 3, 3, 3}},
    {"deltas and lines past the top end the image",
     {4, 1, 0, 2, 0, 200, 4, 2},
     true,
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
    {"data ending before the end of the bitmap fails", {4, 1, 0, 0, 2}, false, {}},
};

// In the cut-at-the-edge case only four of the nine literals are stored, but all nine and the pad
// must be consumed, or the next code would be read from the wrong place. The delta of 200 rows
// leaves the image, which then counts as complete although no 0 1 follows; the last case stops
// halfway through a pair while rows are still open, and fails. Each case gets a new bitmap, so a
// null picture really belongs to that load.
TEST_F(ImageFormats, BMPRunLengthData) {
  for (const RLECase& c : rleCases) {
    SCOPED_TRACE(c.what);
    Bitmap* image = NewBitmap();
    EXPECT_EQ(LoadBytes(BMPLoad, image, BMPFile(4, 3, 8, 1, 16, SmallPalette(), c.data)), c.loads);
    if (c.loads) {
      EXPECT_EQ(Indices(image), c.indices);
    } else {
      EXPECT_EQ(image->picture, nullptr);
    }
    com::oInstance_DecRef(image);
  }
}

struct HeaderCase {
  const char* what;
  uint width, height, bitCount, compression, clrUsed;
  size_t pixelBytes;
};

// 0xFFFFFFFF is -1 when read as signed, the way a BMP marks a one-row top-down image. A width of
// 0x40000000 wraps to 0 in 32 bits when multiplied by 4 bytes per pixel, so size checks have to
// survive overflow. The 2000 x 2000 case claims 12,000,000 bytes of pixels and holds 64.
const HeaderCase refusedBMPHeaders[] = {
    {"more than 256 palette entries", 2, 1, 8, 0, 300, 4},
    {"a top-down height read as unsigned", 2, 0xFFFFFFFF, 8, 0, 16, 4},
    {"an absurd width", 0x40000000, 1, 24, 0, 0, 4},
    {"rows the file does not hold", 2000, 2000, 24, 0, 0, 64},
    {"no pixels at all", 0, 5, 24, 0, 0, 4},
    {"a depth it does not read", 2, 1, 16, 0, 0, 4},
    {"an unknown compression", 2, 1, 8, 2, 16, 4},
};

TEST_F(ImageFormats, BMPRefusesLyingHeaders) {
  for (const HeaderCase& c : refusedBMPHeaders) {
    SCOPED_TRACE(c.what);
    // Only the 8-bit cases carry a palette, always of 16 entries, even where clrUsed claims 300.
    std::vector<uint8_t> palette = c.bitCount == 8 ? SmallPalette() : std::vector<uint8_t>{};
    EXPECT_FALSE(LoadBytes(BMPLoad, bitmap, BMPFile(c.width, c.height, c.bitCount, c.compression,
                                                    c.clrUsed, palette,
                                                    std::vector<uint8_t>(c.pixelBytes, 1))));
    // The same bitmap goes through every case, so a single refused header that left a picture
    // behind would show here and in the cases after it.
    EXPECT_EQ(bitmap->picture, nullptr);
  }
}

TEST_F(ImageFormats, BMPTruncatedAnywhereFailsCleanly) {
  std::vector<uint8_t> whole = ReadFileBytes(Make("cut.bmp", "-type TrueColor", "BMP3:"));
  ASSERT_GT(whole.size(), 54u);
  // The cuts fall at the edges of the layout: nothing at all, one byte short of the first head,
  // one byte short of both heads, both heads without pixels, and the last row missing one byte.
  // The size check above keeps these ranges inside the file's bytes.
  for (size_t size : {size_t{0}, size_t{13}, size_t{53}, size_t{54}, whole.size() - 1}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(
        LoadBytes(BMPLoad, bitmap, std::vector<uint8_t>(whole.begin(), whole.begin() + size)));
  }
}

TEST_F(ImageFormats, BMPSaveLayoutAndOpaquePixels) {
  // Row lengths of 24-bit files pad to 4 bytes: 3 pixels take 12, 4 take 12.
  for (int width : {3, 4}) {
    Bitmap* image = NewBitmap();
    ASSERT_TRUE(image->Allocate(nullptr, width, 2, 0, pixelFormat888, false));
    for (int i = 0; i < image->size; i++) reinterpret_cast<uint*>(image->picture)[i] = 0x00102030;
    std::string path = folder->Win("layout.bmp");
    ASSERT_TRUE(BMPSave(image, path.c_str(), nullptr));
    EXPECT_EQ(ReadFileBytes(path).size(), 54u + 2 * 12);
    // The save changes the caller's own bitmap: pixels that went in as 0x00102030 have alpha 0xFF
    // in memory afterwards.
    for (int i = 0; i < image->size; i++)
      EXPECT_EQ(reinterpret_cast<uint*>(image->picture)[i], 0xFF102030u);
    com::oInstance_DecRef(image);
  }
}

// ---- PCX ----

std::vector<uint8_t> PCXFile(int xMin, int xMax, int yMax, int planes, int bytesPerLine,
                             const std::vector<uint8_t>& data, bool withPalette) {
  // Limits in the head are inclusive, so an xMax of 2 with xMin 0 means a width of 3. Two-byte
  // values are stored low byte first. Only the low byte of yMax is written and yMin stays 0, which
  // limits these files to 256 rows.
  std::vector<uint8_t> bytes(128, 0);
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = 8;
  bytes[4] = uint8_t(xMin);
  bytes[5] = uint8_t(xMin >> 8);
  bytes[8] = uint8_t(xMax);
  bytes[9] = uint8_t(xMax >> 8);
  bytes[10] = uint8_t(yMax);
  bytes[65] = uint8_t(planes);
  bytes[66] = uint8_t(bytesPerLine);
  bytes[67] = uint8_t(bytesPerLine >> 8);
  for (uint8_t b : data) bytes.push_back(b);
  // The palette sits at the end of the file: a marker byte of 12 and 256 triples, 769 bytes in
  // all. Entry i is red i, green 255 - i, blue 7, so entry 3 loads as 0xFF03FC07.
  if (withPalette) {
    bytes.push_back(12);
    for (int i = 0; i < 256; i++) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(255 - i), 7});
  }
  return bytes;
}

TEST_F(ImageFormats, PCXRunsCrossLinesAndLiteralC0IsAValue) {
  // A 3 x 2 image with 4-byte lines: one run of 5 fills the first line and
  // goes on into the second; 0xC0 alone is the value 192; the fourth byte
  // of a line lies beyond the width.
  std::vector<uint8_t> data = {0xC5, 5, 0xC0, 9, 9};
  ASSERT_TRUE(LoadBytes(PCXLoad, bitmap, PCXFile(0, 2, 1, 1, 4, data, true)));
  // The run supplies four bytes for line one, three of them visible, and the first byte of line
  // two. If 0xC0 were treated as a run of length 0, it would swallow the 9 after it and the second
  // line would come out wrong.
  EXPECT_EQ(Indices(bitmap), (std::vector<int>{5, 5, 5, 5, 192, 9}));
  EXPECT_EQ(bitmap->palette[3].value, 0xFF03FC07u);
}

struct PCXRefusal {
  const char* what;
  std::vector<uint8_t> file;
};

// The case with data ending early needs 2 rows x 3 planes x 4 bytes = 24 bytes and its one run
// gives 9. The file without a palette is 128 + 4 bytes long, less than the head and the 769
// palette bytes together. The last file is shorter than the 128-byte head.
TEST_F(ImageFormats, PCXRefusesDamagedFiles) {
  const std::vector<uint8_t> lines = {0xC6, 5, 0xC6, 6};
  const PCXRefusal cases[] = {
      {"xMax below xMin", PCXFile(5, 2, 1, 1, 4, lines, true)},
      {"bytesPerLine 0", PCXFile(0, 2, 1, 1, 0, lines, true)},
      {"bytesPerLine below the width", PCXFile(0, 9, 1, 1, 4, lines, true)},
      {"four planes", PCXFile(0, 2, 1, 4, 4, lines, true)},
      {"data ending before the last line", PCXFile(0, 2, 1, 3, 4, {0xC9, 1}, false)},
      {"a file too short for its palette", PCXFile(0, 2, 1, 1, 4, lines, false)},
      {"a head cut short", std::vector<uint8_t>(100, 10)},
  };
  for (const PCXRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LoadBytes(PCXLoad, bitmap, c.file));
    EXPECT_EQ(bitmap->picture, nullptr);
  }
}

TEST_F(ImageFormats, PCXSaveRunsAndPadding) {
  struct Case {
    int width;
    int bytesPerLine;
    std::vector<uint8_t> data;  // what follows the head, before the palette
  };
  // A run is written as 0xC0 plus its length, at most 63, followed by the value, so 70 equal bytes
  // become 0xFF 7 and 0xC7 7. Values from 0xC0 up would look like a run count, so even a single
  // 0xFF has to be written as a run of one, 0xC1 0xFF. Lines have an even length: width 5 gives 6
  // bytes per line.
  const Case cases[] = {
      {5, 6, {0xC5, 7, 0xC1, 0xFF}},  // odd width: a 0xFF pad, a run of its own
      {4, 4, {0xC4, 7}},
      {70, 70, {0xFF, 7, 0xC7, 7}},  // 70 equal bytes: runs of 63 and 7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Bitmap* image = NewBitmap();
    ASSERT_TRUE(image->Allocate(nullptr, c.width, 1, c.width, pixelFormat8, true));
    memset(image->picture, 7, static_cast<size_t>(c.width));
    std::string path = folder->Win("runs.pcx");
    ASSERT_TRUE(PCXSave(image, path.c_str(), nullptr));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Head, coded line, then 769 bytes of palette with its marker. The exact size also proves that
    // nothing is written between the parts.
    ASSERT_EQ(bytes.size(), 128 + c.data.size() + 769);
    EXPECT_EQ(bytes[66] | bytes[67] << 8, c.bytesPerLine);
    std::vector<uint8_t> data(bytes.begin() + 128, bytes.begin() + 128 + c.data.size());
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(bytes[128 + c.data.size()], 12);
    com::oInstance_DecRef(image);
  }
}

// ---- GIF ----

// A GIF of a 4 x 2 screen whose one image, of w x h at (left, top), has its
// own colour map of four entries; the pixel indices (0 to 7, so some lie
// beyond the map) are LZW-coded here with a clear code before every pixel,
// which keeps the code width at 4 bits.
std::vector<uint8_t> GIFFile(int left, int top, int w, int h, bool globalMap, bool localMap,
                             const std::vector<uint8_t>& indices, int gceFlags, int gceIndex,
                             int screenWidth = 4, int screenHeight = 2) {
  std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screenWidth),
                                uint8_t(screenWidth >> 8), uint8_t(screenHeight),
                                uint8_t(screenHeight >> 8)};
  // The top bit says that a map follows, and the low bits hold n for 2^(n+1) entries: 1 gives 4.
  // The local map's flag byte below works the same way.
  bytes.push_back(globalMap ? 0x81 : 0x00);  // 4-entry global map
  bytes.insert(bytes.end(), {0, 0});
  if (globalMap) bytes.insert(bytes.end(), {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40});
  // A negative gceFlags leaves the graphic control block out altogether, which differs from a
  // block whose flags are 0.
  if (gceFlags >= 0)
    bytes.insert(bytes.end(), {0x21, 0xF9, 4, uint8_t(gceFlags), 0, 0, uint8_t(gceIndex), 0});
  bytes.insert(bytes.end(),
               {0x2C, uint8_t(left), 0, uint8_t(top), 0, uint8_t(w), 0, uint8_t(h), 0});
  bytes.push_back(localMap ? 0x81 : 0x00);
  if (localMap) bytes.insert(bytes.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  // A code size of 3 reserves codes 0 to 7 for pixels, so clear is 8, end is 9, and codes start
  // out 4 bits wide.
  bytes.push_back(3);  // minimum code size
  // Codes of 4 bits: clear (8) then the index, for every pixel; then end (9).
  std::vector<int> codes;
  for (uint8_t index : indices) {
    codes.push_back(8);
    codes.push_back(index);
  }
  codes.push_back(9);
  std::vector<uint8_t> packed;
  uint bits = 0;
  int count = 0;
  for (int code : codes) {
    // Codes fill each byte from its low bits up: clear (8) followed by index 1 gives 0x18. Indices
    // {1, 2} become the codes 8 1 8 2 9 and the bytes 0x18 0x28 0x09.
    bits |= uint(code) << count;
    count += 4;
    while (count >= 8) {
      packed.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  // There are two codes per pixel and one end code, an odd number of half bytes, so the end code
  // is always left over for this last byte.
  if (count) packed.push_back(uint8_t(bits));
  // All data goes into one sub-block whose length is a single byte, so the packed codes must not
  // exceed 255 bytes. Eight pixels take 9.
  bytes.push_back(uint8_t(packed.size()));
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  bytes.insert(bytes.end(), {0, 0x3B});
  return bytes;
}

// Turns a running index into row i / width and column i % width and steps rows by stride: at width
// 4, i = 6 is column 2 of row 1.
std::vector<uint> Pixels888(const Bitmap* image) {
  std::vector<uint> pixels;
  for (int i = 0; i < image->width * image->height; i++)
    pixels.push_back(reinterpret_cast<const uint*>(
        image->picture)[(i / image->width) * image->stride + i % image->width]);
  return pixels;
}

TEST_F(ImageFormats, GIFImageSmallerThanTheScreenWithItsOwnMap) {
  // A 2 x 1 image at (1, 1) on a 4 x 2 screen takes its own map, not the
  // global one; the rest of the screen is transparent black.
  ASSERT_TRUE(LoadBytes(GIFLoad, bitmap, GIFFile(1, 1, 2, 1, true, true, {1, 2}, -1, 0)));
  EXPECT_EQ(bitmap->width, 4);
  EXPECT_EQ(bitmap->height, 2);
  // No graphic control block is present here, so the bitmap counts as transparent merely because
  // the image leaves part of the screen uncovered.
  EXPECT_TRUE(bitmap->transparent);
  EXPECT_EQ(Pixels888(bitmap),
            (std::vector<uint>{0, 0, 0, 0, 0, 0xFF00FF00, 0xFF0000FF, 0}));
}

TEST_F(ImageFormats, GIFTransparencyAndIndicesBeyondTheMap) {
  struct Case {
    const char* what;
    int gceFlags;
    bool transparent;
    std::vector<uint> pixels;
  };
  // Both cases name index 2 as the transparent one, but only the first sets the flag bit, 0x01;
  // 0x08 belongs to the disposal field, and index 2 stays blue there. The second case also shows
  // that pixels beyond the map, though stored as 0, do not mark the bitmap as transparent.
  const Case cases[] = {
      {"transparency flag names index 2",
       0x01,
       true,
       {0xFFFF0000, 0xFF00FF00, 0, 0xFFFFFFFF, 0, 0, 0, 0}},
      {"disposal without transparency",
       0x08,
       false,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap* image = NewBitmap();
    // Index 7 is beyond a map of four: transparent black.
    ASSERT_TRUE(LoadBytes(
        GIFLoad, image, GIFFile(0, 0, 4, 2, false, true, {0, 1, 2, 3, 7, 7, 7, 7}, c.gceFlags, 2)));
    EXPECT_EQ(image->transparent != 0, c.transparent);
    EXPECT_EQ(Pixels888(image), c.pixels);
    com::oInstance_DecRef(image);
  }
}

TEST_F(ImageFormats, GIFWithoutAnyColourMapOrWithAnAbsurdScreenFails) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 0, 1, 2, 3};
  // Neither map is present, so the indices have no colours to refer to. The second file does have
  // a global map and a small image, which leaves its screen of 20,000,000 pixels as the reason to
  // refuse.
  EXPECT_FALSE(LoadBytes(GIFLoad, bitmap, GIFFile(0, 0, 4, 2, false, false, indices, -1, 0)));
  // A screen of 5000 x 4000 pixels is past what any image may hold here.
  EXPECT_FALSE(
      LoadBytes(GIFLoad, bitmap, GIFFile(0, 0, 4, 2, true, false, indices, -1, 0, 5000, 4000)));
  EXPECT_EQ(bitmap->picture, nullptr);
}

// ---- JPEG ----

TEST_F(ImageFormats, JPEGCutShortLoadsWhatArrivedAndEmptyFails) {
  std::vector<uint8_t> whole = ReadFileBytes(Make("whole.jpg", ""));
  ASSERT_GT(whole.size(), 400u);
  // Two thirds of the file reach past the headers into the compressed pixels, so the size is known
  // and the load succeeds with the picture incomplete. The first 100 bytes end before any pixel
  // data, and that load must fail and leave no picture.
  EXPECT_TRUE(LoadBytes(JPGLoad, bitmap,
                        std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 2 / 3)));
  EXPECT_EQ(bitmap->width, 37);
  Bitmap* empty = NewBitmap();
  EXPECT_FALSE(LoadBytes(JPGLoad, empty, {}));
  EXPECT_FALSE(LoadBytes(JPGLoad, empty, std::vector<uint8_t>(whole.begin(), whole.begin() + 100)));
  EXPECT_EQ(empty->picture, nullptr);
  com::oInstance_DecRef(empty);
}

// ---- PNG ----

TEST_F(ImageFormats, PNGRefusesGreyAndPaletteImages) {
  // The png:color-type definitions fix how the file stores its pixels. Without them ImageMagick
  // picks a type by itself, and a case might no longer contain what its name says.
  const char* const refused[][2] = {
      {"grey.png", "-colorspace Gray -define png:color-type=0"},
      {"grey16.png", "-colorspace Gray -depth 16 -define png:color-type=0"},
      {"grey-alpha.png", "-colorspace Gray -alpha set -define png:color-type=4"},
      {"palette.png", "-colors 16 -define png:color-type=3"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c[0]);
    EXPECT_FALSE(LoadWith(PNGLoad, bitmap, Make(c[0], c[1])));
    EXPECT_EQ(bitmap->picture, nullptr);
  }
}

TEST_F(ImageFormats, PNGTransparentColourOfAnRGBImage) {
  // Pure red is listed in a tRNS chunk of an RGB image.
  ASSERT_EQ(folder->Run("convert -size 3x1 xc:red -fill lime -draw 'point 1,0' -transparent red "
                        "-define png:color-type=2 trns.png"),
            0);
  ASSERT_TRUE(LoadWith(PNGLoad, bitmap, folder->Win("trns.png")));
  // Only alpha is checked for the red pixel, so its colour channels may hold anything. The lime
  // pixel beside it must stay opaque green.
  EXPECT_EQ(PixelRGBA(bitmap, 0, 0) >> 24, 0u);
  EXPECT_EQ(PixelRGBA(bitmap, 1, 0), 0xFF00FF00u);
}

TEST_F(ImageFormats, PNGSaveOfAnIndexedBitmapConvertsACopy) {
  ASSERT_TRUE(LoadWith(BMPLoad, bitmap, Make("copy8.bmp", "-type Palette -colors 60", "BMP3:")));
  ASSERT_TRUE(PNGSave(bitmap, folder->Win("copy8.png").c_str(), nullptr));
  // The bitmap passed in must still be indexed after the save, and its palette still has to give
  // the same colours as the PNG that ImageMagick decodes.
  EXPECT_EQ(bitmap->pixelFormat, pixelFormat8);
  EXPECT_EQ(LargestDifference(bitmap, folder->Decode("copy8.png")), 0);
}

// A text chunk that claims far more than the file holds (the file is 254
// bytes): the load fails at once instead of allocating what it claims.
TEST_F(ImageFormats, PNGChunkClaimingMoreThanTheFileFailsAtOnce) {
  // The claims are 160 MiB and 1 GiB. Both are lengths that the PNG format permits, so only
  // comparing them with the size of the file gives a reason to refuse.
  for (uint32_t claim : {160u << 20, 1u << 30}) {
    SCOPED_TRACE(claim);
    std::vector<uint8_t> file = test::PNGHead(13, 7);
    std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.resize(254, 'x');
    test::AppendPNGChunk(&file, "tEXt", text, claim);
    // Head, chunk framing and 254 bytes of text add up to more than 254, so this cuts the file
    // inside the text chunk.
    file.resize(254);
    test::HeapPeak peak;
    // Counting starts after the test file is built, so the limit of 1 MiB applies to the load and
    // the small temporary file: ample for 254 bytes, far below either claim.
    peak.Start();
    const bool loaded = LoadBytes(PNGLoad, bitmap, file);
    EXPECT_LT(peak.Stop(), size_t{1} << 20);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(bitmap->picture, nullptr);
  }
}

// ---- The libraries' messages ----

// What libpng and libjpeg say goes to the system's log, and nothing to the
// console; an error fails the load, a warning does not.
class LibraryMessages : public ImageFormats {
 protected:
  // Read while the fixture object is being constructed, which is before SetUp changes the mode, so
  // TearDown can restore what was in force before the test.
  sys::LoggingMode before = sys::systemState.errorLoggingMode;

  void SetUp() override {
    ImageFormats::SetUp();
    sys::SetLoggingMode(sys::buffer, nullptr);
  }
  void TearDown() override {
    sys::DumpErrors(false);
    sys::SetLoggingMode(before, nullptr);
    ImageFormats::TearDown();
  }
  // Copies the text out before calling DumpErrors, so the result does not depend on the buffer
  // afterwards. Calling it once per case keeps one case's messages from being taken for the next
  // one's.
  static std::string Logged() {
    std::string text = sys::systemState.errorBuffer ? sys::systemState.errorBuffer : "";
    sys::DumpErrors(false);
    return text;
  }
};

struct MessageCase {
  const char* name;
  decltype(BitmapFormatBodies::Load) load;
  std::vector<uint8_t> bytes;
  bool loads;
  const char* logged;
};

std::vector<uint8_t> CorruptJPEG(std::vector<uint8_t> whole) {
  // Stray bytes between the start-of-image marker and the next one.
  whole.insert(whole.begin() + 2, {0x12, 0x34, 0x56});
  return whole;
}

TEST_F(LibraryMessages, GoToTheLogAndNotTheConsole) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(Make("messages.jpg", ""));
  ASSERT_GT(jpeg.size(), 400u);
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  const MessageCase cases[] = {
      {"text as PNG", PNGLoad, text, false, "PNG: Not a PNG file"},
      {"text as JPEG", JPGLoad, text, false, "JPEG: Not a JPEG file"},
      {"cut JPEG", JPGLoad, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       true, "JPEG: Premature end of JPEG file"},
      {"corrupt JPEG", JPGLoad, CorruptJPEG(jpeg), true, "JPEG: Corrupt JPEG data"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The captures enclose only the load. GoogleTest prints failures to standard output, so a
    // wrong load result reported in between would also end up in the captured text and fail the
    // check for silence. Both captures are ended before the remaining expectations, so their
    // messages reach the console.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadBytes(c.load, bitmap, c.bytes), c.loads);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out + err, "");
    EXPECT_NE(Logged().find(c.logged), std::string::npos);
  }
}

// ---- Raw palettes ----

TEST_F(ImageFormats, RawPaletteOfSixBitValues) {
  // The file is 256 triples of red, green and blue with 6-bit values, which the loader shifts left
  // by 2: 63 becomes 0xFC and 1 becomes 4. Byte 4 is the green of entry 1 and byte 767 the blue of
  // entry 255. There, 255 shifted is 0x3FC, and only 0xFC may remain, or the excess bits would
  // show up in green.
  std::vector<uint8_t> triples(768, 0);
  triples[0] = 63;
  triples[4] = 1;
  triples[767] = 255;  // damaged: the spare bits do not reach the next channel
  std::string path = folder->Win("p.rgb");
  WriteFileBytes(path, triples);
  ColorAlpha* palette = RGBLoadPalette(path.c_str(), nullptr);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette[0].value, 0xFFFC0000u);
  EXPECT_EQ(palette[1].value, 0xFF000400u);
  EXPECT_EQ(palette[255].value, 0xFF0000FCu);
  // The returned palette belongs to the caller, who frees it with oSystem_Delete. The next file is
  // one byte short of 768 and must give null.
  com::oSystem_Delete(palette);
  WriteFileBytes(path, std::vector<uint8_t>(767, 0));
  EXPECT_EQ(RGBLoadPalette(path.c_str(), nullptr), nullptr);
}

}  // namespace

// GoogleTest takes ownership of the environment and sets it up before the first suite, so the
// runtime is loaded by the time the fixtures create their folder and bitmaps.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
