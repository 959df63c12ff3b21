// The runtime's full start-up and shut-down (a program of the benchmark's own
// brings the runtime up as the program's entry routine does, loads its
// module and takes it all down) against a program that does nothing, both
// built with the same toolchain and run as processes in turn; and the same
// start-up and shut-down timed inside this process, without the cost of
// creating one.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Require;
using ovrin::bench::Seconds;

constexpr int repetitions = 21;
// Either program ends within milliseconds; one that takes this long hangs.
constexpr DWORD runLimitMilliseconds = 30000;

std::string ProgramFolder() {
  std::string path = ovrin::bench::ProgramPath();
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// From creation to exit of a run that ended well within its limit with
// exit code 0; any other run ends the benchmark.
double RunProgram(const std::string& program) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  Require(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process),
          "cannot run %s", program.c_str());
  DWORD waited = WaitForSingleObject(process.hProcess, runLimitMilliseconds);
  QueryPerformanceCounter(&stop);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Require(waited == WAIT_OBJECT_0, "%s did not end within %lu s", program.c_str(),
          runLimitMilliseconds / 1000);
  Require(exitCode == 0, "%s failed with exit code %lu", program.c_str(), exitCode);
  return Seconds(start, stop);
}

double StartAndShutDown() {
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  Require(ovrin::bench::StartAndShutDownRuntime(), "the runtime's module did not come up");
  QueryPerformanceCounter(&stop);
  return Seconds(start, stop);
}

}  // namespace

int main() {
  std::string folder = ProgramFolder();
  std::string runtimeProgram = folder + "startup_program.exe";
  std::string emptyProgram = folder + "empty_program.exe";

  // A first run of each brings the files into the cache; the runs then
  // alternate so that a change in machine load hits both alike.
  RunProgram(runtimeProgram);
  RunProgram(emptyProgram);
  std::vector<double> runtimeTimes, emptyTimes, inProcessTimes;
  for (int run = 0; run < repetitions; run++) {
    runtimeTimes.push_back(RunProgram(runtimeProgram));
    emptyTimes.push_back(RunProgram(emptyProgram));
    inProcessTimes.push_back(StartAndShutDown());
  }

  double runtimeTime = Median(runtimeTimes), emptyTime = Median(emptyTimes);
  double inProcessTime = Median(inProcessTimes);
  ovrin::bench::RequireTime(emptyTime, "the empty program");
  ovrin::bench::RequireTime(runtimeTime, "the runtime's start-up and shut-down");
  ovrin::bench::RequireTime(inProcessTime, "the start-up and shut-down inside a process");
  printf("process start to exit, median of %d runs\n", repetitions);
  printf("%-40s %8.2f ms\n", "empty program", emptyTime * 1000);
  printf("%-40s %8.2f ms  ratio %.2fx\n", "runtime start-up and shut-down", runtimeTime * 1000,
         runtimeTime / emptyTime);
  printf("%-40s %8.2f ms  (target below 20 ms)\n", "added by the runtime",
         (runtimeTime - emptyTime) * 1000);
  printf("%-40s %8.2f ms\n", "start-up and shut-down inside a process", inProcessTime * 1000);
  return 0;
}
