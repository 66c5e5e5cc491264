#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/clock_impl.h"

namespace zel::clock::impl {

namespace {

uint64_t MonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// Test hook: ZELNAME_CLOCK_SPEED=n makes the program's clock run n times
// faster (its waits, timers and countdowns), so that end-to-end runs of the
// real program need not wait for its seconds. Wall-clock time (file times,
// the age of a job file) stays real. Unset or below 1: the real speed.
uint64_t Speed() {
  static const uint64_t speed = [] {
    const char* v = std::getenv("ZELNAME_CLOCK_SPEED");
    long n = v ? std::strtol(v, nullptr, 10) : 1;
    return static_cast<uint64_t>(n > 1 ? (n > 100000 ? 100000 : n) : 1);
  }();
  return speed;
}

}  // namespace

uint64_t RealNowMs() {
  static const uint64_t start = MonotonicUs();
  uint64_t now = MonotonicUs();
  if (Speed() == 1) return now / 1000;
  return start / 1000 + (now - start) * Speed() / 1000;
}

void RealSleepMs(uint32_t ms) {
  uint64_t us = static_cast<uint64_t>(ms) * 1000 / Speed();
  if (Speed() > 1) {
    // Sped up, the waits of a polling loop (10 ms each) last microseconds,
    // and each would still cost a wake-up of the process, which on a busy
    // machine comes much later. Short waits are added up and slept as one;
    // the program's clock follows the real time all the same.
    static thread_local uint64_t owed = 0;
    owed += us;
    if (owed < 2000) return;
    us = owed;
    owed = 0;
  }
  struct timespec left = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint64_t RealNowFileTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

}  // namespace zel::clock::impl

namespace zel::clock {

std::string FormatLocalTime(uint64_t fileTime) {
  time_t t = static_cast<time_t>(fileTime / 10000000ULL) - 11644473600LL;
  struct tm local;
  localtime_r(&t, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &local);
  return buf;
}

// A world's regional settings are those of the time stamps above.
std::string RegionalDate(uint64_t fileTime) { return FormatLocalTime(fileTime).substr(0, 10); }
std::string RegionalTime(uint64_t fileTime) {
  std::string text = FormatLocalTime(fileTime);
  return text.size() > 11 ? text.substr(11) : "";
}

// A world has no regional settings: the long forms are those of English
// (United States), "dddd, MMMM dd, yyyy" and "h:mm:ss tt".
std::string FormatLongLocalTime(uint64_t fileTime) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  time_t t = static_cast<time_t>(fileTime / 10000000ULL) - 11644473600LL;
  struct tm local;
  if (!localtime_r(&t, &local)) return "";
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, %s %02d, %04d %d:%02d:%02d %s", kDays[local.tm_wday],
                kMonths[local.tm_mon], local.tm_mday, local.tm_year + 1900, hour, local.tm_min,
                local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

}  // namespace zel::clock
