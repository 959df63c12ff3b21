// The software driver's pixel routines against memcpy of the same bytes: an
// opaque 1024 x 1024 888 blit, a 565 -> 888 conversion of the same size, and
// a 2x stretch of a 512 x 512 888 bitmap onto the same target, against the
// blit. Each figure is the median of its rounds; memcpy and the blit are
// timed before and after the others and the better of each is kept, so that
// a change in machine load does not favour either side.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support.h"
#include "com/instance.h"
#include "com/memory.h"
#include "gfx/Bitmap.h"
#include "gfx/Display.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBConverters.h"
#include "gfx/drivers/LFBDisplayDriver.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gfx;
using ovrin::bench::Median;
using ovrin::bench::Seconds;
using ovrin::gfx::drivers::class_LFBDisplayDriver;

namespace {

constexpr int side = 1024;
constexpr int rounds = 15;
// One timer reading spans eight passes and is divided by eight, so starting and stopping the timer
// weighs less on each figure.
constexpr int passesPerRound = 8;

// Milliseconds of one pass, the median of the rounds.
template <typename Pass>
double Time(Pass pass) {
  std::vector<double> times;
  for (int round = 0; round < rounds; round++) {
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < passesPerRound; i++) pass();
    QueryPerformanceCounter(&stop);
    times.push_back(Seconds(start, stop) * 1000 / passesPerRound);
  }
  return Median(times);
}

// The driver is stored in the bitmap and also named in the call. The instance argument is null, so
// these calls run without a display or display system.
bool Allocate(Bitmap* bitmap, int width, int height, PixelFormat format) {
  bitmap->driver = class_LFBDisplayDriver;
  return displayDriver_AllocateBitmap.OfClass(class_LFBDisplayDriver, nullptr, bitmap, width,
                                              height, 0, format, false);
}

// The first conversion pass calls this on a bitmap that is still all zeros, so it has to accept
// one that was never allocated.
void Free(Bitmap* bitmap) {
  displayDriver_FreeBitmap.OfClass(class_LFBDisplayDriver, nullptr, bitmap);
}

void Pattern(Bitmap* bitmap) {
  // The bytes step by 7 and repeat every 256, so the shift by 12 adds one more for every 4096
  // bytes. Byte 0 is 0 and byte 4096 is 1 (28672 wraps to 0, plus 1), which makes neighbouring
  // 4096-byte blocks differ and lets the comparisons notice a misplaced row.
  for (int i = 0; i < bitmap->sizeBytes; i++) bitmap->picture[i] = byte(i * 7 + (i >> 12));
}

// Both times are checked before the ratio divides by peerMs. A target of 0 means there is none to
// print; a ratio above its target is only printed and does not fail the run.
void Report(const char* what, double ms, const char* peer, double peerMs, double target) {
  bench::RequireTime(ms, what);
  bench::RequireTime(peerMs, peer);
  printf("%-44s %8.3f ms   %-28s %8.3f ms   ratio %.2fx", what, ms, peer, peerMs, ms / peerMs);
  if (target > 0) printf(" (target %.1fx or less)", target);
  printf("\n");
}

// Every target pixel the one of the source at half its coordinates.
bool DoublesEveryPixel(const Bitmap& target, const Bitmap& source) {
  auto pixel = [](const Bitmap& bitmap, int x, int y) {
    // The stride counts pixels here, not bytes, because it indexes an array of uint.
    return reinterpret_cast<const uint*>(bitmap.picture)[y * bitmap.stride + x];
  };
  // Integer division picks the source pixel: target (4, 2), (5, 2), (4, 3) and (5, 3) must all
  // equal source (2, 1).
  for (int y = 0; y < target.height; y++)
    for (int x = 0; x < target.width; x++)
      if (pixel(target, x, y) != pixel(source, x / 2, y / 2)) return false;
  return true;
}

}  // namespace

