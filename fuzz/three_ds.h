// The 3DS model reader as a fuzz target: mutated scene files loaded into
// an object hierarchy on a display system of the software driver, then
// released. Its row is in the target table (fuzz/targets.cpp).
#pragma once

#include <vector>

#include "fuzz/fuzz.h"

namespace ovrin::fuzz {

std::vector<Bytes> ThreeDSSeeds();
// Broken when a failed load leaves children behind, a loaded mesh holds an
// index past its vertices, or the display system still lists a mesh once
// the scene is released.
RunResult ThreeDSRead(const Bytes& input);

}  // namespace ovrin::fuzz
