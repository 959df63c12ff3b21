// Bitmap and font resources loaded through a display system: equal
// descriptions share one loaded copy, the loading options choose the loader,
// and references are given back as they were taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "gfx/BitmapResource.h"
#include "gfx/DisplaySystem.h"
#include "gfx/FontResource.h"
#include "gfx/bitmaps/bmp.h"
#include "gfx/drivers/LFBFonts.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;
using namespace ovrin::gfx;

namespace {

// Fixture shared by all the tests: the icon file is written once for the suite, while each test
// gets its own display system. TearDown expects that system's resource list to be empty, so a test
// must unload every pointer it loaded before it ends.
class Resources : public ::testing::Test {
 protected:
  static inline test::ToolFolder* folder = nullptr;
  static inline std::string icon;
  DisplaySystem* system = nullptr;

  // An 8-bit icon: white (index 1), with black (index 2) at (1, 1) and (2, 1).
  static void SetUpTestSuite() {
    folder = new test::ToolFolder;
    icon = folder->Win("icon.bmp");
    Bitmap* image = static_cast<Bitmap*>(com::oInstance_New(class_Bitmap));
    // The reference is taken straight after creation and given back by the matching
    // oInstance_DecRef, the pattern followed for each object made here.
    com::oInstance_IncRef(image);
    // Nothing is saved when the allocation fails; the file is then absent and the Exists check in
    // SetUp stops each test.
    if (image->Allocate(nullptr, 4, 4, 4, pixelFormat8, true)) {
      image->palette[1].value = 0xFFFFFFFF;
      image->palette[2].value = 0xFF000000;
      memset(image->picture, 1, 16);
      // The picture holds one byte per pixel in rows of 4, so (1, 1) is 1 * 4 + 1 = 5 and (2, 1)
      // is 6.
      image->picture[5] = image->picture[6] = 2;
      bitmaps::BMPSave(image, icon.c_str(), nullptr);
    }
    com::oInstance_DecRef(image);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
    ASSERT_TRUE(test::Exists(icon));
    system = NewSystem(pixelFormat888);
  }
  void TearDown() override {
    EXPECT_EQ(system->resources.count, 0);
    com::oInstance_DecRef(system);
  }

  // Returns a system holding one reference, which the caller must release.
  static DisplaySystem* NewSystem(PixelFormat format) {
    DisplaySystem* made = static_cast<DisplaySystem*>(com::oInstance_New(class_DisplaySystem));
    com::oInstance_IncRef(made);
    EXPECT_TRUE(made->Create("LFB", nullptr, false));
    // Set after Create, so that the test and not the driver decides the format that loaded bitmaps
    // are compared with.
    made->pixelFormat = format;
    return made;
  }

  // Only describes the image; the bitmap pointer is filled in by LoadResource. The caller owns one
  // reference.
  static BitmapResource* NewImage(const std::string& file) {
    BitmapResource* resource =
        static_cast<BitmapResource*>(com::oInstance_New(class_BitmapResource));
    com::oInstance_IncRef(resource);
    resource->SetFileName(file.c_str());
    return resource;
  }

  static FontResource* NewFont(const char* face, float size) {
    FontResource* resource = static_cast<FontResource*>(com::oInstance_New(class_FontResource));
    com::oInstance_IncRef(resource);
    resource->SetFaceName(face);
    resource->SetSize(size);
    return resource;
  }

