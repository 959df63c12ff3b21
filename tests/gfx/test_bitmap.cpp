// Bitmaps over the recording driver: sizes refused before any driver sees
// them, the software fallback, copies that own their pixels and driver
// record, surfaces clipped to the bitmap, the format lookup by extension and
// the octree quantiser.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx/bitmaps/imageFile.h"
#include "sys/File.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_display_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::byte;
using ovrin::uint;
using ovrin::sys::Box;
using ovrin::test::recording;

namespace {

Box bitmapSurfaceBox;
std::vector<std::string> triedFormats;
std::vector<std::string> readStarts;
std::string acceptingFormat;

// Copies the box by value, so the test can read it after the call without relying on the caller's
// pointer.
bool KeepBitmapSurfaceBox(DisplaySystem*, Surface*, Bitmap*, int, int, const Box* clip) {
  bitmapSurfaceBox = *clip;
  return true;
}

// Notes the display system as the target, then succeeds only without one. A caller that first
// tries the device therefore has to make a second attempt with null to get its bitmap.
bool RefuseOnADisplaySystem(DisplaySystem* system, Bitmap*, int, int, int, PixelFormat, bool) {
  recording.calls.push_back({"AllocateBitmap", system, {}, {}});
  return system == nullptr;
}

// Uses the bitmap's own address as its driver record, so a test can tell whether a record was made
// for this bitmap or taken over from another.
bool GiveOwnRecord(DisplaySystem*, Bitmap* bitmap, bool) {
  recording.calls.push_back({"MakeDDBitmap", bitmap, {}, {}});
  bitmap->driverData = bitmap;
  return true;
}

// Every stand-in format notes that it was tried and what it read first.
template <const char* Name>
bool TryFormat(Bitmap*, ovrin::sys::File* file) {
  triedFormats.push_back(Name);
  // One byte more than is read, and zeroed, so the two characters always end in a terminator.
  char start[3] = {};
  file->Read(start, 1, 2);
  readStarts.push_back(start);
  // Compares the text, because acceptingFormat is a std::string.
  return acceptingFormat == Name;
}

// Named arrays, because a string literal can't be a template argument while the address of a
// static array can.
constexpr char gifName[] = "gif", jpgName[] = "jpg", pngName[] = "png", bmpName[] = "bmp",
               pcxName[] = "pcx";
const char* gifExtensions[] = {"gif", nullptr};
const char* jpgExtensions[] = {"jpg", "jpeg", nullptr};
const char* pngExtensions[] = {"png", nullptr};
const char* bmpExtensions[] = {"bmp", "", "dib", nullptr};
const char* pcxExtensions[] = {"pcx", nullptr};

// Works with two recording drivers: the one from the base fixture, on which the display system
// runs, and a second one registered here as the default software driver. Tests set up a bitmap by
// hand or by a call, then read from the recording which driver operations were reached and in what
// order.
class BitmapTest : public ovrin::test::GraphicsCoreFixture {
 protected:
  Class* software = nullptr;
  ovrin::test::TempFolder folder{"bitmap"};
  std::vector<void*> buffers;  // the recording driver frees no pixels

  void SetUp() override {
    // The base goes first, since the lines below use its application and module.
    GraphicsCoreFixture::SetUp();
    InitializeDataTypes1(app);
    RegisterModule_dataTypes(module);
    RegisterModule_File(module);
    software = ovrin::test::RegisterRecordingDriver(module, "SoftwareStandIn", "Software");
    // With the default set to a class other than the fixture's driver, a bitmap's driver field
    // shows which of the two was chosen.
    defaultDisplayDriver = software;
    // These variables outlive a single test, so leftovers from the previous one are removed here.
    triedFormats.clear();
    readStarts.clear();
    acceptingFormat.clear();
  }
  void TearDown() override {
    // The pixel buffers go before the modules are unregistered and the base fixture takes the
    // runtime down.
    for (void* buffer : buffers) oSystem_Delete(buffer);
    UnregisterModule_File(module);
    UnregisterModule_dataTypes(module);
    GraphicsCoreFixture::TearDown();
  }

