// 46 look-ups in a settings file of about 100 KB (46 sections of 100 names;
// each look-up asks for the last name of one section, so it passes every line
// before it) against 46 whole reads of the same file with fread. Both run
// on a file the system already caches, through the runtime brought up as the
// program brings it up.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"
#include "sys/GlobalSettings.h"
#include "sys/String.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Seconds;

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

constexpr int sections = 46;
constexpr int namesPerSection = 100;
constexpr int repetitions = 9;

std::string SectionName(int index) { return "Section" + std::to_string(index); }
std::string KeyName(int index) { return "name" + std::to_string(index); }

// The value of the last name of section s is s.
bool MakeFile(const std::string& path, size_t* size) {
  std::string text;
  for (int s = 0; s < sections; s++) {
    text += "[" + SectionName(s) + "]\r\n";
    for (int k = 0; k < namesPerSection; k++) {
      int value = k == namesPerSection - 1 ? s : 1000 + k;
      text += KeyName(k) + "=" + std::to_string(value) + " padding\r\n";
    }
  }
  *size = text.size();
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
  return fclose(out) == 0 && written;
}

// Seconds for the 46 look-ups; -1 when one gave a wrong answer.
double LookUps(GlobalAppSettings* settings) {
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  bool right = settings->Load();
  for (int s = 0; s < sections && right; s++) {
    uint value = 0;
    right = settings->GetGlobalValue(SectionName(s).c_str(), KeyName(namesPerSection - 1).c_str(),
                                     integer, &value) &&
            value == uint(s);
  }
  settings->CloseAndMonitor();
  QueryPerformanceCounter(&stop);
  return right ? Seconds(start, stop) : -1;
}

double WholeReads(const std::string& path, size_t size) {
  std::vector<char> contents(size + 1);
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  size_t total = 0;
  for (int s = 0; s < sections; s++) {
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return -1;
    total += fread(contents.data(), 1, contents.size(), in);
    fclose(in);
  }
  QueryPerformanceCounter(&stop);
  return total == size * sections ? Seconds(start, stop) : -1;
}

}  // namespace

int main() {
  Application* app = ovrin::bench::StartRuntime();
  std::string folder = ovrin::bench::MakeFolder("settings");
  std::string path = folder + "\\bench.ini";

  size_t size = 0;
  auto* settings = static_cast<GlobalAppSettings*>(oInstance_New(class_GlobalAppSettings));
  ovrin::bench::Require(settings != nullptr, "could not make a settings object");
  ovrin::bench::Require(MakeFile(path, &size), "could not make %s", path.c_str());
  oInstance_IncRef(settings);
  settings->SetSettingsName("bench");
  settings->filePath = CopyString(path.c_str());
  std::vector<double> lookUpTimes, readTimes;
  bool right = LookUps(settings) >= 0 && WholeReads(path, size) >= 0;
  for (int run = 0; run < repetitions && right; run++) {
    lookUpTimes.push_back(LookUps(settings));
    readTimes.push_back(WholeReads(path, size));
    right = lookUpTimes.back() >= 0 && readTimes.back() >= 0;
  }
  ovrin::bench::Require(right, "a look-up or a read gave a wrong answer");
  oInstance_DecRef(settings);
  ovrin::bench::RemoveFolder(folder);

  double lookUpTime = Median(lookUpTimes), readTime = Median(readTimes);
  ovrin::bench::RequireTime(readTime, "46 whole reads with fread");
  ovrin::bench::RequireTime(lookUpTime, "46 GetGlobalValue look-ups");
  printf("%d look-ups in a %u-byte settings file, median of %d runs\n", sections, unsigned(size),
         repetitions);
  printf("%-34s %8.2f ms\n", "46 whole reads with fread", readTime * 1000);
  printf("%-34s %8.2f ms  ratio %.2fx of fread (target 2.00x or less)\n",
         "46 GetGlobalValue look-ups", lookUpTime * 1000, lookUpTime / readTime);
  oInstance_DecRef(app);
  return 0;
}
