// The 3DS model reader: a scene file's chunk tree turned into an object
// hierarchy under a caller's root, with meshes split by smoothing groups,
// materials and textures kept by the display system, lights, cameras and
// the keyframer's nodes and tracks. File coordinates (x, y, z) become the
// engine's (x, −z, y).
//
// Everything in the file is distrusted: a chunk whose length is below its
// header or runs past its parent ends the walk of its siblings, counts are
// held to what their chunk holds, and vertex and face numbers outside their
// arrays are skipped, so a damaged file loads what it can or fails cleanly.
#pragma once

#include <cstddef>

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/List.h"

namespace ovrin::gfx3D::models {

// One keyframer node, collected before it is applied to its object.
struct ObjectInfoBlock {
  sys::List tracks;  // of FrameTrack
  short hierarchy;
  short parent;  // -1 for none
  char* name;       // owned
  char* dummyName;  // owned
  Vector3Df pivot;  // as stored in the file
};

static_assert(sizeof(ObjectInfoBlock) == 44 && offsetof(ObjectInfoBlock, name) == 24 &&
                  offsetof(ObjectInfoBlock, pivot) == 32,
              "ObjectInfoBlock fields in registered order");

// Reads fileName into object's hierarchy; on failure object is freed and
// false returned.
bool Load3DS(Object* object, const char* fileName, gfx::DisplaySystem* displaySystem);

}  // namespace ovrin::gfx3D::models

