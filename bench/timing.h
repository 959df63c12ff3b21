// What every benchmark times with: seconds between two counter readings,
// and the median of a run's times.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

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

}  // namespace ovrin::bench
