// What the benchmarks share: seconds between two counter readings, the
// median of a run's times, the runtime brought up as the program brings it
// up, and a temporary folder of a benchmark's own.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/instance.h"

namespace ovrin::bench {

inline double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

inline double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

inline com::Application* StartRuntime() {
  com::Application* app = com::__ovrin_COM_Initialize(false, 0, nullptr);
  com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                          com::UnloadModule_ovrin);
  return app;
}

// Made under the system's temporary folder; the benchmark removes it.
inline std::string MakeFolder(const char* benchmark) {
  char tempPath[MAX_PATH];
  GetTempPathA(MAX_PATH, tempPath);
  std::string folder = std::string(tempPath) + "ovrin_bench_" + benchmark + "_" +
                       std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

}  // namespace ovrin::bench
