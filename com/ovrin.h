// Basic vocabulary shared by every source file of the runtime.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "the runtime's records are laid out for a 32-bit target");

namespace ovrin {

using uint = uint32_t;
using uint16 = uint16_t;
using byte = uint8_t;
using int64 = int64_t;
using uint64 = uint64_t;

// A truth value stored in a 32-bit field of a registered record.
using bool32 = int32_t;

}  // namespace ovrin
