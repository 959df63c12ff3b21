// Meshes reach their storage only through the display driver: these tests
// hold them against a recording driver (which answers null storage) and a
// small driver that keeps real arrays and index buffers and logs each call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"
#include "tests/support/recording_driver.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/storing_driver.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;
using ovrin::uint16;
using ovrin::gfx::DisplaySystem;
using ovrin::test::recording;
using ovrin::test::store;
using ovrin::test::StoreDriver;
using ovrin::test::vertexBit;
using ovrin::test::normalBit;
using ovrin::test::texCoordBit;
using ovrin::test::StoreState;
using ovrin::test::StoreCall;
using ovrin::test::MeshStorage;
using ovrin::test::TestDisplaySystem;
using ovrin::test::deviceDriver;
using ovrin::test::softwareDriver;

namespace {

// What the mesh reads of an object: its flags and its material.
struct TestObject : Instance {
  ovrin::uint flags;
  Material* material;
};

// Free functions with the object as first parameter, because RegisterObjectClass hands them to the
// runtime as the setters and getters of the "flags" and "material" properties.
ovrin::uint GetObjectFlags(TestObject* object) { return object->flags; }
void SetObjectFlags(TestObject* object, ovrin::uint flags) { object->flags = flags; }
Material* GetObjectMaterial(TestObject* object) { return object->material; }
void SetObjectMaterial(TestObject* object, Material* material) { object->material = material; }

// Mask for bit 3 of an object's flags, which ApplyTranslucency sets when the object's material is
// translucent and clears again once it is opaque.
constexpr ovrin::uint objectTranslucent = 1u << 3;

MeshFeatures Features(ovrin::uint bits) { return MeshFeatures::FromBits(bits); }

// Fields not named here stay zero, indices32bit among them, so groups built from this type hold
// 16-bit indices unless a test sets that flag itself.
PrimitiveGroupType GroupType(int primitiveType, bool vertexRange = false) {
  PrimitiveGroupType type{};
  type.primitiveType = primitiveType;
  type.vertexRange = vertexRange;
  return type;
}

// Copies the indices out so that gtest can compare and print them as a list. The primitive must
// have index storage unless its count is zero.
std::vector<int> IndicesOf(const PrimitiveSingle& primitive) {
  return std::vector<int>(primitive.indices, primitive.indices + primitive.nIndices);
}

// Walks the next links instead of reading groups.count, so a group that was counted but not
// linked, or the other way round, shows up in the tests.
int GroupCount(const Mesh& mesh) {
  int count = 0;
  for (auto* group = static_cast<PrimitiveGroup*>(mesh.groups.first); group; group = group->next)
    count++;
  return count;
}

// Fixture with one mesh and three display systems to allocate it on. The logs it checks, store and
// recording, are globals shared with the drivers, so a test that needs an exact call list clears
// them after its own preparation.
class MeshTest : public ovrin::test::RuntimeFixture {
 protected:
  // Registered driver classes: device and software keep real arrays and log into store, recorder
  // logs into recording, and meshless is a bare DisplayDriver subclass that adds no mesh methods
  // of its own.
  Class* device = nullptr;
  Class* software = nullptr;
  Class* recorder = nullptr;
  Class* meshless = nullptr;
  TestDisplaySystem deviceSystem;
  TestDisplaySystem recordingSystem;
  TestDisplaySystem meshlessSystem;
  // Zero-initialised, so it starts with no driver, no display system and empty lists. Free leaves
  // driverData in place, which is why TearDown releases that pointer separately.
  Mesh mesh{};
  Material translucent{};
  Material opaque{};

  // The base fixture comes first because the registrations below work on its module. The drivers
  // are registered after the display module, since they derive from its DisplayDriver class.
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Display(module);
    RegisterObjectClass();
    RegisterModule_Mesh(module);
    device = StoreDriver<deviceDriver>::Register(module, "StoringDisplayDriver");
    software = StoreDriver<softwareDriver>::Register(module, "SoftwareStoringDriver");
    // The software driver is the default one, which a mesh falls back to when it has no display
    // system or when its system's driver has no mesh support.
    ovrin::gfx::defaultDisplayDriver = software;
    recorder = ovrin::test::RegisterRecordingDriver(module);
    meshless = Register(normalClass, "MeshlessDisplayDriver", "ovrin::gfx::DisplayDriver");
    deviceSystem.Serve(device);
    recordingSystem.Serve(recorder);
    meshlessSystem.Serve(meshless);
    translucent.flags.translucent = 1;
    // Both logs are reset last, so that whatever setup itself caused in the drivers cannot appear
    // in a test's expectations.
    store = StoreState{};
    recording.Clear();
  }

  // The mesh goes first, while its driver class is still registered, because Free calls into that
  // driver. Passing no features means release everything. The modules are then unregistered in the
  // reverse of their setup order.
  void TearDown() override {
    mesh.Free(Features(0));
    // Free keeps driverData for later reuse, so the storage block itself is released here. A mesh
    // that was never given one holds null, which free accepts.
    free(mesh.driverData);
    ovrin::gfx::defaultDisplayDriver = nullptr;
    DestroyModuleInstances_Display();
    UnregisterModule_Mesh(module);
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }

