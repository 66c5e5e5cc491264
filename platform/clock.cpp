#include "platform/clock.h"

#include "platform/clock_impl.h"

namespace zel::clock {

namespace {
bool g_virtual = false;
uint64_t g_virtualNow = 0;
}  // namespace

uint64_t NowMs() { return g_virtual ? g_virtualNow : impl::RealNowMs(); }

void SleepMs(uint32_t ms) {
  if (g_virtual)
    g_virtualNow += ms;
  else
    impl::RealSleepMs(ms);
}

void UseVirtualTime(bool on) {
  if (on && !g_virtual) g_virtualNow = 1000000;
  g_virtual = on;
}
bool VirtualTime() { return g_virtual; }
void Advance(uint64_t ms) { g_virtualNow += ms; }

}  // namespace zel::clock
