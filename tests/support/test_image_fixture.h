// The whole runtime loaded once for a test program, and ImageMagick run from
// inside Wine to make image files and to decode them independently.
//
// Wine starts a Unix program from CreateProcess but gives back no handle to
// wait on, so each command runs in a shell that records its exit status in a
// file, and the caller polls for that file.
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

// A folder under the Unix /tmp, reached as Z:\tmp\... from the program and as
// /tmp/... from the tools.
class ToolFolder {
 public:
  ToolFolder() {
    name_ = "ovrin-images-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount()) + "-" + std::to_string(counter_++);
    CreateDirectoryA(Win("").c_str(), nullptr);
  }
  ~ToolFolder() { RemoveTree(WidePath(Win(""))); }
  ToolFolder(const ToolFolder&) = delete;
  ToolFolder& operator=(const ToolFolder&) = delete;

  std::string Win(const std::string& file) const {
    return "Z:\\tmp\\" + name_ + (file.empty() ? "" : "\\" + file);
  }
  std::string Unix(const std::string& file) const {
    return "/tmp/" + name_ + (file.empty() ? "" : "/" + file);
  }

  // Runs a shell command in the folder; its exit status, or -1 when it did
  // not finish within the time allowed.
  int Run(const std::string& command) {
    std::string status = ".status-" + std::to_string(runs_++);
    std::string script = "cd '" + Unix("") + "' && { " + command +
                         " ; } >/dev/null 2>&1; echo $? > " + status + ".tmp && mv " + status +
                         ".tmp " + status;
    std::string line = "Z:\\bin\\sh -c \"" + script + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      return -1;
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    for (int waited = 0; waited < 60000; waited += 10) {
      std::string text = ReadFileText(Win(status));
      if (!text.empty()) return std::stoi(text);
      Sleep(10);
    }
    return -1;
  }

  // ImageMagick's own decoding of a file as 8-bit RGBA bytes, row by row
  // from the top; with depth 16, the high byte of each 16-bit sample.
  std::vector<uint8_t> Decode(const std::string& file, int depth = 8) {
    std::string raw = file + ".rgba";
    if (Run("convert '" + file + "' -depth " + std::to_string(depth) + " -endian MSB rgba:'" + raw +
            "'") != 0)
      return {};
    std::vector<uint8_t> bytes = ReadFileBytes(Win(raw));
    if (depth != 16) return bytes;
    std::vector<uint8_t> high;
    for (size_t i = 0; i < bytes.size(); i += 2) high.push_back(bytes[i]);
    return high;
  }

 private:
  std::string name_;
  int runs_ = 0;
  static inline int counter_ = 0;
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
