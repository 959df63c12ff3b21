// The 3DS reader: a file written by a real 3DS exporter, small hand-built
// files for the smoothing split, materials, lights, cameras and the
// keyframer, and damaged files that must load what they can or fail
// cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Object.h"
#include "gfx3D/models/Object3DSFormat.h"
#include "sys/File.h"
#include "tests/support/chunk_file.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/storing_driver.h"
#include "tests/support/temp_folder.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;
using ovrin::test::ChunkFile;
using ovrin::test::ExpectNear;
using ovrin::test::StoreDriver;
using ovrin::test::TempFolder;
using ovrin::test::TestDisplaySystem;

namespace {

constexpr double pi = 3.141592653589793;

std::vector<int> IndicesOf(const PrimitiveGroup* group) {
  return std::vector<int>(group->indices, group->indices + group->nIndices);
}

// The object must have a mesh. The result is null when no face made it into a group.
PrimitiveGroup* FirstGroup(const Object* object) {
  return static_cast<PrimitiveGroup*>(object->mesh->groups.first);
}

// Each test writes a small 3DS file, loads it under root and looks at the objects, materials and
// meshes that come out. Materials and meshes are also listed in the display system, so a test that
// loads several files frees root, and where needed the materials, in between.
class ThreeDSTest : public ovrin::test::RuntimeFixture {
 protected:
  TestDisplaySystem system;
  TempFolder folder{"ovrin-3ds"};
  // Every load goes into this object; TearDown drops the fixture's reference to it.
  Object* root = nullptr;
  // Numbers the written files, so that two loads in one test never share a path.
  int files = 0;

  void SetUp() override {
    RuntimeFixture::SetUp();
    // In the module's order, the reader before the class it derives from.
    RegisterModule_Object3DSFormat(module);
    RegisterModule_Camera(module);
    RegisterModule_Object(module);
    RegisterModule_Mesh(module);
    RegisterModule_Display(module);
    RegisterModule_File(module);
    // The storing driver becomes the default device and serves the display system, so loading
    // needs no real graphics device.
    Class* device =
        StoreDriver<ovrin::test::deviceDriver>::Register(module, "StoringDisplayDriver");
    ovrin::gfx::defaultDisplayDriver = device;
    system.Serve(device);
    // The store is global, so it is reset to keep out what an earlier test left.
    ovrin::test::store = ovrin::test::StoreState{};
    root = NewObject();
    oInstance_IncRef(root);
  }

  void TearDown() override {
    // The objects point to the system's materials and meshes, so root goes first and the lists are
    // cleared after it.
    oInstance_DecRef(root);
    system.Get()->ClearMaterials();
    system.Get()->ClearMeshes();
    // The driver class was registered in this test's module, so the global pointer must not
    // outlive it.
    ovrin::gfx::defaultDisplayDriver = nullptr;
    RuntimeFixture::TearDown();
  }

  std::string Write(const ChunkFile& file) {
    const std::string path = folder / ("model" + std::to_string(files++) + ".3ds");
    ovrin::test::WriteFileBytes(path, file.bytes());
    return path;
  }

  // The file must have all its chunks closed. Returns what the reader returns.
  bool Load(const ChunkFile& file) {
    return root->Load(Write(file).c_str(), nullptr, system.Get());
  }

  // main › editor, opened; the caller adds editor chunks and calls Close.
  static ChunkFile Scene() {
    ChunkFile file;
    // Both chunks stay open on return. Keyframer tests close only the inner one and put 0xB000
    // beside it.
    file.Begin(0x4D4D).Begin(0x3D3D);
    return file;
  }
  // Ends the editor and main chunks, and returns the file so that the call can stand inside Load.
  static ChunkFile& Close(ChunkFile& file) { return file.End().End(); }

