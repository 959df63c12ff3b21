// The display-driver interface (its slots, drivers found by name, the typed
// calls, the default bodies), the graphics tables, nearest-colour matching,
// the default material, and the orders of picking hits and sort primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/Records3D.h"
#include "tests/support/recording_driver.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::uint;
using ovrin::test::recording;
using ovrin::test::RegisterRecordingDriver;

namespace {

// Each test adds the driver classes it needs on top of the display module registered here. The
// global recorder is shared by the tests of the program, so every test has to start from an
// emptied one.
class DisplayDriverTest : public ovrin::test::RuntimeFixture {
 protected:
  // The base fixture goes first because the display module registers its classes into the runtime
  // that fixture sets up.
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Display(module);
    recording.Clear();
  }
  // Teardown mirrors the set-up in reverse. Module instances go before the classes they were built
  // from. A test may already have destroyed them, or may not have created any, so the destroy call
  // has to tolerate both.
  void TearDown() override {
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }

  // A driver that fills no slot.
  Class* RegisterEmptyDriver(const char* className, const char* driverName) {
    // The base is named directly as the interface: a driver one level further down would not be
    // found by GetDisplayDriver.
    Class* driver = Register(normalClass, className, "ovrin::gfx::DisplayDriver");
    // The name goes into the data of this class through its class property, and that is the text
    // the lookup by name compares.
    oClass_SetProperty(driver, "name", ToClassValue(driverName));
    return driver;
  }
};

// ---- The operation table ----

const char* const operationsInSlotOrder[] = {
    "CreateDisplaySystem", "DestroyDisplaySystem", "CreateDisplay", "DestroyDisplay",
    "DisplaySize", "DisplayPosition", "SetPalette", "RestorePalette", "StartUpdate", "Scroll",
    "Update", "EndUpdate", "AllocateBitmap", "FreeBitmap", "LockSystem", "UnlockSystem", "Lock",
    "Unlock", "GetSurface", "GetBitmapSurface", "ReleaseSurface", "Clip", "GrabScreen",
    "ConvertBitmap", "MakeDDBitmap", "LoadFont", "UnloadFont", "SetForeground", "SetBackground",
    "LineStipple", "GetPixel", "PutPixel", "DrawLine", "Rectangle", "Area", "Clear", "Blit",
    "Stretch", "Filter", "BlitDI", "StretchDI", "FilterDI", "TextFont", "TextOpacity",
    "WriteText", "TextExtent", "FontExtent", "DrawingChar", "NextPage", "SetRenderState",
    "SetLight", "SetCamera", "AllocateMesh", "FreeMesh", "LockMesh", "UnlockMesh",
    "AllocateIndices", "FreeIndices", "LockIndices", "UnlockIndices", "SelectMesh",
    "ApplyMaterial", "DrawPrimitives", "PushMatrix", "PopMatrix", "SetTransform"};

// The loop below runs to a literal 66, so this check keeps it from reading past the table when an
// operation is added or dropped.
static_assert(std::size(operationsInSlotOrder) == 66, "the interface lists 66 operations");

