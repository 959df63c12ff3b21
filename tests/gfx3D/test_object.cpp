// Object hierarchies: children in name order, transforms, bounds and their
// frustum placement, copies that share meshes, model readers found by
// extension, and merging children's meshes into their parent's.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "com/registration.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Object.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/storing_driver.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;
using ovrin::test::ExpectNear;
using ovrin::test::store;
using ovrin::test::StoreDriver;
using ovrin::test::TestDisplaySystem;

namespace {

// The largest finite float. An object without bounds reports min at +largest and max at -largest,
// an inverted box that no real box can be mistaken for.
constexpr float largest = 3.4028234663852886e38f;
constexpr double pi = 3.141592653589793;

// Follows the sibling chain from the first child through next, so the result shows the stored
// order and not the order of insertion. A null name becomes "(none)", because a std::string can't
// be built from a null pointer.
std::vector<std::string> ChildNames(const Object* parent) {
  std::vector<std::string> names;
  for (Object* child = parent->FirstChild(); child; child = child->next)
    names.push_back(child->name ? child->name : "(none)");
  return names;
}

// Gives each test a display system whose meshes keep real arrays, so tests can write vertices and
// indices and read back what Merge or Duplicate made of them.
class ObjectTest : public ovrin::test::SceneFixture {
 protected:
  TestDisplaySystem system;

  void SetUp() override {
    SceneFixture::SetUp();
    Class* device =
        StoreDriver<ovrin::test::deviceDriver>::Register(module, "StoringDisplayDriver");
    // This default is a global and outlives the test, which is why TearDown sets it back to null.
    ovrin::gfx::defaultDisplayDriver =
        StoreDriver<ovrin::test::softwareDriver>::Register(module, "SoftwareStoringDriver");
    system.Serve(device);
    // The store is shared by all tests. A fresh state keeps a switch such as failAllocateMesh from
    // leaking out of an earlier test that stopped halfway.
    store = ovrin::test::StoreState{};
  }

  void TearDown() override {
    SceneFixture::TearDown();
    ovrin::gfx::defaultDisplayDriver = nullptr;
  }

  // A mesh of one triangle at the given corners, in one group of `material`.
  Mesh* GiveTriangle(Object* object, Vector3Df a, Vector3Df b, Vector3Df c,
                     Material* material = nullptr) {
    // The object gets its mesh first, then the arrays are allocated, filled and unlocked, the
    // group before the mesh. Only positions are requested, so a test that needs normals has to
    // have them computed.
    Mesh* mesh = object->InitializeMesh(system.Get());
    MeshFeatures features{};
    features.vertices = 1;
    EXPECT_TRUE(mesh->Allocate(features, 3, system.Get()));
    mesh->vertices[0] = a;
    mesh->vertices[1] = b;
    mesh->vertices[2] = c;
    PrimitiveGroupType type{};
    type.primitiveType = triangles;
    PrimitiveGroup* group = mesh->AddPrimitiveGroup(type, 3);
    // The type leaves indices32bit at zero, so the list holds 16-bit values and can be written
    // without a cast.
    for (int i = 0; i < 3; i++) group->indices[i] = static_cast<ovrin::uint16>(i);
    // Null is a valid choice here: it leaves the group without a material, and the object's own
    // material can then apply.
    group->material = material;
    mesh->UnlockPrimitiveGroup(group);
    mesh->Unlock(MeshFeatures{});
    return mesh;
  }

