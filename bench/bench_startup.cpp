// The runtime's full start-up and shut-down (the program brings the runtime
// up, loads its module and takes it all down) against a program that does
// nothing, both built with the same toolchain and run as processes in turn;
// and the same start-up and shut-down timed inside this process, without the
// cost of creating one.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Seconds;

constexpr int repetitions = 21;

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// From creation to exit; a negative time when the program cannot run or fails.
double RunProgram(const std::string& program) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&stop);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 0 ? Seconds(start, stop) : -1;
}

double StartAndShutDown() {
  using namespace ovrin::com;
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  oInstance_DecRef(app);
  QueryPerformanceCounter(&stop);
  return Seconds(start, stop);
}

}  // namespace

int main() {
  std::string folder = ProgramFolder();
  std::string runtimeProgram = folder + "..\\bin\\ovrin.exe";
  std::string emptyProgram = folder + "empty_program.exe";

  // A first run of each brings the files into the cache; the runs then
  // alternate so that a change in machine load hits both alike.
  if (RunProgram(runtimeProgram) < 0 || RunProgram(emptyProgram) < 0) {
    printf("cannot run %s or %s\n", runtimeProgram.c_str(), emptyProgram.c_str());
    return 1;
  }
  std::vector<double> runtimeTimes, emptyTimes, inProcessTimes;
  for (int run = 0; run < repetitions; run++) {
    runtimeTimes.push_back(RunProgram(runtimeProgram));
    emptyTimes.push_back(RunProgram(emptyProgram));
    inProcessTimes.push_back(StartAndShutDown());
  }

  double runtimeTime = Median(runtimeTimes), emptyTime = Median(emptyTimes);
  printf("process start to exit, median of %d runs\n", repetitions);
  printf("%-40s %8.2f ms\n", "empty program", emptyTime * 1000);
  printf("%-40s %8.2f ms  ratio %.2fx\n", "runtime start-up and shut-down", runtimeTime * 1000,
         runtimeTime / emptyTime);
  printf("%-40s %8.2f ms  (target below 20 ms)\n", "added by the runtime",
         (runtimeTime - emptyTime) * 1000);
  printf("%-40s %8.2f ms\n", "start-up and shut-down inside a process",
         Median(inProcessTimes) * 1000);
  return 0;
}