// Callers reach an operation by its slot number, so the order of the table is part of the
// interface. Inserting an operation in the middle moves every later slot and breaks code that
// holds the old numbers.
TEST_F(DisplayDriverTest, SixtySixOperationSlotsFollowTheRootSlotsInOrder) {
  ASSERT_NE(class_DisplayDriver, nullptr);
  EXPECT_EQ(class_DisplayDriver->sizeClass, 16);
  int first = oClass_FindMethod(class_DisplayDriver, "CreateDisplaySystem", module)->vid;
  // Slots 0 to 9 are taken before the interface adds its own. The 66 operations therefore fill 10
  // to 75 and the table size comes to 76.
  EXPECT_EQ(first, 10);
  for (int i = 0; i < 66; i++) {
    Method* method = oClass_FindMethod(class_DisplayDriver, operationsInSlotOrder[i], module);
    // This has to stop the test, since the next lines read through the pointer.
    ASSERT_NE(method, nullptr) << operationsInSlotOrder[i];
    // For example DrawLine stands at index 32 of the list, so its slot is 10 + 32 = 42.
    EXPECT_EQ(method->vid, first + i) << operationsInSlotOrder[i];
    EXPECT_EQ(method->type, virtualMethod);
  }
  EXPECT_EQ(class_DisplayDriver->vTblSize, first + 66);
  // The typed call objects hold a slot number of their own, which must agree with the registered
  // one. The first, one from the middle (NextPage, 10 + 48 = 58) and the last (SetTransform, 75)
  // are sampled.
  EXPECT_EQ(displayDriver_CreateDisplaySystem.vid, first);
  EXPECT_EQ(displayDriver_NextPage.vid, first + 48);
  EXPECT_EQ(displayDriver_SetTransform.vid, first + 65);
}

TEST_F(DisplayDriverTest, DriverClassesAreFoundByTheirNameExactly) {
  Class* recordingDriver = RegisterRecordingDriver(module);
  Class* software = RegisterEmptyDriver("LFBDisplayDriver", "LFB");
  // A second class under a name already in use: it registers without complaint but stays hidden
  // behind the first.
  RegisterEmptyDriver("SecondLFB", "LFB");
  // This driver gets no name, so the search has to pass over it, and neither the empty nor the
  // null query below may select it.
  Register(normalClass, "UnnamedDriver", "ovrin::gfx::DisplayDriver");

  EXPECT_EQ(GetDisplayDriver("Recording"), recordingDriver);
  EXPECT_EQ(GetDisplayDriver("LFB"), software);  // the first registered wins
  // The comparison respects case, and the next line shows that a prefix of a name is not enough.
  EXPECT_EQ(GetDisplayDriver("lfb"), nullptr);
  EXPECT_EQ(GetDisplayDriver("LF"), nullptr);
  EXPECT_EQ(GetDisplayDriver(""), nullptr);
  EXPECT_EQ(GetDisplayDriver(nullptr), nullptr);
  // Each driver class keeps its own name.
  EXPECT_STREQ(GetDriverData(recordingDriver)->name, "Recording");
  // Naming the derived drivers leaves the data of the interface untouched, so a name set on one
  // class does not leak into its base.
  EXPECT_EQ(GetDriverData(class_DisplayDriver)->name, nullptr);
}

// The search covers the direct children of the interface and does not descend. A class that
// refines an existing driver cannot be selected by name, even when it sets one.
TEST_F(DisplayDriverTest, OnlyClassesDerivedDirectlyFromTheInterfaceAreDrivers) {
  Class* base = RegisterEmptyDriver("BaseDriver", "Base");
  Class* derived = Register(normalClass, "DerivedDriver", "BaseDriver");
  // The name is set so that the failed lookup below can be due to the depth of the class alone.
  oClass_SetProperty(derived, "name", ToClassValue("Derived"));
  EXPECT_EQ(GetDisplayDriver("Base"), base);
  EXPECT_EQ(GetDisplayDriver("Derived"), nullptr);
}