  // Valid only for bitmaps with 32-bit pixels, since the picture is read as uints. The stride
  // counts pixels, not bytes: with a stride of 4, (2, 2) is element 10.
  static uint Pixel(const Bitmap* bitmap, int x, int y) {
    return reinterpret_cast<const uint*>(bitmap->picture)[y * bitmap->stride + x];
  }
};

TEST_F(Resources, EqualDescriptionsShareOneLoadedBitmap) {
  BitmapResource* first = NewImage(icon);
  BitmapResource* second = NewImage(icon);
  BitmapResource* other = NewImage(icon);
  // One differing option is enough to make the descriptions unequal, so this load gets an entry
  // and a bitmap of its own.
  other->SetTransparent(false);
  EXPECT_TRUE(first->transparent);
  DisplaySystemResPtr* a = system->LoadResource(first);
  DisplaySystemResPtr* b = system->LoadResource(second);
  DisplaySystemResPtr* c = system->LoadResource(other);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Three loads give two entries: one for first and second together, one for other.
  EXPECT_EQ(system->resources.count, 2);
  ASSERT_NE(first->bitmap, nullptr);
  EXPECT_EQ(first->bitmap, second->bitmap);
  EXPECT_NE(first->bitmap, other->bitmap);
  EXPECT_TRUE(first->bitmap->transparent);
  EXPECT_EQ(first->bitmap->displaySystem, system);
  // Unloading clears the pointer of this description alone. The shared entry stays, because second
  // still uses it, so the count remains 2 until second is unloaded as well.
  system->UnloadResource(first, a);
  EXPECT_EQ(first->bitmap, nullptr);
  EXPECT_NE(second->bitmap, nullptr);
  EXPECT_EQ(system->resources.count, 2);
  system->UnloadResource(second, b);
  system->UnloadResource(other, c);
  EXPECT_EQ(system->resources.count, 0);
  for (BitmapResource* resource : {first, second, other}) com::oInstance_DecRef(resource);
}

TEST_F(Resources, MonochromeWinsOverGrayed) {
  BitmapResource* description = NewImage(icon);
  description->SetMonochrome(true);
  description->SetGrayed(true);
  DisplaySystemResPtr* res = system->LoadResource(description);
  ASSERT_NE(description->bitmap, nullptr);
  const Bitmap* bitmap = description->bitmap;
  // The white highlight one pixel down and right of each dark pixel, nothing grey.
  EXPECT_EQ(Pixel(bitmap, 2, 2), 0xFFFFFFFFu);
  // The dark pixel (2, 1) moved by one each way lands on (3, 2), just as (1, 1) lands on (2, 2).
  EXPECT_EQ(Pixel(bitmap, 3, 2), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(bitmap, 1, 1), 0u);
  system->UnloadResource(description, res);
  com::oInstance_DecRef(description);
}

TEST_F(Resources, AlphaBlendKeepsASoftwareBitmapExceptOnEightBitSystems) {
  DisplaySystem* indexed = NewSystem(pixelFormat8);
  for (DisplaySystem* target : {system, indexed}) {
    BitmapResource* description = NewImage(icon);
    description->SetAlphaBlend(true);
    DisplaySystemResPtr* res = target->LoadResource(description);
    ASSERT_NE(description->bitmap, nullptr);
    // True for the fixture's 888 system, false for the 8-bit one, where the option is expected to
    // have no effect.
    bool blended = target == system;
    EXPECT_EQ(description->bitmap->alphaBlend != 0, blended);
    EXPECT_EQ(description->bitmap->pixelFormat, blended ? pixelFormat888 : pixelFormat8);
    EXPECT_EQ(description->bitmap->displaySystem, target);
    target->UnloadResource(description, res);
    com::oInstance_DecRef(description);
  }
  // TearDown checks and releases only the fixture's system, so the second one needs the same steps
  // here.
  EXPECT_EQ(indexed->resources.count, 0);
  com::oInstance_DecRef(indexed);
}

TEST_F(Resources, MissingImageLeavesNoBitmap) {
  BitmapResource* description = NewImage(folder->Win("missing.png"));
  DisplaySystemResPtr* res = system->LoadResource(description);
  // A failed load still returns an entry, so the failure shows only in the null bitmap and the
  // entry must be unloaded like any other.
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(description->bitmap, nullptr);
  system->UnloadResource(description, res);
  com::oInstance_DecRef(description);
}

TEST_F(Resources, ReferencesAreGivenBackAsTaken) {
  BitmapResource* image = NewImage(icon);
  DisplaySystemResPtr* res = system->LoadResource(image);
  BitmapResource* shared = static_cast<BitmapResource*>(res->resource);
  // This reference comes on top of the one from LoadResource, so the Dereference below must leave
  // the bitmap set; only the unload clears it.
  image->Reference(shared);
  image->Dereference();
  EXPECT_NE(image->bitmap, nullptr);
  system->UnloadResource(image, res);
  EXPECT_EQ(image->bitmap, nullptr);
  com::oInstance_DecRef(image);

  FontResource* font = NewFont("DejaVu Sans", 10);
  res = system->LoadResource(font);
  ASSERT_NE(font->font, nullptr);
  font->Reference(static_cast<FontResource*>(res->resource));
  // Unlike the bitmap above, the font pointer is cleared by a single Dereference even though the
  // load is still outstanding. The unload that follows must cope with a pointer that is already
  // null.
  font->Dereference();
  EXPECT_EQ(font->font, nullptr);
  system->UnloadResource(font, res);
  com::oInstance_DecRef(font);
}

TEST_F(Resources, FontsOfEqualDescriptionsAreLoadedOnce) {
  // The face name is a comma-separated list; the first name is meant not to be found, so the load
  // has to go on to the second.
  FontResource* first = NewFont("No Such Face, DejaVu Sans", 10);
  FontResource* second = NewFont("No Such Face, DejaVu Sans", 10);
  FontResource* larger = NewFont("No Such Face, DejaVu Sans", 14);
  DisplaySystemResPtr* a = system->LoadResource(first);
  DisplaySystemResPtr* b = system->LoadResource(second);
  DisplaySystemResPtr* c = system->LoadResource(larger);
  ASSERT_NE(first->font, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(first->font, second->font);
  EXPECT_NE(first->font, larger->font);
  // The sizes 10 and 14 give two different fonts, yet both rest on one open face, which is closed
  // once the last of them is unloaded.
  EXPECT_EQ(drivers::OpenFontFaces(), 1);
  system->UnloadResource(first, a);
  system->UnloadResource(second, b);
  system->UnloadResource(larger, c);
  EXPECT_EQ(drivers::OpenFontFaces(), 0);
  for (FontResource* resource : {first, second, larger}) com::oInstance_DecRef(resource);
}

}  // namespace

// A main of its own is needed to register the LoadedRuntime environment before the tests run, as
// SetUp requires its runtime. GoogleTest takes ownership of the environment and deletes it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