  // A named cube whose twelve faces carry the given smoothing bits.
  static void Cube(ChunkFile& file, const char* name, const std::vector<uint32_t>& smoothing) {
    // Faces leaves its chunk open because smoothing and face materials belong inside it. The three
    // Ends below close the faces, the mesh and the object. An empty smoothing list leaves that
    // chunk out altogether.
    file.Begin(0x4000).String(name).Begin(0x4100).CubeVertices().Faces(ChunkFile::CubeFaces());
    if (!smoothing.empty()) file.Smoothing(smoothing);
    file.End().End().End();
  }
};

TEST_F(ThreeDSTest, AFileOfTheRealExporterLoadsBothMaterialsAndMeshes) {
  const std::string path = OVRIN_BUILD_DIR "/tests/generated/box.3ds";
  ASSERT_TRUE(root->Load(path.c_str(), nullptr, system.Get())) << "generated box.3ds missing";
  Material* red = system.Get()->GetMaterial("red_1");
  ASSERT_NE(red, nullptr);
  EXPECT_FLOAT_EQ(red->diffuse.r, 1);
  EXPECT_FLOAT_EQ(red->diffuse.b, 0);
  int meshes = 0;
  for (Object* child = root->FirstChild(); child; child = child->next) {
    // Root's children may be other things than meshes, so only those flagged as meshes are
    // counted.
    if (!child->flags.mesh) continue;
    meshes++;
    PrimitiveGroup* group = FirstGroup(child);
    ASSERT_NE(group, nullptr) << child->name;
    // 18 indices are six triangles, all in the mesh's first group.
    EXPECT_EQ(group->nIndices, 18) << child->name;
    EXPECT_TRUE(group->material == red || group->material == system.Get()->GetMaterial("blue_2"));
    for (int index : IndicesOf(group)) EXPECT_LT(index, child->mesh->nVertices);
    ExpectNear(child->transform.scaling, 1, 1, 1);
  }
  EXPECT_EQ(meshes, 2);
  EXPECT_TRUE(root->flags.root && root->flags.keysLoaded && root->hasBounds);
  ExpectNear(root->max, 1, 1, 1, 1e-5);
}

TEST_F(ThreeDSTest, SmoothingGroupsDecideWhichCornersShareAVertex) {
  struct Case {
    uint32_t group;
    int vertices;
    bool smoothed;
  };
  // Without a smoothing group no corner is shared: 12 faces × 3 = 36 vertices. With one group for
  // all faces the cube's 8 corners stay single.
  for (const Case& c : {Case{0, 36, false}, Case{1, 8, true}}) {
    SCOPED_TRACE(c.group);
    ChunkFile file = Scene();
    Cube(file, "cube", std::vector<uint32_t>(12, c.group));
    ASSERT_TRUE(Load(Close(file)));
    Mesh* mesh = root->Find("cube")->mesh;
    EXPECT_EQ(mesh->nVertices, c.vertices);
    for (int i = 0; i < mesh->nVertices; i++) {
      const Vector3Df& n = mesh->normals[i];
      const Vector3Df& p = mesh->vertices[i];
      EXPECT_NEAR(n.GetLength(), 1, 1e-5);
      // A face's own normal lies along one axis; an averaged one leans out
      // of the corner along all three.
      const double along = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
      // The cube lies around the origin, so an averaged normal has the sign of its corner's
      // position on every axis.
      if (c.smoothed) {
        EXPECT_GT(n.x * p.x, 0);
        EXPECT_GT(n.y * p.y, 0);
        EXPECT_GT(n.z * p.z, 0);
      } else {
        EXPECT_NEAR(along, 1, 1e-5);
      }
    }
    // Empties root, so that Find in the next round cannot return this round's cube.
    root->Free(system.Get());
  }
}

TEST_F(ThreeDSTest, AGroupSharingBitsWithTwoCopiesJoinsTheLastOne) {
  ChunkFile file = Scene();
  file.Begin(0x4000).String("fan").Begin(0x4100).Begin(0x4110).Word(4);
  file.Vector(0, 0, 1).Vector(1, 0, 0).Vector(0, 1, 0).Vector(-1, -1, 0).End();
  // All three faces begin at vertex 0, so indices 0, 3 and 6 show which copy of it each face uses.
  // The groups 1, 2 and 3 are bit sets: 1 and 2 share no bit, while 3 contains both. The file's
  // vertices are 0 to 3, so the first copy gets number 4.
  file.Faces({0, 1, 2, 0, 2, 3, 0, 3, 1}).Smoothing({1, 2, 3}).End();
  file.End().End();
  ASSERT_TRUE(Load(Close(file)));
  const std::vector<int> indices = IndicesOf(FirstGroup(root->Find("fan")));
  EXPECT_EQ(indices[0], 0);  // the first use keeps the file's vertex
  EXPECT_EQ(indices[3], 4);  // group 2 meets group 1 nowhere: a copy
  EXPECT_EQ(indices[6], 4);  // bits 3 share with both; the last sharing copy wins
}

TEST_F(ThreeDSTest, TransparencyMakesTheFacesSinglePrimitives) {
  ChunkFile file = Scene();
  // The file stores transparency in percent, the material opacity: 1 - 0.40 = 0.6.
  file.Material("glass").Percent(0xA050, 40).End();
  file.Begin(0x4000).String("pane").Begin(0x4100).CubeVertices().Faces(ChunkFile::CubeFaces());
  file.FaceMaterial("glass", {0, 1}).End().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Material* glass = system.Get()->GetMaterial("glass");
  ASSERT_NE(glass, nullptr);
  EXPECT_FLOAT_EQ(glass->opacity, 0.6f);
  EXPECT_TRUE(glass->flags.translucent);
  Object* pane = root->Find("pane");
  EXPECT_TRUE(pane->flags.translucent);
  // One primitive for each of the two glass faces. The ten faces without a material stay in an
  // ordinary group.
  ASSERT_EQ(pane->mesh->nPrimitives, 2);
  EXPECT_EQ(pane->mesh->primitives[0].material, glass);
  EXPECT_EQ(FirstGroup(pane)->nIndices, 30);  // the other ten faces
}

TEST_F(ThreeDSTest, MaterialFlagsColoursAndTiling) {
  ChunkFile file = Scene();
  // The 50 percent in 0xA084 scales the colour into the emissive part: red 0.5 × 0.5 = 0.25. It
  // does not touch the opacity, which stays 1.
  file.Material("tiled").Color(0xA020, 0.5f, 0.25f, 1).Percent(0xA084, 50);
  // Tiling is on unless bit 0x10 of this word is set, as it is in the second material.
  file.Begin(0xA200).Begin(0xA351).Word(0).End().End().End();
  // An empty chunk; its presence alone makes the material double-sided.
  file.Material("clamped").Begin(0xA081).End();
  file.Begin(0xA200).Begin(0xA351).Word(0x10).End().End().End();
  Cube(file, "cube", {});
  ASSERT_TRUE(Load(Close(file)));
  Material* tiled = system.Get()->GetMaterial("tiled");
  Material* clamped = system.Get()->GetMaterial("clamped");
  ASSERT_TRUE(tiled && clamped);
  EXPECT_TRUE(tiled->flags.tile);
  EXPECT_FALSE(clamped->flags.tile);
  EXPECT_TRUE(clamped->flags.doubleSided);
  EXPECT_FLOAT_EQ(tiled->emissive.r, 0.25f);
  EXPECT_FLOAT_EQ(tiled->opacity, 1);
}

// A map is looked for by its own lower-cased name in the model's folder,
// whatever folders the file puts before it.
TEST_F(ThreeDSTest, MapNamesLoseTheirFoldersAndCase) {
  // The display system owns its textures, so the one found by name is a real
  // instance that RemoveTexture can let go of.
  Class* standIn = Register(normalClass, "StandInBitmap");
  auto* loaded = static_cast<ovrin::gfx::Bitmap*>(oInstance_New(standIn));
  // Registered under the bare lower-cased name, so the reader finds this bitmap and needs no image
  // file on disk.
  system.Get()->AddTexture("secret.bmp", loaded);
  ChunkFile file = Scene();
  file.Material("wood").Begin(0xA200).Begin(0xA300).String("..\\..\\Secret.BMP").End().End();
  file.End();
  Cube(file, "cube", {});
  ASSERT_TRUE(Load(Close(file)));
  Material* wood = system.Get()->GetMaterial("wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->baseMap, loaded);
  // The material has no colour chunk, and its diffuse colour comes out at full strength.
  EXPECT_FLOAT_EQ(wood->diffuse.g, 1);
  // Taken out inside the test, while the bitmap's class is still registered.
  system.Get()->RemoveTexture("secret.bmp");
}

TEST_F(ThreeDSTest, ACameraWithA50mmLens) {
  ChunkFile file = Scene();
  file.Begin(0x4000).String("eye").Begin(0x4700);
  // Position, target, roll and lens length. The target becomes an object of its own, named after
  // the camera with ".target" added.
  file.Vector(1, 2, 3).Vector(4, 5, 6).Float(0).Float(50).End().End();
  ASSERT_TRUE(Load(Close(file)));
  Object* eye = root->Find("eye");
  ASSERT_TRUE(eye && eye->flags.camera);
  // The field of view is kept in radians; 46.33 degrees and 0.8087 are the same angle.
  EXPECT_NEAR(eye->camera->fov * 180 / pi, 46.33, 0.01);
  EXPECT_NEAR(eye->camera->fov, 0.8087, 1e-4);
  EXPECT_EQ(eye->camera->type, lookAtObject);
  EXPECT_EQ(eye->cameraTarget, root->Find("eye.target"));
  // The file's (x, y, z) becomes (x, -z, y), so (1, 2, 3) arrives as (1, -3, 2). The target is
  // turned in the same way.
  ExpectNear(eye->transform.position, 1, -3, 2);
  ExpectNear(eye->cameraTarget->transform.position, 4, -6, 5);
}

// The lens formula has no answer below about 5 mm: such a camera keeps its
// own field of view instead of an undefined one.
TEST_F(ThreeDSTest, ALensTooShortForTheFormulaKeepsTheDefaultFieldOfView) {
  ChunkFile file = Scene();
  file.Begin(0x4000).String("pinhole").Begin(0x4700);
  // A 2 mm lens lies below the formula's limit, so the camera stays at a quarter turn, pi / 2.
  file.Vector(0, 0, 0).Vector(0, 1, 0).Float(0).Float(2).End().End();
  ASSERT_TRUE(Load(Close(file)));
  EXPECT_DOUBLE_EQ(root->Find("pinhole")->camera->fov, pi / 2);
}

TEST_F(ThreeDSTest, LightsSpotsAndAttenuation) {
  ChunkFile file = Scene();
  // A light chunk with nothing but a position gives an omni light of multiplier 1.
  file.Begin(0x4000).String("bulb").Begin(0x4600).Vector(1, 2, 3).End().End();
  file.Begin(0x4000).String("lamp").Begin(0x4600).Vector(0, 0, 0);
  file.Begin(0x0010).Vector(1, 0.5f, 0).End();
  // The range's end is 10; the empty chunk 0x4625 switches attenuation on.
  file.Begin(0x465A).Float(10).End().Begin(0x4625).End();
  // Spot chunk: the target, then the hot spot and falloff angles in degrees. Its presence turns
  // the omni light into a spot.
  file.Begin(0x4610).Vector(0, 0, 9).Float(30).Float(60).End().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Object* bulb = root->Find("bulb");
  ASSERT_TRUE(bulb && bulb->flags.light);
  EXPECT_TRUE(bulb->light.flags.omni);
  EXPECT_FLOAT_EQ(bulb->light.multiplier, 1);
  ExpectNear(bulb->light.direction, 1, -3, 2);  // an omni light's place, in the engine's axes

  Object* lamp = root->Find("lamp");
  ASSERT_TRUE(lamp && lamp->flags.light);
  const ovrin::gfx::Light& light = lamp->light;
  EXPECT_TRUE(light.flags.spot && !light.flags.omni && light.flags.attenuation);
  EXPECT_FLOAT_EQ(light.diffuse.g, 0.5f);
  // The file gives one colour, and the light uses it for both diffuse and specular.
  EXPECT_FLOAT_EQ(light.specular.r, 1);
  // With an end of 10 this is 1 / 1.5, about 0.667.
  EXPECT_NEAR(light.Kl, 1 / (0.15 * 10), 1e-5);  // 1 / (0.15 × the range's end in degrees)
  // 30 degrees from the file, kept in radians.
  EXPECT_NEAR(light.hotSpot, pi / 6, 1e-6);
  ASSERT_EQ(light.target, root->Find("lamp.target"));
  // The file's (0, 0, 9) turned into the engine's axes. The light stands at the origin, so its
  // unit direction is (0, -1, 0).
  ExpectNear(light.target->transform.position, 0, -9, 0);
  ExpectNear(light.direction, 0, -1, 0);  // a spot aims at its target
}

TEST_F(ThreeDSTest, KeyframerInstancesAndAccumulatedRotations) {
  ChunkFile file = Scene();
  Cube(file, "box", {});
  // Closes the editor only; the keyframer chunk that follows is its sibling inside main.
  file.End();
  // Start and end of the animation; the end reappears as the object's endFrame.
  file.Begin(0xB000).Begin(0xB008).DWord(0).DWord(10).End();
  // A node names the object it moves. The last word is the parent's number, and 0xFFFF stands for
  // none.
  file.Begin(0xB002).Begin(0xB010).String("box").Word(0).Word(0).Word(0xFFFF).End();
  // A rotation track: a flags word, two unused numbers and the count of keys. Each key holds a
  // frame, a flags word, an angle and an axis.
  file.Begin(0xB021).Word(0).DWord(0).DWord(0).DWord(2);
  file.DWord(0).Word(0).Float(static_cast<float>(pi / 2)).Vector(0, 0, 1);
  file.DWord(10).Word(0).Float(static_cast<float>(pi / 2)).Vector(0, 0, 1);
  file.End().End();
  // A second node for the same object makes an instance, and 0xB011 gives the suffix that turns
  // "box" into "box.a".
  file.Begin(0xB002).Begin(0xB010).String("box").Word(0).Word(0).Word(0xFFFF).End();
  file.Begin(0xB011).String("a").End().End();
  file.End().End();
  ASSERT_TRUE(root->Load(Write(file).c_str(), nullptr, system.Get()));
  Object* box = root->Find("box");
  Object* copy = root->Find("box.a");
  ASSERT_TRUE(box && copy);
  EXPECT_EQ(copy->mesh, box->mesh);
  // The instance only borrows the mesh; one owner is enough to release it.
  EXPECT_FALSE(copy->flags.ownMesh);
  auto* track = static_cast<FrameTrack*>(box->tracks.first);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->numKeys, 2u);
  // Two quarter turns about the file's z, the engine's −y: half a turn.
  EXPECT_NEAR(track->keys[1].orientation.w, 0, 1e-6);
  // The sign is left open, because a quaternion and its negative are the same rotation.
  EXPECT_NEAR(std::fabs(track->keys[1].orientation.y), 1, 1e-6);
  EXPECT_EQ(box->endFrame, 10);
}

// ---- Damaged files ----

TEST_F(ThreeDSTest, AFileThatIsNoSceneFailsAndLeavesTheRootEmpty) {
  // The editor chunk inside is valid, but the outermost chunk has the wrong id, which is enough to
  // refuse the file.
  ChunkFile notMain;
  notMain.Begin(0x1234).Begin(0x3D3D).End().End();
  EXPECT_FALSE(Load(notMain));
  // The right outer chunks with nothing in them also count as a failed load.
  ChunkFile empty = Scene();
  EXPECT_FALSE(Load(Close(empty)));
  EXPECT_EQ(root->FirstChild(), nullptr);
  EXPECT_FALSE(root->Load((folder / "missing.3ds").c_str(), nullptr, system.Get()));
}

TEST_F(ThreeDSTest, VertexAndFaceNumbersOutsideTheirArraysAreSkipped) {
  std::vector<uint16_t> faces = ChunkFile::CubeFaces();
  // Three numbers make a face, so entry 5 is the last corner of face 1.
  faces[5] = 99;  // face 1 names a vertex the mesh does not have
  ChunkFile file = Scene();
  file.Material("paint").End();
  file.Begin(0x4000).String("cube").Begin(0x4100).CubeVertices().Faces(faces);
  // Face 1 was refused when the faces were read, and 500 lies past the twelve faces; both entries
  // must be passed over without shifting the others.
  file.FaceMaterial("paint", {0, 1, 500}).End().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Object* cube = root->Find("cube");
  PrimitiveGroup* painted = FirstGroup(cube);
  EXPECT_EQ(painted->nIndices, 3);  // face 0 only: 1 is refused, 500 does not exist
  ASSERT_NE(painted->next, nullptr);
  // The refused face does not fall into the group of unpainted faces either: 10 × 3 = 30.
  EXPECT_EQ(painted->next->nIndices, 30);  // faces 2 to 11
  for (PrimitiveGroup* g = painted; g; g = g->next)
    for (int index : IndicesOf(g)) EXPECT_LT(index, cube->mesh->nVertices);
}

TEST_F(ThreeDSTest, FacesBeforeTheirVerticesAreRefused) {
  ChunkFile file = Scene();
  // The faces come while the mesh has no vertices yet, so no corner can be checked. The vertices
  // that follow do not bring the faces back, but the object and its mesh still exist.
  file.Begin(0x4000).String("early").Begin(0x4100).Faces(ChunkFile::CubeFaces()).End();
  file.CubeVertices().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Object* early = root->Find("early");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->mesh->groups.first, nullptr);
}

