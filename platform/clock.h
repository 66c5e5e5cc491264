// Time as the program sees it. Tests switch to virtual time, where sleeping
// advances the clock at once, so no test waits for the program's seconds.
#pragma once
#include <cstdint>
#include <string>

namespace zel::clock {

// Milliseconds since an arbitrary start; never goes back.
uint64_t NowMs();
// Plain sleep: no message processing.
void SleepMs(uint32_t ms);

// Wall-clock time as a Windows file time (UTC, 100 ns since 1601).
uint64_t NowFileTime();
// A file time as local date and time text: "dd.mm.yyyy hh:mm:ss".
std::string FormatLocalTime(uint64_t fileTime);
// A file time as the system's regional short date and as its time with
// seconds ("" when it cannot be converted).
std::string RegionalDate(uint64_t fileTime);
std::string RegionalTime(uint64_t fileTime);
// A file time as the system's long date, a blank and its long time, in the
// user's local time ("" when it cannot be converted).
std::string FormatLongLocalTime(uint64_t fileTime);

// Virtual time starts at the real wall-clock time unless set.
void UseVirtualTime(bool on);
void SetVirtualFileTime(uint64_t fileTime);
bool VirtualTime();
// Moves virtual time forward.
void Advance(uint64_t ms);

}  // namespace zel::clock