  // Registers TestObject under the name of the real object class, so that the mesh can be given
  // one through a cast. The size passed counts only the bytes TestObject adds to Instance.
  void RegisterObjectClass() {
    Class* object = Register(normalClass, "ovrin::gfx3D::Object", "",
                             sizeof(TestObject) - sizeof(Instance));
    AddProperties(object, {
        {"flags", "ovrin::gfx3D::ObjectFlags", SetObjectFlags, GetObjectFlags, nullptr},
        {"material", "ovrin::gfx3D::Material", SetObjectMaterial, GetObjectMaterial, nullptr},
    });
  }

  DisplaySystem* Device() { return deviceSystem.Get(); }
  DisplaySystem* Recording() { return recordingSystem.Get(); }
  DisplaySystem* Meshless() { return meshlessSystem.Get(); }

  // Positions written and unlocked, as a mesh builder does.
  void Build(const std::vector<Vector3Df>& positions) {
    // A failed ASSERT returns from this helper only, not from the calling test, so a test that
    // goes on after a failed Build works with a mesh that has no vertices.
    ASSERT_TRUE(mesh.Allocate(Features(vertexBit), static_cast<int>(positions.size()), Device()));
    for (size_t i = 0; i < positions.size(); i++) mesh.vertices[i] = positions[i];
    mesh.Unlock(Features(vertexBit));
  }

  // AddPrimitiveGroup returns the group already locked, so the indices can be written at once and
  // must be unlocked afterwards. Values are narrowed to 16 bits and would wrap above 65535. It
  // returns null when no group was made, and callers that chain "->material" rely on success.
  PrimitiveGroup* AddIndexed(int primitiveType, const std::vector<int>& indices) {
    PrimitiveGroup* group =
        mesh.AddPrimitiveGroup(GroupType(primitiveType), static_cast<int>(indices.size()));
    EXPECT_NE(group, nullptr);
    if (!group) return nullptr;
    for (size_t i = 0; i < indices.size(); i++) group->indices[i] = static_cast<uint16>(indices[i]);
    mesh.UnlockPrimitiveGroup(group);
    return group;
  }

  // A range draws consecutive vertices and needs no indices, hence the count of 0. First 10 and
  // count 4, for example, stand for vertices 10 to 13. No lock or unlock is needed, as there is no
  // buffer.
  PrimitiveGroup* AddRange(int primitiveType, int first, int count) {
    PrimitiveGroup* group = mesh.AddPrimitiveGroup(GroupType(primitiveType, true), 0);
    group->first = first;
    group->nVertices = count;
    return group;
  }
};

// Compares within 1e-5, since normals pass through a square root and a division and seldom come
// out bit for bit equal.
void ExpectVector(const Vector3Df& actual, float x, float y, float z) {
  EXPECT_NEAR(actual.x, x, 1e-5f);
  EXPECT_NEAR(actual.y, y, 1e-5f);
  EXPECT_NEAR(actual.z, z, 1e-5f);
}

// ---- Registration ----

TEST_F(MeshTest, TypesAreRegisteredWithTheirRecordSizes) {
  // The sizes are written as plain byte counts rather than sizeof, so a field added to one of
  // these records fails here even when the registration and the struct changed together.
  const struct {
    const char* name;
    int size;
  } types[] = {{"ovrin::gfx3D::MeshFeatures", 4},      {"ovrin::gfx3D::PrimitiveGroupType", 4},
               {"ovrin::gfx3D::Pointf", 8},            {"ovrin::gfx3D::MaterialFlags", 4},
               {"ovrin::gfx3D::Material", 84},         {"ovrin::gfx3D::PrimitiveGroup", 28},
               {"ovrin::gfx3D::PrimitiveSingle", 64},  {"ovrin::gfx3D::Mesh", 88}};
  for (const auto& type : types) {
    Class* cls = oSystem_FindClass(module, type.name);
    // ASSERT and not EXPECT, because the next line dereferences the class.
    ASSERT_NE(cls, nullptr) << type.name;
    EXPECT_EQ(cls->size, type.size) << type.name;
  }
  EXPECT_NE(oSystem_FindClass(module, "ovrin::gfx3D::RenderPrimitiveType"), nullptr);
  Class* meshClass = oSystem_FindClass(module, "ovrin::gfx3D::Mesh");
  for (const char* name : {"AddPrimitiveGroup", "Allocate", "AllocatePrimitive", "ApplyMaterial",
                           "ApplyTranslucency", "ComputeNormals", "Free", "FreePrimitive",
                           "FreePrimitiveGroup", "Lock", "LockPrimitive", "LockPrimitiveGroup",
                           "Unlock", "UnlockPrimitive", "UnlockPrimitiveGroup"})
    EXPECT_NE(oClass_FindMethod(meshClass, name, module), nullptr) << name;
  for (const char* name : {"texCoords", "nVertices", "vertices", "normals", "groups", "flags"})
    EXPECT_NE(oClass_FindProperty(meshClass, name, module), nullptr) << name;
}