// Two drivers are registered side by side so that a value written to one can be seen to stay out
// of the other. The queries by name must also give null or false for a driver that does not exist.
TEST_F(DisplayDriverTest, ClassPropertiesReadAndWriteEachDriversOwnData) {
  Class* driver = RegisterRecordingDriver(module);
  Class* other = RegisterEmptyDriver("OtherDriver", "Other");
  EXPECT_EQ(GetDisplaySystem("Recording"), nullptr);
  EXPECT_EQ(GetDisplaySystem("Missing"), nullptr);

  // An invented address serves here because the pointer is stored and compared but not followed.
  auto* displaySystem = reinterpret_cast<DisplaySystem*>(0x1000);
  oClass_SetProperty(driver, "displaySystem", ToClassValue(displaySystem));
  oClass_SetProperty(driver, "printer", 1);
  EXPECT_EQ(GetDisplaySystem("Recording"), displaySystem);
  EXPECT_EQ(GetDisplaySystem("Other"), nullptr);
  EXPECT_TRUE(IsDriverPrinter("Recording"));
  EXPECT_FALSE(IsDriverPrinter("Other"));
  EXPECT_FALSE(IsDriverPrinter("Missing"));
  // The property hands back the stored pointer itself, so this compares addresses and not text.
  EXPECT_EQ(oClass_GetProperty(driver, "name"), ToClassValue(GetDriverData(driver)->name));

  // Text mode has no class property: only a driver's own data sets it.
  EXPECT_FALSE(IsDriverTextMode("Other"));
  GetDriverData(other)->textMode = true;
  EXPECT_TRUE(IsDriverTextMode("Other"));
  EXPECT_FALSE(IsDriverTextMode("Recording"));
  EXPECT_FALSE(IsDriverTextMode("Missing"));
}

// The recorder splits each call into its target, its pointers and its integer values. A wrong
// argument order or width in a typed call would show as a shifted or changed entry in one of
// these.
TEST_F(DisplayDriverTest, TypedCallsReachTheRecordingDriverWithTheirArguments) {
  Class* driver = RegisterRecordingDriver(module);
  // Display and surface are made-up addresses, which works because the recording driver notes them
  // without reading through them.
  auto* display = reinterpret_cast<Display*>(0x2000);
  auto* surface = reinterpret_cast<Surface*>(0x3000);
  const ovrin::sys::Box box = {1, 2, 3, 4};

  displayDriver_DrawLine.OfClass(driver, display, surface, 1, -2, 30, 40);
  displayDriver_SetForeground.OfClass(driver, display, surface, ColorAlpha{0x80FF0102});
  displayDriver_WriteText.OfClass(driver, display, surface, 5, 6, "text", 4);
  displayDriver_Update.OfClass(driver, display, &box);
  displayDriver_SetRenderState.OfClass(driver, display, fogColor, 0x123456u);
  // Changed just before the one call whose result is checked, to show that the answer of the
  // driver comes back through the typed call.
  recording.answer = false;
  EXPECT_FALSE(displayDriver_LockSystem.OfClass(driver, nullptr));

  // Five calls and the lock make six. The entries are indexed below, so a wrong count has to end
  // the test here.
  ASSERT_EQ(recording.calls.size(), 6u);
  const auto& line = recording.calls[0];
  EXPECT_EQ(line.operation, "DrawLine");
  EXPECT_EQ(line.target, display);
  // The display is kept as the target, which leaves the surface as the first of the remaining
  // pointers.
  EXPECT_EQ(line.pointers, (std::vector<const void*>{surface}));
  EXPECT_EQ(line.values, (std::vector<long long>{1, -2, 30, 40}));
  // The colour is widened as an unsigned number: 0x80FF0102 stays 2164195586 and does not turn
  // negative through its top bit.
  EXPECT_EQ(recording.calls[1].values, (std::vector<long long>{0x80FF0102}));
  EXPECT_EQ(recording.calls[2].values, (std::vector<long long>{5, 6, 4}));
  // The text is pointer 1 because the surface takes place 0. Its length is recorded among the
  // values, after x and y.
  EXPECT_STREQ(static_cast<const char*>(recording.calls[2].pointers[1]), "text");
  // Update takes no surface, so the box is the sole pointer, passed by address and not copied.
  EXPECT_EQ(recording.calls[3].pointers, (std::vector<const void*>{&box}));
  EXPECT_EQ(recording.calls[4].values, (std::vector<long long>{fogColor, 0x123456}));
  EXPECT_EQ(recording.calls[5].operation, "LockSystem");
}

