// Display systems: the driver chosen by name, the recursive lock, the shared
// display system of a driver, face lists of fonts, and the materials,
// textures and meshes a display system owns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"
#include "tests/support/recording_driver.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::gfx3D::Material;
using ovrin::gfx3D::Mesh;
using ovrin::uint;
using ovrin::test::recording;

namespace {

// These lists are global because the functions that fill them are plain functions called through
// class slots, with no place to pass a test object.
std::vector<std::string> triedFaces;
std::vector<void*> freedBitmaps;

// Takes the place of the driver's font loader. It refuses every face but "Found", so a test can
// see how far a list is worked through before a face is accepted.
drivers::Font* RecordFaceName(DisplaySystem*, const char* faceName, float, FontFlags) {
  triedFaces.push_back(faceName);
  // The returned address is invented: callers here may test it for null but must not read through
  // it.
  return triedFaces.back() == "Found" ? reinterpret_cast<drivers::Font*>(0x1234) : nullptr;
}

void RecordBitmapFree(void* bitmap) { freedBitmaps.push_back(bitmap); }

// Reduces the recorded calls to their names in order, for tests where the sequence matters and the
// arguments do not.
std::vector<std::string> Operations() {
  std::vector<std::string> names;
  for (const auto& call : recording.calls) names.push_back(call.operation);
  return names;
}

// Besides the display module this needs a bitmap class, the display system's own registration and
// a driver whose font loading is replaced, and they have to arrive in a fixed order.
class DisplaySystemTest : public ovrin::test::RuntimeFixture {
 protected:
  Class* driver = nullptr;
  Class* bitmapClass = nullptr;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // The stand-in bitmap class comes first: the display system's import of it
    // is resolved when its file registers.
    bitmapClass = Register(normalClass, "ovrin::gfx::Bitmap", "", 16);
    oClass_AddMethod(bitmapClass, "Free", "void Free()", FunctionAddress(RecordBitmapFree),
                     publicAccess);
    RegisterModule_Display(module);
    RegisterModule_DisplaySystem(module);
    driver = ovrin::test::RegisterRecordingDriver(module);
    // Must follow the registration of the driver, whose slot it overrides. Face names then go to
    // triedFaces.
    oClass_AddMethod(driver, "LoadFont", nullptr, FunctionAddress(RecordFaceName), publicAccess);
    recording.Clear();
    triedFaces.clear();
    freedBitmaps.clear();
  }
  // Unregisters in the reverse order of the set-up, the display system before the display module
  // it builds on.
  void TearDown() override {
    UnregisterModule_DisplaySystem(module);
    DestroyModuleInstances_Display();
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }

  // The instance has no driver until Create succeeds in finding one. The test owns it and must
  // delete it, which is also how the destructor is exercised.
  DisplaySystem* NewSystem() {
    return static_cast<DisplaySystem*>(oInstance_New(class_DisplaySystem));
  }

  Bitmap* NewBitmap() { return static_cast<Bitmap*>(oInstance_New(bitmapClass)); }
};

// The first system that a driver accepts becomes the one shared under the driver's name, and later
// successes leave it in place. When it is deleted the name is left without a system, even though
// the second one is still alive.
TEST_F(DisplaySystemTest, CreateBindsTheNamedDriverAndTheFirstSuccessBecomesShared) {
  DisplaySystem* first = NewSystem();
  DisplaySystem* second = NewSystem();
  int window = 0;
  EXPECT_TRUE(first->Create("Recording", &window, true));
  EXPECT_EQ(first->driver, driver);
  EXPECT_EQ(first->window, &window);
  EXPECT_EQ(first->flags.fullScreen, 1u);
  ASSERT_EQ(recording.calls.size(), 1u);
  EXPECT_EQ(recording.calls[0].operation, "CreateDisplaySystem");
  EXPECT_EQ(recording.calls[0].target, first);
  EXPECT_TRUE(second->Create("Recording", nullptr, false));
  EXPECT_EQ(GetDisplaySystem("Recording"), first);

  oInstance_Delete(first);
  EXPECT_EQ(GetDisplaySystem("Recording"), nullptr);
  DisplaySystem* third = NewSystem();
  // A refusal leaves the driver bound to the instance but does not share it, so the same instance
  // can call Create again and succeed.
  recording.answer = false;
  EXPECT_FALSE(third->Create("Recording", nullptr, false));
  EXPECT_EQ(third->driver, driver);
  EXPECT_EQ(GetDisplaySystem("Recording"), nullptr);
  recording.answer = true;
  EXPECT_TRUE(third->Create("Recording", nullptr, false));
  EXPECT_EQ(GetDisplaySystem("Recording"), third);
  oInstance_Delete(second);
  oInstance_Delete(third);
}

