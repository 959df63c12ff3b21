// A display on the recording driver, a camera at the origin looking down +z
// over a 400 × 300 viewport, and objects with small hand-made meshes whose
// arrays the test owns, for the 3D drawing and picking tests.
#pragma once

#include <string>
#include <vector>

#include "com/memory.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/test_display_fixture.h"

namespace ovrin::test {

// A mesh of quads facing the camera, two triangles each, at the given
// depths; its vertex array lives in the test.
struct QuadMesh {
  gfx3D::Mesh mesh{};
  std::vector<gfx3D::Vector3Df> vertices;
  std::vector<uint16> indices;

  void AddQuad(float x, float y, float z, float half) {
    const auto base = static_cast<uint16>(vertices.size());
    vertices.push_back({x - half, y - half, z});
    vertices.push_back({x + half, y - half, z});
    vertices.push_back({x + half, y + half, z});
    vertices.push_back({x - half, y + half, z});
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16>(base + k));
  }

  // One indexed triangle group over every quad.
  void Group(gfx3D::Material* material = nullptr) {
    Bind();
    gfx3D::PrimitiveGroupType type{};
    type.primitiveType = gfx3D::triangles;
    gfx3D::PrimitiveGroup* group = mesh.AddPrimitiveGroup(type, static_cast<int>(indices.size()));
    group->indices = indices.data();
    group->material = material;
  }

  // Every triangle a single primitive of its own, as sorting wants them.
  void Singles(gfx3D::Material* material) {
    Bind();
    const int faces = static_cast<int>(indices.size() / 3);
    mesh.primitives = static_cast<gfx3D::PrimitiveSingle*>(
        com::oSystem_New0(faces * sizeof(gfx3D::PrimitiveSingle)));
    mesh.nPrimitives = faces;
    for (int f = 0; f < faces; f++) {
      gfx3D::PrimitiveSingle& face = mesh.primitives[f];
      face.type.primitiveType = gfx3D::triangles;
      face.indices = &indices[3 * f];
      face.nIndices = 3;
      face.material = material;
      const gfx3D::Vector3Df* v = vertices.data();
      face.middle = {(v[face.indices[0]].x + v[face.indices[1]].x + v[face.indices[2]].x) / 3,
                     (v[face.indices[0]].y + v[face.indices[1]].y + v[face.indices[2]].y) / 3,
                     v[face.indices[0]].z};
      face.plane.FromPointsf(v[face.indices[2]], v[face.indices[1]], v[face.indices[0]]);
    }
  }

  void Bind() {
    mesh.vertices = vertices.data();
    mesh.nVertices = static_cast<int>(vertices.size());
  }

  // Without a driver, Free(0) releases only the records the runtime made.
  ~QuadMesh() { mesh.Free(gfx3D::MeshFeatures{}); }
};

class SceneDisplayFixture : public GraphicsCoreFixture {
 protected:
  gfx::Display* display = nullptr;
  gfx3D::Camera* camera = nullptr;
  std::vector<com::Instance*> held;

  void SetUp() override {
    GraphicsCoreFixture::SetUp();
    RegisterModule_Object(module);
    RegisterModule_Mesh(module);
    RegisterModule_Camera(module);
    display = NewDisplay(400, 300);
    camera = static_cast<gfx3D::Camera*>(com::oInstance_New(gfx3D::class_Camera));
    Hold(camera);
    camera->Setup(400, 300, nullptr);
  }

  void TearDown() override {
    for (auto it = held.rbegin(); it != held.rend(); ++it) com::oInstance_DecRef(*it);
    com::oInstance_Delete(display);
    UnregisterModule_Camera(module);
    UnregisterModule_Mesh(module);
    UnregisterModule_Object(module);
    GraphicsCoreFixture::TearDown();
  }

  void Hold(com::Instance* instance) {
    com::oInstance_IncRef(instance);
    held.push_back(instance);
  }

  gfx3D::Object* MakeRoot() {
    gfx3D::Object* root = gfx3D::NewObject();
    Hold(root);
    root->name = sys::CopyString("root");
    return root;
  }

  // A child carrying `mesh`, which stays the test's.
  static gfx3D::Object* MeshChild(gfx3D::Object* parent, const char* name, QuadMesh& quads,
                                  gfx3D::Material* material = nullptr) {
    gfx3D::Object* child = gfx3D::NewObject();
    parent->AddName(child, name);
    child->flags.mesh = 1;
    child->mesh = &quads.mesh;
    child->material = material;
    return child;
  }

  // Matrices and bounds of the whole scene, as a program updates them.
  static void Place(gfx3D::Object* root) {
    root->UpdateTransform();
    root->SetMinMaxRadius(true);
  }

  // The names of the recorded calls, in order.
  static std::vector<std::string> Trace() {
    std::vector<std::string> names;
    for (const auto& call : recording.calls) names.push_back(call.operation);
    return names;
  }
};

}  // namespace ovrin::test
