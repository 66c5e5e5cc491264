// Waiting while window messages are processed.
#pragma once
#include <cstdint>

namespace zel {

// Waits ms milliseconds in steps of 10 ms, processing window messages after
// each step.
void WaitMilliseconds(int16_t ms);

}  // namespace zel
