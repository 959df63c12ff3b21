// Picking by a pixel rectangle: hit records nearest first with their tags,
// the nearest crossing of the ray through the rectangle's centre, and a
// selection pass that never reaches the driver.
#include <gtest/gtest.h>

#include <vector>

#include "gfx3D/Display3D.h"
#include "sys/List.h"
#include "tests/support/scene_display_fixture.h"

using namespace ovrin::gfx;
using namespace ovrin::gfx3D;
using ovrin::test::ExpectNear;
using ovrin::test::QuadMesh;
using ovrin::test::recording;

namespace {

// The largest finite float, held as a double because the points compared are in double precision.
constexpr double largest = 3.4028234663852886e38;

// A copy of one hit record. The records belong to the list and are gone once it is freed, so the
// tags are copied out; the pointers in them still refer to the test's own variables.
struct Hit {
  std::vector<void*> tags;
  double z;
};

class PickingTest : public ovrin::test::SceneDisplayFixture {
 protected:
  // One pick of the rectangle over the hierarchy; the hits nearest first.
  std::vector<Hit> Pick(Object* root, int x, int y, int w = 1, int h = 1) {
    // Selection is switched on before the camera is set and the hierarchy drawn, so the ordinary
    // drawing path collects hits instead of rendering. The results are fetched before
    // StopSelection ends the pass.
    StartSelection(display, x, y, w, h);
    CollectHits(display);
    SetCamera(display, nullptr, camera);
    DrawObject(display, root);
    SetCamera(display, nullptr, nullptr);
    ovrin::sys::List list{};
    const int count = GetHits(display, &list);
    StopSelection(display);
    std::vector<Hit> hits;
    for (auto* record = static_cast<HitRecord*>(list.first); record; record = record->next)
      hits.push_back({std::vector<void*>(record->tags, record->tags + record->numTags),
                      record->center.z});
    // The returned count must agree with the length of the list, since callers may rely on either.
    EXPECT_EQ(count, static_cast<int>(hits.size()));
    list.Free(nullptr);
    return hits;
  }

  // A small quad at depth 50 in front of a large one at depth 100.
  Object* NearAndFar(QuadMesh& nearQuad, QuadMesh& farQuad) {
    nearQuad.AddQuad(0, 0, 50, 5);
    nearQuad.Group();
    farQuad.AddQuad(0, 0, 100, 20);
    farQuad.Group();
    Object* root = MakeRoot();
    // Children are kept in name order, so "a far" comes before "b near". Nearest-first results
    // therefore can't come from the order of drawing and must be due to sorting by depth.
    MeshChild(root, "a far", farQuad);
    MeshChild(root, "b near", nearQuad);
    return root;
  }

  // The nearest crossing of the ray through the pixel, in view space.
  bool Intersect(Object* root, int x, int y, Vector3D& point) {
    StartSelection(display, x, y, 1, 1);
    // This replaces CollectHits: the same pass then keeps one nearest crossing instead of a list
    // of records.
    IntersectPolygons(display);
    SetCamera(display, nullptr, camera);
    DrawObject(display, root);
    SetCamera(display, nullptr, nullptr);
    // The point is written on a miss as well, so callers must go by the returned flag.
    const bool found = GetIntersect(display, &point);
    StopSelection(display);
    return found;
  }
};

TEST_F(PickingTest, TheRectangleReportsWhatLiesUnderItAndNeverReachesTheDriver) {
  QuadMesh quad;
  quad.AddQuad(0, 0, 100, 5);
  quad.Group();
  Object* root = MakeRoot();
  MeshChild(root, "quad", quad);
  Place(root);
  EXPECT_EQ(Pick(root, 200, 150).size(), 1u);
  EXPECT_EQ(Pick(root, 20, 20).size(), 0u);
  // Both picks, the one that hits and the one that misses, must leave the driver's trace empty.
  EXPECT_EQ(Trace(), std::vector<std::string>{});
}

TEST_F(PickingTest, ObjectsBehindEachOtherComeNearestFirst) {
  QuadMesh nearQuad, farQuad;
  Object* root = NearAndFar(nearQuad, farQuad);
  Place(root);
  const std::vector<Hit> hits = Pick(root, 200, 150);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_DOUBLE_EQ(hits[0].z, 50);
  EXPECT_DOUBLE_EQ(hits[1].z, 100);
}

// The group and the leaf have tags and the object between them has none. It adds no entry, so the
// hit carries two tags, outermost first.
TEST_F(PickingTest, HitsCarryTheTagsOfTheTaggedObjectsAbove) {
  QuadMesh quad;
  quad.AddQuad(0, 0, 100, 5);
  quad.Group();
  int t1 = 1, t2 = 2;
  Object* root = MakeRoot();
  Object* group = ovrin::gfx3D::NewObject();
  root->AddName(group, "group");
  group->tag = &t1;
  Object* middle = ovrin::gfx3D::NewObject();
  group->AddName(middle, "untagged");
  Object* leaf = MeshChild(middle, "leaf", quad);
  leaf->tag = &t2;
  Place(root);
  const std::vector<Hit> hits = Pick(root, 200, 150);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].tags, (std::vector<void*>{&t1, &t2}));
}