  Bitmap* NewBitmap() { return static_cast<Bitmap*>(oInstance_New(class_Bitmap)); }

  // An 888 bitmap whose pixels the test provides, on the software stand-in.
  Bitmap* PixelBitmap(const std::vector<uint>& pixels, int width) {
    // The pixel count must be a multiple of the width: 400 pixels at width 40 give 10 rows. Stride
    // equals width, so size counts pixels without padding, and sizeBytes is four times that.
    Bitmap* bitmap = NewBitmap();
    bitmap->width = bitmap->stride = width;
    bitmap->height = static_cast<int>(pixels.size()) / width;
    bitmap->size = static_cast<int>(pixels.size());
    bitmap->sizeBytes = bitmap->size * 4;
    bitmap->pixelFormat = pixelFormat888;
    // Comes from oSystem_New because TearDown frees the buffers with oSystem_Delete.
    bitmap->picture = static_cast<byte*>(oSystem_New(bitmap->sizeBytes));
    memcpy(bitmap->picture, pixels.data(), bitmap->sizeBytes);
    bitmap->driver = software;
    return bitmap;
  }

  // Deletes a bitmap whose buffers the test keeps track of.
  void Drop(Bitmap* bitmap) {
    // The pointers are noted before the bitmap is deleted. A palette is kept only if the bitmap
    // owns it, because a borrowed one may be an array on the test's stack or be freed through
    // another bitmap.
    buffers.push_back(bitmap->picture);
    if (bitmap->allocatePalette) buffers.push_back(bitmap->palette);
    bitmap->driver = nullptr;
    oInstance_Delete(bitmap);
  }

  void RegisterFormats() {
    struct Format {
      const char* className;
      const char** extensions;
      bool (*load)(Bitmap*, ovrin::sys::File*);
    } formats[] = {
        {"StandInPCX", pcxExtensions, TryFormat<pcxName>},
        {"StandInBMP", bmpExtensions, TryFormat<bmpName>},
        {"StandInPNG", pngExtensions, TryFormat<pngName>},
        {"StandInJPG", jpgExtensions, TryFormat<jpgName>},
        {"StandInGIF", gifExtensions, TryFormat<gifName>},
    };
    // Registers the formats in the reverse of the order in which the tests expect them to be
    // tried, so a pass can't come from the order of registration.
    for (const Format& f : formats) {
      BitmapFormatBodies bodies;
      bodies.Load = f.load;
      ovrin::gfx::bitmaps::DeclareBitmapFormat(nullptr, f.className, f.extensions, bodies, module,
                                               publicAccess);
    }
  }

