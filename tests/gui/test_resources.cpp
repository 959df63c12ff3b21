// The runtime's resource archive: the images its skins, pointers, controls
// and dialogs name by "<:ovrin>" paths, found in this test program (which
// carries them in its folder "ovrin", as any program not named after the
// runtime looks for them) and at the root of the archive the build appended
// to the program itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/instance.h"
#include "gfx/Bitmap.h"
#include "sys/Archive.h"
#include "sys/File.h"
#include "tests/support/test_image_fixture.h"

using namespace ovrin;

namespace {

const std::string program = std::string(OVRIN_BUILD_DIR) + "/bin/ovrin.exe";

struct Image {
  const char* member;
  int width, height;
  int opaqueX, opaqueY;  // a pixel the image draws
};

const Image images[] = {
    {"cursors/arrow.png", 32, 32, 0, 0},  // hot spot at the tip
    {"cursors/cross.png", 32, 32, 8, 8},
    {"cursors/move.png", 32, 32, 10, 10},
    {"cursors/size-north-south.png", 32, 32, 4, 10},
    {"cursors/size-northwest-southeast.png", 32, 32, 7, 7},
    {"elements/area-close.png", 11, 11, 1, 1},
    {"elements/area-minimize.png", 11, 11, 2, 8},
    {"elements/optionbox-selected.png", 13, 13, 6, 6},
    {"controls/button.png", 16, 16, 1, 4},
    {"aqua/topBorder.png", 1, 27, 0, 10},  // the caption, under 3 rows of shadow
    {"aqua/upLeft.png", 107, 178, 88, 55},  // the pill of a button 96 high
    {"tango/16x16/places/folder.png", 16, 16, 1, 4},
    {"tango/16x16/mimetypes/text-x-generic.png", 16, 16, 2, 0},
};

// Alpha of a pixel of an RGBA bitmap (0xAABBGGRR), -1 for another format.
int AlphaAt(const gfx::Bitmap* bitmap, int x, int y) {
  if (bitmap->pixelFormat != gfx::pixelFormatRGBA) return -1;
  const byte* pixel = bitmap->picture + 4 * (y * bitmap->stride + x);
  return pixel[3];
}

void ExpectImage(const std::string& path, const Image& image) {
  auto* bitmap = static_cast<gfx::Bitmap*>(com::oInstance_New(gfx::class_Bitmap));
  ASSERT_NE(bitmap, nullptr);
  com::oInstance_IncRef(bitmap);
  ASSERT_TRUE(bitmap->Load(path.c_str(), nullptr, nullptr)) << path;
  EXPECT_EQ(bitmap->width, image.width) << path;
  EXPECT_EQ(bitmap->height, image.height) << path;
  EXPECT_EQ(AlphaAt(bitmap, image.opaqueX, image.opaqueY), 255) << path;
  com::oInstance_DecRef(bitmap);
}

TEST(RuntimeArchive, ImagesOpenThroughTheRuntimesArchiveName) {
  ASSERT_NE(test::LoadedRuntime::runtime, nullptr);
  for (const Image& image : images) ExpectImage(std::string("<:ovrin>") + image.member, image);
}

TEST(RuntimeArchive, TheProgramCarriesTheImagesAtItsArchivesRoot) {
  for (const Image& image : images) ExpectImage("<" + program + ">" + image.member, image);
  for (const char* folder : {"aqua", "controls", "cursors", "elements", "tango/16x16/devices"})
    EXPECT_TRUE(sys::FileExists(("<" + program + ">" + folder).c_str()).isDirectory) << folder;
}

TEST(RuntimeArchive, MembersOpenForReadingOnlyAndMissingOnesFail) {
  sys::File* member = sys::FileOpen("<:ovrin>cursors/arrow.png", sys::FileOpenMode::read);
  ASSERT_NE(member, nullptr);
  byte signature[8] = {};
  EXPECT_EQ(member->Read(signature, 1, 8), 8);
  EXPECT_EQ(memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0);
  com::oInstance_DecRef(member);
  EXPECT_EQ(sys::FileOpen("<:ovrin>cursors/arrow.png", sys::FileOpenMode::write), nullptr);
  EXPECT_EQ(sys::FileOpen("<:ovrin>cursors/none.png", sys::FileOpenMode::read), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