// Looks members up by name through the runtime and compares their offsets with what the compiler
// gives for the C++ struct. If the two drift apart, code that reaches a field by its registered
// name would touch the wrong bytes.
TEST_F(MeshTest, MembersLandWhereTheRecordsKeepThem) {
  const struct {
    const char* className;
    const char* member;
    ovrin::uint offset;
  } members[] = {
      {"ovrin::gfx3D::Material", "opacity", offsetof(Material, opacity)},
      {"ovrin::gfx3D::Material", "flags", offsetof(Material, flags)},
      {"ovrin::gfx3D::PrimitiveGroup", "first", offsetof(PrimitiveGroup, first)},
      {"ovrin::gfx3D::PrimitiveGroup", "nVertices", offsetof(PrimitiveGroup, nVertices)},
      {"ovrin::gfx3D::PrimitiveGroup", "data", offsetof(PrimitiveGroup, data)},
      {"ovrin::gfx3D::PrimitiveSingle", "material", offsetof(PrimitiveSingle, material)},
      {"ovrin::gfx3D::PrimitiveSingle", "plane", offsetof(PrimitiveSingle, plane)},
  };
  for (const auto& entry : members) {
    Class* cls = oSystem_FindClass(module, entry.className);
    ovrin::uint offset = 0;
    ASSERT_NE(oClass_FindDataMemberAndOffset(cls, entry.member, &offset, module, nullptr, nullptr),
              nullptr)
        << entry.member;
    EXPECT_EQ(offset, entry.offset) << entry.className << "::" << entry.member;
  }
}

TEST_F(MeshTest, DefaultMaterialIsBuiltFromTheRegisteredMaterial) {
  // Only this test creates the module's instances, while TearDown destroys them after each test,
  // so the destroy call also has to cope with nothing having been created.
  CreateModuleInstances_Display();
  const Material* made = ovrin::gfx::GetDefaultMaterial();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->opacity, 1.0f);
  EXPECT_EQ(made->diffuse.g, 1.0f);
  EXPECT_EQ(made->ambient.b, 1.0f);
  EXPECT_TRUE(made->flags.doubleSided);
  EXPECT_TRUE(made->flags.noFog);
  EXPECT_FALSE(made->flags.translucent);
}

TEST_F(MeshTest, RegisteredMethodsDoNothingForANullMesh) {
  // The methods are fetched from the registration because calling a C++ member function on a null
  // pointer is undefined. As plain functions they take the mesh as an ordinary first argument, and
  // the casts must match their real signatures.
  Class* meshClass = oSystem_FindClass(module, "ovrin::gfx3D::Mesh");
  auto allocate = reinterpret_cast<bool (*)(Mesh*, MeshFeatures, int, DisplaySystem*)>(
      oClass_FindMethod(meshClass, "Allocate", module)->function);
  auto translucency = reinterpret_cast<bool (*)(Mesh*, void*)>(
      oClass_FindMethod(meshClass, "ApplyTranslucency", module)->function);
  auto freeMesh = reinterpret_cast<void (*)(Mesh*, MeshFeatures)>(
      oClass_FindMethod(meshClass, "Free", module)->function);
  EXPECT_FALSE(allocate(nullptr, Features(vertexBit), 3, Device()));
  EXPECT_FALSE(translucency(nullptr, nullptr));
  freeMesh(nullptr, Features(0));
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(MeshTest, MaterialFreeReleasesOnlyTheName) {
  Material material{};
  // The name has to be a heap copy, since Free releases it; a string literal could not be freed.
  // The unchanged opacity shows that the other fields are not reset.
  material.name = ovrin::sys::CopyString("stone");
  material.opacity = 0.5f;
  material.Free();
  EXPECT_EQ(material.name, nullptr);
  EXPECT_EQ(material.opacity, 0.5f);
}

// ---- Arrays through the driver ----

TEST_F(MeshTest, AllocateAllocatesAndLocksThroughTheDisplaySystemsDriver) {
  // Allocate makes two driver calls, AllocateMesh and then LockMesh with the requested bits. It
  // succeeds here although the recording driver hands out no arrays, so a true result alone does
  // not prove that the vertex pointer can be used.
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit | texCoordBit), 8, Recording()));
  ASSERT_EQ(recording.calls.size(), 2u);
  EXPECT_EQ(recording.calls[0].operation, "AllocateMesh");
  EXPECT_EQ(recording.calls[0].target, Recording());
  EXPECT_EQ(recording.calls[0].pointers[0], &mesh);
  EXPECT_EQ(recording.calls[1].operation, "LockMesh");
  EXPECT_EQ(recording.calls[1].values[0], vertexBit | texCoordBit);
  EXPECT_EQ(mesh.driver, recorder);
  EXPECT_EQ(mesh.displaySystem, Recording());
  EXPECT_EQ(mesh.nVertices, 8);
  EXPECT_EQ(mesh.flags.Bits(), vertexBit | texCoordBit);

  // Unlocks one of the two locked features and checks that the driver is told about that bit
  // alone.
  mesh.Unlock(Features(texCoordBit));
  EXPECT_EQ(recording.calls.back().operation, "UnlockMesh");
  EXPECT_EQ(recording.calls.back().values[0], texCoordBit);
}

// Covers both ways into the fallback: no display system at all, and a system whose driver cannot
// store meshes. In the second case the mesh still remembers the system it was given, and that
// system is what the software driver receives.
TEST_F(MeshTest, DriversWithoutMeshesAndNoDisplaySystemFallBackToTheSoftwareDriver) {
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 3, nullptr));
  EXPECT_EQ(mesh.driver, software);
  EXPECT_EQ(mesh.displaySystem, nullptr);
  // Unbinds the mesh, so that the next Allocate has to choose a driver from scratch.
  mesh.Free(Features(0));

  store.calls.clear();
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 3, Meshless()));
  EXPECT_EQ(mesh.driver, software);
  EXPECT_EQ(mesh.displaySystem, Meshless());
  ASSERT_FALSE(store.calls.empty());
  for (const StoreCall& call : store.calls) EXPECT_EQ(call.driver, softwareDriver);
  EXPECT_EQ(store.lastSystem, Meshless());
}