  std::string MakeFile(const char* name) {
    std::string path = folder / name;
    // Each digit equals its own offset, so the two characters a format reads show where the file
    // stood: "01" at the start, "45" at offset 4.
    ovrin::test::WriteFileText(path, "0123456789");
    return path;
  }
};

TEST_F(BitmapTest, SizesThatGiveNoPixelsOrWrapAreRefusedBeforeTheDriver) {
  Bitmap* bitmap = NewBitmap();
  // The large cases fail on arithmetic: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, and
  // 40000 x 30000 at two bytes a pixel is 2.4 billion bytes, past the largest int. Other rows have
  // no area, a stride of 4 below a width of 5, a negative stride or an unknown format. A stride of
  // 0 is not itself an error, as the accepted call further down shows.
  struct Case {
    int width, height, stride;
    PixelFormat format;
  } refused[] = {
      {0, 5, 0, pixelFormat888},          {5, 0, 0, pixelFormat888},
      {-3, 5, 0, pixelFormat8},           {5, -3, 0, pixelFormat8},
      {5, 3, 4, pixelFormat565},          {5, 3, -1, pixelFormat565},
      {65536, 65536, 0, pixelFormat888},  {40000, 30000, 0, pixelFormat565},
      {0x7FFFFFFF, 1, 0, pixelFormat8},   {5, 3, 0, PixelFormat(9)},
  };
  for (const Case& c : refused) {
    recording.Clear();
    EXPECT_FALSE(bitmap->Allocate(nullptr, c.width, c.height, c.stride, c.format, false))
        << c.width << " x " << c.height;
    // The bitmap's former contents are given up even when the new size is refused, but
    // AllocateBitmap is not reached.
    EXPECT_EQ(Operations(), std::vector<std::string>{"FreeBitmap"}) << c.width;
  }
  recording.Clear();
  EXPECT_TRUE(bitmap->Allocate("Recording", 5, 3, 0, pixelFormat565, true));
  EXPECT_EQ(bitmap->driver, driver);
  ASSERT_EQ(Operations(), std::vector<std::string>{"AllocateBitmap"});
  // The driver gets width, height, stride, format and the final flag in that order, with the
  // stride still 0 as the caller passed it.
  EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{5, 3, 0, pixelFormat565, 1}));

  recording.Clear();
  EXPECT_FALSE(bitmap->Allocate("NoSuchDriver", 5, 3, 0, pixelFormat8, false));
  // An unknown driver name changes nothing: the earlier driver stays, and unlike a refused size it
  // doesn't even free the bitmap.
  EXPECT_EQ(bitmap->driver, driver);
  EXPECT_TRUE(recording.calls.empty());
  EXPECT_FALSE(bitmap->AllocateDD(system, 0, 3));
  EXPECT_TRUE(recording.calls.empty());
  oInstance_Delete(bitmap);
}

TEST_F(BitmapTest, DeviceAllocationFallsBackOnTheSoftwareDriver) {
  Override("AllocateBitmap", RefuseOnADisplaySystem);
  Bitmap* bitmap = NewBitmap();
  // Both arrays are on the stack and the bitmap isn't marked as owning the palette. They stand for
  // an earlier image, whose palette, shades and transparency must be gone after the allocation.
  byte shades[4];
  ColorAlpha palette[256];
  bitmap->paletteShades = shades;
  bitmap->palette = palette;
  bitmap->transparent = true;
  system->pixelFormat = pixelFormat565;
  EXPECT_TRUE(bitmap->AllocateDD(system, 4, 4));
  ASSERT_EQ(Operations(), (std::vector<std::string>{"AllocateBitmap", "AllocateBitmap"}));
  // The first attempt goes to the display system and is refused, the second has no system and
  // succeeds on the default driver.
  EXPECT_EQ(recording.calls[0].target, system);
  EXPECT_EQ(recording.calls[1].target, nullptr);
  EXPECT_EQ(recording.calls[1].values[3], pixelFormat565);
  EXPECT_EQ(bitmap->driver, software);
  // The bitmap remains tied to the display system although its pixels are held by the software
  // driver.
  EXPECT_EQ(bitmap->displaySystem, system);
  EXPECT_EQ(bitmap->paletteShades, nullptr);
  EXPECT_EQ(bitmap->palette, nullptr);
  EXPECT_FALSE(bitmap->transparent);
  bitmap->driver = nullptr;
  oInstance_Delete(bitmap);
}