// An object chunk holding two mesh chunks: the second replaces the first in
// the object's one mesh, which the system lists once and no longer lists
// once the object is released (a second entry would point at freed memory).
TEST_F(ThreeDSTest, ASecondMeshChunkReplacesTheFirstAndIsListedOnce) {
  ChunkFile file = Scene();
  file.Begin(0x4000).String("twice").Begin(0x4100).CubeVertices().Faces(ChunkFile::CubeFaces());
  file.End().End().Begin(0x4100).Begin(0x4110).Word(3);
  file.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).End();
  file.Faces({0, 1, 2}).End().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Object* twice = root->Find("twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->mesh->nVertices, 3);
  // A reference to the system's own list, so the counts after Free show the release itself.
  ovrin::sys::List& meshes = system.Get()->meshes;
  EXPECT_EQ(meshes.count, 1);
  ASSERT_NE(meshes.FindLink(twice->mesh), nullptr);
  root->Free(system.Get());
  EXPECT_EQ(meshes.count, 0);
  EXPECT_EQ(meshes.first, nullptr);
}

TEST_F(ThreeDSTest, ChunkLengthsBelowTheHeaderOrPastTheParentEndTheWalk) {
  // A chunk header takes 6 bytes, so 0, 3 and 5 cannot even cover it and a step by them could
  // stall the walk; 100000 reaches past the parent's end.
  for (uint32_t lying : {0u, 3u, 5u, 100000u}) {
    SCOPED_TRACE(lying);
    ChunkFile file = Scene();
    Cube(file, "first", {});
    file.RawChunk(0x4000, lying);
    Cube(file, "second", {});
    ASSERT_TRUE(Load(Close(file)));
    EXPECT_NE(root->Find("first"), nullptr);
    // The next chunk is found only through the length, so a false one hides everything after it.
    // What was read before it stays, and the load still succeeds.
    EXPECT_EQ(root->Find("second"), nullptr);
    root->Free(system.Get());
  }
}

