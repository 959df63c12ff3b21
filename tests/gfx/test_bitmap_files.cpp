// Bitmaps loaded from files ImageMagick makes, through the whole runtime's
// formats: the format chosen by extension or by trying the fallback list,
// streams read from one start by every format tried, greyed icons of odd
// widths, and images handed to an "LFB" display system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "sys/File.h"
#include "tests/support/test_display_fixture.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;
using ovrin::test::Pixels888;

namespace {

// Transparent ground, black at (1,0) and (0,1), white at (3,0), (4,1) and (2,2).
const std::string icon =
    "-size 5x3 xc:none -fill black -draw 'point 1,0' -draw 'point 0,1' -fill white "
    "-draw 'point 3,0' -draw 'point 4,1' -draw 'point 2,2'";

class BitmapFiles : public ::testing::Test {
 protected:
  static inline test::ToolFolder* folder = nullptr;
  std::vector<Bitmap*> bitmaps;

  static void SetUpTestSuite() { folder = new test::ToolFolder; }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  void SetUp() override { ASSERT_NE(test::LoadedRuntime::runtime, nullptr); }
  void TearDown() override {
    for (Bitmap* bitmap : bitmaps) com::oInstance_Delete(bitmap);
  }

  Bitmap* NewBitmap() {
    bitmaps.push_back(static_cast<Bitmap*>(com::oInstance_New(class_Bitmap)));
    return bitmaps.back();
  }

  static std::string Make(const std::string& name, const std::string& command) {
    EXPECT_EQ(folder->Run("convert " + command + " '" + name + "'"), 0) << name;
    return folder->Win(name.substr(name.find(':') + 1));
  }
};

TEST_F(BitmapFiles, TheFormatComesFromTheLowerCasedExtensionElseFromTrying) {
  std::string png = Make("PNG32:upper.PNG", icon);
  std::string misnamed = Make("PNG32:png-inside.gif", icon);
  std::string bare = Make("BMP3:bare", icon);
  struct Case {
    const std::string& path;
    const char* type;
    bool loads;
  } cases[] = {
      {png, nullptr, true},         // "png" from the extension
      {png, "PNG", true},           // no format is called "PNG": the fallback list finds it
      {misnamed, nullptr, false},   // the GIF format alone is tried
      {bare, nullptr, true},        // no extension: GIF, JPEG, PNG, then BMP
      {misnamed, "png", true},
  };
  for (const Case& c : cases) {
    Bitmap* bitmap = NewBitmap();
    EXPECT_EQ(bitmap->Load(c.path.c_str(), c.type, nullptr), c.loads) << c.path << " " << c.type;
    if (c.loads) {
      EXPECT_EQ(bitmap->width, 5) << c.path;
      EXPECT_EQ(bitmap->height, 3) << c.path;
    }
  }
  Bitmap* bitmap = NewBitmap();
  EXPECT_FALSE(bitmap->Load(folder->Win("missing.png").c_str(), nullptr, nullptr));
  EXPECT_FALSE(bitmap->Save(folder->Win("out.unknown").c_str(), nullptr, nullptr));
}

TEST_F(BitmapFiles, SavedByExtensionOrTypeAndLoadedBack) {
  Bitmap* greyed = NewBitmap();
  ASSERT_TRUE(greyed->LoadGrayed(Make("PNG32:icon.png", icon).c_str(), nullptr, nullptr));
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"round.PNG", nullptr}, {"round.out", "bmp"}};
  for (const Case& c : cases) {
    std::string path = folder->Win(c.name);
    ASSERT_TRUE(greyed->Save(path.c_str(), c.type, nullptr)) << c.name;
    Bitmap* loaded = NewBitmap();
    ASSERT_TRUE(loaded->Load(path.c_str(), c.type, nullptr)) << c.name;
    ASSERT_TRUE(loaded->Convert(nullptr, pixelFormat888, nullptr));
    std::vector<uint> pixels = Pixels888(loaded);
    std::vector<uint> expected = Pixels888(greyed);
    ASSERT_EQ(pixels.size(), expected.size());
    for (size_t i = 0; i < pixels.size(); i++) {
      if (expected[i] >> 24 != 0xFF) continue;  // BMP keeps no alpha
      EXPECT_EQ(pixels[i] & 0xFFFFFF, expected[i] & 0xFFFFFF) << c.name << " " << i;
    }
  }
}

