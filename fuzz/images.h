// The image readers and the font loader as fuzz targets. Their rows of the
// target table (targets.cpp):
//
//   {"bmp", "BMP files: head, info, palette, rows and RLE8 runs",
//    BMPSeeds, BMPRun, {}, imageBound},
//   {"pcx", "PCX files: head, runs across lines and planes, palette",
//    PCXSeeds, PCXRun, {}, imageBound},
//   {"gif", "GIF files through giflib: screen, extensions, first image",
//    GIFSeeds, GIFRun, {}, imageBound},
//   {"jpeg", "JPEG files through libjpeg: grey, colour, progressive",
//    JPEGSeeds, JPEGRun, {}, imageBound},
//   {"png", "PNG files through libpng: 8 and 16 bits, alpha, interlaced",
//    PNGSeeds, PNGRun, {}, imageBound},
//   {"rgb-palette", "raw 768-byte palettes", RGBSeeds, RGBRun, {}, imageBound},
//   {"font", "TrueType files through the font engine: load, measure, render",
//    FontSeeds, FontRun, {}, fontBound},
#pragma once

#include "fuzz/fuzz.h"

namespace ovrin::fuzz {

// An image is refused beyond 4096 x 4096 pixels; the largest one accepted
// holds 64 MiB, the libraries a few rows beside it.
constexpr uint imageBound = 80u << 20;
// A face is parsed and 128-glyph atlases rendered from it.
constexpr uint fontBound = 16u << 20;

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