int main() {
  Application* app = ovrin::bench::StartRuntime();

  Bitmap source{}, target{}, half{}, converted{};
  Surface surface{};
  std::vector<byte> copy(size_t(side) * side * 4);
  // The box's corners are inclusive, so 1024 pixels run from 0 to 1023.
  const sys::Box whole{0, 0, side - 1, side - 1};
  // The chain stops at the first failure, and its order matters: the surface is laid over the
  // pixels of target, which must be allocated by then.
  bench::Require(class_LFBDisplayDriver && Allocate(&source, side, side, pixelFormat888) &&
                     Allocate(&target, side, side, pixelFormat888) &&
                     Allocate(&half, side / 2, side / 2, pixelFormat888) &&
                     displayDriver_GetBitmapSurface.OfClass(class_LFBDisplayDriver, nullptr,
                                                            &surface, &target, 0, 0, &whole),
                 "the software driver could not make the bitmaps");
  surface.width = surface.height = side;
  surface.blend = true;
  surface.writeColor = true;
  Pattern(&source);
  Pattern(&half);
  // This length serves every memcpy and memcmp below. The vector copy holds 1024 x 1024 x 4 =
  // 4,194,304 bytes, so sizeBytes must not exceed that.
  const size_t bytes = size_t(source.sizeBytes);

  auto memcpyPass = [&] { memcpy(copy.data(), source.picture, bytes); };
  // Drawing to the surface writes into target's pixels, which is why the checks below read
  // target.picture.
  auto blitPass = [&] {
    displayDriver_Blit.OfClass(class_LFBDisplayDriver, nullptr, &surface, &source, 0, 0, 0, 0,
                               side, side);
  };
  auto stretchPass = [&] {
    displayDriver_Stretch.OfClass(class_LFBDisplayDriver, nullptr, &surface, &half, 0, 0, 0, 0,
                                  side, side, side / 2, side / 2);
  };
  // Each conversion replaces its bitmap's pixels, so every pass starts
  // from a fresh 565 bitmap made outside the timed part.
  std::vector<double> conversionTimes;
  // This pass keeps its own time instead of going through Time, which would count the freeing,
  // allocating and filling as well.
  auto convertPass = [&] {
    Free(&converted);
    bench::Require(Allocate(&converted, side, side, pixelFormat565),
                   "the software driver could not make a 565 bitmap");
    Pattern(&converted);
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    bool convertedAll = displayDriver_ConvertBitmap.OfClass(class_LFBDisplayDriver, nullptr,
                                                            &converted, pixelFormat888, nullptr);
    QueryPerformanceCounter(&stop);
    // Success and the new format are both required, since a bitmap still in 565 would make the
    // later comparison meaningless.
    bench::Require(convertedAll && converted.pixelFormat == pixelFormat888,
                   "ConvertBitmap left the bitmap in 565");
    conversionTimes.push_back(Seconds(start, stop) * 1000);
  };

  // The converter alone, between two bitmaps made beforehand.
  Bitmap wide565{}, wide888{};
  bench::Require(Allocate(&wide565, side, side, pixelFormat565) &&
                     Allocate(&wide888, side, side, pixelFormat888),
                 "the software driver could not make the converter's bitmaps");
  Pattern(&wide565);
  auto converterPass = [&] {
    // The table is indexed by source format, then target format. The source stays as it was and
    // the target already has its memory, so this pass can be repeated without any preparation.
    drivers::conversionTable[pixelFormat565][pixelFormat888](nullptr, &wide565, &wide888);
  };

  // The blit and the stretch write the same target, so each is compared before the next one
  // overwrites it.
  blitPass();
  memcpyPass();
  bench::Require(memcmp(target.picture, source.picture, bytes) == 0,
                 "the blit did not copy the source exactly");
  stretchPass();
  bench::Require(DoublesEveryPixel(target, half),
                 "the stretch did not double every pixel of its source");

  const double memcpyMs = Time(memcpyPass);
  const double blitMs = Time(blitPass);
  const double stretchMs = Time(stretchPass);
  const double blitAgainMs = Time(blitPass);
  // The last of these passes leaves its 888 result in converted for the comparison below.
  for (int i = 0; i < rounds; i++) convertPass();
  const double convertMs = Median(conversionTimes);
  const double converterMs = Time(converterPass);
  const double memcpyAgainMs = Time(memcpyPass);
  // Both results come from 565 bitmaps of equal size filled with the same pattern, so they must
  // match byte for byte.
  bench::Require(memcmp(converted.picture, wide888.picture, bytes) == 0,
                 "ConvertBitmap and the 565 -> 888 converter made different pixels");
  const double copyMs = std::min(memcpyMs, memcpyAgainMs);
  const double blitBestMs = std::min(blitMs, blitAgainMs);
  printf("1024 x 1024 pixels, 4 MiB of 888; median of %d rounds\n", rounds);
  Report("opaque 888 blit", blitBestMs, "memcpy of the same bytes", copyMs, 1.5);
  Report("565 -> 888 conversion", converterMs, "memcpy of the 888 bytes", copyMs, 3.0);
  Report("565 -> 888 ConvertBitmap, new pixels included", convertMs, "memcpy of the 888 bytes",
         copyMs, 0);
  Report("2x stretch of 512 x 512 888", stretchMs, "the opaque blit", blitBestMs, 0);

  // The surface refers to target's pixels, so it goes before the bitmaps are freed.
  displayDriver_ReleaseSurface.OfClass(class_LFBDisplayDriver, nullptr, &surface);
  for (Bitmap* bitmap : {&wide888, &wide565, &converted, &half, &target, &source}) Free(bitmap);
  oInstance_DecRef(app);
  return 0;
}
