// A display driver for mesh tests that keeps real vertex arrays and index
// buffers, logs every call it receives and can be told to fail; and a zeroed
// display system that serves it. It is the recording driver with the mesh and
// index operations replaced, so an operation it does not keep still shows in
// `recording`.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "com/registration.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"
#include "tests/support/recording_driver.h"

namespace ovrin::test {

using com::Class;
using com::Module;
using gfx::DisplaySystem;
using gfx3D::Mesh;
using gfx3D::Pointf;
using gfx3D::Vector3Df;

// ---- A driver that keeps what it is asked to keep ----

struct StoreCall {
  int driver;  // which of the storing drivers received it
  std::string operation;
  long long value;  // the feature bits or the index count, where there is one
};

struct StoreState {
  std::vector<StoreCall> calls;
  std::set<void*> liveIndexBuffers;
  bool failAllocateMesh = false;
  bool failLockMesh = false;
  bool failIndices = false;
  bool failLockIndices = false;
  const DisplaySystem* lastSystem = nullptr;

  // The value of the latest call of `operation`, or -1 when there was none.
  long long LastValueOf(const char* operation) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
      if (call->operation == operation) return call->value;
    return -1;
  }

  std::vector<std::string> Operations() const {
    std::vector<std::string> names;
    for (const StoreCall& call : calls) names.push_back(call.operation);
    return names;
  }
};

inline StoreState store;

// The arrays of one mesh, in the mesh's driverData.
struct MeshStorage {
  Vector3Df* vertices;
  Vector3Df* normals;
  Pointf* texCoords;
};

constexpr ovrin::uint vertexBit = 1, normalBit = 2, texCoordBit = 4;

template <int Driver>
struct StoreDriver {
  static void Log(const DisplaySystem* system, const char* operation, long long value = 0) {
    store.lastSystem = system;
    store.calls.push_back({Driver, operation, value});
  }

  template <typename T>
  static void Provide(T*& array, bool wanted, int count) {
    if (wanted && !array) array = static_cast<T*>(calloc(count > 0 ? count : 1, sizeof(T)));
  }
  template <typename T>
  static void Release(T*& array, bool kept) {
    if (kept) return;
    free(array);
    array = nullptr;
  }

  static bool AllocateMesh(DisplaySystem* system, Mesh* mesh) {
    Log(system, "AllocateMesh", mesh->flags.Bits());
    if (store.failAllocateMesh) return false;
    if (!mesh->driverData) mesh->driverData = calloc(1, sizeof(MeshStorage));
    auto* storage = static_cast<MeshStorage*>(mesh->driverData);
    Provide(storage->vertices, mesh->flags.vertices, mesh->nVertices);
    Provide(storage->normals, mesh->flags.normals, mesh->nVertices);
    Provide(storage->texCoords, mesh->flags.texCoords1, mesh->nVertices);
    return true;
  }
  static void FreeMesh(DisplaySystem* system, Mesh* mesh) {
    Log(system, "FreeMesh", mesh->flags.Bits());
    auto* storage = static_cast<MeshStorage*>(mesh->driverData);
    if (!storage) return;
    Release(storage->vertices, mesh->flags.vertices);
    Release(storage->normals, mesh->flags.normals);
    Release(storage->texCoords, mesh->flags.texCoords1);
    if (!mesh->flags.vertices) mesh->vertices = nullptr;
    if (!mesh->flags.normals) mesh->normals = nullptr;
    if (!mesh->flags.texCoords1) mesh->texCoords = nullptr;
  }
  static bool LockMesh(DisplaySystem* system, Mesh* mesh, ovrin::uint flags) {
    Log(system, "LockMesh", flags);
    if (store.failLockMesh) return false;
    auto* storage = static_cast<MeshStorage*>(mesh->driverData);
    if (flags & vertexBit) mesh->vertices = storage->vertices;
    if (flags & normalBit) mesh->normals = storage->normals;
    if (flags & texCoordBit) mesh->texCoords = storage->texCoords;
    return true;
  }
  static void UnlockMesh(DisplaySystem* system, Mesh*, ovrin::uint flags) {
    Log(system, "UnlockMesh", flags);
  }
  static void* AllocateIndices(DisplaySystem* system, int nIndices, bool indices32bit) {
    Log(system, "AllocateIndices", nIndices);
    if (store.failIndices) return nullptr;
    void* buffer = calloc(nIndices > 0 ? nIndices : 1, indices32bit ? 4 : 2);
    store.liveIndexBuffers.insert(buffer);
    return buffer;
  }
  static void FreeIndices(DisplaySystem* system, void* indices) {
    Log(system, "FreeIndices");
    store.liveIndexBuffers.erase(indices);
    free(indices);
  }
  static ovrin::uint16* LockIndices(DisplaySystem* system, void* indices) {
    Log(system, "LockIndices");
    return store.failLockIndices ? nullptr : static_cast<ovrin::uint16*>(indices);
  }
  static void UnlockIndices(DisplaySystem* system, void*, bool indices32bit) {
    Log(system, "UnlockIndices", indices32bit);
  }

  static Class* Register(Module* module, const char* className) {
    gfx::DisplayDriverBodies bodies = RecordingBodies();
    bodies.AllocateMesh = AllocateMesh;
    bodies.FreeMesh = FreeMesh;
    bodies.LockMesh = LockMesh;
    bodies.UnlockMesh = UnlockMesh;
    bodies.AllocateIndices = AllocateIndices;
    bodies.FreeIndices = FreeIndices;
    bodies.LockIndices = LockIndices;
    bodies.UnlockIndices = UnlockIndices;
    return gfx::DeclareDisplayDriver(nullptr, className, nullptr, bodies, module).cls;
  }
};

constexpr int deviceDriver = 0, softwareDriver = 1;

// The mesh reads only the driver of a display system; the rest stays zero.
struct TestDisplaySystem {
  alignas(DisplaySystem) unsigned char storage[sizeof(DisplaySystem)] = {};

  DisplaySystem* Get() { return reinterpret_cast<DisplaySystem*>(storage); }
  void Serve(Class* driver) { Get()->driver = driver; }
};

}  // namespace ovrin::test
