// Sequential reading of a 64 MiB file in 4 KiB pieces: through a buffered
// File (Read calls through its slot, on the runtime brought up as the program
// brings it up) against the C runtime's fread on a stream with its default
// buffer. The file is made in a temporary folder of the benchmark's own and
// read once by each before timing, so both find it in the system's cache.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"
#include "sys/BufferedFile.h"
#include "sys/File.h"

namespace {

using ovrin::bench::Median;
using ovrin::bench::Seconds;

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::sys;

constexpr uint fileSize = 64u << 20;
constexpr uint pieceSize = 4096;
constexpr int repetitions = 9;

// What a pass read: its byte count and a sum over its bytes, so that neither
// pass can skip the data and both can be checked against each other.
struct PassResult {
  uint bytes = 0;
  uint sum = 0;
  double seconds = 0;

  void Add(const byte* piece, uint count) {
    bytes += count;
    for (uint i = 0; i < count; i += 64) sum = sum * 31 + piece[i];
  }
};

bool MakeFile(const std::string& path) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  std::vector<byte> chunk(1 << 20);
  uint state = 12345;
  bool written = true;
  for (uint done = 0; done < fileSize && written; done += static_cast<uint>(chunk.size())) {
    for (byte& value : chunk) {
      state = state * 1664525u + 1013904223u;
      value = static_cast<byte>(state >> 24);
    }
    written = fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
  }
  return fclose(out) == 0 && written;
}

PassResult ReadBuffered(const std::string& path) {
  PassResult result;
  static byte piece[pieceSize];
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  BufferedFile* file = FileOpenBuffered(path.c_str(), FileOpenMode::read);
  if (!file) return result;
  oInstance_IncRef(file);
  int got;
  while ((got = file->Read(piece, 1, pieceSize)) > 0) result.Add(piece, static_cast<uint>(got));
  oInstance_DecRef(file);
  QueryPerformanceCounter(&stop);
  result.seconds = Seconds(start, stop);
  return result;
}

PassResult ReadStdio(const std::string& path) {
  PassResult result;
  static byte piece[pieceSize];
  LARGE_INTEGER start, stop;
  QueryPerformanceCounter(&start);
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return result;
  size_t got;
  while ((got = fread(piece, 1, pieceSize, in)) > 0) result.Add(piece, static_cast<uint>(got));
  fclose(in);
  QueryPerformanceCounter(&stop);
  result.seconds = Seconds(start, stop);
  return result;
}

}  // namespace

int main() {
  Application* app = ovrin::bench::StartRuntime();
  std::string folder = ovrin::bench::MakeFolder("bufferedfile");
  std::string path = folder + "\\data.bin";

  ovrin::bench::Require(MakeFile(path), "could not make %s", path.c_str());
  PassResult buffered = ReadBuffered(path), stdio = ReadStdio(path);
  ovrin::bench::Require(
      buffered.bytes == fileSize && stdio.bytes == fileSize && buffered.sum == stdio.sum,
      "the two passes read different data (%u and %u bytes)", buffered.bytes, stdio.bytes);
  std::vector<double> bufferedTimes, stdioTimes;
  for (int run = 0; run < repetitions; run++) {
    PassResult bufferedRun = ReadBuffered(path), stdioRun = ReadStdio(path);
    ovrin::bench::Require(bufferedRun.bytes == fileSize && stdioRun.bytes == fileSize,
                          "a timed run did not read the whole file");
    bufferedTimes.push_back(bufferedRun.seconds);
    stdioTimes.push_back(stdioRun.seconds);
  }
  ovrin::bench::RemoveFolder(folder);

  double bufferedTime = Median(bufferedTimes), stdioTime = Median(stdioTimes);
  ovrin::bench::RequireTime(stdioTime, "fread");
  ovrin::bench::RequireTime(bufferedTime, "BufferedFile Read");
  printf("%u MiB read in %u-byte pieces, median of %d runs\n", fileSize >> 20, pieceSize,
         repetitions);
  printf("%-34s %8.2f ms\n", "fread", stdioTime * 1000);
  printf("%-34s %8.2f ms  ratio %.2fx of fread (target 1.20x or less)\n", "BufferedFile Read",
         bufferedTime * 1000, bufferedTime / stdioTime);
  oInstance_DecRef(app);
  return 0;
}