// Two failures are told apart here. A driver that refuses leaves the existing shared system alone,
// and an unknown name is rejected before the window or the full-screen flag is stored.
TEST_F(DisplaySystemTest, FailedCreateKeepsTheSharedSystemAndUnknownDriverStoresNothing) {
  DisplaySystem* shared = NewSystem();
  ASSERT_TRUE(shared->Create("Recording", nullptr, false));
  DisplaySystem* failing = NewSystem();
  recording.answer = false;
  EXPECT_FALSE(failing->Create("Recording", nullptr, false));
  EXPECT_EQ(GetDisplaySystem("Recording"), shared);
  DisplaySystem* unknown = NewSystem();
  int window = 0;
  EXPECT_FALSE(unknown->Create("NoSuchDriver", &window, true));
  EXPECT_EQ(unknown->driver, nullptr);
  EXPECT_EQ(unknown->window, nullptr);
  EXPECT_EQ(unknown->flags.fullScreen, 0u);
  oInstance_Delete(failing);
  oInstance_Delete(unknown);
  oInstance_Delete(shared);
}

TEST_F(DisplaySystemTest, DestroyCallsDestroyDisplaySystemOnlyWhenTheDriverLeftData) {
  DisplaySystem* plain = NewSystem();
  plain->Create("Recording", nullptr, false);
  // Drops the record of the creation, so that what remains afterwards comes from the deletion.
  recording.calls.clear();
  oInstance_Delete(plain);
  EXPECT_TRUE(recording.calls.empty());

  DisplaySystem* withData = NewSystem();
  withData->Create("Recording", nullptr, false);
  // A non-null value is all the destructor looks for, so the system's own address will do.
  withData->driverData = withData;
  recording.calls.clear();
  oInstance_Delete(withData);
  EXPECT_EQ(Operations(), std::vector<std::string>{"DestroyDisplaySystem"});
}

// The lock is counted: the driver hears of the change from 0 to 1 and from 1 to 0, and the levels
// between stay inside the system.
TEST_F(DisplaySystemTest, NestedLocksReachTheDriverOnlyAtTheOutermostLevel) {
  DisplaySystem* system = NewSystem();
  system->Create("Recording", nullptr, false);
  recording.calls.clear();
  recording.answer = false;
  // The driver's refusal is returned, yet the count still rises to 1. The caller therefore owes an
  // Unlock even after a false result.
  EXPECT_FALSE(system->Lock());
  // The driver would still answer false, so this true shows that the inner level does not ask it.
  EXPECT_TRUE(system->Lock());
  EXPECT_EQ(system->lockCount, 2);
  system->Unlock();
  EXPECT_EQ(Operations(), std::vector<std::string>{"LockSystem"});
  system->Unlock();
  EXPECT_EQ(system->lockCount, 0);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"LockSystem", "UnlockSystem"}));
  oInstance_Delete(system);
}