// A driver may leave out any of the operations called here: the default body stands in, so callers
// need no check before the call. Those that return a result report success.
TEST_F(DisplayDriverTest, UnfilledSlotsDoNothingAndAnswerTrue) {
  Class* empty = RegisterEmptyDriver("EmptyDriver", "Empty");
  EXPECT_TRUE(displayDriver_LockSystem.OfClass(empty, nullptr));
  EXPECT_TRUE(displayDriver_Lock.OfClass(empty, nullptr));
  EXPECT_TRUE(displayDriver_DisplaySize.OfClass(empty, nullptr, 640, 480));
  // These two give no result to compare; the test is that calling them on an empty driver returns
  // normally.
  displayDriver_NextPage.OfClass(empty, nullptr);
  displayDriver_SetPalette.OfClass(empty, nullptr, GetDefaultPalette(), true);

  // The mesh code tells a driver without mesh storage by its unchanged slot.
  Class* recordingDriver = RegisterRecordingDriver(module);
  // Slot 62 (10 + 52) of the interface holds the default body. A class that does not override it
  // inherits the same address, so comparing entries tells whether a driver supplies its own.
  void* interfaceEntry = class_DisplayDriver->_vTbl[displayDriver_AllocateMesh.vid];
  EXPECT_EQ(empty->_vTbl[displayDriver_AllocateMesh.vid], interfaceEntry);
  EXPECT_NE(recordingDriver->_vTbl[displayDriver_AllocateMesh.vid], interfaceEntry);
  // Registering the recording driver records nothing, and the calls above went to the empty
  // driver, so the list has to be empty.
  EXPECT_TRUE(recording.calls.empty());
}

// Start-up registers the drivers before the interface: they wait under a
// placeholder base, and their names and slots arrive with the interface.
class DriverBeforeInterfaceTest : public ovrin::test::RuntimeFixture {
 protected:
  // This fixture creates no module instances, so there are none to destroy before the display
  // module is unregistered.
  void TearDown() override {
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }
};

TEST_F(DriverBeforeInterfaceTest, DriverRegisteredEarlierIsFoundAndRecords) {
  // The fixture has no set-up of its own, so the recorder is emptied by hand.
  recording.Clear();
  // The order of these two registrations is the point of the test: the driver comes while its base
  // class does not yet exist.
  RegisterRecordingDriver(module);
  RegisterModule_Display(module);
  // Finding it by name shows that the name given before the interface existed was carried over
  // into the real driver data.
  Class* driver = GetDisplayDriver("Recording");
  ASSERT_NE(driver, nullptr);
  // The call goes through a slot number of the interface, so it reaches the recorder only if the
  // early override ended up in the right slot.
  displayDriver_PutPixel.OfClass(driver, nullptr, nullptr, 7, 8);
  ASSERT_EQ(recording.calls.size(), 1u);
  EXPECT_EQ(recording.calls[0].operation, "PutPixel");
  EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{7, 8}));
}

// ---- Tables ----

TEST(GraphicsTables, DepthTablesByPixelFormat) {
  // The shift is the base-2 logarithm of the bytes a pixel takes: 0 for one byte, 1 for two, 2 for
  // four. It follows storage and not colour bits, so 555 with 15 bits still needs shift 1, and the
  // 4-bit format has shift 0.
  const struct {
    PixelFormat format;
    int bits;
    int shift;
  } formats[] = {
      {pixelFormat4, 4, 0},      {pixelFormat8, 8, 0},      {pixelFormat444, 12, 1},
      {pixelFormat555, 15, 1},   {pixelFormat565, 16, 1},   {pixelFormat888, 32, 2},
      {pixelFormatAlpha, 16, 1}, {pixelFormatText, 16, 1},  {pixelFormatRGBA, 32, 2},
  };
  for (const auto& entry : formats) {
    EXPECT_EQ(GetDepthBits(entry.format), entry.bits) << entry.format;
    EXPECT_EQ(GetColorDepthShifts(entry.format), entry.shift) << entry.format;
  }
}

