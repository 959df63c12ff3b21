// The 3DS model reader as a fuzz target: mutated scene files loaded into
// an object hierarchy on a display system of the software driver, then
// released. Its row in the targets table:
//
//   {"3ds", "3DS scene files into object hierarchies, materials and tracks",
//    ThreeDSSeeds, ThreeDSRead, {1024}, 16 * MiB},
#pragma once

#include <vector>

#include "fuzz/fuzz.h"

namespace ovrin::fuzz {

std::vector<Bytes> ThreeDSSeeds();
// Broken when a failed load leaves children behind or a loaded mesh holds
// an index past its vertices.
RunResult ThreeDSRead(const Bytes& input);

}  // namespace ovrin::fuzz
