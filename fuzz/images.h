// The image readers and the font loader as fuzz targets; their rows are in
// the target table (fuzz/targets.cpp).
#pragma once

#include "fuzz/fuzz.h"

namespace ovrin::fuzz {

// An image is refused beyond 4096 x 4096 pixels; the largest one accepted
// holds 64 MiB, the libraries a few rows beside it.
constexpr uint imageBound = 80u << 20;
// A face is parsed and five 128-glyph atlases rendered from it at 31 points,
// their cells at most three ems; a real face with a damaged em holds about
// 21 MiB.
constexpr uint fontBound = 32u << 20;

std::vector<Bytes> BMPSeeds();
RunResult BMPRun(const Bytes& input);
std::vector<Bytes> PCXSeeds();
RunResult PCXRun(const Bytes& input);
std::vector<Bytes> GIFSeeds();
RunResult GIFRun(const Bytes& input);
std::vector<Bytes> JPEGSeeds();
RunResult JPEGRun(const Bytes& input);
std::vector<Bytes> PNGSeeds();
RunResult PNGRun(const Bytes& input);
std::vector<Bytes> RGBSeeds();
RunResult RGBRun(const Bytes& input);
std::vector<Bytes> FontSeeds();
RunResult FontRun(const Bytes& input);

}  // namespace ovrin::fuzz
