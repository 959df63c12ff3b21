// The 3DS model reader as a fuzz target: mutated scene files loaded into
// an object hierarchy on a display system of the software driver, then
// released. Its row is in the target table (fuzz/targets.cpp).
#pragma once

#include <vector>

#include "fuzz/fuzz.h"

namespace ovrin::fuzz {

std::vector<Bytes> ThreeDSSeeds();
// Broken when a failed load leaves children behind or a loaded mesh holds
// an index past its vertices.
RunResult ThreeDSRead(const Bytes& input);

}  // namespace ovrin::fuzz