TEST_F(BitmapFiles, AStreamIsReadFromItsStartByEveryFormatTried) {
  std::string pcx = Make("PCX:stream", icon + " -background red -flatten -type TrueColor");
  sys::File* file = sys::FileOpen(pcx.c_str(), sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  Bitmap* bitmap = NewBitmap();
  EXPECT_TRUE(bitmap->LoadFromFile(file, nullptr, nullptr));
  EXPECT_EQ(bitmap->width, 5);
  EXPECT_EQ(bitmap->height, 3);
  com::oInstance_DecRef(file);
}

// The 8-bit rows of a five-pixel image are longer than its 32-bit rows: the
// greyed image must come out as the one padded to eight, cut to five.
TEST_F(BitmapFiles, IconsOfAnOddWidthGreyAsThePaddedOneAndHighlightOnlyDarkPixels) {
  std::string narrow = Make("PNG32:icon.png", icon);
  std::string padded = Make("PNG32:padded.png", icon + " -background none -extent 8x3");
  Bitmap* greyed = NewBitmap();
  ASSERT_TRUE(greyed->LoadGrayed(narrow.c_str(), nullptr, nullptr));
  EXPECT_EQ(greyed->pixelFormat, pixelFormat888);
  EXPECT_EQ(greyed->stride, 5);
  EXPECT_TRUE(greyed->transparent);
  EXPECT_EQ(Pixels888(greyed), ovrin::test::greyedIcon);
  // A true-colour icon's clear ground is not black: only its dark pixels cast highlights.
  Bitmap* highlight = NewBitmap();
  ASSERT_TRUE(highlight->LoadMonochrome(narrow.c_str(), nullptr, nullptr));
  EXPECT_EQ(Pixels888(highlight), ovrin::test::iconHighlights);
  Bitmap* wide = NewBitmap();
  ASSERT_TRUE(wide->LoadGrayed(padded.c_str(), nullptr, nullptr));
  std::vector<uint> cut;
  std::vector<uint> widePixels = Pixels888(wide);
  for (int y = 0; y < 3; y++)
    cut.insert(cut.end(), widePixels.begin() + y * 8, widePixels.begin() + y * 8 + 5);
  EXPECT_EQ(cut, Pixels888(greyed));
}

TEST_F(BitmapFiles, ImagesGoToTheDisplaySystemsFormat) {
  auto* system = static_cast<DisplaySystem*>(com::oInstance_New(class_DisplaySystem));
  ASSERT_TRUE(system->Create("LFB", nullptr, false));
  std::string png = Make("PNG32:icon.png", icon);
  Bitmap* bitmap = NewBitmap();
  ASSERT_TRUE(bitmap->Load(png.c_str(), nullptr, system));
  EXPECT_EQ(bitmap->displaySystem, system);
  EXPECT_EQ(bitmap->pixelFormat, system->pixelFormat);
  Bitmap* mipMapped = NewBitmap();
  EXPECT_FALSE(mipMapped->LoadMipMaps(png.c_str(), nullptr, nullptr));
  EXPECT_EQ(mipMapped->picture, nullptr);
  Bitmap* kept = NewBitmap();
  EXPECT_TRUE(kept->LoadTMipMaps(png.c_str(), nullptr, nullptr));
  EXPECT_TRUE(kept->transparent);
  EXPECT_NE(kept->picture, nullptr);
  for (Bitmap* loaded : bitmaps) com::oInstance_Delete(loaded);
  bitmaps.clear();
  com::oInstance_Delete(system);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