// Width and height come from two separate functions, so each sampled resolution checks that both
// give the values of the same mode.
TEST(GraphicsTables, ResolutionSizes) {
  const struct {
    Resolution resolution;
    int width, height;
  } sizes[] = {
      {resText80x25, 80, 25},   {res320x200, 320, 200},     {res360x480, 360, 480},
      {res720x348, 720, 348},   {res856x480, 856, 480},     {res1152x864, 1152, 864},
      {res1600x1200, 1600, 1200}, {res768x480, 768, 480},
  };
  for (const auto& entry : sizes) {
    EXPECT_EQ(GetResolutionWidth(entry.resolution), entry.width) << entry.resolution;
    EXPECT_EQ(GetResolutionHeight(entry.resolution), entry.height) << entry.resolution;
  }
}

TEST(GraphicsTables, DefaultPaletteEntries) {
  // From entry 32 on the palette consists of ramps of 32 steps in red, green, cyan, blue, magenta,
  // yellow and grey. A step adds 8 and the last is held at 255: entry 62 is 31 * 8 = 0xF8, while
  // entry 63 would be 256 and becomes 0xFF. Entries 16 to 31 are a coarser grey ramp in steps of
  // 16, so 17 is 0x10 and 31 is 0xF0.
  const struct {
    int index;
    uint value;
  } entries[] = {
      {0, 0xFF000000},   {1, 0xFF0000AA},   {6, 0xFFAAAA00},   {7, 0xFFABABAB},
      {8, 0xFF555555},   {9, 0xFF5555FF},   {15, 0xFFFFFFFF},  {16, 0xFF000000},
      {17, 0xFF101010},  {31, 0xFFF0F0F0},  {32, 0xFF080000},  {33, 0xFF100000},
      {62, 0xFFF80000},  {63, 0xFFFF0000},  {64, 0xFF000800},  {95, 0xFF00FF00},
      {96, 0xFF000808},  {127, 0xFF00FFFF}, {128, 0xFF000008}, {159, 0xFF0000FF},
      {160, 0xFF080008}, {191, 0xFFFF00FF}, {192, 0xFF080800}, {223, 0xFFFFFF00},
      {224, 0xFF080808}, {254, 0xFFF8F8F8}, {255, 0xFFFFFFFF},
  };
  const ColorAlpha* palette = GetDefaultPalette();
  for (const auto& entry : entries)
    EXPECT_EQ(palette[entry.index].value, entry.value) << "entry " << entry.index;
  // The samples above cover part of the table; opacity is checked for all 256 entries.
  for (int i = 0; i < 256; i++) EXPECT_EQ(palette[i].a(), 255) << "entry " << i;
}