TEST_F(BitmapTest, MipMapsNeedASoftwareBitmapAndADisplaySystem) {
  Bitmap* bitmap = NewBitmap();
  // A bitmap held by a driver other than the software one is refused before any driver operation,
  // as is a null display system.
  bitmap->driver = driver;
  EXPECT_FALSE(bitmap->MakeMipMaps(system));
  EXPECT_FALSE(bitmap->MakeDD(nullptr));
  EXPECT_TRUE(recording.calls.empty());
  bitmap->driver = software;
  EXPECT_FALSE(bitmap->MakeMipMaps(nullptr));
  // An instance on which Create was never called, so it has no driver to make the device bitmap.
  auto* driverless = static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
  EXPECT_FALSE(bitmap->MakeDD(driverless));
  EXPECT_FALSE(bitmap->MakeMipMaps(driverless));
  oInstance_Delete(driverless);
  EXPECT_TRUE(bitmap->MakeMipMaps(system));
  EXPECT_EQ(bitmap->displaySystem, system);
  ASSERT_EQ(Operations(), std::vector<std::string>{"MakeDDBitmap"});
  // The single recorded value is the flag that asks for mipmaps.
  EXPECT_EQ(recording.calls[0].values, std::vector<long long>{1});
  // From here the recording driver reports failure. MakeDD must pass that on and leave the bitmap
  // without a display system.
  recording.answer = false;
  Bitmap* other = NewBitmap();
  EXPECT_FALSE(other->MakeDD(system));
  EXPECT_EQ(other->displaySystem, nullptr);
  bitmap->driver = nullptr;
  oInstance_Delete(bitmap);
  oInstance_Delete(other);
}

// Sharing the record would hand it to the driver twice when both bitmaps
// are freed.
TEST_F(BitmapTest, CopyOwnsItsPixelsAndItsDriverRecord) {
  Override("MakeDDBitmap", GiveOwnRecord);
  Bitmap* source = NewBitmap();
  ColorAlpha palette[256] = {};
  source->width = 10;
  source->height = 3;
  // Rows are two bytes longer than the width, so 12 x 3 gives the size of 36. Comparing all 36
  // bytes later shows that the padding is copied as well.
  source->stride = 12;
  source->size = 36;
  source->sizeBytes = 36;
  source->pixelFormat = pixelFormat8;
  source->palette = palette;
  source->allocatePalette = true;
  source->picture = static_cast<byte*>(oSystem_New(36));
  for (int i = 0; i < 36; i++) source->picture[i] = static_cast<byte>(i);
  source->driver = driver;
  source->displaySystem = system;
  // A record that isn't null is what makes Copy ask the driver for a new one.
  source->driverData = source;

  Bitmap* copy = NewBitmap();
  EXPECT_TRUE(copy->Copy(source));
  EXPECT_EQ(copy->size, 36);
  EXPECT_EQ(copy->stride, 12);
  EXPECT_EQ(copy->palette, palette);
  // The palette is shared and not owned by the copy, so it is freed at most once, through the
  // source. It must outlive the copy.
  EXPECT_FALSE(copy->allocatePalette);
  EXPECT_NE(copy->picture, source->picture);
  EXPECT_EQ(memcmp(copy->picture, source->picture, 36), 0);
  EXPECT_EQ(copy->driver, driver);
  // GiveOwnRecord stores the address of the bitmap it was called for, so this would equal source
  // if the record had merely been copied.
  EXPECT_EQ(copy->driverData, copy);
  EXPECT_EQ(Operations(), std::vector<std::string>{"MakeDDBitmap"});

  Bitmap* plain = NewBitmap();
  // Without a record in the source, the copy needs none and the driver isn't called.
  source->driverData = nullptr;
  recording.Clear();
  EXPECT_TRUE(plain->Copy(source));
  EXPECT_EQ(plain->driverData, nullptr);
  EXPECT_TRUE(recording.calls.empty());
  Bitmap* empty = NewBitmap();
  // A bitmap without a picture can't be copied, nor can null.
  EXPECT_FALSE(plain->Copy(empty));
  EXPECT_FALSE(plain->Copy(nullptr));
  // The palette is a local array. The flag was set only to check that Copy doesn't take it over,
  // and if left on it would make Drop hand stack memory to oSystem_Delete.
  source->allocatePalette = false;
  Drop(source);
  Drop(copy);
  Drop(plain);
  oInstance_Delete(empty);
}

