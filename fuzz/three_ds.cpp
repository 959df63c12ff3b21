/*
 * Builds small 3DS scenes chunk by chunk as seeds and checks what the model reader makes of an
 * input file. The seed helpers append to one ChunkFile passed by reference, so their call order is
 * the order in the file, and each Begin needs its End for the nesting to hold. The names written
 * by the material, mesh and light helpers are used again by the face lists and the keyframe nodes.
 * A run writes the input to the work folder, loads it under a fresh root object, walks the
 * resulting tree, and then releases the root before the display system.
 */
#include "fuzz/three_ds.h"

#include <string>

#include "com/instance.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "tests/support/chunk_file.h"

namespace ovrin::fuzz {

namespace {

using test::ChunkFile;

// The two names must match those MeshObject gives to FaceMaterial, or the faces would refer to
// materials the scene lacks.
void Materials(ChunkFile& file) {
  file.Material("glass").Color(0xA020, 0.2f, 0.4f, 0.6f).Percent(0xA050, 40).Percent(0xA040, 30);
  // Two of these End calls close the Begins on this line; the third closes the chunk that Material
  // opened.
  file.Begin(0xA210).Begin(0xA300).String("alpha.png").End().End().End();
  file.Material("paint").Color(0xA010, 0.1f, 0.1f, 0.1f).Percent(0xA041, 50).Percent(0xA084, 20);
  file.Begin(0xA081).End();
  file.Begin(0xA200).Begin(0xA300).String("wood.bmp").End().Begin(0xA351).Word(0x10).End().End();
  file.End();
}

void MeshObject(ChunkFile& file, const char* name) {
  file.Begin(0x4000).String(name).Begin(0x4100).CubeVertices();
  file.Begin(0x4140).Word(8);
  // Bit 0 of k gives the first float of a pair and bit 1 the second: k = 2 writes 0, 1. Bit 2 is
  // ignored, so the last four pairs repeat the first four.
  for (int k = 0; k < 8; k++) file.Float(k & 1 ? 1.f : 0.f).Float(k & 2 ? 1.f : 0.f);
  file.End();
  file.Begin(0x4160).Vector(1, 0, 0).Vector(0, 1, 0).Vector(0, 0, -1).Vector(2, 3, 4).End();
  // Faces leaves its chunk open, so the smoothing values and the material lists nest inside it
  // until the End on the next line. There is one smoothing value for each of the twelve faces.
  file.Faces(ChunkFile::CubeFaces()).Smoothing({1, 1, 2, 2, 0, 0, 4, 4, 5, 5, 3, 3});
  // Faces 0 and 1 use one material and 2 to 4 the other; the remaining faces are in neither list,
  // so the reader also meets faces without a material.
  file.FaceMaterial("glass", {0, 1}).FaceMaterial("paint", {2, 3, 4}).End();
  file.End().End();
}

// The object names sun, spot and eye are written here; Keyframer refers to spot and eye, so
// renaming them means changing both functions.
void Lights(ChunkFile& file) {
  file.Begin(0x2100).Begin(0x0011).Byte(10).Byte(20).Byte(30).End().End();
  file.Begin(0x4000).String("sun").Begin(0x4600).Vector(5, 5, 5);
  file.Begin(0x0010).Vector(1, 1, 1).End();
  file.Begin(0x465A).Float(100).End().Begin(0x4625).End().Begin(0x465B).Float(2).End().End().End();
  file.Begin(0x4000).String("spot").Begin(0x4600).Vector(0, 5, 0);
  file.Begin(0x4610).Vector(0, 0, 0).Float(20).Float(40).End().Begin(0x4620).End().End().End();
  file.Begin(0x4000).String("eye").Begin(0x4700).Vector(0, -10, 0).Vector(0, 0, 0);
  file.Float(0).Float(35);
  file.Begin(0x4720).Float(1).Float(1000).End().End().End();
}

// Writes a track with two keys, at times 0 and 10. Each key has a flag word with five bits set,
// the five floats that go with them, and then `values` floats counting up from the key's number:
// with three values, key 1 ends in 1, 2, 3.
void Track(ChunkFile& file, uint16_t id, int values, uint16_t flags) {
  file.Begin(id).Word(flags).DWord(0).DWord(0).DWord(2);
  for (int key = 0; key < 2; key++) {
    file.DWord(key * 10).Word(0x1F).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f).Float(0.5f);
    for (int v = 0; v < values; v++) file.Float(static_cast<float>(key + v));
  }
  file.End();
}

// The last word after a node's name ties the nodes together: the dummy carries 0, the number box
// was given in its 0xB030 chunk, and the copy carries 1, the number of the dummy. The nodes
// referred to are written first.
void Keyframer(ChunkFile& file) {
  file.Begin(0xB000).Begin(0xB008).DWord(0).DWord(20).End();
  file.Begin(0xB001).Begin(0xB010).String("$AMBIENT$").Word(0).Word(0).Word(0xFFFF).End();
  Track(file, 0xB025, 3, 0);
  file.End();
  file.Begin(0xB002).Begin(0xB030).Word(0).End();
  file.Begin(0xB010).String("box").Word(0).Word(0).Word(0xFFFF).End();
  file.Begin(0xB013).Vector(0.5f, 0.5f, 0.5f).End();
  Track(file, 0xB020, 3, 3);
  Track(file, 0xB021, 4, 0);
  Track(file, 0xB022, 3, 0);
  file.End();
  file.Begin(0xB002).Begin(0xB030).Word(1).End();
  file.Begin(0xB010).String("$$$DUMMY").Word(0).Word(0).Word(0).End();
  file.Begin(0xB011).String("group").End().End();
  // A second node for the object "box", so one mesh object is used twice in the hierarchy.
  file.Begin(0xB002).Begin(0xB010).String("box").Word(0).Word(0).Word(1).End();
  file.Begin(0xB011).String("copy").End().End();
  file.Begin(0xB003).Begin(0xB010).String("eye").Word(0).Word(0).Word(0xFFFF).End();
  Track(file, 0xB023, 1, 0);
  Track(file, 0xB024, 1, 0);
  file.End();
  file.Begin(0xB004).Begin(0xB010).String("eye").Word(0).Word(0).Word(0xFFFF).End().End();
  file.Begin(0xB007).Begin(0xB010).String("spot").Word(0).Word(0).Word(0xFFFF).End();
  Track(file, 0xB027, 1, 0);
  Track(file, 0xB028, 1, 0);
  file.End();
  file.End();
}

Bytes Of(const ChunkFile& file) { return Bytes(file.bytes().begin(), file.bytes().end()); }

// Checks both places that hold indices, the primitive groups and the mesh's own primitives. An
// index must be below nVertices: with 8 vertices, 7 passes and 8 fails.
bool IndicesInside(const gfx3D::Mesh* mesh) {
  for (auto* g = static_cast<gfx3D::PrimitiveGroup*>(mesh->groups.first); g; g = g->next) {
    // A vertex-range group, or one without an index array, has nothing to compare.
    if (g->type.vertexRange || !g->indices) continue;
    for (int k = 0; k < g->nIndices; k++)
      if (g->indices[k] >= mesh->nVertices) return false;
  }
  for (int i = 0; i < mesh->nPrimitives; i++)
    for (int k = 0; mesh->primitives[i].indices && k < mesh->primitives[i].nIndices; k++)
      if (mesh->primitives[i].indices[k] >= mesh->nVertices) return false;
  return true;
}

// Depth-first walk that stops at the first bad mesh. The mesh pointer is followed only when
// flags.mesh is set.
bool MeshesInside(const gfx3D::Object* object) {
  if (object->flags.mesh && object->mesh && !IndicesInside(object->mesh)) return false;
  for (gfx3D::Object* child = object->FirstChild(); child; child = child->next)
    if (!MeshesInside(child)) return false;
  return true;
}

}  // namespace

