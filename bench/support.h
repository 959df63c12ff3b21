// What the benchmarks share: seconds between two counter readings, the
// median of a run's times, the runtime brought up as the program brings it
// up, a temporary folder of a benchmark's own, and the checks that a
// benchmark measured what it names.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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

// The folders MakeFolder made and RemoveFolder has not removed yet.
inline std::vector<std::string>& MadeFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// As the program's entry routine does it: the object runtime, the runtime's
// module, and the application's release, which unloads them; false when the
// module did not come up.
inline bool StartAndShutDownRuntime() {
  com::Application* app = com::__ovrin_COM_Initialize(true, 0, nullptr);
  if (!app) return false;
  bool loaded = com::oModule_LoadStatic(app, "ovrin", com::privateAccess, com::LoadModule_ovrin,
                                        com::UnloadModule_ovrin) &&
                com::oSystem_FindClass(app, "ovrin::gui::Window");
  com::oInstance_DecRef(app);
  return loaded;
}

// Made under the system's temporary folder; the benchmark removes it, or a
// failed check does.
inline std::string MakeFolder(const char* benchmark) {
  char tempPath[MAX_PATH];
  GetTempPathA(MAX_PATH, tempPath);
  std::string folder = std::string(tempPath) + "ovrin_bench_" + benchmark + "_" +
                       std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  MadeFolders().push_back(folder);
  return folder;
}

// With the files in it; "." and ".." are not files and stay.
inline void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do DeleteFileA((folder + "\\" + found.cFileName).c_str());
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
  std::vector<std::string>& made = MadeFolders();
  made.erase(std::remove(made.begin(), made.end(), folder), made.end());
}

inline std::string ProgramPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

// The program's file name without its folder and extension.
inline std::string BenchmarkName() {
  std::string path = ProgramPath();
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  return name.substr(0, name.find_last_of('.'));
}

// A benchmark that did not measure what it names says why and ends at once
// with a failing exit code, instead of printing figures of an empty run. It
// removes its temporary folders but does not take the runtime down first:
// that may be what went wrong.
[[noreturn]] inline void FailWith(const char* failure, va_list arguments) {
  fflush(stdout);
  fprintf(stderr, "%s: ", BenchmarkName().c_str());
  vfprintf(stderr, failure, arguments);
  fprintf(stderr, "\n");
  fflush(stderr);
  while (!MadeFolders().empty()) RemoveFolder(MadeFolders().back());
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);  // should the system ever return from ending this process
}

// For timed loops, where a call of Require on every pass would be timed too.
[[noreturn]] __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2))) inline void Fail(
    const char* failure, ...) {
  va_list arguments;
  va_start(arguments, failure);
  FailWith(failure, arguments);
}

__attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3))) inline void Require(bool measured,
                                                                        const char* failure, ...) {
  if (measured) return;
  va_list arguments;
  va_start(arguments, failure);
  FailWith(failure, arguments);
}

// A figure of no time at all measured nothing.
inline void RequireTime(double seconds, const char* what) {
  Require(seconds > 0, "%s took no measurable time", what);
}

}  // namespace ovrin::bench
