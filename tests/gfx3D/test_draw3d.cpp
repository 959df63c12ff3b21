// Drawing object hierarchies through a display: the driver operations a pass
// issues, culling, the material chain and its cache, and the translucency
// queue drawn back to front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/runtimeFiles.h"
#include "gfx3D/Display3D.h"
#include "tests/support/scene_display_fixture.h"

using namespace ovrin::gfx;
using namespace ovrin::gfx3D;
using ovrin::test::QuadMesh;
using ovrin::test::recording;

namespace {

using Names = std::vector<std::string>;

class Draw3DTest : public ovrin::test::SceneDisplayFixture {};

// The index counts calls since the recording was last cleared and is not range checked here. An
// extra driver call earlier in a pass shifts every index after it.
const void* PointerOf(int call, int k) { return recording.calls[call].pointers[k]; }

TEST_F(Draw3DTest, TwoOpaqueObjectsAndOneTranslucentOne) {
  Material red{}, blue{}, glass{};
  glass.flags.translucent = 1;
  // Group and Singles lead down different paths: a grouped quad is one DrawPrimitives with the
  // object's material, while single faces carry their own material and are drawn one by one, two
  // triangles per quad.
  QuadMesh a, b, c;
  a.AddQuad(-20, 0, 100, 5);
  a.Group();
  b.AddQuad(20, 0, 100, 5);
  b.Group();
  c.AddQuad(0, 0, 60, 5);
  c.Singles(&glass);
  Object* root = MakeRoot();
  Object* objectA = MeshChild(root, "a", a, &red);
  MeshChild(root, "b", b, &blue);
  Object* objectC = MeshChild(root, "c", c);
  objectC->flags.translucent = 1;
  Place(root);
  Light light{};

  SetCamera(display, nullptr, camera);
  SetLight(display, 0, &light);
  EXPECT_TRUE(DrawObject(display, root));
  // The null camera ends the pass. This call issues everything from index 19 on; DrawObject has
  // only put c's faces in the queue by then.
  SetCamera(display, nullptr, nullptr);

  const Names perOpaque = {"PushMatrix", "SetTransform", "SelectMesh", "ApplyMaterial",
                           "DrawPrimitives", "SelectMesh", "PopMatrix"};
  Names expected = {"SetCamera", "SetLight"};
  // The second object needs its own ApplyMaterial because blue is a different material from red;
  // with a shared one the call would be missing.
  for (int k = 0; k < 2; k++) expected.insert(expected.end(), perOpaque.begin(), perOpaque.end());
  // The translucent object: its faces are only queued.
  expected.insert(expected.end(), {"PushMatrix", "SetTransform", "PopMatrix"});
  // The end of the pass flushes the queue, then lets go of the mesh.
  expected.insert(expected.end(),
                  {"SetRenderState", "SetRenderState", "PushMatrix", "PopMatrix", "PushMatrix",
                   "SetTransform", "SelectMesh", "ApplyMaterial", "DrawPrimitives",
                   "DrawPrimitives", "PopMatrix", "SetRenderState", "SelectMesh", "SetCamera"});
  // For the indices used below: 0–1 set the camera and light, 2–8 are object a, 9–15 object b,
  // 16–18 object c while its faces are queued, and 19–32 the end of the pass.
  EXPECT_EQ(Trace(), expected);

  // What the calls carried, where it is told by the Part's example.
  EXPECT_EQ(PointerOf(0, 0), nullptr);  // surface
  EXPECT_EQ(PointerOf(0, 1), camera);
  EXPECT_EQ(recording.calls[3].pointers[0], &objectA->matrix);
  EXPECT_EQ(recording.calls[3].values, (std::vector<long long>{0, 1}));  // world space, camera
  EXPECT_EQ(PointerOf(5, 0), &red);
  EXPECT_EQ(PointerOf(5, 1), &a.mesh);
  // DrawPrimitives receives the address of the type member inside the group, not of the group
  // itself.
  EXPECT_EQ(PointerOf(6, 0), &reinterpret_cast<PrimitiveGroup*>(a.mesh.groups.first)->type);
  EXPECT_EQ(recording.calls[8].values, (std::vector<long long>{1}));  // PopMatrix(true)
  EXPECT_EQ(PointerOf(12, 0), &blue);
  EXPECT_EQ(recording.calls[19].values, (std::vector<long long>{blend, 1}));
  // Depth writing is turned off while the queue is drawn, after blending is turned on; at the end
  // the trace shows a single state call, which switches blending off.
  EXPECT_EQ(recording.calls[20].values, (std::vector<long long>{depthWrite, 0}));
  EXPECT_EQ(recording.calls[22].values, (std::vector<long long>{0}));  // PopMatrix(false)
  EXPECT_EQ(PointerOf(24, 0), &objectC->matrix);
  EXPECT_EQ(PointerOf(26, 0), &glass);
  EXPECT_EQ(recording.calls[30].values, (std::vector<long long>{blend, 0}));
  EXPECT_EQ(PointerOf(31, 0), nullptr);  // SelectMesh(null)
  EXPECT_EQ(PointerOf(32, 1), nullptr);  // SetCamera(null)
}

TEST_F(Draw3DTest, AnObjectOutsideTheFrustumSkipsItsWholeSubtree) {
  QuadMesh behind, ahead;
  behind.AddQuad(0, 0, -100, 5);
  behind.Group();
  ahead.AddQuad(0, 0, 100, 1);
  ahead.Group();
  Object* root = MakeRoot();
  Object* culled = MeshChild(root, "culled", behind);
  Object* inner = MeshChild(culled, "inner", ahead);
  inner->flags.root = 1;  // would be in view, placed on its own
  Place(root);
  // The bounds are written after Place so that these values are the ones DrawObject tests. The
  // sphere of radius 8 around z = −100 lies wholly behind the near plane.
  culled->hasBounds = true;
  culled->wmin = {-5, -5, -105};
  culled->wmax = {5, 5, -95};
  culled->wcenter = {0, 0, -100};
  culled->wradius = 8;

  SetCamera(display, nullptr, camera);
  // Clearing after SetCamera leaves only what DrawObject issues. The empty trace covers inner too:
  // its quad at z = 100 is in view, but a rejected parent stops the walk before its children.
  recording.Clear();
  EXPECT_FALSE(DrawObject(display, culled));
  EXPECT_EQ(Trace(), Names{});

  // With the picking planes selected, the same object is no longer rejected and its child is
  // reached again: one group each makes two draws.
  SetDisplay3DPickingPlanes(display, true);
  EXPECT_TRUE(DrawObject(display, culled));
  int drawn = 0;
  for (const auto& call : recording.calls) drawn += call.operation == "DrawPrimitives";
  EXPECT_EQ(drawn, 2);
}

TEST_F(Draw3DTest, MaterialsAreAppliedOnlyWhenTheyChange) {
  Material shared{};
  QuadMesh first, second;
  first.AddQuad(-10, 0, 100, 1);
  first.Group();
  second.AddQuad(10, 0, 100, 1);
  second.Group();
  Object* root = MakeRoot();
  MeshChild(root, "first", first, &shared);
  MeshChild(root, "second", second, &shared);
  Place(root);
  auto countOf = [](const char* operation) {
    int count = 0;
    for (const auto& call : recording.calls) count += call.operation == operation;
    return count;
  };
  SetCamera(display, nullptr, camera);
  DrawObject(display, root);
  // The material is compared across objects, not just within one mesh, so the second child reuses
  // what the first applied.
  EXPECT_EQ(countOf("ApplyMaterial"), 1);
  EXPECT_EQ(countOf("SelectMesh"), 4);  // twice per object, with or without single faces
  // Ending the pass drops the remembered material. The second pass has to apply it once more,
  // since a count of 0 would mean it relied on driver state left from the earlier pass.
  SetCamera(display, nullptr, nullptr);
  recording.Clear();
  SetCamera(display, nullptr, camera);
  DrawObject(display, root);
  EXPECT_EQ(countOf("ApplyMaterial"), 1);
}

TEST_F(Draw3DTest, AGroupWithoutAnyMaterialGetsTheDefault) {
  // defaultMaterial is created here, so the call must come before drawing. The assertion stops the
  // test on null, as comparing two null pointers further down would prove nothing.
  CreateModuleInstances_Display();
  ASSERT_NE(defaultMaterial, nullptr);
  QuadMesh bare;
  bare.AddQuad(0, 0, 100, 1);
  bare.Group();
  Object* root = MakeRoot();
  MeshChild(root, "child", bare);
  Place(root);
  SetCamera(display, nullptr, camera);
  DrawObject(display, root);
  // Index 4 follows SetCamera, PushMatrix, SetTransform and SelectMesh.
  ASSERT_EQ(Trace()[4], "ApplyMaterial");
  EXPECT_EQ(PointerOf(4, 0), defaultMaterial);
}

TEST_F(Draw3DTest, TranslucentFacesAreDrawnBackToFront) {
  Material glass{};
  glass.flags.translucent = 1;
  QuadMesh faces;
  // The quads are added at depths 10, 30 and 20, so neither the order of adding nor its reverse
  // gives the expected result.
  faces.AddQuad(-10, 0, 10, 1);
  faces.AddQuad(0, 0, 30, 1);
  faces.AddQuad(10, 0, 20, 1);
  faces.Singles(&glass);
  Object* root = MakeRoot();
  Object* object = MeshChild(root, "glass", faces);
  object->flags.translucent = 1;
  Place(root);
  camera->zMin = 1;
  // Setup has to run again after zMin changes, because the clipping planes are computed there and
  // not when the field is written.
  camera->Setup(400, 300, nullptr);
  SetCamera(display, nullptr, camera);
  DrawObject(display, root);
  recording.Clear();
  DrawTranslucency(display);
  std::vector<float> depths;
  for (const auto& call : recording.calls)
    if (call.operation == "DrawPrimitives") {
      // For a queued face the first pointer is the PrimitiveSingle itself, unlike the group case,
      // so its middle can be read back. Each quad's two triangles share one depth, hence the
      // pairs.
      auto* face = static_cast<const PrimitiveSingle*>(call.pointers[0]);
      depths.push_back(face->middle.z);
    }
  EXPECT_EQ(depths, (std::vector<float>{30, 30, 20, 20, 10, 10}));
  // Drawing the queue also empties it. Without the reset the next pass would draw these faces
  // again.
  EXPECT_EQ(display->display3D->nTriangles, 0);

  recording.Clear();
  DrawTranslucency(display);  // an empty queue issues nothing
  EXPECT_EQ(Trace(), Names{});
}

TEST_F(Draw3DTest, LightsAreNumberedDepthFirstUpToEight) {
  Object* root = MakeRoot();
  std::vector<Object*> lamps;
  for (char name = 'a'; name <= 'j'; name++) {
    char text[2] = {name, 0};
    Object* lamp = ovrin::gfx3D::NewObject();
    root->AddName(lamp, text);
    lamp->flags.light = 1;
    lamps.push_back(lamp);
  }
  // A lamp that is off takes no number: a gets 0, c gets 1, and so on up to i with 7. That leaves
  // j as the ninth lit lamp, and it is dropped.
  lamps[1]->light.flags.off = 1;
  SetLights(display, root);
  std::vector<std::pair<long long, const void*>> numbered;
  // The operation name is not checked: SetLights may issue nothing but light calls, or the count
  // of 8 fails.
  for (const auto& call : recording.calls) numbered.push_back({call.values[0], call.pointers[0]});
  ASSERT_EQ(numbered.size(), 8u);
  EXPECT_EQ(numbered[0].second, &lamps[0]->light);
  EXPECT_EQ(numbered[1].second, &lamps[2]->light);
  EXPECT_EQ(numbered[7].first, 7);
  EXPECT_EQ(numbered[7].second, &lamps[8]->light);
}

TEST_F(Draw3DTest, WithoutA3DRecordNothingIsDrawn) {
  QuadMesh quad;
  quad.AddQuad(0, 0, 100, 1);
  quad.Group();
  Object* root = MakeRoot();
  MeshChild(root, "quad", quad);
  Place(root);
  // Unlike the other tests that draw, no SetCamera comes first, so the display has no 3D record
  // yet. Each of the three calls has to return quietly.
  EXPECT_FALSE(DrawObject(display, root));
  DrawTranslucency(display);
  SelectMesh(display, &quad.mesh);
  EXPECT_EQ(Trace(), Names{});
}

}  // namespace