TEST_F(ThreeDSTest, KeyframerParentLinksThatWouldLoopAreRefused) {
  ChunkFile file = Scene();
  Cube(file, "a", {});
  Cube(file, "b", {});
  file.End();
  // Writes a node's own number before its name and parent. Parent words refer to these numbers,
  // not to names.
  auto node = [&file](const char* name, uint16_t hierarchy, uint16_t parent) {
    file.Begin(0xB002).Begin(0xB030).Word(hierarchy).End();
    file.Begin(0xB010).String(name).Word(0).Word(0).Word(parent).End().End();
  };
  file.Begin(0xB000);
  node("a", 0, 0xFFFF);
  node("b", 1, 0);  // b under a
  node("a", 0, 1);  // a under b would close a loop
  file.End().End();
  ASSERT_TRUE(root->Load(Write(file).c_str(), nullptr, system.Get()));
  Object* a = root->Find("a");
  Object* b = root->Find("b");
  ASSERT_TRUE(a && b);
  // The refused link changes nothing: a stays under root and b under a.
  EXPECT_EQ(a->parent, root);
  EXPECT_EQ(b->parent, a);
}

TEST_F(ThreeDSTest, SplittingNeverPassesSixteenBitIndices) {
  ChunkFile file = Scene();
  // 65535 vertices take the numbers 0 to 65534, which leaves a single 16-bit number, 65535, for
  // copies.
  file.Begin(0x4000).String("huge").Begin(0x4100).Begin(0x4110).Word(65535);
  for (int i = 0; i < 65535; i++)
    file.Vector(static_cast<float>(i % 7), static_cast<float>(i % 5), 0);
  file.End();
  // Nine corners on the same three vertices call for more copies than that one number allows.
  file.Faces({0, 1, 2, 0, 1, 2, 0, 1, 2}).End().End().End();
  ASSERT_TRUE(Load(Close(file)));
  Mesh* mesh = root->Find("huge")->mesh;
  // 65536 vertices is the most that indices 0 to 65535 can name.
  EXPECT_LE(mesh->nVertices, 65536);
  for (int index : IndicesOf(FirstGroup(root->Find("huge")))) EXPECT_LT(index, mesh->nVertices);
}