  // A mesh of `count` vertices with one triangle over its first two and last.
  void GiveVertices(Object* object, int count, bool indices32bit) {
    // The vertices are never written, since the callers look at counts and indices and not at
    // positions. The function returns void because the ASSERT macros leave it with a plain return.
    Mesh* mesh = object->InitializeMesh(system.Get());
    MeshFeatures features{};
    features.vertices = 1;
    ASSERT_TRUE(mesh->Allocate(features, count, system.Get()));
    PrimitiveGroupType type{};
    type.primitiveType = triangles;
    type.indices32bit = indices32bit;
    PrimitiveGroup* group = mesh->AddPrimitiveGroup(type, 3);
    ASSERT_NE(group, nullptr);
    // The last corner is the highest vertex number, so the index list reaches the very end of the
    // mesh. With 32768 vertices the corners are 0, 1 and 32767.
    const ovrin::uint corners[3] = {0, 1, static_cast<ovrin::uint>(count - 1)};
    for (int i = 0; i < 3; i++) {
      // The indices pointer is typed for 16 bits whatever the group holds, so a 32-bit list must
      // be written, and later read, through a cast.
      if (indices32bit)
        reinterpret_cast<ovrin::uint*>(group->indices)[i] = corners[i];
      else
        group->indices[i] = static_cast<ovrin::uint16>(corners[i]);
    }
    mesh->UnlockPrimitiveGroup(group);
    mesh->Unlock(MeshFeatures{});
  }
};

// Children are added as d, b, unnamed, c and must come out as unnamed, b, c, d. The unnamed child
// sorts first, so a search that gave up on a null name would never reach the others.
TEST_F(ObjectTest, ChildrenKeepNameOrderAndUnnamedOnesNeverStopTheSearch) {
  Object* root = MakeObject("root");
  MakeChild(root, "d");
  MakeChild(root, "b");
  MakeChild(root, nullptr);
  MakeChild(root, "c");
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"(none)", "b", "c", "d"}));
  for (Object* child = root->FirstChild(); child; child = child->next) {
    EXPECT_EQ(child->parent, root);
    // A newly attached child is marked as needing its matrix worked out. UpdateTransform clears
    // the mark.
    EXPECT_TRUE(child->flags.transform);
  }
  // In the sorted chain "c" is third, behind the unnamed child and "b".
  EXPECT_EQ(root->Find("c"), root->FirstChild()->next->next);
  // The search starts with the object it is called on, so an object finds itself by name.
  EXPECT_EQ(root->Find("root"), root);
  EXPECT_EQ(root->Find("e"), nullptr);
  EXPECT_EQ(root->Find(nullptr), nullptr);
}

TEST_F(ObjectTest, WorldMatrixIsLocalTimesParentsUnlessRoot) {
  Object* root = MakeObject("root");
  root->transform.position = {100, 0, 0};
  Object* child = MakeChild(root, "child");
  child->transform.position = {1, 2, 3};
  child->transform.scaling = {2, 2, 2};
  Object* rooted = MakeChild(root, "rooted");
  rooted->transform.position = {1, 2, 3};
  // The root flag cuts the child off from its parent's placement although it stays in the
  // hierarchy.
  rooted->flags.root = 1;
  root->UpdateTransform();
  // Elements 12 to 14 hold the translation: 1 + 100 = 101 along x. The child's scaling of 2
  // applies to its contents and not to its own position.
  ExpectNear(Vector3D{child->matrix.array[12], child->matrix.array[13], child->matrix.array[14]},
             101, 2, 3);
  EXPECT_DOUBLE_EQ(child->matrix.array[0], 2);
  // Had the parent been applied, element 12 would be 101 instead of 1.
  for (int k = 0; k < 16; k++) EXPECT_EQ(rooted->matrix.array[k], rooted->localMatrix.array[k]);
  EXPECT_FALSE(child->flags.transform);
}

// Centre and radii are set to recognisable values first, to show that a pass which finds no mesh
// resets min and max but leaves these three as they were.
TEST_F(ObjectTest, WithoutMeshTheBoundsStayEmptyAndKeepTheirPreviousValues) {
  Object* object = MakeObject("empty");
  object->center = {1, 2, 3};
  object->radius = 7;
  object->wradius = 9;
  object->SetMinMaxRadius(true);
  EXPECT_FALSE(object->hasBounds);
  // The tolerance looks huge but is tiny beside 3.4e38.
  ExpectNear(object->min, largest, largest, largest, 1e30);
  EXPECT_EQ(object->max.x, -largest);
  ExpectNear(object->center, 1, 2, 3);
  EXPECT_EQ(object->radius, 7);
  EXPECT_EQ(object->wradius, 9);
}

