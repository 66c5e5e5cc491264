#include "platform/clock.h"
#include "platform/clock_impl.h"

#include "platform/win32/win.h"

namespace zel::clock::impl {

namespace {
// GetTickCount wraps after 49.7 days; XP has no GetTickCount64.
DWORD g_lastTick = 0;
uint64_t g_wraps = 0;
}  // namespace

uint64_t RealNowMs() {
  DWORD now = GetTickCount();
  if (now < g_lastTick) g_wraps += uint64_t(1) << 32;
  g_lastTick = now;
  return g_wraps + now;
}

void RealSleepMs(uint32_t ms) { Sleep(ms); }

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