// The driver adds the origin to every coordinate: the box it gets must be
// the bitmap's area seen from that origin.
TEST_F(BitmapTest, SurfaceWithAnOriginIsClippedToTheBitmap) {
  // Added to the software class because that is the driver PixelBitmap sets.
  oClass_AddMethod(software, "GetBitmapSurface", nullptr, FunctionAddress(KeepBitmapSurfaceBox),
                   publicAccess);
  Bitmap* bitmap = PixelBitmap(std::vector<uint>(200), 20);
  // Box edges are inclusive, so this clip is four pixels wide and high. It is measured from the
  // surface's origin, not from the bitmap's corner.
  const Box clip = {0, 0, 3, 3};
  // With the origin at (5, 3) in a 20 x 10 bitmap, the right edge is 19 - 5 = 14 and the width 15.
  // With the origin at (18, 8), only two columns and two rows are left, so the box ends at 1,
  // while the surface's size still follows the clip and stays 4 x 4.
  struct Case {
    int x, y;
    const Box* clip;
    Box box;
    int width, height;
  } cases[] = {
      {0, 0, nullptr, {0, 0, 19, 9}, 20, 10},
      {5, 3, nullptr, {0, 0, 14, 6}, 15, 7},
      {-2, -1, nullptr, {2, 1, 19, 9}, 22, 11},
      {5, 3, &clip, {0, 0, 3, 3}, 4, 4},
      {18, 8, &clip, {0, 0, 1, 1}, 4, 4},
  };
  for (const Case& c : cases) {
    recording.Clear();
    Surface* surface = bitmap->GetSurface(c.x, c.y, c.clip);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(bitmapSurfaceBox.left, c.box.left) << c.x;
    EXPECT_EQ(bitmapSurfaceBox.top, c.box.top) << c.x;
    EXPECT_EQ(bitmapSurfaceBox.right, c.box.right) << c.x;
    EXPECT_EQ(bitmapSurfaceBox.bottom, c.box.bottom) << c.x;
    EXPECT_EQ(surface->width, c.width);
    EXPECT_EQ(surface->height, c.height);
    EXPECT_EQ(surface->display, nullptr);
    // A new surface starts with opaque white on opaque black, set through the driver in the calls
    // checked below.
    EXPECT_EQ(surface->foreground.value, 0xFFFFFFFFu);
    EXPECT_EQ(surface->background.value, 0xFF000000u);
    EXPECT_EQ(Operations(),
              (std::vector<std::string>{"TextOpacity", "SetForeground", "SetBackground"}));
    oInstance_DecRef(surface);
  }
  Bitmap* empty = NewBitmap();
  // No pixels, no surface: the result is null.
  EXPECT_EQ(empty->GetSurface(0, 0, nullptr), nullptr);
  oInstance_Delete(empty);
  Drop(bitmap);
}