TEST_F(ObjectTest, BoundsGatherChildrenThroughTheirLocalMatrices) {
  Object* root = MakeObject("root");
  Object* child = MakeChild(root, "child");
  GiveTriangle(child, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  child->transform.position = {10, 0, 0};
  // The new position has to reach the child's local matrix before the bounds are gathered, as they
  // are taken through that matrix.
  root->UpdateTransform();
  root->SetMinMaxRadius(true);
  EXPECT_TRUE(root->hasBounds);
  // The triangle spans -1 to 1 in x, so moving it by 10 gives 9 to 11. The root has no mesh, and
  // its box comes from the child alone.
  ExpectNear(root->min, 9, -1, 0);
  ExpectNear(root->max, 11, 1, 0);
  ExpectNear(root->wcenter, 10, 0, 0);
  // Half the box is 1 by 1 by 0, so the distance from centre to corner is the square root of 2.
  EXPECT_NEAR(root->wradius, std::sqrt(2.0), 1e-6);
}

TEST_F(ObjectTest, FrustumPlacementOfAFlatBox) {
  Object* box = MakeObject("box");
  box->wmin = {-1, -10, -10};
  box->wmax = {1, 10, 10};
  box->wcenter = {0, 0, 0};
  // The radius is about 14.18, far more than the half width of 1 in x. For -2.5, -1.5 and 5 the
  // plane passes within that radius, so the sphere can't settle the answer and the box must. At
  // -20 the plane lies beyond the radius.
  box->wradius = std::sqrt(1.0 + 100 + 100);
  struct Case {
    double d;
    FrustumPlacement expected;
  };
  // A plane x = -d facing +x; the other five are far away.
  const Case cases[] = {{-2.5, outside}, {-1.5, intersecting}, {5, inside}, {-20, outside}};
  for (const Case& c : cases) {
    Plane planes[6];
    // With normal +z and distance 1000, the whole box is on the inner side of these planes, and
    // planes[0] alone decides the result.
    for (Plane& plane : planes) plane = {{{0, 0, 1}}, 1000};
    planes[0] = {{{1, 0, 0}}, c.d};
    EXPECT_EQ(box->InsideFrustum(planes), c.expected) << c.d;
  }
}

TEST_F(ObjectTest, DuplicateSharesTheModelsMeshAndCopiesChildrenInNameOrder) {
  Object* model = MakeObject("model");
  Mesh* shared = GiveTriangle(model, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  MakeChild(model, "second");
  MakeChild(model, "first");
  Object* copy = MakeObject();
  copy->Duplicate(model);
  EXPECT_STREQ(copy->name, "model");
  // Equal text at different addresses: the copy has a name of its own, which it can free without
  // touching the model's.
  EXPECT_NE(copy->name, model->name);
  EXPECT_EQ(copy->mesh, shared);
  // The cleared ownMesh flag is what keeps Free on the copy from destroying a mesh the model still
  // uses.
  EXPECT_FALSE(copy->flags.ownMesh);
  EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(copy->FirstChild()->parent, copy);
  // Freeing the copy must drop its children and leave the model's mesh with its three vertices.
  copy->Free(system.Get());
  EXPECT_EQ(model->mesh, shared);
  EXPECT_EQ(shared->nVertices, 3);
  EXPECT_EQ(copy->FirstChild(), nullptr);
}

// With zero limits the yaw of 2 is taken as it is. The second turn would reach 2 + 1 = 3 and is
// held at the upper limit of 2.5, so the limits bound the resulting angle and not the step.
TEST_F(ObjectTest, RotateEulerClampsOnlyWithBothLimits) {
  Object* object = MakeObject("turning");
  const Euler none{0, 0, 0};
  object->RotateEuler({2, 0, 0}, none, none);
  Euler euler;
  euler.FromQuaternion(object->transform.orientation);
  EXPECT_NEAR(euler.yaw, 2, 1e-9);
  object->RotateEuler({1, 0, 0}, {0.1, 0, 0}, {2.5, 0, 0});
  euler.FromQuaternion(object->transform.orientation);
  EXPECT_NEAR(euler.yaw, 2.5, 1e-9);
}

// After a quarter turn the object's own +z axis points along world -x, so one unit forward ends at
// x = -1. The matrix already shows it without a call to UpdateTransform, so Move refreshes it
// itself.
TEST_F(ObjectTest, MoveGoesAlongTheObjectsOwnAxes) {
  Object* object = MakeObject("mover");
  object->transform.orientation.Yaw(pi / 2);
  object->Move({0, 0, 1});
  ExpectNear(object->transform.position, -1, 0, 0, 1e-9);
  EXPECT_NEAR(object->matrix.array[12], -1, 1e-9);
}

// The reader's Load is a plain function pointer and can't capture anything, so the names it
// receives are kept at namespace level. The test clears them before use.
std::vector<std::string> loadedNames;

// Reports success without reading a file, so a false result from Object::Load means that no reader
// was called.
bool RecordLoad(Object*, const char* fileName, ovrin::gfx::DisplaySystem*) {
  loadedNames.push_back(fileName);
  return true;
}

TEST_F(ObjectTest, LoadPicksTheReaderByLowerCasedExtension) {
  ObjectFormatBodies bodies;
  bodies.Load = RecordLoad;
  ClassRegistration reader =
      DeclareInterface(nullptr, "TestModelFormat", "ovrin::gfx3D::ObjectFormat", module);
  reader.Fill(bodies);
  // The reader is found through this property, which is stored in lower case.
  oClass_SetProperty(reader.cls, "extension", ToClassValue("3ds"));
  loadedNames.clear();
  Object* root = MakeObject("root");
  // The extension is cut from the file name and lower-cased, so "3DS" finds the "3ds" reader.
  EXPECT_TRUE(root->Load("model.3DS", nullptr, nullptr));
  // An extension passed explicitly is compared as given, so upper case finds nothing, even though
  // the file name alone would have matched.
  EXPECT_FALSE(root->Load("model.3DS", "3DS", nullptr));
  EXPECT_TRUE(root->Load("other", "3ds", nullptr));
  EXPECT_FALSE(root->Load("model.obj", nullptr, nullptr));
  EXPECT_FALSE(root->Load(nullptr, nullptr, nullptr));
  // The three failed calls left no entry, so the reader isn't reached when the extension is
  // unknown or the file name is null.
  EXPECT_EQ(loadedNames, (std::vector<std::string>{"model.3DS", "other"}));
}

TEST_F(ObjectTest, GroundPolygonAroundOrAwayFromTheFootprint) {
  Object* box = MakeObject("box");
  box->wmin = {-1, 0, -1};
  box->wmax = {1, 1, 1};
  // This polygon holds the whole footprint, so no edges cross and containment has to be noticed by
  // itself. In the crossing polygon, the edge at x = 0.5 cuts a footprint that runs from -1 to 1.
  const Pointf around[] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  const Pointf away[] = {{95, 95}, {105, 95}, {105, 105}, {95, 105}};
  const Pointf crossing[] = {{-5, -5}, {0.5f, -5}, {0.5f, 5}, {-5, 5}};
  EXPECT_TRUE(box->IntersectsGroundPolygon(4, around));
  EXPECT_FALSE(box->IntersectsGroundPolygon(4, away));
  EXPECT_TRUE(box->IntersectsGroundPolygon(4, crossing));
  EXPECT_FALSE(box->IntersectsGroundPolygon(0, around));
}

// Children are taken in name order, so a supplies vertices 0 to 2, b 3 to 5 and c 6 to 8. a and b
// share red and the same group type and end in one group, while blue needs a second.
TEST_F(ObjectTest, MergeFoldsChildrenIntoOneMeshPerMaterialAndType) {
  Material red{}, blue{};
  Object* root = MakeObject("root");
  Object* a = MakeChild(root, "a");
  Object* b = MakeChild(root, "b");
  Object* c = MakeChild(root, "c");
  GiveTriangle(a, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &red);
  GiveTriangle(b, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  b->material = &red;  // the child's material stands in for its group's
  GiveTriangle(c, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &blue);
  b->transform.position = {10, 0, 0};
  c->transform.scaling = {2, 2, 2};

  // The transforms were changed without a call to UpdateTransform, so Merge works out the
  // children's placement itself.
  ASSERT_TRUE(root->Merge(system.Get()));
  EXPECT_EQ(root->FirstChild(), nullptr);
  Mesh* merged = root->mesh;
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(root->flags.ownMesh);
  EXPECT_EQ(merged->nVertices, 9);
  // Vertex 4 is b's second corner, 1 + 10 = 11. Vertex 8 is c's third, y = 1 scaled by 2.
  ExpectNear(merged->vertices[4], 11, 0, 0);
  ExpectNear(merged->vertices[8], 0, 2, 0);
  auto* first = static_cast<PrimitiveGroup*>(merged->groups.first);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->material, &red);
  // b's indices 0, 1, 2 are shifted by the three vertices before them and become 3, 4, 5.
  EXPECT_EQ(std::vector<int>(first->indices, first->indices + first->nIndices),
            (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->material, &blue);
  EXPECT_EQ(first->next->indices[0], 6);
  EXPECT_EQ(first->next->next, nullptr);
}

// A face split out for sorting must stay on its vertices after the merge:
// its middle and plane move with the child's placement.
TEST_F(ObjectTest, MergedSinglePrimitivesMoveTheirMiddleAndPlane) {
  Object* root = MakeObject("root");
  Object* child = MakeChild(root, "child");
  Mesh* mesh = GiveTriangle(child, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  Material glass{};
  glass.flags.translucent = 1;
  child->material = &glass;
  // The face is split out while the child is still at the origin, so its stored middle and plane
  // are out of date once the child moves.
  mesh->ApplyTranslucency(child);
  ASSERT_EQ(mesh->nPrimitives, 1);
  child->transform.position = {0, 0, 5};

  ASSERT_TRUE(root->Merge(system.Get()));
  Mesh* merged = root->mesh;
  ASSERT_EQ(merged->nPrimitives, 1);
  const PrimitiveSingle& face = merged->primitives[0];
  Plane expected;
  // The corners are taken in reverse order to give the expected plane the same facing as the
  // stored one. Both the normal and the sign of d depend on that order.
  expected.FromPointsf(merged->vertices[2], merged->vertices[1], merged->vertices[0]);
  ExpectNear(face.plane.normal, expected.a, expected.b, expected.c, 1e-6);
  EXPECT_NEAR(face.plane.d, expected.d, 1e-6);
  // The triangle lies at z = 1 and the child moves it by 5, so the plane is 6 from the origin. The
  // middle is the mean of the corners: 1/3, 1/3, 6.
  EXPECT_NEAR(std::fabs(face.plane.d), 6, 1e-6);
  ExpectNear(face.middle, 1 / 3.0, 1 / 3.0, 6, 1e-6);
  // A face that took its material from the child must carry it itself after the merge, as the
  // child is gone.
  EXPECT_EQ(face.material, &glass);
  EXPECT_TRUE(root->flags.translucent);
}

// Faces split under an object's material keep no material of their own;
// normals are still computed for them, without a material to ask.
TEST_F(ObjectTest, FacesSplitUnderAnObjectMaterialStillGetNormals) {
  Object* pane = MakeObject("pane");
  Mesh* mesh = GiveTriangle(pane, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  Material glass{};
  glass.flags.translucent = 1;
  glass.flags.doubleSided = 1;
  pane->material = &glass;
  ASSERT_TRUE(mesh->ApplyTranslucency(pane));
  ASSERT_EQ(mesh->nPrimitives, 1);
  // The null pointer is the case under test: ComputeNormals has to cope with it when it visits the
  // split faces.
  EXPECT_EQ(mesh->primitives[0].material, nullptr);
  mesh->ComputeNormals();
  for (int i = 0; i < 3; i++) ExpectNear(mesh->normals[i], 0, 0, 1);
}

// The root has a mesh of its own here, so a failed allocation could lose or overwrite it. Pointer,
// ownership flag, vertex count and a vertex are all checked, to show that the old mesh is
// untouched and the child still attached.
TEST_F(ObjectTest, FailedMergeKeepsTheOldMeshAndTheChildren) {
  Object* root = MakeObject("root");
  Mesh* old = GiveTriangle(root, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  Object* child = MakeChild(root, "child");
  GiveTriangle(child, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  store.failAllocateMesh = true;
  EXPECT_FALSE(root->Merge(system.Get()));
  store.failAllocateMesh = false;
  EXPECT_EQ(root->mesh, old);
  EXPECT_TRUE(root->flags.ownMesh);
  EXPECT_EQ(old->nVertices, 3);
  ExpectNear(old->vertices[1], 1, 0, 0);
  EXPECT_EQ(root->FirstChild(), child);
}

// 16-bit indices reach 65536 vertices and no further: a merge past that is
// refused before anything changes, unless every index list is 32-bit.
TEST_F(ObjectTest, MergePastSixteenBitIndicesIsRefused) {
  // Two halves of 32768 give 65536 vertices with highest index 65535, which just fits 16 bits. One
  // vertex more needs index 65536 and is refused. The 80000 vertices of the last case pass through
  // their 32-bit lists.
  const struct {
    int first, second;
    bool indices32bit, merges;
  } cases[] = {{32768, 32768, false, true},
               {32768, 32769, false, false},
               {40000, 40000, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " + " << c.second
                                    << (c.indices32bit ? " 32-bit" : " 16-bit"));
    Object* root = MakeObject("root");
    Object* a = MakeChild(root, "a");
    Object* b = MakeChild(root, "b");
    GiveVertices(a, c.first, c.indices32bit);
    GiveVertices(b, c.second, c.indices32bit);
    EXPECT_EQ(root->Merge(system.Get()), c.merges);
    if (!c.merges) {
      EXPECT_EQ(root->mesh, nullptr);
      EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b"}));
      EXPECT_EQ(b->mesh->nVertices, c.second);
      continue;
    }
    ASSERT_NE(root->mesh, nullptr);
    EXPECT_EQ(root->mesh->nVertices, c.first + c.second);
    auto* group = static_cast<PrimitiveGroup*>(root->mesh->groups.first);
    ASSERT_NE(group, nullptr);
    // Neither group has a material and both have the same type, so they join into one list of 3 +
    // 3 indices.
    ASSERT_EQ(group->nIndices, 6);
    const ovrin::uint last = c.indices32bit ? reinterpret_cast<ovrin::uint*>(group->indices)[5]
                                            : group->indices[5];
    // The last index is b's highest vertex moved up by a's count: 32767 + 32768 = 65535 in the
    // first case, and 79999 in the last.
    EXPECT_EQ(last, static_cast<ovrin::uint>(c.first + c.second - 1));
  }
}

TEST_F(ObjectTest, FreeReleasesChildrenNobodyHoldsAndOnlyDetachesHeldOnes) {
  Object* root = MakeObject("root");
  Object* held = MakeChild(root, "held");
  // The extra reference keeps this child alive through the root's Free, which is why its parent
  // pointer can still be read afterwards.
  Hold(held);
  MakeChild(root, "loose");
  const ovrin::uint before = BlocksInUse();
  root->Free(nullptr);
  EXPECT_EQ(root->FirstChild(), nullptr);
  EXPECT_EQ(root->name, nullptr);
  EXPECT_EQ(held->parent, nullptr);
  // The count must fall because the loose child has no other holder and goes away with its
  // parent's hold on it.
  EXPECT_LT(BlocksInUse(), before);
}

}  // namespace