TEST_F(MeshTest, AllocateOnAnotherDisplaySystemFailsAndChangesNothing) {
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 4, Device()));
  store.calls.clear();
  // A mesh stays bound to the display system of its first allocation. The refusal comes before any
  // driver is called and before flags or vertex count change, so the four vertices stay usable.
  EXPECT_FALSE(mesh.Allocate(Features(normalBit), 9, Recording()));
  EXPECT_EQ(mesh.flags.Bits(), vertexBit);
  EXPECT_EQ(mesh.nVertices, 4);
  EXPECT_EQ(mesh.driver, device);
  EXPECT_TRUE(store.calls.empty());
  EXPECT_TRUE(recording.calls.empty());
  // The same display system adds features.
  EXPECT_TRUE(mesh.Allocate(Features(normalBit), 4, Device()));
  EXPECT_EQ(mesh.flags.Bits(), vertexBit | normalBit);
}

TEST_F(MeshTest, FailedAllocationReleasesTheFeaturesButKeepsTheDisplaySystem) {
  // When AllocateMesh itself fails, nothing is locked, so the only cleanup is FreeMesh. The
  // feature bits are dropped, but the binding to the display system stays.
  store.failAllocateMesh = true;
  EXPECT_FALSE(mesh.Allocate(Features(vertexBit | normalBit), 4, Device()));
  EXPECT_EQ(store.Operations(), (std::vector<std::string>{"AllocateMesh", "FreeMesh"}));
  EXPECT_EQ(mesh.flags.Bits(), 0u);
  EXPECT_EQ(mesh.displaySystem, Device());

  // Replacing the state also clears failAllocateMesh. The mesh is then unbound and the log
  // emptied, so that the second list holds only the calls of the attempt whose lock fails, which
  // must unlock before it frees.
  store = StoreState{};
  store.failLockMesh = true;
  mesh.Free(Features(0));
  store.calls.clear();
  EXPECT_FALSE(mesh.Allocate(Features(vertexBit), 4, Device()));
  EXPECT_EQ(store.Operations(),
            (std::vector<std::string>{"AllocateMesh", "LockMesh", "UnlockMesh", "FreeMesh"}));
  EXPECT_EQ(mesh.flags.Bits(), 0u);
  EXPECT_EQ(static_cast<MeshStorage*>(mesh.driverData)->vertices, nullptr);
}

TEST_F(MeshTest, FreeingOneFeatureLetsTheDriverReleaseOnlyThatArray) {
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit | normalBit), 4, Device()));
  // A non-empty feature set releases just those arrays. The mesh stays bound to its driver and
  // keeps its vertex count, unlike the call with no features.
  mesh.Free(Features(normalBit));
  EXPECT_EQ(mesh.flags.Bits(), vertexBit);
  EXPECT_EQ(store.calls.back().operation, "FreeMesh");
  auto* storage = static_cast<MeshStorage*>(mesh.driverData);
  EXPECT_EQ(storage->normals, nullptr);
  EXPECT_NE(storage->vertices, nullptr);
  EXPECT_EQ(mesh.nVertices, 4);
  EXPECT_EQ(mesh.driver, device);
}

TEST_F(MeshTest, FreeWithNoFeaturesUnbindsTheMeshAndEveryIndexBuffer) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  AddIndexed(triangles, {0, 1, 2});
  AddRange(triStrip, 0, 3);
  // The array comes from the runtime's allocator because Free releases it along with the mesh.
  // Only the second entry gets indices; the first stays zeroed, so Free also has to pass over a
  // primitive without a buffer.
  mesh.primitives = static_cast<PrimitiveSingle*>(oSystem_New0(2 * sizeof(PrimitiveSingle)));
  mesh.nPrimitives = 2;
  ASSERT_TRUE(mesh.AllocatePrimitive(&mesh.primitives[1], GroupType(triangles), 3));
  mesh.radius = 7;
  void* driverData = mesh.driverData;

  mesh.Free(Features(0));
  EXPECT_TRUE(store.liveIndexBuffers.empty());
  EXPECT_EQ(mesh.groups.first, nullptr);
  EXPECT_EQ(mesh.groups.count, 0);
  EXPECT_EQ(mesh.primitives, nullptr);
  EXPECT_EQ(mesh.nPrimitives, 0);
  EXPECT_EQ(mesh.nVertices, 0);
  EXPECT_EQ(mesh.flags.Bits(), 0u);
  EXPECT_EQ(mesh.displaySystem, nullptr);
  EXPECT_EQ(mesh.driver, nullptr);
  // Two things outlive a full Free: the driver's storage block, which a later Allocate can take up
  // again, and the radius, which is not reset with the vertex data.
  EXPECT_EQ(mesh.driverData, driverData);
  EXPECT_EQ(mesh.radius, 7);
  // Unbound, it may go to another display system.
  EXPECT_TRUE(mesh.Allocate(Features(vertexBit), 2, Recording()));
}

// ---- Groups and single primitives ----