TEST_F(PickingTest, BoundsWhollyInsideThePickFrustumHitWithoutLookingAtFaces) {
  QuadMesh faceless;
  faceless.AddQuad(0, 0, 100, 10);
  // Bind is used instead of Group so that the mesh has vertices and bounds but no faces until the
  // empty group is added.
  faceless.Bind();
  PrimitiveGroupType type{};
  type.primitiveType = triangles;
  faceless.mesh.AddPrimitiveGroup(type, 0);  // no face to test
  Object* root = MakeRoot();
  MeshChild(root, "faceless", faceless);
  Place(root);
  // A rectangle of 300 by 300 holds the bounds completely and reports the object without testing
  // faces. At one pixel the same object gives no hit.
  EXPECT_EQ(Pick(root, 200, 150, 300, 300).size(), 1u);
  EXPECT_EQ(Pick(root, 200, 150, 1, 1).size(), 0u);  // crossing the frustum: faces decide
}

TEST_F(PickingTest, AnIntersectionPassWithoutHitsLeavesTheLargestFloat) {
  QuadMesh quad;
  quad.AddQuad(0, 0, 100, 5);
  quad.Group();
  Object* root = MakeRoot();
  MeshChild(root, "quad", quad);
  Place(root);
  Vector3D point{};
  EXPECT_FALSE(Intersect(root, 20, 20, point));
  ExpectNear(point, largest, largest, largest, 1e25);
}

// Two faces of one mesh under the pixel, in either order: the crossing nearer
// along the ray is the one reported.
TEST_F(PickingTest, TheNearerFaceWinsWhicheverComesFirst) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    QuadMesh pair;
    pair.AddQuad(0, 0, nearFirst ? 40 : 90, 30);
    pair.AddQuad(0, 0, nearFirst ? 90 : 40, 30);
    pair.Group();
    Object* root = MakeRoot();
    MeshChild(root, "pair", pair);
    Place(root);
    Vector3D point{};
    ASSERT_TRUE(Intersect(root, 230, 180, point));
    // The pixel is 30 to the right of and 30 below the centre, which at depth 40 comes to 8 and 8.
    // The face at depth 90 would give 18, 18, 90.
    ExpectNear(point, 8, 8, 40, 1e-6);
    // The root outlives this turn of the loop but the mesh does not, so the children that refer to
    // it are released first.
    root->Free(nullptr);
  }
}

TEST_F(PickingTest, IntersectionOfTheNearestObject) {
  QuadMesh nearQuad, farQuad;
  Object* root = NearAndFar(nearQuad, farQuad);
  // The quad is moved by 1 but still covers the centre. A point left in the object's own space
  // would have x = -1, so the expected 0 shows that the result is in view space.
  root->Find("b near")->transform.position = {1, 0, 0};
  Place(root);
  Vector3D point{};
  ASSERT_TRUE(Intersect(root, 200, 150, point));
  ExpectNear(point, 0, 0, 50, 1e-6);
}

// A strip drawn from a vertex range tests the same triangles as the strip
// indexed with the same vertex numbers.
TEST_F(PickingTest, ARangeStripAndAnIndexedStripMeetTheRayAlike) {
  std::vector<Vector3D> crossings;
  for (bool range : {true, false}) {
    SCOPED_TRACE(range);
    QuadMesh strip;
    // One hundred unused vertices come first, all at one point far from the strip. If the start of
    // the range were ignored, these would be tested and the ray would hit nothing.
    for (int i = 0; i < 100; i++) strip.vertices.push_back({0, 0, -1000});
    // The strip slants from depth 100 on the left to 120 on the right, and the ray meets its
    // second triangle at a depth of about 117.9. A wrong choice of corners would therefore show up
    // in the result.
    for (Vector3Df corner : {Vector3Df{-30, -30, 100}, Vector3Df{-30, 30, 100},
                             Vector3Df{30, -30, 120}, Vector3Df{30, 30, 120}})
      strip.vertices.push_back(corner);
    strip.Bind();
    PrimitiveGroupType type{};
    type.primitiveType = triStrip;
    type.vertexRange = range;
    PrimitiveGroup* group = strip.mesh.AddPrimitiveGroup(type, 4);
    if (range) {
      // A range group names its vertices by start and count and needs no index list. The other
      // branch lists the same numbers, 100 to 103.
      group->first = 100;
      group->nVertices = 4;
    } else {
      for (ovrin::uint16 i = 100; i < 104; i++) strip.indices.push_back(i);
      // The pointer is taken after the last push_back, since growing the vector can move its
      // storage.
      group->indices = strip.indices.data();
    }
    Object* root = MakeRoot();
    MeshChild(root, "strip", strip);
    Place(root);
    Vector3D point{};
    ASSERT_TRUE(Intersect(root, 230, 180, point));
    crossings.push_back(point);
    root->Free(nullptr);
  }
  ExpectNear(crossings[0], crossings[1].x, crossings[1].y, crossings[1].z, 1e-9);
  // Agreement alone could hide an error common to both forms, so the depth must also lie beyond
  // the strip's near edge at 100.
  EXPECT_GT(crossings[0].z, 100);
}

TEST_F(PickingTest, ATagStackDeeperThan64KeepsTheFirst64) {
  QuadMesh quad;
  quad.AddQuad(0, 0, 100, 5);
  quad.Group();
  // The vector has its full size from the start, so the addresses used as tags stay valid.
  std::vector<int> tags(70);
  Object* root = MakeRoot();
  Object* parent = root;
  for (int& tag : tags) {
    Object* level = ovrin::gfx3D::NewObject();
    parent->AddName(level, "level");
    level->tag = &tag;
    parent = level;
  }
  MeshChild(parent, "leaf", quad);
  Place(root);
  const std::vector<Hit> hits = Pick(root, 200, 150);
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].tags.size(), 64u);
  // The 64 kept are the outermost levels in order. The six innermost tags are dropped, and the
  // object is still reported as a hit.
  for (int k = 0; k < 64; k++) EXPECT_EQ(hits[0].tags[k], &tags[k]);
}

}  // namespace
