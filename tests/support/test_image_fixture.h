// The whole runtime loaded once for a test program, and ImageMagick run from
// inside Wine (tool_folder.h) to make image files and to decode them
// independently.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_folder.h"

namespace ovrin::test {

class LoadedRuntime : public ::testing::Environment {
 public:
  static inline com::Application* app = nullptr;
  static inline com::Module* runtime = nullptr;

  void SetUp() override {
    app = com::__ovrin_COM_Initialize(false, 0, nullptr);
    runtime = com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                                      com::UnloadModule_ovrin);
  }
  void TearDown() override {
    com::oInstance_DecRef(app);
    app = nullptr;
    runtime = nullptr;
  }
};

// A bitmap pixel as red, green, blue and alpha bytes, whatever its format.
inline uint32_t PixelRGBA(const gfx::Bitmap* bitmap, int x, int y) {
  uint value = 0;
  switch (bitmap->pixelFormat) {
    case gfx::pixelFormat8:
      value = bitmap->palette[bitmap->picture[y * bitmap->stride + x]].value;
      break;
    case gfx::pixelFormat888:
      value = reinterpret_cast<const uint*>(bitmap->picture)[y * bitmap->stride + x];
      break;
    case gfx::pixelFormatRGBA: {
      uint rgba = reinterpret_cast<const uint*>(bitmap->picture)[y * bitmap->stride + x];
      return rgba;
    }
    default:
      return 0;
  }
  // ColorAlpha 0xAARRGGBB to bytes r, g, b, a in memory order.
  return (value >> 16 & 0xFF) | (value & 0xFF00) | (value & 0xFF) << 16 | (value & 0xFF000000);
}

// The largest difference of one channel between the bitmap and RGBA bytes
// of the same size; 256 when the sizes differ.
inline int LargestDifference(const gfx::Bitmap* bitmap, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != static_cast<size_t>(bitmap->width) * bitmap->height * 4) return 256;
  int largest = 0;
  for (int y = 0; y < bitmap->height; y++)
    for (int x = 0; x < bitmap->width; x++) {
      uint32_t pixel = PixelRGBA(bitmap, x, y);
      const uint8_t* expected = &rgba[(static_cast<size_t>(y) * bitmap->width + x) * 4];
      for (int c = 0; c < 4; c++) {
        int difference = abs(static_cast<int>(pixel >> (8 * c) & 0xFF) - expected[c]);
        if (difference > largest) largest = difference;
      }
    }
  return largest;
}

// The mean difference per channel, for lossy formats; 256 when the sizes differ.
inline double MeanDifference(const gfx::Bitmap* bitmap, const std::vector<uint8_t>& rgba) {
  if (rgba.size() != static_cast<size_t>(bitmap->width) * bitmap->height * 4) return 256;
  double sum = 0;
  for (int y = 0; y < bitmap->height; y++)
    for (int x = 0; x < bitmap->width; x++) {
      uint32_t pixel = PixelRGBA(bitmap, x, y);
      const uint8_t* expected = &rgba[(static_cast<size_t>(y) * bitmap->width + x) * 4];
      for (int c = 0; c < 4; c++)
        sum += abs(static_cast<int>(pixel >> (8 * c) & 0xFF) - expected[c]);
    }
  return sum / rgba.size();
}

}  // namespace ovrin::test