TEST_F(MeshTest, IndexedGroupsGetLockedStorageAndRangesNone) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  store.calls.clear();
  PrimitiveGroupType wide = GroupType(triangles);
  // Asks for 32-bit indices to check that the width reaches the driver: the unlock logs the value
  // 1, which cannot be the index count, as that is 6.
  wide.indices32bit = 1;
  PrimitiveGroup* group = mesh.AddPrimitiveGroup(wide, 6);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(store.Operations(), (std::vector<std::string>{"AllocateIndices", "LockIndices"}));
  EXPECT_EQ(store.calls[0].value, 6);
  EXPECT_NE(group->indices, nullptr);
  EXPECT_EQ(group->nIndices, 6);
  EXPECT_TRUE(store.liveIndexBuffers.count(group->data));
  mesh.UnlockPrimitiveGroup(group);
  EXPECT_EQ(store.calls.back().operation, "UnlockIndices");
  EXPECT_EQ(store.calls.back().value, 1);

  store.calls.clear();
  // The index count of 99 is ignored for a vertex range. No driver call is made and data stays
  // null, yet locking it later reports success because there is nothing to lock.
  PrimitiveGroup* range = mesh.AddPrimitiveGroup(GroupType(triFan, true), 99);
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(store.calls.empty());
  EXPECT_EQ(range->data, nullptr);
  EXPECT_TRUE(mesh.LockPrimitiveGroup(range));
  EXPECT_EQ(GroupCount(mesh), 2);
  EXPECT_EQ(mesh.groups.last, range);

  mesh.FreePrimitiveGroup(group);
  EXPECT_EQ(store.calls.back().operation, "FreeIndices");
  EXPECT_TRUE(store.liveIndexBuffers.empty());
  EXPECT_EQ(GroupCount(mesh), 1);
}

TEST_F(MeshTest, GroupsOfAnUnallocatedMeshAreListedWithoutStorage) {
  // Without a driver the group is still made and listed with its count of 8, but it has no index
  // array, so writing to its indices would dereference null. Locking it fails for the same reason.
  PrimitiveGroup* group = mesh.AddPrimitiveGroup(GroupType(quads), 8);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->indices, nullptr);
  EXPECT_EQ(group->nIndices, 8);
  EXPECT_FALSE(mesh.LockPrimitiveGroup(group));
  EXPECT_EQ(GroupCount(mesh), 1);
  EXPECT_TRUE(store.calls.empty());
}

TEST_F(MeshTest, GroupsWithoutStorageLeaveNothingBehind) {
  // The recording driver answers null index storage.
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 3, Recording()));
  recording.calls.clear();
  // Once a mesh has a driver, a missing buffer makes the whole call fail: the group is taken off
  // the list again and null is returned. There is no LockIndices or FreeIndices, since there was
  // no buffer to lock or free.
  EXPECT_EQ(mesh.AddPrimitiveGroup(GroupType(triangles), 3), nullptr);
  EXPECT_EQ(GroupCount(mesh), 0);
  ASSERT_EQ(recording.calls.size(), 1u);
  EXPECT_EQ(recording.calls[0].operation, "AllocateIndices");

  // The mesh has to be unbound first, as Allocate refuses a display system other than the current
  // one. Here the buffer exists but cannot be locked, so it must be freed again.
  mesh.Free(Features(0));
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 3, Device()));
  store.calls.clear();
  store.failLockIndices = true;
  EXPECT_EQ(mesh.AddPrimitiveGroup(GroupType(triangles), 3), nullptr);
  EXPECT_EQ(store.Operations(),
            (std::vector<std::string>{"AllocateIndices", "LockIndices", "FreeIndices"}));
  EXPECT_EQ(GroupCount(mesh), 0);
  EXPECT_TRUE(store.liveIndexBuffers.empty());
}

TEST_F(MeshTest, SinglePrimitivesAllocateLockUnlockAndFreeTheirIndices) {
  // This primitive is a local and not part of mesh.primitives, so the mesh's own Free would not
  // release its indices; the test has to call FreePrimitive itself.
  PrimitiveSingle primitive{};
  EXPECT_FALSE(mesh.AllocatePrimitive(&primitive, GroupType(triangles), 3));  // no driver yet
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  store.calls.clear();
  ASSERT_TRUE(mesh.AllocatePrimitive(&primitive, GroupType(quads), 4));
  EXPECT_EQ(primitive.nIndices, 4);
  EXPECT_EQ(primitive.type.primitiveType, static_cast<ovrin::uint>(quads));
  EXPECT_NE(primitive.indices, nullptr);
  mesh.UnlockPrimitive(&primitive);
  mesh.FreePrimitive(&primitive);
  EXPECT_EQ(primitive.data, nullptr);
  EXPECT_EQ(store.Operations(), (std::vector<std::string>{"AllocateIndices", "LockIndices",
                                                          "UnlockIndices", "FreeIndices"}));
  EXPECT_TRUE(store.liveIndexBuffers.empty());

  // After a failed lock the new buffer is released and data is null again, so the caller has
  // nothing left to free.
  store.failLockIndices = true;
  EXPECT_FALSE(mesh.AllocatePrimitive(&primitive, GroupType(triangles), 3));
  EXPECT_EQ(primitive.data, nullptr);
  EXPECT_TRUE(store.liveIndexBuffers.empty());
}

// ---- Normals ----