// Faces are tried from left to right, with the spaces around each name removed, until one loads.
// At most 32 names are taken, so of the forty here F0 to F31 are tried and the last eight are
// dropped.
TEST_F(DisplaySystemTest, LoadFontTriesEachTrimmedFaceUpToThirtyTwo) {
  DisplaySystem* system = NewSystem();
  system->Create("Recording", nullptr, false);
  EXPECT_EQ(DisplaySystem::LoadFont(system, " Arial , Tahoma ", 10, 0), nullptr);
  EXPECT_EQ(triedFaces, (std::vector<std::string>{"Arial", "Tahoma"}));

  triedFaces.clear();
  std::string forty;
  for (int i = 0; i < 40; i++) forty += "F" + std::to_string(i) + ",";
  EXPECT_EQ(DisplaySystem::LoadFont(system, forty.c_str(), 10, 0), nullptr);
  ASSERT_EQ(triedFaces.size(), 32u);
  EXPECT_EQ(triedFaces.back(), "F31");

  triedFaces.clear();
  // The search ends at the first face that loads, so B is not tried.
  EXPECT_NE(DisplaySystem::LoadFont(system, "A,Found,B", 10, 0), nullptr);
  EXPECT_EQ(triedFaces, (std::vector<std::string>{"A", "Found"}));
  EXPECT_EQ(DisplaySystem::LoadFont(system, nullptr, 10, 0), nullptr);
  oInstance_Delete(system);
}

TEST_F(DisplaySystemTest, LoadFontKeepsTheBackslashesOfAFacePath) {
  DisplaySystem* system = NewSystem();
  system->Create("Recording", nullptr, false);
  // In memory the paths hold single backslashes, apart from the two that open the network path.
  // Splitting the list must not treat a backslash as an escape, or these names would lose
  // characters.
  EXPECT_EQ(DisplaySystem::LoadFont(system, " C:\\Fonts\\a.ttf , \\\\host\\share\\b.ttf", 10, 0),
            nullptr);
  EXPECT_EQ(triedFaces,
            (std::vector<std::string>{"C:\\Fonts\\a.ttf", "\\\\host\\share\\b.ttf"}));
  oInstance_Delete(system);
}

