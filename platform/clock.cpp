/*
 * Serves time from the operating-system layer or from virtual counters; in virtual mode sleeping
 * only advances the millisecond count, and file time is a stored base plus that count.
 */
#include "platform/clock.h"

#include "platform/clock_impl.h"

namespace zel::clock {

namespace {
bool g_virtual = false;
uint64_t g_virtualNow = 0;
uint64_t g_virtualFileTimeBase = 0;  // wall clock at virtual time 0
}  // namespace

uint64_t NowMs() { return g_virtual ? g_virtualNow : impl::RealNowMs(); }

void SleepMs(uint32_t ms) {
  if (g_virtual)
    g_virtualNow += ms;
  else
    impl::RealSleepMs(ms);
}

uint64_t NowFileTime() {
  if (!g_virtual) return impl::RealNowFileTime();
  // One millisecond is 10000 file-time units, so 1500 virtual ms add 15,000,000.
  return g_virtualFileTimeBase + g_virtualNow * 10000;
}

void UseVirtualTime(bool on) {
  if (on && !g_virtual) {
    g_virtualNow = 1000000;
    // The base is chosen so that virtual file time equals the real wall-clock time at the moment
    // of the switch.
    g_virtualFileTimeBase = impl::RealNowFileTime() - g_virtualNow * 10000;
  }
  g_virtual = on;
}

void SetVirtualFileTime(uint64_t fileTime) { g_virtualFileTimeBase = fileTime - g_virtualNow * 10000; }
bool VirtualTime() { return g_virtual; }
void Advance(uint64_t ms) { g_virtualNow += ms; }

}  // namespace zel::clock
