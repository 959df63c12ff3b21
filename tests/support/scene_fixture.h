// The 3D engine's classes registered into the test module, with helpers to
// make objects and cameras the way the runtime does and to compare vectors.
#pragma once

#include <gtest/gtest.h>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Object.h"
#include "tests/support/runtime_fixture.h"

namespace ovrin::test {

class SceneFixture : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Display(module);
    // The mesh resolves the object's properties as it registers.
    RegisterModule_Object(module);
    RegisterModule_Mesh(module);
    RegisterModule_Camera(module);
  }

  void TearDown() override {
    for (com::Instance* held : held_) com::oInstance_DecRef(held);
    held_.clear();
    UnregisterModule_Camera(module);
    UnregisterModule_Mesh(module);
    UnregisterModule_Object(module);
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }

  // Held by the test and released at tear-down.
  gfx3D::Object* MakeObject(const char* name = nullptr) {
    auto* object = gfx3D::NewObject();
    Hold(object);
    if (name) object->name = sys::CopyString(name);
    return object;
  }

  // Not held: a child its parent releases.
  static gfx3D::Object* MakeChild(gfx3D::Object* parent, const char* name) {
    auto* child = gfx3D::NewObject();
    parent->AddName(child, name);
    return child;
  }

  gfx3D::Camera* MakeCamera() {
    auto* camera = static_cast<gfx3D::Camera*>(com::oInstance_New(gfx3D::class_Camera));
    Hold(camera);
    return camera;
  }

  void Hold(com::Instance* instance) {
    com::oInstance_IncRef(instance);
    held_.push_back(instance);
  }

 private:
  std::vector<com::Instance*> held_;
};

template <typename V>
void ExpectNear(const V& actual, double x, double y, double z, double tolerance = 1e-5) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

}  // namespace ovrin::test
