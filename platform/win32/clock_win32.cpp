#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/clock_impl.h"

#include "platform/win32/win.h"

namespace zel::clock::impl {

namespace {
// GetTickCount wraps after 49.7 days; XP has no GetTickCount64.
DWORD g_lastTick = 0;
uint64_t g_wraps = 0;

uint64_t TickMs() {
  DWORD now = GetTickCount();
  if (now < g_lastTick) g_wraps += uint64_t(1) << 32;
  g_lastTick = now;
  return g_wraps + now;
}

// Test hook, as in the Linux build: ZELNAME_CLOCK_SPEED=n makes the
// program's clock run n times faster (its waits, timers and countdowns), so
// that runs under Wine need not wait for its seconds. Wall-clock time stays
// real. Unset or below 1: the real speed.
uint64_t Speed() {
  static const uint64_t speed = [] {
    char v[32] = "";
    DWORD n = GetEnvironmentVariableA("ZELNAME_CLOCK_SPEED", v, sizeof v);
    long value = n > 0 && n < sizeof v ? std::strtol(v, nullptr, 10) : 1;
    return static_cast<uint64_t>(value > 1 ? (value > 100000 ? 100000 : value) : 1);
  }();
  return speed;
}

uint64_t SpedUpMs() {
  if (Speed() == 1) return TickMs();
  static const uint64_t start = TickMs();
  return start + (TickMs() - start) * Speed();
}

// Test hook: while the file ZELNAME_CLOCK_HOLD names exists, the program's
// clock stands still: its timers and countdowns wait, while the windows
// stay responsive (a GUI test reads a countdown's form at leisure).
bool Held() {
  static const std::string file = [] {
    char v[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA("ZELNAME_CLOCK_HOLD", v, sizeof v);
    return std::string(n > 0 && n < sizeof v ? v : "");
  }();
  return !file.empty() && GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

uint64_t RealNowMs() {
  static bool holding = false;
  static uint64_t heldAt = 0, heldFor = 0;
  uint64_t now = SpedUpMs();
  if (Held()) {
    if (!holding) heldAt = now;
    holding = true;
    return heldAt - heldFor;
  }
  if (holding) heldFor += now - heldAt;
  holding = false;
  return now - heldFor;
}

void RealSleepMs(uint32_t ms) {
  if (Speed() == 1) {
    Sleep(ms);
    return;
  }
  // Sped up, the 10 ms waits of a polling loop would each still cost a
  // whole wake-up: short waits are added up and slept as one (2 ms or more).
  static uint64_t owedUs = 0;
  owedUs += static_cast<uint64_t>(ms) * 1000 / Speed();
  if (owedUs < 2000) return;
  DWORD real = static_cast<DWORD>(owedUs / 1000);
  owedUs %= 1000;
  Sleep(real);
}

uint64_t RealNowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace zel::clock::impl

namespace zel::clock {

std::string FormatLocalTime(uint64_t fileTime) {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return "";
  char buf[32];
  wsprintfA(buf, "%02u.%02u.%04u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour,
            st.wMinute, st.wSecond);
  return buf;
}

namespace {
bool LocalSystemTime(uint64_t fileTime, SYSTEMTIME& st) {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  return FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st);
}
}  // namespace

std::string RegionalDate(uint64_t fileTime) {
  SYSTEMTIME st;
  char buf[128] = "";
  if (!LocalSystemTime(fileTime, st) ||
      !GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, sizeof buf))
    return "";
  return buf;
}

std::string RegionalTime(uint64_t fileTime) {
  SYSTEMTIME st;
  char buf[128] = "";
  if (!LocalSystemTime(fileTime, st) ||
      !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf))
    return "";
  return buf;
}

std::string FormatLongLocalTime(uint64_t fileTime) {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return "";
  char date[128], time[64];
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, date, sizeof date) ||
      !GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time))
    return "";
  return std::string(date) + " " + time;
}

}  // namespace zel::clock