TEST_F(DisplaySystemTest, FontExtentWithoutSystemOrTextIsZero) {
  // The non-zero start shows that the zeros below are written and not merely left over.
  int width = 7, height = 7;
  DisplaySystem::FontExtent(nullptr, nullptr, reinterpret_cast<const ovrin::byte*>("x"), 1,
                            &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  DisplaySystem* system = NewSystem();
  system->Create("Recording", nullptr, false);
  width = height = 7;
  // Either output pointer may be null; here the height is not wanted.
  DisplaySystem::FontExtent(system, nullptr, nullptr, 0, &width, nullptr);
  EXPECT_EQ(width, 0);
  recording.calls.clear();
  // A null font is not filtered out: with a system and a text the call goes on to the driver, with
  // the length 2 as its value.
  DisplaySystem::FontExtent(system, nullptr, reinterpret_cast<const ovrin::byte*>("ab"), 2,
                            &width, &height);
  ASSERT_EQ(Operations(), std::vector<std::string>{"FontExtent"});
  EXPECT_EQ(recording.calls[0].values, std::vector<long long>{2});
  oInstance_Delete(system);
}

TEST_F(DisplaySystemTest, MaterialsAreFoundByNameAndFreedWithTheSystem) {
  // Counted before the system exists, so the final comparison shows that everything added to it
  // was released again.
  uint before = ovrin::test::BlocksInUse();
  DisplaySystem* system = NewSystem();
  // Allocated on the runtime's heap because the system takes ownership and frees it there. Zeroed
  // memory leaves the name null, which makes it unnamed.
  Material* unnamed = static_cast<Material*>(oSystem_New0(sizeof(Material)));
  EXPECT_TRUE(system->AddMaterial(unnamed));
  Material* wood = system->AddNamedMaterial("wood");
  Material* brick = system->AddNamedMaterial("brick");
  ASSERT_NE(wood, nullptr);
  // Asking for an existing name gives back the same material instead of a duplicate, so the count
  // stays at three.
  EXPECT_EQ(system->AddNamedMaterial("wood"), wood);
  EXPECT_EQ(system->materials.count, 3);
  // Unnamed materials are appended; named ones are kept in name order after them.
  EXPECT_EQ(system->materials.first, unnamed);
  EXPECT_EQ(system->materials.last, wood);
  EXPECT_EQ(system->GetMaterial("brick"), brick);
  EXPECT_EQ(system->GetMaterial("zzz"), nullptr);
  // Removal also frees the material; the test does not do so, and a leftover block would show in
  // the last comparison.
  EXPECT_TRUE(system->RemoveMaterial(brick));
  EXPECT_EQ(system->GetMaterial("brick"), nullptr);
  oInstance_Delete(system);
  EXPECT_EQ(ovrin::test::BlocksInUse(), before);
}

// The list owns its bitmaps: removing or clearing a texture lets go of the
// bitmap's pixels and of the bitmap itself.
TEST_F(DisplaySystemTest, TexturesFreeTheirBitmapsPixelsAndTheBitmaps) {
  uint before = ovrin::test::BlocksInUse();
  DisplaySystem* system = NewSystem();
  Bitmap* stone = NewBitmap();
  Bitmap* grass = NewBitmap();
  Bitmap* moss = NewBitmap();
  ASSERT_NE(system->AddTexture("stone", stone), nullptr);
  system->AddTexture("grass", grass);
  system->AddTexture("moss", moss);
  EXPECT_EQ(system->GetTexture("stone"), stone);
  EXPECT_EQ(system->GetTexture("lichen"), nullptr);
  EXPECT_FALSE(system->RemoveTexture("lichen"));
  EXPECT_TRUE(system->RemoveTexture("stone"));
  EXPECT_EQ(freedBitmaps, std::vector<void*>{stone});
  // The class counts its live instances: three were made and one removed, so two are left.
  EXPECT_EQ(bitmapClass->count, 2);
  EXPECT_EQ(system->GetTexture("stone"), nullptr);
  system->ClearTextures();
  EXPECT_EQ(freedBitmaps.size(), 3u);
  EXPECT_EQ(bitmapClass->count, 0);
  EXPECT_EQ(system->GetTexture("grass"), nullptr);
  // The list can be used again after clearing. This bitmap is left in it so that the deletion of
  // the system has one to free, the fourth.
  system->AddTexture("grass", NewBitmap());
  oInstance_Delete(system);
  EXPECT_EQ(freedBitmaps.size(), 4u);
  EXPECT_EQ(bitmapClass->count, 0);
  EXPECT_EQ(ovrin::test::BlocksInUse(), before);
}

// Unlike materials and textures, meshes are not owned: the system frees its links to them and
// leaves the meshes alone.
TEST_F(DisplaySystemTest, MeshLinksBindTheMeshAndGoWithTheSystem) {
  EXPECT_EQ(DisplaySystem::AddMesh(nullptr, nullptr), nullptr);
  uint before = ovrin::test::BlocksInUse();
  DisplaySystem* system = NewSystem();
  // The meshes live on the stack, so the system could not free them without corrupting the heap.
  Mesh kept{}, other{}, removed{};
  ovrin::sys::Link* link = DisplaySystem::AddMesh(system, &kept);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->data, &kept);
  // Adding also sets the back pointer of the mesh, so the two stay connected in both directions.
  EXPECT_EQ(kept.displaySystem, system);
  DisplaySystem::AddMesh(system, &removed);
  EXPECT_FALSE(system->RemoveMesh(&other));
  EXPECT_TRUE(system->RemoveMesh(&removed));
  EXPECT_EQ(system->meshes.count, 1);
  EXPECT_EQ(system->meshes.FindLink(&removed), nullptr);
  oInstance_Delete(system);
  EXPECT_EQ(ovrin::test::BlocksInUse(), before);
}

}  // namespace