std::vector<Bytes> ThreeDSSeeds() {
  ChunkFile scene;
  scene.Begin(0x4D4D).Begin(0x3D3D);
  Materials(scene);
  MeshObject(scene, "box");
  Lights(scene);
  // Closes the inner of the two outer chunks, so the keyframe data becomes its sibling inside the
  // outermost one.
  scene.End();
  Keyframer(scene);
  scene.End();

  ChunkFile small;
  small.Begin(0x4D4D).Begin(0x3D3D);
  small.Begin(0x4000).String("tri").Begin(0x4100).Begin(0x4110).Word(3);
  small.Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).End();
  // Five chunks are open at this point: the faces, the mesh, the object and the two outer ones.
  small.Faces({0, 1, 2}).End().End().End().End().End();

  // One object chunk holding two mesh chunks: the object's one mesh is
  // filled twice.
  ChunkFile twice;
  twice.Begin(0x4D4D).Begin(0x3D3D);
  twice.Begin(0x4000).String("twice").Begin(0x4100).CubeVertices();
  twice.Faces(ChunkFile::CubeFaces()).End().End();
  // The second mesh has 3 vertices where the first had 8, so an index of the first one left in
  // place could point past the new vertices and would fail IndicesInside.
  twice.Begin(0x4100).Begin(0x4110).Word(3).Vector(0, 0, 0).Vector(1, 0, 0).Vector(0, 1, 0).End();
  twice.Faces({0, 1, 2}).End().End().End().End().End();
  return {Of(scene), Of(small), Of(twice)};
}

RunResult ThreeDSRead(const Bytes& input) {
  RunResult result;
  const std::string path = WorkPath("model.3ds");
  // A file that could not be written, or a missing display system class, says nothing about the
  // reader, so the run counts as unbroken.
  if (!WriteWholeFile(path, input) || !gfx::class_DisplaySystem) return result;
  // Without a driver of its own the system's meshes live with the software driver.
  auto* system = static_cast<gfx::DisplaySystem*>(com::oInstance_New(gfx::class_DisplaySystem));
  gfx3D::Object* root = gfx3D::NewObject();
  if (!system || !root) return result;
  // Holding a reference to both objects keeps them alive through the load and the checks, whatever
  // references the loader takes and drops.
  com::oInstance_IncRef(system);
  com::oInstance_IncRef(root);
  const bool loaded = root->Load(path.c_str(), nullptr, system);
  // The test depends on the outcome: a successful load must have indices in range, a failed one
  // must leave the root without children.
  if (loaded ? !MeshesInside(root) : root->FirstChild() != nullptr) result.broken = true;
  // The root goes first, while the system still exists, so that the mesh count below can be read
  // after the scene has gone.
  com::oInstance_DecRef(root);
  // Every mesh belonged to an object of the scene: none is listed after it.
  if (system->meshes.count) result.broken = true;
  com::oInstance_DecRef(system);
  return result;
}

}  // namespace ovrin::fuzz