TEST_F(MeshTest, NormalsOfAFlatQuadListAreTheFacesUnitNormal) {
  // Two quads lie side by side in the z = 0 plane and share the edge 1-2. Vertices 1 and 2 collect
  // two equal normals, (0, 0, 2) in sum, and must still end up with length 1.
  Build({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {4, 0, 0}, {4, 2, 0}});
  AddIndexed(quads, {0, 1, 2, 3, 1, 4, 5, 2});
  store.calls.clear();
  mesh.ComputeNormals();
  EXPECT_TRUE(mesh.flags.normals);
  EXPECT_EQ(store.calls.back().operation, "UnlockMesh");
  EXPECT_EQ(store.calls.back().value, normalBit);
  for (int i = 0; i < 6; i++) ExpectVector(mesh.normals[i], 0, 0, 1);
}

TEST_F(MeshTest, SharedVerticesAverageTheirFacesAndUntouchedOnesStayZero) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}});
  // A face in the z = 0 plane and one in the y = 0 plane share the edge 0-1;
  // the last face names a vertex the mesh does not have and is ignored, as is
  // the trailing partial face.
  AddIndexed(triangles, {0, 1, 2, 0, 1, 3, 0, 1, 9, 2});
  mesh.ComputeNormals();
  const float half = std::sqrt(0.5f);
  // The first face has the normal (0, 0, 1) and the second (0, -1, 0). Vertices 0 and 1 belong to
  // both, so the sum (0, -1, 1) is scaled to about (0, -0.707, 0.707). Vertices 2 and 3 keep the
  // normal of their single face.
  ExpectVector(mesh.normals[0], 0, -half, half);
  ExpectVector(mesh.normals[1], 0, -half, half);
  ExpectVector(mesh.normals[2], 0, 0, 1);
  ExpectVector(mesh.normals[3], 0, -1, 0);
  // No face uses vertex 4, so its sum has length zero; it must stay zero rather than be divided by
  // that length.
  ExpectVector(mesh.normals[4], 0, 0, 0);
}

