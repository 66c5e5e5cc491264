// Time as the program sees it. Tests switch to virtual time, where sleeping
// advances the clock at once, so no test waits for the program's seconds.
#pragma once
#include <cstdint>

namespace zel::clock {

// Milliseconds since an arbitrary start; never goes back.
uint64_t NowMs();
// Plain sleep: no message processing.
void SleepMs(uint32_t ms);

void UseVirtualTime(bool on);
bool VirtualTime();
// Moves virtual time forward.
void Advance(uint64_t ms);

}  // namespace zel::clock