TEST(GraphicsTables, BestColorMatch) {
  const ColorAlpha* standard = GetDefaultPalette();
  // For 0x400000 black is nearer, 64 away in red against 191 for the full red. The answer is still
  // 1, because entry 0 is passed over for colours other than black.
  const ColorAlpha onlyBlackFirst[] = {{0xFF000000}, {0xFFFF0000}, {0xFF00FF00}};
  // Entry 2 matches full red exactly but has alpha 0. If alpha counted, the opaque half red at
  // entry 1 could win.
  const ColorAlpha transparentRed[] = {{0xFF000000}, {0xFF800000}, {0x00FF0000}};
  const struct {
    const ColorAlpha* palette;
    int num;
    uint rgb;
    int expected;
  } cases[] = {
      {standard, 256, 0x000000, 16},        // entries 0 and 16 tie: the later wins
      {standard, 256, 0x000001, 16},        // entry 0 is only for black
      {standard, 256, 0xFFFFFF, 255},       // entries 15 and 255 tie
      {standard, 256, 0xFF0000, 63},
      {standard, 256, 0x0000AA, 1},
      {standard, 16, 0x000000, 0},          // only entry 0 is black among the first 16
      {onlyBlackFirst, 3, 0x000000, 0},
      {onlyBlackFirst, 3, 0x400000, 1},
      {onlyBlackFirst, 1, 0x808080, 0},     // nothing but the skipped entry
      {transparentRed, 3, 0xFF0000, 2},     // alpha plays no part
      {nullptr, 256, 0x123456, 0},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(BestColorMatch(entry.palette, entry.num, Color{entry.rgb}), entry.expected)
        << std::hex << entry.rgb << " of " << std::dec << entry.num;
}

// Code that finds these items by name at run time relies on the registered values agreeing with
// the compiled ones, so a sample of each kind is looked up and compared.
TEST_F(DisplayDriverTest, EnumerationsDefinesAndFunctionsAreRegistered) {
  const struct {
    const char* name;
    const char* value;
  } defines[] = {{"ovrin::gfx::textCellW", "8"},
                 {"ovrin::gfx::textCellH", "16"},
                 {"ovrin::gfx::NumberOfLights", "8"}};
  for (const auto& define : defines) {
    DefinedExpression* found = oSystem_FindDefine(module, define.name);
    ASSERT_NE(found, nullptr) << define.name;
    // The value of a define is kept as text, hence the string comparison for a number.
    EXPECT_STREQ(found->value, define.value);
  }
  GlobalFunction* match = oSystem_FindFunction(module, "ovrin::gfx::BestColorMatch");
  ASSERT_NE(match, nullptr);
  // The registered function must be the compiled one itself, so the addresses are compared.
  EXPECT_EQ(match->function, FunctionAddress(BestColorMatch));

  Class* states = oSystem_FindClass(module, "ovrin::gfx::RenderState");
  ASSERT_NE(states, nullptr);
  // The size is one more than the highest value, so it can serve as the length of a table indexed
  // by the enumeration. Value 0 counts although no state uses it.
  EXPECT_EQ(GetEnumSize(states), 10);  // fillMode 1 to antiAlias 9
  Class* resolution = oSystem_FindClass(module, "ovrin::gfx::Resolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(GetEnumSize(resolution), 22);

  Class* displayFlags = oSystem_FindClass(module, "ovrin::gfx::DisplayFlags");
  ASSERT_NE(displayFlags, nullptr);
  EXPECT_EQ(displayFlags->size, 2);
  // The position of a bit is a field of BitMember, so the general data member has to be cast
  // before it can be read.
  auto* printer = reinterpret_cast<BitMember*>(
      oClass_FindDataMember(displayFlags, "printer", module, nullptr, nullptr));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->pos, 6);
  Class* sortPrimitive = oSystem_FindClass(module, "ovrin::gfx::SortPrimitive");
  ASSERT_NE(sortPrimitive, nullptr);
  // An instance laid out by the runtime and one laid out by the compiler have to take the same
  // space, or code sharing them would read past the end.
  EXPECT_EQ(sortPrimitive->size, static_cast<int>(sizeof(SortPrimitive)));
}

// ---- The default material ----

// The record the mesh code registers, as its fields are ordered.
struct MaterialRecord {
  // The field order fixes the offsets that the registration below passes on, so the two have to be
  // changed together.
  MaterialRecord* prev;
  MaterialRecord* next;
  char* name;
  float opacity;
  ColorRGB diffuse;
  ColorRGB ambient;
  ColorRGB specular;
  ColorRGB emissive;
  float power;
  void* baseMap;
  void* bumpMap;
  void* envMap;
  uint flags;
};

// The display module builds its default material from whatever class is registered under the
// material's name. The test supplies that class itself, then reads the result through its own
// record.
TEST_F(DisplayDriverTest, DefaultMaterialIsOpaqueWhiteDoubleSidedWithoutFog) {
  // This must come before the instances are created, since without the class no material is made.
  // A class without a head puts the fields at the start of the block, which is what makes the cast
  // below valid.
  Class* material = Register(noHeadClass, "ovrin::gfx3D::Material", "", sizeof(MaterialRecord));
  AddDataMembers(material, {
      OVRIN_MEMBER(MaterialRecord, prev, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(MaterialRecord, next, "ovrin::gfx3D::Material"),
      OVRIN_MEMBER(MaterialRecord, name, "char *"),
      OVRIN_MEMBER(MaterialRecord, opacity, "float"),
      OVRIN_MEMBER(MaterialRecord, diffuse, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(MaterialRecord, ambient, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(MaterialRecord, specular, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(MaterialRecord, emissive, "ovrin::gfx::ColorRGB"),
      OVRIN_MEMBER(MaterialRecord, power, "float"),
      OVRIN_MEMBER(MaterialRecord, baseMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(MaterialRecord, bumpMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(MaterialRecord, envMap, "ovrin::gfx::Bitmap"),
      OVRIN_MEMBER(MaterialRecord, flags, "ovrin::gfx3D::MaterialFlags"),
  });
  // The fixture registers the module but leaves this step to the test, so that the material class
  // can be added first.
  CreateModuleInstances_Display();
  const auto* made = reinterpret_cast<const MaterialRecord*>(GetDefaultMaterial());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->opacity, 1.0f);
  for (const ColorRGB& white : {made->diffuse, made->ambient}) {
    EXPECT_EQ(white.r, 1.0f);
    EXPECT_EQ(white.g, 1.0f);
    EXPECT_EQ(white.b, 1.0f);
  }
  EXPECT_EQ(made->specular.r + made->specular.g + made->specular.b, 0.0f);
  EXPECT_EQ(made->emissive.r + made->emissive.g + made->emissive.b, 0.0f);
  EXPECT_EQ(made->power, 0.0f);
  EXPECT_EQ(made->name, nullptr);
  EXPECT_EQ(made->baseMap, nullptr);
  // The whole word is compared: 9 is 8 + 1, so exactly two flag bits are set and the others are
  // clear.
  EXPECT_EQ(made->flags, 9u);
  // The global must be reset as well as freed, or a later caller would get a dangling pointer. The
  // teardown runs the same call again on the null.
  DestroyModuleInstances_Display();
  EXPECT_EQ(GetDefaultMaterial(), nullptr);
}

// A missing material class is not an error: creation completes and the getter gives null, which
// callers have to expect.
TEST_F(DisplayDriverTest, NoDefaultMaterialWithoutTheMaterialClass) {
  CreateModuleInstances_Display();
  EXPECT_EQ(GetDefaultMaterial(), nullptr);
}

// ---- Orders of hits and sort primitives ----

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Depth decides first, so in the opening case the hit at 1.0 comes first although it was recorded
// later. With NaN neither depth is less or greater, so the position decides, as for equal depths:
// 3 against 2 gives 1.
TEST(HitRecordOrder, ByDepthThenByOrderOfRecording) {
  const struct {
    double zA;
    uint posA;
    double zB;
    uint posB;
    int expected;
  } cases[] = {
      {1.0, 5, 2.0, 1, -1}, {2.0, 1, 1.0, 5, 1},  {3.0, 1, 3.0, 2, -1},
      {3.0, 2, 3.0, 1, 1},  {3.0, 4, 3.0, 4, 0},  {nan, 3, 1.0, 2, 1},
      {1.0, 2, nan, 3, -1}, {0.0, 0x80000000u, 0.0, 1, 1},  // positions are unsigned
  };
  for (const auto& entry : cases) {
    // Both records start zeroed, so the depth and position set below are the sole differences
    // between them.
    HitRecord a{}, b{};
    a.center.z = entry.zA;
    a.pos = entry.posA;
    b.center.z = entry.zB;
    b.pos = entry.posB;
    EXPECT_EQ(a.Compare(&b, nullptr), entry.expected)
        << entry.zA << "/" << entry.posA << " vs " << entry.zB << "/" << entry.posB;
  }
}

// Fills in just the depths and the plane distance and leaves the rest zero. The middle is passed
// separately and need not lie within the range, which lets a case set the middle against the plane
// and show which one decided.
SortPrimitive Primitive(float minZ, float maxZ, float middleZ, double d) {
  SortPrimitive primitive{};
  primitive.min.z = minZ;
  primitive.max.z = maxZ;
  primitive.middle.z = middleZ;
  primitive.plane.d = d;
  return primitive;
}

TEST(SortPrimitiveOrder, ZOverlapWithTolerance) {
  const struct {
    // Two ranges overlap when each starts before the other ends by more than a small tolerance.
    // For 0..1 and 0.999995..2 the shared part is 0.000005 and does not count, while 0.9..2 shares
    // 0.1 and does. The first two cases swap the same pair to show that the order of the operands
    // does not matter.
    SortPrimitive a, b;
    bool expected;
  } cases[] = {
      {Primitive(0, 2, 1, 0), Primitive(1, 3, 2, 0), true},
      {Primitive(1, 3, 2, 0), Primitive(0, 2, 1, 0), true},
      {Primitive(0, 1, 0.5f, 0), Primitive(2, 3, 2.5f, 0), false},
      {Primitive(2, 3, 2.5f, 0), Primitive(1, 2, 1.5f, 0), false},  // touching: a's min is b's max
      {Primitive(0, 1, 0.5f, 0), Primitive(0.999995f, 2, 1.5f, 0), false},  // within the tolerance
      {Primitive(0, 1, 0.5f, 0), Primitive(0.9f, 2, 1.5f, 0), true},
      {Primitive(8, 10, 9, 0), Primitive(1, 2, 1.5f, 0), false},
      {Primitive(std::nanf(""), 10, 9, 0), Primitive(1, 2, 1.5f, 0), true},  // NaN is not greater
  };
  for (const auto& entry : cases)
    EXPECT_EQ(entry.a.ZOverlap(&entry.b), entry.expected)
        << entry.a.min.z << ".." << entry.a.max.z << " vs " << entry.b.min.z << ".."
        << entry.b.max.z;
}

// Compare picks its key in steps. If the depth ranges overlap and the plane distances differ in
// sign, the distances decide; otherwise the middles do. In the third case the middles 0 and 5
// would give -1, but the distances 2 and -3 give 1.
TEST(SortPrimitiveOrder, PlanesDecideOverlappingPrimitivesOnOppositeSides) {
  const struct {
    // Printed on failure, since the numbers of two primitives would not tell which rule was
    // broken.
    const char* what;
    SortPrimitive a, b;
    int expected;
  } cases[] = {
      {"disjoint ranges sort by middle despite signs", Primitive(10, 11, 10.5f, 2),
       Primitive(0, 1, 0.5f, -3), 1},
      {"disjoint ranges, the other way", Primitive(0, 1, 0.5f, -3), Primitive(10, 11, 10.5f, 2),
       -1},
      {"overlapping, d 2 and -3: by plane", Primitive(0, 2, 0, 2), Primitive(1, 3, 5, -3), 1},
      {"overlapping, d -3 and 2: by plane", Primitive(0, 2, 5, -3), Primitive(1, 3, 0, 2), -1},
      {"overlapping, d 2 and 0: 0 is its own sign", Primitive(0, 2, 0, 2), Primitive(1, 3, 5, 0),
       1},
      {"overlapping, same signs: by middle", Primitive(0, 2, 0, 2), Primitive(1, 3, 5, 3), -1},
      {"middles 0.000005 apart are equal", Primitive(0, 1, 1.0f, 2), Primitive(5, 6, 1.000005f, 2),
       0},
      {"planes 0.000005 apart are equal", Primitive(0, 2, 0, 0.000005), Primitive(1, 3, 5, 0), 0},
      {"equal middles", Primitive(0, 1, 3, 1), Primitive(5, 6, 3, 1), 0},
  };
  for (const auto& entry : cases) EXPECT_EQ(entry.a.Compare(&entry.b), entry.expected) << entry.what;
}

}  // namespace