TEST_F(MeshTest, StripsAndFansContributeEveryTriangle) {
  Build({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  AddIndexed(triStrip, {0, 1, 2, 3, 4});
  // Vertex 0 lies in one strip triangle and in this fan triangle. If the two faced opposite ways,
  // their normals would cancel there and the length check below would fail.
  AddIndexed(triFan, {0, 1, 3});
  mesh.ComputeNormals();
  for (int i = 0; i < 5; i++) EXPECT_NEAR(std::fabs(mesh.normals[i].z), 1.0f, 1e-5f) << i;
  // The alternation keeps every strip triangle facing the same way.
  for (int i = 1; i < 5; i++) EXPECT_EQ(mesh.normals[i].z, mesh.normals[0].z) << i;
}

TEST_F(MeshTest, NormalsOfSinglePrimitivesFaceFrontWhenDoubleSided) {
  Build({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  Material doubleSided{};
  doubleSided.flags.doubleSided = 1;
  // Both primitives name the same three vertices, so they differ only in their material. If they
  // contributed equal normals, the result would have length 1; the zeros expected at the end mean
  // that the two contributions were opposite.
  mesh.primitives = static_cast<PrimitiveSingle*>(oSystem_New0(2 * sizeof(PrimitiveSingle)));
  mesh.nPrimitives = 2;
  for (int k = 0; k < 2; k++) {
    PrimitiveSingle& face = mesh.primitives[k];
    ASSERT_TRUE(mesh.AllocatePrimitive(&face, GroupType(triangles), 3));
    face.indices[0] = 0, face.indices[1] = 1, face.indices[2] = 2;
  }
  mesh.primitives[0].material = &doubleSided;  // the other has none and stays as it is
  mesh.ComputeNormals();
  // The two faces cancel out only when the double-sided one is not turned.
  Plane plane;
  plane.FromPointsf(mesh.vertices[2], mesh.vertices[1], mesh.vertices[0]);
  ASSERT_LT(plane.d, 0);
  for (int i = 0; i < 3; i++) ExpectVector(mesh.normals[i], 0, 0, 0);
}

// The recording driver takes the lock and hands out no array.
TEST_F(MeshTest, NormalsAreLeftOutWhenTheLockGivesNoArray) {
  ASSERT_TRUE(mesh.Allocate(Features(vertexBit), 3, Recording()));
  // Drops the calls of the vertex allocation, so the list below holds only what ComputeNormals
  // does: allocate, lock, find no array, then unlock and free again.
  recording.Clear();
  mesh.ComputeNormals();
  EXPECT_FALSE(mesh.flags.normals);
  EXPECT_EQ(mesh.normals, nullptr);
  std::vector<std::string> operations;
  for (const auto& call : recording.calls) operations.push_back(call.operation);
  EXPECT_EQ(operations,
            (std::vector<std::string>{"AllocateMesh", "LockMesh", "UnlockMesh", "FreeMesh"}));
}

TEST_F(MeshTest, FailedNormalAllocationReleasesTheFeature) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Set after Build, so that only the allocation of the normals fails. The vertices must survive
  // that cleanup.
  store.failAllocateMesh = true;
  mesh.ComputeNormals();
  EXPECT_FALSE(mesh.flags.normals);
  EXPECT_TRUE(mesh.flags.vertices);
}

// ---- Translucency ----

struct SplitCase {
  int primitiveType;
  bool vertexRange;
  int count;
  std::vector<std::vector<int>> faces;
};

TEST_F(MeshTest, TranslucentGroupsSplitIntoFacesInTheirWinding) {
  // Strip triangles swap their first two vertices on even positions to keep one winding: triangle
  // 0 becomes 1, 0, 2, triangle 1 stays 1, 2, 3 and triangle 2 becomes 3, 2, 4. Fans repeat their
  // first vertex. The single-index strip yields no face, but its group is still removed.
  const SplitCase cases[] = {
      {triangles, false, 7, {{0, 1, 2}, {3, 4, 5}}},  // the seventh index is no whole face
      {quads, false, 4, {{0, 1, 2, 3}}},
      {triStrip, false, 5, {{1, 0, 2}, {1, 2, 3}, {3, 2, 4}}},
      {triFan, false, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {triangles, true, 6, {{10, 11, 12}, {13, 14, 15}}},
      {quads, true, 4, {{10, 11, 12, 13}}},
      {triStrip, true, 4, {{11, 10, 12}, {11, 12, 13}}},
      {triFan, true, 4, {{10, 11, 12}, {10, 12, 13}}},
      {triStrip, false, 1, {}},
  };
  std::vector<Vector3Df> positions;
  // Sixteen vertices cover the highest index in the table, 15, reached by the six-vertex range
  // that starts at 10.
  for (int i = 0; i < 16; i++) positions.push_back({float(i), float(i * i % 7), float(i % 3)});
  Build(positions);
  for (const SplitCase& split : cases) {
    SCOPED_TRACE(testing::Message() << "type " << split.primitiveType << " range "
                                    << split.vertexRange << " count " << split.count);
    PrimitiveGroup* group;
    if (split.vertexRange) {
      group = AddRange(split.primitiveType, 10, split.count);
    } else {
      // Index i holds the value i, so the expected faces can be read directly as positions within
      // the group.
      std::vector<int> identity;
      for (int i = 0; i < split.count; i++) identity.push_back(i);
      group = AddIndexed(split.primitiveType, identity);
    }
    group->material = &translucent;
    ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
    EXPECT_EQ(GroupCount(mesh), 0);
    ASSERT_EQ(mesh.nPrimitives, static_cast<int>(split.faces.size()));
    for (int k = 0; k < mesh.nPrimitives; k++) {
      const PrimitiveSingle& face = mesh.primitives[k];
      EXPECT_EQ(IndicesOf(face), split.faces[k]) << "face " << k;
      EXPECT_EQ(face.type.primitiveType,
                static_cast<ovrin::uint>(split.faces[k].size() == 4 ? quads : triangles));
      EXPECT_EQ(face.material, &translucent);
    }
    // Clearing the material merges everything back before the next case.
    mesh.ApplyMaterial(nullptr);
    // With neither a material nor an object, a face counts as opaque, so this call turns the faces
    // back into groups. Those are then freed one by one from the head of the list, which leaves
    // the mesh empty for the next case.
    ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
    EXPECT_EQ(mesh.nPrimitives, 0);
    while (mesh.groups.first) mesh.FreePrimitiveGroup(static_cast<PrimitiveGroup*>(mesh.groups.first));
  }
  EXPECT_TRUE(store.liveIndexBuffers.empty());
}

TEST_F(MeshTest, FacesKnowTheirPlaneAndMiddle) {
  Build({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}});
  // The quad runs around its outline as 0, 1, 3, 2. The middle is the mean of the corners: x and y
  // are both (0 + 3 + 3 + 0) / 4 = 1.5.
  AddIndexed(quads, {0, 1, 3, 2})->material = &translucent;
  ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
  ASSERT_EQ(mesh.nPrimitives, 1);
  const PrimitiveSingle& face = mesh.primitives[0];
  ExpectVector(face.middle, 1.5f, 1.5f, 0);
  Plane expected;
  // The plane is taken from the face's first three indices in reverse order, here 3, 1, 0. The
  // order decides the signs of c and d, so it has to match what the mesh does.
  expected.FromPointsf(mesh.vertices[3], mesh.vertices[1], mesh.vertices[0]);
  EXPECT_DOUBLE_EQ(face.plane.c, expected.c);
  EXPECT_DOUBLE_EQ(face.plane.d, expected.d);
  EXPECT_NEAR(std::fabs(face.plane.c), 1.0, 1e-9);
}

TEST_F(MeshTest, ObjectMaterialSplitsAndLaterMergesBackPerPrimitiveType) {
  std::vector<Vector3Df> positions;
  for (int i = 0; i < 12; i++) positions.push_back({float(i), float(i % 2), float(i % 3)});
  Build(positions);
  AddIndexed(triangles, {0, 1, 2, 3, 4, 5});
  AddIndexed(quads, {0, 1, 2, 3});
  AddIndexed(triStrip, {0, 1, 2, 3});
  AddRange(triFan, 6, 4);
  AddIndexed(quadStrip, {0, 1, 2, 3});
  AddIndexed(lines, {0, 1});
  // The groups have no material of their own, so the object's material decides whether they are
  // split.
  TestObject object{};
  object.material = &translucent;

  ASSERT_TRUE(mesh.ApplyTranslucency(reinterpret_cast<Object*>(&object)));
  // Six triangle indices give 2 faces, the quad 1, the four-index strip 2 and the four-vertex fan
  // 2, 7 in all. The faces keep a null material and so go on following the object's.
  EXPECT_EQ(mesh.nPrimitives, 2 + 1 + 2 + 2);
  for (int k = 0; k < mesh.nPrimitives; k++) EXPECT_EQ(mesh.primitives[k].material, nullptr);
  EXPECT_EQ(GroupCount(mesh), 2);  // the quad strip and the lines stay whole
  EXPECT_TRUE(object.flags & objectTranslucent);

  object.material = &opaque;
  ASSERT_TRUE(mesh.ApplyTranslucency(reinterpret_cast<Object*>(&object)));
  EXPECT_EQ(mesh.nPrimitives, 0);
  EXPECT_EQ(mesh.primitives, nullptr);
  EXPECT_FALSE(object.flags & objectTranslucent);
  ASSERT_EQ(GroupCount(mesh), 4);
  // The two unsplit groups remain at the front of the list, and the merged ones follow, triangles
  // before quads.
  auto* triangleGroup = static_cast<PrimitiveGroup*>(mesh.groups.first)->next->next;
  auto* quadGroup = triangleGroup->next;
  EXPECT_EQ(triangleGroup->type.primitiveType, static_cast<ovrin::uint>(triangles));
  // The merged group carries the object's material explicitly, although the faces it was made from
  // had none.
  EXPECT_EQ(triangleGroup->material, &opaque);
  // Six triangles make 18 indices, in the order in which the faces were split off, with the quad's
  // left out. The fan's range has become real indices, 6, 7, 8 and 6, 8, 9.
  EXPECT_EQ(std::vector<int>(triangleGroup->indices, triangleGroup->indices + triangleGroup->nIndices),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 1, 0, 2, 1, 2, 3, 6, 7, 8, 6, 8, 9}));
  EXPECT_EQ(quadGroup->type.primitiveType, static_cast<ovrin::uint>(quads));
  EXPECT_EQ(quadGroup->nIndices, 4);
  // One buffer for each of the four remaining groups, so those of the split groups and of the
  // seven faces have been released.
  EXPECT_EQ(store.liveIndexBuffers.size(), 4u);
}

TEST_F(MeshTest, OnlyFacesOfOpaqueMaterialsMergeAndKeepTheirOwnMaterial) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  AddIndexed(triangles, {0, 1, 2, 1, 3, 2})->material = &translucent;
  ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
  ASSERT_EQ(mesh.nPrimitives, 2);
  // Giving one face an opaque material sends only that face back into a group; the other stays a
  // single primitive and moves to, or remains at, the front of the array.
  mesh.primitives[1].material = &opaque;
  ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
  ASSERT_EQ(mesh.nPrimitives, 1);
  EXPECT_EQ(IndicesOf(mesh.primitives[0]), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(GroupCount(mesh), 1);
  auto* merged = static_cast<PrimitiveGroup*>(mesh.groups.first);
  EXPECT_EQ(merged->material, &opaque);
  EXPECT_EQ(merged->nIndices, 3);
  // The second face was 1, 3, 2 and the first 0, 1, 2, so a 3 in the middle shows that the right
  // one was merged.
  EXPECT_EQ(merged->indices[1], 3);
}

// ---- Materials and bounds ----

TEST_F(MeshTest, ApplyMaterialAndDoubleSidedReachEveryGroupAndFace) {
  Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  AddIndexed(triangles, {0, 1, 2})->material = &translucent;
  ASSERT_TRUE(mesh.ApplyTranslucency(nullptr));
  AddIndexed(lines, {0, 1});
  // Changes only the material pointers. The face stays a single primitive although its new
  // material is opaque, since merging is left to the next ApplyTranslucency.
  mesh.ApplyMaterial(&opaque);
  ASSERT_EQ(mesh.nPrimitives, 1);
  EXPECT_EQ(mesh.primitives[0].material, &opaque);
  EXPECT_EQ(static_cast<PrimitiveGroup*>(mesh.groups.first)->material, &opaque);

  opaque.flags.noFog = 1;
  // The flag is set on the materials themselves, so whatever else uses the same material sees it
  // too. Other flags such as noFog are kept, and the translucent material, no longer used by this
  // mesh, is left alone.
  mesh.SetDoubleSided(true);
  EXPECT_TRUE(opaque.flags.doubleSided);
  EXPECT_TRUE(opaque.flags.noFog);
  mesh.SetDoubleSided(false);
  EXPECT_FALSE(opaque.flags.doubleSided);
  EXPECT_TRUE(opaque.flags.noFog);
  EXPECT_FALSE(translucent.flags.doubleSided);
}

TEST_F(MeshTest, BoundsCoverTheVerticesAndTheLargestExtent) {
  Build({{-4, 1, 2}, {-2, -3, 1}, {-1, 0.5f, -6}});
  mesh.ComputeBounds();
  ExpectVector(mesh.min, -4, -3, -6);
  ExpectVector(mesh.max, -1, 1, 2);
  // The radius is the largest absolute value among the bounds, here |-6|. It is not the distance
  // to the farthest vertex, which would be the square root of 37.25, about 6.10.
  EXPECT_EQ(mesh.radius, 6);

  // Without vertices the bounds keep their starting values, the largest float for min and its
  // negative for max. Such an inverted box can be told from a real one because min lies above max.
  Mesh empty{};
  empty.ComputeBounds();
  EXPECT_EQ(empty.min.x, 3.4028235e38f);
  EXPECT_EQ(empty.max.z, -3.4028235e38f);
}

}  // namespace
