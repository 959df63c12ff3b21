// A 64 MiB download from nginx on 127.0.0.1: through an "http://" File
// (FileOpen, Read in 64 KiB pieces) against curl fetching the same file in
// the same run, each timed from the request to the last byte. nginx runs
// with a configuration and prefix of its own and is stopped before any
// figure is checked, so that a failed check leaves no server behind.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"
#include "sys/File.h"
#include "tests/support/nginx_server.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Seconds;

using namespace ovrin;

constexpr uint fileSize = 64u << 20;
constexpr uint pieceSize = 64u << 10;
constexpr int repetitions = 5;

struct Download {
  uint bytes = 0;
  uint sum = 0;
  double seconds = 0;
};

// A sum over every 64th byte, so that neither pass can skip the data.
void AddToSum(Download* download, const byte* piece, uint count) {
  for (uint i = 0; i < count; i += 64) download->sum = download->sum * 31 + piece[i];
  download->bytes += count;
}

Download ReadThroughFile(const std::string& url) {
  Download download;
  static byte piece[pieceSize];
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  sys::File* file = sys::FileOpen(url.c_str(), sys::FileOpenMode::read);
  if (!file) return download;
  int got;
  while ((got = file->Read(piece, 1, pieceSize)) > 0)
    AddToSum(&download, piece, static_cast<uint>(got));
  com::oInstance_DecRef(file);
  QueryPerformanceCounter(&stop);
  download.seconds = Seconds(start, stop);
  return download;
}

Download ReadFromDisk(const std::string& path) {
  Download download;
  static byte piece[pieceSize];
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return download;
  size_t got;
  while ((got = fread(piece, 1, pieceSize, in)) > 0)
    AddToSum(&download, piece, static_cast<uint>(got));
  fclose(in);
  return download;
}

// curl's own figures: the bytes it received and its time from start to end.
Download FetchWithCurl(test::ToolFolder& folder, const std::string& url) {
  Download download;
  if (folder.Run("curl -s -o /dev/null -w '%{size_download} %{time_total}' '" + url +
                 "' > curl.txt") != 0)
    return download;
  double bytes = 0;
  if (sscanf(test::ReadFileText(folder.Win("curl.txt")).c_str(), "%lf %lf", &bytes,
             &download.seconds) == 2)
    download.bytes = static_cast<uint>(bytes);
  return download;
}

}  // namespace

int main() {
  com::Application* app = ovrin::bench::StartRuntime();
  test::NginxServer nginx;
  ovrin::bench::Require(nginx.Start(), "nginx did not start");
  test::ToolFolder& folder = nginx.folder();
  bool made =
      folder.Run("head -c " + std::to_string(fileSize) + " /dev/urandom > www/big.bin") == 0;
  std::string url = nginx.Url("/big.bin");

  Download disk = ReadFromDisk(nginx.Www("big.bin"));
  Download file = ReadThroughFile(url), curl = FetchWithCurl(folder, url);
  std::vector<double> fileTimes, curlTimes;
  bool whole = true;
  for (int run = 0; run < repetitions && made; run++) {
    Download fileRun = ReadThroughFile(url), curlRun = FetchWithCurl(folder, url);
    whole = whole && fileRun.bytes == fileSize && curlRun.bytes == fileSize;
    fileTimes.push_back(fileRun.seconds);
    curlTimes.push_back(curlRun.seconds);
  }
  nginx.Stop();

  ovrin::bench::Require(made && disk.bytes == fileSize, "could not make the %u MiB file",
                        fileSize >> 20);
  ovrin::bench::Require(file.bytes == fileSize && file.sum == disk.sum,
                        "the File read %u bytes, not the file's %u", file.bytes, fileSize);
  ovrin::bench::Require(curl.bytes == fileSize, "curl fetched %u bytes, not %u", curl.bytes,
                        fileSize);
  ovrin::bench::Require(whole, "a timed run did not fetch the whole file");
  double fileTime = Median(fileTimes), curlTime = Median(curlTimes);
  ovrin::bench::RequireTime(curlTime, "curl");
  ovrin::bench::RequireTime(fileTime, "the File");
  printf("%u MiB from nginx on 127.0.0.1, median of %d runs\n", fileSize >> 20, repetitions);
  printf("%-34s %8.2f ms  %7.1f MiB/s\n", "curl", curlTime * 1000, (fileSize >> 20) / curlTime);
  printf("%-34s %8.2f ms  %7.1f MiB/s  ratio %.2fx of curl's throughput (target 0.80x or more)\n",
         "http:// File Read", fileTime * 1000, (fileSize >> 20) / fileTime, curlTime / fileTime);
  com::oInstance_DecRef(app);
  return 0;
}