TEST_F(BitmapTest, WithoutFormatsLoadSaveAndPaletteFailCleanly) {
  // The file exists, so the failures below come from the lack of any registered format; the
  // fixture registers none unless a test calls RegisterFormats.
  std::string path = MakeFile("picture.png");
  Bitmap* bitmap = NewBitmap();
  EXPECT_EQ(FindBitmapFormat("png"), nullptr);
  EXPECT_FALSE(bitmap->Load(path.c_str(), nullptr, system));
  EXPECT_FALSE(bitmap->LoadT(path.c_str(), nullptr, nullptr));
  EXPECT_FALSE(bitmap->LoadGrayed(path.c_str(), nullptr, nullptr));
  EXPECT_FALSE(bitmap->Save(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(LoadPalette(path.c_str(), nullptr), nullptr);
  EXPECT_FALSE(bitmap->Load(nullptr, "png", nullptr));
  EXPECT_TRUE(recording.calls.empty());
  oInstance_Delete(bitmap);
}

TEST_F(BitmapTest, FormatsAreFoundByExactExtensionElseTriedInFallbackOrder) {
  RegisterFormats();
  EXPECT_EQ(FindBitmapFormat(nullptr), nullptr);
  EXPECT_NE(FindBitmapFormat("jpeg"), nullptr);
  EXPECT_EQ(FindBitmapFormat("JPEG"), nullptr);
  EXPECT_EQ(FindBitmapFormat("dib"), nullptr);  // the list ends at its empty string
  // The extension is lower-cased before the lookup, but a type given by the caller is taken as it
  // is, so "PNG" matches nothing and the fallback order applies. Once a format is found by name
  // its refusal is final, as "c.gif" shows, and the fallback stops at the first format that
  // accepts.
  struct Case {
    const char* file;
    const char* type;
    const char* accepting;
    bool loaded;
    std::vector<std::string> tried;
  } cases[] = {
      {"a.PNG", nullptr, "png", true, {"png"}},
      {"b.png", "PNG", "png", true, {"gif", "jpg", "png"}},
      {"c.gif", nullptr, "png", false, {"gif"}},
      {"noextension", nullptr, "bmp", true, {"gif", "jpg", "png", "bmp"}},
      {"d.txt", nullptr, "none", false, {"gif", "jpg", "png", "bmp", "pcx"}},
  };
  for (const Case& c : cases) {
    std::string path = MakeFile(c.file);
    triedFormats.clear();
    readStarts.clear();
    acceptingFormat = c.accepting;
    Bitmap* bitmap = NewBitmap();
    EXPECT_EQ(bitmap->Load(path.c_str(), c.type, nullptr), c.loaded) << c.file;
    EXPECT_EQ(triedFormats, c.tried) << c.file;
    // Every format tried must read "01": without a return to the start between attempts, the
    // second would read "23".
    EXPECT_EQ(readStarts, std::vector<std::string>(c.tried.size(), "01")) << c.file;
    oInstance_Delete(bitmap);
  }
  Bitmap* bitmap = NewBitmap();
  EXPECT_FALSE(bitmap->Load((folder / "missing.png").c_str(), nullptr, nullptr));
  oInstance_Delete(bitmap);
}

TEST_F(BitmapTest, LoadFromFileTriesEveryFormatFromTheSameStart) {
  RegisterFormats();
  std::string path = MakeFile("stream");
  ovrin::sys::File* file = ovrin::sys::FileOpen(path.c_str(), ovrin::sys::FileOpenMode::read);
  ASSERT_NE(file, nullptr);
  // The start is where the caller left the stream, not the beginning of the file, so each format
  // must read "45".
  file->Seek(4, ovrin::sys::FileSeekMode::start);
  acceptingFormat = "pcx";
  Bitmap* bitmap = NewBitmap();
  EXPECT_TRUE(bitmap->LoadFromFile(file, nullptr, nullptr));
  EXPECT_EQ(triedFormats, (std::vector<std::string>{"gif", "jpg", "png", "bmp", "pcx"}));
  EXPECT_EQ(readStarts, std::vector<std::string>(5, "45"));
  EXPECT_FALSE(bitmap->LoadFromFile(nullptr, "pcx", nullptr));
  // Loading doesn't take over the caller's file, which is released here.
  oInstance_DecRef(file);
  oInstance_Delete(bitmap);
}

// Red in steps of 4 and green in steps of 4: every colour in a cube of its own.
uint CubeColour(int i) { return 0xFF000000 | uint(i % 64 * 4) << 16 | uint(i / 64 * 4) << 8; }

TEST_F(BitmapTest, QuantizeGivesEachPopulatedCubeTheAverageOfItsPixels) {
  std::vector<uint> pixels;
  // Each colour comes twice, slightly changed the second time, so 400 pixels fall into 200 cubes,
  // which fit into 256 entries without merging.
  for (int i = 0; i < 200; i++) {
    pixels.push_back(CubeColour(i));
    pixels.push_back(CubeColour(i) + 0x030002);  // same cube, red + 3, blue + 2
  }
  Bitmap* bitmap = PixelBitmap(pixels, 40);
  // Quantize replaces the picture with an 8-bit one. The old pointer is kept so that TearDown can
  // free it, while Drop later takes care of the new picture and the palette.
  byte* trueColour = bitmap->picture;
  ColorAlpha* palette = bitmap->Quantize(0, 255);
  buffers.push_back(trueColour);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(bitmap->pixelFormat, pixelFormat8);
  EXPECT_EQ(bitmap->palette, palette);
  EXPECT_TRUE(bitmap->allocatePalette);
  std::set<int> used;
  for (int i = 0; i < 400; i++) {
    int index = bitmap->picture[i];
    used.insert(index);
    // The average is cut to whole numbers: red gains (0 + 3) / 2 = 1 and blue (0 + 2) / 2 = 1,
    // hence 0x010001. Pixels 2i and 2i + 1 share a colour, so i / 2 leads back to its number.
    EXPECT_EQ(palette[index].value, CubeColour(i / 2) + 0x010001) << i;
  }
  EXPECT_EQ(used.size(), 200u);
  Drop(bitmap);
}

TEST_F(BitmapTest, QuantizeWithAStartKeepsEntryZeroForTransparentPixels) {
  // The first and fourth pixels have alpha 0 and must get index 0 whatever their colour. The last
  // is black but opaque, so it needs an entry of its own from 1 upward.
  std::vector<uint> pixels = {0x00FF0000, 0xFF00FF00, 0xFF0000FF, 0x000000FF, 0xFF000000};
  Bitmap* bitmap = PixelBitmap(pixels, 5);
  bitmap->transparent = true;
  byte* trueColour = bitmap->picture;
  ColorAlpha* palette = bitmap->Quantize(1, 255);
  buffers.push_back(trueColour);
  ASSERT_NE(palette, nullptr);
  const byte expectedZero[] = {1, 0, 0, 1, 0};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(bitmap->picture[i] == 0, expectedZero[i] == 1) << i;
    if (bitmap->picture[i]) {
      // Each opaque colour is alone in its cube, so its average is the colour itself.
      EXPECT_EQ(palette[bitmap->picture[i]].value, pixels[i]) << i;
    }
  }
  // A start above the end gives null, and so does an end of 256, which an 8-bit index can't reach.
  EXPECT_EQ(bitmap->Quantize(10, 5), nullptr);
  EXPECT_EQ(bitmap->Quantize(0, 256), nullptr);
  Drop(bitmap);
}

TEST_F(BitmapTest, QuantizeOfMoreCubesThanEntriesEndsWithinThePalette) {
  std::vector<uint> pixels;
  // The red and green parts alone already make all 300 colours different, more than 256 entries
  // can hold, so some have to be merged.
  for (int i = 0; i < 300; i++)
    pixels.push_back(0xFF000000 | uint(i % 64 * 4) << 16 | uint(i / 64 * 40) << 8 | uint(i % 7 * 36));
  Bitmap* bitmap = PixelBitmap(pixels, 30);
  byte* trueColour = bitmap->picture;
  ColorAlpha* palette = bitmap->Quantize(0, 255);
  buffers.push_back(trueColour);
  ASSERT_NE(palette, nullptr);
  // Keyed by index, so its size is the number of palette entries the picture really uses.
  std::map<int, uint> colours;
  for (int i = 0; i < 300; i++) colours[bitmap->picture[i]] = palette[bitmap->picture[i]].value;
  EXPECT_LE(colours.size(), 256u);
  // Merging may not be so coarse that half of the palette or more goes unused.
  EXPECT_GT(colours.size(), 128u);
  // Merged entries must stay fully opaque, as all the source pixels were.
  for (const auto& [index, value] : colours) EXPECT_EQ(value >> 24, 0xFFu) << index;
  Drop(bitmap);
}

}  // namespace