TEST_F(ThreeDSTest, TruncatedFilesLoadWhatTheyHoldAndLeakNothing) {
  ChunkFile file = Scene();
  file.Material("glass").Percent(0xA050, 40).End();
  file.Begin(0x4000).String("pane").Begin(0x4100).CubeVertices().Faces(ChunkFile::CubeFaces());
  file.Smoothing(std::vector<uint32_t>(12, 1)).FaceMaterial("glass", {0, 1}).End().End().End();
  file.Begin(0x4000).String("eye").Begin(0x4700).Vector(1, 2, 3).Vector(4, 5, 6).Float(0).Float(50);
  file.End().End();
  Close(file);
  // Refers to the file's own bytes, so nothing may be added to file from here on.
  const std::vector<uint8_t>& whole = file.bytes();
  // One full load before the count, so that blocks allocated once and then kept are already in
  // before.
  root->Load(Write(file).c_str(), nullptr, system.Get());
  root->Free(system.Get());
  system.Get()->ClearMaterials();
  const ovrin::uint before = BlocksInUse();
  // Steps of 7 bytes, from the empty file on, end the data inside headers, names and number fields
  // as well as between chunks.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    const std::string path = folder / "cut.3ds";
    ovrin::test::WriteFileData(path, whole.data(), cut);
    // The result is not checked, since some cuts load and others fail; what counts is that both
    // give back all their memory.
    root->Load(path.c_str(), nullptr, system.Get());
    // The same clean-up as before the count, otherwise the two block numbers could not be
    // compared.
    root->Free(system.Get());
    system.Get()->ClearMaterials();
  }
  EXPECT_EQ(BlocksInUse(), before);
}

}  // namespace
