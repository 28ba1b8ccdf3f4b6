// The program's one cheap clock, for budgets and polling intervals that are
// asked about millions of times (before every call into the engine).
//
// Thread safety: a pure function of the system clock; any thread.
#pragma once

#include <ctime>

namespace quorvel {

// Monotonic nanoseconds at the kernel's tick resolution (a few
// milliseconds): reading it costs a few nanoseconds, a precise clock ten
// times more.
inline long long coarse_now_nanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace quorvel
